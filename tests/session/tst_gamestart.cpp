/*
 * Tests that starting a game works end to end across several peers, each with its own VLSession,
 * PlayerTable and scratch machine folder, talking over loopback. peer() creates and owns each peer
 * and installs the fakeport program "duke3d" in its port folder. host() then opens the hosting
 * FrmSession, and join() connects a client to the host's VLPort, so the host must be set up first.
 * The tests then check chat text, message boxes seen by MessageBoxRecorder, and the record that
 * fakeport::read returns from each port folder. cleanup() quits every port, closes every window
 * and drops the peers, so each test begins with none.
 */
#include "fakeport.h"
#include "forms.h"
#include "frmfiletrans.h"
#include "frmgame.h"
#include "frmsession.h"
#include "gamelauncher.h"
#include "joinattempt.h"
#include "modregistry.h"
#include "paths.h"
#include "tables.h"
#include "testsupport.h"
#include "transferqueue.h"
#include "vl.h"
#include "vlsession.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::MessageBoxRecorder;

namespace {

// Returns the whole plain text of the window's rtbChat view, so tests match lines anywhere in it,
// including lines from earlier steps.
QString viewText(QWidget *window)
{
    return control<QTextEdit>(window, u"rtbChat"_s)->toPlainText();
}

// Runs deferred deletes, then processes events, then runs deferred deletes again. Objects whose
// deleteLater is posted while the first batch or the event pass runs are then also gone before the
// caller continues.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Creates or truncates the file and writes the seven bytes "usermap". Returns true only if the
// open succeeded and all 7 bytes were written; checkMap later reads these exact bytes back after a
// download.
bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("usermap") == 7;
}

// One peer of the test: its own session, players, details and machine, with
// the stand-in game port in a port folder of its own.
struct Peer
{
    QString name;
    QString address;
    QString port;
    QString localAddress;
    QString localPort;
    QString folder; // the peer's machine
    // Returned by isPortSetUp for any port index. It is read when the callback runs, so setting it
    // false after host() still makes Start refuse, as hostRefusals does.
    bool portSetUp = true;
    // The context stores a pointer to this field, so a Peer must never move; that is why the test
    // keeps peers behind unique_ptr.
    VLSession session;
    PlayerTable players;
    // Becomes null once the window is deleted, so cleanup skips windows that are already gone.
    QPointer<FrmSession> window;

    [[nodiscard]] QString portFolder() const { return folder + u"/port"_s; }
    [[nodiscard]] QString mapFolder() const { return folder + u"/maps"_s; }

    // Each call resets players before building a context. The callbacks capture this and read the
    // fields only when they are called, so later changes to the Peer are seen by windows that
    // already exist.
    SessionContext context()
    {
        players.reset(1);
        SessionContext context;
        context.session = &session;
        context.players = &players;
        context.GetMyDetails = [this](SessionPlayers &me) {
            me.PlayerName = name;
            me.IPAddress = address;
            me.PortNumber = port;
            me.LocalIP = localAddress;
            me.LocalPortNumber = localPort;
        };
        context.isPortSetUp = [this](int) { return portSetUp; };
        // The int argument is ignored. An empty name counts as present; any other name must exist
        // in mapFolder. For example, Bob's dome.map in startOnEveryPeer lies in his port folder,
        // so this returns false for him, which leads to the download offer he declines.
        context.hasMap = [this](int, const QString &map) {
            return map.isEmpty() || QFile::exists(mapFolder() + u'/' + map);
        };
        // Points the launch at the duke3d program that peer() installed with fakeport::install,
        // and at this peer's own map folder.
        context.portSetup = [this](int) {
            launch::PortSetup setup;
            setup.executable = u"duke3d"_s;
            setup.portFolder = portFolder();
            setup.usermapFolder = mapFolder();
            return setup;
        };
        return context;
    }
};

} // namespace

class TestGameStart : public QObject
{
    Q_OBJECT

private:
    // unique_ptr keeps each Peer at a fixed address, so references returned by peer() stay valid
    // as the vector grows.
    std::vector<std::unique_ptr<Peer>> m_peers;
    // Never reset between tests, so every peer in the run gets a fresh folder: the first is
    // machine-1, the next machine-2, and so on.
    int m_count = 0;

