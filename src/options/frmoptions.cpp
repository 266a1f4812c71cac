/*
 * An options dialog with four pages: game ports and their paths, the usermap folder, the player's
 * details, and network addresses. load fills the boxes from settings and keeps in m_loaded the
 * text each value had in the store. writeChanges then writes only the values that differ from it,
 * in one store batch. Paths for every port live in m_portPaths, two per port (exe then mod),
 * because one set of boxes shows the port chosen in the combo. Save checks the compulsory details,
 * tells sessions through signals and marks setup complete. During the first run, closing without
 * those details ends the program.
 */
#include "frmoptions.h"

#include "programend.h"

#include "addresshelpers.h"
#include "browsefolder.h"
#include "findip.h"
#include "forms.h"
#include "frmhrp.h"
#include "frmnames.h"
#include "limitedtext.h"
#include "localaddress.h"
#include "messagebox.h"
#include "optionswindows.h"
#include "paths.h"
#include "porttable.h"
#include "separators.h"
#include "settings.h"
#include "settingsevents.h"
#include "settingsstore.h"
#include "storedlists.h"
#include "streamsocket.h"
#include "tables.h"
#include "textlimits.h"
#include "ui_frmoptions.h"
#include "vl.h"
#include "vlsession.h"
#include "webfetch.h"
#include "windowlayout.h"
#include "windowplacement.h"
#include "wirewarning.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace {

// One per Frames_ widget, in tab order.
constexpr int kPageCount = 4;
// The bar takes 20 timer ticks to fill, after which progressTick stops it.
constexpr int kProgressMaximum = 20;
// Shown for a stored port that does not pass ValidatePort.
const QString kDefaultNetPort = QStringLiteral("8500");

// A flag as the store writes it.
QString flagText(bool on)
{
    // writeChanges compares these with the stored flag texts in m_loaded.
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The comments box works with line feeds; the stored text keeps the
// program's usual CR LF line breaks.
QString commentsFromStore(QString text)
{
    // A stored "a\r\nb" shows as "a\nb" and is written back as "a\r\nb". A lone line feed in the
    // store becomes CR LF on saving.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString commentsToStore(QString text)
{
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

} // namespace

FrmOptions::FrmOptions(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmOptions>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Its local address is what localAddress reports and what the IP lookups are given.
    m_sockNetDetails = new StreamSocket(0, this);
    m_sockNetDetails->setObjectName(QStringLiteral("sockNetDetails"));
    m_inet = new WebFetch(this);
    m_progressTimer = new QTimer(this);
    m_progressTimer->setObjectName(QStringLiteral("tmrProgress"));
    // The window keeps its size while the address is requested.
    KeepRoomWhenHidden(m_ui->ProgBar);
    NeverWiden(m_ui->lblStatus);
    connect(m_progressTimer, &QTimer::timeout, this, &FrmOptions::progressTick);

    connect(m_ui->vlTab, &QTabWidget::currentChanged, this, &FrmOptions::showPage);
    // Every change of the chosen port loads that port's paths and flags into the shared boxes.
    connect(m_ui->cmbPortDetails_0, &QComboBox::currentIndexChanged, this, &FrmOptions::showPort);
    connect(m_ui->chkIUSE, &QCheckBox::clicked, this, &FrmOptions::applyIUseRule);
    // Only the user's click moves the default; ticks set from code do not.
    connect(m_ui->chkSetDefault, &QCheckBox::clicked, this, &FrmOptions::setDefaultClicked);
    connect(m_ui->chkUseHRP, &QCheckBox::toggled, this, &FrmOptions::useHRPToggled);
    connect(m_ui->cmdHRP, &QPushButton::clicked, this, &FrmOptions::openHRP);
    connect(m_ui->cmdExeBrowse, &QPushButton::clicked, this, &FrmOptions::browseExe);
    connect(m_ui->cmdModBrowse, &QPushButton::clicked, this, &FrmOptions::browseMod);
    connect(m_ui->cmdMapBrowse, &QPushButton::clicked, this, &FrmOptions::browseMap);
    connect(m_ui->cmdClearTC, &QPushButton::clicked, m_ui->txtPortDetails_1, &QLineEdit::clear);
    connect(m_ui->cmdClearUM, &QPushButton::clicked, m_ui->txtPortDetails_2, &QLineEdit::clear);
    // Choosing a previous name puts it in the name box, cut to the player-name length.
    connect(m_ui->cmbPlayerDetails_1, &QComboBox::activated, this, [this](int index) {
        limited::setText(m_ui->txtPlayerDetails_0,
                         limited::itemText(m_ui->cmbPlayerDetails_1, index), limits::PlayerName);
    });
    connect(m_ui->cmdName, &QPushButton::clicked, this, &FrmOptions::openNames);
    connect(m_ui->optWan, &QRadioButton::toggled, this, &FrmOptions::applyNetworkRule);
    // qOverload picks the overload without arguments, which uses this window's own socket.
    connect(m_ui->cmdAutoDetect, &QPushButton::clicked, this,
            qOverload<>(&FrmOptions::AutoDetectNetwork));
    connect(m_ui->cmdFindWanIP, &QPushButton::clicked, this, &FrmOptions::findWanIP);
    connect(m_ui->cmdFindLanIP, &QPushButton::clicked, this, &FrmOptions::findLanIP);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &FrmOptions::Save);
    // Close goes through reject, which during the first run asks before quitting.
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &FrmOptions::reject);

    // Names and details go to the other players in Windows-1252.
    WatchWireText(m_ui->lblNameWarning, { m_ui->txtPlayerDetails_0 }, true);
    WatchWireText(m_ui->lblDetailsWarning,
                  { m_ui->txtYourDetails_0, m_ui->txtYourDetails_2, m_ui->txtYourDetails_3,
                    m_ui->txtYourDetails_4 },
                  true);
    // The boxes of the two groups on the player page line up.
    AlignLabels({ m_ui->lblFullName, m_ui->lblLocation, m_ui->lblAge, m_ui->lblEmail,
                  m_ui->lblWebsite, m_ui->lblComments, m_ui->lblName, m_ui->lblPreviousNames });

    // The size is fixed only after load has filled every box.
    load();
    HoldSize(this);
}

