// The real velkor-directory program, started on a free port and driven over
// HTTP as its clients and hostile callers would.

#include "directoryprocess.h"
#include "directorystore.h"
#include "testsupport.h"
#include "vl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Script query with the password and a trailing "&", so the mode and fields can be appended
// directly.
const QString Vl = QStringLiteral("vl.asp?pwd=R462TpwxK&");

QString created(const QString &name, int port)
{
    return Vl + u"mode=create&LobbyName=" + name + u"&HostName=&IP=&Port=" + QString::number(port);
}

// The optional headers must each end with \r\n; the final \r\n closes the header block.
QByteArray rawGet(const QByteArray &target, const QByteArray &headers = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// The header name is matched without regard to case, and the first header with that name decides;
// a missing header gives false.
bool hasHeader(const HttpReply &reply, const QByteArray &name, const QByteArray &value)
{
    for (const auto &[key, content] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return content == value;
    }
    return false;
}

} // namespace

class TestDirectoryProcess : public QObject
{
    Q_OBJECT

private:
    // Still answering as it should after whatever came before.
    static bool stillServes(DirectoryProcess &directory)
    {
        const HttpReply reply = httpGet(directory.scriptUrl(QStringLiteral("myip.asp")));
        return reply.status == 200 && reply.body == "@@START@@127.0.0.1@@END@@";
    }

private slots:
    void everyScript()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());

        const HttpReply myIp = httpGet(directory.scriptUrl(QStringLiteral("myip.asp")));
        QCOMPARE(myIp.status, 200);
        QCOMPARE(myIp.body, QByteArray("@@START@@127.0.0.1@@END@@"));
        QVERIFY(hasHeader(myIp, "Content-Type", "text/plain; charset=windows-1252"));
        QVERIFY(hasHeader(myIp, "X-Content-Type-Options", "nosniff"));

        // By default the newest version is the program's own.
        QCOMPARE(
            httpGet(directory.scriptUrl(u"check_updates.asp?myver=" + VL::instance().Version)).body,
            "@@START@@" + VL::instance().Version.toLatin1() + "@@END@@");

        const auto body
            = [&](const QString &query) { return httpGet(directory.scriptUrl(query)).body; };
        QCOMPARE(body(Vl + u"mode=request"), QByteArray("@@START@@NO LOBBIES@@END@@"));
        // Ids start at 10 and go up by one; "+" in the query is read as a space, so "Main+Lobby"
        // is listed as "Main Lobby".
        QCOMPARE(body(created(QStringLiteral("Main+Lobby"), 7999)),
                 QByteArray("@@START@@10@@END@@"));
        QCOMPARE(body(Vl + u"mode=create&LobbyName=Caf%E9&HostName=&IP=10.0.0.5&Port=8000"),
                 QByteArray("@@START@@11@@END@@"));
        QCOMPARE(body(Vl + u"mode=request"),
                 QByteArray("@@START@@2||10||127.0.0.1:7999||Main Lobby"
                            "||11||10.0.0.5:8000||Caf\xe9@@END@@"));
        QCOMPARE(body(Vl + u"mode=update&id=10&LobbyName=Renamed&HostName=&IP=&Port=7998"),
                 QByteArray("@@START@@OK@@END@@"));
        QCOMPARE(body(Vl + u"mode=heartbeat&id=11"), QByteArray("@@START@@OK@@END@@"));
        QCOMPARE(body(Vl + u"mode=destroy&id=11"), QByteArray("@@START@@OK@@END@@"));
        // A destroyed lobby is unknown to later heartbeats.
        QCOMPARE(body(Vl + u"mode=heartbeat&id=11"),
                 QByteArray("@@START@@ERROR Unknown lobby@@END@@"));
        QCOMPARE(body(Vl + u"mode=ok"), QByteArray("@@START@@ERROR Unknown mode@@END@@"));
        QCOMPARE(body(Vl + u"mode=request"),
                 QByteArray("@@START@@1||10||127.0.0.1:7998||Renamed@@END@@"));

        QCOMPARE(body(QStringLiteral(
                     "bug_reports.asp?mode=create&pwd=R462TpwxK&VL_VERSION=2.0.13"
                     "&VL_DUKEPORT=0&VL_USERNAME=Duke&VL_TYPE=Other+Issue&VL_REPORT=a+b%26c")),
                 QByteArray("@@START@@OK@@END@@"));
        // An unknown script and the bare root both give 404.
        QCOMPARE(httpGet(directory.scriptUrl(QStringLiteral("x.asp"))).status, 404);
        QCOMPARE(httpGet(QUrl(directory.baseUrl() + u"/")).status, 404);

        // One line per request, none with the password or a report's text.
        QCOMPARE(directory.stop(SIGTERM), 0);
        const QStringList lines = directory.outputLines();
        QCOMPARE(lines.size(), 1 + 15 + 1);
        QVERIFY(lines.constFirst().startsWith(u"velkor-directory 2.0.13 listening on http://"));
        QCOMPARE(lines.constLast(), QStringLiteral("velkor-directory stopped"));
        QVERIFY(lines.at(1).contains(u" 127.0.0.1 GET /masterserver/master1/asp/myip.asp 200 "));
        QVERIFY(lines.at(4).endsWith(u" 200 vl.asp create: 10"));
        for (const QString &line : lines) {
            // Neither the password nor the report text "a+b" may appear in any log line.
            QVERIFY2(!line.contains(u"R462TpwxK") && !line.contains(u"a+b"), qPrintable(line));
        }
    }

    void hostileRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QByteArray folder = "/masterserver/master1/asp/";
        const QByteArray tooLarge = "@@START@@ERROR Request too large@@END@@";
        // The request target alone is longer than 16 KiB.
        QTest::newRow("address over 16 KiB")
            << rawGet(folder + "vl.asp?pwd=R462TpwxK&mode=request&x=" + QByteArray(16 * 1024, 'x'))
            << 413 << tooLarge;
        QTest::newRow("headers over 16 KiB")
            << rawGet(folder + "myip.asp", "X-Padding: " + QByteArray(17 * 1024, 'p') + "\r\n")
            << 413 << tooLarge;
        // Here only the body, announced by Content-Length, goes past the limit.
        const QByteArray form = "pwd=R462TpwxK&mode=create&LobbyName=" + QByteArray(17000, 'n');
        QTest::newRow("body over 16 KiB")
            << QByteArray("POST " + folder + "vl.asp HTTP/1.1\r\nHost: x\r\nContent-Length: "
                          + QByteArray::number(form.size()) + "\r\n\r\n" + form)
            << 413 << tooLarge;
        // justUnder is the request with empty padding; adding 16*1024 - justUnder.size() bytes of
        // padding makes the whole request exactly 16384 bytes, which is still served with 200, so
        // the limit itself is allowed.
        const QByteArray justUnder = rawGet(folder + "myip.asp", "X-Padding: \r\n");
        QTest::newRow("request of exactly 16 KiB")
            << rawGet(folder + "myip.asp",
                      "X-Padding: " + QByteArray(16 * 1024 - justUnder.size(), 'p') + "\r\n")
            << 200 << QByteArray("@@START@@127.0.0.1@@END@@");
        QTest::newRow("TLS greeting")
            << QByteArrayLiteral("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03") << 400
            << QByteArray("@@START@@ERROR Malformed request@@END@@");
        // A control byte inside the target makes the request malformed.
        QTest::newRow("control character in the address")
            << QByteArray("GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n") << 400
            << QByteArray("@@START@@ERROR Malformed request@@END@@");
        // A method outside those accepted gets 405, not 404.
        QTest::newRow("unknown method")
            << QByteArray("BREW " + folder + "myip.asp HTTP/1.1\r\nHost: x\r\n\r\n") << 405
            << QByteArray("@@START@@ERROR Method not allowed@@END@@");
        QTest::newRow("unknown path")
            << rawGet("/etc/passwd") << 404 << QByteArray("@@START@@ERROR Not found@@END@@");
        // Dot segments are not resolved, so the path does not reach vl.asp and gets 404.
        QTest::newRow("path outside the folder")
            << rawGet(folder + "../../../vl.asp?pwd=R462TpwxK&mode=request") << 404
            << QByteArray("@@START@@ERROR Not found@@END@@");
        // One bad escape must not make the encoded fields read otherwise.
        QTest::newRow("bad escape among encoded fields")
            << rawGet(folder
                      + "vl.asp?pwd=R462TpwxK&mode=create&LobbyName=a%26b&HostName=&IP=&Port=1"
                        "&x=50%")
            << 400 << QByteArray("@@START@@ERROR Malformed request@@END@@");
        QTest::newRow("raw byte outside ascii")
            << rawGet(folder
                      + "vl.asp?pwd=R462TpwxK&mode=create&LobbyName=caf\xe9&HostName=&IP="
                        "&Port=1")
            << 400 << QByteArray("@@START@@ERROR Malformed request@@END@@");
        // Decoded, the name holds markup and "||", the separator of list answers, so the field
        // itself is refused.
        QTest::newRow("markup in a field")
            << rawGet(folder
                      + "vl.asp?pwd=R462TpwxK&mode=create&LobbyName=%3Cscript%3E%7C%7C"
                        "&HostName=&IP=&Port=1")
            << 400 << QByteArray("@@START@@ERROR Invalid LobbyName@@END@@");
        // An id that is not a plain number is refused before any lobby is looked up.
        QTest::newRow("SQL in the identifier")
            << rawGet(folder + "vl.asp?pwd=R462TpwxK&mode=destroy&id=1;DELETE%20FROM%20lobbies")
            << 400 << QByteArray("@@START@@ERROR Invalid id@@END@@");
    }

    void hostileRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        DirectoryProcess directory;
        QVERIFY(directory.start());
        QCOMPARE(httpGet(directory.scriptUrl(created(QStringLiteral("Main"), 7999))).body,
                 QByteArray("@@START@@10@@END@@"));

        const QByteArray answer = rawExchange(directory.port(), request);
        QCOMPARE(rawStatus(answer), status);
        QCOMPARE(rawBody(answer), body);

        QVERIFY(stillServes(directory));
        QCOMPARE(httpGet(directory.scriptUrl(Vl + u"mode=request")).body,
                 QByteArray("@@START@@1||10||127.0.0.1:7999||Main@@END@@"));
        QCOMPARE(directory.stop(), 0);
    }

    // Floods and callers that never finish: no answer is owed, but the
    // service goes on serving everyone else.
    void floodsAndStalls()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());

        QTcpSocket flood;
        flood.connectToHost(QHostAddress::LocalHost, directory.port());
        QVERIFY(flood.waitForConnected(5000));
        // Four MiB with no end of the request line, written without waiting.
        flood.write("GET /" + QByteArray(4 * 1024 * 1024, 'a'));
        QTcpSocket stalled;
        stalled.connectToHost(QHostAddress::LocalHost, directory.port());
        QVERIFY(stalled.waitForConnected(5000));
        // A request that stops partway through its headers and never finishes.
        stalled.write("GET /masterserver/master1/asp/myip.asp HTTP/1.1\r\nHost:");
        QVERIFY(stalled.waitForBytesWritten(5000));

        // The flood is cut off after a refusal and a little draining.
        QElapsedTimer clock;
        clock.start();
        // The flooding connection must be closed by the server within 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(flood.state(), QAbstractSocket::UnconnectedState, 30000);
        QVERIFY(stillServes(directory));
        // Closing the flood leaves the stalled connection open; it is still within its own wait.
        QCOMPARE(stalled.state(), QAbstractSocket::ConnectedState);

        // The real wait for a request to come whole: ten seconds.
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += stalled.readAll();
                return stalled.state() == QAbstractSocket::UnconnectedState;
            },
            30000));
        QCOMPARE(rawStatus(answer + stalled.readAll()), 408);
        // Measured from before the flood was cut off, so at least 5 seconds is a loose lower bound
        // for the stalled connection's wait.
        QVERIFY(clock.elapsed() >= 5000);
        QCOMPARE(directory.stop(), 0);
    }

    // 200 requests at once from 21 addresses: every one answered, every
    // lobby listed once, and the limit of 16 per address kept.
    void concurrentRequests()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());

        constexpr int Count = 200;
        QObject owner;
        QList<QByteArray> answers(Count);
        int finished = 0;
        for (int i = 0; i < Count; ++i) {
            // 180 lobbies from 20 addresses, 20 more from one address.
            const int address = i < 180 ? 10 + i % 20 : 40;
            auto *socket = new QTcpSocket(&owner);
            // Binding to 127.0.0.N before connecting makes the directory see N as the caller's
            // address.
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)), 0));
            const QByteArray request
                = rawGet("/masterserver/master1/asp/"
                         + created(QStringLiteral("L%1").arg(i), 1000 + i).toLatin1());
            // The request is written on connection, each answer is gathered under its own index,
            // and a disconnect counts that call as finished.
            connect(socket, &QTcpSocket::connected, socket,
                    [socket, request] { socket->write(request); });
            connect(socket, &QTcpSocket::readyRead, socket,
                    [socket, &answers, i] { answers[i] += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, [&finished] { ++finished; });
            connect(socket, &QTcpSocket::errorOccurred, socket,
                    [socket, &finished](QAbstractSocket::SocketError error) {
                        if (error != QAbstractSocket::RemoteHostClosedError)
                            qWarning() << "call failed:" << socket->errorString();
                    });
            socket->connectToHost(QHostAddress::LocalHost, directory.port());
        }
        // All 200 calls may take up to two minutes to be answered and closed.
        QTRY_COMPARE_WITH_TIMEOUT(finished, Count, 120000);

        QHash<QString, QString> nameOfId;
        int refused = 0;
        for (int i = 0; i < Count; ++i) {
            const QByteArray body = rawBody(answers.at(i));
            // Only calls from the shared address may be refused, and they are counted instead of
            // read as ids.
            if (i >= 180 && body == "@@START@@ERROR Too many lobbies from your address@@END@@") {
                ++refused;
                continue;
            }
            QVERIFY2(body.startsWith("@@START@@") && body.endsWith("@@END@@"), body.constData());
            // Dropping the 9 bytes of "@@START@@" and the 7 of "@@END@@", 16 in all, leaves the
            // new lobby's id.
            const QString id = QString::fromLatin1(body.mid(9, body.size() - 16));
            QVERIFY2(id.toInt() >= 10, body.constData());
            QVERIFY2(!nameOfId.contains(id), "one identifier handed out twice");
            nameOfId.insert(id, QStringLiteral("L%1").arg(i));
        }
        // Twenty calls from one address with a limit of 16 leave 4 refused.
        QCOMPARE(refused, 20 - 16);
        QCOMPARE(nameOfId.size(), Count - refused);

        const QByteArray list = httpGet(directory.scriptUrl(Vl + u"mode=request")).body;
        const QStringList elements
            = QString::fromLatin1(list.mid(9, list.size() - 16)).split(QStringLiteral("||"));
        // The list holds the count, then three elements for each lobby, and each lobby's name must
        // match the call that received its id.
        QCOMPARE(elements.size(), 1 + 3 * nameOfId.size());
        QCOMPARE(elements.constFirst(), QString::number(nameOfId.size()));
        for (qsizetype i = 1; i + 2 < elements.size(); i += 3)
            QCOMPARE(elements.at(i + 2), nameOfId.value(elements.at(i)));
        QCOMPARE(directory.stop(), 0);
    }

    // A lobby goes from the list once the time without a sign of life has
    // passed, here shortened to a second.
    void expiryInRealTime()
    {
        // The expiry is shortened to one second.
        DirectoryProcess directory({ QStringLiteral("--lobby-expiry"), QStringLiteral("1") });
        QVERIFY(directory.start());
        QCOMPARE(httpGet(directory.scriptUrl(created(QStringLiteral("Brief"), 7999))).body,
                 QByteArray("@@START@@10@@END@@"));
        QCOMPARE(httpGet(directory.scriptUrl(Vl + u"mode=heartbeat&id=10")).body,
                 QByteArray("@@START@@OK@@END@@"));
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(directory.scriptUrl(Vl + u"mode=request")).body,
                                  QByteArray("@@START@@NO LOBBIES@@END@@"), 10000);
        // After expiry the id is unknown, so the lobby was removed and not only left out of the
        // list.
        QCOMPARE(httpGet(directory.scriptUrl(Vl + u"mode=heartbeat&id=10")).body,
                 QByteArray("@@START@@ERROR Unknown lobby@@END@@"));
    }

    void stopsCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // Stopped by a signal, it says so, ends with 0 and keeps what it stored
    // for the next start.
    void stopsCleanly()
    {
        QFETCH(int, signal);
        QTemporaryDir folder;
        // The database lies in a subfolder that does not exist yet, inside a fresh temporary
        // folder.
        const QString database = folder.filePath(QStringLiteral("kept/directory.sqlite"));
        {
            DirectoryProcess directory({}, database);
            QVERIFY(directory.start());
            QCOMPARE(httpGet(directory.scriptUrl(created(QStringLiteral("Kept"), 7999))).body,
                     QByteArray("@@START@@10@@END@@"));
            // The signal from the row stops the process, which must exit with 0 and log its stop
            // line.
            QCOMPARE(directory.stop(signal), 0);
            QCOMPARE(directory.outputLines().constLast(),
                     QStringLiteral("velkor-directory stopped"));
        }
        // The first process is gone at the end of the block above before a second one opens the
        // same database file.
        DirectoryProcess again({}, database);
        QVERIFY(again.start());
        QCOMPARE(httpGet(again.scriptUrl(Vl + u"mode=request")).body,
                 QByteArray("@@START@@1||10||127.0.0.1:7999||Kept@@END@@"));
        // After a restart, ids continue from the stored ones, so the next lobby gets 11.
        QCOMPARE(httpGet(again.scriptUrl(created(QStringLiteral("Next"), 8000))).body,
                 QByteArray("@@START@@11@@END@@"));
        QCOMPARE(again.stop(), 0);
    }

    void refusedOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // Bad arguments end the process with code 2.
        QTest::newRow("port not a number")
            << QStringList { QStringLiteral("--port"), QStringLiteral("http") } << 2
            << "not a port: http";
        QTest::newRow("port too high")
            << QStringList { QStringLiteral("--port"), QStringLiteral("65536") } << 2
            << "not a port: 65536";
        QTest::newRow("listen on a name")
            << QStringList { QStringLiteral("--listen"), QStringLiteral("example.org") } << 2
            << "not an address to listen on: example.org";
        QTest::newRow("version with letters")
            << QStringList { QStringLiteral("--latest-version"), QStringLiteral("2.1-beta") } << 2
            << "not a version: 2.1-beta";
        QTest::newRow("no expiry")
            << QStringList { QStringLiteral("--lobby-expiry"), QStringLiteral("0") } << 2
            << "not a number of seconds from 1 to 86400: 0";
        QTest::newRow("stray argument")
            << QStringList { QStringLiteral("serve") } << 2 << "unexpected argument serve";
        // A database that cannot be opened ends it with code 1.
        QTest::newRow("database in a folder that is a file")
            << QStringList { QStringLiteral("--database"), QStringLiteral("/dev/null/x.sqlite") }
            << 1 << "cannot open the database /dev/null/x.sqlite";
    }

    void refusedOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess process;
        // "--port 0" comes before each row's arguments, so the row's argument is the only thing
        // that differs from a start on a free port.
        process.start(DirectoryProcess::program(),
                      QStringList { QStringLiteral("--port"), QStringLiteral("0") } + arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.startsWith(u"velkor-directory: " + message), qPrintable(errors));
        // A refusal writes only to standard error, never to standard output.
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    void portInUse()
    {
        DirectoryProcess first;
        QVERIFY(first.start());
        QProcess second;
        // The second process gets the first one's port but a database file of its own, named after
        // this test process's id, so only the port clashes.
        second.start(DirectoryProcess::program(),
                     { QStringLiteral("--port"), QString::number(first.port()),
                       QStringLiteral("--database"),
                       QDir::temp()
                           .filePath(QStringLiteral("unused-%1.sqlite"))
                           .arg(QCoreApplication::applicationPid()) });
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(QString::fromUtf8(second.readAllStandardError())
                    .startsWith(QStringLiteral("velkor-directory: cannot listen on 127.0.0.1:%1: ")
                                    .arg(first.port())));
        // The failed second start leaves the first process serving.
        QVERIFY(stillServes(first));
    }

    void help()
    {
        QProcess process;
        process.start(DirectoryProcess::program(), { QStringLiteral("--help") });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString usage = QString::fromUtf8(process.readAllStandardOutput());
        // The usage text printed with --help must name each of these options.
        for (const char *option :
             { "--listen", "--port", "--database", "--latest-version", "--lobby-expiry" })
            QVERIFY2(usage.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestDirectoryProcess)
#include "tst_directoryprocess.moc"
