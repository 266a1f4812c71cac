/*
 * Hosts a new session or changes the running one. The constructor checks FrmSession::running().
 * With a session running, the fields that cannot change are disabled, Update replaces Create, and
 * GetValues loads the session's settings; otherwise NewValues fills in defaults. SetDetails copies
 * the form into a VLSession, saves the host name and, by comparing the chosen lobby with
 * m_shownLobby, decides how lobby reporting must change. createSession starts a FrmSession from
 * these values, while updateSession pushes them to the running session, applies the reporting
 * change and closes.
 */
#include "frmserveroptions.h"

#include "addresshelpers.h"
#include "forms.h"
#include "frmhostnames.h"
#include "frmsession.h"
#include "joinattempt.h"
#include "limitedtext.h"
#include "messagebox.h"
#include "portsetup.h"
#include "separators.h"
#include "sessionplayers.h"
#include "settings.h"
#include "storedlists.h"
#include "tables.h"
#include "textlimits.h"
#include "ui_frmserveroptions.h"
#include "vl.h"
#include "vlsession.h"
#include "windowplacement.h"

#include <QPointer>

namespace {

const QString kError = QStringLiteral("Error");
// There are four game ports, at combo indices 0 to 3; sessions store them 1-based.
constexpr int kPortCount = 4;
// These are combo indices: the game session type, and the Yes and No entries of the advertise box.
constexpr int kGameType = 0;
constexpr int kAdvertiseYes = 0;
constexpr int kAdvertiseNo = 1;

// An index into a list of count entries; values from the session or the
// settings that fall outside it take the first entry.
int listIndex(int value, int count)
{
    // For example, listIndex(2, 4) is 2, while listIndex(-1, 4) and listIndex(4, 4) are both 0; a
    // stored 1-based value of 0 therefore lands on the first entry.
    return value >= 0 && value < count ? value : 0;
}

int countPlayers()
{
    const FrmSession *session = FrmSession::running();
    // With no session running, the host alone counts as one player.
    return session != nullptr ? session->endpoint().CountPlayers() : 1;
}

// The running session's settings, or those a new one starts from.
VLSession shownSession()
{
    if (const FrmSession *running = FrmSession::running())
        return running->endpoint().session();
    VLSession fresh;
    // A fresh session takes its game port from VL's current one.
    fresh.CurrentPort = VL::instance().CurrentPort;
    return fresh;
}

} // namespace

FrmServerOptions::FrmServerOptions(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmServerOptions>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmServerOptions"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(m_ui->cboSessionType, &QComboBox::currentIndexChanged, this,
            &FrmServerOptions::sessionTypeChanged);
    connect(m_ui->cboAdvertise, &QComboBox::currentIndexChanged, this,
            &FrmServerOptions::advertiseChanged);
    // A saved name is taken whole, however it is shown.
    connect(m_ui->cboHostName, &QComboBox::activated, this,
            [this](int index) { showHostName(limited::itemText(m_ui->cboHostName, index)); });
    connect(m_ui->cmdManage, &QPushButton::clicked, this, [this] { FrmHostNames::showFor(this); });
    connect(m_ui->cmdReset, &QPushButton::clicked, this, &FrmServerOptions::NewValues);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cmdRefresh, &QPushButton::clicked, this, &FrmServerOptions::refreshLobbies);
    connect(m_ui->cmdCreate, &QPushButton::clicked, this, &FrmServerOptions::createSession);
    connect(m_ui->cmdUpdate, &QPushButton::clicked, this, &FrmServerOptions::updateSession);

    // A running session cannot change its type, network mode, connection limit or listening port,
    // so only Update is offered.
    if (FrmSession::running() != nullptr) {
        m_ui->cboSessionType->setEnabled(false);
        m_ui->cboNetworkMode->setEnabled(false);
        m_ui->cboMaxConnections->setEnabled(false);
        m_ui->txtPort->setEnabled(false);
        m_ui->cmdCreate->hide();
        m_ui->cmdCreate->setDefault(false);
        m_ui->cmdUpdate->show();
        m_ui->cmdUpdate->setEnabled(true);
        m_ui->cmdUpdate->setDefault(true);
        GetValues();
    } else {
        m_ui->cmdCreate->setDefault(true);
        NewValues();
    }
}

FrmServerOptions::~FrmServerOptions() = default;

FrmServerOptions *ShowServerOptions(QWidget *owner)
{
    return options::ShowSingle<FrmServerOptions>(owner, QStringLiteral("FrmServerOptions"), owner);
}

