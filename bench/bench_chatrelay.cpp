// Chat relay: seven clients each send 1,000 chat lines as fast as their
// connection takes them through a host, which passes each to the six
// others; lines per second delivered to all, and the median and 99th
// percentile time from a line's send to its arrival, beside a raw TCP relay
// of the same bytes in the same run. Then the same lines paced, a line from
// each client every 20 ms, for the time a line takes when nothing queues.
//
// The host is bench_host: the program's own start-up and session window,
// hosting from the main window as a player would, in a process of its own
// on a private Xvfb; it shows every line in its chat view, as it would. The
// raw relay is this program started with --relay: one thread that copies
// whatever one connection sends to every other. The clients are plain
// sockets in this process, the same for both: they join the host by the
// protocol and send "Msg" messages, each line stamped with its send time.
//
// Usage: bench_chatrelay [lines per client]

#include "benchsupport.h"
#include "sessioncodec.h"
#include "sessionplayers.h"
#include "wiretext.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Clients = 7;
constexpr int QuietMs = 30000;
// Below what the host can take: the time a line takes when nothing queues.
constexpr qint64 PacedIntervalNs = 20'000'000;

// ---- The raw relay ---------------------------------------------------------

int runRelay(quint16 port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0) {
        std::perror("relay");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);

    struct Connection
    {
        int fd;
        std::string out;
    };
    std::vector<Connection> connections;
    char buffer[65536];
    for (;;) {
        std::vector<pollfd> polls { { listener, POLLIN, 0 } };
        for (const Connection &c : connections)
            polls.push_back({ c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0 });
        if (::poll(polls.data(), polls.size(), -1) < 0)
            return 1;
        if (polls[0].revents & POLLIN) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, O_NONBLOCK);
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                connections.push_back({ fd, {} });
            }
        }
        for (size_t i = 0; i + 1 < polls.size(); ++i) {
            Connection &c = connections[i];
            if (polls[i + 1].revents & (POLLIN | POLLHUP)) {
                const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
                if (got == 0)
                    return 0; // the benchmark is over
                for (Connection &other : connections) {
                    if (got > 0 && other.fd != c.fd)
                        other.out.append(buffer, size_t(got));
                }
            }
        }
        for (Connection &c : connections) {
            if (c.out.empty())
                continue;
            const ssize_t put = ::write(c.fd, c.out.data(), c.out.size());
            if (put > 0)
                c.out.erase(0, size_t(put));
        }
    }
}

// ---- Clients ---------------------------------------------------------------

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

QByteArray bytes(const QString &text)
{
    return wire::toBytes(text);
}

// A chat line as a player's program sends it; the text carries its sender,
// its number and its send time for the receivers.
QByteArray chatLine(int slot, int sender, int number, qint64 sentNs)
{
    const QString text = QStringLiteral("#L%1:%2:%3# round %4: anyone up for another one?")
                             .arg(sender)
                             .arg(number)
                             .arg(sentNs)
                             .arg(number / 100);
    return bytes(session::chatMessage(
        slot, session::PTFS(65535, QStringLiteral("Arial"), 10, false, false, false, text)));
}

struct Client
{
    int fd = -1;
    int slot = 0;
    int sender = 0;
    QByteArray in;
    QByteArray out;
    int made = 0; // lines made (and stamped) so far
    int received = 0; // others' lines arrived
    int ready = 0; // others' ready lines arrived
};

struct Run
{
    std::vector<double> latencyMs;
    qint64 deliveries = 0;
    qint64 expected = 0;
    qint64 lastNs = 0; // when the last line arrived
    double seconds = 0;
};

// Writes what fits; false when the connection failed.
bool flush(Client &c)
{
    while (!c.out.isEmpty()) {
        const ssize_t put = ::write(c.fd, c.out.constData(), size_t(c.out.size()));
        if (put < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            std::fprintf(stderr, "client %d cannot send: %s\n", c.sender, std::strerror(errno));
            return false;
        }
        c.out.remove(0, put);
    }
    return true;
}

// Reads what arrived and takes the stamped lines out of it.
bool take(Client &c, Run *run)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            break;
        }
        c.in.append(buffer, got);
    }
    const qint64 now = bench::nowNs();
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = c.in.indexOf('#', at);
        if (start < 0 || start + 1 >= c.in.size()) {
            at = start < 0 ? c.in.size() : start;
            break;
        }
        const qsizetype end = c.in.indexOf('#', start + 1);
        if (end < 0) {
            at = start;
            break;
        }
        const QByteArray mark = c.in.mid(start + 1, end - start - 1);
        if (mark.startsWith('L')) {
            const QList<QByteArray> parts = mark.mid(1).split(':');
            if (parts.size() == 3 && run) {
                run->latencyMs.push_back(double(now - parts[2].toLongLong()) / 1e6);
                ++run->deliveries;
                run->lastNs = now;
            }
            ++c.received;
            at = end + 1;
        } else if (mark.startsWith('R')) {
            ++c.ready;
            at = end + 1;
        } else {
            at = start + 1; // a "#" of something else
        }
    }
    c.in.remove(0, at);
    return true;
}

