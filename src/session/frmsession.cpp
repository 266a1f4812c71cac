/*
 * Runs the window of one chat or game session, hosted or joined. The constructor builds the look,
 * status bar and actions, then wires the endpoint, lobby advertiser and game launcher so that
 * their signals end up as chat lines, player list updates, header text and game starts.
 * StartUpSession must follow construction, because it opens the listener or sets a client's menus
 * and writes the opening lines. A file-wide pointer names the one running window. Closing, whether
 * asked, forced or by destruction, goes once through endSession, with m_ended keeping it from
 * running twice.
 */
#include "frmsession.h"

#include "colouredtext.h"
#include "forms.h"
#include "frmfiletrans.h"
#include "frmfont.h"
#include "frmgame.h"
#include "frmoptions.h"
#include "frmplayerdetails.h"
#include "frmplayerlist.h"
#include "frmserveroptions.h"
#include "gamelauncher.h"
#include "gamesettings.h"
#include "launchcommand.h"
#include "lobbyadvertiser.h"
#include "lobbysource.h"
#include "messagebox.h"
#include "optionswindows.h"
#include "paths.h"
#include "programend.h"
#include "sessioncodec.h"
#include "sessionicons.h"
#include "sessionplayers.h"
#include "settings.h"
#include "settingsevents.h"
#include "statuspanel.h"
#include "tables.h"
#include "transferqueue.h"
#include "vl.h"
#include "vlsession.h"
#include "windowcentre.h"
#include "wirewarning.h"

#include "ui_frmsession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>

#include <optional>

namespace {

// Line breaks in chat and sent text use CR LF, the form that chatText produces from the box.
const QString kCrLf = QStringLiteral("\r\n");
const QString kHostOnly = QStringLiteral("Only the host can access this feature.");
const QString kHostOnlyTitle = QStringLiteral("Host Access Only");

// The chat font when nothing sound is stored.
const QString kDefaultFontName = QStringLiteral("Arial");
// Used when the stored size is missing, not a number or outside the 6 to 72 range below.
constexpr int kDefaultFontSize = 10;
// 16777215 is 0xFFFFFF, the highest colour value storedNumber accepts for the chat colour.
constexpr qint64 kDefaultFontColour = 16777215; // white
constexpr int kSmallestFontSize = 6;
constexpr int kLargestFontSize = 72;
// A longer stored family name falls back to the default font.
constexpr int kLongestFontName = 64;

// Dark blue behind light grey text in the header label, set in setUpLook.
const QColor kHeaderBack(0x00, 0x00, 0x80);
const QColor kHeaderText(0xc0, 0xc0, 0xc0);

// A stored whole number within [lowest, highest], or nothing.
std::optional<qint64> storedNumber(const QString &stored, qint64 lowest, qint64 highest)
{
    // Surrounding spaces are trimmed first: " 12 " with bounds 6 and 72 gives 12, while "80",
    // "abc" or an empty string give nothing, so callers use their default.
    bool ok = false;
    const qint64 value = stored.trimmed().toLongLong(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A stored family name that can travel in a styled text and name a font.
QString storedFontName()
{
    // A name with control or format characters, or longer than 64, is replaced by Arial, so the
    // styled chat text never carries such characters.
    const QString name = settings::fontName().trimmed();
    if (name.isEmpty() || name.size() > kLongestFontName)
        return kDefaultFontName;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return kDefaultFontName;
    }
    return name;
}

// Sets both the Active and Inactive groups so the text colour holds when the window loses focus.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::Text, colour);
    palette.setColor(QPalette::Inactive, QPalette::Text, colour);
    widget->setPalette(palette);
}

void paintBlack(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Window, Qt::black);
    // A disabled box, as after the host has ended, shows as dark grey rather than black.
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0x20, 0x20, 0x20));
    widget->setPalette(palette);
}

// The window that holds the program's one session.
QPointer<FrmSession> runningWindow;

} // namespace

// Null when no window holds the session, or once the running one has ended or been destroyed.
FrmSession *FrmSession::running()
{
    return runningWindow.data();
}

// Delegates to the context constructor with a default SessionContext.
FrmSession::FrmSession(QWidget *parent)
    : FrmSession(SessionContext(), parent)
{
}

// The endpoint is made here and taken over by the window in the main constructor.
FrmSession::FrmSession(const SessionContext &context, QWidget *parent)
    : FrmSession(new SessionEndpoint(context), parent)
{
}

// The advertiser and launcher are children of this window; the endpoint is reparented to it just
// after the UI is set up.
FrmSession::FrmSession(SessionEndpoint *endpoint, QWidget *parent)
    : QMainWindow { parent }
    , m_ui { std::make_unique<Ui::FrmSession>() }
    , m_endpoint { endpoint }
    , m_advertiser { new LobbyAdvertiser(*endpoint, FindLobby, this) }
    , m_launcher { new launch::GameLauncher(this) }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmSession"));
    // The session and its sockets live as long as the window.
    setAttribute(Qt::WA_DeleteOnClose);
    // Ties the endpoint's lifetime to the window, so WA_DeleteOnClose frees the endpoint and its
    // sockets too.
    m_endpoint->setParent(this);

    // The order matters: the look and actions must exist before bindEndpoint, whose slots write
    // into the chat view and player list.
    setUpLook();
    setUpStatusBar();
    setUpActions();
    bindEndpoint();
    bindAdvertiser();
    CentreWindow(this);

    // Downloads name their uploader as the session knows it at the time.
    m_transfers = new TransferQueue(
        [this](int slot) {
            // A slot outside the current player table gives an empty name instead of indexing out
            // of range.
            const PlayerTable &players = m_endpoint->players();
            return slot >= 0 && slot < players.size() ? players.at(slot).PlayerName : QString();
        },
        this);
    // Transfer messages go to the chat view as system lines of style 1.
    connect(m_transfers, &TransferQueue::chatLine, this,
            [this](const QString &text) { AddCustomText2(text, 1, true); });
    // The transfer window is made on the first queued transfer, not before.
    connect(m_transfers, &TransferQueue::transferAdded, this,
            [this] { transferWindowMade()->showForQueue(); });

    // Saving the player's details elsewhere reaches this window through the shared settings
    // events.
    connect(&SettingsEvents::instance(), &SettingsEvents::myDetailsSaved, this,
            &FrmSession::onMyDetailsSaved);

    // A second window never takes over what the first one holds.
    if (runningWindow.isNull())
        runningWindow = this;
    // Applies the stored font and colour to the chat box and colour to the chat view; it runs
    // after setUpLook, which set only the default view font.
    UpdateFonts();
}

