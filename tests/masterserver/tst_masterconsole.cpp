/*
 * Exercises the master console's command interpreter against a MasterService whose clock is
 * frozen, comparing the exact answer lines a LogRecorder captures for each command. Each test
 * builds its own Fixture, which wires the service, console, log and two temporary script folders
 * together, and run() feeds one command and returns its answers. Tests that need the service
 * online call startRunning first, then talk to it over UDP through Peer objects bound to loopback
 * addresses. Command answers, styles, scripts, scheduling, port changes behind a confirmation
 * callback and the typed-command history each have their own test.
 */
#include "intervaltimer.h"
#include "masterconsole.h"
#include "mastertestpeers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mastertest;
using namespace std::chrono_literals;

namespace {

// Fixed instant returned by the fake clock, so the thetime answer is identical on every run; its
// non-zero seconds show that seconds are printed.
const QDateTime Noon = QDateTime::fromString(u"2024-05-01T12:00:30"_s, Qt::ISODate);

// Members are built in declaration order, so service exists before the console and log recorder
// that are given it; both temporary folders are deleted when the fixture goes out of scope.
struct Fixture
{
    FakeDirectory directory;
    // Read by the clock lambda on every call, so assigning here moves the service's time.
    QDateTime now = Noon;
    MasterService service;
    MasterConsole console { service };
    LogRecorder log { service };
    // User script folder; it is searched before programScripts, as scriptNames checks.
    QTemporaryDir scripts;
    QTemporaryDir programScripts;

    Fixture()
    {
        // Capturing this makes the clock follow the now member instead of a copy taken at
        // construction.
        service.setClock([this] { return now; });
        service.setBindAddress(QHostAddress::LocalHost);
        // The order of this list sets the search order for exec.
        console.setScriptFolders({ scripts.path(), programScripts.path() });
    }

    // Runs command and waits until it and everything it started are done.
    QStringList run(const QString &command) { return runCommand(console, log, command); }

