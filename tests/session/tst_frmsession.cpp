#include "colouredtext.h"
#include "forms.h"
#include "frmoptions.h"
#include "frmplayerdetails.h"
#include "frmplayerlist.h"
#include "frmsession.h"
#include "gamesettings.h"
#include "joinattempt.h"
#include "modregistry.h"
#include "optionswindows.h"
#include "paths.h"
#include "programend.h"
#include "separators.h"
#include "sessionendpoint.h"
#include "sessionplayers.h"
#include "tables.h"
#include "testsupport.h"
#include "vl.h"
#include "vlsession.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::MessageBoxRecorder;

namespace {

// The host's stored player name, with caret colour codes. Views show it without them: the tests
// expect "HostMan".
const QString kHostName = u"^1Host^9Man"_s;
// The welcome message, with a CR LF and colour codes. hostOpens expects the view to show its words
// with every code removed.
const QString kWelcome = u"\r\n^3Welcome to ^2T^4A^1R^9nwick ^3Velkor"_s;

// Plain text of the chat view. Tests take it before an action and cut the new part off with
// mid(before.size()), which shows exactly what one action added.
QString viewText(QWidget *window)
{
    return control<QTextEdit>(window, u"rtbChat"_s)->toPlainText();
}

// The input box a line is typed into before sending. Sending through cmdSend or Return empties it.
QPlainTextEdit *chatBox(QWidget *window)
{
    return control<QPlainTextEdit>(window, u"txtChat"_s);
}

// Names in list order from any window with a list called lstPlayers, which covers the session
// window, the player chooser and the details window. On the host the rows follow slot order, as
// playerViewInSlotOrder checks.
QStringList playerNames(QWidget *window)
{
    const QListWidget *list = control<QListWidget>(window, u"lstPlayers"_s);
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

// Texts of the labels StatsBar_1 to StatsBar_4. The tests compare them in the order Mod, Type,
// Map, Level.
QStringList panels(QWidget *window)
{
    QStringList texts;
    for (int i = 1; i <= 4; ++i)
        texts.append(control<QLabel>(window, u"StatsBar_"_s + QString::number(i))->text());
    return texts;
}

// Sends a line the way a user would: it sets the text, then clicks cmdSend. An empty text adds
// nothing to the view, as hostAloneSends shows.
void say(QWidget *window, const QString &text)
{
    chatBox(window)->setPlainText(text);
    QTest::mouseClick(control<QPushButton>(window, u"cmdSend"_s), Qt::LeftButton);
}

// Deletes what closing left behind, so that the next test starts alone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The second pass deletes objects whose deletion was posted while the events of the first pass
    // were handled, so a QPointer to a closed window reads null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A client peer in this process: a session and player table of its own,
// and its own stored details.
struct Peer
{
    // The session that the client window works on through the context. It lives in the Peer, so
    // the Peer must outlive the window.
    VLSession session;
    // The client's own player table. After joining, slot 0 holds the host, as
    // clientLeavesAndTheNextSessionIsFresh checks.
    PlayerTable players;
    // The name GetMyDetails reports, colour codes included. The views strip the codes, so
    // "^2Visi^3tor" shows as "Visitor".
    QString name;
    // Becomes null once the window is deleted, which cleanup and peerOf rely on.
    QPointer<FrmSession> window;

    // Builds a context whose pointers and lambda capture this Peer, so the Peer has to stay in
    // m_peers until the window has gone. playerDetailsOnHost reads these details back on the host.
    // For example, Location "183" is shown there as tables::Countries(183).
    SessionContext context()
    {
        SessionContext context;
        context.session = &session;
        context.players = &players;
        context.GetMyDetails = [this](SessionPlayers &player) {
            player.PlayerName = name;
            player.FullName = u"Full "_s + FixedName(name);
            player.Location = u"183"_s;
            player.Age = 30;
            player.Email = FixedName(name) + u"@example.org"_s;
            player.WebsiteURL = u"http://example.org/"_s + FixedName(name);
            player.Comments = u"likes pipebombs"_s;
            player.IPAddress = u"203.0.113.7"_s;
            player.PortNumber = u"23513"_s;
            player.LocalIP = u"192.168.1.20"_s;
            player.LocalPortNumber = u"23514"_s;
        };
        return context;
    }
};

} // namespace

// Test fixture with one host per test, opened by openHost, and any number of peers, kept alive in
// m_peers until cleanup has deleted their windows.
class TestFrmSession : public QObject
{
    Q_OBJECT

private:
    // Owns every Peer made by join or directly by a test. It is cleared only after flushDeletes,
    // because the windows hold pointers into each Peer's session and table.
    std::vector<std::unique_ptr<Peer>> m_peers;
    // Null once the host window is deleted, so cleanup skips a host that a test has already closed
    // and flushed.
    QPointer<FrmSession> m_host;
    // The host's session and players, which the test may change as a host
    // of its own would.
    VLSession m_hostSession;
    PlayerTable m_hostPlayers;
    // Counts calls to the end handler set in initTestCase. init sets it to zero, and quitVelkor
    // compares it with the expected number of quits.
    int m_quits = 0;

    // Gives the host a table of one slot, slot 0, filled from the stored player details. With
    // init's settings that is kHostName and "Host Full Name". Unlike a Peer's context, no
    // GetMyDetails lambda is set.
    SessionContext hostContext()
    {
        m_hostPlayers.reset(1);
        VL::instance().GetMyDetails(m_hostPlayers[0]);
        SessionContext context;
        context.session = &m_hostSession;
        context.players = &m_hostPlayers;
        return context;
    }

    // Replaces the host session with defaults plus host fields, then opens and starts the window.
    // VLPort 0 leaves the port to the window; join later connects to m_hostSession.VLPort, so the
    // tests rely on the chosen port being written back there.
    FrmSession *openHost(int mode, const QString &password = QString())
    {
        VLSession &session = m_hostSession;
        session = VLSession();
        session.isHost = true;
        session.NumPlayers = 1;
        session.OverallMode = quint8(mode);
        session.VLPort = 0;
        // Port 1 is the one initTestCase sets up. clientPortNotConfigured switches to 2 afterwards
        // to make clients fail their check.
        session.CurrentPort = 1;
        session.MaxPlayers = 8;
        session.Password = password;
        // The window keeps pointers to m_hostSession and m_hostPlayers, which live as long as the
        // fixture.
        m_host = new FrmSession(hostContext());
        m_host->show();
        // The window is shown before starting. On a failed start it hides again, as portInUse
        // checks.
        m_host->StartUpSession(mode);
        return m_host;
    }

