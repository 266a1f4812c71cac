/*
 * Runs the join window: a saved host or a typed address, port and password start a JoinAttempt.
 * Saved hosts come from the stored-hosts setting as flat name/address/port triples; the combo
 * lists their names, and choosing one fills in the address and port. Connect validates both, locks
 * the inputs and starts the progress timer along with the attempt. Each tick advances the bar, and
 * a full bar cancels the attempt as not found. The attempt's accepted, refused and failed signals
 * end the wait; closing or destroying the window cancels any attempt still running.
 */
#include "frmip.h"

#include "joinattempt.h"

#include "addresshelpers.h"
#include "forms.h"
#include "frmmanageip.h"
#include "frmsession.h"
#include "limitedtext.h"
#include "messagebox.h"
#include "separators.h"
#include "settings.h"
#include "storedlists.h"
#include "textlimits.h"
#include "ui_frmip.h"
#include "vlsession.h"
#include "windowlayout.h"
#include "windowplacement.h"

namespace {

// Combo index 0 is this placeholder rather than a host; hostChosen clears the address when it is
// chosen.
const QString kFirstEntry = QStringLiteral("- Click Here to Select Saved Host -");
const QString kNotFound = QStringLiteral("Server not found.");
const QString kEnterDetails = QStringLiteral("Enter session details...");

void selectField(QLineEdit *field)
{
    field->setFocus();
    field->selectAll();
}

} // namespace

FrmIP::FrmIP(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmIP>() }
    , m_join { new JoinAttempt(this) }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmIP"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The wait is the interval times the bar's maximum. For example, a maximum of 30 at 500 ms
    // gives up after 30 ticks, or 15 s.
    m_progress.setInterval(ProgressInterval);
    connect(&m_progress, &QTimer::timeout, this, &FrmIP::progressTick);
    connect(m_ui->cboHosts, &QComboBox::currentIndexChanged, this, &FrmIP::hostChosen);
    connect(m_ui->cmdManage, &QPushButton::clicked, this, &FrmIP::manage);
    connect(m_ui->cmdConnect, &QPushButton::clicked, this, &FrmIP::connectToHost);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmIP::cancel);
    connect(this, &QDialog::finished, this, &FrmIP::windowClosed);
    connect(m_join, &JoinAttempt::accepted, this, &FrmIP::sessionAccepted);
    connect(m_join, &JoinAttempt::refused, this, &FrmIP::sessionRefused);
    connect(m_join, &JoinAttempt::failed, this, &FrmIP::sessionFailed);

    GetHostList();
    // The window keeps its size while it connects; the address is what a
    // player types first.
    KeepRoomWhenHidden(m_ui->ProgBar);
    NeverWiden(m_ui->lblStatus);
    m_ui->txtHost->setFocus();
}

FrmIP::~FrmIP()
{
    // The destructor repeats windowClosed, so neither the timer nor the attempt can outlive the
    // window.
    windowClosed();
}

FrmIP *ShowJoinWindow(QWidget *owner)
{
    return options::ShowSingle<FrmIP>(owner, QStringLiteral("FrmIP"), owner);
}

void FrmIP::setProgressInterval(int milliseconds)
{
    m_progress.setInterval(milliseconds);
}

void FrmIP::GetHostList()
{
    // A stored list cut short by hand or by an older writer offers its
    // complete triples only.
    const QStringList stored = SplitList(settings::storedHosts(), sep::ListSep);
    // Only whole triples are kept; for example, 7 fields become 7 - 1 = 6, which is two hosts, and
    // the trailing lone name is dropped.
    m_storedHosts = stored.mid(0, stored.size() - stored.size() % 3);

    // Signals are blocked so that refilling the combo and resetting it to index 0 does not run
    // hostChosen, which would wipe an address the player has typed.
    const QSignalBlocker blocker(m_ui->cboHosts);
    QStringList names { kFirstEntry };
    for (qsizetype i = 0; i < m_storedHosts.size(); i += 3)
        names.append(m_storedHosts.at(i));
    limited::setItems(m_ui->cboHosts, names, limits::HostName);
    m_ui->cboHosts->setCurrentIndex(0);
}

