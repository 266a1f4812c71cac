#pragma once

#include "directoryrequest.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;

namespace webdirectory {

class GuardedTcpServer;

// Serves the directory over HTTP with Qt HttpServer. Each connection
// carries one request and is closed once it is answered. Before Qt reads a
// request, a guard on its connection keeps the request line as sent (Qt's
// parsed address rewrites every escape of a query once one is bad), refuses
// a request over MaxRequestBytes and one that does not arrive whole in
// time, and closes connections beyond a limit at once.
class DirectoryHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT

public:
    using Handler = std::function<Answer(const Request &)>;

    struct Limits
    {
        int requestTimeoutMs = 10000;
        int maxConnections = 512;
    };

    explicit DirectoryHttpServer(Handler handler, QObject *parent = nullptr);
    DirectoryHttpServer(Handler handler, Limits limits, QObject *parent = nullptr);
    ~DirectoryHttpServer() override;

    // Port 0 takes a free port; serverPort() tells which.
    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port);
    [[nodiscard]] quint16 serverPort() const;
    [[nodiscard]] QString errorString() const { return m_error; }

signals:
    // One line for each request, answered or refused, without its query.
    void requestLogged(const QString &line);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    friend class ConnectionGuard;
    void log(const QString &caller, const QByteArray &requestLine, int status,
             const QString &summary);

    Handler m_handler;
    Limits m_limits;
    QPointer<GuardedTcpServer> m_tcpServer;
    QString m_error;
};

// The address of the peer of a connection as text, an IPv4 address mapped
// into IPv6 written as IPv4.
[[nodiscard]] QString callerAddress(const QHostAddress &peer);

} // namespace webdirectory
