/*
 * Drives the hosting-options window through creating a session, updating a running one and
 * choosing a lobby to be listed on. A fake lobby source stands in for the master-server list: each
 * choice gets its own FakeLobby, and refreshes complete at once. Some tests open real sessions on
 * free local ports and connect raw TCP clients to check what the host sends. Others build a
 * non-listening session window first and open the options over it, which switches the form from
 * Create to Update. Message boxes are recorded instead of shown, so error text, title, icon and
 * parent can be compared.
 */
#include "fakelobby.h"
#include "forms.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "lobbysource.h"
#include "modregistry.h"
#include "mscodec.h"
#include "sessioncodec.h"
#include "sessionplayers.h"
#include "tables.h"
#include "testsupport.h"
#include "vl.h"
#include "vlsession.h"
#include "wiretext.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using testsupport::click;
using testsupport::control;
using testsupport::MessageBoxRecorder;

namespace {

// Returns every item text in index order, so a combo's contents compare in one step.
QStringList items(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Listens on a low port, returns its number and releases it when the server goes out of scope, so
// the form can listen there afterwards.
quint16 freePort()
{
    QTcpServer server;
    testsupport::listenLow(server, QHostAddress::AnyIPv4);
    return server.serverPort();
}

using testsupport::FakeLobby;

// The lobbies the hosting options list, each a FakeLobby, and the refreshes
// asked for.
struct Lobbies
{
    // Keyed by lobby UID. Each FakeLobby sits behind a unique_ptr, so it does not move while the
    // map changes.
    std::map<qint16, std::unique_ptr<FakeLobby>> lobbies;
    // Counts refresh requests; each one finishes at once.
    int refreshes = 0;
};

// The find and refresh lambdas hold a reference to plugged, so the Lobbies object must outlive the
// source. init and cleanup clear the source for that reason.
void plugLobbies(Lobbies &plugged, const QList<LobbyChoice> &choices)
{
    for (const LobbyChoice &choice : choices)
        plugged.lobbies[choice.UID] = std::make_unique<FakeLobby>();
    LobbySource source;
    source.lobbies = [choices] { return choices; };
    source.find = [&plugged, choices](qint16 uid) -> std::optional<VLLobbies> {
        for (const LobbyChoice &choice : choices) {
            if (choice.UID != uid)
                continue;
            VLLobbies lobby;
            lobby.Active = true;
            lobby.UID = uid;
            lobby.IPAddress = u"127.0.0.1"_s;
            // at() finds every UID in choices, because the loop above made a FakeLobby for each
            // one.
            lobby.PortNumber = plugged.lobbies.at(uid)->port();
            lobby.LobbyName = choice.Name;
            return lobby;
        }
        return std::nullopt;
    };
    // Calls done before returning, so the form's refresh completes inside the click.
    source.refresh = [&plugged](std::function<void()> done) {
        ++plugged.refreshes;
        done();
    };
    setLobbySource(std::move(source));
}

} // namespace

class TestServerOptions : public QObject
{
    Q_OBJECT

private:
    QPointer<FrmServerOptions> m_window;

    FrmServerOptions *open()
    {
        m_window = ShowServerOptions(nullptr);
        if (!QTest::qWaitForWindowExposed(m_window))
            qFatal("server options not exposed");
        return m_window;
    }

    // Looks up a combo on the current options window by object name.
    QComboBox *combo(const QString &name) { return control<QComboBox>(m_window, name); }

    VLSession m_session;
    PlayerTable m_players;

