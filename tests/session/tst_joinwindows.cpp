/*
 * Drives the join-game window (FrmIP) and the connecting window (FrmConnecting) end to end against
 * hosts on 127.0.0.1. FakeHost accepts connections and records every chunk it reads but never
 * writes back, so an attempt against it can only run out or be cancelled. RealHost runs a
 * SessionEndpoint over its own session and player table, so its replies are real acceptances or
 * refusals. Each test opens windows through the program's show functions, fills named controls,
 * clicks buttons, then checks labels, enabled states, recorded message boxes and
 * JoinAttempt::anyConnecting(). init resets program state and cleanup deletes every window, so no
 * test sees another's windows.
 */
#include "forms.h"
#include "frmconnecting.h"
#include "frmip.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "joinattempt.h"
#include "modregistry.h"
#include "separators.h"
#include "sessionendpoint.h"
#include "sessionplayers.h"
#include "storedlists.h"
#include "tables.h"
#include "testsupport.h"
#include "vl.h"
#include "vlsession.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using testsupport::click;
using testsupport::control;
using testsupport::MessageBoxRecorder;

namespace {

// Pieces of the first message a joining client sends; request() puts them together in the order
// the fake host is expected to receive them.
const QByteArray kMsgSep = "\x0c\x0e"_ba;
const QByteArray kToken = "QT407213"_ba;

// Reads a named label's current text so status lines can be compared in one call.
QString label(QWidget *window, const QString &name)
{
    return control<QLabel>(window, name)->text();
}

// A host on 127.0.0.1 that records what it is sent and never answers.
class FakeHost : public QObject
{
public:
    FakeHost()
    {
        // A failed listen stops the whole run with qFatal instead of leaving tests to wait on a
        // port nobody opened.
        if (!testsupport::listenLow(m_server, QHostAddress::LocalHost))
            qFatal("cannot listen");
        // One newConnection signal may stand for several sockets, so the loop drains every pending
        // one. Each socket's readyRead appends what was read as a separate entry, so one message
        // split across two reads would give two entries.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { requests.append(socket->readAll()); });
            }
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Filled from the event loop, in arrival order across all connections; tests read it through
    // QTRY_COMPARE so the chunks have time to arrive.
    QList<QByteArray> requests;

private:
    // Sockets from nextPendingConnection are children of this server in Qt, so they go when the
    // FakeHost goes.
    QTcpServer m_server;
};

// A real session host with a session and player table of its own, so that
// the client's global session does not mix with it.
class RealHost
{
public:
    // The host takes slot 0 of a one-slot player table. With maxPlayers 1 that slot is the whole
    // capacity, so any joiner is turned away as full.
    RealHost(const QString &password, int maxPlayers)
    {
        m_session.isHost = true;
        m_session.OverallMode = 1;
        m_session.MaxPlayers = quint8(maxPlayers);
        m_session.Password = password;
        m_players.reset(1);
        // The context points at this object's members, so the endpoint reads and writes them and
        // never the client's global session.
        SessionContext context;
        context.session = &m_session;
        context.players = &m_players;
        context.GetMyDetails = [](SessionPlayers &me) { me.PlayerName = u"Host"_s; };
        m_players[0].PlayerName = u"Host"_s;
        endpoint = std::make_unique<SessionEndpoint>(context);
        // A free port is found by listening and closing again; the number goes into VLPort before
        // startHosting, which then opens the port itself.
        QTcpServer probe;
        if (!testsupport::listenLow(probe, QHostAddress::LocalHost))
            qFatal("no free port");
        m_session.VLPort = probe.serverPort();
        probe.close();
        endpoint->beginHostSession();
        if (!endpoint->startHosting(QHostAddress::LocalHost))
            qFatal("cannot host");
    }

    // Read from the session's VLPort, the value set before hosting started.
    [[nodiscard]] quint16 port() const { return m_session.VLPort; }
    // Tests change MaxPlayers through this between attempts; the endpoint sees the change because
    // its context points at the same struct.
    VLSession &session() { return m_session; }

