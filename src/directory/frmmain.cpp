/*
 * The main window: it lays out the directory tree, the tool list, two record lists and a status
 * bar, and routes toolbar and menu commands to the host, join and options windows. Four
 * BrowserListModels share the browser's records. The upper filter model swaps its source between
 * game servers, chat servers and all players as tree nodes are chosen, while the lower one always
 * shows one server's players. Only the shown upper model stays listed; the others are cleared so
 * they follow no changes. Choosing an upper row picks the lower list's server, double-clicking
 * starts a connection, and the browser also serves the program's lobby source.
 */
#include "frmmain.h"

#include "programend.h"

#include "browsermodels.h"
#include "forms.h"
#include "frmchoosemode.h"
#include "frmconnecting.h"
#include "frmip.h"
#include "frmmsg.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "joinattempt.h"
#include "listviews.h"
#include "lobbybrowser.h"
#include "lobbysource.h"
#include "messagebox.h"
#include "optionswindows.h"
#include "statuspanel.h"
#include "toolicons.h"
#include "vlsession.h"
#include "windowcentre.h"

#include "ui_frmmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

// Builds its own browser; the other constructor takes one and makes the window its parent, so the
// window deletes it.
FrmMain::FrmMain(QWidget *parent)
    : FrmMain(new LobbyBrowser(), parent)
{
}

FrmMain::FrmMain(LobbyBrowser *browser, QWidget *parent)
    : QMainWindow { parent }
    , m_ui { std::make_unique<Ui::FrmMain>() }
    , m_browser { browser }
{
    // The form's widgets must exist before any set-up step below touches them.
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setParent(this);

    // Order matters: setUpViews fills the tree and gives the tool lists their models, which
    // setUpModels needs to find the "VLGame" node and attach the record lists. The status bar
    // panels must exist before count updates look them up by name. The final GetServerList starts
    // the first fetch with its progress window shown.
    setUpViews();
    setUpModels();
    setUpStatusBar();
    setUpActions();
    plugLobbySource();
    CentreWindow(this);
    // The chooser's Multiplayer opens the hosting options as the main
    // window's own command does.
    FrmChooseMode::setHostingOptionsOpener([](QWidget *owner) {
        if (auto *main = qobject_cast<FrmMain *>(owner))
            main->StartMP();
        else
            ShowServerOptions(owner);
    });
    GetServerList(true);
}

// An empty source replaces the functions plugLobbySource installed.
FrmMain::~FrmMain()
{
    // The lobbies go with the browser.
    setLobbySource({});
}

// The header label gets dark blue behind light grey bold text, and the tree gets cyan on black.
void FrmMain::setUpViews()
{
    QPalette header = m_ui->lblHeader->palette();
    header.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    header.setColor(QPalette::WindowText, QColor(0xc0, 0xc0, 0xc0));
    m_ui->lblHeader->setPalette(header);
    QFont headerFont = m_ui->lblHeader->font();
    headerFont.setBold(true);
    m_ui->lblHeader->setFont(headerFont);

    QPalette tree = m_ui->lstItems->palette();
    tree.setColor(QPalette::Base, Qt::black);
    tree.setColor(QPalette::Window, Qt::black);
    tree.setColor(QPalette::Text, Qt::cyan);
    tree.setColor(QPalette::WindowText, Qt::cyan); // the branch arrows
    m_ui->lstItems->setPalette(tree);

    // Plain item models owned by their views; CreateTVObjects below fills the tree's model with
    // the nodes that showNode switches on.
    m_ui->lstItems->setModel(new QStandardItemModel(m_ui->lstItems));
    m_ui->lstTools->setModel(new QStandardItemModel(m_ui->lstTools));
    // Columns can be dragged; 96 pixels is the width before ColumnFitter sets its own.
    for (QTreeView *list : { m_ui->lstServers, m_ui->lstPlayers }) {
        list->header()->setSectionResizeMode(QHeaderView::Interactive);
        list->header()->setDefaultSectionSize(96);
        EnableFullRow(list);
    }
    CreateTVObjects(m_ui->lstItems);

    // Tree and tool list on the left, about a third of the width; the two
    // lists on the right share the height.
    m_ui->lstGroup->setStretchFactor(0, 0);
    m_ui->lstGroup->setStretchFactor(1, 1);
    m_ui->lstGroup->setSizes({ 180, 530 });
    m_ui->splLeft->setSizes({ 200, 140 });
    m_ui->splRight->setSizes({ 170, 170 });
}

