/*
 * Puts a guard on every accepted connection before Qt HttpServer sees it, lets Qt parse the
 * request, then passes the guard's raw request line and Qt's parsed body to the handler.
 * GuardedTcpServer counts open sockets, aborts those over maxConnections, and attaches a
 * ConnectionGuard before queueing each socket for the server. The guard peeks at incoming bytes to
 * take and check the request line. On oversized, malformed or late input it writes its own framed
 * refusal, cuts Qt off the socket and drains what is left. The guard's answered flag is shared
 * state that lets handleRequest answer at most once per connection, and both paths log through
 * log().
 */
#include "directoryhttpserver.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace webdirectory {

namespace {

// After a refusal the rest of the request is read and dropped for a while,
// so that the caller sees the answer instead of a reset connection.
constexpr int DrainMs = 1000;
// Once draining has skipped more than this many bytes after a refusal, readArrived aborts the
// connection instead of reading further.
constexpr qint64 MaxDrainBytes = 256 * 1024;

// Every response, answered or refused, declares this type; the bodies come from framed(), which
// writes the payload as Windows-1252 bytes.
const QByteArray ContentType = QByteArrayLiteral("text/plain; charset=windows-1252");

// Covers the three statuses the guard sends itself (400, 408, 413); any other status falls back to
// the generic word.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    default:
        break;
    }
    return QByteArrayLiteral("Error");
}

// Method, target and version, each without spaces or control characters.
bool isRequestLine(const QByteArray &line)
{
    // Splitting on single spaces means a double space yields an empty part and extra words change
    // the count, so both are refused; "GET /a HTTP/1.1" passes, "GET /a HTTP/2" fails on the
    // version test.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1."))
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            return false;
        // Space and controls fail c <= 0x20; a byte of 0x80 or more fails either that test (signed
        // char, negative) or c >= 0x7F (unsigned), so it is refused both ways.
        for (const char c : part) {
            if (c <= 0x20 || c >= 0x7F)
                return false;
        }
    }
    return true;
}

// What the log shows of a request: its method and path, never the query.
QString loggedRequest(const QByteArray &requestLine)
{
    const QList<QByteArray> parts = requestLine.split(' ');
    // A line never taken stays empty and splits into one empty part, so it logs as "- -".
    if (parts.size() < 2)
        return QStringLiteral("- -");
    QByteArray path = parts.at(1);
    const qsizetype question = path.indexOf('?');
    if (question >= 0)
        path.truncate(question);
    // The path is cut to 200 bytes and the method to 16, so a long request cannot bloat the log
    // line.
    if (path.size() > 200)
        path = path.left(200) + "...";
    return QString::fromLatin1(parts.at(0).left(16)) + u' ' + QString::fromLatin1(path);
}

} // namespace

// Watches one connection from its first byte: see DirectoryHttpServer.
// Connected to the socket before Qt HttpServer is, so it sees every read
// first.
class ConnectionGuard final : public QObject
{
    Q_OBJECT

public:
    // Parented to the socket, so the guard is deleted with it; the single-shot timer bounds the
    // time the whole request may take to arrive.
    ConnectionGuard(QTcpSocket *socket, DirectoryHttpServer *server, int timeoutMs)
        : QObject(socket)
        , m_socket(socket)
        , m_server(server)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::timedOut);
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::readArrived);
        m_timer.start(timeoutMs);
    }

    [[nodiscard]] QByteArray requestLine() const { return m_line; }
    [[nodiscard]] bool isAnswered() const { return m_answered; }
    // Stops the request timer; called both when the guard refuses and when handleRequest takes the
    // request, after which readArrived ignores new bytes unless it is draining.
    void markAnswered()
    {
        m_answered = true;
        m_timer.stop();
    }

