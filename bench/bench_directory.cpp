// The lobby list under load: "vl.asp?mode=request" with 1,000 listed lobbies
// from the real velkor-directory, requests per second with 8 concurrent
// clients, beside the same clients against a minimal Qt HttpServer route
// that returns a fixed body of the same size. Both servers run as processes
// of their own; the clients run here.

#include "directoryprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int Lobbies = 1000;
constexpr int Clients = 8;
constexpr int WarmUpMs = 500;
constexpr int MeasureMs = 4000;
constexpr int Rounds = 2;
// The same request goes to both servers; the fixed server's route matches the path only, so the
// query matters to the directory alone.
const QByteArray ListTarget = "/masterserver/master1/asp/vl.asp?mode=request&pwd=R462TpwxK";

// The baseline: a route that answers a fixed body.
int runFixedServer(qsizetype size)
{
    QHttpServer server;
    // A body of exactly size bytes, so each Client stops after the same byte count against either
    // server.
    const QByteArray body(size, 'x');
    server.route(QStringLiteral("/masterserver/master1/asp/vl.asp"), [body] { return body; });
    // Port 0 lets the system pick a free port; main reads it back from the "listening on N" line
    // as its third space-separated word.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        return 1;
    std::printf("listening on %u\n", port);
    std::fflush(stdout);
    // Serves until main kills this process.
    return QCoreApplication::exec();
}

// One client: a new connection for each request, as the program's web
// fetch makes, read until the whole body is there.
class Client final : public QObject
{
public:
    Client(quint16 port, qsizetype bodySize, QObject *parent)
        : QObject(parent)
        , m_port(port)
        , m_bodySize(bodySize)
    {
    }

    void start() { next(); }
    void stop() { m_stopped = true; }
    [[nodiscard]] int completed() const { return m_completed; }
    [[nodiscard]] int failed() const { return m_failed; }
    void resetCounts()
    {
        m_completed = 0;
        m_failed = 0;
    }

private:
    // Each request gets a fresh socket, since finish hands the previous one to deleteLater; m_done
    // is cleared so this socket's error counts once.
    void next()
    {
        if (m_stopped)
            return;
        m_answer.clear();
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::connected, this, [this] {
            m_socket->write("GET " + ListTarget
                            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        });
        connect(m_socket.get(), &QTcpSocket::readyRead, this, &Client::readArrived);
        // m_done keeps an error that follows a complete answer from being counted again as a
        // failure.
        connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this] {
            if (!m_done)
                finish(false);
        });
        m_done = false;
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    // Done once at least m_bodySize bytes follow the blank line ending the header: with the header
    // ending at 120, end + 4 is 124, so a 50,000-byte body needs 50,124 bytes in m_answer.
    void readArrived()
    {
        m_answer += m_socket->readAll();
        const qsizetype end = m_answer.indexOf("\r\n\r\n");
        if (end >= 0 && m_answer.size() - end - 4 >= m_bodySize)
            finish(m_answer.startsWith("HTTP/1.1 200"));
    }

    // Signals are cut before abort so abort's own signals do not re-enter this client, and the
    // socket dies later because finish may run inside its handler.
    void finish(bool ok)
    {
        m_done = true;
        ++(ok ? m_completed : m_failed);
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
        // Queued rather than called, so the next socket is not built inside the old socket's
        // signal handler.
        QTimer::singleShot(0, this, &Client::next);
    }

    quint16 m_port;
    qsizetype m_bodySize;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_answer;
    int m_completed = 0;
    int m_failed = 0;
    bool m_done = false;
    bool m_stopped = false;
};

// Requests per second that 8 clients complete against port.
double measure(quint16 port, qsizetype bodySize, int *failures)
{
    // owner deletes every client when measure returns; stop only keeps a client from starting
    // another request.
    QObject owner;
    QList<Client *> clients;
    for (int i = 0; i < Clients; ++i)
        clients.append(new Client(port, bodySize, &owner));
    for (Client *client : clients)
        client->start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WarmUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Requests finished during the warm-up, while connections first settle, are not counted.
    for (Client *client : clients)
        client->resetCounts();
    clock.restart();
    while (clock.elapsed() < MeasureMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Read again after the loop, because the last 50 ms wait can run past MeasureMs.
    const double seconds = double(clock.elapsed()) / 1000.0;
    int completed = 0;
    for (Client *client : clients) {
        client->stop();
        completed += client->completed();
        *failures += client->failed();
    }
    return completed / seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The same program run as the baseline server, started below by main.
    if (arguments.size() == 3 && arguments.at(1) == u"--fixed-server")
        return runFixedServer(arguments.at(2).toLongLong());

    DirectoryProcess directory;
    if (!directory.start()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(DirectoryProcess::program()));
        return 1;
    }
    // At most 16 lobbies per address: 1,000 lobbies from 63 addresses.
    for (int i = 0; i < Lobbies; ++i) {
        const QByteArray create
            = "GET /masterserver/master1/asp/vl.asp?mode=create&pwd=R462TpwxK&LobbyName=Lobby+"
            + QByteArray::number(i) + "&HostName=&IP=10.0." + QByteArray::number(i / 250) + '.'
            + QByteArray::number(i % 250 + 1) + "&Port=7999 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const QHostAddress source(QStringLiteral("127.0.1.%1").arg(1 + i / 16));
        const QByteArray answer = rawExchange(directory.port(), create, source);
        if (rawStatus(answer) != 200) {
            std::fprintf(stderr, "lobby %d was not created: %s\n", i, answer.constData());
            return 1;
        }
    }
    const QByteArray list = rawBody(rawExchange(
        directory.port(), "GET " + ListTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The list must open with the count that was created, or the timing would compare a different
    // body.
    if (!list.startsWith("@@START@@1000||")) {
        std::fprintf(stderr, "the list does not hold 1,000 lobbies\n");
        return 1;
    }

    QProcess fixed;
    fixed.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--fixed-server"), QString::number(list.size()) });
    // Waits for the child's first printed line, which carries its port.
    if (!fixed.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the fixed-body server did not start\n");
        return 1;
    }
    const quint16 fixedPort = static_cast<quint16>(
        QString::fromLatin1(fixed.readLine()).section(u' ', 2).trimmed().toUInt());

    std::printf("vl.asp?mode=request with %d lobbies (%lld bytes), %d concurrent clients, "
                "%d rounds of %d s\n",
                Lobbies, static_cast<long long>(list.size()), Clients, Rounds, MeasureMs / 1000);
    double ours = 0;
    double baseline = 0;
    int failures = 0;
    // The two servers take turns, and each result is divided by Rounds, so ours and baseline end
    // as means over the rounds.
    for (int round = 0; round < Rounds; ++round) {
        ours += measure(directory.port(), list.size(), &failures) / Rounds;
        baseline += measure(fixedPort, list.size(), &failures) / Rounds;
    }
    fixed.kill();
    fixed.waitForFinished();
    directory.stop();

    std::printf("velkor-directory          %9.0f requests/s\n", ours);
    std::printf("fixed-body Qt HttpServer  %9.0f requests/s\n", baseline);
    std::printf("ratio                     %9.2f\n", baseline > 0 ? ours / baseline : 0.0);
    if (failures > 0)
        std::printf("failed requests           %9d\n", failures);
    // Any failed request on either server makes the exit status 1.
    return failures > 0 ? 1 : 0;
}