QString FrmServerOptions::hostName() const
{
    return limited::text(m_ui->cboHostName->lineEdit());
}

void FrmServerOptions::showHostName(const QString &name)
{
    limited::setText(m_ui->cboHostName->lineEdit(), name, limits::HostName);
}

void FrmServerOptions::NewValues()
{
    // setCurrentIndex emits currentIndexChanged only when the index actually changes, so the slot
    // is called directly to apply the game type either way.
    m_ui->cboSessionType->setCurrentIndex(kGameType);
    sessionTypeChanged(kGameType);
    m_ui->cboNetworkMode->setCurrentIndex(0);
    m_ui->cboMaxConnections->setCurrentIndex(0);

    // The host name comes from the saved setting; if that is empty and saved names exist, the
    // first one is shown.
    UpdateHosts();
    showHostName(settings::hostName());
    if (hostName().isEmpty() && m_ui->cboHostName->count() > 0) {
        m_ui->cboHostName->setCurrentIndex(0);
        showHostName(limited::itemText(m_ui->cboHostName, 0));
    }

    fillPorts();
    // VL's default port is used directly as a 0-based index, unlike session.CurrentPort, which is
    // 1-based and has one subtracted.
    m_ui->cboDukePort->setCurrentIndex(listIndex(VL::instance().GetDefaultPort(), kPortCount));
    m_ui->cboTCMod->setCurrentIndex(0);
    // SetDetails stores index + 1, so the default limit is 4 players.
    m_ui->cboMaxPlayers->setCurrentIndex(3);
    m_ui->cboAdvertise->setCurrentIndex(kAdvertiseYes);

    // Lobbies are loaded last; when none are found this forces Advertise to No and disables it.
    GetLobbies();
}

void FrmServerOptions::GetValues()
{
    const VLSession session = shownSession();
    // Lobbies are loaded before anything else so the session's lobby can be looked up in m_lobbies
    // below.
    GetLobbies();

    // Modes are stored 1-based: mode 2 selects index 1, and 0 or an unknown mode selects index 0.
    const int type = listIndex(session.OverallMode - 1, m_ui->cboSessionType->count());
    m_ui->cboSessionType->setCurrentIndex(type);
    sessionTypeChanged(type);
    m_ui->cboNetworkMode->setCurrentIndex(
        listIndex(VL::instance().NetworkType - 1, m_ui->cboNetworkMode->count()));
    m_ui->cboMaxConnections->setCurrentIndex(0);

    UpdateHosts();
    showHostName(session.HostName);

    fillPorts();
    m_ui->cboDukePort->setCurrentIndex(listIndex(session.CurrentPort - 1, kPortCount));
    m_ui->cboDukePort->setEnabled(true);
    m_ui->cboTCMod->setCurrentIndex(0);
    m_ui->cboMaxPlayers->setCurrentIndex(
        listIndex(session.MaxPlayers - 1, m_ui->cboMaxPlayers->count()));

    if (session.Advertise) {
        m_ui->cboAdvertise->setCurrentIndex(kAdvertiseYes);
        // If the session's lobby UID is not in the new list, the first lobby, chosen by
        // GetLobbies, stays selected.
        for (int i = 0; i < m_lobbies.size(); ++i) {
            if (m_lobbies.at(i).UID == session.LobbyUID) {
                m_ui->cboLobbies->setCurrentIndex(i);
                break;
            }
        }
    } else {
        m_ui->cboAdvertise->setCurrentIndex(kAdvertiseNo);
    }
    // This is called directly because the advertise index may not have changed, and the lobby
    // combo must still follow the current state.
    advertiseChanged();

    // The lobby the session had when the form was filled; SetDetails compares the chosen lobby
    // against it.
    m_shownLobby = session.LobbyUID;
    m_ui->txtPort->setText(QString::number(session.VLPort));
    m_ui->txtPassword->setText(session.Password);
}

void FrmServerOptions::sessionTypeChanged(int index)
{
    const bool game = index == kGameType;
    m_ui->cboDukePort->setEnabled(game);
    m_ui->cboTCMod->setEnabled(game);
    m_ui->lblMaxPlayers->setText(game ? tr("Max Pla&yers:") : tr("Max Us&ers:"));
}

void FrmServerOptions::advertiseChanged()
{
    // With no lobby known there is nothing to choose, whatever the answer.
    m_ui->cboLobbies->setEnabled(m_ui->cboAdvertise->currentIndex() == kAdvertiseYes
                                 && !m_lobbies.isEmpty());
}