    // A client joins the host as a player would and gets its session
    // window; null when it did not get in with its first state.
    FrmSession *join(const QString &name, const QString &password = QString())
    {
        // The attempt is declared after the peer, so on an early return it is destroyed first, and
        // the peer then goes with it unregistered.
        auto peer = std::make_unique<Peer>();
        peer->name = name;
        JoinAttempt attempt(nullptr, peer->context());
        QSignalSpy accepted(&attempt, &JoinAttempt::accepted);
        // start can refuse at once, for example while a host runs in this process
        // (hostCannotJoin). Then join returns null.
        if (!attempt.start(u"127.0.0.1"_s, m_hostSession.VLPort, password))
            return nullptr;
        if (!accepted.wait(10000))
            return nullptr;
        // The accepted signal carries the new client window as its first argument.
        auto *window = accepted.first().first().value<FrmSession *>();
        // Registered before the wait below, so cleanup can close the window even when that wait
        // times out.
        peer->window = window;
        m_peers.push_back(std::move(peer));
        // Waits until the client has applied the host's first state, so header, names and slot
        // numbers are set before the caller reads them.
        if (!QTest::qWaitFor([window] { return window->endpoint().firstStateHandled(); }, 10000))
            return nullptr;
        return window;
    }

    // Looks up the Peer whose window this is, by comparing pointers. An unknown window aborts the
    // whole run through qFatal.
    Peer &peerOf(const FrmSession *window)
    {
        for (const auto &peer : m_peers) {
            if (peer->window == window)
                return *peer;
        }
        qFatal("no such peer");
    }

    // Polls the list while processing events until the count matches or the macro's timeout
    // passes. A failure is recorded and returns from this helper only.
    void waitForPlayers(FrmSession *window, int count)
    {
        QTRY_COMPARE(control<QListWidget>(window, u"lstPlayers"_s)->count(), count);
    }

private slots:
    // Runs once before all tests. It fills defaults and the lookup tables that port names,
    // countries and maps come from, marks port 1 as set up, and installs a counting end handler.
    void initTestCase()
    {
        VL::instance().SetDefaultRegVals();
        tables::FillLevelTable();
        tables::FillCountryTable();
        tables::FillPortNames();
        // Port 1 is set up on this machine; port 2 is not.
        const QString exe = testsupport::scratchFolder() + u"/duke3d_w32.exe"_s;
        // Opening for writing and closing at once leaves an empty file whose path alone marks the
        // port as set up.
        QFile file(exe);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        WriteSetting(u"Game"_s, u"R_ExePath"_s, exe);
        // The empty path leaves port 2 without a program.
        WriteSetting(u"Game"_s, u"J_ExePath"_s, QString());
        // The handler only counts, so a confirmed quit in quitVelkor shows up in m_quits.
        program::setEndHandler([this](int) { ++m_quits; });
    }

    // Runs before each test and restores the player and font settings that chatFont and
    // hostSavesNewNameInOptions overwrite.
    void init()
    {
        VL &vl = VL::instance();
        vl.SessionWelcomeMsg = kWelcome;
        WriteSetting(u"Player"_s, u"PlayerName"_s, kHostName);
        WriteSetting(u"Player"_s, u"FullName"_s, u"Host Full Name"_s);
        WriteSetting(u"Session"_s, u"FontName"_s, u"Arial"_s);
        WriteSetting(u"Session"_s, u"FontSize"_s, u"10"_s);
        // 16777215 is white in the R + 256·G + 65536·B form that chatFont_data uses, the same
        // white the broken rows fall back to.
        WriteSetting(u"Session"_s, u"FontColour"_s, u"16777215"_s);
        WriteSetting(u"Session"_s, u"FontStyle"_s, u"1"_s);
        m_quits = 0;
    }

    // Runs after each test, even after a failed check, so it must cope with windows that are
    // already closed or were never opened.
    void cleanup()
    {
        // Clients first, so that none reports its host gone to a test that
        // has ended.
        for (const auto &peer : m_peers) {
            if (peer->window) {
                // A forced close goes through without the leave question that hostEnds shows a
                // plain close asks.
                peer->window->boolForceClose = true;
                peer->window->close();
            }
        }
        if (m_host) {
            m_host->boolForceClose = true;
            m_host->close();
        }
        // Closes whatever else a test left open, such as the options or about windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        flushDeletes();
        // Cleared last, once no window still points into a Peer.
        m_peers.clear();
    }

    // Mode 1 is a game session and mode 2 a chat session. Only the game header names the port,
    // taken from tables::PortNames(1).
    void hostOpens_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("header");
        QTest::newRow("game") << 1
                              << u"Velkor - Gaming Session - "_s + tables::PortNames(1)
                + u" - Hosting"_s;
        QTest::newRow("chat") << 2 << u"Velkor - Chat Session - Hosting"_s;
    }