FrmSession::~FrmSession()
{
    // A window destroyed without closing (its owner went) still ends the
    // session.
    if (!m_ended)
        endSession();
}

// Sets palettes, fonts, splitter sizes and icons for the header, chat view, chat box, player list
// and start button.
void FrmSession::setUpLook()
{
    Ui::FrmSession &ui = *m_ui;

    QPalette header = ui.lblHeader->palette();
    header.setColor(QPalette::Window, kHeaderBack);
    header.setColor(QPalette::WindowText, kHeaderText);
    ui.lblHeader->setPalette(header);
    QFont headerFont = ui.lblHeader->font();
    headerFont.setBold(true);
    ui.lblHeader->setFont(headerFont);
    // The header and title texts from the form are kept as bases that UpdateHeader and showUnread
    // add to.
    m_headerBase = ui.lblHeader->text();
    m_titleBase = windowTitle();

    prepareTextView(ui.rtbChat);
    paintBlack(ui.rtbChat);
    ui.rtbChat->setFont(QFont(kDefaultFontName, kDefaultFontSize));

    paintBlack(ui.txtChat);
    ui.txtChat->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The filter catches Enter in the chat box so it sends instead of breaking the line.
    ui.txtChat->installEventFilter(this);
    // Every edit is checked against MaxChatLength.
    connect(ui.txtChat, &QPlainTextEdit::textChanged, this, &FrmSession::limitChatBox);
    // The warning label watches only the chat box.
    WatchWireText(ui.lblChatWarning, { ui.txtChat }, false);

    paintBlack(ui.lstPlayers);
    QPalette players = ui.lstPlayers->palette();
    players.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    players.setColor(QPalette::Highlight, QColor(0x1f, 0x4a, 0x80));
    players.setColor(QPalette::HighlightedText, Qt::white);
    ui.lstPlayers->setPalette(players);
    // Right clicks on the list arrive through the viewport, so the filter sits there, not on the
    // list.
    ui.lstPlayers->viewport()->installEventFilter(this);
    // A long name is elided rather than scrolled to.
    ui.lstPlayers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Chat on the left, about three quarters of the width; the chat box
    // about four lines high under the chat view.
    ui.splMain->setStretchFactor(0, 1);
    ui.splMain->setStretchFactor(1, 0);
    // 510 and 170 pixels give the chat side three quarters of a 680 pixel width.
    ui.splMain->setSizes({ 510, 170 });
    ui.splChat->setStretchFactor(0, 1);
    ui.splChat->setStretchFactor(1, 0);
    // With a 16 pixel line spacing the box starts 16 × 4 + 12 = 76 pixels high, unless the input
    // panel needs more.
    const int boxHeight = ui.txtChat->fontMetrics().lineSpacing() * 4 + 12;
    ui.splChat->setSizes({ 300, qMax(boxHeight, ui.pnlInput->minimumSizeHint().height()) });

    // The send button carries text only.
    ui.cmdSend->setIcon(QIcon());
    ui.cmdSendTo->setIcon(sessionIcon(SessionIcon::SendTo));
    ui.cmdStart->setIcon(sessionIcon(SessionIcon::StartGame));
    ui.cmdStart->setIconSize(QSize(20, 20));
    ui.cmdStart->setMinimumHeight(30);
}