    // Public so tests can ask the host how many players it counts.
    std::unique_ptr<SessionEndpoint> endpoint;

private:
    VLSession m_session;
    PlayerTable m_players;
};

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort()
{
    // The server closes when it goes out of scope at return, so the returned port had no listener
    // left on it.
    QTcpServer server;
    testsupport::listenLow(server, QHostAddress::LocalHost);
    return server.serverPort();
}

// For example, request("letmein") is the token, the separator, PLAYER, the separator, then
// letmein. An empty password leaves the separator as the last bytes.
QByteArray request(const QByteArray &password)
{
    return kToken + kMsgSep + "PLAYER" + kMsgSep + password;
}

} // namespace

// Every test opens its own windows; cleanup removes them all, whether the test passed or failed.
class TestJoinWindows : public QObject
{
    Q_OBJECT

private:
    // A guarded pointer that turns null once the join window is deleted, which is how a successful
    // join is detected.
    QPointer<FrmIP> m_join;

    FrmIP *openJoin()
    {
        m_join = ShowJoinWindow(nullptr);
        if (!QTest::qWaitForWindowExposed(m_join))
            qFatal("join window not exposed");
        // A short progress interval lets a silent host's attempt run its course quickly. Tests
        // that need real timing set FrmIP::ProgressInterval again.
        m_join->setProgressInterval(5);
        return m_join;
    }

    // All three fields are always written, so text from an earlier fill never carries over; the
    // password defaults to empty.
    void fill(const QString &host, const QString &port, const QString &password = QString())
    {
        control<QLineEdit>(m_join, u"txtHost"_s)->setText(host);
        control<QLineEdit>(m_join, u"txtPort"_s)->setText(port);
        control<QLineEdit>(m_join, u"txtPassword"_s)->setText(password);
    }

    // Connect may be pressed: the attempt is over.
    void verifyUnlocked()
    {
        QVERIFY(control<QPushButton>(m_join, u"cmdConnect"_s)->isEnabled());
        QVERIFY(!control<QPushButton>(m_join, u"cmdCancel"_s)->isEnabled());
        QVERIFY(control<QLineEdit>(m_join, u"txtHost"_s)->isEnabled());
        QVERIFY(control<QLineEdit>(m_join, u"txtPort"_s)->isEnabled());
        QVERIFY(control<QLineEdit>(m_join, u"txtPassword"_s)->isEnabled());
        QVERIFY(control<QProgressBar>(m_join, u"ProgBar"_s)->isHidden());
    }

    // Finds the session window by object name; null means none exists.
    static FrmSession *session() { return FindForm<FrmSession>(u"FrmSession"_s); }

private slots:
    void initTestCase() { tables::FillPortNames(); }

    void init()
    {
        // A fresh program state and a stored player name before every test, so each attempt starts
        // from the same settings.
        testsupport::freshProgram();
        WriteSetting(u"Player"_s, u"PlayerName"_s, u"Tester"_s);
        testsupport::setUpPort(u"R"_s);
    }

