// Master server: "server" datagrams per second delivered to browsers that
// send "reqlist" to a lobby of 1,000 servers with eight players each, beside
// a minimal raw UDP sender of the same datagrams to the same number of
// browsers, measured in the same run.
//
// The service runs on its own thread with its own event loop, as it would in
// its own process; the sessions, the browsers and the raw sender are plain
// POSIX sockets on loopback addresses.
//
// Usage: bench_masterserver [browsers] [rounds]

#include "masterservice.h"
#include "mscodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The lobby the service must hold before any round runs; the raw sender also sends this many
// datagrams to each browser, so both phases expect browsers × 1000 per round.
constexpr int Servers = 1000;
constexpr int PlayersEach = 8;
// How long receiveAll waits with nothing readable on any socket before it gives up on the rest of
// a round.
constexpr int QuietMs = 300;

// Answers every web request with identifier 10 or "OK", as the directory
// would, so that the service starts.
class DirectoryStub final : public QObject
{
public:
    // Listens on a loopback port the system chooses; port() reports it once listen has returned.
    DirectoryStub()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    // A request containing "mode=create" gets the numeric answer, and any other
                    // request gets the plain one.
                    const QByteArray body = request.contains("mode=create") ? "@@START@@10@@END@@"
                                                                            : "@@START@@OK@@END@@";
                    // Content-Length matches the body and Connection: close is sent, and
                    // disconnectFromHost then ends the exchange once the write is flushed.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself when the peer is gone, so the stub keeps no list of
                // connections.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Builds an IPv4 address in network byte order; port 0 lets bind pick any free port, as udpSocket
// does.
sockaddr_in loopback(const char *address, quint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Binds to the given loopback address, so the service sees each session address or browser as a
// sender of its own.
int udpSocket(const char *address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in local = loopback(address, 0);
    // A failed bind ends the whole benchmark rather than sending from the wrong address.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    // Asks for a 4 MiB receive buffer, so a browser can hold its burst of 1000 datagrams while
    // receiveAll serves the other sockets.
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // The two-second receive timeout bounds the blocking recv in receiveOne, which then returns an
    // empty array.
    timeval timeout { 2, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

void sendTo(int fd, const QByteArray &bytes, const sockaddr_in &to)
{
    ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
             reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

QByteArray receiveOne(int fd)
{
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    return got > 0 ? QByteArray(buffer, got) : QByteArray();
}

// Across rounds the fields are summed, so rate() is total datagrams over total time, not a mean of
// per-round rates.
struct Result
{
    qint64 delivered = 0;
    qint64 expected = 0;
    double seconds = 0;
    [[nodiscard]] double rate() const { return seconds > 0 ? double(delivered) / seconds : 0; }
};

// Receives on every socket until expected datagrams came or none came for a
// while; the time runs from start to the last datagram received.
Result receiveAll(const std::vector<int> &fds, qint64 expected, const QElapsedTimer &start)
{
    std::vector<pollfd> polls;
    for (const int fd : fds)
        polls.push_back({ fd, POLLIN, 0 });
    Result result;
    result.expected = expected;
    char buffer[4096];
    while (result.delivered < expected) {
        // A QuietMs poll with nothing readable, or a poll error, ends the round with whatever has
        // arrived.
        if (::poll(polls.data(), polls.size(), QuietMs) <= 0)
            break;
        for (pollfd &p : polls) {
            if (!(p.revents & POLLIN))
                continue;
            // Drains each readable socket without blocking and stamps the time at every datagram,
            // so seconds ends at the last arrival, not at the quiet timeout.
            while (::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                ++result.delivered;
                result.seconds = double(start.nsecsElapsed()) / 1e9;
            }
        }
    }
    return result;
}

// Runs function on the thread of context and blocks until it returns; called from that same
// thread, BlockingQueuedConnection would deadlock.
template <typename F> void inService(QObject *context, F &&function)
{
    QMetaObject::invokeMethod(context, std::forward<F>(function), Qt::BlockingQueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    // Never the user's settings: the directory address comes from here.
    QTemporaryDir settings;
    // Set before QCoreApplication exists, so settings the service reads live under the temporary
    // directory, which goes when settings goes out of scope.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QCoreApplication app(argc, argv);
    // Both arguments are clamped to 1..50; a non-numeric argument gives 0 from atoi and so becomes
    // 1.
    const int browsers = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 50) : 4;
    const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 50) : 5;

    // context lives on the started thread, so every inService lambda, and the objects it creates,
    // belong to that thread's event loop.
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    MasterService *service = nullptr;
    DirectoryStub *directory = nullptr;
    quint16 port = 0;
    inService(&context, [&] {
        directory = new DirectoryStub();
        // The variable is set before the service is constructed.
        qputenv("VELKOR_DIRECTORY_URL",
                "http://127.0.0.1:" + QByteArray::number(directory->port()));
        service = new MasterService();
        QObject::connect(service, &MasterService::logged, service, [](const LogLine &line) {
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "%s\n", qPrintable(line.text));
        });
        service->setBindAddress(QHostAddress::LocalHost);
        service->setMasterName(QStringLiteral("Bench"));
        // Tries ports from 29000 upward until the service reports running; each attempt spins a
        // nested loop on the service thread until StartService calls back, and port keeps the last
        // port tried, which is the running one when the loop ends that way.
        for (quint16 p = 29000; p < 32767 && !service->ServiceRunning(); ++p) {
            service->setListenPort(p);
            bool done = false;
            service->StartService([&done](bool) { done = true; });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            port = p;
        }
    });
    bool running = false;
    // Asked on the service thread, where service belongs.
    inService(&context, [&] { running = service->ServiceRunning(); });
    if (!running) {
        std::fprintf(stderr, "the master server did not start\n");
        return 1;
    }
    const sockaddr_in master = loopback("127.0.0.1", port);

    // 1,000 sessions, eight from each of 125 addresses (the most one
    // address may hold).
    QByteArray listingSample;
    for (int a = 0; a < Servers / 8; ++a) {
        const QByteArray address = "127.0.1." + QByteArray::number(a + 1);
        const int fd = udpSocket(address.constData());
        for (int s = 0; s < 8; ++s) {
            sendTo(fd, ms::datagram(ms::Command::ReqHost), master);
            // Field 2 of the reply to ReqHost is sent back as the uid of FullDetails; a timed-out
            // reply is parsed from an empty array.
            const ms::Received ok = ms::parse(receiveOne(fd), Qt::CaseSensitive);
            ms::FullDetails details;
            details.uid = ok.field(2);
            details.serverType = 1;
            details.serverPort = 8501;
            details.serverName = QStringLiteral("Benchmark server %1").arg(a * 8 + s);
            details.serverHost = QStringLiteral("^2Host");
            details.version = QStringLiteral("2.0.13");
            details.gamePort = 3;
            details.episode = 1;
            details.level = 1;
            details.map = QStringLiteral("E1L1");
            details.inGame = false;
            details.numPlayers = PlayersEach;
            details.maxPlayers = 8;
            details.location = 44;
            for (int p = 0; p < PlayersEach; ++p)
                details.players.append({ QStringLiteral("Player %1").arg(p), 44 });
            sendTo(fd, ms::datagram(ms::Command::FullDetails, ms::fullDetailsArguments(details)),
                   master);
        }
        ::close(fd);
    }
    // Polls up to 100 times 20 ms apart, about two seconds, for all 1000 sessions to be active.
    int active = 0;
    for (int wait = 0; wait < 100 && active < Servers; ++wait) {
        inService(&context, [&] { active = service->servers().activeCount(); });
        QThread::msleep(20);
    }
    // The first entry of the listing gives the datagram size in the report and the payload the raw
    // sender repeats.
    inService(&context, [&] { listingSample = service->servers().listing(0); });
    if (active < Servers) {
        std::fprintf(stderr, "only %d of %d servers registered\n", active, Servers);
        return 1;
    }

    Result masterTotal;
    Result rawTotal;
    int addressNumber = 0;
    const auto browserSockets = [&] {
        std::vector<int> fds;
        for (int b = 0; b < browsers; ++b) {
            // A new address for every browser: one address gets the whole
            // list at most every three seconds.
            const int n = addressNumber++;
            const QByteArray address
                = "127.2." + QByteArray::number(n / 250) + '.' + QByteArray::number(n % 250 + 1);
            fds.push_back(udpSocket(address.constData()));
        }
        return fds;
    };
    const auto add = [](Result &total, const Result &r) {
        total.delivered += r.delivered;
        total.expected += r.expected;
        total.seconds += r.seconds;
    };

    for (int round = 0; round < rounds; ++round) {
        {
            const std::vector<int> fds = browserSockets();
            QElapsedTimer start;
            start.start();
            for (const int fd : fds)
                sendTo(fd, ms::datagram(ms::Command::ReqList), master);
            // The clock starts before the first ReqList leaves, so the time includes the service's
            // handling of every request.
            add(masterTotal, receiveAll(fds, qint64(browsers) * Servers, start));
            for (const int fd : fds)
                ::close(fd);
        }
        {
            const std::vector<int> fds = browserSockets();
            std::vector<sockaddr_in> targets;
            for (const int fd : fds) {
                sockaddr_in local {};
                socklen_t length = sizeof local;
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
                targets.push_back(local);
            }
            // The sender is ready before the clock starts, as the service is.
            std::atomic_bool go = false;
            std::thread raw([&] {
                const int fd = udpSocket("127.0.0.1");
                while (!go)
                    std::this_thread::yield();
                for (const sockaddr_in &to : targets) {
                    // One browser after another, 1000 copies of the sample each, the same count
                    // the service owes per browser.
                    for (int s = 0; s < Servers; ++s)
                        sendTo(fd, listingSample, to);
                }
                ::close(fd);
            });
            QThread::msleep(20);
            QElapsedTimer start;
            start.start();
            go = true;
            add(rawTotal, receiveAll(fds, qint64(browsers) * Servers, start));
            // The thread is joined before the target sockets close; go, targets and listingSample
            // must outlive it, as the lambda captures them by reference.
            raw.join();
            for (const int fd : fds)
                ::close(fd);
        }
    }

    // Both objects belong to the service thread, so they are deleted there before its loop quits.
    inService(&context, [&] {
        delete service;
        delete directory;
    });
    thread.quit();
    thread.wait();

    std::printf("master server: 1,000 servers x 8 players, %d browsers, %d rounds, "
                "%lld-byte \"server\" datagrams\n",
                browsers, rounds, static_cast<long long>(listingSample.size()));
    std::printf("  master server: %10.0f datagrams/s delivered (%lld of %lld)\n",
                masterTotal.rate(), static_cast<long long>(masterTotal.delivered),
                static_cast<long long>(masterTotal.expected));
    std::printf("  raw UDP sender: %9.0f datagrams/s delivered (%lld of %lld)\n", rawTotal.rate(),
                static_cast<long long>(rawTotal.delivered),
                static_cast<long long>(rawTotal.expected));
    // The ratio of the two rates, 0 when the raw sender delivered nothing; 40000 against 80000
    // datagrams/s prints 0.50.
    std::printf("  ratio: %.2f (target at least 0.5)\n",
                rawTotal.rate() > 0 ? masterTotal.rate() / rawTotal.rate() : 0.0);
    return 0;
}
