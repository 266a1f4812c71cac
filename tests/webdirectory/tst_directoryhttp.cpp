// The directory's HTTP edge in this process, with a handler that echoes
// what it was given and limits short enough to wait for.

#include "directoryhttpserver.h"
#include "directoryprocess.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace webdirectory;

namespace {

Answer echo(const Request &request)
{
    return { 200,
             framed(QString::fromLatin1(request.method + ' ' + request.target + ' ' + request.body
                                        + ' ' + request.caller.toLatin1())),
             QStringLiteral("echo") };
}

} // namespace

class TestDirectoryHttp : public QObject
{
    Q_OBJECT

private:
    // Replaced by each call to serve and reset in cleanup, so no server outlives a test function.
    std::unique_ptr<DirectoryHttpServer> m_server;

    // Port 0 lets the system pick a free port; 0 is returned when listening fails, which each test
    // checks.
    quint16 serve(DirectoryHttpServer::Limits limits = {})
    {
        m_server = std::make_unique<DirectoryHttpServer>(echo, limits);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

    // Connected, or null.
    static std::unique_ptr<QTcpSocket> connectTo(quint16 port)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        // A null socket means no connection within 5 seconds.
        if (!socket->waitForConnected(5000))
            return nullptr;
        return socket;
    }

    // Everything the server sends until it closes the connection.
    static QByteArray answerOf(QTcpSocket &socket, int timeoutMs = 10000)
    {
        QByteArray answer;
        // Data is read on each poll, so nothing is lost before the close; if the server is still
        // connected when the timeout runs out, the "still open: " prefix makes every later
        // comparison fail visibly.
        if (!QTest::qWaitFor(
                [&] {
                    answer += socket.readAll();
                    return socket.state() == QAbstractSocket::UnconnectedState;
                },
                timeoutMs))
            return "still open: " + answer;
        // A last readAll collects bytes that arrived together with the close.
        return answer + socket.readAll();
    }

private slots:
    void cleanup() { m_server.reset(); }

    // The handler gets the request line as sent, whatever Qt makes of it.
    void requestAsSent_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("handled");