// Widths that show a usual server's texts without a scroll. As rows come,
// a column whose texts are cut grows to fit them, up to a limit, unless the
// player has dragged it; switching the list's columns starts over.
class ColumnFitter : public QObject
{
public:
    // The widest a column may grow by fitting; wider columns come only from the player's drag.
    static constexpr int MaxFittedWidth = 320;

    // Owned by the view and deleted with it.
    explicit ColumnFitter(QTreeView *view)
        : QObject(view)
        , m_view(view)
    {
        // Each model signal restarts the single-shot timer, so a burst of rows is fitted once, 50
        // ms after the last one.
        m_timer.setSingleShot(true);
        // Rows of one lobby's burst are fitted once.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &ColumnFitter::fit);
        // Only the player's resizes are recorded; the fitter's own resizes run with m_resizing set
        // and are not taken for drags.
        connect(view->header(), &QHeaderView::sectionResized, this, [this](int column) {
            if (!m_resizing)
                m_dragged.insert(column);
        });
        // This is the view's model when the fitter is built: for the upper list it is the filter
        // proxy, which stays in place while its source is swapped, so these connections keep
        // working.
        QAbstractItemModel *model = view->model();
        connect(model, &QAbstractItemModel::rowsInserted, &m_timer, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::dataChanged, &m_timer, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::modelReset, &m_timer, qOverload<>(&QTimer::start));
    }

    // Forgets every drag and sets each column to its title's width (120 for an unknown title),
    // then fits at once. Titles are read through the view's model, so they match whichever source
    // is shown.
    void startOver()
    {
        static const QHash<QString, int> widths {
            { QStringLiteral("Server Name"), 160 }, { QStringLiteral("Host"), 100 },
            { QStringLiteral("Port"), 100 },        { QStringLiteral("Mod/TC"), 110 },
            { QStringLiteral("Map"), 150 },         { QStringLiteral("No. Players"), 75 },
            { QStringLiteral("Location"), 110 },    { QStringLiteral("VL Version"), 75 },
            { QStringLiteral("Player Name"), 150 },
        };
        QHeaderView *header = m_view->header();
        m_dragged.clear();
        m_resizing = true;
        for (int column = 0; column < header->count(); ++column) {
            const QString title = m_view->model()->headerData(column, Qt::Horizontal).toString();
            header->resizeSection(column, widths.value(title, 120));
        }
        m_resizing = false;
        fit();
    }

private:
    // Stops a pending timer, since startOver also calls this directly. Dragged and hidden columns
    // are left alone.
    void fit()
    {
        m_timer.stop();
        QHeaderView *header = m_view->header();
        m_resizing = true;
        for (int column = 0; column < header->count(); ++column) {
            if (m_dragged.contains(column) || header->isSectionHidden(column))
                continue;
            // The fit looks at the rows in view (and a bounded number more),
            // so a long list costs no more than a short one.
            const int before = header->sectionSize(column);
            m_view->resizeColumnToContents(column);
            // The clamp never narrows a column and grows it at most to 320: from 100, contents of
            // 250 give 250, 400 give 320 and 80 stay 100; a column already 350 wide stays 350.
            header->resizeSection(
                column,
                std::clamp(header->sectionSize(column), before, std::max(before, MaxFittedWidth)));
        }
        m_resizing = false;
    }