FrmOptions::~FrmOptions() = default;

void FrmOptions::load()
{
    // While this is set, ticking HRP from code opens the HRP window later rather than in the
    // middle of loading.
    m_loading = true;
    VL &vl = VL::instance();

    m_ui->vlTab->setCurrentIndex(0);
    // Only the first page's frame is enabled at the start.
    showPage(0);

    // The shared tables are filled on first use only.
    if (tables::countryList().isEmpty())
        tables::FillCountryTable();
    if (tables::PortNames(1).isEmpty())
        tables::FillPortNames();
    const QStringList &countries = tables::countryList();
    m_ui->cmbPlayerDetails_0->addItems(countries);
    {
        // Blocked so that filling the combo does not run showPort before m_portPaths is loaded.
        // showPort runs once, below.
        const QSignalBlocker blocker(m_ui->cmbPortDetails_0);
        for (int port = 0; port < options::PortCount; ++port)
            m_ui->cmbPortDetails_0->addItem(tables::PortNames(port + 1));
        // A stored default outside 1-4 falls back to the first port.
        m_defaultPort = vl.GetDefaultPort();
        m_ui->cmbPortDetails_0->setCurrentIndex(m_defaultPort);
    }
    // Kept as stored text, so writeChanges can tell whether the default really changed.
    m_loaded.defaultPort = settings::defaultPortText();
    for (int port = 0; port < options::PortCount; ++port) {
        // Port p keeps its exe at 2p and its mod at 2p + 1: port 2 uses elements 4 and 5.
        m_portPaths[std::size_t(port * 2)] = settings::exePath(port);
        m_portPaths[std::size_t(port * 2 + 1)] = settings::modPath(port);
    }
    m_loaded.portPaths = m_portPaths;
    showPort(m_defaultPort);

    m_ui->txtPortDetails_2->setText(settings::mapPath());
    m_ui->txtYourDetails_0->setText(settings::fullName());
    m_loaded.country = settings::countryText();
    // settings::country is given the number of countries listed.
    m_ui->cmbPlayerDetails_0->setCurrentIndex(settings::country(int(countries.size())));
    m_ui->txtYourDetails_1->setText(settings::ageText());
    m_ui->txtYourDetails_2->setText(settings::emailAddress());
    m_ui->txtYourDetails_3->setText(settings::website());
    // A long value shows its start, like the names (paths show their end).
    for (QLineEdit *box :
         { m_ui->txtYourDetails_0, m_ui->txtYourDetails_2, m_ui->txtYourDetails_3 })
        box->setCursorPosition(0);
    m_ui->txtYourDetails_4->setPlainText(commentsFromStore(settings::comments()));
    // A longer stored name is shown elided, and kept as stored unless edited.
    limited::setText(m_ui->txtPlayerDetails_0, settings::playerName(), limits::PlayerName);
    m_loaded.hrpEnabled = settings::hrpEnabledText();
    // Ticking here reaches useHRPToggled while m_loading is still set.
    m_ui->chkUseHRP->setChecked(m_loaded.hrpEnabled == u"1");
    // Needs the player name box filled above, as its text heads the list.
    GetOtherNames();

    for (QComboBox *placeholder :
         { m_ui->cmbLanguage, m_ui->cmbSkin, m_ui->cmbChatFont, m_ui->cmbChatColour,
           m_ui->cmbAutoUpdates, m_ui->cmbUpdateInterval })
        placeholder->setCurrentIndex(0);

    const QString address = localAddress();
    // A stored address that fails ValidateIP shows the socket's local address, and a bad port
    // shows 8500. m_loaded keeps the raw stored text, so a fall-back shown here is written on
    // Save.
    const auto storedAddress
        = [&address](const QString &stored) { return ValidateIP(stored) ? stored : address; };
    const auto storedPort
        = [](const QString &stored) { return ValidatePort(stored) ? stored : kDefaultNetPort; };
    m_loaded.wanIP = settings::wanIP();
    m_loaded.wanPort = settings::wanPort();
    m_loaded.lanIP = settings::lanIP();
    m_loaded.lanPort = settings::lanPort();
    m_ui->txtWanDetails_0->setText(storedAddress(m_loaded.wanIP));
    m_ui->txtWanDetails_1->setText(storedPort(m_loaded.wanPort));
    m_ui->txtLanDetails_0->setText(storedAddress(m_loaded.lanIP));
    m_ui->txtLanDetails_1->setText(storedPort(m_loaded.lanPort));
    m_loaded.networkType = settings::networkTypeText();
    // Stored "1" means WAN and "2" means LAN. Any other text leaves both buttons as the form set
    // them.
    if (m_loaded.networkType == u"1")
        m_ui->optWan->setChecked(true);
    else if (m_loaded.networkType == u"2")
        m_ui->optLan->setChecked(true);
    applyNetworkRule();

    // Taken after every box is filled, so edits made by load itself are not counted as changes.
    m_loaded.texts = shownTexts();
    m_loading = false;
}

