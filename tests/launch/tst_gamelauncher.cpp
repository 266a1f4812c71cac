/*
 * Tests GameLauncher against a fake port program. Each case gets fresh port and usermap folders
 * and builds a LaunchRequest for a shell-script start. Fakeport's record then shows the folder,
 * arguments and network config the game saw. Most cases shorten the watch interval to 20 ms, so
 * that inGame going from true back to false after fakeport::quit shows within a QTRY wait. Other
 * cases cover refusals that must leave no script or config behind, text that must reach the game
 * unchanged without running shell commands, one game at a time, starts through Wine, and usermap
 * copies removed when the game ends or the start fails.
 */
#include "fakeport.h"
#include "gamelauncher.h"
#include "launchcommand.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using launch::GameLauncher;
using launch::LaunchRequest;
using launch::ScriptKind;

namespace {

// A missing or unreadable file yields an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets PATH for as long as it lives.
class PathOverride
{
public:
    // The old value is saved before the change and put back by the destructor, so later cases see
    // the usual PATH again.
    explicit PathOverride(const QString &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride() { qputenv("PATH", m_saved); }
    // No copies, so PATH is restored exactly once.
    PathOverride(const PathOverride &) = delete;
    PathOverride &operator=(const PathOverride &) = delete;

private:
    QByteArray m_saved;
};

} // namespace

class TestGameLauncher : public QObject
{
    Q_OBJECT

private:
    QString m_port; // the port folder of the running test
    // m_maps is the usermap folder of the running test.
    QString m_maps;
    // Numbers each case's scratch folder, so no case sees the files another left behind.
    int m_case = 0;

    // The common start: a shell script, player Bob and the switches /c1 /s2 /v1 /m /tx, which the
    // checks expect right after -name Bob in the game's arguments.
    LaunchRequest request(const QString &executable = u"duke3d"_s) const
    {
        LaunchRequest request;
        request.kind = ScriptKind::Shell;
        request.portFolder = m_port;
        request.usermapFolder = m_maps;
        request.line.executable = executable;
        request.line.playerName = u"Bob"_s;
        request.line.switches = QStringList { u"/c1"_s, u"/s2"_s, u"/v1"_s, u"/m"_s, u"/tx"_s };
        return request;
    }

    // The game ends; the launcher sees it on its next look.
    static void endGame(GameLauncher &launcher, const QString &folder)
    {
        // The end is seen only as fast as the watch interval the caller set; with the 20 ms most
        // cases use, the usual QTRY timeout is ample.
        fakeport::quit(folder);
        QTRY_VERIFY(!launcher.inGame());
    }

private slots:
    void init()
    {
        // A new numbered folder per case keeps files from earlier cases, such as an old game
        // record, out of this one.
        const QString root = testsupport::scratchFolder() + u"/case-"_s + QString::number(++m_case);
        m_port = root + u"/port"_s;
        m_maps = root + u"/maps"_s;
        QVERIFY(QDir().mkpath(m_port));
        QVERIFY(QDir().mkpath(m_maps));
    }

    // The game starts in the port folder with the command line, runs until
    // it ends, and a usermap copied for it goes with it.
    void startWatchAndEnd_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("inMaps"); // the file in the usermap folder, or none
        QTest::addColumn<bool>("inPort"); // the map is in the port folder already
        QTest::addColumn<QString>("config");
        QTest::newRow("game's own level") << QString() << QString() << false << QString();
        // The config row checks that the network config text reaches the game byte for byte as
        // Latin-1.
        QTest::newRow("usermap copied")
            << u"dome.map"_s << u"dome.map"_s << false << u"interface 1.2.3.4:1\r\n"_s;
        // The file on disk is DOME.MAP while the request names dome.map, so the copy must find it
        // regardless of case and still put it in the port folder as dome.map.
        QTest::newRow("usermap named in another case")
            << u"dome.map"_s << u"DOME.MAP"_s << false << QString();
        // No file in the usermap folder: the player's copy already in the port folder is used, not
        // copied, and must survive the end of the game unchanged.
        QTest::newRow("usermap already in the port folder")
            << u"dome.map"_s << QString() << true << QString();
    }
    void startWatchAndEnd()
    {
        QFETCH(QString, map);
        QFETCH(QString, inMaps);
        QFETCH(bool, inPort);
        QFETCH(QString, config);
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        if (!inMaps.isEmpty())
            QVERIFY(writeFile(m_maps + u'/' + inMaps, "usermap"));
        if (inPort)
            QVERIFY(writeFile(m_port + u'/' + map, "player's own copy"));

        LaunchRequest start = request();
        start.currentMap = map;
        // -map goes last, so the expected arguments end with it; the row without a map adds -map
        // followed by an empty string.
        start.line.switches << u"-map"_s << map;
        start.networkConfig = config;
        GameLauncher launcher;
        launcher.setWatchInterval(20);
        QSignalSpy changes(&launcher, &GameLauncher::inGameChanged);
        // An empty string means the game started; the signal must have fired once already, with
        // true.
        QCOMPARE(launcher.StartGame(start), QString());
        QVERIFY(launcher.inGame());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toBool(), true);