    QTreeView *m_view;
    QTimer m_timer;
    QSet<int> m_dragged;
    bool m_resizing = false;
};

// All four models live as long as the window; two are shown at a time. Only the upper fitter is
// kept, because only the upper list switches its columns and must start over.
void FrmMain::setUpModels()
{
    m_gameServers = new BrowserListModel(*m_browser, BrowserListModel::Mode::Servers, this);
    m_chatServers = new BrowserListModel(*m_browser, BrowserListModel::Mode::ChatServers, this);
    m_allPlayers = new BrowserListModel(*m_browser, BrowserListModel::Mode::AllPlayers, this);
    m_serverPlayers = new BrowserListModel(*m_browser, BrowserListModel::Mode::Players, this);
    for (BrowserListModel *model : { m_gameServers, m_chatServers })
        model->setDecoration(QVariant::fromValue(serverRowIcon()));
    for (BrowserListModel *model : { m_allPlayers, m_serverPlayers })
        model->setDecoration(QVariant::fromValue(playerRowIcon()));
    m_upper = new BrowserFilterModel(this);
    m_lower = new BrowserFilterModel(this);
    m_upper->setSourceModel(m_gameServers);
    m_lower->setSourceModel(m_serverPlayers);
    m_ui->lstServers->setModel(m_upper);
    m_ui->lstPlayers->setModel(m_lower);
    SetLVHeaders(m_ui->lstServers, m_gameServers->modeName());
    SetLVHeaders(m_ui->lstPlayers, m_serverPlayers->modeName());
    m_serverColumns = new ColumnFitter(m_ui->lstServers);
    m_serverColumns->startOver();
    (new ColumnFitter(m_ui->lstPlayers))->startOver();

    // Sort column -1 leaves rows in the source's order, so a list opens in slot order.
    for (QTreeView *list : { m_ui->lstServers, m_ui->lstPlayers }) {
        // Slot order at first; a header click sorts by its column, a third
        // click goes back to slot order.
        list->header()->setSortIndicatorClearable(true);
        list->header()->setSortIndicator(-1, Qt::AscendingOrder);
        list->setSortingEnabled(true);
    }

    // Both a click and keyboard movement switch the lists; a click on the current node runs
    // showNode again, which clears the lower list.
    connect(m_ui->lstItems, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { showNode(TVNodeKey(index)); });
    connect(m_ui->lstItems->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { showNode(TVNodeKey(current)); });
    connect(m_ui->lstServers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FrmMain::serverSelectionChanged);
    connect(m_ui->lstServers, &QTreeView::doubleClicked, this, &FrmMain::joinServer);
    // The search box and hide choices act on the upper list only.
    connect(m_ui->txtSearch, &QLineEdit::textChanged, m_upper, &BrowserFilterModel::setSearchText);
    connect(m_ui->chkHideFull, &QCheckBox::toggled, m_upper, &BrowserFilterModel::setHideFull);
    connect(m_ui->chkHideInGame, &QCheckBox::toggled, m_upper, &BrowserFilterModel::setHideInGame);

    // The counts change with the servers and with the lobbies, so both signals refresh them.
    connect(m_browser, &LobbyBrowser::serverCountChanged, this, &FrmMain::UpdateServerCount);
    connect(m_browser, &LobbyBrowser::lobbiesChanged, this, &FrmMain::UpdateServerCount);
    connect(m_browser, &LobbyBrowser::queriesChanged, this, &FrmMain::updateLobbyTips);
    connect(m_browser, &LobbyBrowser::lobbiesChanged, this, &FrmMain::updateLobbyTips);

    // The window opens on the game servers.
    const QModelIndex games = FindTVNode(m_ui->lstItems, QStringLiteral("VLGame"));
    m_ui->lstItems->setCurrentIndex(games);
    showNode(QStringLiteral("VLGame"));
}