// How the clients send their lines.
struct Pace
{
    int lines = 0; // each
    qint64 intervalNs = 0; // between one client's lines; 0: as fast as it can
    qint64 startNs = 0;
};

// Runs the poll loop until done() or QuietMs without anything arriving.
template <typename Done>
bool pump(std::vector<Client> &clients, Run *run, const Pace &pace, Done done)
{
    std::vector<pollfd> polls;
    qint64 lastArrival = bench::nowNs();
    // Lines of a paced client go out when they are due.
    const auto due = [&](const Client &c) {
        return c.made < pace.lines
            && (pace.intervalNs == 0
                || bench::nowNs() >= pace.startNs + qint64(c.made) * pace.intervalNs);
    };
    while (!done()) {
        polls.clear();
        for (Client &c : clients) {
            const bool writing = !c.out.isEmpty() || due(c);
            polls.push_back({ c.fd, short(POLLIN | (writing ? POLLOUT : 0)), 0 });
        }
        if (::poll(polls.data(), polls.size(), pace.intervalNs > 0 ? 1 : 100) < 0)
            return false;
        for (size_t i = 0; i < clients.size(); ++i) {
            Client &c = clients[i];
            if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const int before = c.received + c.ready;
                if (!take(c, run)) {
                    std::fprintf(stderr, "client %d lost its connection\n", c.sender);
                    return false;
                }
                if (c.received + c.ready != before)
                    lastArrival = bench::nowNs();
            }
            if (polls[i].revents & POLLOUT) {
                // Each line is stamped as it goes to the socket.
                while (c.out.isEmpty() && due(c)) {
                    c.out = chatLine(c.slot, c.sender, c.made++, bench::nowNs());
                    if (!flush(c))
                        return false;
                }
                if (!flush(c))
                    return false;
            }
        }
        if (bench::nowNs() - lastArrival > qint64(QuietMs) * 1000000) {
            std::fprintf(stderr, "nothing arrived for %d s\n", QuietMs / 1000);
            return false;
        }
    }
    return true;
}

// Every client says it is there and hears the six others.
bool readyRound(std::vector<Client> &clients)
{
    for (Client &c : clients) {
        c.out += bytes(session::chatMessage(
            c.slot,
            session::PTFS(65535, QStringLiteral("Arial"), 10, false, false, false,
                          QStringLiteral("#R%1# ready").arg(c.sender))));
        if (!flush(c))
            return false;
    }
    const bool heard = pump(clients, nullptr, Pace(), [&] {
        return std::all_of(clients.begin(), clients.end(), [](const Client &c) {
            return c.ready >= Clients - 1 && c.out.isEmpty();
        });
    });
    if (!heard) {
        for (const Client &c : clients)
            std::fprintf(stderr, "client %d (slot %d) heard %d\n", c.sender, c.slot, c.ready);
    }
    return heard;
}

// Joins the host by the protocol: the token request, the acceptance with
// the slot, the first details, and the host's state that lists this client
// among the players.
bool join(Client &c, quint16 port, int players)
{
    c.fd = connectTo(port);
    if (c.fd < 0)
        return false;
    c.out = bytes(session::authorisationRequest(QString()));
    if (!flush(c))
        return false;
    const qint64 start = bench::nowNs();
    while (bench::nowNs() - start < 10'000'000'000) {
        pollfd p { c.fd, POLLIN, 0 };
        ::poll(&p, 1, 100);
        char buffer[4096];
        const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
        if (got > 0)
            c.in.append(buffer, got);
        const session::Framed framed
            = session::frame(wire::toText(c.in), session::Direction::ToClient, session::Tail::Take);
        c.in.remove(0, framed.consumed);
        for (const session::Message &message : framed.messages) {
            if (message.kind == session::Kind::Token && c.slot == 0) {
                const session::Decoded<session::Acceptance> accepted
                    = session::parseAcceptance(message.fields);
                if (!accepted.ok())
                    return false;
                c.slot = accepted.value.slot;
                SessionPlayers me;
                me.PlayerName = QStringLiteral("Player%1").arg(c.sender);
                me.PassedSecurity = true;
                me.IPAddress = QStringLiteral("127.0.0.1");
                me.PortNumber = QStringLiteral("23513");
                c.out = bytes(session::firstDetailsMessage(session::encodePlayerRecord(me)));
                if (!flush(c))
                    return false;
            } else if (message.kind == session::Kind::Session && c.slot != 0) {
                const session::Decoded<session::SessionState> state
                    = session::parseSessionState(message.fields);
                if (state.ok()
                    && std::count_if(state.value.names.begin(), state.value.names.end(),
                                     [](const QString &name) { return !name.isEmpty(); })
                        >= players) {
                    c.in.clear();
                    return true;
                }
            }
        }
    }
    return false;
}

