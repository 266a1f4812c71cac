// Usermap transfer: a 16 MiB map over loopback from a real hosting session
// endpoint to a real download queue, beside a minimal raw socket pair doing
// the same stop-and-wait exchange (the size reply, 4096-byte chunks, one
// "2" for each read, the file written as it comes) in the same run.
//
// The host runs on its own thread with its own event loop, as it would in
// its own process; the raw pair is two threads with blocking POSIX sockets.
// Each side runs a few rounds; the best round of each counts. The processor
// time of both sides together is printed too: unlike the rates, it hardly
// depends on what else the machine is doing.
//
// Usage: bench_transfer [rounds]

#include "sessioncodec.h"
#include "sessionendpoint.h"
#include "transferqueue.h"
#include "vlsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 MapBytes = 16 * 1024 * 1024;
constexpr int Chunk = session::ChunkSize;
const QString MapName = QStringLiteral("bench.map");

// What a round took: the time from start to the whole map, and the
// processor time of the whole process (both sides) meanwhile.
struct Round
{
    double seconds = 1e9;
    double cpu = 1e9;
};

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double mibPerSecond(double seconds)
{
    return seconds > 0 ? double(MapBytes) / (1024.0 * 1024.0) / seconds : 0;
}

bool sameFile(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly)
        && first.readAll() == second.readAll();
}

// ---- Ours ----------------------------------------------------------------

// A hosting endpoint that serves folder, on a thread of its own.
class Host
{
public:
    explicit Host(const QString &folder)
    {
        // Everything the host owns lives on its thread.
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, folder] {
                m_players.reset(1);
                SessionContext context;
                context.session = &m_session;
                context.players = &m_players;
                context.GetMyDetails
                    = [](SessionPlayers &me) { me.PlayerName = QStringLiteral("Host"); };
                context.portSetup = [folder](int) {
                    launch::PortSetup setup;
                    setup.usermapFolder = folder;
                    return setup;
                };
                m_session.OverallMode = 1;
                m_session.MaxPlayers = 8;
                m_session.VLPort = 0;
                m_session.CurrentPort = 1;
                m_endpoint = new SessionEndpoint(context);
                m_endpoint->beginHostSession();
                if (!m_endpoint->startHosting(QHostAddress(QHostAddress::LocalHost))) {
                    std::fprintf(stderr, "cannot listen\n");
                    std::exit(1);
                }
                m_port = m_session.VLPort;
            },
            Qt::BlockingQueuedConnection);
    }

    ~Host()
    {
        QMetaObject::invokeMethod(
            &m_anchor, [this] { delete m_endpoint; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    [[nodiscard]] quint16 port() const { return m_port; }

private:
    struct Anchor : QObject
    {
    };
    QThread m_thread;
    Anchor m_anchor;
    VLSession m_session;
    PlayerTable m_players;
    SessionEndpoint *m_endpoint = nullptr;
    quint16 m_port = 0;
};

Round oursOnce(quint16 port, const QString &into, const QString &source)
{
    TransferQueue queue([](int) { return QStringLiteral("Host"); });
    QEventLoop loop;
    bool done = false;
    bool failed = false;
    QObject::connect(&queue, &TransferQueue::transferReported, &loop,
                     [&](int, FTClass::Report report) {
                         if (report == FTClass::Report::Complete)
                             done = true;
                         else if (report == FTClass::Report::Error)
                             failed = true;
                         if (done || failed)
                             loop.quit();
                     });
    QTimer::singleShot(120000, &loop, [&] {
        failed = true;
        loop.quit();
    });
    QFile::remove(into + u'/' + MapName);
    const double cpu = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    queue.FileQueueAdd(MapName, 0, { into, QStringLiteral("127.0.0.1"), port });
    queue.ParseFileQueue();
    loop.exec();
    const Round round { double(clock.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu };
    if (failed || !done || !sameFile(source, into + u'/' + MapName)) {
        std::fprintf(stderr, "the download failed\n");
        std::exit(1);
    }
    return round;
}

// ---- Raw -----------------------------------------------------------------

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// The host's side: one connection, the size reply, a chunk per read.
void rawHost(int listener, const std::string &path)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    char buffer[256];
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) // REQUESTFILE
        return;
    FILE *file = std::fopen(path.c_str(), "rb");
    const std::string reply = "FILESIZE\x0e\x0f" + std::to_string(MapBytes);
    sendAll(fd, reply.data(), reply.size());
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) // OKTOGET
        return;
    char chunk[Chunk];
    qint64 sent = 0;
    while (sent < MapBytes) {
        const size_t length = size_t(std::min<qint64>(Chunk, MapBytes - sent));
        if (std::fread(chunk, 1, length, file) != length || !sendAll(fd, chunk, length))
            break;
        sent += qint64(length);
        if (sent < MapBytes && ::recv(fd, buffer, sizeof buffer, 0) <= 0) // "2"
            break;
    }
    std::fclose(file);
    ::recv(fd, buffer, sizeof buffer, 0); // FILEFIN
    ::close(fd);
}