void FrmIP::hostChosen(int index)
{
    if (index <= 0) {
        m_ui->txtHost->clear();
        return;
    }
    // Index 0 is the placeholder, so combo index n maps to triple n - 1; for example, index 2
    // reads fields 3, 4 and 5, which are the name, address and port.
    const qsizetype first = qsizetype(index - 1) * 3;
    // This guards against a combo with more entries than there are stored triples.
    if (first + 2 >= m_storedHosts.size())
        return;
    m_ui->txtHost->setText(m_storedHosts.at(first + 1));
    m_ui->txtPort->setText(m_storedHosts.at(first + 2));
}

void FrmIP::manage()
{
    FrmManageIP::showFor(this);
    // This window stays disabled while hosts are managed; FrmManageIP's releaseOwner re-enables
    // the owner it was given when it finishes or is destroyed.
    setEnabled(false);
}

void FrmIP::connectToHost()
{
    // What an earlier attempt ended with is no longer news.
    m_ui->lblStatus->setText(kEnterDetails);
    // The host is checked before the port; the first field that fails is focused with its text
    // selected, and no attempt starts.
    if (!ValidateIP(m_ui->txtHost->text())) {
        msgbox::show(this, QStringLiteral("The Host Address you entered is invalid!"),
                     QStringLiteral("Error"), msgbox::Icon::Warning);
        selectField(m_ui->txtHost);
        return;
    }
    if (!ValidatePort(m_ui->txtPort->text())) {
        msgbox::show(this, QStringLiteral("The Port Number you entered is invalid!"),
                     QStringLiteral("Error"), msgbox::Icon::Warning);
        selectField(m_ui->txtPort);
        return;
    }

    // Inputs are locked and the bar is reset to 0 before the attempt starts, so the timeout counts
    // from here.
    lock();
    m_progress.start();
    m_ui->lblStatus->setText(QStringLiteral("Connecting, Please Wait..."));

    // The port text has already passed ValidatePort, so it is converted directly; a false return
    // means the attempt never began.
    if (!m_join->start(m_ui->txtHost->text(), m_ui->txtPort->text().toUShort(),
                       m_ui->txtPassword->text())) {
        // The player has been told why.
        unlock();
        m_ui->lblStatus->setText(kNotFound);
    }
}

void FrmIP::lock()
{
    m_ui->ProgBar->setValue(0);
    m_ui->ProgBar->show();
    m_ui->cmdCancel->setEnabled(true);
    m_ui->cmdConnect->setEnabled(false);
    m_ui->txtHost->setEnabled(false);
    m_ui->txtPort->setEnabled(false);
    m_ui->txtPassword->setEnabled(false);
}

void FrmIP::unlock()
{
    // A tick after a refusal or an error would overwrite its message.
    m_progress.stop();
    m_ui->ProgBar->hide();
    m_ui->cmdCancel->setEnabled(false);
    m_ui->cmdConnect->setEnabled(true);
    m_ui->txtHost->setEnabled(true);
    m_ui->txtPort->setEnabled(true);
    m_ui->txtPassword->setEnabled(true);
}

void FrmIP::progressTick()
{
    // The bar advances one step per tick; only when it reaches its maximum does the code fall
    // through and give up.
    if (m_ui->ProgBar->value() < m_ui->ProgBar->maximum()) {
        m_ui->ProgBar->setValue(m_ui->ProgBar->value() + 1);
        if (m_ui->ProgBar->value() < m_ui->ProgBar->maximum())
            return;
    }
    m_progress.stop();
    m_join->cancel();
    unlock();
    m_ui->lblStatus->setText(kNotFound);
}

void FrmIP::cancel()
{
    unlock();
    m_ui->lblStatus->setText(QStringLiteral("Cancelled by user request."));
    m_join->cancel();
}

void FrmIP::windowClosed()
{
    // An attempt left behind would count as a session under way.
    m_progress.stop();
    m_join->cancel();
}

void FrmIP::sessionAccepted()
{
    // The session window has the session now.
    m_progress.stop();
    close();
}

void FrmIP::sessionRefused(SessionEndpoint::Refusal reason)
{
    unlock();
    // Any refusal other than WrongPassword is reported as a full server.
    m_ui->lblStatus->setText(reason == SessionEndpoint::Refusal::WrongPassword
                                 ? QStringLiteral("Invalid Password.")
                                 : QStringLiteral("Server is full."));
}

void FrmIP::sessionFailed(int number, const QString &description)
{
    // The failure's number and description are not shown; every failure reads as not found.
    Q_UNUSED(number)
    Q_UNUSED(description)
    unlock();
    m_ui->lblStatus->setText(kNotFound);
}