private:
    void readArrived()
    {
        // After a refusal the input is skipped, not parsed, and once more than MaxDrainBytes are
        // skipped the connection is aborted.
        if (m_draining) {
            m_drained += m_socket->skip(m_socket->bytesAvailable());
            if (m_drained > MaxDrainBytes)
                m_socket->abort();
            return;
        }
        if (m_answered)
            return;

        // Peeked, not read: Qt HttpServer reads the same bytes after this.
        const qint64 available = m_socket->bytesAvailable();
        // Adds what is buffered at each read to the running total that is checked against
        // MaxRequestBytes.
        m_received += available;
        if (m_line.isEmpty() && m_head.size() <= MaxRequestBytes) {
            // Peeks at most enough to bring m_head to MaxRequestBytes + 1: with 16380 bytes held
            // and 100 available it peeks 16384 + 1 - 16380 = 5.
            m_head += m_socket->peek(qMin(available, MaxRequestBytes + 1 - m_head.size()));
            takeRequestLine();
        }
        // Size is checked first, so an oversized request gets 413 even when its line is also bad.
        if (m_received > MaxRequestBytes)
            refuse(413, QStringLiteral("Request too large"));
        else if (m_badLine)
            refuse(400, QStringLiteral("Malformed request"));
    }

    // Looks for the first complete line in m_head and either sets m_line, sets m_badLine, or
    // leaves both unchanged to wait for more bytes.
    void takeRequestLine()
    {
        // Empty lines before a request are allowed.
        qsizetype start = 0;
        // Leading CR and LF bytes are skipped before the line is searched for.
        while (start < m_head.size() && (m_head.at(start) == '\r' || m_head.at(start) == '\n'))
            ++start;
        const qsizetype end = m_head.indexOf('\n', start);
        // Bytes that no request line holds (a TLS greeting, binary junk)
        // are refused at once instead of waiting for a line that never ends.
        for (qsizetype i = start; i < (end < 0 ? m_head.size() : end); ++i) {
            // Controls other than CR are bad, and so is any byte from 0x7F up (negative as a
            // signed char), so a TLS greeting fails on its first byte.
            const char c = m_head.at(i);
            if ((c < 0x20 && c != '\r') || c >= 0x7F) {
                m_badLine = true;
                return;
            }
        }
        // No newline yet: the bytes are kept, and the byte check above runs again over the longer
        // head on the next read.
        if (end < 0)
            return;
        QByteArray line = m_head.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        // Cleared once a whole line is found; a set m_line stops further peeking in readArrived.
        m_head.clear();
        if (isRequestLine(line))
            m_line = line;
        else
            m_badLine = true;
    }

    // While draining, the timer marks the end of the drain window and the connection is closed
    // gently; otherwise it means the request was not taken in time.
    void timedOut()
    {
        if (m_draining)
            m_socket->disconnectFromHost();
        else if (!m_answered)
            refuse(408, QStringLiteral("Request timed out"));
    }

    // Writes a complete error response itself, outside Qt HttpServer, logs it, then switches to
    // draining with a fresh DrainMs timer.
    void refuse(int status, const QString &reason)
    {
        markAnswered();
        // Qt HttpServer reads nothing more of this connection.
        disconnect(m_socket, &QTcpSocket::readyRead, m_server, nullptr);
        const QByteArray body = framed(u"ERROR " + reason);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                        + "\r\nContent-Type: " + ContentType
                        + "\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                          "\r\nConnection: close\r\n\r\n"
                        + body);
        // m_line may still be empty here (after a timeout or a bad line), and loggedRequest shows
        // that as "- -".
        m_server->log(callerAddress(m_socket->peerAddress()), m_line, status,
                      u"refused, " + reason);
        m_draining = true;
        // Whatever is buffered at the moment of refusal counts toward MaxDrainBytes.
        m_drained = m_socket->skip(m_socket->bytesAvailable());
        m_timer.start(DrainMs);
    }

    QTcpSocket *m_socket;
    DirectoryHttpServer *m_server;
    QTimer m_timer;
    QByteArray m_head;
    QByteArray m_line;
    qint64 m_received = 0;
    qint64 m_drained = 0;
    bool m_badLine = false;
    bool m_answered = false;
    bool m_draining = false;
};

