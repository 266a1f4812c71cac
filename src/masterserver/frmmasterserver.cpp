/*
 * Builds the master server's window around a MasterService and a MasterConsole it is handed, and
 * makes itself their parent so that they are deleted with it. The service's signals drive the log,
 * the server count, the button's caption and the title. Typed commands, the start/stop button and
 * the arrow-key history all go through the console, so they run in turn with scripts and
 * schedules. arrange() lays the widgets out by hand from fixed pixel measures on each resize.
 * Closing takes two steps: the first close event is ignored while the console shuts the service
 * down, and the console's callback queues a second close, which is accepted.
 */
#include "frmmasterserver.h"

#include "colouredtext.h"
#include "masterconsole.h"
#include "masterservice.h"
#include "messagebox.h"
#include "mslog.h"
#include "windowcentre.h"

#include "ui_frmmasterserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace {

// The design's measures, in pixels at 15 twips each.
constexpr int Edge = 8; // left edge of the log, the box and the buttons
constexpr int LogTop = 72; // below the header
constexpr int LogWidthLess = 17; // 250 twips
constexpr int LogHeightLess = 153; // 2300 twips
constexpr int BoxWidthLess = 80; // 1200 twips
constexpr int RowGap = 7; // 100 twips
constexpr int ExecuteGap = 6; // 90 twips
constexpr int CountRight = 8; // 120 twips
constexpr int BoxHeight = 24;
constexpr int ButtonHeight = 26;

const QColor WindowBack(0x00, 0x00, 0x50);
const QColor HeaderBack(0x00, 0x00, 0x80);
const QColor HeaderText(0xc0, 0xc0, 0xc0);
const QColor CountText(0xe0, 0xe0, 0xe0);

const QString CaptionBase = QStringLiteral("Velkor - Master Server");

// Copies the widget's palette and sets only the two given roles, so every other role keeps its
// value.
void setColours(QWidget *widget, QPalette::ColorRole back, const QColor &backColour,
                QPalette::ColorRole text, const QColor &textColour)
{
    QPalette palette = widget->palette();
    palette.setColor(back, backColour);
    palette.setColor(text, textColour);
    widget->setPalette(palette);
}

} // namespace

FrmMasterServer::FrmMasterServer(MasterService *service, MasterConsole *console, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::FrmMasterServer>())
    , m_service(service)
    , m_console(console)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmMasterServer"));
    // Once a close is accepted the window deletes itself, and with it the service and console it
    // has become parent of.
    setAttribute(Qt::WA_DeleteOnClose);
    // The console goes first: it refers to the service.
    m_console->setParent(this);
    m_service->setParent(this);
    setUpLook();

    // Each service log line goes to AppendLog, which adds a time prefix only when the line asks
    // for one.
    connect(m_service, &MasterService::logged, this, &FrmMasterServer::AppendLog);
    connect(m_service, &MasterService::serverCountChanged, this, [this](int count) {
        m_ui->lblServers->setText(QString::number(count) + u" server(s)");
    });
    connect(m_service, &MasterService::runningChanged, this, [this](bool running) {
        m_ui->cmdStopStartService->setText(running ? QStringLiteral("Stop Service")
                                                   : QStringLiteral("Start Service"));
    });
    // The title follows toggled, while the button's caption follows runningChanged.
    connect(m_service, &MasterService::toggled, this, [this](bool running) {
        setWindowTitle(CaptionBase + (running ? u" *Running*" : u" *Stopped*"));
    });
    // The console asks the window through this whenever a command needs a yes/no, such as a port
    // change while running; only Yes counts as agreement.
    m_console->setConfirm([this](const QString &text, const QString &title) {
        return msgbox::show(this, text, title, msgbox::Icon::Question, msgbox::Buttons::YesNo)
            == msgbox::Answer::Yes;
    });

    // The Execute button and Return in the box both run executeTyped.
    connect(m_ui->cmdExecute, &QPushButton::clicked, this, &FrmMasterServer::executeTyped);
    connect(m_ui->txtCmd, &QLineEdit::returnPressed, this, &FrmMasterServer::executeTyped);
    // Clearing the log puts the banner back, so the log always starts with it.
    connect(m_ui->cmdClearLog, &QPushButton::clicked, this, [this] {
        m_ui->MSLog->clear();
        AddVLHeader();
    });
    // The button starts and stops through the console, in turn with what
    // was typed or scheduled before it.
    connect(m_ui->cmdStopStartService, &QPushButton::clicked, this, [this] {
        m_console->execute(m_service->ServiceRunning() ? QStringLiteral("stopserver")
                                                       : QStringLiteral("startserver"));
    });
    connect(m_ui->mnuQuit, &QAction::triggered, this, &QWidget::close);
    // The filter catches Up and Down in the command box for the history.
    m_ui->txtCmd->installEventFilter(this);

    AddVLHeader();
    // A starting size, then centred; positions come from arrange() when resize events arrive.
    resize(417, 499);
    CentreWindow(this);
    m_ui->txtCmd->setFocus();
}