int FrmOptions::shownPort() const
{
    const int port = m_ui->cmbPortDetails_0->currentIndex();
    // -1 when the combo has no valid entry. Callers then skip the per-port work.
    return port >= 0 && port < options::PortCount ? port : -1;
}

QString FrmOptions::localAddress() const
{
    return options::SocketLocalAddress(*m_sockNetDetails);
}

void FrmOptions::SelectTab(int index)
{
    // An index with no tab warns and leaves the current tab.
    if (index < 0 || index >= m_ui->vlTab->count()) {
        msgbox::show(this, QStringLiteral("Tab doesn't exist"), QStringLiteral("Error"),
                     msgbox::Icon::Warning);
        return;
    }
    m_ui->vlTab->setCurrentIndex(index);
    showPage(index);
}

void FrmOptions::showPage(int index)
{
    const std::array<QWidget *, kPageCount> pages { m_ui->Frames_0, m_ui->Frames_1, m_ui->Frames_2,
                                                    m_ui->Frames_3 };
    // Only the chosen page's frame is enabled. An index outside the four disables all of them.
    for (int page = 0; page < kPageCount; ++page)
        pages[std::size_t(page)]->setEnabled(page == index);
    if (index < 0 || index >= kPageCount)
        msgbox::show(this, QStringLiteral("Tab doesn't exist"), QStringLiteral("Error"),
                     msgbox::Icon::Warning);
}