// The panels' object names are how UpdateServerCount finds them again; the last panel gets stretch
// 1 and takes the width left over.
void FrmMain::setUpStatusBar()
{
    QStatusBar *bar = m_ui->StatsBar;
    bar->setSizeGripEnabled(true);
    bar->addWidget(statusPanel(bar, QStringLiteral("StatsBar_1"), QStringLiteral("0 Lobby(s)")));
    bar->addWidget(
        statusPanel(bar, QStringLiteral("StatsBar_2"), QStringLiteral("0 Game Server(s)")));
    bar->addWidget(
        statusPanel(bar, QStringLiteral("StatsBar_3"), QStringLiteral("0 Chat Server(s)")));
    bar->addWidget(statusPanel(bar, QStringLiteral("StatsBar_4"),
                               QStringLiteral(" Version 2.0 - Preview Release 1.3")),
                   1);
}

// Toolbar buttons and menu entries for the same command share one handler.
void FrmMain::setUpActions()
{
    Ui::FrmMain &ui = *m_ui;
    ui.tbStartSession->setIcon(toolIcon(ToolIcon::StartSession));
    ui.tbJoinSession->setIcon(toolIcon(ToolIcon::JoinSession));
    ui.tbSinglePlayer->setIcon(toolIcon(ToolIcon::SinglePlayer));
    ui.tbMultiPlayer->setIcon(toolIcon(ToolIcon::MultiPlayer));
    ui.tbRefresh->setIcon(toolIcon(ToolIcon::Refresh));
    ui.tbOptions->setIcon(toolIcon(ToolIcon::Options));
    ui.tbExit->setIcon(toolIcon(ToolIcon::Exit));
    ui.mnuSessionWizard->setIcon(toolIcon(ToolIcon::StartSession));
    ui.mnuHostGame->setIcon(toolIcon(ToolIcon::MultiPlayer));
    ui.mnuJoinGame->setIcon(toolIcon(ToolIcon::JoinSession));
    ui.mnuOptions->setIcon(toolIcon(ToolIcon::Options));
    ui.mnuExit->setIcon(toolIcon(ToolIcon::Exit));
    ui.mnuCheckUpdates->setIcon(toolIcon(ToolIcon::Refresh));
    ui.mnuVelkorHelp->setIcon(toolIcon(ToolIcon::Help));
    ui.mnuBugReport->setIcon(toolIcon(ToolIcon::BugReport));
    ui.mnuAbout->setIcon(QApplication::windowIcon());

    // Each button shows its text as a tip in the status bar as well.
    for (QAction *action : ui.Toolbar->actions()) {
        if (!action->isSeparator())
            action->setStatusTip(action->toolTip());
    }

    connect(ui.tbStartSession, &QAction::triggered, this, &FrmMain::StartHost);
    connect(ui.mnuSessionWizard, &QAction::triggered, this, &FrmMain::StartHost);
    connect(ui.tbSinglePlayer, &QAction::triggered, this, &FrmMain::StartSP);
    connect(ui.tbMultiPlayer, &QAction::triggered, this, &FrmMain::StartMP);
    connect(ui.mnuHostGame, &QAction::triggered, this, &FrmMain::StartMP);
    connect(ui.tbJoinSession, &QAction::triggered, this, &FrmMain::StartJoin);
    connect(ui.tbRefresh, &QAction::triggered, m_browser, &LobbyBrowser::RefreshAll);
    connect(ui.mnuJoinGame, &QAction::triggered, this, &FrmMain::StartJoin);
    const auto showOptions = [this] { options::ShowOptions(this); };
    connect(ui.tbOptions, &QAction::triggered, this, showOptions);
    connect(ui.mnuOptions, &QAction::triggered, this, showOptions);
    // Exit only raises exitRequested; what follows is left to whoever is connected to it.
    connect(ui.tbExit, &QAction::triggered, this, &FrmMain::exitRequested);
    connect(ui.mnuExit, &QAction::triggered, this, &FrmMain::exitRequested);
    connect(ui.mnuCheckUpdates, &QAction::triggered, this, [this] { options::ShowUpdates(this); });
    connect(ui.mnuBugReport, &QAction::triggered, this, [this] { options::ShowBugReport(this); });
    connect(ui.mnuAbout, &QAction::triggered, this, [this] { options::ShowAbout(this); });
}