    // A running host session of three players, in a window that does not
    // listen; when advertised, listed on its lobby as "<lobby>-0".
    void runningSession(bool advertise, qint16 lobby, Lobbies *plugged = nullptr)
    {
        m_session = VLSession();
        m_players.reset(1);
        SessionContext context;
        context.session = &m_session;
        context.players = &m_players;
        new FrmSession(context);
        QVERIFY(FrmSession::running() != nullptr);
        // The settings below are filled in after the window exists, and the options form reads
        // them from the running session.
        VL::instance().NetworkType = 1;
        VLSession &session = m_session;
        session.isHost = true;
        session.OverallMode = 1;
        session.HostName = u"Running"_s;
        session.CurrentPort = 1;
        session.MaxPlayers = 6;
        session.VLPort = 9100;
        session.Password = u"pw"_s;
        session.LobbyUID = lobby;
        m_players.ensureSize(8);
        m_players[0].IsActive = true;
        m_players[1].IsActive = true;
        m_players[3].IsActive = true;
        if (!advertise)
            return;
        FrmSession::running()->StartLobbyReporting(false);
        FakeLobby &listing = *plugged->lobbies.at(lobby);
        QCOMPARE(listing.received(), QStringList { u"reqhost"_s });
        // For lobby 9 this gives "9-0", the ID the fake lobby's reply assigns to the listing.
        const QString uid = QString::number(lobby) + u"-0"_s;
        listing.send(ms::Command::ReqHostOk, { uid, QString::number(lobby) });
        QTRY_VERIFY(session.Advertise);
        QCOMPARE(session.MyUID, uid);
        QVERIFY(listing.received().first().startsWith(u"fulldetails "_s + uid));
    }

private slots:
    void initTestCase() { tables::FillPortNames(); }

    void init()
    {
        testsupport::freshProgram();
        setLobbySource({});
    }

    void cleanup()
    {
        // Every session window gets the force-close flag before deleteAllWindows, including
        // windows made by Create.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<FrmSession *>(window))
                form->boolForceClose = true;
        }
        testsupport::deleteAllWindows();
        setLobbySource({});
    }