void FrmOptions::showPort(int port)
{
    // The Set Default tick follows m_defaultPort, not the store.
    m_ui->chkSetDefault->setChecked(port == m_defaultPort);
    if (port >= 0 && port < options::PortCount) {
        m_ui->txtPortDetails_0->setText(m_portPaths[std::size_t(port * 2)]);
        m_ui->txtPortDetails_1->setText(m_portPaths[std::size_t(port * 2 + 1)]);
    } else {
        m_ui->txtPortDetails_0->clear();
        m_ui->txtPortDetails_1->clear();
    }
    // The stored "uses port" text is read each time a port is shown, so writeChanges compares
    // against what was stored for the port on screen.
    if (port >= 0 && port < options::PortCount)
        m_loaded.usesPort[std::size_t(port)] = settings::usesPortText(port);
    m_ui->chkIUSE->setChecked(settings::usesPort(port));
    // Runs after the tick is set, so the path controls match it.
    applyIUseRule();
}

void FrmOptions::applyIUseRule()
{
    const bool use = m_ui->chkIUSE->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *> {
             m_ui->txtPortDetails_0, m_ui->txtPortDetails_1, m_ui->txtPortDetails_2,
             m_ui->cmdExeBrowse, m_ui->cmdModBrowse, m_ui->cmdMapBrowse, m_ui->cmdClearTC,
             m_ui->cmdClearUM })
        control->setEnabled(use);

    const int port = shownPort();
    // With the port in use, the default and HRP controls need a port actually chosen.
    if (use) {
        const bool portChosen = port >= 0;
        m_ui->chkSetDefault->setEnabled(portChosen);
        m_ui->chkUseHRP->setEnabled(portChosen);
        m_ui->cmdHRP->setEnabled(portChosen);
        return;
    }
    m_ui->chkUseHRP->setEnabled(false);
    m_ui->cmdHRP->setEnabled(false);
    m_ui->chkSetDefault->setChecked(false);
    m_ui->chkSetDefault->setEnabled(false);
    // A port the player does not use cannot stay the default; during the
    // first set-up nothing is ticked yet, so the default stays put.
    if (port == m_defaultPort && !VL::instance().FirstRun) {
        // Example: default 0, and port 0 unticked, makes port 1 the default; default 1 unticked
        // makes port 0 the default.
        if (m_defaultPort == 0)
            m_defaultPort = 1;
        else if (m_defaultPort == 1)
            m_defaultPort = 0;
    }
}

void FrmOptions::setDefaultClicked(bool checked)
{
    const int port = shownPort();
    // Unticking, or ticking with no port chosen, makes port 0 the default. Ticking on port 3 makes
    // 3 the default.
    m_defaultPort = checked && port >= 0 ? port : 0;
}

void FrmOptions::useHRPToggled(bool checked)
{
    // Only a tick with no HRP path set opens the HRP window.
    if (!checked || !VL::instance().HRPPath1.isEmpty())
        return;
    // While loading, the HRP window waits until this window is on screen.
    if (m_loading)
        QTimer::singleShot(0, this, &FrmOptions::openHRP);
    else
        openHRP();
}

void FrmOptions::openHRP()
{
    FrmHRP::showFor(this);
}

void FrmOptions::openNames()
{
    FrmNames::showFor(this);
}

void FrmOptions::ClearUseHRP()
{
    // An untick goes through useHRPToggled, which does nothing for it.
    m_ui->chkUseHRP->setChecked(false);
}

void FrmOptions::GetOtherNames()
{
    // The current name comes first, then the stored other names, each cut to the player-name
    // length.
    limited::setItems(m_ui->cmbPlayerDetails_1,
                      QStringList { limited::text(m_ui->txtPlayerDetails_0) }
                          + SplitList(settings::otherNames(), sep::MsgSep),
                      limits::PlayerName);
}

void FrmOptions::applyNetworkRule()
{
    // Disabling the frame greys its labels, boxes and button alike.
    m_ui->fraWan->setEnabled(true);
    // The LAN frame can be filled in only when WAN is not chosen.
    m_ui->fraLan->setEnabled(!m_ui->optWan->isChecked());
}

void FrmOptions::browseExe()
{
    const int port = shownPort();
    if (port < 0)
        return;
    VL &vl = VL::instance();
    // Refreshes CurrentPortPath from the session's current port, which becomes the dialog's
    // starting folder. A missing folder starts at the install path.
    vl.SetPortPaths(vl.CurrentPort);
    const QString folder
        = FolderExists(vl.CurrentPortPath) ? vl.CurrentPortPath : VL::installPath();

    QFileDialog dialog(this, QStringLiteral("Velkor - Choose Port"), folder,
                       options::ExeChooserFilter(port));
    dialog.setObjectName(QStringLiteral("cOpen"));
    dialog.setFileMode(QFileDialog::ExistingFile);
#ifdef Q_OS_WIN
    dialog.setDefaultSuffix(QStringLiteral("exe"));
#endif
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    // Cancelling, or an empty choice, leaves the box as it was.
    if (!files.isEmpty() && !files.constFirst().isEmpty())
        m_ui->txtPortDetails_0->setText(QDir::toNativeSeparators(files.constFirst()));
}