Run send(std::vector<Client> &clients, int lines, qint64 intervalNs)
{
    Run run;
    run.expected = qint64(Clients) * lines * (Clients - 1);
    run.latencyMs.reserve(size_t(run.expected));
    for (Client &c : clients)
        c.made = 0;
    const Pace pace { lines, intervalNs, bench::nowNs() };
    pump(clients, &run, pace, [&] { return run.deliveries >= run.expected; });
    // The time runs to the last line that arrived.
    run.seconds = run.lastNs > pace.startNs ? double(run.lastNs - pace.startNs) / 1e9 : 0;
    return run;
}

void closeAll(std::vector<Client> &clients)
{
    for (Client &c : clients) {
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
    }
}

void print(const char *label, const Run &run)
{
    const double linesEach = double(run.deliveries) / (Clients - 1);
    std::printf("  %-24s %8.0f lines/s to all (%8.0f deliveries/s), latency median %7.1f ms, "
                "99th percentile %7.1f ms; %lld of %lld deliveries in %.2f s\n",
                label, run.seconds > 0 ? linesEach / run.seconds : 0.0,
                run.seconds > 0 ? double(run.deliveries) / run.seconds : 0.0,
                bench::percentile(run.latencyMs, 50), bench::percentile(run.latencyMs, 99),
                static_cast<long long>(run.deliveries), static_cast<long long>(run.expected),
                run.seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--relay")
        return runRelay(quint16(std::atoi(argv[2])));

    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::clamp(std::atoi(argv[1]), 10, 100000) : 1000;

    bench::PlayerFolders folders;
    if (!folders.prepare())
        return 1;
    bench::XServer x;
    if (!x.start(false))
        return 1;

    // Through the program's host.
    Run hosted;
    Run hostedPaced;
    {
        const quint16 port = bench::freePort();
        bench::HostProcess host;
        if (port == 0 || !host.start(folders, x.display(), port))
            return 1;
        std::vector<Client> clients(Clients);
        for (int i = 0; i < Clients; ++i) {
            clients[size_t(i)].sender = i + 1;
            if (!join(clients[size_t(i)], port, i + 2)) {
                std::fprintf(stderr, "client %d did not get in\n", i + 1);
                return 1;
            }
        }
        if (!readyRound(clients)) {
            std::fprintf(stderr, "the clients did not hear each other through the host\n");
            return 1;
        }
        hosted = send(clients, lines, 0);
        hostedPaced = send(clients, lines, PacedIntervalNs);
        closeAll(clients);
        host.stop();
    }

    // Through the raw relay, the same clients and bytes.
    Run raw;
    Run rawPaced;
    {
        const quint16 port = bench::freePort();
        QProcess relay;
        relay.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--relay"), QString::number(port) });
        if (!relay.waitForStarted(5000) || !relay.waitForReadyRead(5000))
            return 1;
        std::vector<Client> clients(Clients);
        for (int i = 0; i < Clients; ++i) {
            clients[size_t(i)].sender = i + 1;
            clients[size_t(i)].slot = i + 1;
            clients[size_t(i)].fd = connectTo(port);
            if (clients[size_t(i)].fd < 0)
                return 1;
        }
        // The relay takes connections in its own time.
        QThread::msleep(200);
        if (!readyRound(clients)) {
            std::fprintf(stderr, "the clients did not hear each other through the raw relay\n");
            return 1;
        }
        raw = send(clients, lines, 0);
        rawPaced = send(clients, lines, PacedIntervalNs);
        closeAll(clients);
        relay.waitForFinished(5000);
    }

    std::printf("chat relay: %d clients x %d lines, each to the %d others, on 127.0.0.1\n", Clients,
                lines, Clients - 1);
    std::printf(" as fast as the clients can send:\n");
    print("host (bench_host):", hosted);
    print("raw TCP relay:", raw);
    const double ours = hosted.seconds > 0 ? double(hosted.deliveries) / hosted.seconds : 0;
    const double base = raw.seconds > 0 ? double(raw.deliveries) / raw.seconds : 0;
    std::printf("  ratio (host / raw relay, lines per second): %.3f\n", base > 0 ? ours / base : 0);
    std::printf(" paced, each client a line every %lld ms (%lld lines/s in all):\n",
                static_cast<long long>(PacedIntervalNs / 1000000),
                static_cast<long long>(Clients * 1000000000LL / PacedIntervalNs));
    print("host (bench_host):", hostedPaced);
    print("raw TCP relay:", rawPaced);
    const bool whole = hosted.deliveries == hosted.expected && raw.deliveries == raw.expected
        && hostedPaced.deliveries == hostedPaced.expected
        && rawPaced.deliveries == rawPaced.expected;
    return whole ? 0 : 1;
}
