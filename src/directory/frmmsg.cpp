/*
 * Runs the start-up progress window over the browser's lobby fetch. Start asks the browser for the
 * list and starts the timer. Each tick moves the bar one step toward the request timeout. The
 * browser's lobbiesFetched answer picks the header: success closes the window, failure shows OK,
 * and "no lobbies" shows OK and lets a later tick close the window. m_following makes the window
 * react only to a fetch it started or joined, and only once.
 */
#include "frmmsg.h"

#include "addresshelpers.h"
#include "lobbybrowser.h"
#include "lobbylist.h"

#include "ui_frmmsg.h"

#include <QTimer>

FrmMsg::FrmMsg(LobbyBrowser &browser, QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmMsg>() }
    , m_browser { browser }
    , m_timer { new QTimer(this) }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmMsg"));
    // Closing also deletes the window, so anything holding it must expect the pointer to vanish;
    // FrmMain keeps it in a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    m_ui->lblAddress->setText(DirectoryBaseURL());
    connect(m_timer, &QTimer::timeout, this, &FrmMsg::tick);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &FrmMsg::Finish);
    connect(&m_browser, &LobbyBrowser::lobbiesFetched, this, &FrmMsg::fetched);
}

FrmMsg::~FrmMsg() = default;

void FrmMsg::setIntervals(int tickMs, int noLobbiesMs)
{
    m_tickMs = tickMs;
    m_noLobbiesMs = noLobbiesMs;
}

void FrmMsg::Start()
{
    m_ui->pbProgress->setValue(0);
    // The timeout is set before it is read back, so the bar's maximum matches the request's real
    // limit. With the default 500 ms tick and 10 seconds, the bar fills after 10 ticks, about 5
    // seconds.
    m_browser.setRequestTimeout(10);
    m_ui->pbProgress->setMaximum(m_browser.requestTimeoutSeconds());
    m_timer->start(m_tickMs);
    m_following = m_browser.GetLobbies();
    if (!m_following) {
        // A fetch started elsewhere is under way: its answer serves here too.
        m_following = m_browser.isFetching();
    }
}

void FrmMsg::fetched(const QString &status)
{
    // Answers to fetches the window does not follow are ignored. Clearing the flag makes a second
    // lobbiesFetched leave the header alone.
    if (!m_following)
        return;
    m_following = false;
    if (status == lobbylist::StatusOk)
        ChangeHeader(1);
    else if (status == lobbylist::StatusNoLobbies)
        ChangeHeader(4);
    else
        ChangeHeader(3);
}

void FrmMsg::tick()
{
    QProgressBar *bar = m_ui->pbProgress;
    if (!bar->isHidden()) {
        if (bar->value() < bar->maximum())
            bar->setValue(bar->value() + 1);
        // A full bar counts as failure. State 3 stops the timer, so the bar never goes past its
        // maximum.
        if (bar->value() >= bar->maximum())
            ChangeHeader(3);
    } else {
        // The bar is hidden only after ShowOK, and only state 4 keeps the timer running. So this
        // closes the window m_noLobbiesMs after "No Lobbies found on".
        Finish();
    }
}

void FrmMsg::ChangeHeader(int state)
{
    switch (state) {
    case 0:
        m_ui->lblHeader->setText(QStringLiteral("Getting list of Lobbies from"));
        break;
    case 1:
        m_ui->lblHeader->setText(QStringLiteral("Getting list of Servers"));
        Finish();
        break;
    case 2:
        m_ui->lblHeader->setText(QStringLiteral("Organising results"));
        break;
    case 3:
        m_ui->lblHeader->setText(QStringLiteral("Unable to get list of lobbies from"));
        m_timer->stop();
        ShowOK();
        break;
    case 4:
        m_ui->lblHeader->setText(QStringLiteral("No Lobbies found on"));
        m_timer->start(m_noLobbiesMs);
        ShowOK();
        break;
    default:
        break;
    }
}

void FrmMsg::ShowOK()
{
    m_ui->cmdOK->setEnabled(true);
    m_ui->cmdOK->show();
    m_ui->cmdOK->setDefault(true);
    m_ui->cmdOK->setFocus();
    m_ui->pbProgress->hide();
}

void FrmMsg::Finish()
{
    m_timer->stop();
    close();
}