void FrmOptions::browseMod()
{
    const QString folder = BrowseFolder(this, QStringLiteral("Select Mod/TC Folder:"));
    // BrowseFolder gives an empty text when nothing was chosen, and the box keeps its value.
    if (!folder.isEmpty())
        m_ui->txtPortDetails_1->setText(folder);
}

void FrmOptions::browseMap()
{
    const QString folder = BrowseFolder(this, QStringLiteral("Select Usermap Folder:"));
    if (!folder.isEmpty())
        m_ui->txtPortDetails_2->setText(folder);
}

void FrmOptions::findWanIP()
{
    // The request runs events; a second click must not start another.
    if (m_requestingIP)
        return;
    // Both buttons that can reach here stay disabled until the lookup returns.
    m_requestingIP = true;
    m_ui->cmdFindWanIP->setEnabled(false);
    m_ui->cmdAutoDetect->setEnabled(false);
    m_ui->lblStatus->setText(QStringLiteral("Requesting IP Address..."));
    m_ui->ProgBar->setMaximum(kProgressMaximum);
    m_ui->ProgBar->setValue(0);
    m_ui->ProgBar->setVisible(true);
    m_progressTimer->start(m_progressInterval);

    // The window may be closed while the request waits.
    const QPointer<FrmOptions> self(this);
    // FindIP is given type 1 for the WAN lookup.
    const QString address = FindIP(1, *m_inet, localAddress(), this);
    if (!self)
        return;

    // An invalid result leaves the WAN box unchanged.
    if (ValidateIP(address)) {
        m_ui->txtWanDetails_0->setText(address);
        m_ui->lblStatus->setText(QStringLiteral("Operation complete."));
    } else {
        m_ui->lblStatus->setText(QStringLiteral("Operation failed."));
    }
    // Stops the bar whether it filled or not.
    finishProgress();
    m_ui->cmdFindWanIP->setEnabled(true);
    m_ui->cmdAutoDetect->setEnabled(true);
    m_requestingIP = false;
}

void FrmOptions::findLanIP()
{
    // The LAN result goes into the box as returned, without ValidateIP, and the status always
    // reads complete.
    m_ui->txtLanDetails_0->setText(FindIP(2, *m_inet, localAddress(), this));
    m_ui->lblStatus->setText(QStringLiteral("Operation complete."));
}

void FrmOptions::progressTick()
{
    m_ui->ProgBar->setValue(m_ui->ProgBar->value() + 1);
    // At 20 the bar hides even if the request is still waiting.
    if (m_ui->ProgBar->value() >= m_ui->ProgBar->maximum())
        finishProgress();
}

void FrmOptions::finishProgress()
{
    m_ui->ProgBar->setValue(0);
    m_progressTimer->stop();
    m_ui->ProgBar->setVisible(false);
}

void FrmOptions::AutoDetectNetwork(const StreamSocket &socket)
{
    AutoDetectNetworkFor(options::SocketLocalAddress(socket));
}

void FrmOptions::AutoDetectNetwork()
{
    // Uses this window's own socket for its local address.
    AutoDetectNetwork(*m_sockNetDetails);
}

void FrmOptions::AutoDetectNetworkFor(const QString &localAddress)
{
    // A private local address means the player is behind a router: LAN is chosen, and the WAN
    // address is looked up. Otherwise WAN is chosen, and the local address itself fills the LAN
    // box.
    if (CheckPrivateIP(localAddress)) {
        m_ui->optLan->setChecked(true);
        applyNetworkRule();
        findWanIP();
    } else {
        m_ui->optWan->setChecked(true);
        applyNetworkRule();
        m_ui->txtLanDetails_0->setText(localAddress);
        m_ui->lblStatus->setText(QStringLiteral("Operation complete."));
    }
}