void FrmSession::setUpStatusBar()
{
    QStatusBar *bar = m_ui->StatsBar;
    bar->setSizeGripEnabled(true);
    // Four panels hold mod, type, map and level, filled by UpdateStatsBar.
    const QString texts[4] = { QStringLiteral("Mod: "), QStringLiteral("Type: "),
                               QStringLiteral("Map: "), QStringLiteral("Level: ") };
    for (int i = 0; i < 4; ++i) {
        // Object names run StatsBar_1 to StatsBar_4.
        m_panels[i] = statusPanel(bar, u"StatsBar_" + QString::number(i + 1), texts[i]);
        m_panels[i]->setMinimumWidth(110);
        // Only the map panel, index 2, stretches, taking the room left by the others.
        bar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
}

void FrmSession::setUpActions()
{
    Ui::FrmSession &ui = *m_ui;
    // Toolbar buttons and their menu entries share the same icon.
    const std::pair<QAction *, SessionIcon> icons[] = {
        { ui.tbStartGame, SessionIcon::StartGame },
        { ui.tbAdvertise, SessionIcon::Advertise },
        { ui.tbGameOptions, SessionIcon::GameOptions },
        { ui.tbServerOptions, SessionIcon::ServerOptions },
        { ui.tbVelkorOptions, SessionIcon::VelkorOptions },
        { ui.tbPlayerDetails, SessionIcon::PlayerDetails },
        { ui.tbFileTransfers, SessionIcon::FileTransfers },
        { ui.tbChangeFont, SessionIcon::ChangeFont },
        { ui.tbQuitSession, SessionIcon::QuitSession },
        { ui.mnuStartGame, SessionIcon::StartGame },
        { ui.mnuMasterServerReporting, SessionIcon::Advertise },
        { ui.mnuGameOptions, SessionIcon::GameOptions },
        { ui.mnuServerOptions, SessionIcon::ServerOptions },
        { ui.mnuViewPlayers, SessionIcon::PlayerDetails },
        { ui.mnuChangeFont, SessionIcon::ChangeFont },
        { ui.mnuViewFileTransfers, SessionIcon::FileTransfers },
        { ui.mnuMainOptions, SessionIcon::VelkorOptions },
        { ui.mnuLeaveSession, SessionIcon::QuitSession },
    };
    for (const auto &[action, icon] : icons)
        action->setIcon(sessionIcon(icon));
    // Toolbar tips also show in the status bar on hover.
    for (QAction *action : ui.Toolbar->actions()) {
        if (!action->isSeparator())
            action->setStatusTip(action->toolTip());
    }

    // Saving the conversation and the help have no action at all. Usermap
    // requests and the transfer window wait for the session's role.
    for (QAction *action : { ui.mnuSaveConversation, ui.mnuVelkorHelp, ui.mnuRequestUsermap,
                             ui.mnuViewFileTransfers, ui.tbFileTransfers })
        action->setEnabled(false);
    // Anyone may press Start; StartGameCommand refuses clients itself.
    ui.cmdStart->setEnabled(true);

    connect(ui.cmdStart, &QPushButton::clicked, this, &FrmSession::StartGameCommand);
    connect(ui.mnuStartGame, &QAction::triggered, this, &FrmSession::StartGameCommand);
    connect(ui.tbStartGame, &QAction::triggered, this, &FrmSession::StartGameCommand);
    connect(ui.mnuMasterServerReporting, &QAction::triggered, this, &FrmSession::MSReporting);
    connect(ui.tbAdvertise, &QAction::triggered, this, &FrmSession::MSReporting);
    connect(ui.mnuGameOptions, &QAction::triggered, this, &FrmSession::showGameOptions);
    connect(ui.tbGameOptions, &QAction::triggered, this, &FrmSession::showGameOptions);

    // Leaving goes through close, so closeEvent asks and ends the session.
    connect(ui.mnuLeaveSession, &QAction::triggered, this, &QWidget::close);
    connect(ui.tbQuitSession, &QAction::triggered, this, &QWidget::close);
    // Quitting the program asks its own question, then skips the leave question.
    connect(ui.mnuQuitVelkor, &QAction::triggered, this, &FrmSession::quitVelkor);
    connect(ui.mnuServerOptions, &QAction::triggered, this, &FrmSession::showServerOptions);
    connect(ui.tbServerOptions, &QAction::triggered, this, &FrmSession::showServerOptions);
    connect(ui.mnuViewPlayers, &QAction::triggered, this, &FrmSession::showPlayerDetails);
    connect(ui.tbPlayerDetails, &QAction::triggered, this, &FrmSession::showPlayerDetails);
    connect(ui.mnuMainOptions, &QAction::triggered, this, &FrmSession::showMainOptions);
    connect(ui.tbVelkorOptions, &QAction::triggered, this, &FrmSession::showMainOptions);
    connect(ui.tbFileTransfers, &QAction::triggered, this, &FrmSession::showFileTransfers);
    connect(ui.mnuViewFileTransfers, &QAction::triggered, this, &FrmSession::showFileTransfers);
    connect(ui.mnuRequestUsermap, &QAction::triggered, this, &FrmSession::RequestUsermap);
    connect(ui.mnuAbout, &QAction::triggered, this, [this] { options::ShowAbout(this); });
    connect(ui.mnuChangeFont, &QAction::triggered, this, &FrmSession::showFontDialog);
    connect(ui.tbChangeFont, &QAction::triggered, this, &FrmSession::showFontDialog);

    connect(ui.cmdSend, &QPushButton::clicked, this, &FrmSession::send);
    connect(ui.cmdSendTo, &QPushButton::clicked, this, &FrmSession::showSendTo);

    // The player menu has one action, Kick, which showPlayerMenu enables or disables by the
    // selected entry.
    m_playerMenu = new QMenu(this);
    m_playerMenu->setObjectName(QStringLiteral("mnuPlayer"));
    QAction *kick = m_playerMenu->addAction(QStringLiteral("Kick Player"));
    kick->setObjectName(QStringLiteral("mnuKick"));
    connect(kick, &QAction::triggered, this, &FrmSession::kickSelectedPlayer);
}

void FrmSession::bindEndpoint()
{
    SessionEndpoint *endpoint = m_endpoint;
    // System lines count as unread when the window is not in view.
    connect(endpoint, &SessionEndpoint::systemLine, this,
            [this](const QString &text, int style, bool addReturn) {
                AddCustomText(m_ui->rtbChat, text, style, addReturn);
                noteArrival();
            });
    connect(endpoint, &SessionEndpoint::chatLine, this,
            [this](int slot, const QString &styledText, bool privateLine) {
                // The sender is passed as its slot number in text form; the player table lets
                // AddText name it.
                AddText(m_ui->rtbChat, QString::number(slot), styledText, m_endpoint->players());
                noteArrival();
                // Private lines also flash the window, as public ones only raise the unread count.
                if (privateLine)
                    askAttention();
            });
    // A joining player asks for attention without an unread count.
    connect(endpoint, &SessionEndpoint::playerJoined, this, &FrmSession::askAttention);
    // Before the game starts and takes the screen.
    connect(endpoint, &SessionEndpoint::startGameRequested, this, [this] {
        noteArrival();
        askAttention();
    });
    connect(endpoint, &SessionEndpoint::playersChanged, this, &FrmSession::UpdatePlayerList);
    connect(endpoint, &SessionEndpoint::stateApplied, this, &FrmSession::onStateApplied);
    connect(endpoint, &SessionEndpoint::listenerFailed, this, &FrmSession::onListenerFailed);
    connect(endpoint, &SessionEndpoint::portNotConfigured, this, &FrmSession::onPortNotConfigured);
    connect(endpoint, &SessionEndpoint::hostEnded, this, &FrmSession::onHostEnded);
    // Connected after the attention lambda above, so with both direct the alert comes before the
    // launch.
    connect(endpoint, &SessionEndpoint::startGameRequested, this, &FrmSession::StartGame);
    // Asked from the event loop, not from inside the socket's handler.
    connect(endpoint, &SessionEndpoint::mapMissing, this, &FrmSession::CheckMap,
            Qt::QueuedConnection);
    // The endpoint learns when the game starts and ends.
    connect(m_launcher, &launch::GameLauncher::inGameChanged, endpoint,
            &SessionEndpoint::setInGame);
}

void FrmSession::bindAdvertiser()
{
    // Advertiser messages are written without touching the unread count.
    connect(m_advertiser, &LobbyAdvertiser::systemLine, this,
            [this](const QString &text, int style, bool addReturn) {
                AddCustomText(m_ui->rtbChat, text, style, addReturn);
            });
    // Lobby messages appear under the sender name MS.
    connect(m_advertiser, &LobbyAdvertiser::lobbyMessage, this, [this](const QString &text) {
        AddText(m_ui->rtbChat, QStringLiteral("MS"), text, m_endpoint->players());
    });
    // Browsers can leave out sessions whose game runs: the lobby hears at
    // once when it starts and ends.
    connect(m_launcher, &launch::GameLauncher::inGameChanged, m_advertiser, [this] {
        // Sent again only while this window hosts and advertises.
        if (m_endpoint->session().isHost && m_endpoint->session().Advertise)
            m_advertiser->SendSessionDetailsToLobby();
    });
    // The menu text always tells the action the next click takes.
    connect(m_advertiser, &LobbyAdvertiser::reportingChanged, this, [this](bool reporting) {
        m_ui->mnuMasterServerReporting->setText(reporting ? tr("Stop &Master Server Reporting")
                                                          : tr("Start &Master Server Reporting"));
    });
}

// ---- Lobby listing -----------------------------------------------------------

void FrmSession::MSReporting()
{
    // A client gets the host-only message and nothing changes.
    if (!m_endpoint->session().isHost) {
        refuseClient();
        return;
    }
    // Advertise is the current state, so the command toggles it.
    if (m_endpoint->session().Advertise)
        StopLobbyReporting(true);
    else
        StartLobbyReporting(true);
}

void FrmSession::StartLobbyReporting(bool sLog)
{
    // A client start is ignored silently, unlike MSReporting, which tells the user.
    if (m_endpoint->session().isHost)
        m_advertiser->StartLobbyReporting(sLog);
}

void FrmSession::StopLobbyReporting(bool sLog)
{
    // No host check here; endSession relies on this to stop any listing when leaving.
    m_advertiser->StopLobbyReporting(sLog);
}

// ---- Starting --------------------------------------------------------------

void FrmSession::StartUpSession(int sessionMode)
{
    // isHost decides the branch, so it must be set on the session before this call.
    if (m_endpoint->session().isHost)
        startHosting(sessionMode);
    else
        startClient(sessionMode);
}

void FrmSession::startHosting(int sessionMode)
{
    const VLSession &session = m_endpoint->session();
    // An open game options window is closed before hosting starts.
    if (QWidget *game = FindForm(QStringLiteral("FrmGame")))
        game->close();

    // beginHostSession prepares the session before startHosting opens the listener.
    m_endpoint->beginHostSession();
    if (!m_endpoint->startHosting()) {
        // Only a port in use gets a message box and a return to the hosting options; any other
        // socket failure stays in this window as a chat line.
        if (m_endpoint->lastError() == sockets::AddressInUse) {
            // Told over the hosting options that started it, not over this
            // window, which has nothing to show yet.
            QWidget *owner = FindForm(QStringLiteral("FrmServerOptions"));
            // With no visible hosting options, this window is used if shown, else the main window.
            if (owner == nullptr || !owner->isVisible())
                owner = isVisible() ? this : FindForm(QStringLiteral("FrmMain"));
            msgbox::show(owner,
                         u"Port number " + QString::number(session.VLPort)
                             + u" already in use by another application!",
                         QStringLiteral("Port in use"), msgbox::Icon::Warning);
            // Emitted before forceClose, while the window and its session still exist.
            emit hostingFailed();
            // Closed first, so that the hosting options see no running
            // session. They are normally still open (they close once the
            // session listens) and come to the front for another port.
            forceClose();
            // Reopens or raises the hosting options owned by the main window, since this window is
            // about to go.
            ShowServerOptions(FindForm(QStringLiteral("FrmMain")));
            return;
        }
        // The session cannot work without its port; say why instead of
        // leaving a window that nobody can join.
        AddCustomText2(u"Winsock Error: " + m_endpoint->lastErrorText() + kCrLf + u"Index=0", 1,
                       true);
        return;
    }

    // Once listening, the hosting options are no longer needed.
    if (QWidget *options = FindForm(QStringLiteral("FrmServerOptions")))
        options->close();

    // The host's own entry is listed straight away.
    UpdatePlayerList();

    // A host requests no usermaps and has no download view.
    m_ui->mnuRequestUsermap->setEnabled(false);
    m_ui->mnuViewFileTransfers->setEnabled(false);
    // The host's transfer button only says that uploads cannot be viewed.
    m_ui->tbFileTransfers->setEnabled(true);

    // Mode 1 is a game session with default settings and a status bar; mode 2 a chat session;
    // other values keep the form's header.
    if (sessionMode == 1) {
        m_endpoint->setDefaultGameSettings();
        m_headerBase = QStringLiteral("Velkor - Gaming Session");
        // For example "Velkor - Gaming Session - " then the port's name from tables::PortNames,
        // then " - Hosting".
        UpdateHeader(u" - " + tables::PortNames(session.CurrentPort) + u" - Hosting", false);
        UpdateStatsBar();
    } else if (sessionMode == 2) {
        m_headerBase = QStringLiteral("Velkor - Chat Session");
        UpdateHeader(QStringLiteral(" - Hosting"), false);
    }

    // Both branches that reach here get the welcome and rule.
    writeOpeningLines();
}

void FrmSession::startClient(int sessionMode)
{
    // Other modes return before any header, menu or opening line is set.
    if (sessionMode != 1 && sessionMode != 2)
        return;
    if (sessionMode == 1) {
        m_endpoint->setDefaultGameSettings();
        m_headerBase = QStringLiteral("Velkor - Gaming Session");
    } else {
        m_headerBase = QStringLiteral("Velkor - Chat Session");
    }
    UpdateHeader(QStringLiteral(" - Join"), false);
    if (sessionMode == 1)
        UpdateStatsBar();
    // A client can request usermaps and view its downloads.
    m_ui->mnuRequestUsermap->setEnabled(true);
    m_ui->mnuViewFileTransfers->setEnabled(true);
    m_ui->tbFileTransfers->setEnabled(true);
    writeOpeningLines();
}

void FrmSession::writeOpeningLines()
{
    QTextEdit *rtb = m_ui->rtbChat;
    // The welcome message as style 0, with no line end.
    AddCustomText(rtb, VL::instance().SessionWelcomeMsg, 0, false);
    // A rule of 76 underscores at size 5 in the default colour and font.
    FormatText(rtb, true, QString(76, u'_'), kDefaultFontColour, false, kDefaultFontName, 5);
    // Two blank lines at size 10 part the rule from the chat.
    FormatText(rtb, true, kCrLf + kCrLf, kDefaultFontColour, false, kDefaultFontName, 10);
    m_ui->txtChat->setFocus();
}

// ---- Endpoint events -------------------------------------------------------

void FrmSession::enterJoinedSession()
{
    // A client cannot host as well: hosting options left open go.
    if (auto *options = FindForm<QWidget>(QStringLiteral("FrmServerOptions")))
        options->close();
    // The mode comes from the joined session, so the join must have set it before this runs.
    StartUpSession(m_endpoint->session().OverallMode);
    // Shown, raised and activated so the joined session comes to the front.
    show();
    raise();
    activateWindow();
    m_ui->txtChat->setFocus();
}

void FrmSession::onListenerFailed(int number, const QString &description)
{
    // The reason is not shown; the window closes without asking.
    Q_UNUSED(number)
    Q_UNUSED(description)
    forceClose();
}

void FrmSession::onPortNotConfigured(int port)
{
    // Hidden first so the message stands alone, with no empty session window behind it.
    hide();
    msgbox::show(this,
                 u"The server you are trying to join is using " + tables::PortNames(port)
                     + u"\nand it is not configured for use on your machine.\n\n"
                       u"Please enter the main options to fix.",
                 QStringLiteral("Not Configured"), msgbox::Icon::Warning);
    // Forced, so closeEvent does not also ask whether to leave.
    forceClose();
}

void FrmSession::onHostEnded()
{
    // The history and the last known players stay; nothing can be said.
    m_ui->txtChat->setEnabled(false);
    m_ui->cmdSend->setEnabled(false);
    m_ui->cmdSendTo->setEnabled(false);
    if (m_playerList)
        m_playerList->close();
}

void FrmSession::onStateApplied(int infoType)
{
    // The host sends state rather than receives it.
    if (m_endpoint->session().isHost)
        return;
    UpdateHeaderForPort();
    // Type 1 refreshes the header only; any other type also refreshes the game details in the
    // status bar.
    if (infoType != 1)
        UpdateStatsBar();
}

// The player saved the main options: pass the new details on, and take the
// current players as the snapshot without announcing anything.
void FrmSession::onMyDetailsSaved()
{
    // The endpoint reloads the saved details first, so what is sent below is the new data.
    m_endpoint->refreshMyDetails();
    if (m_endpoint->isHost()) {
        UpdatePlayerList();
        // The host shares its new details with everyone as state type 1; a client sends its own
        // details to the host.
        m_endpoint->SendSessionState(0, 1);
    } else {
        m_endpoint->sendDetails();
    }
    // The true argument takes the players as the new snapshot without announcing changes.
    m_endpoint->CheckPlayerChanges(true);
}

// ---- Views -----------------------------------------------------------------

void FrmSession::AddCustomText2(const QString &message, int messageType, bool addReturn)
{
    // Only styles 0 to 3 are written; others are dropped without a word.
    if (messageType < 0 || messageType > 3)
        return;
    AddCustomText(m_ui->rtbChat, message, messageType, addReturn);
}

void FrmSession::UpdateHeader(const QString &NewHeader, bool BlankOut)
{
    // BlankOut shows NewHeader alone; otherwise it is added to the current base.
    m_ui->lblHeader->setText(BlankOut ? NewHeader : m_headerBase + NewHeader);
}

void FrmSession::UpdateHeaderForPort()
{
    const VLSession &session = m_endpoint->session();
    // The base is always reset to the gaming session header, whatever it was.
    m_headerBase = QStringLiteral("Velkor - Gaming Session");
    UpdateHeader(u" - " + tables::PortNames(session.CurrentPort)
                     + (session.isHost ? QStringLiteral(" - Hosting") : QStringLiteral(" - Join")),
                 false);
}

void FrmSession::UpdateStatsBar()
{
    const VLSession &session = m_endpoint->session();
    // Chat sessions (mode 2) have no game details, so the panels keep their texts.
    if (session.OverallMode == 2)
        return;
    // An empty CurrentMap means no usermap, so the map name comes from the session's settings.
    const QString map = session.CurrentMap.isEmpty() ? GetMapName(session) : session.CurrentMap;
    m_panels[0]->setText(u"Mod: " + session.ModTC);
    m_panels[1]->setText(u"Type: " + strMode(session.Mode));
    m_panels[2]->setText(u"Map: " + map);
    m_panels[3]->setText(u"Level: " + strDifficulty(session.Difficulty));
}

void FrmSession::UpdatePlayerList()
{
    QListWidget *list = m_ui->lstPlayers;
    const PlayerTable &players = m_endpoint->players();
    // The own slot is shown in bold.
    const int me = m_endpoint->session().MyIndex;
    // The list is rebuilt from scratch on every change.
    list->clear();
    // Never reads past the table or past session::SlotCount, whichever is smaller.
    for (int slot = 0; slot < qMin(players.size(), session::SlotCount); ++slot) {
        const SessionPlayers &player = players.at(slot);
        if (!player.IsActive)
            continue;
        auto *item
            = new QListWidgetItem(sessionIcon(slot == 0 ? SessionIcon::Host : SessionIcon::Player),
                                  FixedName(player.PlayerName), list);
        // The connection index is kept on the item for kicking; showPlayerMenu and
        // kickSelectedPlayer read it back.
        item->setData(Qt::UserRole, int(player.WinsockIndex));
        if (slot == me) {
            QFont own = item->font();
            own.setBold(true);
            item->setFont(own);
        }
    }
}

void FrmSession::UpdateFonts()
{
    QFont font(storedFontName());
    const std::optional<qint64> size
        = storedNumber(settings::fontSize(), kSmallestFontSize, kLargestFontSize);
    font.setPointSize(size ? int(*size) : kDefaultFontSize);
    // Style 1 is plain, 2 italic, 3 bold, 4 bold italic; anything else stays plain after the reset
    // below.
    const std::optional<qint64> style = storedNumber(settings::fontStyle(), 1, 4);
    font.setBold(false);
    font.setItalic(false);
    if (style == 2 || style == 4)
        font.setItalic(true);
    if (style == 3 || style == 4)
        font.setBold(true);
    m_ui->txtChat->setFont(font);

    // Accepts 0 to 0xFFFFFF; anything else gives white.
    const std::optional<qint64> colour
        = storedNumber(settings::fontColour(), 0, kDefaultFontColour);
    const QColor text = colourFromNumber(colour ? *colour : kDefaultFontColour);
    // The chat box and chat view share one text colour.
    setTextColour(m_ui->txtChat, text);
    // "^0" in the chat view means the player's own colour.
    setTextColour(m_ui->rtbChat, text);
}

// ---- Chat ------------------------------------------------------------------

QString FrmSession::PTFS(const QPlainTextEdit *tb, const QString &Text)
{
    // The box's colour, family, size and bold, italic and underline flags go into the styled text
    // with the message.
    const QFont font = tb->font();
    return session::PTFS(colourToNumber(tb->palette().color(QPalette::Text)), font.family(),
                         font.pointSizeF(), font.bold(), font.italic(), font.underline(), Text);
}

namespace {

// The chat box's text with its line breaks as the wire writes them.
QString chatText(const QPlainTextEdit *box)
{
    // For example "hi\nthere" becomes "hi\r\nthere".
    QString text = box->toPlainText();
    text.replace(u'\n', kCrLf);
    return text;
}

} // namespace

void FrmSession::send()
{
    QPlainTextEdit *box = m_ui->txtChat;
    // A disabled box, after the host ended, sends nothing.
    if (!box->isEnabled())
        return;
    const QString text = chatText(box);
    if (text.isEmpty())
        return;
    // The exact text "^?" shows the colour help locally and sends nothing.
    if (text == u"^?") {
        AddCustomText(m_ui->rtbChat, ColourHelpText(), 1, false);
        box->clear();
        return;
    }
    const QString styled = PTFS(box, text);
    // The styled text goes out first, then is echoed locally in its received form.
    m_endpoint->sendChat(styled);
    // The own view shows what the others get.
    AddText(m_ui->rtbChat, QString::number(m_endpoint->session().MyIndex),
            session::styledTextAsReceived(styled), m_endpoint->players());
    box->clear();
    // Focus returns to the box for the next line.
    box->setFocus();
}

// Unlike send, there is no "^?" handling, the echo comes before sending, and focus is not
// restored.
void FrmSession::SendTo(const QList<int> &targets)
{
    QPlainTextEdit *box = m_ui->txtChat;
    if (!box->isEnabled())
        return;
    const QString text = chatText(box);
    if (text.isEmpty())
        return;
    const QString styled = PTFS(box, text);
    AddText(m_ui->rtbChat, QString::number(m_endpoint->session().MyIndex),
            session::styledTextAsReceived(styled), m_endpoint->players());
    m_endpoint->sendChatTo(targets, styled);
    box->clear();
}

void FrmSession::limitChatBox()
{
    // Removing text below changes the text again; the flag stops that call from trimming twice.
    if (m_limiting)
        return;
    QPlainTextEdit *box = m_ui->txtChat;
    // characterCount counts the closing paragraph separator: "abc" gives 4, so length 3.
    const int length = box->document()->characterCount() - 1; // the final paragraph end
    if (length <= MaxChatLength)
        return;
    m_limiting = true;
    // Drop what was just typed or pasted, just before the cursor; a cursor
    // too near the start drops the end instead.
    QTextCursor cursor = box->textCursor();
    // With the box 5 over the limit and the cursor at 20, characters 15 to 20 go; with the cursor
    // at 3, fewer than 5 precede it, so the last 5 go.
    const int excess = length - MaxChatLength;
    const int end = cursor.position() >= excess ? cursor.position() : length;
    cursor.setPosition(end - excess);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    box->setTextCursor(cursor);
    m_limiting = false;
}

void FrmSession::showSendTo()
{
    // One send-to list at a time; an open one comes to the front.
    if (m_playerList) {
        m_playerList->raise();
        m_playerList->activateWindow();
        return;
    }
    auto *list = new FrmPlayerList(this);
    // Deleted when closed, so the next request makes a new list.
    list->setAttribute(Qt::WA_DeleteOnClose);
    m_playerList = list;
    list->show();
}

// ---- Game ------------------------------------------------------------------

launch::LaunchPlan FrmSession::planLaunch(const QString &hostArguments) const
{
    const VLSession &session = m_endpoint->session();
    launch::LaunchInput input;
    // The launch works on a copy of the session, with SessionArgs replaced by the host's
    // arguments.
    input.session = session;
    input.session.SessionArgs = hostArguments;
    // The own player is read at MyIndex, which must be inside the player table.
    input.me = m_endpoint->players().at(session.MyIndex);
    input.setup = m_endpoint->portSetup(session.CurrentPort);
    input.hostAddress = m_endpoint->hostAddress();
    return launch::planLaunch(input);
}

void FrmSession::StartGameCommand()
{
    const VLSession &session = m_endpoint->session();
    // Only the host starts games for everyone.
    if (!session.isHost) {
        msgbox::show(this, kHostOnly, kHostOnlyTitle, msgbox::Icon::Error);
        return;
    }
    // Checked before anything is sent, so clients are not told to start a game the host cannot set
    // up.
    if (!m_endpoint->isPortSetUp(session.CurrentPort)) {
        msgbox::show(this,
                     tables::PortNames(session.CurrentPort)
                         + u" has not been configured yet. Please configure in the main "
                           u"options first.",
                     QStringLiteral("Not Configured"), msgbox::Icon::Warning);
        return;
    }
    // Nobody is told to start a game that cannot start here.
    const launch::LaunchPlan plan = planLaunch(QString());
    QString problem = plan.problem;
    if (problem.isEmpty())
        problem = m_launcher->check(plan.request);
    if (!problem.isEmpty()) {
        msgbox::show(this, u"The game was not started.\n\n" + problem, QStringLiteral("Error"),
                     msgbox::Icon::Error);
        return;
    }

    const launch::PortSetup setup = m_endpoint->portSetup(session.CurrentPort);
    // Start packets carry the port's arguments; slots returned were not sent them and are named in
    // the chat.
    const QList<int> leftOut = m_endpoint->sendStartPackets(launch::GetArgs(session, setup.hrp));
    for (int slot : leftOut) {
        AddCustomText2(kCrLf + m_endpoint->players().at(slot).PlayerName
                           + u" ^3has no game address and is left out of the game.",
                       1, true);
    }
    if (m_ui->txtChat->isEnabled())
        m_ui->txtChat->setFocus();
    // The host then starts its own game.
    StartGame();
}

void FrmSession::StartGame()
{
    // Runs both for the host's command and on a client's start request.
    const VLSession &session = m_endpoint->session();
    // The host's arguments serve this start only.
    const QString hostArguments = m_endpoint->takeSessionArgs();
    // An unconfigured port is reported in the chat, since this may run from a packet rather than a
    // click.
    if (!m_endpoint->isPortSetUp(session.CurrentPort)) {
        AddCustomText2(kCrLf + tables::PortNames(session.CurrentPort)
                           + u" has not been configured yet. The game was not started.",
                       1, true);
        return;
    }
    const launch::LaunchPlan plan = planLaunch(hostArguments);
    // Plan notes are shown whether or not the game starts.
    for (const QString &note : plan.notes)
        AddCustomText2(kCrLf + note, 1, true);
    QString problem = plan.problem;
    if (problem.isEmpty())
        problem = m_launcher->check(plan.request);
    // The starting text is printed only once both checks pass, before launching.
    if (problem.isEmpty()) {
        Print_StartingGame();
        problem = m_launcher->StartGame(plan.request);
    }
    // A problem from the plan, the check or the launch ends up here as a chat line.
    if (!problem.isEmpty())
        AddCustomText2(kCrLf + u"The game was not started: " + problem, 1, true);
}

void FrmSession::Print_StartingGame()
{
    const VLSession &session = m_endpoint->session();
    QTextEdit *rtb = m_ui->rtbChat;
    AddCustomText(rtb,
                  kCrLf
                      + (session.NumPlayers < 2 ? QStringLiteral("Starting Single Player Game...")
                                                : QStringLiteral("Starting Multiplayer Game...")),
                  1, true);
    // Labels in style 2, values in style 3.
    AddCustomText(rtb, QStringLiteral("Map: "), 2, false);
    AddCustomText(rtb, GetMapName(session), 3, true);
    AddCustomText(rtb, QStringLiteral("Mode: "), 2, false);
    AddCustomText(rtb, strMode(session.Mode), 3, true);
}

void FrmSession::showGameOptions()
{
    const VLSession &session = m_endpoint->session();
    // Clients are refused with a box that has no icon.
    if (!session.isHost) {
        msgbox::show(this, kHostOnly, kHostOnlyTitle, msgbox::Icon::None);
        return;
    }
    // One game options window at a time.
    if (m_gameOptions) {
        m_gameOptions->raise();
        m_gameOptions->activateWindow();
        return;
    }
    auto *options = new FrmGame(session, m_endpoint->portSetup(session.CurrentPort), this);
    // The chosen settings come back through applyGameSettings.
    connect(options, &FrmGame::settingsChosen, this, &FrmSession::applyGameSettings);
    m_gameOptions = options;
    options->show();
}

void FrmSession::applyGameSettings(const VLSession &settings)
{
    // The new settings go into the session, the status bar, and to all players as state type 2.
    m_endpoint->setGameSettings(settings);
    UpdateStatsBar();
    m_endpoint->SendSessionState(0, 2);
    // The announcement names the player in slot 0, the host.
    AddCustomText2(kCrLf + u"Game details updated by " + m_endpoint->players().at(0).PlayerName, 1,
                   true);
}

void FrmSession::CheckMap(const QString &map)
{
    // Asked later than the state came: a map changed again meanwhile is
    // the newer state's to offer.
    if (map.isEmpty() || map != m_endpoint->session().CurrentMap)
        return;
    const msgbox::Answer answer = msgbox::show(
        this,
        u"You do not appear to have the usermap [" + map
            + u"]\nWould you like to download this map from "
            + FixedName(m_endpoint->players().at(0).PlayerName) + u'?',
        QStringLiteral("Download Usermap"), msgbox::Icon::Question, msgbox::Buttons::YesNo);
    // Yes queues the download and says so; No explains how to request it later.
    if (answer == msgbox::Answer::Yes) {
        queueUsermap(map);
        AddCustomText2(kCrLf + u"Usermap ^4[" + map + u"]^3 added to your download queue.", 1,
                       true);
        return;
    }
    AddCustomText2(kCrLf + u"Usermap ^4[" + map
                       + u"]^3 will not be downloaded. Click \"Request Map\" in the Session "
                         u"menu to reacquire.",
                   1, true);
}

void FrmSession::RequestUsermap()
{
    const VLSession &session = m_endpoint->session();
    // Hosts have nothing to request and get no message.
    if (session.isHost)
        return;
    const QString &map = session.CurrentMap;
    if (map.isEmpty()) {
        AddCustomText2(kCrLf + u"No custom usermap currently used for this session.", 1, true);
        return;
    }
    // Refused when the state came; never fetched.
    if (!launch::isSafeMapName(map))
        return;
    const QString folder = m_endpoint->portSetup(session.CurrentPort).usermapFolder;
    // An existing file is overwritten only after the player answers Yes.
    if (FileExists(JoinPath(folder, map))
        && msgbox::show(this,
                        u"The file [" + map
                            + u"] already exists in your UserMap directory. Overwrite anyways?",
                        QStringLiteral("Overwrite File"), msgbox::Icon::Question,
                        msgbox::Buttons::YesNo)
            != msgbox::Answer::Yes)
        return;
    queueUsermap(map);
}

void FrmSession::queueUsermap(const QString &map)
{
    // From the host, over the address and port of the session connection.
    const VLSession &session = m_endpoint->session();
    // The source gives the local usermap folder and the host's address and port.
    TransferQueue::Source source;
    source.usermapFolder = m_endpoint->portSetup(session.CurrentPort).usermapFolder;
    source.hostAddress = m_endpoint->hostAddress();
    source.hostPort = m_endpoint->hostPort();
    // A return of 0 skips processing the queue.
    if (m_transfers->FileQueueAdd(map, 0, source) == 0)
        return;
    m_transfers->ParseFileQueue();
}

FrmFileTrans *FrmSession::transferWindow() const
{
    // Null until a transfer or the transfer view first needs it.
    return m_transferWindow;
}

FrmFileTrans *FrmSession::transferWindowMade()
{
    // Made once and then reused.
    if (!m_transferWindow)
        m_transferWindow = new FrmFileTrans(*m_transfers, this);
    return m_transferWindow;
}

// ---- Commands ----------------------------------------------------------------

void FrmSession::refuseClient()
{
    // Shared by every host-only command.
    msgbox::show(this, kHostOnly, kHostOnlyTitle, msgbox::Icon::Error);
}

void FrmSession::showPlayerDetails()
{
    if (!m_endpoint->session().isHost) {
        refuseClient();
        return;
    }
    // One details window at a time; an open one comes to the front.
    if (m_playerDetails) {
        m_playerDetails->raise();
        m_playerDetails->activateWindow();
        return;
    }
    // The window is given the current player table.
    auto *details = new FrmPlayerDetails(m_endpoint->players(), this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    m_playerDetails = details;
    details->show();
}

void FrmSession::showServerOptions()
{
    if (!m_endpoint->session().isHost) {
        refuseClient();
        return;
    }
    // The hosting options are owned by this window when opened from here.
    ShowServerOptions(this);
}

void FrmSession::showFontDialog()
{
    // One at a time; its OK applies the stored font to the chat box.
    if (FrmFont *open = findChild<FrmFont *>(QStringLiteral("FrmFont"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new FrmFont(this);
    // Saving reapplies the stored font and colour to the chat.
    connect(dialog, &FrmFont::saved, this, &FrmSession::UpdateFonts);
    dialog->show();
}

void FrmSession::showMainOptions()
{
    // The options open on their first tab.
    if (FrmOptions *options = options::ShowOptions(this))
        options->SelectTab(0);
}

void FrmSession::showFileTransfers()
{
    // A host only gets a notice; the download view is for clients.
    if (m_endpoint->session().isHost) {
        msgbox::show(this, QStringLiteral("File Transfer viewer for uploads not available yet."),
                     QStringLiteral("Not Available"), msgbox::Icon::Information);
        return;
    }
    transferWindowMade()->showByUser();
}

void FrmSession::quitVelkor()
{
    if (msgbox::show(this, QStringLiteral("Are you sure you wish to quit Velkor?"),
                     QStringLiteral("Quit Velkor"), msgbox::Icon::Question, msgbox::Buttons::YesNo)
        != msgbox::Answer::Yes)
        return;
    // No questions on the way out.
    boolForceClose = true;
    program::end();
}

void FrmSession::showPlayerMenu(const QPoint &globalPos)
{
    // Clients get no player menu.
    if (!m_endpoint->session().isHost)
        return;
    // The host's own entry serves no connection: there is nobody to kick.
    const QListWidgetItem *item = m_ui->lstPlayers->currentItem();
    bool numeric = false;
    // Without a selected item, or with a non-number tag, Kick stays disabled.
    const int tag = item && item->isSelected() ? item->data(Qt::UserRole).toInt(&numeric) : 0;
    // The first and only action is Kick.
    m_playerMenu->actions().constFirst()->setEnabled(numeric && tag > 0);
    m_playerMenu->popup(globalPos);
}

void FrmSession::kickSelectedPlayer()
{
    // The checks run again on the click, because the selection or role may have changed since the
    // menu opened.
    if (!m_endpoint->session().isHost)
        return;
    const QListWidgetItem *item = m_ui->lstPlayers->currentItem();
    if (!item || !item->isSelected())
        return;
    bool numeric = false;
    const int tag = item->data(Qt::UserRole).toInt(&numeric);
    // Only tags above 0 are kicked, which leaves out the host's own entry.
    if (numeric && tag > 0)
        m_endpoint->KickPlayer(tag);
}

bool FrmSession::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->txtChat && event->type() == QEvent::KeyPress) {
        // Enter and Return are consumed here, so the box never inserts its own line break.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter breaks the line, Enter sends it.
            if (key->modifiers().testFlag(Qt::ShiftModifier))
                m_ui->txtChat->textCursor().insertText(QStringLiteral("\n"));
            else if (m_ui->cmdSend->isEnabled())
                m_ui->cmdSend->click();
            // Consumed either way, so a disabled send button makes Enter do nothing.
            return true;
        }
    } else if (watched == m_ui->lstPlayers->viewport()
               && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a right release opens the player menu.
        if (mouse->button() == Qt::RightButton)
            showPlayerMenu(mouse->globalPosition().toPoint());
    }
    // All other events go on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

// ---- Attention ---------------------------------------------------------------

bool FrmSession::inView() const
{
    // The player list or a dialog of this window in front counts as this
    // window.
    for (const QWidget *window = QApplication::activeWindow(); window != nullptr;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window == this)
            return true;
    }
    return false;
}

void FrmSession::noteArrival()
{
    if (inView())
        return;
    // Counted only while the window is out of view.
    ++m_unread;
    showUnread();
}

void FrmSession::askAttention()
{
    if (inView())
        return;
    // QApplication::alert flashes the window; the signal lets others react as well.
    QApplication::alert(this);
    emit attentionRequested();
}

void FrmSession::showUnread()
{
    // For example three unread lines show as "(3) " before the title.
    setWindowTitle(m_unread > 0 ? u'(' + QString::number(m_unread) + u") " + m_titleBase
                                : m_titleBase);
}

void FrmSession::changeEvent(QEvent *event)
{
    // Activating the window clears the count and the title prefix.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_unread > 0) {
        m_unread = 0;
        showUnread();
    }
    QMainWindow::changeEvent(event);
}

// ---- Closing -----------------------------------------------------------------

void FrmSession::forceClose()
{
    // The flag makes closeEvent end the session without asking.
    boolForceClose = true;
    close();
}

void FrmSession::closeEvent(QCloseEvent *event)
{
    // An ended session closes without asking again.
    if (!m_ended) {
        const bool ask = !boolForceClose;
        if (ask
            && msgbox::show(this, QStringLiteral("Are you sure you wish to leave this session?"),
                            QStringLiteral("Quit Session"), msgbox::Icon::Question,
                            msgbox::Buttons::YesNo)
                != msgbox::Answer::Yes) {
            // Ignored, so the window stays and the session goes on.
            event->ignore();
            return;
        }
        // Ended before the close is accepted, while the endpoint and its sockets still exist.
        endSession();
    }
    event->accept();
}

void FrmSession::endSession()
{
    // Set first, so the destructor and later close events do not end it again.
    m_ended = true;
    // Downloads end with the session: their connections close and their
    // partial files go.
    delete m_transferWindow;
    m_transfers->clear();
    // The lobby drops the listing at once rather than after its time-out.
    m_advertiser->StopLobbyReporting(false);
    // Nothing more comes in or goes out; the endpoint itself goes with the
    // window, which other windows may still find until it is deleted.
    m_endpoint->blockSignals(true);
    for (int i = 0; i < m_endpoint->socketCount(); ++i) {
        if (StreamSocket *socket = m_endpoint->socket(i))
            socket->close();
    }

    // The session and its players go with the endpoint; ending one resets
    // only what this window holds.
    if (runningWindow == this) {
        runningWindow = nullptr;
    }
}
