#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace testsupport {

namespace {

// A request whose headers pass 64 KiB without their blank line gets its connection aborted.
constexpr qsizetype MaxRequestBytes = 64 * 1024;
constexpr qint64 TrickleLength = 1000 * 1000;

// Statuses without a phrase of their own get the generic "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// A negative length leaves out Content-Length, so the client reads the body until the connection
// closes; headers(404, 9) gives the status line, the two fixed headers, "Content-Length: 9" and an
// empty line.
QByteArray headers(int status, qint64 length)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n"
        + "Content-Type: text/html\r\nConnection: close\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return head + "\r\n";
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // With no port given a free one is picked; a failed listen shows only through isListening.
    m_server.listen(QHostAddress::LocalHost);
}

QString LocalHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:" + QString::number(port());
}

QUrl LocalHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void LocalHttpServer::serve(const QString &path, const QByteArray &body, int status)
{
    Route route;
    route.body = body;
    route.status = status;
    m_routes.insert(path, route);
}

void LocalHttpServer::serveHuge(const QString &path, qint64 size, bool announceLength,
                                const QByteArray &prefix)
{
    Route route;
    route.kind = Kind::Huge;
    route.size = size;
    route.announceLength = announceLength;
    route.body = prefix;
    m_routes.insert(path, route);
}

void LocalHttpServer::serveStall(const QString &path)
{
    Route route;
    route.kind = Kind::Stall;
    m_routes.insert(path, route);
}

void LocalHttpServer::serveTrickle(const QString &path, int intervalMs)
{
    Route route;
    route.kind = Kind::Trickle;
    route.intervalMs = intervalMs;
    m_routes.insert(path, route);
}

void LocalHttpServer::serveBy(const QString &path, Handler handler)
{
    Route route;
    route.kind = Kind::Handled;
    route.handler = std::move(handler);
    m_routes.insert(path, route);
}

void LocalHttpServer::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared with the lambda so the partial request survives between readyRead calls on that
        // connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > MaxRequestBytes)
                    socket->abort();
                return;
            }
            // One request per connection: ignore whatever follows.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // "GET /x.asp?a=b HTTP/1.1" yields the target "/x.asp?a=b"; a request line with fewer
            // than two words records an empty target.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString target
                = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
            m_requests.append(target);
            emit requestReceived(target);
            answer(socket, target);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const QString &target)
{
    const QString path = target.section(u'?', 0, 0);
    const auto found = m_routes.constFind(path);
    if (found == m_routes.constEnd()) {
        const QByteArray body = "Not Found";
        socket->write(headers(404, body.size()) + body);
        socket->disconnectFromHost();
        return;
    }

    const Route &route = *found;
    switch (route.kind) {
    case Kind::Body:
        socket->write(headers(route.status, route.body.size()) + route.body);
        socket->disconnectFromHost();
        break;
    case Kind::Huge: {
        // A prefix longer than size is cut; a shorter one is padded, so size 10 with prefix "abc"
        // sends "abc" and seven 'x'.
        QByteArray body = route.body.left(route.size);
        body.append(route.size - body.size(), 'x');
        socket->write(headers(200, route.announceLength ? route.size : -1) + body);
        socket->disconnectFromHost();
        break;
    }
    // The socket stays open and unanswered until the client gives up.
    case Kind::Stall:
        break;
    case Kind::Handled: {
        // A copy: the handler may change the routes.
        const Handler handler = route.handler;
        // A handler returning no body leaves the connection open with no answer.
        if (const std::optional<QByteArray> body = handler(target)) {
            socket->write(headers(200, body->size()) + *body);
            socket->disconnectFromHost();
        }
        break;
    }
    case Kind::Trickle: {
        socket->write(headers(200, TrickleLength));
        // The timer dies with the socket; the announced length bounds it.
        auto *timer = new QTimer(socket);
        // Per-connection count of bytes sent; on tick number TrickleLength the timer stops and
        // that tick's write makes the body exactly the announced length.
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
            if (++*sent >= TrickleLength)
                timer->stop();
            socket->write("x");
        });
        timer->start(route.intervalMs);
        break;
    }
    }
}

} // namespace testsupport