    // Builds a peer, creates its map folder (and with it the machine folder), and installs the
    // port program. A failed install aborts the whole run through qFatal rather than only this
    // test.
    Peer &peer(const QString &name, const QString &address, const QString &port,
               const QString &localAddress, const QString &localPort)
    {
        auto made = std::make_unique<Peer>();
        made->name = name;
        made->address = address;
        made->port = port;
        made->localAddress = localAddress;
        made->localPort = localPort;
        made->folder = testsupport::scratchFolder() + u"/machine-"_s + QString::number(++m_count);
        QDir().mkpath(made->mapFolder());
        if (!fakeport::install(made->portFolder(), u"duke3d"_s))
            qFatal("cannot install the stand-in port");
        m_peers.push_back(std::move(made));
        return *m_peers.back();
    }

    // Sets the session up as host, with VLPort 0 going in before StartUpSession. The game port is
    // cast to quint8, so only values 0 to 255 survive unchanged.
    FrmSession *host(Peer &peer, int gamePort = 3)
    {
        VLSession &session = peer.session;
        session.isHost = true;
        session.OverallMode = 1;
        session.VLPort = 0;
        session.CurrentPort = quint8(gamePort);
        session.MaxPlayers = 8;
        SessionContext context = peer.context();
        // The host's own details are in its slot from the start.
        context.GetMyDetails(peer.players[0]);
        peer.window = new FrmSession(context);
        peer.window->show();
        peer.window->StartUpSession(1);
        // A short watch interval lets the launcher notice that a game has ended well within the
        // tests' QTRY and wait timeouts.
        peer.window->launcher().setWatchInterval(20);
        return peer.window;
    }

    FrmSession *join(Peer &client, const Peer &hostPeer)
    {
        JoinAttempt attempt(nullptr, client.context());
        QSignalSpy accepted(&attempt, &JoinAttempt::accepted);
        if (!attempt.start(u"127.0.0.1"_s, hostPeer.session.VLPort, QString()))
            return nullptr;
        if (!accepted.wait(10000))
            return nullptr;
        client.window = accepted.first().first().value<FrmSession *>();
        FrmSession *window = client.window;
        if (!QTest::qWaitFor([window] { return window->endpoint().firstStateHandled(); }, 10000))
            return nullptr;
        window->launcher().setWatchInterval(20);
        return window;
    }