void FrmServerOptions::GetLobbies()
{
    // The list is replaced as a whole; m_lobbies indices match the combo rows filled below.
    m_lobbies = GetLobbyListArray();
    if (m_lobbies.isEmpty()) {
        limited::setItems(m_ui->cboLobbies, { QStringLiteral("No Lobbies found") },
                          limits::HostName);
        m_ui->cboLobbies->setCurrentIndex(0);
        // With no lobby, Advertise is forced to No and locked, so SetDetails reports Stop.
        m_ui->cboAdvertise->setCurrentIndex(kAdvertiseNo);
        m_ui->cboAdvertise->setEnabled(false);
    } else {
        QStringList names;
        for (const LobbyChoice &lobby : std::as_const(m_lobbies))
            names.append(lobby.Name);
        // A lobby names itself: however long, it is shown elided.
        limited::setItems(m_ui->cboLobbies, names, limits::HostName);
        m_ui->cboLobbies->setCurrentIndex(0);
        m_ui->cboAdvertise->setEnabled(true);
    }
    advertiseChanged();
}

void FrmServerOptions::refreshLobbies()
{
    const LobbySource &source = lobbySource();
    // When the source has no refresh function, the list is simply read again.
    if (!source.refresh) {
        GetLobbies();
        return;
    }
    // The list comes from the web directory; the window may close meanwhile.
    m_ui->cmdRefresh->setEnabled(false);
    // The QPointer becomes null if the window is deleted before the callback runs, so the callback
    // then does nothing.
    const QPointer<FrmServerOptions> self(this);
    source.refresh([self] {
        if (!self)
            return;
        self->m_ui->cmdRefresh->setEnabled(true);
        self->GetLobbies();
    });
}

void FrmServerOptions::UpdateHosts()
{
    // The typed name is kept across the refill; signals are blocked while the items are replaced.
    const QString name = hostName();
    const QSignalBlocker blocker(m_ui->cboHostName);
    limited::setItems(m_ui->cboHostName, SplitList(settings::hostNames(), sep::ListSep),
                      limits::HostName);
    showHostName(name);
}

void FrmServerOptions::fillPorts()
{
    m_ui->cboDukePort->clear();
    for (int port = 0; port < kPortCount; ++port) {
        // Each entry is prefixed with one mark when VL::IsPortSetup reports the port as set up and
        // another when it does not; tables::PortNames takes the 1-based port.
        const QString mark
            = VL::IsPortSetup(port) ? QStringLiteral("O - ") : QStringLiteral("\u00D8 - ");
        m_ui->cboDukePort->addItem(mark + tables::PortNames(port + 1));
    }
}

FrmServerOptions::Reporting FrmServerOptions::SetDetails(bool FirstTime, VLSession &session)
{
    Q_UNUSED(FirstTime)
    session.HostName = hostName();
    // Combo indices 0 to 3 become CurrentPort values 1 to 4, and the max-players index becomes a
    // count the same way.
    session.CurrentPort = quint8(m_ui->cboDukePort->currentIndex() + 1);
    session.VLPort = m_ui->txtPort->text().toUShort();
    session.MaxPlayers = quint8(m_ui->cboMaxPlayers->currentIndex() + 1);
    VL::instance().SetPortPaths(session.CurrentPort);
    settings::setHostName(session.HostName);
    session.Password = m_ui->txtPassword->text();

    // If Yes is chosen with a valid lobby, there are three cases. No lobby was shown gives Start,
    // and a different lobby gives Restart. The same lobby on a session not advertising gives Start
    // again, and otherwise the result is Unchanged. If No is chosen, the UID is cleared to -1 and
    // the result is Stop. If Yes is chosen with the lobby box disabled, the result is Unchanged
    // and the UID is left as it was.
    Reporting reporting = Reporting::Unchanged;
    const int lobby = m_ui->cboLobbies->currentIndex();
    if (m_ui->cboAdvertise->currentIndex() == kAdvertiseYes && m_ui->cboLobbies->isEnabled()
        && lobby >= 0 && lobby < m_lobbies.size()) {
        session.LobbyUID = m_lobbies.at(lobby).UID;
        if (!m_shownLobby)
            reporting = Reporting::Start;
        else if (*m_shownLobby != session.LobbyUID)
            reporting = Reporting::Restart;
        // "Yes" for a lobby the session is no longer listed on (it went
        // quiet or was stopped) lists it again.
        else if (!session.Advertise)
            reporting = Reporting::Start;
    } else if (m_ui->cboAdvertise->currentIndex() == kAdvertiseNo) {
        session.LobbyUID = -1;
        reporting = Reporting::Stop;
    }
    return reporting;
}