    void opensWithDefaults()
    {
        // Sets up a game port, so Create can pass that check.
        testsupport::setUpPort(u"R"_s);
        WriteSetting(u"Game"_s, u"DefaultPort"_s, u"1"_s);
        open();
        QCOMPARE(m_window->windowTitle(), u"Velkor - Server and Hosting Options"_s);
        QCOMPARE(combo(u"cboSessionType"_s)->currentText(), u"Game"_s);
        QVERIFY(!combo(u"cboSessionType"_s)->isEnabled());
        QCOMPARE(combo(u"cboNetworkMode"_s)->currentText(), u"Internet"_s);
        QVERIFY(!combo(u"cboNetworkMode"_s)->isEnabled());
        QCOMPARE(items(combo(u"cboMaxConnections"_s)), QStringList { u"N/A"_s });
        QCOMPARE(control<QLineEdit>(m_window, u"txtPort"_s)->text(), u"8501"_s);
        QCOMPARE(items(combo(u"cboDukePort"_s)),
                 (QStringList { u"O - Mordane Port"_s, u"\u00D8 - JFDuke3D Port"_s,
                                u"\u00D8 - EDuke32"_s, u"\u00D8 - xDuke's Port"_s }));
        QCOMPARE(combo(u"cboDukePort"_s)->currentIndex(), 0);
        QCOMPARE(items(combo(u"cboMaxPlayers"_s)),
                 (QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s }));
        // The player limit offers 1 to 8 and starts at 4.
        QCOMPARE(combo(u"cboMaxPlayers"_s)->currentText(), u"4"_s);
        QVERIFY(control<QPushButton>(m_window, u"cmdCreate"_s)->isDefault());
        QVERIFY(control<QPushButton>(m_window, u"cmdUpdate"_s)->isHidden());
        QVERIFY(control<QLabel>(m_window, u"lblNote"_s)->isVisible());
    }

    void withoutLobbiesAdvertisingIsOff()
    {
        open();
        QCOMPARE(items(combo(u"cboLobbies"_s)), QStringList { u"No Lobbies found"_s });
        QCOMPARE(combo(u"cboAdvertise"_s)->currentText(), u"No"_s);
        QVERIFY(!combo(u"cboAdvertise"_s)->isEnabled());
        QVERIFY(!combo(u"cboLobbies"_s)->isEnabled());
        // Refresh finds none again; Reset does not bring "Yes" back.
        click(m_window, u"cmdRefresh"_s);
        // Neither Refresh nor Reset can enable advertising while no lobby is known.
        click(m_window, u"cmdReset"_s);
        QCOMPARE(combo(u"cboAdvertise"_s)->currentText(), u"No"_s);
        QVERIFY(!combo(u"cboAdvertise"_s)->isEnabled());
    }

    void lobbiesFromTheSourceCanBeChosen()
    {
        Lobbies log;
        // The lobby name with tags is listed as written.
        plugLobbies(log, { { 4, u"North"_s }, { 9, u"<b>South</b>"_s } });
        open();
        QCOMPARE(items(combo(u"cboLobbies"_s)), (QStringList { u"North"_s, u"<b>South</b>"_s }));
        QCOMPARE(combo(u"cboAdvertise"_s)->currentText(), u"Yes"_s);
        QVERIFY(combo(u"cboAdvertise"_s)->isEnabled());
        QVERIFY(combo(u"cboLobbies"_s)->isEnabled());
        // Index 1 is "No", which disables the lobby choice; index 0 turns it back on.
        combo(u"cboAdvertise"_s)->setCurrentIndex(1);
        QVERIFY(!combo(u"cboLobbies"_s)->isEnabled());
        combo(u"cboAdvertise"_s)->setCurrentIndex(0);
        click(m_window, u"cmdRefresh"_s);
        // The source's refresh ran once, and the button is usable again because the refresh
        // completed synchronously.
        QCOMPARE(log.refreshes, 1);
        QVERIFY(control<QPushButton>(m_window, u"cmdRefresh"_s)->isEnabled());
    }

    // "bad port, no name" has two faults but reports only the port, so the port is checked before
    // the name. The game port is checked last: "game port not set up" has a valid port and name.
    void createChecksInOrder_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("portSetUp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        // The port number is looked at before the name and the game port.
        QTest::newRow("bad port, no name")
            << u"0"_s << QString() << false << u"Port number enter is invalid!"_s << u"Velkor"_s;
        QTest::newRow("port not a number")
            << u"8x01"_s << u"Named"_s << true << u"Port number enter is invalid!"_s << u"Velkor"_s;
        QTest::newRow("no name") << u"8501"_s << QString() << false
                                 << u"Please enter a server name!"_s << u"Error"_s;
        QTest::newRow("game port not set up")
            << u"8501"_s << u"Named"_s << false
            << u"Mordane Port has not been configured yet. Please configure in the main options first."_s
            << u"Not Configured"_s;
    }

    void createChecksInOrder()
    {
        QFETCH(QString, port);
        QFETCH(QString, name);
        QFETCH(bool, portSetUp);
        QFETCH(QString, message);
        QFETCH(QString, title);
        if (portSetUp)
            testsupport::setUpPort(u"R"_s);
        MessageBoxRecorder boxes;
        open();
        control<QLineEdit>(m_window, u"txtPort"_s)->setText(port);
        combo(u"cboHostName"_s)->setEditText(name);
        click(m_window, u"cmdCreate"_s);
        QCOMPARE(boxes.texts(), QStringList { message });
        QCOMPARE(boxes.shown().first().title, title);
        // The icon is not checked for the Not Configured message.
        if (title != u"Not Configured")
            QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Error);
        if (message.startsWith(u"Port"))
            QCOMPARE(m_window->focusWidget(), control<QLineEdit>(m_window, u"txtPort"_s));
        // Nothing stored, nothing started.
        QVERIFY(m_window->isVisible());
        // A refused Create leaves no running session, no session window and no stored host name.
        QVERIFY(FrmSession::running() == nullptr);
        QCOMPARE(ReadSetting(u"Session"_s, u"HostName"_s), QString());
        QVERIFY(FindForm<FrmSession>(u"FrmSession"_s) == nullptr);
    }

    void noSavedNameLeavesTheNameEmpty()
    {
        open();
        QCOMPARE(combo(u"cboHostName"_s)->currentText(), QString());
    }

    void storedNameOrFirstSavedName()
    {
        // Written as raw text instead of through JoinList; the form must read it as the two names
        // below.
        WriteSetting(u"Session"_s, u"HostNames"_s,
                     u"Alpha\x0e\x0f"
                     u"Bravo"_s);
        open();
        QCOMPARE(items(combo(u"cboHostName"_s)), (QStringList { u"Alpha"_s, u"Bravo"_s }));
        QCOMPARE(combo(u"cboHostName"_s)->currentText(), u"Alpha"_s);
        // After reopening, the last used name takes precedence over the first saved name.
        m_window->close();
        WriteSetting(u"Session"_s, u"HostName"_s, u"Last Used"_s);
        open();
        QCOMPARE(combo(u"cboHostName"_s)->currentText(), u"Last Used"_s);
    }

    void createSessionHostsOnTheChosenPort()
    {
        testsupport::setUpPort(u"R"_s);
        open();
        const quint16 port = freePort();
        control<QLineEdit>(m_window, u"txtPort"_s)->setText(QString::number(port));
        combo(u"cboHostName"_s)->setEditText(u"Friday Frags"_s);
        // Index 5 holds "6", which the session takes as MaxPlayers.
        combo(u"cboMaxPlayers"_s)->setCurrentIndex(5);
        control<QLineEdit>(m_window, u"txtPassword"_s)->setText(u"Secret"_s);
        click(m_window, u"cmdCreate"_s);

        QVERIFY(FrmSession::running() != nullptr);
        const VLSession &session = FrmSession::running()->endpoint().session();
        QVERIFY(session.isHost);
        QCOMPARE(session.NumPlayers, 1);
        QCOMPARE(session.OverallMode, 1);
        QCOMPARE(VL::instance().NetworkType, 1);
        QCOMPARE(session.VLPort, port);
        QCOMPARE(session.MaxPlayers, 6);
        QCOMPARE(session.CurrentPort, 1);
        QCOMPARE(session.HostName, u"Friday Frags"_s);
        QCOMPARE(session.Password, u"Secret"_s);
        // No lobby source is set, so the session is not tied to a lobby and is not advertised.
        QCOMPARE(session.LobbyUID, -1);
        QVERIFY(!session.Advertise);
        QCOMPARE(ReadSetting(u"Session"_s, u"HostName"_s), u"Friday Frags"_s);

        QPointer<FrmSession> host = FindForm<FrmSession>(u"FrmSession"_s);
        QVERIFY(host);
        QVERIFY(host->isVisible());
        // Create closes the options once the session window is shown.
        QTRY_VERIFY(m_window.isNull());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        // A connection on the chosen port proves the host is listening there.
        QVERIFY(client.waitForConnected(5000));
    }

    void createSessionOnAPortInUseBringsTheOptionsBack()
    {
        testsupport::setUpPort(u"R"_s);
        QTcpServer taken;
        QVERIFY(testsupport::listenLow(taken, QHostAddress::AnyIPv4));
        MessageBoxRecorder boxes;
        // What is on screen while the message is up: the options, and no
        // half-built session window.
        bool sessionShown = true;
        // Setting an empty handler returns the current one, the recorder. The new handler wraps
        // it, noting whether a visible session window exists at the moment the message is shown.
        const msgbox::Handler recorder = msgbox::setHandler({});
        msgbox::setHandler([&](const msgbox::Request &request) {
            const QWidget *window = FindForm(u"FrmSession"_s);
            sessionShown = window != nullptr && window->isVisible();
            return recorder(request);
        });
        open();
        control<QLineEdit>(m_window, u"txtPort"_s)->setText(QString::number(taken.serverPort()));
        combo(u"cboHostName"_s)->setEditText(u"Busy"_s);
        click(m_window, u"cmdCreate"_s);
        // Restores the recorder so later boxes are not passed through the wrapper.
        msgbox::setHandler(recorder);
        QCOMPARE(boxes.texts(),
                 QStringList { u"Port number "_s + QString::number(taken.serverPort())
                               + u" already in use by another application!"_s });
        QVERIFY(!sessionShown);
        // The message is parented to the options window, which stays on screen.
        QCOMPARE(boxes.shown().at(0).parent, m_window.data());
        // Waits because the partly built session window can be deleted later in the event loop.
        QTRY_VERIFY(FindForm<FrmSession>(u"FrmSession"_s) == nullptr);
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        QVERIFY(FrmSession::running() == nullptr);
        QVERIFY(FrmSession::running() == nullptr);
        QVERIFY(control<QPushButton>(m_window, u"cmdCreate"_s)->isVisible());
    }

    void updateSessionTellsThePlayers()
    {
        testsupport::setUpPort(u"R"_s);
        // The chat line checked later expects "Hoster" without the ^2 prefix.
        WriteSetting(u"Player"_s, u"PlayerName"_s, u"^2Hoster"_s);
        open();
        const quint16 port = freePort();
        control<QLineEdit>(m_window, u"txtPort"_s)->setText(QString::number(port));
        combo(u"cboHostName"_s)->setEditText(u"Before"_s);
        click(m_window, u"cmdCreate"_s);
        QPointer<FrmSession> host = FindForm<FrmSession>(u"FrmSession"_s);
        QVERIFY(host);
        QTRY_VERIFY(m_window.isNull());

        // A raw client gets in as slot 1.
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        // Sends an authorisation request with an empty password, since none was set, then waits
        // for the host's reply before sending the player's details.
        client.write(wire::toBytes(session::authorisationRequest(QString())));
        QTRY_VERIFY(received.startsWith("QT407213"));
        received.clear();
        SessionPlayers guest;
        guest.PlayerName = u"Guest"_s;
        client.write(wire::toBytes(
            session::buildMessage(u"FirstDetails", { session::encodePlayerRecord(guest) })));
        QTRY_VERIFY(received.startsWith("Session"));
        // The guest counts as the second player once the host has answered with its session
        // details.
        QTRY_COMPARE(host->endpoint().CountPlayers(), 2);
        received.clear();

        open();
        QVERIFY(control<QPushButton>(m_window, u"cmdUpdate"_s)->isVisible());
        // One place for two players is refused.
        MessageBoxRecorder boxes;
        // Index 0 allows one player while two are connected. The update is refused, and the client
        // receives nothing.
        combo(u"cboMaxPlayers"_s)->setCurrentIndex(0);
        click(m_window, u"cmdUpdate"_s);
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(received.isEmpty());

        combo(u"cboHostName"_s)->setEditText(u"After"_s);
        // Index 2 allows three players, enough for two.
        combo(u"cboMaxPlayers"_s)->setCurrentIndex(2);
        click(m_window, u"cmdUpdate"_s);
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(host->endpoint().session().HostName, u"After"_s);
        QCOMPARE(host->endpoint().session().MaxPlayers, 3);
        QTRY_VERIFY(received.startsWith("Session\x0c\x0e"
                                        "2\x0c\x0e"));
        const QStringList fields = session::splitMessage(wire::toText(received));
        QVERIFY(fields.size() >= 6);
        QCOMPARE(fields.at(3), u"2"_s);
        QCOMPARE(fields.at(4), u"3"_s);
        const QString chat = host->findChild<QTextEdit *>(u"rtbChat"_s)->toPlainText();
        QVERIFY2(chat.contains(u"Game details updated by Hoster"_s), qPrintable(chat));
        // The accepted update shows no message of its own.
        QCOMPARE(boxes.shown().size(), 1);
    }

    // With a session running and listed on lobby 9, the options show the session's values instead
    // of the defaults. The port is locked. The saved names fill the combo list while the current
    // text is the running host name.
    void openedDuringASessionShowsItsValues()
    {
        Lobbies log;
        plugLobbies(log, { { 4, u"North"_s }, { 9, u"South"_s } });
        runningSession(true, 9, &log);
        WriteSetting(u"Session"_s, u"HostNames"_s, u"Saved"_s);
        open();
        QVERIFY(control<QPushButton>(m_window, u"cmdCreate"_s)->isHidden());
        auto *update = control<QPushButton>(m_window, u"cmdUpdate"_s);
        QVERIFY(update->isVisible());
        QVERIFY(update->isEnabled());
        QVERIFY(update->isDefault());
        QVERIFY(!control<QLineEdit>(m_window, u"txtPort"_s)->isEnabled());
        QCOMPARE(control<QLineEdit>(m_window, u"txtPort"_s)->text(), u"9100"_s);
        QCOMPARE(control<QLineEdit>(m_window, u"txtPassword"_s)->text(), u"pw"_s);
        QCOMPARE(combo(u"cboHostName"_s)->currentText(), u"Running"_s);
        QCOMPARE(items(combo(u"cboHostName"_s)), QStringList { u"Saved"_s });
        QCOMPARE(combo(u"cboMaxPlayers"_s)->currentText(), u"6"_s);
        QCOMPARE(combo(u"cboAdvertise"_s)->currentText(), u"Yes"_s);
        QCOMPARE(combo(u"cboLobbies"_s)->currentText(), u"South"_s);
    }

    // OverallMode 2 is shown as a Chat session, captions the limit as users, disables the TC mod
    // choice and offers no advertising.
    void chatSessionCaptionsMaxUsers()
    {
        runningSession(false, -1);
        m_session.OverallMode = 2;
        open();
        QCOMPARE(combo(u"cboSessionType"_s)->currentText(), u"Chat"_s);
        QCOMPARE(control<QLabel>(m_window, u"lblMaxPlayers"_s)->text().remove(u'&'),
                 u"Max Users:"_s);
        QVERIFY(!combo(u"cboTCMod"_s)->isEnabled());
        QVERIFY(combo(u"cboDukePort"_s)->isEnabled());
        QCOMPARE(combo(u"cboAdvertise"_s)->currentText(), u"No"_s);
    }

    // The running session has three active players, so two places are refused and three are
    // accepted.
    void updateRefusesFewerPlacesThanPlayers()
    {
        testsupport::setUpPort(u"R"_s);
        runningSession(false, -1);
        MessageBoxRecorder boxes;
        open();
        combo(u"cboMaxPlayers"_s)->setCurrentIndex(1);
        click(m_window, u"cmdUpdate"_s);
        QCOMPARE(
            boxes.texts(),
            QStringList {
                u"Unable to set Maximum Players value lower than players currently in session."_s });
        QCOMPARE(boxes.shown().first().title, u"Error"_s);
        QCOMPARE(m_session.MaxPlayers, 6);
        QVERIFY(m_window->isVisible());

        // Three places for three players will do.
        combo(u"cboMaxPlayers"_s)->setCurrentIndex(2);
        click(m_window, u"cmdUpdate"_s);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(m_session.MaxPlayers, 3);
        QTRY_VERIFY(m_window.isNull());
    }

    // choice indexes the lobby combo (0 is North, UID 4; 1 is South, UID 9). advertise indexes Yes
    // (0) and No (1). lobby is the LobbyUID expected afterwards, and -1 means none.
    void updateRestartsReportingOnlyForANewLobby_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("advertise");
        QTest::addColumn<QStringList>("toSouth");
        QTest::addColumn<QStringList>("toNorth");
        QTest::addColumn<int>("lobby");
        QTest::addColumn<bool>("stoppedLine");
        QTest::addColumn<bool>("listed");
        QTest::newRow("same lobby") << 1 << 0 << QStringList { u"fulldetails 9-0"_s }
                                    << QStringList() << 9 << false << true;
        QTest::newRow("other lobby") << 0 << 0 << QStringList { u"reqclose 9-0"_s }
                                     << QStringList { u"reqhost"_s } << 4 << false << true;
        QTest::newRow("advertising off")
            << 1 << 1 << QStringList { u"reqclose 9-0"_s } << QStringList() << -1 << true << true;
        // The listing had ended (the lobby went quiet): "Yes" for the same
        // lobby lists the session again.
        QTest::newRow("same lobby, no longer listed")
            << 1 << 0 << QStringList { u"reqhost"_s } << QStringList() << 9 << false << false;
    }

    // The session is listed on South (9) when the options open, or was.
    void updateRestartsReportingOnlyForANewLobby()
    {
        QFETCH(bool, listed);
        QFETCH(int, choice);
        QFETCH(int, advertise);
        QFETCH(QStringList, toSouth);
        QFETCH(QStringList, toNorth);
        QFETCH(int, lobby);
        QFETCH(bool, stoppedLine);
        testsupport::setUpPort(u"R"_s);
        Lobbies lobbies;
        plugLobbies(lobbies, { { 4, u"North"_s }, { 9, u"South"_s } });
        runningSession(true, 9, &lobbies);
        QPointer<FrmSession> host = FrmSession::running();
        if (!listed) {
            // NoActivity from South ends the listing before the options open.
            lobbies.lobbies.at(9)->send(ms::Command::NoActivity);
            QTRY_VERIFY(!m_session.Advertise);
        }
        open();
        combo(u"cboLobbies"_s)->setCurrentIndex(choice);
        combo(u"cboAdvertise"_s)->setCurrentIndex(advertise);
        click(m_window, u"cmdUpdate"_s);
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(m_session.LobbyUID, lobby);
        // The update's state message brings fresh details while listed.
        QCOMPARE(lobbies.lobbies.at(9)->received(), toSouth);
        QCOMPARE(lobbies.lobbies.at(4)->received(), toNorth);
        // Advertise stays on only when the session keeps South and is still listed. In "other
        // lobby", North receives reqhost but sends no reply, so the session is not yet advertised.
        QCOMPARE(m_session.Advertise, lobby == 9 && listed);
        const QString chat = host->findChild<QTextEdit *>(u"rtbChat"_s)->toPlainText();
        QCOMPARE(chat.contains(u"Stopped reporting to a master server."_s), stoppedLine);
    }

    void createSessionListsItOnTheChosenLobby()
    {
        testsupport::setUpPort(u"R"_s);
        Lobbies lobbies;
        plugLobbies(lobbies, { { 4, u"North"_s }, { 9, u"South"_s } });
        open();
        control<QLineEdit>(m_window, u"txtPort"_s)->setText(QString::number(freePort()));
        combo(u"cboHostName"_s)->setEditText(u"Listed"_s);
        // Index 1 chooses South (UID 9), so only that lobby receives a listing request.
        combo(u"cboLobbies"_s)->setCurrentIndex(1);
        click(m_window, u"cmdCreate"_s);
        QVERIFY(FrmSession::running() != nullptr);
        QCOMPARE(FrmSession::running()->endpoint().session().LobbyUID, 9);
        QCOMPARE(lobbies.lobbies.at(9)->received(), QStringList { u"reqhost"_s });
        QCOMPARE(lobbies.lobbies.at(4)->received(), QStringList());
    }
};

QTEST_MAIN(TestServerOptions)
#include "tst_serveroptions.moc"