FrmOptions::ShownTexts FrmOptions::shownTexts() const
{
    // The name is read through limited::text, so a long name shown elided compares as it was
    // stored.
    return { m_ui->txtPortDetails_2->text(),         m_ui->txtYourDetails_0->text(),
             m_ui->txtYourDetails_1->text(),         m_ui->txtYourDetails_2->text(),
             m_ui->txtYourDetails_3->text(),         m_ui->txtYourDetails_4->toPlainText(),
             limited::text(m_ui->txtPlayerDetails_0) };
}

settings::Result FrmOptions::writeChanges()
{
    // Only what differs from what this window loaded is written, so that a
    // second Velkor that saved meanwhile keeps its values. Boxes of free
    // text count as changed when edited; values the window puts right
    // (fall-backs for unusable stored values) when they differ from the
    // stored text.
    store::Batch batch; // one lock and one save for all values
    settings::Result failed;
    // Every change is still attempted after a failure. Only the first failure is kept for the
    // caller.
    const auto keep = [&failed](const settings::Result &result) {
        if (failed.ok() && !result.ok())
            failed = result;
    };

    const int shown = shownPort();
    if (shown >= 0) {
        // The shared boxes hold the shown port's paths, which are copied back before the
        // comparison.
        m_portPaths[std::size_t(shown * 2)] = m_ui->txtPortDetails_0->text();
        m_portPaths[std::size_t(shown * 2 + 1)] = m_ui->txtPortDetails_1->text();
        const bool used = m_ui->chkIUSE->isChecked();
        if (flagText(used) != m_loaded.usesPort[std::size_t(shown)])
            keep(settings::setUsesPort(shown, used));
    }
    // The store holds the default port 1-based: m_defaultPort 0 compares with "1".
    if (QString::number(m_defaultPort + 1) != m_loaded.defaultPort)
        keep(settings::setDefaultPort(m_defaultPort));
    for (int port = 0; port < options::PortCount; ++port) {
        const auto exe = std::size_t(port * 2);
        const auto mod = exe + 1;
        if (m_portPaths[exe] != m_loaded.portPaths[exe])
            keep(settings::setExePath(port, m_portPaths[exe]));
        if (m_portPaths[mod] != m_loaded.portPaths[mod])
            keep(settings::setModPath(port, m_portPaths[mod]));
    }

    const ShownTexts now = shownTexts();
    const ShownTexts &then = m_loaded.texts;
    if (now.mapPath != then.mapPath)
        keep(settings::setMapPath(now.mapPath));
    if (now.fullName != then.fullName)
        keep(settings::setFullName(now.fullName));
    const int country = m_ui->cmbPlayerDetails_0->currentIndex();
    // Country is compared as its index text, as load stored it.
    if (QString::number(country) != m_loaded.country)
        keep(settings::setCountry(country));
    if (now.age != then.age)
        keep(settings::setAge(now.age));
    if (now.email != then.email)
        keep(settings::setEmailAddress(now.email));
    if (now.website != then.website)
        keep(settings::setWebsite(now.website));
    if (now.comments != then.comments)
        keep(settings::setComments(commentsToStore(now.comments)));
    if (now.playerName != then.playerName)
        keep(settings::setPlayerName(now.playerName));

    const auto network = [&keep](const QString &shownText, const QString &stored,
                                 settings::Result (*write)(const QString &)) {
        if (shownText != stored)
            keep(write(shownText));
    };
    network(m_ui->txtWanDetails_0->text(), m_loaded.wanIP, &settings::setWanIP);
    network(m_ui->txtWanDetails_1->text(), m_loaded.wanPort, &settings::setWanPort);
    network(m_ui->txtLanDetails_0->text(), m_loaded.lanIP, &settings::setLanIP);
    network(m_ui->txtLanDetails_1->text(), m_loaded.lanPort, &settings::setLanPort);
    const int networkType = m_ui->optLan->isChecked() ? 2 : 1;
    if (QString::number(networkType) != m_loaded.networkType)
        keep(settings::setNetworkType(networkType));
    const bool hrp = m_ui->chkUseHRP->isChecked();
    if (flagText(hrp) != m_loaded.hrpEnabled)
        keep(settings::setHrpEnabled(hrp));

    // The batch is committed even after a failed write, so the values that did go through are
    // saved. A write failure is reported before a commit failure.
    const settings::Result saved { batch.commit() };
    if (!failed.ok())
        return failed;
    if (!saved.ok())
        return saved;

    // What is stored now is what the next Save compares against.
    if (shown >= 0)
        m_loaded.usesPort[std::size_t(shown)] = flagText(m_ui->chkIUSE->isChecked());
    m_loaded.defaultPort = QString::number(m_defaultPort + 1);
    m_loaded.portPaths = m_portPaths;
    m_loaded.texts = now;
    m_loaded.country = QString::number(country);
    m_loaded.wanIP = m_ui->txtWanDetails_0->text();
    m_loaded.wanPort = m_ui->txtWanDetails_1->text();
    m_loaded.lanIP = m_ui->txtLanDetails_0->text();
    m_loaded.lanPort = m_ui->txtLanDetails_1->text();
    m_loaded.networkType = QString::number(networkType);
    m_loaded.hrpEnabled = flagText(hrp);
    return {};
}