// Each function holds a guarded pointer to the browser: once the browser is gone, lobbies is
// empty, find finds nothing and refresh calls done at once.
void FrmMain::plugLobbySource()
{
    const QPointer<LobbyBrowser> browser(m_browser);
    LobbySource source;
    source.lobbies = [browser] {
        return browser ? browser->directory().GetLobbyListArray() : QList<LobbyChoice>();
    };
    // The first active lobby with that UID, else nothing.
    source.find = [browser](qint16 uid) -> std::optional<VLLobbies> {
        if (!browser)
            return std::nullopt;
        for (const VLLobbies &lobby : browser->directory().Lobbies()) {
            if (lobby.Active && lobby.UID == uid)
                return lobby;
        }
        return std::nullopt;
    };
    // Each request gets its own context object, a child of the browser that owns the connection,
    // so its done runs once on the next lobbiesFetched. deleteLater defers the deletion until the
    // signal has been delivered. A fetch already running is not restarted; the request waits for
    // its result.
    source.refresh = [browser](std::function<void()> done) {
        if (!browser) {
            done();
            return;
        }
        // One answer for whoever asked; a refresh under way serves as well.
        auto *context = new QObject(browser);
        QObject::connect(browser, &LobbyBrowser::lobbiesFetched, context,
                         [context, done = std::move(done)] {
                             context->deleteLater();
                             done();
                         });
        if (!browser->isFetching())
            browser->refreshLobbies();
    };
    setLobbySource(std::move(source));
}

// Any progress window still open is closed first. With ShowProgress false the window is created
// and started but stays hidden; the caller gets it either way.
FrmMsg *FrmMain::GetServerList(bool ShowProgress)
{
    if (m_progress)
        m_progress->close();
    auto *progress = new FrmMsg(*m_browser, this);
    m_progress = progress;
    if (ShowProgress)
        progress->show();
    progress->Start();
    return progress;
}

// A panel not found is skipped. Types 1 and 2 are the same game and chat server types the list
// models filter on.
void FrmMain::UpdateServerCount()
{
    const VLServerCMDs &cmds = m_browser->directory();
    auto *bar = m_ui->StatsBar;
    if (auto *lobbies = bar->findChild<QLabel *>(QStringLiteral("StatsBar_1")))
        lobbies->setText(QString::number(cmds.countLobbies()) + u" Lobby(s)");
    if (auto *games = bar->findChild<QLabel *>(QStringLiteral("StatsBar_2")))
        games->setText(QString::number(cmds.countServers(1)) + u" Game Server(s)");
    if (auto *chats = bar->findChild<QLabel *>(QStringLiteral("StatsBar_3")))
        chats->setText(QString::number(cmds.countServers(2)) + u" Chat Server(s)");
}

// ---- Lists -------------------------------------------------------------------

void FrmMain::showNode(const QString &key)
{
    // An empty key, as from an invalid index, changes nothing. A node other than the two below
    // leaves the upper list unlisted, so it keeps its columns but shows no rows.
    if (key.isEmpty())
        return;
    // Clicking a node clears both lists first.
    ViewLVPlayers(QString());
    if (key == u"VLGame") {
        ViewLVServers(0, 1);
    } else if (key == u"VLPlayers") {
        ViewLVAllPlayers();
    } else {
        if (auto *shown = qobject_cast<BrowserListModel *>(m_upper->sourceModel()))
            shown->setListed(false);
    }
}