    // QVERIFY returns from the function on failure, which needs a void return; the file is flushed
    // and closed when it leaves scope.
    void writeScript(const QString &name, const QByteArray &text, bool programFolder = false)
    {
        QFile file((programFolder ? programScripts.path() : scripts.path()) + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Brings the service up through console commands on a free port, discarding their answers and
    // reporting whether the service runs so callers can QVERIFY it.
    bool startRunning()
    {
        service.setListenPort(freeUdpPort());
        run(u"servername Lobby"_s);
        run(u"startserver"_s);
        return service.ServiceRunning();
    }
};

} // namespace

// Each slot is a Qt Test case with its own Fixture, so no service, schedule or history state
// carries from one test to the next.
class TstMasterConsole : public QObject
{
    Q_OBJECT

private slots:
    // Every command's answers on a stopped service that never registered.
    void answers_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("answers");
        // Wraps QTest::newRow so each case is one call; an empty answer list means the command
        // must print nothing.
        const auto row = [](const char *name, const QString &command, const QStringList &answers) {
            QTest::newRow(name) << command << answers;
        };
        row("lol", u"lol"_s, { u"What's so funny?"_s });
        // Command names match regardless of case, unlike the help lookups below, where "EXEC ?"
        // finds nothing.
        row("any case", u"LoL"_s, { u"What's so funny?"_s });
        row("ver", u"ver"_s, { u"Velkor - Master Server. Version 2.0.13"_s });
        row("version", u"VERSION"_s, { u"Velkor - Master Server. Version 2.0.13"_s });
        row("myuid unset", u"myuid"_s, { u"Your Unique Identifier has not been set."_s });
        row("thetime", u"thetime"_s, { u"The current date and time is : 2024-05-01 12:00:30"_s });
        row("listusers", u"listusers"_s, {});
        // Only the first word of an unknown command is echoed, between the ^4 and ^1 markers.
        row("unknown", u"Frobnicate now"_s, { u"Command ^4Frobnicate^1 not recognised."_s });
        row("remove without id", u"remove"_s, { u"Please specify a valid Server ID to remove."_s });
        // A fresh service has no server in slot 5, so a numeric but unused ID is refused like a
        // missing one.
        row("remove no slot", u"remove 5"_s, { u"Please specify a valid Server ID to remove."_s });
        row("remove not a number", u"remove x"_s,
            { u"Please specify a valid Server ID to remove."_s });
        row("exec without name", u"exec"_s, { u"Please specify a valid script file."_s });
        row("exec missing", u"exec nothere"_s, { u"Script file does not exist."_s });
        // A name that climbs out of the script folder is answered as if the file were missing.
        row("exec outside the folder", u"exec ../outside"_s, { u"Script file does not exist."_s });
        row("port stopped", u"port"_s, { u"Port number is set to be 0."_s });
        // Ports 1 to 32767 are accepted: 0 and 32768 are the first rejected values on each side,
        // and trailing letters also fail.
        row("port zero", u"port 0"_s, { u"Please specify a valid port number."_s });
        row("port too high", u"port 32768"_s, { u"Please specify a valid port number."_s });
        row("port not a number", u"port 80a"_s, { u"Please specify a valid port number."_s });
        // On a stopped service the port changes at once with no confirmation, unlike
        // changingThePortWhileRunning.
        row("port set", u"port 8000"_s, { u"Port changed to 8000."_s });
        row("sendmsg alone", u"sendmsg"_s,
            { u"Invalid number of arguments for sendmsg. ^4sendmsg <id> <msg>"_s });
        row("sendmsg without text", u"sendmsg 3"_s,
            { u"Invalid number of arguments for sendmsg. ^4sendmsg <id> <msg>"_s });
        row("sendmsg no server", u"sendmsg 3 hello"_s, { u"Server ID: ^43^1 does not exist."_s });
        row("servername unset", u"servername"_s,
            { u"Your Server Name is blank. Please specify."_s });
        row("servername before registering", u"servername My Lobby"_s,
            { u"Your Server Name has been changed."_s });
        row("ipaddress unset", u"ipaddress"_s,
            { u"Your IP Address is blank. VE.zuz will automatically discover for you."_s });
        row("ipaddress before registering", u"ipaddress 192.0.2.7"_s,
            { u"Your IP Address has changed."_s });
        row("stopserver stopped", u"stopserver"_s, { u"Service already stopped."_s });
        row("status stopped", u"status"_s,
            { u"Current Master Server Status"_s, u"Server is not currently running."_s });
        row("cmdsch alone", u"cmdsch"_s,
            { u"Please specify an interval and command to schedule."_s });
        // cmdsch takes exactly an interval and one command word, so a third word gets the usage
        // answer.
        row("cmdsch with arguments", u"cmdsch 60 sendka now"_s,
            { u"Please specify an interval and command to schedule."_s });
        row("cmdsch no interval", u"cmdsch often sendka"_s,
            { u"Please enter a valid schedule interval in seconds."_s });
        // A trailing space leaves an empty command, and the expected result is silence rather than
        // an error.
        row("cmdsch empty command", u"cmdsch 60 "_s, {});
        row("cmdsch", u"cmdsch 60 sendka"_s, { u"Command sendka will run every 60 second(s)."_s });
        // The two header lines print even when nothing is scheduled.
        row("listsch empty", u"listsch"_s,
            { u"---------------------------"_s, u"ID    Interval/Sec    Command"_s });
        row("removesch none", u"removesch 1"_s, { u"Please specify a valid ID, use listsch."_s });
        // Schedule IDs are listed from 1, and 0 is refused like an unused ID.
        row("removesch element 0", u"removesch 0"_s,
            { u"Please specify a valid ID, use listsch."_s });
        row("heartbeat stopped", u"heartbeat"_s,
            { u"Unable to send heartbeat whilst service isn't running."_s });
        // Unlike heartbeat, sendka and checkservers print nothing on a stopped service.
        row("sendka stopped", u"sendka"_s, {});
        row("checkservers stopped", u"checkservers"_s, {});
        row("help exec", u"exec ?"_s,
            { u"EXEC:- ^4Executes a script file containing Velkor Master Server commands. "
              u"^9Format: exec <script filename>"_s });
        row("help in capitals", u"EXEC ?"_s, { u"No help available for command ^4EXEC."_s });
        row("help of help", u"help ?"_s, { u"No help available for command ^4help."_s });
        // The help keyword matches in any case and may be "?", "help" or "HELP", while the command
        // name before it must be lower case.
        row("help startserver", u"startserver HELP"_s,
            { u"STARTSERVER:- ^4Starts your master server. Allowing clients to use your "
              u"server for creating chat and gaming servers. ^9Format: startserver"_s });
        row("help stopserver", u"stopserver help"_s,
            { u"STOPSERVER:- ^4Stops your master server. Clients will not be allowed to "
              u"create games. ^9Format: stopserver"_s });
        row("help status", u"status ?"_s,
            { u"STATUS:- ^4Displays current master server status and network settings. "
              u"^9Format: status"_s });
        row("help thetime", u"thetime ?"_s,
            { u"THETIME:- ^4Displays current serverside date and time. ^9Format: thetime"_s });
        // listusers has help that prints no lines.
        row("help listusers", u"listusers ?"_s, {});
        row("help unknown", u"lol ?"_s, { u"No help available for command ^4lol."_s });
    }
    void answers()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, answers);
        Fixture f;
        QCOMPARE(f.run(command), answers);
        // No command in the table may record a directory mode while the service is stopped and
        // unregistered.
        QVERIFY(f.directory.modes().isEmpty());
    }

    // Styles and times of a few answers.
    void answerLooks()
    {
        Fixture f;
        f.run(u"thetime"_s);
        // Styles are compared as raw numbers: thetime prints without a timestamp, while a port
        // change carries one.
        QCOMPARE(f.log.lines().first().style, 4);
        QVERIFY(!f.log.lines().first().showTime);
        f.run(u"port 8000"_s);
        QCOMPARE(f.log.lines().first().style, 6);
        QVERIFY(f.log.lines().first().showTime);
        f.run(u"status"_s);
        QCOMPARE(f.log.lines().at(0).style, 6);
        // The status heading and its body line use different styles.
        QCOMPARE(f.log.lines().at(1).style, 8);
        f.run(u"heartbeat"_s);
        QCOMPARE(f.log.lines().first().style, 1);
    }

    void commandsWhileRunning()
    {
        Fixture f;
        QVERIFY(f.startRunning());
        // Read after starting because the port came from freeUdpPort; the expected texts below are
        // built from it.
        const quint16 port = f.service.boundPort();
        QCOMPARE(f.run(u"startserver"_s), QStringList { u"Service already running."_s });
        // The identifier 27 comes from the registration made by startRunning and reappears in the
        // remove notices as 27-0 and 27-1.
        QCOMPARE(f.run(u"myuid"_s),
                 QStringList { u"Your Unique Identifier from VE.zuz is: ^427"_s });
        QCOMPARE(f.run(u"port"_s),
                 QStringList { u"Server is listening on port "_s + QString::number(port) + u'.' });
        QCOMPARE(f.run(u"status"_s),
                 (QStringList { u"Current Master Server Status"_s,
                                u"Server is currently running."_s, u"Networking Protocol: ^4UDP."_s,
                                u"Listening on port ^4"_s + QString::number(port) + u'.' }));
        QCOMPARE(f.run(u"servername"_s), QStringList { u"Your Master Server Name is ^4Lobby."_s });

        Peer session(port);
        // Separate loopback addresses give each peer its own endpoint, which the listing and the
        // removal answers show.
        Peer other(port, QHostAddress(u"127.0.0.2"_s));
        Peer browser(port, QHostAddress(u"127.0.0.3"_s));
        // Each peer asks to host, takes the uid from field 2 of the reply and sends full details,
        // so both become active servers.
        for (Peer *peer : { &session, &other }) {
            peer->send(ms::Command::ReqHost);
            const QString uid = peer->await()->field(2);
            peer->send(ms::Command::FullDetails,
                       ms::fullDetailsArguments(sessionDetails(uid, u"^4Duke^1 Place"_s, 2)));
        }
        // Registration arrives over UDP asynchronously, so the count is polled rather than read
        // once.
        QTRY_COMPARE(f.service.servers().activeCount(), 2);
        browser.send(ms::Command::ReqList);
        // The browser gets one list message per active server; it then also receives the remove
        // notices checked below.
        QCOMPARE(browser.awaitAll().size(), 2);

        // IDs are slot indices in registration order, and the name keeps its markers with an extra
        // closing ^1.
        QCOMPARE(
            f.run(u"listservers"_s),
            (QStringList {
                u"---------------------------"_s,
                u"ID    Type    ServerName           Host    Ver    Port    InGame    "
                u"Users    Max"_s,
                u"0    1    ^4Duke^1 Place^1    ^2Duke^1    2.0.13    3    False    2    8"_s,
                u"1    1    ^4Duke^1 Place^1    ^2Duke^1    2.0.13    3    False    2    8"_s }));

        // The text after the ID is sent verbatim, markers included, and echoed inside quotes with
        // the session's endpoint.
        QCOMPARE(f.run(u"sendmsg 0 Server restarts at ^9noon"_s),
                 QStringList { u"Message ^9\"Server restarts at ^9noon\"^1 sent to ^4"_s
                               + session.endpoint() + u'.' });
        const auto message = session.await();
        QVERIFY(message);
        // Field 0 is skipped; the rest is the message kind followed by the text.
        QCOMPARE(message->fields.mid(1),
                 (QStringList { u"msmsg"_s, u"Server restarts at ^9noon"_s }));
        QCOMPARE(f.run(u"sendmsg 7 hi"_s), QStringList { u"Server ID: ^47^1 does not exist."_s });

        // "Remove" in mixed case still matches, and removing slot 1 sends the browser the notice
        // uid-slot, here 27-1.
        QCOMPARE(f.run(u"Remove 1"_s),
                 QStringList { u"Server ^4"_s + other.endpoint() + u"^1 removed."_s });
        QCOMPARE(browser.await()->fields.mid(1), (QStringList { u"remove"_s, u"27-1"_s }));
        QCOMPARE(f.service.servers().activeCount(), 1);
        // ALL removes every active server; only session remains, so one line is printed.
        QCOMPARE(f.run(u"remove ALL"_s),
                 QStringList { u"Server ^4"_s + session.endpoint() + u"^1 removed."_s });
        QCOMPARE(browser.await()->fields.mid(1), (QStringList { u"remove"_s, u"27-0"_s }));
        // One table entry remains though none is active, so size and activeCount differ after
        // removal.
        QCOMPARE(f.service.servers().size(), 1);
        QCOMPARE(f.service.servers().activeCount(), 0);

        // Stopping a registered service also reports telling the directory.
        QCOMPARE(f.run(u"stopserver"_s),
                 (QStringList { u"Master Server Service Stopped."_s,
                                u"Successfully informed VE.zuz."_s }));
    }

    void changingThePortWhileRunning()
    {
        Fixture f;
        QVERIFY(f.startRunning());
        QStringList asked;
        bool yes = false;
        // The lambda captures yes by reference, so setting it later changes the reply to the next
        // confirmation.
        f.console.setConfirm([&](const QString &text, const QString &title) {
            asked << text << title;
            return yes;
        });
        const quint16 newPort = freeUdpPort();
        const QString command = u"port "_s + QString::number(newPort);
        // Declining prints nothing and leaves the bound port unchanged.
        QCOMPARE(f.run(command), QStringList());
        QCOMPARE(
            asked,
            (QStringList { u"Changing listen port will stop and restart your server. Continue?"_s,
                           u"Change Listen Port"_s }));
        QVERIFY(f.service.boundPort() != newPort);

        yes = true;
        const QStringList answers = f.run(command);
        QCOMPARE(answers.last(),
                 u"Port changed. Server now listening on port "_s + QString::number(newPort)
                     + u'.');
        QVERIFY(answers.contains(u"Master Server Service Stopped."_s));
        QVERIFY(answers.contains(u"Master Server Service Started."_s));
        QCOMPARE(f.service.boundPort(), newPort);
        // Past the first recorded mode, the restart must record destroy followed by update, in
        // that order.
        QCOMPARE(f.directory.modes().mid(1), (QStringList { u"destroy"_s, u"update"_s }));
    }

    // A script runs in order, waiting for the directory where a line asks
    // it; a script it runs runs whole at that line, then the outer goes on.
    void scripts()
    {
        Fixture f;
        const QByteArray port = QByteArray::number(freeUdpPort());
        f.writeScript(u"setup.txt"_s,
                      "servername Scripted Lobby\r\nport " + port
                          + "\r\n   \r\n  startserver  \r\nlol\r\nexec inner\r\nver\r\nbogus\r\n");
        // The last line has no newline and must still run.
        f.writeScript(u"inner.txt"_s, "myuid\nthetime");
        // exec without an extension finds setup.txt, and inner's answers appear in place before
        // ver continues the outer script.
        QCOMPARE(
            f.run(u"exec setup"_s),
            (QStringList { u"Executing script file: ^4setup.txt."_s,
                           u"Your Server Name has been changed."_s,
                           u"Port changed to "_s + QString::fromLatin1(port) + u'.',
                           u"Communicating with VE.zuz..."_s, u"Master Server Service Started."_s,
                           u"What's so funny?"_s, u"Executing script file: ^4inner.txt."_s,
                           u"Your Unique Identifier from VE.zuz is: ^427"_s,
                           u"The current date and time is : 2024-05-01 12:00:30"_s,
                           u"Velkor - Master Server. Version 2.0.13"_s,
                           u"Command not recognised at line ^98."_s }));
        QVERIFY(f.service.ServiceRunning());
    }

    void scriptThatRunsItself()
    {
        Fixture f;
        f.writeScript(u"loop.txt"_s, "lol\nexec loop\n");
        // The script calls itself, so nesting stops at MaxScriptDepth runs and one refusal line
        // ends the answers.
        const QStringList answers = f.run(u"exec loop"_s);
        QCOMPARE(answers.count(u"What's so funny?"_s), MasterConsole::MaxScriptDepth);
        QCOMPARE(answers.count(u"Executing script file: ^4loop.txt."_s),
                 MasterConsole::MaxScriptDepth);
        QCOMPARE(answers.last(),
                 u"Script file ^4loop.txt^1 not run: scripts may run other scripts only 8 deep."_s);
    }

    void scriptNames()
    {
        Fixture f;
        // "exec setup.TXT" finds setup.TXT.txt, so .txt is appended even when the name already
        // ends in .TXT.
        f.writeScript(u"setup.TXT.txt"_s, "lol\n");
        f.writeScript(u"both.txt"_s, "ver\n");
        f.writeScript(u"both.txt"_s, "lol\n", true);
        f.writeScript(u"shipped.txt"_s, "thetime\n", true);
        QCOMPARE(f.run(u"exec setup.TXT"_s).last(), u"What's so funny?"_s);
        // The user's own folder comes before the program's.
        QCOMPARE(f.run(u"exec both.txt"_s).last(), u"Velkor - Master Server. Version 2.0.13"_s);
        // The program folder is used when the user folder lacks the file: a header line plus the
        // time give two answers.
        QCOMPARE(f.run(u"exec shipped"_s).size(), 2);
        // A path through a file name and back up with .. is refused.
        QCOMPARE(f.run(u"exec setup.TXT.txt/../both"_s),
                 QStringList { u"Script file does not exist."_s });
    }

    void scheduledCommands()
    {
        Fixture f;
        // With 5 ms per scheduled second, lol at 2 seconds fires every 10 ms, so a 100 ms wait
        // would show about ten runs if anything ran.
        f.console.setScheduleTickLength(5ms);
        QCOMPARE(f.run(u"cmdsch 2 lol"_s),
                 QStringList { u"Command lol will run every 2 second(s)."_s });
        QCOMPARE(f.run(u"cmdsch 1 startserver"_s),
                 QStringList { u"Command startserver will run every 1 second(s)."_s });
        f.log.clear();
        QTest::qWait(100);
        // A stopped service runs nothing it has scheduled, not even a start.
        QVERIFY(f.log.texts().isEmpty());
        QVERIFY(!f.service.ServiceRunning());
        // startserver was scheduled second, so it has ID 2.
        QCOMPARE(f.run(u"removesch 2"_s),
                 QStringList { u"Scheduled command startserver stopped."_s });

        QVERIFY(f.startRunning());
        f.log.clear();
        // Output comes from timers, so the count is polled until lol has run at least three times.
        QTRY_VERIFY(f.log.texts().count(u"What's so funny?"_s) >= 3);
        QCOMPARE(f.run(u"listsch"_s),
                 (QStringList { u"---------------------------"_s,
                                u"ID    Interval/Sec    Command"_s, u"1    2    lol"_s }));
        QCOMPARE(f.run(u"removesch 1"_s), QStringList { u"Scheduled command lol stopped."_s });
        f.log.clear();
        QTest::qWait(100);
        QVERIFY(f.log.texts().isEmpty());
        // Three elements remain after both removals, so removed IDs are not reused and the next
        // schedule gets ID 3.
        QCOMPARE(f.console.tmrCmds().size(), 3);
        QCOMPARE(f.run(u"cmdsch 5 sendka"_s),
                 QStringList { u"Command sendka will run every 5 second(s)."_s });
        QCOMPARE(f.run(u"listsch"_s).last(), u"3    5    sendka"_s);
    }

    // Whole seconds on the real clock.
    void scheduledInRealTime()
    {
        // Uses the default tick length; the first run of a 1-second schedule must not appear
        // before about 900 ms, allowing for timer slack.
        Fixture f;
        QVERIFY(f.startRunning());
        f.run(u"cmdsch 1 lol"_s);
        f.log.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.log.has(u"What's so funny?"_s), 5000);
        QVERIFY(elapsed.elapsed() >= 900);
    }

    void history()
    {
        Fixture f;
        MasterConsole &c = f.console;
        // An empty history yields a value that tests false.
        QVERIFY(!c.historyUp());
        c.type(u"lol"_s);
        c.type(u"ver"_s);
        // Typing a command already stored does not add a second copy.
        c.type(u"lol"_s); // already there: stored once
        // The newest entry is read from slot 14 and older ones from lower slots, with slot 12
        // still empty.
        QCOMPARE(c.CommandHistory().at(14), u"lol"_s);
        QCOMPARE(c.CommandHistory().at(13), u"ver"_s);
        QCOMPARE(c.CommandHistory().at(12), QString());
        // The first press shows slot 14; Down walks towards slot 1.
        QCOMPARE(c.historyUp(), u"lol"_s);
        QCOMPARE(c.historyDown(), u"ver"_s);
        QVERIFY(!c.historyDown());
        QCOMPARE(c.historyUp(), u"lol"_s);
        QVERIFY(!c.historyUp()); // slot 15 stays empty
        c.type(u"thetime"_s);
        // Typing thetime restarts navigation, so the first Down reaches lol in the slot below.
        QCOMPARE(c.historyDown(), u"lol"_s);

        // The fifteenth different command overwrites the first.
        for (int i = 0; i < 12; ++i)
            c.type(u"status "_s + QString::number(i));
        // After twelve more entries, status 11 sits in slot 14 and status 10 in slot 1, slots 0
        // and 15 stay empty, and lol is gone.
        QCOMPARE(c.CommandHistory().at(1), u"status 10"_s);
        QCOMPARE(c.CommandHistory().at(14), u"status 11"_s);
        QCOMPARE(c.CommandHistory().at(0), QString());
        QCOMPARE(c.CommandHistory().at(15), QString());
        QVERIFY(std::find(c.CommandHistory().cbegin(), c.CommandHistory().cend(), u"lol"_s)
                == c.CommandHistory().cend());
    }
};

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code for a class
// declared in this file.
QTEST_GUILESS_MAIN(TstMasterConsole)
#include "tst_masterconsole.moc"