FrmMasterServer::~FrmMasterServer() = default;

void FrmMasterServer::setUpLook()
{
    setMinimumSize(360, 300);
    m_ui->pnlMain->setAutoFillBackground(true);
    setColours(m_ui->pnlMain, QPalette::Window, WindowBack, QPalette::WindowText, CountText);
    setColours(m_ui->pnlHeader, QPalette::Window, HeaderBack, QPalette::WindowText, HeaderText);

    // The logo shows the application's icon at 48 by 48, scaled for the screen's pixel ratio, and
    // stays empty when there is no icon.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        m_ui->imgLogo->setPixmap(icon.pixmap(QSize(48, 48), devicePixelRatioF()));
    QFont title = m_ui->lblTitle->font();
    title.setBold(true);
    // The title is twice its default point size and the header 1.4 times; both must be set before
    // arrange() reads their size hints.
    title.setPointSizeF(title.pointSizeF() * 2.0);
    m_ui->lblTitle->setFont(title);
    QFont header = m_ui->lblHeader->font();
    header.setBold(true);
    header.setPointSizeF(header.pointSizeF() * 1.4);
    m_ui->lblHeader->setFont(header);
    // Both labels share the header's background; the title is white and the header grey, and
    // adjustSize fits each one to its new font.
    for (QLabel *label : { m_ui->lblTitle, m_ui->lblHeader }) {
        setColours(label, QPalette::Window, HeaderBack, QPalette::WindowText,
                   label == m_ui->lblTitle ? Qt::white : HeaderText);
        label->adjustSize();
    }

    prepareTextView(m_ui->MSLog);
    setColours(m_ui->MSLog, QPalette::Base, Qt::black, QPalette::Text, Qt::white);
    m_ui->MSLog->setFont(QFont(QStringLiteral("Arial"), 8));

    setColours(m_ui->txtCmd, QPalette::Base, Qt::black, QPalette::Text, Qt::yellow);
    QFont box(QStringLiteral("Arial"));
    box.setPointSizeF(9.75);
    m_ui->txtCmd->setFont(box);
    // A typed command is at most 255 characters.
    m_ui->txtCmd->setMaxLength(255);
    m_ui->txtCmd->setFixedHeight(BoxHeight);
    // A fixed width is needed because arrange() right-aligns the count label by its own width.
    m_ui->lblServers->setFixedWidth(160);
}