        // The target reaches the handler still encoded, with %26 and %E9 left as sent.
        QTest::newRow("whole") << QList<QByteArray> {
            "GET /a?x=%26&y=%E9 HTTP/1.1\r\nHost: h\r\n\r\n"
        } << QByteArray("GET /a?x=%26&y=%E9  127.0.0.1");
        // A bad escape such as %zz is passed through untouched instead of refusing the request or
        // changing the good escapes beside it.
        QTest::newRow("bad escape beside good ones")
            << QList<QByteArray> { "GET /a?x=%26&y=50%zz HTTP/1.1\r\nHost: h\r\n\r\n" }
            << QByteArray("GET /a?x=%26&y=50%zz  127.0.0.1");
        // The request line is cut inside words and even between \r and \n, yet the handler gets it
        // whole.
        QTest::newRow("line in pieces")
            << QList<QByteArray> { "GET /masterserver/master1/asp/vl.asp?pwd=R4", "62TpwxK&mo",
                                   "de=request HTT", "P/1.1\r", "\nHost: h\r\n\r\n" }
            << QByteArray("GET /masterserver/master1/asp/vl.asp?pwd=R462TpwxK&mode=request  "
                          "127.0.0.1");
        // Blank lines before the request line are skipped.
        QTest::newRow("empty lines first")
            << QList<QByteArray> { "\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n" }
            << QByteArray("GET /b  127.0.0.1");
        // The seven-byte body arrives in a second piece after the headers that announce
        // Content-Length 7.
        QTest::newRow("form body")
            << QList<QByteArray> { "POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\n\r\n",
                                   "a=1&b=2" }
            << QByteArray("POST /c a=1&b=2 127.0.0.1");
    }

    void requestAsSent()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, handled);
        const quint16 port = serve();
        QVERIFY(port != 0);
        QSignalSpy logged(m_server.get(), &DirectoryHttpServer::requestLogged);

        std::unique_ptr<QTcpSocket> socket = connectTo(port);
        QVERIFY(socket);
        for (const QByteArray &piece : pieces) {
            socket->write(piece);
            QVERIFY(socket->waitForBytesWritten(5000));
            // The short pause after each piece makes it likely that the server reads the pieces
            // separately.
            QTest::qWait(30);
        }
        const QByteArray answer = answerOf(*socket);
        QCOMPARE(rawStatus(answer), 200);
        // The server closes after each answer and says so, which is what lets answerOf end.
        QVERIFY(answer.contains("\r\nConnection: close\r\n"));
        QCOMPARE(rawBody(answer), "@@START@@" + handled + "@@END@@");
        // Exactly one log entry is made for each request.
        QCOMPARE(logged.size(), 1);
        // The log names the path, never the query.
        const QString line = logged.constFirst().constFirst().toString();
        QVERIFY2(!line.contains(u'?') && line.endsWith(u" 200 echo"), qPrintable(line));
    }

    // A request that does not arrive whole in time is refused, and a
    // connection that sends nothing is closed the same way.
    void slowRequests()
    {
        DirectoryHttpServer::Limits limits;
        // A timeout of 300 ms keeps the test short.
        limits.requestTimeoutMs = 300;
        const quint16 port = serve(limits);
        QVERIFY(port != 0);

        std::unique_ptr<QTcpSocket> slow = connectTo(port);
        std::unique_ptr<QTcpSocket> silent = connectTo(port);
        QVERIFY(slow && silent);
        // The slow connection sends part of a header, while the silent one sends nothing at all.
        slow->write("GET /a HTTP/1.1\r\nHost:");
        QVERIFY(slow->waitForBytesWritten(5000));

        // Others are served meanwhile.
        std::unique_ptr<QTcpSocket> quick = connectTo(port);
        QVERIFY(quick);
        quick->write("GET /q HTTP/1.1\r\n\r\n");
        // The quick request is answered while the other two are still within their timeout, so
        // waiting connections do not hold up the rest.
        QCOMPARE(rawStatus(answerOf(*quick)), 200);

        // Both the partial request and the empty connection end the same way: a 408 with the
        // timed-out message.
        for (QTcpSocket *socket : { slow.get(), silent.get() }) {
            const QByteArray answer = answerOf(*socket);
            QCOMPARE(rawStatus(answer), 408);
            QCOMPARE(rawBody(answer), QByteArray("@@START@@ERROR Request timed out@@END@@"));
        }
    }

    // Connections beyond the limit are closed before anything is read; the
    // ones in use are served, and a freed place is taken again.
    void connectionLimit()
    {
        DirectoryHttpServer::Limits limits;
        limits.maxConnections = 3;
        const quint16 port = serve(limits);
        QVERIFY(port != 0);

        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(connectTo(port));
            QVERIFY(held.back());
        }
        // The pause gives the server time to take the three connections before the fourth arrives.
        QTest::qWait(100);
        std::unique_ptr<QTcpSocket> extra = connectTo(port);
        QVERIFY(extra);
        extra->write("GET /x HTTP/1.1\r\n\r\n");
        // An empty answer means the connection was closed without a single byte, because answerOf
        // only returns once the socket is disconnected.
        QCOMPARE(answerOf(*extra), QByteArray());

        held.front()->write("GET /held HTTP/1.1\r\n\r\n");
        QCOMPARE(rawStatus(answerOf(*held.front())), 200);
        // After the served request closes, this pause lets the server free its place before the
        // next connection.
        QTest::qWait(100);
        std::unique_ptr<QTcpSocket> later = connectTo(port);
        QVERIFY(later);
        later->write("GET /later HTTP/1.1\r\n\r\n");
        QCOMPARE(rawBody(answerOf(*later)), QByteArray("@@START@@GET /later  127.0.0.1@@END@@"));
    }

    void addressesOfCallers_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("caller");
        QTest::newRow("IPv4") << "192.0.2.1"
                              << "192.0.2.1";
        // An IPv4 address carried inside IPv6 is reported in plain IPv4 form, while a real IPv6
        // address is kept as it is.
        QTest::newRow("IPv4 mapped into IPv6") << "::ffff:192.0.2.1"
                                               << "192.0.2.1";
        QTest::newRow("IPv6") << "2001:db8::1"
                              << "2001:db8::1";
    }

    void addressesOfCallers()
    {
        QFETCH(QString, peer);
        QFETCH(QString, caller);
        QCOMPARE(callerAddress(QHostAddress(peer)), caller);
    }
};

QTEST_GUILESS_MAIN(TestDirectoryHttp)
#include "tst_directoryhttp.moc"