void FrmOptions::reportNotSaved()
{
    m_ui->lblStatus->setText(QStringLiteral("Settings not saved."));
    options::ShowNotSaved(this);
}

bool FrmOptions::Save()
{
    // Message boxes and the signals below can run code that closes this window.
    const QPointer<FrmOptions> self(this);
    // Nothing else happens when nothing was written: the input stays in the
    // window for another try.
    if (!writeChanges().ok()) {
        m_savedComplete = false;
        reportNotSaved();
        return false;
    }

    // Details are checked after writing, as CheckCompulsoryDetails reads what is stored.
    m_savedComplete = VL::CheckCompulsoryDetails();
    if (!m_savedComplete) {
        msgbox::show(this,
                     QStringLiteral("You have forgot to complete some values.\n\n"
                                    "Check that Port(s) path(s) and Player Name are entered "
                                    "correctly."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        // The window was closed while the box was open.
        if (!self)
            return false;
    }

    VL &vl = VL::instance();
    // The network type and HRP paths are read again; a running session
    // takes the player's new details itself.
    (void)vl.MyDetails();
    vl.SetPortPaths(vl.CurrentPort);

    // An active session passes the new details on from here, complete or not.
    emit detailsSaved(m_savedComplete);
    emit SettingsEvents::instance().myDetailsSaved();
    if (!self || !m_savedComplete)
        return false;

    // Setup is marked complete only once the compulsory details are stored.
    if (!settings::setSetupComplete().ok()) {
        m_savedComplete = false;
        reportNotSaved();
        return false;
    }
    m_ui->lblStatus->setText(QStringLiteral("Settings saved."));
    // Closing the first-run window is what lets the rest of the program start.
    if (vl.FirstRun) {
        emit firstRunCompleted();
        VL::instance().FirstRun = false;
        if (self)
            close();
    }
    return true;
}

void FrmOptions::reject()
{
    // Cancel keeps the window open; OK ends the program and then closes.
    if (VL::instance().FirstRun && !m_savedComplete) {
        const msgbox::Answer answer = msgbox::show(
            this, QStringLiteral("You have not set up Velkor properly, do you wish to quit?"),
            QStringLiteral("Velkor"), msgbox::Icon::Question, msgbox::Buttons::OkCancel);
        if (answer != msgbox::Answer::Ok)
            return;
        endProgram();
    }
    close();
}

void FrmOptions::closeEvent(QCloseEvent *event)
{
    // Without the compulsory details nothing else can run; the title bar
    // does not ask.
    if (VL::instance().FirstRun && !VL::CheckCompulsoryDetails())
        endProgram();
    event->accept();
}

void FrmOptions::endProgram()
{
    // reject ends the program and then closes, and closeEvent may call this again. quitRequested
    // is sent only once.
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    emit quitRequested();
    program::end();
}

namespace options {

void ShowNotSaved(QWidget *owner)
{
    // Names the settings file, so the player knows which file could not be written.
    msgbox::show(owner,
                 u"Your settings could not be saved. The settings file \"" + settings::location()
                     + u"\" is in use by another program or cannot be written.\n\n"
                       u"Your changes are still in this window: press Save to try again.",
                 QStringLiteral("Error"), msgbox::Icon::Error);
}

FrmOptions *ShowOptions(QWidget *owner)
{
    // Centred on the screen, whoever the owner is.
    return ShowSingle<FrmOptions>(owner, QStringLiteral("FrmOptions"), nullptr);
}

} // namespace options