void FrmMasterServer::arrange()
{
    // Example with a 417 by 470 panel: the log is 400 by 317, the box row starts at 72+317+7=396
    // and is 337 wide, Execute starts at 351 and is 57 wide, and the button row starts at 427. The
    // minimums 100, 60 and 40 keep widgets visible on panels smaller than the design.
    const int width = m_ui->pnlMain->width();
    const int height = m_ui->pnlMain->height();
    const int logWidth = qMax(width - LogWidthLess, 100);
    const int logHeight = qMax(height - LogHeightLess, 60);

    // The header spans the panel's width and is 64 pixels high, which is LogTop less Edge.
    m_ui->pnlHeader->setGeometry(0, 0, width, LogTop - Edge);
    const int headerHeight = LogTop - Edge;
    // With a 64-pixel header the logo sits at (64-48)/2 = 8 from the top.
    m_ui->imgLogo->setGeometry(Edge, (headerHeight - 48) / 2, 48, 48);
    const int titleLeft = Edge + 48 + 10;
    const QSize title = m_ui->lblTitle->sizeHint();
    m_ui->lblTitle->setGeometry(titleLeft, (headerHeight - title.height()) / 2, title.width(),
                                title.height());
    const QSize header = m_ui->lblHeader->sizeHint();
    // The header label sits 8 pixels right of the title, with its bottom 2 pixels above the
    // title's bottom.
    m_ui->lblHeader->setGeometry(titleLeft + title.width() + 8,
                                 (headerHeight - title.height()) / 2 + title.height()
                                     - header.height() - 2,
                                 header.width(), header.height());

    m_ui->MSLog->setGeometry(Edge, LogTop, logWidth, logHeight);
    const int boxTop = LogTop + logHeight + RowGap;
    const int boxWidth = qMax(width - BoxWidthLess, 60);
    m_ui->txtCmd->setGeometry(Edge, boxTop, boxWidth, BoxHeight);
    const int executeLeft = Edge + boxWidth + ExecuteGap;
    // Execute ends on the log's right edge (Edge plus logWidth) but is never narrower than 40.
    m_ui->cmdExecute->setGeometry(executeLeft, boxTop, qMax(Edge + logWidth - executeLeft, 40),
                                  BoxHeight);

    const int rowTop = boxTop + BoxHeight + RowGap;
    // Each button is as wide as its text needs, but never narrower than 84 or 104.
    const int clearWidth = qMax(m_ui->cmdClearLog->sizeHint().width(), 84);
    const int toggleWidth = qMax(m_ui->cmdStopStartService->sizeHint().width(), 104);
    m_ui->cmdClearLog->setGeometry(Edge, rowTop, clearWidth, ButtonHeight);
    m_ui->cmdStopStartService->setGeometry(Edge + clearWidth + ExecuteGap, rowTop, toggleWidth,
                                           ButtonHeight);
    const int countWidth = m_ui->lblServers->width();
    // The count is right-aligned CountRight pixels from the panel's right edge.
    m_ui->lblServers->setGeometry(width - CountRight - countWidth, rowTop, countWidth,
                                  ButtonHeight);
}

void FrmMasterServer::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    arrange();
}

void FrmMasterServer::AddVLHeader()
{
    AddCustomText(m_ui->MSLog, mslog::bannerText() + u"\r\n", 0, true);
    // A rule of BannerRuleLength underscores in small type, then blank lines before the first log
    // line.
    FormatText(m_ui->MSLog, true, QString(mslog::BannerRuleLength, u'_'), 16777215, false,
               QStringLiteral("Arial"), 5, 0, 0, 0);
    FormatText(m_ui->MSLog, true, QStringLiteral("\r\n\r\n"), 16777215, false,
               QStringLiteral("Arial"), 10, 0, 0, 0);
}

void FrmMasterServer::AppendLog(const LogLine &line)
{
    if (line.showTime)
        AddCustomText(m_ui->MSLog, mslog::timePrefix(line.time), 7, false);
    AddCustomText(m_ui->MSLog, line.text, line.style, true);
}

void FrmMasterServer::executeTyped()
{
    const QString text = m_ui->txtCmd->text();
    // An empty box is ignored; otherwise the box is cleared before the console gets the text.
    if (text.isEmpty())
        return;
    m_ui->txtCmd->clear();
    m_console->type(text);
}

bool FrmMasterServer::eventFilter(QObject *watched, QEvent *event)
{
    // Up and Down releases are consumed whether or not the history has an entry; when it has one,
    // the box shows it with the cursor at the end.
    if (watched == m_ui->txtCmd && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const std::optional<QString> shown
                = key == Qt::Key_Up ? m_console->historyUp() : m_console->historyDown();
            if (shown) {
                m_ui->txtCmd->setText(*shown);
                m_ui->txtCmd->end(false);
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMasterServer::closeEvent(QCloseEvent *event)
{
    // The sessions and browsers are told and the directory entry removed
    // before the window goes; the window waits for that, greyed out.
    if (!m_closing) {
        // Only the first close starts the shutdown, greying out the panel and menu; later closes
        // before it finishes are ignored without starting it again.
        m_closing = true;
        m_ui->pnlMain->setEnabled(false);
        m_ui->mnuBar->setEnabled(false);
        m_console->shutdown([this] {
            m_stopped = true;
            // m_stopped is set first, so that the queued close, arriving from the event loop,
            // passes the check below and is accepted.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    }
    if (m_stopped)
        event->accept();
    else
        event->ignore();
}