// Any type but 2 means game servers. The lobby is set before the list is listed, so an unlisted
// model rebuilds only once, on setListed.
void FrmMain::ViewLVServers(qint16 lobbyId, int serverType)
{
    BrowserListModel *servers = serverType == 2 ? m_chatServers : m_gameServers;
    servers->setLobby(lobbyId);
    servers->setListed(true);
    // Columns and widths start over only when the source actually changes. The old source is
    // unlisted first so it stops following record changes while hidden.
    if (m_upper->sourceModel() != servers) {
        if (auto *shown = qobject_cast<BrowserListModel *>(m_upper->sourceModel()))
            shown->setListed(false);
        m_upper->setSourceModel(servers);
        SetLVHeaders(m_ui->lstServers, servers->modeName());
        m_serverColumns->startOver();
    }
}

// Same swap as in ViewLVServers, for the all-players list.
void FrmMain::ViewLVAllPlayers()
{
    m_allPlayers->setListed(true);
    if (m_upper->sourceModel() != m_allPlayers) {
        if (auto *shown = qobject_cast<BrowserListModel *>(m_upper->sourceModel()))
            shown->setListed(false);
        m_upper->setSourceModel(m_allPlayers);
        SetLVHeaders(m_ui->lstServers, m_allPlayers->modeName());
        m_serverColumns->startOver();
    }
}

void FrmMain::ViewLVPlayers(const QString &serverId)
{
    m_serverPlayers->setServer(serverId);
}

// Only the first selected row counts; an empty selection leaves the lower list as it is.
void FrmMain::serverSelectionChanged()
{
    // A row of the upper list carries its server (a player's row, the
    // player's server): the lower list shows that server's players.
    const QModelIndexList rows = m_ui->lstServers->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        ViewLVPlayers(rows.constFirst().data(browser::TagRole).toString());
}

// Nothing happens while a session window runs or a connection attempt is under way. The index must
// be a selected row of a non-empty list. The tag is read from column 0; for a player's row it is
// that player's server, so double-clicking a player joins that player's server. A server that is
// gone by now is skipped; the port goes over as decimal text.
void FrmMain::joinServer(const QModelIndex &index)
{
    if (FrmSession::running() != nullptr || JoinAttempt::anyConnecting())
        return;
    if (!index.isValid() || m_upper->rowCount() == 0
        || !m_ui->lstServers->selectionModel()->isRowSelected(index.row(), index.parent()))
        return;
    const VLServerCMDs &cmds = m_browser->directory();
    const int slot
        = cmds.FindServerElement(index.siblingAtColumn(0).data(browser::TagRole).toString());
    if (slot < 0)
        return;
    const VLServers &server = cmds.Servers().at(slot);
    ShowConnecting(this)->StartConnection(server.IPAddress, QString::number(server.PortNumber),
                                          server.ServerName);
}

void FrmMain::updateLobbyTips()
{
    // Rich text, so that a lobby's name shows as it is written.
    QString tip;
    const QList<LobbyBrowser::LobbyQuery> queries = m_browser->queries();
    for (const LobbyBrowser::LobbyQuery &query : queries) {
        // A negative answer time means no answer has come yet.
        QString state;
        if (query.answerMs >= 0)
            state = tr("answered in %1 ms").arg(query.answerMs);
        else
            state = tr("no answer yet");
        if (query.ended)
            state += tr(", service ended");
        // Names, endpoints and states are escaped so their characters show as written and not as
        // markup.
        tip += u"<b>" + query.name.toHtmlEscaped() + u"</b> (" + query.endpoint.toHtmlEscaped()
            + u"): " + state.toHtmlEscaped() + u"<br/>";
    }
    // Lobbies without a query: 5 known and 3 queried gives "2 lobby(s) not queried".
    const int unqueried = m_browser->directory().countLobbies() - int(queries.size());
    if (unqueried > 0)
        tip += tr("%n lobby(s) not queried", nullptr, unqueried) + u"<br/>";
    if (tip.isEmpty())
        tip = tr("No lobbies known");
    // Drops the last "<br/>" (5 characters) so the tip ends without an empty line; white-space:pre
    // keeps spaces and stops wrapping.
    if (tip.endsWith(u"<br/>"))
        tip.chop(5);
    tip = u"<p style='white-space:pre'>" + tip + u"</p>";
    // The same tip goes on the "DN3D" node and the game servers node; a node not found is skipped.
    for (const QString &key : { QStringLiteral("DN3D"), QStringLiteral("VLGame") }) {
        const QModelIndex node = FindTVNode(m_ui->lstItems, key);
        if (auto *model = qobject_cast<QStandardItemModel *>(m_ui->lstItems->model());
            model != nullptr && node.isValid())
            model->itemFromIndex(node)->setToolTip(tip);
    }
}