        // The fake game writes its record only once it runs, so this waits for it instead of
        // reading at once.
        QTRY_VERIFY(fakeport::read(m_port).found);
        const fakeport::Record record = fakeport::read(m_port);
        // Canonical paths make the same folder compare equal however it was spelled, e.g. through
        // a symbolic link.
        QCOMPARE(QFileInfo(record.folder).canonicalFilePath(),
                 QFileInfo(m_port).canonicalFilePath());
        QCOMPARE(record.arguments,
                 QStringList({ u"-name"_s, u"Bob"_s, u"/c1"_s, u"/s2"_s, u"/v1"_s, u"/m"_s,
                               u"/tx"_s, u"-map"_s, map }));
        QCOMPARE(record.hasConfig, !config.isEmpty());
        QCOMPARE(record.config, config.toLatin1());
        QVERIFY(QFile::exists(m_port + u"/VL2.sh"_s));

        const bool copied = !inMaps.isEmpty();
        // copiedMap names the map only when the launcher made a copy; a map that was already in
        // the port folder is not one.
        QCOMPARE(launcher.copiedMap(), copied ? map : QString());
        if (!map.isEmpty())
            QVERIFY(QFile::exists(m_port + u'/' + map));
        // Still running after many looks.
        QTest::qWait(150);
        // After 150 ms, over seven looks at 20 ms each, the game must still count as running.
        QVERIFY(launcher.inGame());