    // The host's game options choose a usermap, as the host would.
    static bool chooseUsermap(FrmSession *window, const QString &map)
    {
        control<QAction>(window, u"tbGameOptions"_s)->trigger();
        // The options dialog is looked up as a child of the session window; if triggering the
        // action opened none, the choice fails.
        auto *options = window->findChild<FrmGame *>();
        if (!options)
            return false;
        control<QComboBox>(options, u"cboMapType"_s)->setCurrentIndex(1);
        QTreeWidget *tree = control<QTreeWidget>(options, u"tvLevels"_s);
        const QList<QTreeWidgetItem *> found
            = tree->findItems(map, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        // Clicks the centre of the item's visual rectangle so the selection happens as a user's
        // would, before OK applies it.
        const QRect rect = tree->visualItemRect(found.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        testsupport::click(options, u"cmdOK"_s);
        return true;
    }

private slots:
    // Fills the defaults and lookup tables once for the whole run, before any peer exists.
    void initTestCase()
    {
        VL::instance().SetDefaultRegVals();
        tables::FillLevelTable();
        tables::FillPortNames();
    }

    void cleanup()
    {
        // Every game ends before its window goes, so that none outlives the
        // test.
        for (const auto &each : m_peers) {
            // Every port is told to quit first; then each window that still exists gets up to 5 s
            // for its launcher to leave the game.
            fakeport::quit(each->portFolder());
            if (each->window) {
                FrmSession *window = each->window;
                QVERIFY(QTest::qWaitFor([window] { return !window->launcher().inGame(); }, 5000));
            }
        }
        // Windows close in reverse order of creation, so the clients close before the host.
        for (auto it = m_peers.rbegin(); it != m_peers.rend(); ++it) {
            Peer &each = **it;
            if (each.window) {
                each.window->boolForceClose = true;
                each.window->close();
            }
        }
        // Also closes any other top-level windows, such as transfer or options windows left open.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        // Deletes the windows, whose contexts point into the peers' sessions and player tables,
        // before the peers themselves are destroyed.
        flushDeletes();
        m_peers.clear();
    }

    // A host and two clients on one machine's loopback: the host chooses a
    // usermap and presses Start; every peer's port starts with its own peer
    // list, and the game is watched until it ends.
    void startOnEveryPeer()
    {
        Peer &hostPeer
            = peer(u"^1Host"_s, u"198.51.100.1"_s, u"23513"_s, u"192.168.5.1"_s, u"23600"_s);
        Peer &bob = peer(u"Bob"_s, u"198.51.100.1"_s, u"23514"_s, u"192.168.5.2"_s, u"23601"_s);
        Peer &carl = peer(u"Carl"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"23513"_s);
        // The host and Carl have the usermap in their usermap folders; Bob
        // keeps his own copy in the port folder.
        QVERIFY(writeFile(hostPeer.mapFolder() + u"/dome.map"_s));
        QVERIFY(writeFile(carl.mapFolder() + u"/dome.map"_s));
        QVERIFY(writeFile(bob.portFolder() + u"/dome.map"_s));

        FrmSession *hostWindow = host(hostPeer);
        FrmSession *bobWindow = join(bob, hostPeer);
        QVERIFY(bobWindow);
        FrmSession *carlWindow = join(carl, hostPeer);
        QVERIFY(carlWindow);

        MessageBoxRecorder boxes; // Bob declines the download he does not need
        // Bob's applied state is awaited explicitly; Carl's map and Bob's chat line are then
        // polled with QTRY.
        QSignalSpy bobState(&bobWindow->endpoint(), &SessionEndpoint::stateApplied);
        QVERIFY(chooseUsermap(hostWindow, u"dome.map"_s));
        QVERIFY(bobState.wait(5000));
        QTRY_COMPARE(carl.session.CurrentMap, u"dome.map"_s);
        QVERIFY(viewText(hostWindow).contains(u"Game details updated by Host"_s));
        QVERIFY(viewText(carlWindow).contains(u"Game details updated by Host"_s));
        QTRY_VERIFY(viewText(bobWindow).contains(u"will not be downloaded"_s));

        QSignalSpy hostGame(&hostWindow->launcher(), &launch::GameLauncher::inGameChanged);
        QSignalSpy bobGame(&bobWindow->launcher(), &launch::GameLauncher::inGameChanged);
        QSignalSpy carlGame(&carlWindow->launcher(), &launch::GameLauncher::inGameChanged);
        testsupport::click(hostWindow, u"cmdStart"_s);
        // The host's count is checked with no wait, so the host's game starts within the click
        // itself; the clients start later and are polled.
        QCOMPARE(hostGame.size(), 1);
        QTRY_COMPARE(bobGame.size(), 1);
        QTRY_COMPARE(carlGame.size(), 1);
        for (const Peer *each : { &hostPeer, &bob, &carl }) {
            QVERIFY(each->session.InGame);
            const QString text = viewText(each->window);
            QVERIFY2(text.contains(u"Starting Multiplayer Game...\nMap: dome.map\nMode: "
                                   u"Deathmatch (Spawn)\n"_s),
                     qPrintable(text));
        }

        struct Expected
        {
            Peer *peer;
            QString name;
            QString config;
        };
        const Expected expected[] = {
            { &hostPeer, u"Host"_s,
              u"interface 192.168.5.1:23513\r\nmode peer\r\nallow 192.168.5.2:23601\r\n"
              u"allow 203.0.113.9:23513\r\n"_s },
            { &bob, u"Bob"_s,
              u"interface 192.168.5.2:23514\r\nmode peer\r\nallow 192.168.5.1:23600\r\n"
              u"allow 203.0.113.9:23513\r\n"_s },
            { &carl, u"Carl"_s,
              u"interface 203.0.113.9:23513\r\nmode peer\r\nallow 198.51.100.1:23513\r\n"
              u"allow 198.51.100.1:23514\r\n"_s },
        };
        for (const Expected &each : expected) {
            const QString folder = each.peer->portFolder();
            // Polls until the port has written its record, then reads it once more to compare its
            // fields.
            QTRY_VERIFY(fakeport::read(folder).found);
            const fakeport::Record record = fakeport::read(folder);
            // Canonical paths are compared, so different spellings of the same folder still match.
            QCOMPARE(QDir(record.folder).canonicalPath(), QDir(folder).canonicalPath());
            QCOMPARE(
                record.arguments,
                QStringList({ u"-name"_s, each.name, u"/c1"_s, u"/s2"_s, u"-map"_s, u"dome.map"_s,
                              u"/m"_s, u"/tx"_s, u"-rmnet"_s, u"VLCfg.txt"_s }));
            QCOMPARE(record.config, each.config.toLatin1());
            // All three ports find dome.map in their port folder: Bob's own copy, and copies for
            // the host and Carl.
            QVERIFY(QFile::exists(folder + u"/dome.map"_s));
        }

        // Each game ends on its own; the watch sees it, and only a usermap
        // the launch copied goes with it.
        for (Peer *each : { &hostPeer, &bob, &carl }) {
            fakeport::quit(each->portFolder());
            QTRY_VERIFY(!each->session.InGame);
        }
        // Two changes for the host: one on entering the game and one on leaving it.
        QCOMPARE(hostGame.size(), 2);
        // The copies placed for the host and Carl are removed, while Bob's own copy and Carl's
        // original in his map folder stay.
        QVERIFY(!QFile::exists(hostPeer.portFolder() + u"/dome.map"_s));
        QVERIFY(!QFile::exists(carl.portFolder() + u"/dome.map"_s));
        QVERIFY(QFile::exists(bob.portFolder() + u"/dome.map"_s));
        QVERIFY(QFile::exists(carl.mapFolder() + u"/dome.map"_s));
    }

    // A player whose game address is unusable is left out of everybody's
    // list, and the host is told; a client that cannot start says why.
    void playersThatCannotPlay()
    {
        Peer &hostPeer = peer(u"Host"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &bob = peer(u"Bob"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        // Carl's address is a host name rather than a numeric address; the host's chat below
        // expects him left out of the game.
        Peer &carl = peer(u"Carl"_s, u"carl.example"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &dora = peer(u"Dora"_s, u"203.0.113.10"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        FrmSession *hostWindow = host(hostPeer, 4);
        QVERIFY(join(bob, hostPeer));
        QVERIFY(join(carl, hostPeer));
        FrmSession *doraWindow = join(dora, hostPeer);
        QVERIFY(doraWindow);
        // Dora's program is removed only after she has joined, so her start fails on her own
        // machine while the others still start.
        QVERIFY(QFile::remove(dora.portFolder() + u"/duke3d"_s));

        testsupport::click(hostWindow, u"cmdStart"_s);
        QVERIFY(viewText(hostWindow)
                    .contains(u"Carl has no game address and is left out of "
                              u"the game."_s));
        QTRY_VERIFY(fakeport::read(bob.portFolder()).found);
        // Bob's allow list has the host and Dora but not Carl. Dora still appears even though her
        // own start fails.
        QCOMPARE(fakeport::read(bob.portFolder()).config,
                 QByteArray("interface 203.0.113.9:23513\r\nmode peer\r\n"
                            "allow 198.51.100.1:23513\r\nallow 203.0.113.10:23513\r\n"));
        QTRY_VERIFY(viewText(doraWindow)
                        .contains(u"The game was not started: The port's program ["_s
                                  + dora.portFolder()
                                  + u"/duke3d] is missing. Please check the main options."_s));
        // No "Starting" line appears for Dora, and she is not in game, while Bob is.
        QVERIFY(!viewText(doraWindow).contains(u"Starting"_s));
        QVERIFY(!dora.session.InGame);
        QVERIFY(bob.session.InGame);
    }

    // A host alone sends nothing and starts without network switches.
    void hostAlone()
    {
        Peer &solo = peer(u"Solo"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        FrmSession *window = host(solo, 2);
        MessageBoxRecorder boxes;
        // A host alone starts without any message box, the opposite of the refusal tests.
        control<QAction>(window, u"mnuStartGame"_s)->trigger();
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(solo.session.InGame);
        QVERIFY(viewText(window).contains(u"Starting Single Player Game...\nMap: Hollywood "
                                          u"Holocaust\nMode: Deathmatch (Spawn)\n"_s));
        QTRY_VERIFY(fakeport::read(solo.portFolder()).found);
        const fakeport::Record record = fakeport::read(solo.portFolder());
        // With no other peers, the arguments have /v1 and no -map or -rmnet, and no config file is
        // written.
        QCOMPARE(record.arguments,
                 QStringList(
                     { u"-name"_s, u"Solo"_s, u"/c1"_s, u"/s2"_s, u"/v1"_s, u"/m"_s, u"/tx"_s }));
        QVERIFY(!record.hasConfig);

        // A second Start while the game runs starts nothing.
        control<QAction>(window, u"tbStartGame"_s)->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.shown().first().text.contains(u"still running"_s));
    }

    // The host's own start must be possible before anybody is told to start.
    void hostRefusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("port not set up")
            << u"port"_s << u"Not Configured"_s
            << u"EDuke32 has not been configured yet. Please configure in the main options "
               u"first."_s;
        // Only this text has a %1, which the test fills with the host's port folder. QString::arg
        // leaves the other texts as they are, apart from a runtime warning.
        QTest::newRow("program missing")
            << u"program"_s << u"Error"_s
            << u"The game was not started.\n\nThe port's program [%1/duke3d] is missing. "
               u"Please check the main options."_s;
        QTest::newRow("usermap missing here")
            << u"map"_s << u"Error"_s
            << u"The game was not started.\n\nThe usermap [gone.map] is not in your usermap "
               u"folder."_s;
    }
    void hostRefusals()
    {
        QFETCH(QString, fault);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Peer &hostPeer = peer(u"Host"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &bob = peer(u"Bob"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        FrmSession *hostWindow = host(hostPeer);
        QVERIFY(join(bob, hostPeer));
        // Each row breaks one different thing on the host after Bob has joined, so the check
        // happens at Start and not at join.
        if (fault == u"port") {
            hostPeer.portSetUp = false;
        } else if (fault == u"program") {
            QVERIFY(QFile::remove(hostPeer.portFolder() + u"/duke3d"_s));
        } else {
            // Changes the host's map through a copy of its session to a name that does not exist
            // in the host's map folder.
            VLSession settings = hostWindow->endpoint().session();
            settings.CurrentMap = u"gone.map"_s;
            hostWindow->endpoint().setGameSettings(settings);
        }
        MessageBoxRecorder boxes;
        QSignalSpy bobStart(&bob.window->endpoint(), &SessionEndpoint::startGameRequested);
        testsupport::click(hostWindow, u"cmdStart"_s);
        QCOMPARE(boxes.texts(), QStringList { text.arg(hostPeer.portFolder()) });
        QCOMPARE(boxes.shown().first().title, title);
        QVERIFY(!hostPeer.session.InGame);
        // This wait must run out: for 300 ms, Bob must receive no start request.
        QVERIFY(!bobStart.wait(300));
        QVERIFY(!viewText(hostWindow).contains(u"Starting"_s));
    }

    // Start and the game options are the host's: a client is told so.
    void clientRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<msgbox::Icon>("icon");
        QTest::newRow("start button") << u"cmdStart"_s << msgbox::Icon::Error;
        QTest::newRow("start menu") << u"mnuStartGame"_s << msgbox::Icon::Error;
        QTest::newRow("game options menu") << u"mnuGameOptions"_s << msgbox::Icon::None;
        QTest::newRow("game options button") << u"tbGameOptions"_s << msgbox::Icon::None;
    }
    void clientRefused()
    {
        QFETCH(QString, action);
        QFETCH(msgbox::Icon, icon);
        Peer &hostPeer = peer(u"Host"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &bob = peer(u"Bob"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        host(hostPeer);
        FrmSession *client = join(bob, hostPeer);
        QVERIFY(client);
        MessageBoxRecorder boxes;
        // The Start button is clicked as a button, while the menu and toolbar entries are QActions
        // that are triggered.
        if (action == u"cmdStart")
            testsupport::click(client, action);
        else
            control<QAction>(client, action)->trigger();
        QCOMPARE(boxes.texts(), QStringList { u"Only the host can access this feature."_s });
        QCOMPARE(boxes.shown().first().title, u"Host Access Only"_s);
        // Start refusals show the error icon, while game options refusals show no icon.
        QCOMPARE(boxes.shown().first().icon, icon);
        QVERIFY(!bob.session.InGame);
        QVERIFY(!client->findChild<FrmGame *>());
        // The client's port never ran, so there is no fakeport record.
        QVERIFY(!fakeport::read(bob.portFolder()).found);
    }

    // A usermap missing here is offered for download once; the answer is
    // told in the chat view and a Yes goes to the download queue.
    void checkMap_data()
    {
        QTest::addColumn<msgbox::Answer>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("yes") << msgbox::Answer::Yes
                             << u"Usermap [dome.map] added to your download queue."_s;
        QTest::newRow("no") << msgbox::Answer::No
                            << u"Usermap [dome.map] will not be downloaded. Click \"Request "
                               u"Map\" in the Session menu to reacquire."_s;
    }
    void checkMap()
    {
        QFETCH(msgbox::Answer, answer);
        QFETCH(QString, line);
        // The ^ codes in the host's name are expected to drop out of the question text, which
        // reads "Big Host".
        Peer &hostPeer
            = peer(u"^4Big ^1Host"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &bob = peer(u"Bob"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        FrmSession *hostWindow = host(hostPeer);
        FrmSession *client = join(bob, hostPeer);
        QVERIFY(client);
        QVERIFY(writeFile(hostPeer.mapFolder() + u"/dome.map"_s));
        MessageBoxRecorder boxes;
        boxes.answerNext(answer);
        VLSession settings = hostWindow->endpoint().session();
        settings.CurrentMap = u"dome.map"_s;
        hostWindow->endpoint().setGameSettings(settings);
        hostWindow->endpoint().SendSessionState(0, 2);
        QTRY_COMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, u"Download Usermap"_s);
        QCOMPARE(boxes.shown().first().buttons, msgbox::Buttons::YesNo);
        QCOMPARE(boxes.shown().first().text,
                 u"You do not appear to have the usermap [dome.map]\nWould you like to download "
                 u"this map from Big Host?"_s);
        QTRY_VERIFY(viewText(client).contains(line));
        // A Yes queues the map from the host, into this machine's folder.
        const bool yes = answer == msgbox::Answer::Yes;
        // Only a Yes queues a transfer. transfer(1) is then the single queued entry, aimed at the
        // host's slot 0 and VLPort and at Bob's map folder.
        QCOMPARE(client->transfers().count(), yes ? 1 : 0);
        if (yes) {
            const FTClass *transfer = client->transfers().transfer(1);
            QCOMPARE(transfer->FileName(), u"dome.map"_s);
            QCOMPARE(transfer->HostSlot(), 0);
            QCOMPARE(transfer->usermapFolder(), bob.mapFolder());
            QCOMPARE(transfer->HostPort(), int(hostPeer.session.VLPort));
            QVERIFY(client->transferWindow() && client->transferWindow()->isVisible());
            // It arrives in the player's usermap folder.
            QTRY_VERIFY(viewText(client).contains(
                u"File [dome.map] has successfully been downloaded from Big Host"_s));
            // The downloaded file holds the exact bytes writeFile put in the host's copy.
            QFile map(bob.mapFolder() + u"/dome.map"_s);
            QVERIFY(map.open(QIODevice::ReadOnly));
            QCOMPARE(map.readAll(), QByteArray("usermap"));
            QTRY_VERIFY(
                viewText(hostWindow)
                    .contains(u"Bob has successfully downloaded file [dome.map] from you."_s));
        }

        // The same map again asks nothing.
        hostWindow->endpoint().SendSessionState(0, 2);
        QTest::qWait(200);
        QCOMPARE(boxes.shown().size(), 1);
    }

    // Request Usermap on a client: nothing without a usermap, a question
    // before a map of that name is replaced. The host has neither command.
    void requestUsermap()
    {
        Peer &hostPeer = peer(u"Host"_s, u"198.51.100.1"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        Peer &bob = peer(u"Bob"_s, u"203.0.113.9"_s, u"23513"_s, u"0.0.0.0"_s, u"0"_s);
        FrmSession *hostWindow = host(hostPeer);
        FrmSession *client = join(bob, hostPeer);
        QVERIFY(client);
        // On the host, both Request Usermap and View File Transfers are disabled; only the client
        // can use them.
        QVERIFY(!control<QAction>(hostWindow, u"mnuRequestUsermap"_s)->isEnabled());
        QVERIFY(!control<QAction>(hostWindow, u"mnuViewFileTransfers"_s)->isEnabled());
        QAction *request = control<QAction>(client, u"mnuRequestUsermap"_s);
        QVERIFY(request->isEnabled());

        MessageBoxRecorder boxes;
        request->trigger();
        // With no usermap chosen, the request only writes a chat line and queues nothing.
        QVERIFY(viewText(client).contains(u"No custom usermap currently used for this session."_s));
        QCOMPARE(client->transfers().count(), 0);

        // Bob has an older copy, so nothing is offered when the host picks it.
        QFile newer(hostPeer.mapFolder() + u"/dome.map"_s);
        // The host's copy holds nine different bytes, so after the overwrite the test can tell
        // whose file Bob has.
        QVERIFY(newer.open(QIODevice::WriteOnly) && newer.write("newer map") == 9);
        newer.close();
        // Bob already has a file of that name, so hasMap is true for him and no download is
        // offered when the host picks the map.
        QVERIFY(writeFile(bob.mapFolder() + u"/dome.map"_s));
        VLSession settings = hostWindow->endpoint().session();
        settings.CurrentMap = u"dome.map"_s;
        hostWindow->endpoint().setGameSettings(settings);
        hostWindow->endpoint().SendSessionState(0, 2);
        QTRY_COMPARE(client->endpoint().session().CurrentMap, u"dome.map"_s);

        // A No to the overwrite question queues nothing; the Yes that follows queues exactly one
        // transfer, which is polled until Done.
        boxes.answerNext(msgbox::Answer::No);
        request->trigger();
        QCOMPARE(boxes.texts(),
                 QStringList { u"The file [dome.map] already exists in your UserMap "
                               u"directory. Overwrite anyways?"_s });
        QCOMPARE(boxes.shown().first().title, u"Overwrite File"_s);
        QCOMPARE(client->transfers().count(), 0);
        boxes.answerNext(msgbox::Answer::Yes);
        request->trigger();
        QCOMPARE(client->transfers().count(), 1);
        QTRY_COMPARE(client->transfers().transfer(1)->status(), FTClass::Status::Done);
        QFile map(bob.mapFolder() + u"/dome.map"_s);
        QVERIFY(map.open(QIODevice::ReadOnly));
        QCOMPARE(map.readAll(), QByteArray("newer map"));

        // The transfer window comes back with its rows when asked for.
        client->transferWindow()->close();
        QVERIFY(!client->transferWindow()->isVisible());
        control<QAction>(client, u"mnuViewFileTransfers"_s)->trigger();
        QVERIFY(client->transferWindow()->isVisible());
        QVERIFY(client->transferWindow()->openedByUser());
        QCOMPARE(control<QTreeWidget>(client->transferWindow(), u"lvwFiles"_s)->topLevelItemCount(),
                 1);
    }
};

QTEST_MAIN(TestGameStart)
#include "tst_gamestart.moc"