Round rawOnce(const QString &source, const QString &into)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    const std::string part = QFile::encodeName(into + u'/' + MapName + u".part").toStdString();
    const std::string target = QFile::encodeName(into + u'/' + MapName).toStdString();
    std::remove(target.c_str());

    const double cpu = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    std::thread host(rawHost, listener, QFile::encodeName(source).toStdString());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const std::string request = "REQUESTFILE\x0c\x0e" + MapName.toStdString();
    sendAll(fd, request.data(), request.size());
    char buffer[64 * 1024];
    const ssize_t header = ::recv(fd, buffer, sizeof buffer, 0);
    const qint64 total
        = header > 10 ? std::atoll(std::string(buffer + 10, size_t(header - 10)).c_str()) : 0;
    FILE *file = std::fopen(part.c_str(), "wb");
    const std::string ok = "OKTOGET\x0c\x0e" + MapName.toStdString();
    sendAll(fd, ok.data(), ok.size());
    qint64 received = 0;
    while (received < total) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        std::fwrite(buffer, 1, size_t(got), file);
        received += got;
        if (received < total)
            sendAll(fd, "2", 1);
    }
    std::fclose(file);
    std::rename(part.c_str(), target.c_str());
    const std::string fin = "FILEFIN\x0c\x0e" + MapName.toStdString();
    sendAll(fd, fin.data(), fin.size());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    host.join();
    const Round round { seconds, processCpuSeconds() - cpu };
    ::close(fd);
    ::close(listener);
    if (received != MapBytes || !sameFile(source, into + u'/' + MapName)) {
        std::fprintf(stderr, "the raw transfer failed\n");
        std::exit(1);
    }
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 20) : 5;

    QTemporaryDir hostFolder;
    QTemporaryDir clientFolder;
    const QString source = hostFolder.filePath(MapName);
    {
        QFile map(source);
        if (!map.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 at = 0; at < MapBytes; at += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((at + i) * 2654435761u >> 24);
            map.write(block);
        }
    }

    Host host(hostFolder.path());
    Round ours;
    Round raw;
    for (int round = 0; round < rounds; ++round) {
        const Round our = oursOnce(host.port(), clientFolder.path(), source);
        const Round theirs = rawOnce(source, clientFolder.path());
        ours = { std::min(ours.seconds, our.seconds), std::min(ours.cpu, our.cpu) };
        raw = { std::min(raw.seconds, theirs.seconds), std::min(raw.cpu, theirs.cpu) };
    }
    std::printf("usermap transfer, 16 MiB in 4096-byte chunks over loopback, best of %d\n", rounds);
    std::printf("  velkor endpoints: %8.1f MiB/s (%.3f s, processor %.3f s)\n",
                mibPerSecond(ours.seconds), ours.seconds, ours.cpu);
    std::printf("  raw socket pair:  %8.1f MiB/s (%.3f s, processor %.3f s)\n",
                mibPerSecond(raw.seconds), raw.seconds, raw.cpu);
    std::printf("  ratio:            %8.2f (processor time: %.2f)\n", raw.seconds / ours.seconds,
                raw.cpu / ours.cpu);
    return 0;
}