        endGame(launcher, m_port);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
        // The copy made for the game is gone after it ends, but a map the player already had
        // stays, so its existence equals inPort.
        if (!map.isEmpty())
            QCOMPARE(QFile::exists(m_port + u'/' + map), inPort);
        if (inPort)
            QCOMPARE(readFile(m_port + u'/' + map), QByteArray("player's own copy"));
        // The source in the usermap folder is never moved or removed.
        if (!inMaps.isEmpty())
            QVERIFY(QFile::exists(m_maps + u'/' + inMaps));
    }

    // The in-game watch at its own pace.
    void watchAtItsOwnInterval()
    {
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        GameLauncher launcher;
        // The default interval is kept here, and the wait allows three of its intervals for the
        // end to be seen.
        QCOMPARE(launcher.watchInterval(), GameLauncher::WatchInterval);
        QCOMPARE(launcher.StartGame(request()), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        fakeport::quit(m_port);
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.inGame(), 3 * GameLauncher::WatchInterval);
    }

    // Whatever a name or a pack holds, the script hands it to the game as
    // one argument and runs nothing else.
    void shellScriptRunsNothingElse_data()
    {
        // If a shell read a row's text unquoted, it would run touch pwned, expand or redirect; the
        // game must get the text verbatim and no pwned file may appear.
        QTest::addColumn<QString>("name");
        QTest::newRow("command substitution") << u"$(touch pwned)"_s;
        QTest::newRow("backticks") << u"`touch pwned`"_s;
        QTest::newRow("quotes") << u"it's \"me\"'; touch pwned; '"_s;
        QTest::newRow("operators") << u"a & touch pwned | x > pwned; y"_s;
        QTest::newRow("variables and globs") << u"$HOME ${PATH} * ?"_s;
        QTest::newRow("backslashes") << u"a\\'b\\\\"_s;
    }
    void shellScriptRunsNothingElse()
    {
        QFETCH(QString, name);
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        LaunchRequest start = request();
        start.line.playerName = name;
        // The same text also goes into a switch, so the switches are checked along with the name.
        start.line.switches << u"/g"_s + name;
        GameLauncher launcher;
        launcher.setWatchInterval(20);
        QCOMPARE(launcher.StartGame(start), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        QCOMPARE(fakeport::read(m_port).arguments,
                 QStringList({ u"-name"_s, name, u"/c1"_s, u"/s2"_s, u"/v1"_s, u"/m"_s, u"/tx"_s,
                               u"/g"_s + name }));
        endGame(launcher, m_port);
        QVERIFY(!QFile::exists(m_port + u"/pwned"_s));
        // The test's working folder is checked too, for a command that ran outside the port
        // folder.
        QVERIFY(!QFile::exists(u"pwned"_s));
    }

    // What a host sends for a game of one reaches the game only as the
    // switches it may hold.
    void peerSwitchesThatRun()
    {
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        launch::LaunchInput input;
        input.kind = ScriptKind::Shell;
        input.session.CurrentPort = 1;
        input.session.NumPlayers = 1;
        input.session.Mode = 3;
        // Allowed switches are mixed with shell text and a -map path with ../; the expected
        // arguments keep only /v2, /gx'y and /l3, after /c3 /m /tx, and planLaunch must give
        // exactly one note.
        input.session.SessionArgs
            = u" /v2 $(touch pwned) `touch pwned` ; touch pwned /gx'y -map ../up.map /l3"_s;
        input.me.PlayerName = u"Bob"_s;
        input.setup = { u"duke3d"_s, m_port, m_maps, {} };
        const launch::LaunchPlan plan = launch::planLaunch(input);
        QCOMPARE(plan.notes.size(), 1);
        GameLauncher launcher;
        launcher.setWatchInterval(20);
        QCOMPARE(launcher.StartGame(plan.request), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        QCOMPARE(fakeport::read(m_port).arguments,
                 QStringList({ u"-name"_s, u"Bob"_s, u"/c3"_s, u"/m"_s, u"/tx"_s, u"/v2"_s,
                               u"/gx'y"_s, u"/l3"_s }));
        endGame(launcher, m_port);
        QVERIFY(!QFile::exists(m_port + u"/pwned"_s));
    }

    // A start that cannot work says why, writes nothing and leaves the
    // game not running.
    void refusals_data()
    {
        // %1 in problem becomes the port folder; installed, runnable and folder choose how much of
        // the port is set up before the check.
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("runnable");
        QTest::addColumn<bool>("folder");
        QTest::newRow("no port folder") << u"The port folder [%1] does not exist."_s << u"duke3d"_s
                                        << QString() << false << false << false;
        QTest::newRow("program missing")
            << u"The port's program [%1/duke3d] is missing. Please check the main options."_s
            << u"duke3d"_s << QString() << false << false << true;
        QTest::newRow("no permission")
            << u"The port's program [%1/duke3d] may not be run (no permission)."_s << u"duke3d"_s
            << QString() << true << false << true;
        QTest::newRow("Windows program without Wine")
            << u"[duke3d.exe] is a Windows program and needs Wine to run, but the program "
               u"\"wine\" was not found. Please install Wine."_s
            << u"duke3d.exe"_s << QString() << true << true << true;
        QTest::newRow("usermap in neither folder")
            << u"The usermap [gone.map] is not in your usermap folder."_s << u"duke3d"_s
            << u"gone.map"_s << true << true << true;
    }
    void refusals()
    {
        QFETCH(QString, problem);
        QFETCH(QString, executable);
        QFETCH(QString, map);
        QFETCH(bool, installed);
        QFETCH(bool, runnable);
        QFETCH(bool, folder);
        if (!folder)
            QVERIFY(QDir(m_port).removeRecursively());
        if (installed) {
            QVERIFY(fakeport::install(m_port, executable));
            if (!runnable)
                QVERIFY(QFile::setPermissions(m_port + u'/' + executable, QFile::ReadOwner));
        }
        // PATH points at the usermap folder, which holds no wine, so the Windows row finds no Wine
        // whatever the machine has installed.
        const PathOverride noWine(m_maps);
        LaunchRequest start = request(executable);
        start.currentMap = map;
        start.networkConfig = u"interface 1.2.3.4:1\r\n"_s;
        GameLauncher launcher;
        QSignalSpy changes(&launcher, &GameLauncher::inGameChanged);
        const QString expected = problem.arg(m_port);
        // check and StartGame must give the same text; a refused start emits no inGameChanged and
        // writes neither VL2.sh nor VLCfg.txt, even with a network config set.
        QCOMPARE(launcher.check(start), expected);
        QCOMPARE(launcher.StartGame(start), expected);
        QVERIFY(!launcher.inGame());
        QVERIFY(changes.isEmpty());
        QVERIFY(!QFile::exists(m_port + u"/VL2.sh"_s));
        QVERIFY(!QFile::exists(m_port + u"/VLCfg.txt"_s));
    }

    void oneGameAtATime()
    {
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        GameLauncher launcher;
        launcher.setWatchInterval(20);
        QCOMPARE(launcher.StartGame(request()), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        // A second start while the first game runs is refused and leaves the first one in game.
        QCOMPARE(launcher.StartGame(request()), u"The game started before is still running."_s);
        QVERIFY(launcher.inGame());
        endGame(launcher, m_port);

        // Once it has ended the next one starts, even before the watch looked.
        fakeport::reset(m_port);
        // With an hour between looks the watch cannot notice the end, so the empty check below has
        // to come from the launcher looking for itself.
        launcher.setWatchInterval(60 * 60 * 1000);
        QCOMPARE(launcher.StartGame(request()), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        fakeport::quit(m_port);
        QTRY_COMPARE(launcher.check(request()), QString());
        // reset comes before each new start, so the found check below waits for the new run rather
        // than the last one's record.
        fakeport::reset(m_port);
        QCOMPARE(launcher.StartGame(request()), QString());
        QVERIFY(launcher.inGame());
        QTRY_VERIFY(fakeport::read(m_port).found);
        // Back to 20 ms so that endGame sees the end within its wait.
        launcher.setWatchInterval(20);
        endGame(launcher, m_port);
    }

    // A Windows program runs through the Wine found on the search path.
    void windowsProgramThroughWine()
    {
        // wine is a fake program in a bin folder that becomes the whole PATH; the .exe only needs
        // to exist, with MZ as content.
        const QString bin = m_maps + u"/bin"_s;
        QVERIFY(fakeport::install(bin, u"wine"_s));
        QVERIFY(writeFile(m_port + u"/duke3d.exe"_s, "MZ"));
        const PathOverride path(bin);
        GameLauncher launcher;
        launcher.setWatchInterval(20);
        QCOMPARE(launcher.StartGame(request(u"duke3d.exe"_s)), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        const fakeport::Record record = fakeport::read(m_port);
        QCOMPARE(QFileInfo(record.program).fileName(), u"wine"_s);
        // Wine gets the program as ./duke3d.exe, its first argument, before the game's own
        // arguments.
        QCOMPARE(record.arguments,
                 QStringList({ u"./duke3d.exe"_s, u"-name"_s, u"Bob"_s, u"/c1"_s, u"/s2"_s,
                               u"/v1"_s, u"/m"_s, u"/tx"_s }));
        endGame(launcher, m_port);
    }

    // A start that fails after the usermap was copied takes the copy back.
    void failedStartRemovesItsCopy()
    {
#ifdef Q_OS_WIN
        QSKIP("the command interpreter is there");
#endif
        QVERIFY(writeFile(m_port + u"/duke3d.exe"_s, "MZ"));
        QVERIFY(writeFile(m_maps + u"/dome.map"_s, "usermap"));
        LaunchRequest start = request(u"duke3d.exe"_s);
        // A batch script cannot run where there is no command interpreter, which makes the start
        // fail after the usermap was copied.
        start.kind = ScriptKind::Batch; // no command interpreter here
        // The port folder is given with native separators, as a batch start would carry it.
        start.portFolder = QDir::toNativeSeparators(m_port);
        start.currentMap = u"dome.map"_s;
        GameLauncher launcher;
        const QString problem = launcher.StartGame(start);
        QVERIFY2(problem.startsWith(u"The game could not be started: "_s), qPrintable(problem));
        QVERIFY(!launcher.inGame());
        QVERIFY(!QFile::exists(m_port + u"/dome.map"_s));
        QVERIFY(QFile::exists(m_maps + u"/dome.map"_s));
        // The script stays after the failure; only the copied map is taken back.
        QVERIFY(QFile::exists(m_port + u"/VL2.bat"_s));
    }

    // Closing the window that started the game does not end it; the copy it
    // was given goes when the game ends.
    void gameOutlivesItsLauncher()
    {
        QVERIFY(fakeport::install(m_port, u"duke3d"_s));
        QVERIFY(writeFile(m_maps + u"/dome.map"_s, "usermap"));
        LaunchRequest start = request();
        start.currentMap = u"dome.map"_s;
        // Held in a unique_ptr so that the launcher can be destroyed while the game still runs.
        auto launcher = std::make_unique<GameLauncher>();
        QCOMPARE(launcher->StartGame(start), QString());
        QTRY_VERIFY(fakeport::read(m_port).found);
        launcher.reset();
        // Wait 100 ms with no launcher left: the game and its copied map must both still be there.
        QTest::qWait(100);
        QVERIFY(QFile::exists(m_port + u"/dome.map"_s));
        QVERIFY(fakeport::read(m_port).found);
        fakeport::quit(m_port);
        // The copy still goes once the game ends, though its launcher no longer exists.
        QTRY_VERIFY(!QFile::exists(m_port + u"/dome.map"_s));
    }
};

// Runs without a GUI application object; QTRY and qWait still process events while they wait,
// which the watch timer needs.
QTEST_GUILESS_MAIN(TestGameLauncher)
#include "tst_gamelauncher.moc"
