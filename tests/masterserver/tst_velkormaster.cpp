/*
 * Starts the built master-server program as a child process and drives it as an operator would. It
 * uses a script run with --exec, typed console commands, a UDP session peer, and a fake directory
 * service that records create and destroy requests. Program gives each run its own data and config
 * folders, a free UDP port and the directory's URL, and it collects standard output. waitFor polls
 * that output and lines splits it. Scripts must be written before start, and a run ends by
 * terminate or, in the destructor, by kill.
 */
#include "mastertestpeers.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mastertest;

namespace {

// velkor-master as the operator runs it, with its own data folder and the
// test's directory.
struct Program
{
    // The fake directory records each request it gets. The program finds it through
    // VELKOR_DIRECTORY_URL.
    FakeDirectory directory;
    QProcess process;
    QByteArray out;
    QString dataHome;
    // The port is chosen before the program starts, so a script can name it.
    quint16 port = freeUdpPort();

    explicit Program(const QString &name)
    {
        // Each run has its own folders, so runs in one test do not share scripts or settings.
        dataHome = testsupport::scratchFolder() + u"/data-" + name;
        QDir().mkpath(dataHome + u"/Tarnwick/Velkor/VL Scripts");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, dataHome);
        environment.insert(u"XDG_CONFIG_HOME"_s, testsupport::scratchFolder() + u"/config-" + name);
        environment.insert(u"VELKOR_DIRECTORY_URL"_s, directory.server().baseUrl());
        // Removed so that output without escapes on a pipe reflects the program's own choice, not
        // this variable.
        environment.remove(u"NO_COLOR"_s);
        process.setProcessEnvironment(environment);
        // Output is appended only while an event loop runs, which here happens inside qWaitFor and
        // qWait.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { out += process.readAllStandardOutput(); });
    }
    ~Program()
    {
        // Any process still running is killed, so a failed check cannot leave the program behind.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void writeScript(const QString &name, const QByteArray &text)
    {
        QFile file(dataHome + u"/Tarnwick/Velkor/VL Scripts/" + name);
        // A failure here returns from writeScript only; the calling test carries on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    bool start(const QStringList &arguments)
    {
        // VELKOR_MASTER_PATH comes from the build; the wait is up to ten seconds.
        process.start(QStringLiteral(VELKOR_MASTER_PATH), arguments);
        return process.waitForStarted(10000);
    }

    [[nodiscard]] QStringList lines() const { return QString::fromUtf8(out).split(u'\n'); }
    bool waitFor(const QString &text, int timeoutMs = 20000)
    {
        // Each poll decodes all output collected so far and searches it for the text.
        return QTest::qWaitFor([&] { return QString::fromUtf8(out).contains(text); }, timeoutMs);
    }
    void type(const QByteArray &line) { process.write(line + '\n'); }
};

} // namespace

class TstVelkorMaster : public QObject
{
    Q_OBJECT

private slots:
    void scriptCommandsAndAStopBySignal()
    {
        Program program(u"run"_s);
        // The script is read from start.txt, the name given to --exec plus ".txt".
        program.writeScript(u"start.txt"_s,
                            "servername Headless Lobby\nport " + QByteArray::number(program.port)
                                + "\nstartserver\ncmdsch 300 sendka\n");
        QVERIFY(program.start({ u"--exec"_s, u"start"_s }));
        // The script's last command is answered last, so every earlier line has run by then.
        QVERIFY(program.waitFor(u"Command sendka will run every 300 second(s)."_s));
        const QStringList lines = program.lines();
        QCOMPARE(lines.first(), u"Welcome to TARnwick Velkor - Master Server"_s);
        QVERIFY(lines.contains(u"Your Server Name has been changed."_s));
        // Times are shown, colour codes are not, on a pipe.
        QVERIFY(lines.filter(u" - Master Server Service Started."_s).size() == 1);
        QVERIFY(!program.out.contains('\x1b'));
        QVERIFY(!program.out.contains("^1"));
        // One create request is expected, with the space in the lobby name encoded as "+".
        QCOMPARE(program.directory.modes(), QStringList { u"create"_s });
        QCOMPARE(program.directory.queries().first().queryItemValue(u"LobbyName"_s),
                 u"Headless+Lobby"_s);

        // An unknown word is answered with "What's so funny?", and "status" reports the listening
        // port.
        program.type("LOL");
        program.type("status");
        QVERIFY(program.waitFor(u"Listening on port "_s + QString::number(program.port) + u'.'));
        QVERIFY(program.lines().contains(u"What's so funny?"_s));

        Peer session(program.port);
        // The reply's field 2 is the assigned uid "27-0". The peer then sends full details under
        // that uid, which the program logs as added.
        session.send(ms::Command::ReqHost);
        const auto ok = session.await(10000);
        QVERIFY(ok);
        QCOMPARE(ok->field(2), u"27-0"_s);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(u"27-0"_s)));
        QVERIFY(program.waitFor(u" added."_s));

        // The end of standard input is not the end of the service.
        program.process.closeWriteChannel();
        QTest::qWait(300);
        QCOMPARE(program.process.state(), QProcess::Running);

        // After terminate, the program must exit normally with code 0. It also sends "disconnect"
        // to the peer, which is already queued when read with no wait, logs the stop once, and
        // sends a destroy request last.
        program.process.terminate();
        QVERIFY(QTest::qWaitFor([&] { return program.process.state() == QProcess::NotRunning; },
                                20000));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const auto disconnect = session.receive(0);
        QVERIFY(disconnect);
        QCOMPARE(disconnect->fields.mid(1), QStringList { u"disconnect"_s });
        QVERIFY(program.lines().filter(u"Master Server Service Stopped."_s).size() == 1);
        QVERIFY(program.lines().filter(u"Successfully informed VE.zuz."_s).size() == 1);
        QCOMPARE(program.directory.modes().last(), u"destroy"_s);
    }

    void missingScriptAndHelp()
    {
        Program program(u"help"_s);
        // A missing script is reported and the program keeps running until terminate, then exits
        // with code 0.
        QVERIFY(program.start({ u"--exec"_s, u"absent"_s }));
        QVERIFY(program.waitFor(u"Script file does not exist."_s));
        program.process.terminate();
        QVERIFY(program.process.waitForFinished(10000));
        QCOMPARE(program.process.exitCode(), 0);

        Program help(u"usage"_s);
        // --help prints usage that mentions --exec and exits on its own.
        QVERIFY(help.start({ u"--help"_s }));
        QVERIFY(help.process.waitForFinished(10000));
        QVERIFY(help.out.contains("--exec"));
    }
};

QTEST_GUILESS_MAIN(TstVelkorMaster)
#include "tst_velkormaster.moc"