    void hostOpens()
    {
        QFETCH(int, mode);
        QFETCH(QString, header);
        FrmSession *host = openHost(mode);
        // running() gives the current session window. It must be set once hosting has started.
        QVERIFY(FrmSession::running() != nullptr);
        QVERIFY(host->endpoint().listeningPort() != 0);
        QCOMPARE(control<QLabel>(host, u"lblHeader"_s)->text(), header);

        // The welcome line, the rule of 76 underscores and two line breaks.
        const QString view = viewText(host);
        QVERIFY(view.contains(u"Welcome to TARnwick Velkor"_s + QString(76, u'_')));
        QVERIFY(view.endsWith(u"\n\n"_s));
        // No colour code is left anywhere in the view, including in the host's own entries.
        QVERIFY(!view.contains(u'^'));

        QCOMPARE(playerNames(host), QStringList { u"HostMan"_s });
        // The host's entry carries 0 as its socket index. kickPlayer relies on this entry serving
        // no connection.
        QCOMPARE(control<QListWidget>(host, u"lstPlayers"_s)->item(0)->data(Qt::UserRole).toInt(),
                 0);

        const VLSession &session = m_hostSession;
        // In game mode the panels show the fields of the freshly defaulted session. In chat mode
        // only the four label prefixes remain.
        const QStringList expected = mode == 1
            ? QStringList { u"Mod: "_s + session.ModTC, u"Type: "_s + strMode(session.Mode),
                            u"Map: "_s + GetMapName(session),
                            u"Level: "_s + strDifficulty(session.Difficulty) }
            : QStringList { u"Mod: "_s, u"Type: "_s, u"Map: "_s, u"Level: "_s };
        QCOMPARE(panels(host), expected);
        if (mode == 1)
            QVERIFY(!GetMapName(session).isEmpty());

        // Every toolbar button has a picture; the later windows' entries
        // are there but disabled.
        const QList<QAction *> buttons = control<QToolBar>(host, u"Toolbar"_s)->actions();
        // Nine buttons and two separators. The empty strings in texts stand at the separator
        // positions and are skipped by the loop.
        QCOMPARE(buttons.size(), 11);
        QVERIFY(buttons.at(2)->isSeparator());
        QVERIFY(buttons.at(5)->isSeparator());
        const QStringList texts { u"Start Game"_s,
                                  u"Stop/Start Advertising"_s,
                                  QString(),
                                  u"Game Options"_s,
                                  u"Server Options"_s,
                                  QString(),
                                  u"Velkor Options"_s,
                                  u"Player Details"_s,
                                  u"Show current file transfers"_s,
                                  u"Change Font"_s,
                                  u"Quit Session"_s };
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i)->isSeparator())
                continue;
            QCOMPARE(buttons.at(i)->toolTip(), texts.at(i));
            QVERIFY(!buttons.at(i)->icon().isNull());
        }
        // Each of these menu entries is present but must be disabled; the name is printed if one
        // is not.
        for (const QString &name : { u"mnuSaveConversation"_s, u"mnuVelkorHelp"_s,
                                     u"mnuRequestUsermap"_s, u"mnuViewFileTransfers"_s })
            QVERIFY2(!control<QAction>(host, name)->isEnabled(), qPrintable(name));
        for (const QString &name :
             { u"mnuLeaveSession"_s, u"mnuQuitVelkor"_s, u"mnuServerOptions"_s, u"mnuViewPlayers"_s,
               u"mnuMainOptions"_s, u"mnuAbout"_s, u"mnuChangeFont"_s, u"mnuStartGame"_s,
               u"mnuGameOptions"_s })
            QVERIFY2(control<QAction>(host, name)->isEnabled(), qPrintable(name));
    }

    // A listener holds a port on every IPv4 address, and the host is told to use that same port.
    // openHost is not used because it would ask for port 0.
    void portInUse()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::AnyIPv4, 0));
        MessageBoxRecorder boxes;
        VLSession &session = m_hostSession;
        session = VLSession();
        session.isHost = true;
        session.OverallMode = 1;
        session.VLPort = blocker.serverPort();
        QPointer<FrmSession> host = new FrmSession(hostContext());
        QSignalSpy failed(host.data(), &FrmSession::hostingFailed);
        host->show();
        // The failure arrives during this call: the signal and the box are counted right after it,
        // without waiting.
        host->StartUpSession(1);

        QCOMPARE(failed.count(), 1);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).text,
                 u"Port number "_s + QString::number(blocker.serverPort())
                     + u" already in use by another application!"_s);
        QCOMPARE(boxes.shown().at(0).title, u"Port in use"_s);
        QCOMPARE(boxes.shown().at(0).icon, msgbox::Icon::Warning);
        QVERIFY(!host->isVisible());
        QVERIFY(FrmSession::running() == nullptr);
        QVERIFY(FrmSession::running() == nullptr);
        // The hosting options come back for another port.
        QVERIFY(IsFormLoaded(u"FrmServerOptions"_s));
        flushDeletes();
        // The window removed itself: only the deferred deletes were needed for the QPointer to
        // become null.
        QVERIFY(host.isNull());
    }

    // A host with nobody joined still echoes its own lines to its view.
    void hostAloneSends()
    {
        FrmSession *host = openHost(1);
        const QString before = viewText(host);

        say(host, QString());
        QCOMPARE(viewText(host), before);

        say(host, u"anyone ^4there?"_s);
        // The line appears as a line break, "HostMan says: ", a line break, the text with "^4"
        // removed, and a final break. So "anyone ^4there?" arrives as "anyone there?".
        QCOMPARE(viewText(host).mid(before.size()), u"\nHostMan says: \nanyone there?\n"_s);
        QVERIFY(chatBox(host)->toPlainText().isEmpty());

        // Enter sends as well; Shift+Enter breaks the line instead.
        chatBox(host)->setPlainText(u"second"_s);
        QTest::keyClick(chatBox(host), Qt::Key_Return);
        QVERIFY(viewText(host).endsWith(u"says: \nsecond\n"_s));
        QVERIFY(chatBox(host)->toPlainText().isEmpty());
        // keyClicks types into the box without sending, and Shift+Return inserts a line break, so
        // the box holds "one\ntwo" and the view still ends with "second".
        QTest::keyClicks(chatBox(host), u"one"_s);
        QTest::keyClick(chatBox(host), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(chatBox(host), u"two"_s);
        QCOMPARE(chatBox(host)->toPlainText(), u"one\ntwo"_s);
        QVERIFY(viewText(host).endsWith(u"says: \nsecond\n"_s));
    }

    // Names and lines travel in Windows-1252: what it lacks reaches everyone
    // as one "?" a character, and the sender's own view shows just that.
    void textTheWireCannotCarry()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Zo\u00eb\u6f22\U0001F600"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        // Both ends show the name after the conversion: "ë" survives, and each of the two later
        // characters, the emoji included, becomes one "?".
        QCOMPARE(playerNames(client).at(1), u"Zo\u00eb??"_s);
        QCOMPARE(playerNames(host).at(1), u"Zo\u00eb??"_s);

        say(client, u"caf\u00e9 \u6f22\u5b57 \U0001F600!"_s);
        const QString shown = u"Zo\u00eb?? says: \ncaf\u00e9 ?? ?!\n"_s;
        QTRY_VERIFY(viewText(host).contains(shown));
        QVERIFY(viewText(client).contains(shown));

        // A line break reaches the others as the host passes it on, and the
        // own view shows it so.
        chatBox(client)->setPlainText(u"up\ndown"_s);
        QTest::keyClick(chatBox(client), Qt::Key_Return);
        // The single break in "up\ndown" is shown as two spaces, "up  down", both by the host and
        // in the sender's own view.
        QTRY_VERIFY(viewText(host).contains(u"says: \nup  down\n"_s));
        QVERIFY(viewText(client).contains(u"says: \nup  down\n"_s));
    }

    void colourHelp()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        const QString clientBefore = viewText(client);

        // "^?" alone prints the colour list in the sender's view instead of saying a line. It
        // leaves no "says:" entry and still empties the box.
        say(host, u"^?"_s);
        const QString view = viewText(host);
        QVERIFY(view.contains(u"Colour List : use ^X (Where X is Number)"_s));
        QVERIFY(view.contains(u"7 = Navy Blue"_s));
        QVERIFY(view.contains(u"0 = Default Colour"_s));
        QVERIFY(!view.contains(u"says:"_s));
        QVERIFY(chatBox(host)->toPlainText().isEmpty());

        // A line said after it is the first thing the client sees.
        say(host, u"after the help"_s);
        QTRY_VERIFY(viewText(client).contains(u"after the help"_s));
        // The client's view grew only by the later line, which shows that the colour list never
        // reached it.
        QCOMPARE(viewText(client).mid(clientBefore.size()),
                 u"\nHostMan says: \nafter the help\n"_s);
    }

    void chatLimit()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);

        QPlainTextEdit *box = chatBox(client);
        // 254 "a" plus "z" makes 255 characters, the most the box accepts. Typed keys and inserted
        // text beyond that are dropped.
        const QString full = QString(254, u'a') + u'z';
        box->setFocus();
        box->setPlainText(full);
        QTest::keyClicks(box, u"xyz"_s);
        QCOMPARE(box->toPlainText(), full);
        box->insertPlainText(QString(40, u'b'));
        QCOMPARE(box->toPlainText(), full);
        // A paste in the middle keeps the text around it.
        box->setPlainText(QString(250, u'a'));
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(10);
        box->setTextCursor(cursor);
        box->insertPlainText(u"0123456789"_s);
        // A paste at position 10 into 250 characters fits only 5 more: "0123456789" keeps "01234",
        // and the 240 characters after the cursor stay, for 255 in all.
        QCOMPARE(box->toPlainText(), QString(10, u'a') + u"01234"_s + QString(240, u'a'));

        // A line of the full 255 characters arrives whole at the host and in the sender's view.
        say(client, full);
        QTRY_VERIFY(viewText(host).contains(u"Visitor says: \n"_s + full + u'\n'));
        QVERIFY(viewText(client).contains(u"Visitor says: \n"_s + full + u'\n'));
    }

    void chatBetweenPeers()
    {
        FrmSession *host = openHost(1);
        FrmSession *first = join(u"^2Visi^3tor"_s);
        QVERIFY(first);
        FrmSession *second = join(u"Other"_s);
        QVERIFY(second);
        waitForPlayers(host, 3);
        waitForPlayers(first, 3);

        // Markup in a line is text, and a client's line reaches everybody.
        const QString line = u"<b>bold</b> &amp; <img src=x> ^1red"_s;
        say(first, line);
        // The HTML shows literally, "&amp;" included, while "^1" is removed and the sender's name
        // loses its codes.
        const QString shown = u"Visitor says: \n<b>bold</b> &amp; <img src=x> red\n"_s;
        QTRY_VERIFY(viewText(host).contains(shown));
        // The second client gets a line that it did not send and that was not its host's own, so
        // the host passes client lines on to the other clients.
        QTRY_VERIFY(viewText(second).contains(shown));
        QVERIFY(viewText(first).contains(shown));

        say(host, u"welcome all"_s);
        QTRY_VERIFY(viewText(first).contains(u"HostMan says: \nwelcome all\n"_s));
        QTRY_VERIFY(viewText(second).contains(u"HostMan says: \nwelcome all\n"_s));
    }

    // What matters flashes the window of a player who looks elsewhere, and
    // the title counts the lines that came meanwhile.
    void attentionWhileAway_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("looking");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("flashes");
        // Each event runs once while the watched window is active and once while it is not. Only
        // the away runs of join, private and start flash, and public lines never flash. The count
        // is 1 per event, or 3 for the three public lines.
        for (const bool looking : { false, true }) {
            const char *where = looking ? " while looking" : " while away";
            QTest::addRow("player joins%s", where) << u"join"_s << looking << 1 << !looking;
            QTest::addRow("private line%s", where) << u"private"_s << looking << 1 << !looking;
            QTest::addRow("host starts%s", where) << u"start"_s << looking << 1 << !looking;
            QTest::addRow("public lines%s", where) << u"public"_s << looking << 3 << false;
        }
    }

    void attentionWhileAway()
    {
        QFETCH(QString, event);
        QFETCH(bool, looking);
        QFETCH(int, lines);
        QFETCH(bool, flashes);
        const QString base = u"Velkor - Session"_s;
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        waitForPlayers(client, 2);

        // The client hears of the start; the host of everything else.
        FrmSession *watched = event == u"start" ? client : host;
        // The joining itself came while the player looked at another window.
        watched->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(watched));
        QWidget elsewhere;
        elsewhere.show();
        // With looking set the watched window stays active; otherwise the local widget takes
        // activation away from it.
        QWidget *front = looking ? static_cast<QWidget *>(watched) : &elsewhere;
        front->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(front));
        // Activating the watched window earlier read anything counted while the peers joined, so
        // the title starts bare.
        QCOMPARE(watched->windowTitle(), base);
        QSignalSpy alerts(watched, &FrmSession::attentionRequested);

        // A window-less endpoint with a one-slot table plays the newcomer. It only greets the
        // host's port, so the host reports a third player joining.
        VLSession newcomerSession;
        PlayerTable newcomerPlayers;
        newcomerPlayers.reset(1);
        SessionContext newcomerContext;
        newcomerContext.session = &newcomerSession;
        newcomerContext.players = &newcomerPlayers;
        newcomerContext.GetMyDetails = [](SessionPlayers &me) { me.PlayerName = u"Newcomer"_s; };
        SessionEndpoint newcomer(newcomerContext);
        QString expected;
        if (event == u"join") {
            QVERIFY(newcomer.SendGreeting(u"127.0.0.1"_s, m_hostSession.VLPort));
            expected = u"Newcomer has joined the session."_s;
        } else if (event == u"private") {
            chatBox(client)->setPlainText(u"psst"_s);
            // Sends the box text privately to slot 0, which is the host.
            client->SendTo({ 0 });
            expected = u"psst"_s;
        } else if (event == u"start") {
            // The host's own slot has no game address here: it is left out.
            QCOMPARE(host->endpoint().sendStartPackets(QString()), QList<int> { 0 });
            // Started or not (the stored port is an empty file), it is told.
            QTRY_VERIFY(viewText(client).contains(u"Starting Multiplayer Game"_s)
                        || viewText(client).contains(u"The game was not started"_s));
        } else {
            for (const QString &line : { u"one"_s, u"two"_s, u"three"_s })
                say(client, line);
            expected = u"three"_s;
        }
        // The start case leaves expected empty, because its wait has already happened above.
        if (!expected.isEmpty())
            QTRY_VERIFY(viewText(watched).contains(expected));

        // attentionRequested is emitted once per flash, so away runs of join, private and start
        // count 1, and the rest count 0.
        QCOMPARE(alerts.size(), flashes ? 1 : 0);
        // Lines that arrive while the window is not active are counted and put into the title,
        // such as "(3) " before the base for the three public lines. Looking runs count none.
        QCOMPARE(watched->unreadLines(), looking ? 0 : lines);
        QCOMPARE(watched->windowTitle(),
                 looking ? base : u'(' + QString::number(lines) + u") "_s + base);

        // Coming back reads them.
        watched->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(watched));
        QCOMPARE(watched->unreadLines(), 0);
        QCOMPARE(watched->windowTitle(), base);
    }

    // Slots are reused: the list follows slot order, not the order of joining.
    void playerViewInSlotOrder()
    {
        FrmSession *host = openHost(1);
        FrmSession *first = join(u"^4First"_s);
        QVERIFY(first);
        FrmSession *second = join(u"Second"_s);
        QVERIFY(second);
        waitForPlayers(host, 3);

        // The first leaves; a newcomer takes the free slot 1, before Second.
        first->boolForceClose = true;
        first->close();
        waitForPlayers(host, 2);
        FrmSession *third = join(u"^5Th^6ird"_s);
        QVERIFY(third);
        waitForPlayers(host, 3);
        QCOMPARE(playerNames(host), (QStringList { u"HostMan"_s, u"Third"_s, u"Second"_s }));
        // The second client learns of the change through the host, so it is polled.
        QTRY_COMPARE(playerNames(second), playerNames(host));
        QCOMPARE(playerNames(third), playerNames(host));

        // On the host each entry carries the socket that serves the slot.
        const QListWidget *list = control<QListWidget>(host, u"lstPlayers"_s);
        for (int slot = 0; slot < list->count(); ++slot) {
            // The user data of every row is the socket index of the slot it shows. Slot 0, the
            // host, has 0 (hostOpens), and client slots have a positive index.
            QCOMPARE(list->item(slot)->data(Qt::UserRole).toInt(),
                     int(m_hostPlayers.at(slot).WinsockIndex));
        }
        QVERIFY(list->item(1)->data(Qt::UserRole).toInt() > 0);
    }

    // Saving the main options during a session passes the new name on: the
    // host's players see it, and nobody is told "has changed names" for the
    // host's own slot.
    void hostSavesNewNameInOptions()
    {
        testsupport::MessageBoxRecorder boxes; // the save is incomplete: no port set up
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(client, 2);

        // The options window is opened over the host. Save sends the new name to the session as
        // well as storing it.
        FrmOptions *window = options::ShowOptions(host);
        window->findChild<QLineEdit *>(u"txtPlayerDetails_0"_s)->setText(u"^3NewHost"_s);
        window->Save();
        // The client shows the new name without its "^3", in slot 0.
        QTRY_COMPARE(playerNames(client), (QStringList { u"NewHost"_s, u"Visitor"_s }));
        QCOMPARE(playerNames(host), playerNames(client));
        QVERIFY(!viewText(client).contains(u"has changed names"_s));
        window->close();
    }

    void clientHeaderAndStatusBar_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("game") << 1;
        QTest::newRow("chat") << 2;
    }

    void clientHeaderAndStatusBar()
    {
        QFETCH(int, mode);
        FrmSession *host = openHost(mode);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        // The join leaves the client window shown and enabled.
        QVERIFY(client->isVisible());
        QVERIFY(client->isEnabled());
        // Every state message names the port, in chat sessions too.
        QCOMPARE(control<QLabel>(client, u"lblHeader"_s)->text(),
                 u"Velkor - Gaming Session - "_s + tables::PortNames(1) + u" - Join"_s);

        VLSession &session = m_hostSession;
        // The mod name holds HTML, which must show as literal text; StatsBar_1 being in plain text
        // format below is what keeps it so.
        session.ModTC = u"Duke <i>It</i> Out"_s;
        session.Mode = 1;
        session.Difficulty = 3;
        session.CurrentMap = u"Custom.map"_s;
        QSignalSpy states(&client->endpoint(), &SessionEndpoint::stateApplied);
        // The state is sent on purpose, and stateApplied on the client's endpoint marks its
        // arrival. In chat mode the panels stay bare prefixes even with these fields set.
        host->endpoint().SendSessionState(0, 2);
        QVERIFY(states.wait());
        if (mode == 1) {
            QCOMPARE(panels(client),
                     (QStringList { u"Mod: Duke <i>It</i> Out"_s, u"Type: "_s + strMode(1),
                                    u"Map: Custom.map"_s, u"Level: "_s + strDifficulty(3) }));
            QCOMPARE(control<QLabel>(client, u"StatsBar_1"_s)->textFormat(), Qt::PlainText);
        } else {
            QCOMPARE(panels(client),
                     (QStringList { u"Mod: "_s, u"Type: "_s, u"Map: "_s, u"Level: "_s }));
        }
        // The client also gets a line in its view naming the host, after the host's name has lost
        // its codes.
        QVERIFY(viewText(client).contains(u"Game details updated by HostMan"_s));
    }

    void leaveQuestion_data()
    {
        QTest::addColumn<msgbox::Answer>("answer");
        QTest::newRow("no") << msgbox::Answer::No;
        QTest::newRow("yes") << msgbox::Answer::Yes;
    }

    // Leaving through the menu asks one Yes/No question. No keeps the host window as running(),
    // and Yes closes it and its connections.
    void leaveQuestion()
    {
        QFETCH(msgbox::Answer, answer);
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);

        MessageBoxRecorder boxes;
        boxes.answerNext(answer);
        control<QAction>(host, u"mnuLeaveSession"_s)->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).text, u"Are you sure you wish to leave this session?"_s);
        QCOMPARE(boxes.shown().at(0).title, u"Quit Session"_s);
        QCOMPARE(boxes.shown().at(0).buttons, msgbox::Buttons::YesNo);

        if (answer == msgbox::Answer::No) {
            QVERIFY(host->isVisible());
            QVERIFY(FrmSession::running() != nullptr);
            QCOMPARE(FrmSession::running(), host);
            return;
        }
        QVERIFY(!host->isVisible());
        QVERIFY(FrmSession::running() == nullptr);
        QVERIFY(FrmSession::running() == nullptr);
        // The connections went with the window.
        QTRY_VERIFY(!chatBox(client)->isEnabled());
    }

    void quitVelkor_data()
    {
        QTest::addColumn<msgbox::Answer>("answer");
        QTest::addColumn<int>("quits");
        QTest::newRow("no") << msgbox::Answer::No << 0;
        QTest::newRow("yes") << msgbox::Answer::Yes << 1;
    }

    // A chat-mode host is enough here. Yes calls the end handler once and sets boolForceClose; No
    // leaves both as they were.
    void quitVelkor()
    {
        QFETCH(msgbox::Answer, answer);
        QFETCH(int, quits);
        FrmSession *host = openHost(2);
        MessageBoxRecorder boxes;
        boxes.answerNext(answer);
        control<QAction>(host, u"mnuQuitVelkor"_s)->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).text, u"Are you sure you wish to quit Velkor?"_s);
        QCOMPARE(boxes.shown().at(0).title, u"Quit Velkor"_s);
        QCOMPARE(m_quits, quits);
        QCOMPARE(host->boolForceClose, quits == 1);
    }

    // When the host closes, the client's window stays open and keeps its history and player list,
    // while every way to send is disabled.
    void hostEnds()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        say(host, u"good game"_s);
        QTRY_VERIFY(viewText(client).contains(u"good game"_s));

        host->boolForceClose = true;
        host->close();
        QTRY_VERIFY(viewText(client).contains(u"Host has ended the session."_s));
        QVERIFY(client->isVisible());
        QVERIFY(!chatBox(client)->isEnabled());
        QVERIFY(!control<QPushButton>(client, u"cmdSend"_s)->isEnabled());
        QVERIFY(!control<QPushButton>(client, u"cmdSendTo"_s)->isEnabled());
        QVERIFY(viewText(client).contains(u"HostMan says: \ngood game"_s));
        QCOMPARE(playerNames(client), (QStringList { u"HostMan"_s, u"Visitor"_s }));

        // Nothing more can be said; closing asks as usual.
        const QString before = viewText(client);
        chatBox(client)->setPlainText(u"hello?"_s);
        QTest::keyClick(chatBox(client), Qt::Key_Return);
        QCOMPARE(viewText(client), before);
        MessageBoxRecorder boxes;
        boxes.answerNext(msgbox::Answer::Yes);
        client->close();
        QCOMPARE(boxes.texts(), QStringList { u"Are you sure you wish to leave this session?"_s });
    }

    // The session's table goes with its window; the next session starts
    // from the player's own details again.
    void clientLeavesAndTheNextSessionIsFresh()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        Peer &peer = peerOf(client);
        // While joined, the client sits in slot 1 and has the host's name, kHostName, in slot 0 of
        // its own table.
        QCOMPARE(peer.session.MyIndex, 1);
        QCOMPARE(peer.players.at(0).PlayerName, kHostName);

        client->boolForceClose = true;
        client->close();
        waitForPlayers(host, 1);
        QVERIFY(viewText(host).contains(u"Visitor has left the session."_s));
        flushDeletes();
        // A window made without a context builds its own session and table: it is not a host, has
        // MyIndex 0, and has slot 0 filled from stored details, which in this process are
        // kHostName's.
        QPointer<FrmSession> next = new FrmSession();
        QCOMPARE(next->endpoint().session().MyIndex, 0);
        QCOMPARE(next->endpoint().players().at(0).PlayerName, kHostName);
        QVERIFY(!next->endpoint().session().isHost);
        next->boolForceClose = true;
        next->close();
    }

    void sendToPlayers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("hostSees");
        QTest::addColumn<bool>("otherSees");
        QTest::newRow("to the other client") << u"Other"_s << false << true;
        QTest::newRow("to the host") << u"HostMan"_s << true << false;
    }

    // The sender picks one other player in the chooser. The sent line must reach only that player,
    // which a public line said afterwards proves.
    void sendToPlayers()
    {
        QFETCH(QString, target);
        QFETCH(bool, hostSees);
        QFETCH(bool, otherSees);
        FrmSession *host = openHost(1);
        FrmSession *sender = join(u"Sender"_s);
        QVERIFY(sender);
        FrmSession *other = join(u"^3Oth^4er"_s);
        QVERIFY(other);
        waitForPlayers(host, 3);
        QTRY_COMPARE(playerNames(sender).size(), 3);

        QTest::mouseClick(control<QPushButton>(sender, u"cmdSendTo"_s), Qt::LeftButton);
        auto *chooser = sender->findChild<FrmPlayerList *>(u"FrmPlayerList"_s);
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->windowTitle(), u"Velkor - Player List"_s);
        QListWidget *list = control<QListWidget>(chooser, u"lstPlayers"_s);
        // The chooser lists the other players but not the sender itself.
        QCOMPARE(playerNames(chooser), (QStringList { u"HostMan"_s, u"Other"_s }));
        QPushButton *send = control<QPushButton>(chooser, u"cmdSend"_s);
        // Send stays disabled until a row is selected. A second click on the same row deselects it
        // and disables Send again, and a third click selects it once more.
        QVERIFY(!send->isEnabled());
        const int row = playerNames(chooser).indexOf(target);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        QVERIFY(send->isEnabled());
        // Selected rows map to slots: row 0 is the host in slot 0, and row 1 is "Other", who
        // joined second, in slot 2.
        QCOMPARE(chooser->selectedSlots(), QList<int> { row == 0 ? 0 : 2 });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        QVERIFY(!send->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());

        chatBox(sender)->setPlainText(u"psst"_s);
        QTest::mouseClick(send, Qt::LeftButton);
        // Sending closes the chooser, empties the box and shows the line in the sender's own view
        // as a normal "says:" line.
        QVERIFY(!chooser->isVisible());
        QVERIFY(chatBox(sender)->toPlainText().isEmpty());
        QVERIFY(viewText(sender).contains(u"Sender says: \npsst\n"_s));

        // The one it went to has it before a public line follows; the
        // public line shows that the other one never got it.
        QTRY_VERIFY(viewText(hostSees ? host : other).contains(u"psst"_s));
        say(sender, u"public"_s);
        QTRY_VERIFY(viewText(host).contains(u"public"_s));
        QTRY_VERIFY(viewText(other).contains(u"public"_s));
        QCOMPARE(viewText(host).contains(u"psst"_s), hostSees);
        QCOMPARE(viewText(other).contains(u"psst"_s), otherSees);
    }

    void sendToClosesWithoutSending()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        QTest::mouseClick(control<QPushButton>(host, u"cmdSendTo"_s), Qt::LeftButton);
        auto *chooser = host->findChild<FrmPlayerList *>(u"FrmPlayerList"_s);
        QVERIFY(chooser);
        // The host lists every active player but itself.
        QCOMPARE(playerNames(chooser), QStringList { u"Visitor"_s });
        chatBox(host)->setPlainText(u"never sent"_s);
        // Closing the chooser keeps the typed text in the box and sends nothing.
        QTest::mouseClick(control<QPushButton>(chooser, u"cmdClose"_s), Qt::LeftButton);
        QVERIFY(!chooser->isVisible());
        QCOMPARE(chatBox(host)->toPlainText(), u"never sent"_s);
        QVERIFY(!viewText(host).contains(u"never sent"_s));
    }

    void hostOnlyWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("player details") << u"mnuViewPlayers"_s;
        QTest::newRow("player details button") << u"tbPlayerDetails"_s;
        QTest::newRow("server options") << u"mnuServerOptions"_s;
    }

    // Each of these actions, on a client, shows one error box and opens no window.
    void hostOnlyWindows()
    {
        QFETCH(QString, action);
        openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        MessageBoxRecorder boxes;
        control<QAction>(client, action)->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).text, u"Only the host can access this feature."_s);
        QCOMPARE(boxes.shown().at(0).title, u"Host Access Only"_s);
        QCOMPARE(boxes.shown().at(0).icon, msgbox::Icon::Error);
        QVERIFY(!client->findChild<FrmPlayerDetails *>());
        QVERIFY(!IsFormLoaded(u"FrmServerOptions"_s));
    }

    void playerDetailsOnHost()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"^2Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        control<QAction>(host, u"mnuViewPlayers"_s)->trigger();
        // The details window opens as a child of the host with the first row, the host, selected.
        auto *details = host->findChild<FrmPlayerDetails *>(u"FrmPlayerDetails"_s);
        QVERIFY(details);
        QCOMPARE(details->windowTitle(), u"Velkor - Session Players"_s);
        QCOMPARE(playerNames(details), (QStringList { u"HostMan"_s, u"Visitor"_s }));
        QListWidget *list = control<QListWidget>(details, u"lstPlayers"_s);
        QCOMPARE(list->currentRow(), 0);
        // The host's full name comes from the settings that init stored.
        QCOMPARE(control<QLineEdit>(details, u"txtFullName"_s)->text(), u"Host Full Name"_s);

        // Selecting the client's row shows the details its GetMyDetails lambda gave on the
        // client's side, which reached the host with the join.
        list->setCurrentRow(1);
        const auto text
            = [details](const QString &name) { return control<QLineEdit>(details, name)->text(); };
        QCOMPARE(text(u"txtFullName"_s), u"Full Visitor"_s);
        QCOMPARE(text(u"txtAge"_s), u"30"_s);
        QCOMPARE(text(u"txtEmail"_s), u"Visitor@example.org"_s);
        QCOMPARE(text(u"txtWebsite"_s), u"http://example.org/Visitor"_s);
        QCOMPARE(text(u"txtLocation"_s), tables::Countries(183));
        QCOMPARE(text(u"txtLocalIP"_s), u"192.168.1.20"_s);
        QCOMPARE(text(u"txtLocalPort"_s), u"23514"_s);
        QCOMPARE(text(u"txtIPAddress"_s), u"203.0.113.7"_s);
        QCOMPARE(text(u"txtPortNum"_s), u"23513"_s);
        QCOMPARE(control<QPlainTextEdit>(details, u"txtComments"_s)->toPlainText(),
                 u"likes pipebombs"_s);
        // The bandwidth field is hidden and the admin button disabled in this window.
        QVERIFY(!control<QLineEdit>(details, u"txtBandwidth"_s)->isVisibleTo(details));
        QVERIFY(!control<QPushButton>(details, u"cmdAdmin"_s)->isEnabled());
        QTest::mouseClick(control<QPushButton>(details, u"cmdOK"_s), Qt::LeftButton);
        QVERIFY(!details->isVisible());
    }

    // The first entry of the host's player menu kicks the selected player. It is enabled only for
    // rows that serve a connection.
    void kickPlayer()
    {
        FrmSession *host = openHost(1);
        FrmSession *client = join(u"Visitor"_s);
        QVERIFY(client);
        waitForPlayers(host, 2);
        QListWidget *list = control<QListWidget>(host, u"lstPlayers"_s);
        QMenu *menu = control<QMenu>(host, u"mnuPlayer"_s);
        QAction *kick = menu->actions().constFirst();
        QCOMPARE(kick->text(), u"Kick Player"_s);

        // The host's own entry serves no connection.
        list->setCurrentRow(0);
        // The right click both selects the row and opens the menu, so the menu's state matches the
        // clicked player.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->item(0)).center());
        QVERIFY(menu->isVisible());
        QVERIFY(!kick->isEnabled());
        menu->hide();

        list->setCurrentRow(1);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->item(1)).center());
        QVERIFY(menu->isVisible());
        QVERIFY(kick->isEnabled());
        kick->trigger();
        menu->hide();
        waitForPlayers(host, 1);
        // The kicked client is told the host ended the session, while the host keeps listening and
        // reports the player as having left.
        QTRY_VERIFY(viewText(client).contains(u"Host has ended the session."_s));
        QVERIFY(host->endpoint().listeningPort() != 0);
        QVERIFY(viewText(host).contains(u"Visitor has left the session."_s));

        // A client has no such menu.
        QMenu *clientMenu = control<QMenu>(client, u"mnuPlayer"_s);
        QListWidget *clientList = control<QListWidget>(client, u"lstPlayers"_s);
        clientList->setCurrentRow(0);
        // On a client a right click opens no menu.
        QTest::mouseClick(clientList->viewport(), Qt::RightButton, {},
                          clientList->visualItemRect(clientList->item(0)).center());
        QVERIFY(!clientMenu->isVisible());
    }

    void chatFont_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("points");
        QTest::addColumn<QColor>("textColour");
        // Style 3 is bold, 2 italic and 4 both. Colours are R + 256·G + 65536·B, so 255 is red,
        // 65280 = 255·256 is green and 16711680 = 255·65536 is blue.
        QTest::newRow("bold") << u"Courier New"_s << u"3"_s << u"12"_s << u"255"_s
                              << u"Courier New"_s << true << false << 12 << QColor(255, 0, 0);
        QTest::newRow("italic") << u"Arial"_s << u"2"_s << u"8"_s << u"65280"_s << u"Arial"_s
                                << false << true << 8 << QColor(0, 255, 0);
        QTest::newRow("bold italic") << u"Arial"_s << u"4"_s << u"14"_s << u"16711680"_s
                                     << u"Arial"_s << true << true << 14 << QColor(0, 0, 255);
        // A missing name, style 9, a size of "abc" and a colour of -5 fall back to Arial at 10
        // points in white, with neither bold nor italic.
        QTest::newRow("broken") << QString() << u"9"_s << u"abc"_s << u"-5"_s << u"Arial"_s << false
                                << false << 10 << QColor(255, 255, 255);
        // Control characters in the name, a size of 100000 and a colour beyond 24 bits fall back
        // the same way as the broken row.
        QTest::newRow("hostile") << u"Evil\x0b\x09Font"_s << u"x"_s << u"100000"_s
                                 << u"99999999999"_s << u"Arial"_s << false << false << 10
                                 << QColor(255, 255, 255);
    }

    void chatFont()
    {
        QFETCH(QString, name);
        QFETCH(QString, style);
        QFETCH(QString, size);
        QFETCH(QString, colour);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, points);
        QFETCH(QColor, textColour);
        // The settings are written before the host opens, because the window reads them when it is
        // built.
        WriteSetting(u"Session"_s, u"FontName"_s, name);
        WriteSetting(u"Session"_s, u"FontStyle"_s, style);
        WriteSetting(u"Session"_s, u"FontSize"_s, size);
        WriteSetting(u"Session"_s, u"FontColour"_s, colour);
        FrmSession *host = openHost(1);

        QPlainTextEdit *box = chatBox(host);
        QCOMPARE(box->font().family(), family);
        QCOMPARE(box->font().bold(), bold);
        QCOMPARE(box->font().italic(), italic);
        QCOMPARE(box->font().pointSize(), points);
        QCOMPARE(box->palette().color(QPalette::Text), textColour);
        // The box background is black whatever the settings say.
        QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::black));

        // PTFS packs the box's style with the text: colour number, family, points, bold and italic
        // as -1 or 0, a "0", then the text unchanged, colour codes included.
        const QStringList fields = FrmSession::PTFS(box, u"^0hi"_s).split(sep::StyleSep);
        QCOMPARE(fields,
                 (QStringList { QString::number(colourToNumber(textColour)), family,
                                QString::number(points), bold ? u"-1"_s : u"0"_s,
                                italic ? u"-1"_s : u"0"_s, u"0"_s, u"^0hi"_s }));

        // "^0" in the chat view is the player's own colour.
        say(host, u"^1red^0mine"_s);
        QTextEdit *view = control<QTextEdit>(host, u"rtbChat"_s);
        // The line ends with a break, so the last block is empty and the line sits in the block
        // before it.
        const QTextBlock last = view->document()->lastBlock().previous();
        QCOMPARE(last.text(), u"redmine"_s);
        QTextCursor cursor(last);
        // Position 5 puts the cursor after "redmi". charFormat reports the character before the
        // cursor, which lies in "mine", the part that "^0" gave the player's own colour.
        cursor.setPosition(last.position() + 5);
        QCOMPARE(cursor.charFormat().foreground().color(), textColour);
    }

    void customTextStyles()
    {
        FrmSession *host = openHost(2);
        const QString before = viewText(host);
        // Styles 4 and -1 add nothing. Style 3 adds the text without its codes, followed by a line
        // break.
        host->AddCustomText2(u"^3style four"_s, 4, true);
        host->AddCustomText2(u"style minus"_s, -1, true);
        QCOMPARE(viewText(host), before);
        host->AddCustomText2(u"^3style three"_s, 3, true);
        QCOMPARE(viewText(host).mid(before.size()), u"style three\n"_s);
    }

    void clientPortNotConfigured()
    {
        FrmSession *host = openHost(1);
        // Changing the port after hosting makes the states sent to the client name port 2, which
        // is not set up here.
        m_hostSession.CurrentPort = 2;
        MessageBoxRecorder boxes;
        auto peer = std::make_unique<Peer>();
        peer->name = u"Visitor"_s;
        JoinAttempt attempt(nullptr, peer->context());
        // Registered at once, because the client window keeps using this Peer until the deferred
        // deletes.
        m_peers.push_back(std::move(peer));
        QSignalSpy accepted(&attempt, &JoinAttempt::accepted);
        QVERIFY(attempt.start(u"127.0.0.1"_s, m_hostSession.VLPort, QString()));
        QVERIFY(accepted.wait(5000));
        QPointer<FrmSession> client = accepted.first().first().value<FrmSession *>();
        // The client is accepted first, then warns once and closes itself without the leave
        // question. The host drops back to one player.
        QTRY_VERIFY(!boxes.shown().isEmpty());
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).text,
                 u"The server you are trying to join is using "_s + tables::PortNames(2)
                     + u"\nand it is not configured for use on your machine.\n\n"
                       u"Please enter the main options to fix."_s);
        QCOMPARE(boxes.shown().at(0).title, u"Not Configured"_s);
        QCOMPARE(boxes.shown().at(0).icon, msgbox::Icon::Warning);
        // Closed without asking.
        flushDeletes();
        QVERIFY(client.isNull());
        waitForPlayers(host, 1);
    }

    void clientRefusedOrFailed_data()
    {
        QTest::addColumn<bool>("refusal");
        QTest::newRow("wrong password") << true;
        QTest::newRow("nobody listens") << false;
    }

    // A wrong password ends in refused, and nobody listening ends in failed. Either way no box is
    // shown and no client window is opened.
    void clientRefusedOrFailed()
    {
        QFETCH(bool, refusal);
        quint16 port = 0;
        if (refusal) {
            // The host expects "secret" while the attempt sends "SECRET", so only the case
            // differs, and that alone counts as a wrong password.
            openHost(1, u"secret"_s);
            port = m_hostSession.VLPort;
        } else {
            // The listener is destroyed at the end of this block, so nothing listens on the port
            // by the time the attempt starts.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        MessageBoxRecorder boxes;
        auto peer = std::make_unique<Peer>();
        peer->name = u"Visitor"_s;
        JoinAttempt attempt(nullptr, peer->context());
        m_peers.push_back(std::move(peer));
        QSignalSpy refused(&attempt, &JoinAttempt::refused);
        QSignalSpy failed(&attempt, &JoinAttempt::failed);
        QVERIFY(attempt.start(u"127.0.0.1"_s, port, u"SECRET"_s));
        // Only one of the two signals fires. It is polled because both arrive through the event
        // loop.
        QTRY_VERIFY(refused.count() + failed.count() > 0);
        QCOMPARE(refused.count(), refusal ? 1 : 0);
        QCOMPARE(failed.count(), refusal ? 0 : 1);
        if (refusal) {
            QCOMPARE(refused.at(0).at(0).value<SessionEndpoint::Refusal>(),
                     SessionEndpoint::Refusal::WrongPassword);
        }
        // Nothing to ask and no window: the attempt never got in.
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!attempt.connecting());
        flushDeletes();
        int windows = 0;
        // Counts the session windows still at top level after the deferred deletes.
        for (QWidget *window : QApplication::topLevelWidgets())
            windows += qobject_cast<FrmSession *>(window) != nullptr ? 1 : 0;
        QCOMPARE(windows, refusal ? 1 : 0); // the host's own, when there is one
    }

    void hostCannotJoin()
    {
        FrmSession *host = openHost(1);
        MessageBoxRecorder boxes;
        // An attempt with no context, while a host runs in this process, is refused at start with
        // an error box. The host keeps listening.
        JoinAttempt attempt(nullptr);
        QVERIFY(!attempt.start(u"127.0.0.1"_s, 8501, QString()));
        QCOMPARE(boxes.texts(), QStringList { u"You're a Host and cannot act as a Client!"_s });
        QCOMPARE(boxes.shown().at(0).title, u"Error"_s);
        QVERIFY(host->endpoint().listeningPort() != 0);
    }

    void hostTransferButton()
    {
        FrmSession *host = openHost(1);
        MessageBoxRecorder boxes;
        QAction *button = control<QAction>(host, u"tbFileTransfers"_s);
        QVERIFY(button->isEnabled());
        // The button is enabled but only reports that the viewer is not available.
        button->trigger();
        QCOMPARE(boxes.texts(),
                 QStringList { u"File Transfer viewer for uploads not available yet."_s });
        QCOMPARE(boxes.shown().at(0).title, u"Not Available"_s);
    }
    // The options button opens the options window on its first tab, and the about entry opens the
    // about window. cleanup closes both.
    void mainOptionsAndAbout()
    {
        FrmSession *host = openHost(2);
        control<QAction>(host, u"tbVelkorOptions"_s)->trigger();
        QWidget *options = FindForm(u"FrmOptions"_s);
        QVERIFY(options);
        QVERIFY(options->isVisible());
        QCOMPARE(control<QTabWidget>(options, u"vlTab"_s)->currentIndex(), 0);
        control<QAction>(host, u"mnuAbout"_s)->trigger();
        QWidget *about = FindForm(u"FrmAbout"_s);
        QVERIFY(about);
        QVERIFY(about->isVisible());
    }
};

// QTEST_MAIN creates the application object and runs every private slot above. The included moc
// output supplies the meta-object code that Q_OBJECT needs for a class declared in a .cpp file.
QTEST_MAIN(TestFrmSession)
#include "tst_frmsession.moc"