// ---- Commands ------------------------------------------------------------------

namespace {

// Shared by the multiplayer and join commands.
const QString kJoinError = QStringLiteral("Join Error");
const QString kSessionRunning
    = QStringLiteral("You cannot join another session while a current session is running.\n\n"
                     "Please close all open sessions and try again.");

// True while a form named "FrmSession" is loaded.
bool sessionWindowOpen()
{
    return IsFormLoaded(QStringLiteral("FrmSession"));
}

} // namespace

// The wizard opens only when no session window is open.
void FrmMain::StartHost()
{
    if (sessionWindowOpen()) {
        msgbox::show(this,
                     QStringLiteral("You are currently in a session and cannot start this "
                                    "wizard.\n\nPlease close that session and try again."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        return;
    }
    ShowChooseMode(this);
}

// Same guard as StartHost, then opens the chooser and calls SetSingle(false) on it.
void FrmMain::StartSP()
{
    if (sessionWindowOpen()) {
        msgbox::show(this,
                     QStringLiteral("You are currently in a session and cannot start a single "
                                    "player game.\n\nPlease close that session and try again."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        return;
    }
    ShowChooseMode(this)->SetSingle(false);
}

// The message depends on whether the open session is hosted here. The chooser's Multiplayer also
// comes through this method.
void FrmMain::StartMP()
{
    if (sessionWindowOpen()) {
        const FrmSession *running = FrmSession::running();
        const QString text = running != nullptr && running->endpoint().session().isHost
            ? QStringLiteral("You are already hosting a session.\n\n"
                             "Please close that session and try again.")
            : kSessionRunning;
        msgbox::show(this, text, kJoinError, msgbox::Icon::Error);
        return;
    }
    ShowServerOptions(this);
}

// The hosting check comes first, so a host gets the hosting message, not the general one.
void FrmMain::StartJoin()
{
    const FrmSession *running = FrmSession::running();
    if (running != nullptr && running->endpoint().session().isHost) {
        msgbox::show(this, QStringLiteral("You cannot join a session while hosting another."),
                     kJoinError, msgbox::Icon::Error);
        return;
    }
    if (sessionWindowOpen()) {
        msgbox::show(this, kSessionRunning, kJoinError, msgbox::Icon::Error);
        return;
    }
    ShowJoinWindow(this);
}

// The event is ignored in every case, so this handler never closes the window itself. No leaves
// everything running; Yes cancels the browser's work before ending the program.
void FrmMain::closeEvent(QCloseEvent *event)
{
    const msgbox::Answer answer = msgbox::show(
        this, QStringLiteral("Are you sure you wish to quit Velkor?"),
        QStringLiteral("Quit Velkor"), msgbox::Icon::Question, msgbox::Buttons::YesNo);
    event->ignore();
    // Yes ends the program, a running session with it, as every Quit does.
    if (answer == msgbox::Answer::Yes) {
        m_browser->cancel();
        program::end();
    }
}
