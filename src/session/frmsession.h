#pragma once

#include "sessionendpoint.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FrmFileTrans;
class FrmGame;
class LobbyAdvertiser;
class TransferQueue;
class QCloseEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTextEdit;

namespace Ui {
class FrmSession;
}

namespace launch {
class GameLauncher;
struct LaunchPlan;
} // namespace launch

// The session window, host or client: chat view, chat box, player view,
// header and status bar over one session endpoint, which owns the sockets.
// A single instance named "FrmSession"; it ends when it closes.
class FrmSession final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int MaxChatLength = 255;

    explicit FrmSession(QWidget *parent = nullptr);
    // A window over a session and player table of its own (tests run a host
    // and its clients in one process).
    explicit FrmSession(const SessionContext &context, QWidget *parent = nullptr);
    // A window that takes over endpoint (a join the host has just accepted).
    explicit FrmSession(SessionEndpoint *endpoint, QWidget *parent = nullptr);
    ~FrmSession() override;

    // Opens the session in the role the endpoint's session gives: 1 game,
    // 2 chat.
    void StartUpSession(int sessionMode);
    // Client: starts the session the host has just accepted us into and
    // shows the window.
    void enterJoinedSession();

    // Close without asking.
    bool boolForceClose = false;

    // A system line of style 0 to 3 in the chat view.
    void AddCustomText2(const QString &message, int messageType, bool addReturn);

    void UpdateHeader(const QString &NewHeader, bool BlankOut);
    void UpdateHeaderForPort();
    // Not in chat sessions: their status bar keeps what it shows.
    void UpdateStatsBar();
    void UpdatePlayerList();
    // Applies the stored chat font to the chat box (and its colour to "^0").
    void UpdateFonts();

    // The styled text of a chat line typed into tb.
    [[nodiscard]] static QString PTFS(const QPlainTextEdit *tb, const QString &Text);

    // Sends the chat box to the given slots (Send to...): shown here, the
    // box emptied. Nothing happens while the box is empty.
    void SendTo(const QList<int> &targets);

    // Start Game (the Start button, the menu entry and the tool bar): the
    // host sends every player its start and starts its own game; a client
    // is told that only the host can.
    void StartGameCommand();
    // Starts the game on this peer: the network part, the start notice and
    // the launch. Failures are told in the chat view.
    void StartGame();
    // The start notice: single or multiplayer, the map and the game type.
    void Print_StartingGame();
    // Client: offers the download of the session's usermap, missing here.
    void CheckMap(const QString &map);
    // Client, "Request Usermap": queues the session's usermap, asking first
    // when one of that name is here already.
    void RequestUsermap();
    // Usermaps downloaded from the host in this session, and the window
    // that shows them (null until the first download or viewing).
    [[nodiscard]] TransferQueue &transfers() { return *m_transfers; }
    [[nodiscard]] FrmFileTrans *transferWindow() const;

    // Starts and watches this peer's game.
    [[nodiscard]] launch::GameLauncher &launcher() { return *m_launcher; }

    // The session's listing on a lobby.
    [[nodiscard]] LobbyAdvertiser &advertiser() { return *m_advertiser; }
    // The menu entry and the tool-bar button: a host starts or stops
    // listing the session on its lobby; a client is told that only the host
    // can.
    void MSReporting();
    void StartLobbyReporting(bool sLog);
    void StopLobbyReporting(bool sLog);

    // Lines that came while the player was looking elsewhere; the title
    // counts them until the window is active again.
    [[nodiscard]] int unreadLines() const { return m_unread; }

    [[nodiscard]] SessionEndpoint &endpoint() { return *m_endpoint; }
    [[nodiscard]] const SessionEndpoint &endpoint() const { return *m_endpoint; }

    // The window that holds the program's one session (a join still
    // connecting included), or null. Hosting and joining are refused while
    // there is one.
    [[nodiscard]] static FrmSession *running();

signals:
    // The listening port is taken: the window closes and the hosting
    // options open again.
    void hostingFailed();
    // The task bar was asked to flash the window: a player joined, a private
    // line came or the host started the game while the player was looking
    // elsewhere.
    void attentionRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUpLook();
    void setUpStatusBar();
    void setUpActions();
    void bindEndpoint();
    void bindAdvertiser();

    void startHosting(int sessionMode);
    void startClient(int sessionMode);
    void writeOpeningLines();

    void send();
    void showSendTo();
    void showPlayerDetails();
    void showServerOptions();
    void showGameOptions();
    void applyGameSettings(const VLSession &settings);
    [[nodiscard]] launch::LaunchPlan planLaunch(const QString &hostArguments) const;
    void showMainOptions();
    void showFontDialog();
    void showFileTransfers();
    void queueUsermap(const QString &map);
    FrmFileTrans *transferWindowMade();
    void quitVelkor();
    void refuseClient();
    void showPlayerMenu(const QPoint &globalPos);
    void kickSelectedPlayer();
    void limitChatBox();

    void onListenerFailed(int number, const QString &description);
    void onPortNotConfigured(int port);
    void onHostEnded();
    void onStateApplied(int infoType);
    void onMyDetailsSaved();
    void forceClose();
    void endSession();

    // Whether the player is looking at this window or one of its own.
    [[nodiscard]] bool inView() const;
    void noteArrival();
    void askAttention();
    void showUnread();

    std::unique_ptr<Ui::FrmSession> m_ui;
    SessionEndpoint *m_endpoint = nullptr;
    LobbyAdvertiser *m_advertiser = nullptr;
    QMenu *m_playerMenu = nullptr;
    QPointer<QWidget> m_playerList;
    QPointer<QWidget> m_playerDetails;
    QPointer<FrmGame> m_gameOptions;
    launch::GameLauncher *m_launcher = nullptr;
    TransferQueue *m_transfers = nullptr;
    QPointer<FrmFileTrans> m_transferWindow;
    QLabel *m_panels[4] = {};
    QString m_headerBase;
    QString m_titleBase;
    int m_unread = 0;
    bool m_ended = false;
    bool m_limiting = false;
};