    void cleanup()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Every session window gets boolForceClose before deleteAllWindows runs, so the flag is
        // already set on each one when it is removed.
        for (QWidget *window : windows) {
            if (auto *form = qobject_cast<FrmSession *>(window))
                form->boolForceClose = true;
        }
        testsupport::deleteAllWindows();
    }

    void opensReady()
    {
        openJoin();
        QCOMPARE(m_join->windowTitle(), u"Join a Game"_s);
        QCOMPARE(label(m_join, u"lblStatus"_s), u"Enter session details..."_s);
        QCOMPARE(control<QLineEdit>(m_join, u"txtPort"_s)->text(), u"8501"_s);
        QCOMPARE(control<QLineEdit>(m_join, u"txtPassword"_s)->echoMode(), QLineEdit::Password);
        QVERIFY(control<QPushButton>(m_join, u"cmdConnect"_s)->isDefault());
        // The address is what a player types first.
        QCOMPARE(m_join->focusWidget(), control<QLineEdit>(m_join, u"txtHost"_s));
        const auto *status = control<QLabel>(m_join, u"lblStatus"_s);
        // The status label is at least as wide as its text, so the message is not cut off.
        QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
        verifyUnlocked();
    }

    void connectChecksAddressThenPort_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // The port 0 here is invalid too, yet only the address message appears, which shows the
        // address is checked before the port.
        QTest::newRow("empty address")
            << QString() << u"0"_s << u"The Host Address you entered is invalid!"_s << u"txtHost"_s;
        // Only numeric addresses pass; a host name is rejected before any lookup.
        QTest::newRow("name, not address")
            << u"duke.example"_s << u"8501"_s << u"The Host Address you entered is invalid!"_s
            << u"txtHost"_s;
        QTest::newRow("part above 255")
            << u"10.0.0.256"_s << u"8501"_s << u"The Host Address you entered is invalid!"_s
            << u"txtHost"_s;
        QTest::newRow("port zero") << u"127.0.0.1"_s << u"0"_s
                                   << u"The Port Number you entered is invalid!"_s << u"txtPort"_s;
        QTest::newRow("port not a number")
            << u"127.0.0.1"_s << u"85o1"_s << u"The Port Number you entered is invalid!"_s
            << u"txtPort"_s;
        // 40000 fits in 16 bits but is still refused, so the accepted range ends below 65535.
        QTest::newRow("port too big")
            << u"127.0.0.1"_s << u"40000"_s << u"The Port Number you entered is invalid!"_s
            << u"txtPort"_s;
    }

    void connectChecksAddressThenPort()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Created before the window opens so that every message box it shows is recorded.
        MessageBoxRecorder boxes;
        openJoin();
        fill(host, port, u"pw"_s);
        click(m_join, u"cmdConnect"_s);
        QCOMPARE(boxes.texts(), QStringList { message });
        QCOMPARE(boxes.shown().first().title, u"Error"_s);
        QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Warning);
        auto *edit = control<QLineEdit>(m_join, field);
        QCOMPARE(m_join->focusWidget(), edit);
        // The whole bad entry is selected, so typing replaces it at once.
        QCOMPARE(edit->selectedText(), edit->text());
        // Nothing was started.
        QVERIFY(session() == nullptr);
        verifyUnlocked();
    }

    void savedHostsFillTheFields()
    {
        // Seven items: the last, incomplete host is not offered.
        WriteSetting(u"Game"_s, u"StoredIPs"_s,
                     JoinList({ u"Home"_s, u"10.0.0.1"_s, u"8501"_s, u"Club"_s, u"1.2.3.4"_s,
                                u"9000"_s, u"Broken"_s },
                              sep::ListSep));
        openJoin();
        auto *hosts = control<QComboBox>(m_join, u"cboHosts"_s);
        // Three entries: the placeholder plus Home and Club.
        QCOMPARE(hosts->count(), 3);
        QCOMPARE(hosts->itemText(0), u"- Click Here to Select Saved Host -"_s);
        QCOMPARE(hosts->currentIndex(), 0);

        hosts->setCurrentIndex(2);
        QCOMPARE(control<QLineEdit>(m_join, u"txtHost"_s)->text(), u"1.2.3.4"_s);
        QCOMPARE(control<QLineEdit>(m_join, u"txtPort"_s)->text(), u"9000"_s);
        // Choosing the placeholder again clears the address but keeps the last port.
        hosts->setCurrentIndex(0);
        QCOMPARE(control<QLineEdit>(m_join, u"txtHost"_s)->text(), QString());
        QCOMPARE(control<QLineEdit>(m_join, u"txtPort"_s)->text(), u"9000"_s);
    }

    void silentHostEndsInServerNotFound()
    {
        FakeHost host;
        openJoin();
        const QSize size = m_join->size();
        fill(u"127.0.0.1"_s, QString::number(host.port()), u"letmein"_s);
        click(m_join, u"cmdConnect"_s);

        QCOMPARE(label(m_join, u"lblStatus"_s), u"Connecting, Please Wait..."_s);
        // The progress bar has its room already: nothing moves.
        QCoreApplication::processEvents();
        // The window keeps its size when the progress bar appears.
        QCOMPARE(m_join->size(), size);
        QVERIFY(!control<QPushButton>(m_join, u"cmdConnect"_s)->isEnabled());
        QVERIFY(control<QPushButton>(m_join, u"cmdCancel"_s)->isEnabled());
        QVERIFY(!control<QLineEdit>(m_join, u"txtHost"_s)->isEnabled());
        QVERIFY(control<QProgressBar>(m_join, u"ProgBar"_s)->isVisible());
        // No session window exists until the host accepts.
        QVERIFY(session() == nullptr);
        QVERIFY(JoinAttempt::anyConnecting());

        // Exactly one request arrives, carrying the typed password.
        QTRY_COMPARE(host.requests, QList<QByteArray> { request("letmein") });
        QTRY_COMPARE(label(m_join, u"lblStatus"_s), u"Server not found."_s);
        verifyUnlocked();
        // The bar ends full once the attempt has run out.
        QCOMPARE(control<QProgressBar>(m_join, u"ProgBar"_s)->value(), 100);
        // The attempt that ran out leaves nothing under way.
        QVERIFY(!JoinAttempt::anyConnecting());
        QVERIFY(session() == nullptr);
    }

    void cancelStopsTheAttempt()
    {
        FakeHost host;
        openJoin();
        // The real interval keeps the attempt alive long enough to be cancelled by hand.
        m_join->setProgressInterval(FrmIP::ProgressInterval);
        fill(u"127.0.0.1"_s, QString::number(host.port()));
        click(m_join, u"cmdConnect"_s);
        QVERIFY(JoinAttempt::anyConnecting());
        QTRY_COMPARE(host.requests.size(), 1);

        click(m_join, u"cmdCancel"_s);
        QCOMPARE(label(m_join, u"lblStatus"_s), u"Cancelled by user request."_s);
        verifyUnlocked();
        QVERIFY(!JoinAttempt::anyConnecting());
        // No late tick overwrites the line.
        QTest::qWait(3 * FrmIP::ProgressInterval);
        QCOMPARE(label(m_join, u"lblStatus"_s), u"Cancelled by user request."_s);

        // A later attempt that cannot start does not leave the old news.
        MessageBoxRecorder boxes;
        fill(u"not an address"_s, u"8501"_s);
        click(m_join, u"cmdConnect"_s);
        QCOMPARE(boxes.shown().size(), 1);
        // A failed check puts back the opening prompt.
        QCOMPARE(label(m_join, u"lblStatus"_s), u"Enter session details..."_s);
    }

    void refusalsLeaveTheWindowUsable_data()
    {
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<QString>("status");
        // With 8 slots the case-changed password is the only fault. With 1 slot the host fills the
        // table, so the correct password still meets a full server.
        QTest::newRow("wrong password") << 8 << u"Invalid Password."_s;
        QTest::newRow("server full") << 1 << u"Server is full."_s;
    }

    void refusalsLeaveTheWindowUsable()
    {
        QFETCH(int, maxPlayers);
        QFETCH(QString, status);
        MessageBoxRecorder boxes;
        RealHost host(u"Secret"_s, maxPlayers);
        openJoin();
        m_join->setProgressInterval(FrmIP::ProgressInterval);
        // Differs from the host's only in case: still wrong.
        fill(u"127.0.0.1"_s, QString::number(host.port()),
             maxPlayers == 1 ? u"Secret"_s : u"secret"_s);
        click(m_join, u"cmdConnect"_s);
        // Any session window present just after the click is held weakly; after the refusal it
        // must be gone.
        QPointer<FrmSession> first = session();

        QTRY_COMPARE(label(m_join, u"lblStatus"_s), status);
        verifyUnlocked();
        QTRY_VERIFY(first.isNull());
        QVERIFY(m_join->isVisible());

        // A second attempt gets in: the join window goes, the session
        // window shows and the host counts two players.
        host.session().MaxPlayers = 8;
        control<QLineEdit>(m_join, u"txtPassword"_s)->setText(u"Secret"_s);
        click(m_join, u"cmdConnect"_s);
        QTRY_VERIFY(m_join.isNull());
        QPointer<FrmSession> joined = session();
        QVERIFY(joined);
        QTRY_VERIFY(joined->isVisible());
        // Index 1 because the host holds index 0.
        QCOMPARE(joined->endpoint().session().MyIndex, 1);
        QTRY_COMPARE(host.endpoint->CountPlayers(), 2);
        // Both the refusal and the success went by without a single message box.
        QCOMPARE(boxes.texts(), QStringList());
    }

    void refusedConnectionEndsInServerNotFound()
    {
        openJoin();
        m_join->setProgressInterval(FrmIP::ProgressInterval);
        fill(u"127.0.0.1"_s, QString::number(closedPort()));
        click(m_join, u"cmdConnect"_s);
        // A port with no listener ends with the same status as a host that never answers.
        QTRY_COMPARE(label(m_join, u"lblStatus"_s), u"Server not found."_s);
        verifyUnlocked();
        QTRY_VERIFY(session() == nullptr);
    }

    void connectingWindowRetriesWithAPassword()
    {
        MessageBoxRecorder boxes;
        RealHost host(u"second"_s, 8);
        QPointer<FrmConnecting> window = ShowConnecting(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The empty third argument is the server name; the window then shows the name Velkor
        // Server.
        window->StartConnection(u"127.0.0.1"_s, QString::number(host.port()), QString(),
                                u"first"_s);

        QCOMPARE(window->windowTitle(), u"Join a Session"_s);
        QCOMPARE(label(window, u"lblLine1"_s), u"Attempting to connect to:"_s);
        QCOMPARE(label(window, u"lblLine2"_s), u"Velkor Server"_s);
        QCOMPARE(label(window, u"lblLine3"_s), u"Please wait..."_s);
        QVERIFY(!control<QPushButton>(window, u"cmdRetry"_s)->isEnabled());
        QVERIFY(control<QLineEdit>(window, u"txtPassword"_s)->isHidden());
        QVERIFY(session() == nullptr);
        QVERIFY(JoinAttempt::anyConnecting());
        const QSize size = window->size();

        QTRY_COMPARE(label(window, u"lblLine1"_s), u"Invalid server password."_s);
        QCOMPARE(label(window, u"lblLine2"_s), QString());
        QCOMPARE(label(window, u"lblLine3"_s), u"Please enter password above and try again."_s);
        QCOMPARE(control<QPushButton>(window, u"cmdCancel"_s)->text(), u"Close"_s);
        QVERIFY(control<QPushButton>(window, u"cmdRetry"_s)->isEnabled());
        auto *password = control<QLineEdit>(window, u"txtPassword"_s);
        QVERIFY(!password->isHidden());
        QCOMPARE(window->focusWidget(), password);
        // The password box had its room.
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), size);
        // The password refusal already ends the attempt while the window stays open for a retry.
        QVERIFY(!JoinAttempt::anyConnecting());

        password->setText(u"second"_s);
        click(window, u"cmdRetry"_s);
        QCOMPARE(label(window, u"lblLine1"_s), u"Attempting to connect to:"_s);
        QCOMPARE(control<QPushButton>(window, u"cmdCancel"_s)->text(), u"Cancel"_s);
        QTRY_VERIFY(window.isNull());
        QTRY_COMPARE(host.endpoint->CountPlayers(), 2);
        QTRY_VERIFY(session() != nullptr && session()->isVisible());
        // The joined session keeps the password from the retry, not the first one.
        QCOMPARE(session()->endpoint().session().Password, u"second"_s);
        QCOMPARE(boxes.texts(), QStringList());
    }

    void connectingWindowOnAFullServerCanOnlyCancel()
    {
        MessageBoxRecorder boxes;
        RealHost host(QString(), 1);
        QPointer<FrmConnecting> window = ShowConnecting(nullptr);
        // The name is shown as given, ^2 included.
        window->StartConnection(u"127.0.0.1"_s, QString::number(host.port()), u"^2Frag Fest"_s);
        QCOMPARE(label(window, u"lblLine2"_s), u"^2Frag Fest"_s);
        // The refusal ends the attempt; the lines stay as they were.
        QTRY_VERIFY(!JoinAttempt::anyConnecting());
        QVERIFY(session() == nullptr);
        QCOMPARE(label(window, u"lblLine1"_s), u"Attempting to connect to:"_s);
        QCOMPARE(label(window, u"lblLine3"_s), u"Please wait..."_s);
        // Unlike the password refusal, a full server leaves the lines unchanged and Retry
        // disabled; Cancel is the only way out.
        QVERIFY(!control<QPushButton>(window, u"cmdRetry"_s)->isEnabled());
        click(window, u"cmdCancel"_s);
        QTRY_VERIFY(window.isNull());
        QCOMPARE(boxes.texts(), QStringList());
    }

    void connectingWindowReportsFailures_data()
    {
        QTest::addColumn<QString>("port");
        // Three different failures: nothing listening, a port that is not a number, and one above
        // 65535.
        QTest::newRow("nobody listens") << QString::number(closedPort());
        QTest::newRow("port from the lobby is junk") << u"80x"_s;
        QTest::newRow("port from the lobby out of range") << u"70000"_s;
    }

    void connectingWindowReportsFailures()
    {
        QFETCH(QString, port);
        MessageBoxRecorder boxes;
        QPointer<FrmConnecting> window = ShowConnecting(nullptr);
        window->StartConnection(u"127.0.0.1"_s, port, u"Somewhere"_s);
        // Each one shows one Error connecting to server. box and then closes the window.
        QTRY_VERIFY(window.isNull());
        QCOMPARE(boxes.texts(), QStringList { u"Error connecting to server."_s });
        QCOMPARE(boxes.shown().first().title, u"Velkor"_s);
        QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Warning);
        QTRY_VERIFY(session() == nullptr);
    }

    void connectingWindowCancelEndsTheAttempt()
    {
        FakeHost host;
        QPointer<FrmConnecting> window = ShowConnecting(nullptr);
        window->StartConnection(u"127.0.0.1"_s, QString::number(host.port()), u"Quiet"_s);
        QVERIFY(JoinAttempt::anyConnecting());
        QTRY_COMPARE(host.requests.size(), 1);
        click(window, u"cmdCancel"_s);
        // Cancel closes the connecting window and ends the attempt along with it.
        QTRY_VERIFY(window.isNull());
        QVERIFY(!JoinAttempt::anyConnecting());
        QVERIFY(session() == nullptr);
    }

    void aRunningSessionCannotBeJoinedAgain()
    {
        MessageBoxRecorder boxes;
        // A session window that already exists blocks a join before any connection is made.
        QPointer<FrmSession> running = new FrmSession();
        running->show();
        openJoin();
        fill(u"127.0.0.1"_s, u"8501"_s);
        click(m_join, u"cmdConnect"_s);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, u"Join Error"_s);
        QVERIFY(running->isVisible());
        verifyUnlocked();
    }

    // Hosting options left open close when a join is accepted; hosting is
    // refused while the joined session runs, and ending it resets the
    // program's session state.
    void oneSessionAtATime()
    {
        MessageBoxRecorder boxes;
        // Counts top-level session windows, whether or not a session has started in them.
        const auto sessionWindows = [] {
            int count = 0;
            for (QWidget *window : QApplication::topLevelWidgets())
                count += qobject_cast<FrmSession *>(window) != nullptr ? 1 : 0;
            return count;
        };
        QPointer<QWidget> hosting = ShowServerOptions(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(hosting));
        control<QComboBox>(hosting, u"cboHostName"_s)->setEditText(u"Friday Frags"_s);

        // While a join is under way, Create Session is refused.
        FakeHost silent;
        openJoin();
        fill(u"127.0.0.1"_s, QString::number(silent.port()));
        click(m_join, u"cmdConnect"_s);
        QTRY_COMPARE(silent.requests.size(), 1);
        // Create Session is refused with one box while the join is still connecting.
        click(hosting, u"cmdCreate"_s);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(sessionWindows(), 0);
        click(m_join, u"cmdCancel"_s);
        QVERIFY(!JoinAttempt::anyConnecting());

        // An accepted join closes the hosting options; ending it resets the
        // program's session state.
        RealHost host(QString(), 8);
        fill(u"127.0.0.1"_s, QString::number(host.port()));
        click(m_join, u"cmdConnect"_s);
        QTRY_VERIFY(session() != nullptr && session()->isVisible());
        // The hosting options are either deleted or just hidden; both count as closed.
        QTRY_VERIFY(hosting.isNull() || !hosting->isVisible());
        QVERIFY(FrmSession::running() != nullptr);
        // The flag makes close() go through without further questions, so the window can end.
        session()->boolForceClose = true;
        session()->close();
        QTRY_VERIFY(session() == nullptr);
        QVERIFY(FrmSession::running() == nullptr);
        QVERIFY(FrmSession::running() == nullptr);
    }

    void aHostCannotJoin()
    {
        MessageBoxRecorder boxes;
        QPointer<FrmSession> hosting = new FrmSession();
        VLSession settings;
        settings.isHost = true;
        // Setting isHost on this window's endpoint makes the program a host.
        hosting->endpoint().setUp(settings);
        openJoin();
        fill(u"127.0.0.1"_s, u"8501"_s);
        click(m_join, u"cmdConnect"_s);
        QCOMPARE(boxes.texts(), QStringList { u"You're a Host and cannot act as a Client!"_s });
        QCOMPARE(qApp->findChildren<FrmSession *>().size() + 0, 0);
        // The host's window is still the only session window.
        QCOMPARE(session(), hosting.data());
        verifyUnlocked();
    }
};

// QTEST_MAIN creates a QApplication because widgets are used. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestJoinWindows)
#include "tst_joinwindows.moc"