// Hands Qt HttpServer each new connection with its guard already in place,
// and closes connections beyond the limit before anything is read.
class GuardedTcpServer final : public QTcpServer
{
public:
    GuardedTcpServer(DirectoryHttpServer *server, DirectoryHttpServer::Limits limits)
        : QTcpServer(server)
        , m_server(server)
        , m_limits(limits)
    {
    }

protected:
    // A descriptor the socket cannot adopt is dropped; a connection beyond maxConnections is
    // aborted before any read.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        if (m_open >= m_limits.maxConnections) {
            socket->abort();
            // This socket was never counted and has no destroyed handler, so m_open is unchanged.
            socket->deleteLater();
            return;
        }
        ++m_open;
        // m_open falls when the socket object is destroyed, not when the peer disconnects, so a
        // socket stays counted until it is deleted.
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        // The guard is made before addPendingConnection hands the socket on, so its readyRead slot
        // is connected first.
        new ConnectionGuard(socket, m_server, m_limits.requestTimeoutMs);
        addPendingConnection(socket);
    }

private:
    DirectoryHttpServer *m_server;
    DirectoryHttpServer::Limits m_limits;
    int m_open = 0;
};

// Delegates with default Limits: 10000 ms to receive a request and 512 open connections.
DirectoryHttpServer::DirectoryHttpServer(Handler handler, QObject *parent)
    : DirectoryHttpServer(std::move(handler), Limits {}, parent)
{
}

DirectoryHttpServer::DirectoryHttpServer(Handler handler, Limits limits, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
    , m_limits(limits)
{
}

DirectoryHttpServer::~DirectoryHttpServer() = default;

// Each call builds a new GuardedTcpServer; on failure its error is kept for errorString(), it is
// deleted, and m_tcpServer is left unchanged.
bool DirectoryHttpServer::listen(const QHostAddress &address, quint16 port)
{
    auto *server = new GuardedTcpServer(this, m_limits);
    // Many callers at once wait in the queue instead of being turned away.
    server->setListenBacklogSize(1024);
    if (!server->listen(address, port)) {
        m_error = server->errorString();
        delete server;
        return false;
    }
    m_tcpServer = server;
    // From here Qt HttpServer takes its connections from this server's pending queue.
    bind(server);
    return true;
}

quint16 DirectoryHttpServer::serverPort() const
{
    // 0 until a listen() succeeds.
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

bool DirectoryHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The guard is looked up as a direct child of the socket, where GuardedTcpServer created it.
    auto *guard = socket->findChild<ConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
    // A second request on the connection, or one already refused: the
    // connection is closing.
    if (guard == nullptr || guard->isAnswered() || guard->requestLine().isEmpty())
        return true;
    // Marking before the handler runs stops the request timer and turns away any later request on
    // this socket.
    guard->markAnswered();

    // The target comes from the guard's raw line rather than Qt's parsed address, so escapes reach
    // splitTarget unchanged; isRequestLine ensured three parts, so at(1) exists.
    const QByteArray line = guard->requestLine();
    const QList<QByteArray> parts = line.split(' ');
    Request call;
    call.method = parts.at(0);
    call.target = parts.at(1);
    // Only the body comes from Qt's parsed request; the method and target come from the guard's
    // line.
    call.body = request.body();
    call.caller = callerAddress(socket->peerAddress());
    const Answer answer = m_handler(call);

    // Every answer carries Connection: close and the socket is closed right after, so a connection
    // serves one request.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(answer.body,
                    { { "Content-Type", ContentType },
                      { "Cache-Control", "no-store" },
                      { "X-Content-Type-Options", "nosniff" },
                      { "Connection", "close" } },
                    static_cast<QHttpServerResponder::StatusCode>(answer.status));
    socket->disconnectFromHost();
    log(call.caller, line, answer.status, answer.summary);
    return true;
}

// Requests routed here get a bare 404 and no log line.
void DirectoryHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    socket->disconnectFromHost();
}

void DirectoryHttpServer::log(const QString &caller, const QByteArray &requestLine, int status,
                              const QString &summary)
{
    emit requestLogged(QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + caller + u' '
                       + loggedRequest(requestLine) + u' ' + QString::number(status) + u' '
                       + summary);
}

QString callerAddress(const QHostAddress &peer)
{
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : peer.toString();
}

} // namespace webdirectory

#include "directoryhttpserver.moc"
