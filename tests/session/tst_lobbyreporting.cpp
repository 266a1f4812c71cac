// The session window's lobby listing: the menu entry and the tool-bar
// button, the lines in the chat view, and the listing's end with the window.

#include "fakelobby.h"
#include "frmsession.h"
#include "gamelauncher.h"
#include "lobbysource.h"
#include "testsupport.h"

#include <QAction>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using testsupport::FakeLobby;

// Drives one session window against a FakeLobby that stands in for the master server. Each test
// checks the commands the lobby receives and the lines that appear in the chat view.
class TestLobbyReporting : public QObject
{
    Q_OBJECT

private:
    // The lobby source's find reports this fake's port, so every listing request from the window
    // reaches it.
    FakeLobby m_lobby;
    VLSession m_session;
    PlayerTable m_players;
    // Lets cleanup tell whether the window still exists before closing it.
    QPointer<FrmSession> m_window;

    // A session window over a host (or a client) that does not listen.
    FrmSession *open(bool host)
    {
        // LobbyUID 12 is the only UID the source set up in init resolves to a lobby.
        m_session = VLSession();
        m_session.isHost = host;
        m_session.OverallMode = 1;
        m_session.LobbyUID = 12;
        // One active player, the host, named Hoster.
        m_players.reset(1);
        m_players[0].IsActive = true;
        m_players[0].PlayerName = u"Hoster"_s;
        SessionContext context;
        context.session = &m_session;
        context.players = &m_players;
        // The tests watch m_session for what the window changes, such as Advertise.
        m_window = new FrmSession(context);
        m_window->show();
        return m_window;
    }

    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QString::fromLatin1(name));
    }
    QString chat() const { return m_window->findChild<QTextEdit *>(u"rtbChat"_s)->toPlainText(); }

private slots:
    void init()
    {
        testsupport::freshProgram();
        LobbySource source;
        source.find = [this](qint16 uid) -> std::optional<VLLobbies> {
            if (uid != 12)
                return std::nullopt;
            VLLobbies lobby;
            lobby.Active = true;
            lobby.UID = 12;
            lobby.IPAddress = u"127.0.0.1"_s;
            lobby.PortNumber = m_lobby.port();
            lobby.LobbyName = u"South"_s;
            return lobby;
        };
        setLobbySource(std::move(source));
    }

    void cleanup()
    {
        if (m_window) {
            // Set before close(), as every close in these tests does, so the window goes away
            // without further steps.
            m_window->boolForceClose = true;
            m_window->close();
        }
        testsupport::deleteAllWindows();
        // Clears the source, whose find lambda captures this test object.
        setLobbySource({});
        m_lobby.received(0);
    }

    // A client window shows the host-only error when the menu entry is triggered, even though the
    // tool-bar action is enabled, and it sends the lobby nothing.
    void onlyTheHostCanToggle()
    {
        open(false);
        testsupport::MessageBoxRecorder boxes;
        QVERIFY(action("tbAdvertise")->isEnabled());
        action("mnuMasterServerReporting")->trigger();
        QCOMPARE(boxes.texts(), QStringList { u"Only the host can access this feature."_s });
        QCOMPARE(boxes.shown().first().title, u"Host Access Only"_s);
        QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Error);
        QCOMPARE(m_lobby.received(), QStringList());
    }

    void hostTogglesTheListing()
    {
        open(true);
        QAction *menu = action("mnuMasterServerReporting");
        QCOMPARE(menu->text(), u"Start &Master Server Reporting"_s);
        action("tbAdvertise")->trigger();
        QCOMPARE(m_lobby.received(), QStringList { u"reqhost"_s });
        // The first value, "12-3", becomes the listing's ID, which later fulldetails and reqclose
        // commands carry.
        m_lobby.send(ms::Command::ReqHostOk, { u"12-3"_s, u"12"_s });
        QTRY_VERIFY(m_session.Advertise);
        QCOMPARE(menu->text(), u"Stop &Master Server Reporting"_s);
        QVERIFY(chat().contains(u"Server now reporting to South"_s));
        QCOMPARE(m_lobby.received(), QStringList { u"fulldetails 12-3"_s });

        // The lobby's operator speaks in the chat, as text.
        m_lobby.send(ms::Command::MsMsg, { u"Welcome <b>all</b>"_s });
        // The tags arrive in the plain text unchanged, so the lobby's message is not rendered as
        // HTML.
        QTRY_VERIFY(chat().contains(u"Master Server says: \nWelcome <b>all</b>"_s));

        // Stopping sends reqclose with the listing ID and clears Advertise without waiting for a
        // reply.
        menu->trigger();
        QCOMPARE(m_lobby.received(), QStringList { u"reqclose 12-3"_s });
        QVERIFY(!m_session.Advertise);
        QCOMPARE(menu->text(), u"Start &Master Server Reporting"_s);
        QVERIFY(chat().contains(u"Stopped reporting to a master server."_s));

        // Listed again, then the lobby's end.
        menu->trigger();
        QCOMPARE(m_lobby.received(), QStringList { u"reqhost"_s });
        m_lobby.send(ms::Command::ReqHostOk, { u"12-4"_s, u"12"_s });
        QTRY_COMPARE(menu->text(), u"Stop &Master Server Reporting"_s);
        // A disconnect from the lobby ends the listing, resets the menu caption and adds a line to
        // the chat.
        m_lobby.send(ms::Command::Disconnect);
        QTRY_COMPARE(menu->text(), u"Start &Master Server Reporting"_s);
        QVERIFY(chat().contains(u"Master Server has stopped responding or has shutdown."_s));
    }

    // The lobby hears at once when the host's game starts or ends.
    void gameStateReachesTheLobby()
    {
        open(true);
        // While the session is not listed, a change in game state sends nothing.
        emit m_window->launcher().inGameChanged(true);
        QCOMPARE(m_lobby.received(), QStringList());
        m_window->StartLobbyReporting(false);
        QCOMPARE(m_lobby.received(), QStringList { u"reqhost"_s });
        m_lobby.send(ms::Command::ReqHostOk, { u"12-1"_s, u"12"_s });
        QCOMPARE(m_lobby.received(), QStringList { u"fulldetails 12-1"_s });
        // Once listed, the end of the game sends full details again, and InGame is cleared.
        emit m_window->launcher().inGameChanged(false);
        QCOMPARE(m_lobby.received(), QStringList { u"fulldetails 12-1"_s });
        QVERIFY(!m_session.InGame);
    }

    // The lobby drops the listing as soon as the window closes.
    void closingEndsTheListing()
    {
        open(true);
        m_window->StartLobbyReporting(false);
        QCOMPARE(m_lobby.received(), QStringList { u"reqhost"_s });
        m_lobby.send(ms::Command::ReqHostOk, { u"12-0"_s, u"12"_s });
        QTRY_VERIFY(m_session.Advertise);
        // Drains what the lobby has received so far, so the next compare sees only what closing
        // sends.
        m_lobby.received();
        m_window->boolForceClose = true;
        m_window->close();
        QCOMPARE(m_lobby.received(), QStringList { u"reqclose 12-0"_s });
    }
};

QTEST_MAIN(TestLobbyReporting)
#include "tst_lobbyreporting.moc"
