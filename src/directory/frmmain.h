#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class BrowserFilterModel;
class BrowserListModel;
class ColumnFitter;
class FrmMsg;
class LobbyBrowser;
class QCloseEvent;
class QItemSelection;
class QLabel;
class QModelIndex;
class QTreeView;

namespace Ui {
class FrmMain;
}

// The browser window: the tool bar and menus that start everything else, the
// category tree, the server and player lists fed by the lobbies, the search
// box and filters over the servers, and the counts in the status bar.
class FrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // A window over a browser of its own, which fetches the lobby list as
    // the window opens.
    explicit FrmMain(QWidget *parent = nullptr);
    // A window over browser, which it takes over.
    explicit FrmMain(LobbyBrowser *browser, QWidget *parent = nullptr);
    ~FrmMain() override;

    [[nodiscard]] LobbyBrowser &browser() { return *m_browser; }

    // The mode chooser, unless a session window is open.
    void StartHost();
    // The mode chooser at its port page, unless a session window is open.
    void StartSP();
    // Opens the hosting options, unless a session window is open.
    void StartMP();
    // Opens the join window, unless this peer hosts or a session is open.
    void StartJoin();

    // Fetches the lobby list with the progress window, shown or not, and
    // queries every lobby.
    FrmMsg *GetServerList(bool ShowProgress);
    // The second panel of the status bar (and the lobby and chat server
    // counts beside it).
    void UpdateServerCount();

signals:
    // "Exit" was chosen: the program ends at once, without the closing
    // question. The start-up sequence connects this to the program's end.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpViews();
    void setUpModels();
    void setUpStatusBar();
    void setUpActions();
    void plugLobbySource();

    // What the upper list shows for the tree node with key.
    void showNode(const QString &key);
    void ViewLVServers(qint16 lobbyId, int serverType);
    void ViewLVAllPlayers();
    void ViewLVPlayers(const QString &serverId);
    void serverSelectionChanged();
    void joinServer(const QModelIndex &index);
    void updateLobbyTips();

    std::unique_ptr<Ui::FrmMain> m_ui;
    LobbyBrowser *m_browser;
    BrowserListModel *m_gameServers = nullptr;
    BrowserListModel *m_chatServers = nullptr;
    BrowserListModel *m_allPlayers = nullptr;
    BrowserListModel *m_serverPlayers = nullptr;
    BrowserFilterModel *m_upper = nullptr;
    BrowserFilterModel *m_lower = nullptr;
    ColumnFitter *m_serverColumns = nullptr;
    QPointer<FrmMsg> m_progress;
};