void FrmServerOptions::createSession()
{
    // The program holds one session at a time: a join made meanwhile wins.
    if (FrmSession::running() != nullptr || JoinAttempt::anyConnecting()) {
        msgbox::show(this,
                     QStringLiteral("You cannot host a session while a current session is "
                                    "running.\n\nPlease close all open sessions and try again."),
                     QStringLiteral("Error"), msgbox::Icon::Warning);
        return;
    }
    if (!ValidatePort(m_ui->txtPort->text())) {
        msgbox::show(this, QStringLiteral("Port number enter is invalid!"),
                     QStringLiteral("Velkor"), msgbox::Icon::Error);
        m_ui->txtPort->setFocus();
        return;
    }
    if (hostName().isEmpty()) {
        msgbox::show(this, QStringLiteral("Please enter a server name!"), kError,
                     msgbox::Icon::Error);
        return;
    }
    if (!IsPortSetup(m_ui->cboDukePort->currentIndex(), true, this))
        return;

    VLSession session = shownSession();
    // A new session starts with the host as its only player and is not yet advertised, so a chosen
    // lobby yields Start rather than Unchanged.
    session.NumPlayers = 1;
    session.isHost = true;
    // Network type and overall mode are stored 1-based, matching the index - 1 used in GetValues.
    VL::instance().NetworkType = quint8(m_ui->cboNetworkMode->currentIndex() + 1);
    session.OverallMode = quint8(m_ui->cboSessionType->currentIndex() + 1);
    session.Advertise = false;
    const Reporting reporting = SetDetails(true, session);

    // Start-up may close this session window, which WA_DeleteOnClose then deletes; the QPointer
    // turns null so the checks below never touch a deleted window.
    QPointer<FrmSession> window = new FrmSession();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->endpoint().setUp(session);
    // Listening comes first: a port in use is told over these options,
    // which stay, and no half-built session window ever shows. Once the
    // session listens, this window closes.
    window->StartUpSession(session.OverallMode);
    // The lobby hears of the session once players can join it.
    if (reporting == Reporting::Start && window && FrmSession::running() == window
        && window->endpoint().listeningPort() != 0)
        window->StartLobbyReporting(false);
    // The session window is shown only if it survived start-up.
    if (window)
        window->show();
}

void FrmServerOptions::updateSession()
{
    if (hostName().isEmpty()) {
        msgbox::show(this, QStringLiteral("Please enter a server name!"), kError,
                     msgbox::Icon::Error);
        return;
    }
    if (!IsPortSetup(m_ui->cboDukePort->currentIndex(), true, this))
        return;
    // The combo index + 1 is the limit. For example, index 2 means 3 players and is refused while
    // 4 are in the session.
    if (m_ui->cboMaxPlayers->currentIndex() + 1 < countPlayers()) {
        msgbox::show(this,
                     QStringLiteral("Unable to set Maximum Players value lower than players "
                                    "currently in session."),
                     kError, msgbox::Icon::Error);
        return;
    }

    // The running session's settings are the starting point; SetDetails then overwrites the fields
    // the form edits.
    VLSession session = shownSession();
    const Reporting reporting = SetDetails(false, session);
    if (FrmSession *window = FrmSession::running()) {
        window->endpoint().updateSettings(session);
        switch (reporting) {
        case Reporting::Start:
            window->StartLobbyReporting(true);
            break;
        // Moving to another lobby stops reporting to the old one before starting with the new UID.
        case Reporting::Restart:
            window->StopLobbyReporting(false);
            window->StartLobbyReporting(true);
            break;
        case Reporting::Stop:
            window->StopLobbyReporting(true);
            break;
        case Reporting::Unchanged:
            break;
        }
        window->endpoint().SendSessionState(0, 2);
        window->UpdateHeaderForPort();
        // The announcement names the player in slot 0, the slot listed as host.
        window->AddCustomText2(u"\r\nGame details updated by "
                                   + window->endpoint().players().at(0).PlayerName,
                               1, true);
    }
    // Port paths are set for the chosen game port even when no session window is found.
    VL::instance().SetPortPaths(session.CurrentPort);
    close();
}
