/*
 * A two-page dialog that starts a game. Single player leads to the port page through SetSingle.
 * Multiplayer calls whatever opener setHostingOptionsOpener installed, then closes. OK on the port
 * page checks that the chosen port is set up and builds a single-player session with default
 * settings. It opens the game options window for that session and closes. ShowChooseMode keeps a
 * single chooser by raising an existing one found by object name, else it creates one that deletes
 * itself on close. A port's combo index is its port number minus one.
 */
#include "frmchoosemode.h"

#include "forms.h"
#include "frmgame.h"
#include "gamesettings.h"
#include "launchsetup.h"
#include "optionswindows.h"
#include "paintedicons.h"
#include "portsetup.h"
#include "tables.h"
#include "vl.h"
#include "vlsession.h"
#include "windowcentre.h"

#include "ui_frmchoosemode.h"

#include <QPainter>
#include <QPushButton>

namespace {

// The port combo holds entries for ports 1 to kPortCount, at indexes 0 to kPortCount - 1.
constexpr int kPortCount = 4;
const QString kModeHeader = QStringLiteral("Choose your gaming mode.");

std::function<void(QWidget *)> &hostingOptionsOpener()
{
    // Empty until set; Multiplayer then only closes the chooser.
    static std::function<void(QWidget *)> opener;
    return opener;
}

QIcon singlePlayerIcon()
{
    return paintedIcon([](QPainter &p) {
        iconart::drawPerson(p, QPointF(16, 15), 1.15, iconart::kBlueLight, iconart::kBlueDark);
    });
}

QIcon multiplayerIcon()
{
    return paintedIcon([](QPainter &p) {
        iconart::drawPerson(p, QPointF(21.5, 12.5), 0.95, iconart::kGreyLight, iconart::kGreyDark);
        // The blue figure is painted after the grey one, so it lies on top where they overlap.
        iconart::drawPerson(p, QPointF(11.5, 16.5), 1.0, iconart::kBlueLight, iconart::kBlueDark);
    });
}

} // namespace

void FrmChooseMode::setHostingOptionsOpener(std::function<void(QWidget *owner)> opener)
{
    hostingOptionsOpener() = std::move(opener);
}

FrmChooseMode *ShowChooseMode(QWidget *owner)
{
    // Found by the object name the constructor sets; an existing chooser is reused and sent back
    // to page 1.
    if (auto *open = FindForm<FrmChooseMode>(QStringLiteral("FrmChooseMode"))) {
        open->showModePage();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *chooser = new FrmChooseMode(owner);
    chooser->show();
    return chooser;
}

FrmChooseMode::FrmChooseMode(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmChooseMode>() }
{
    m_ui->setupUi(this);
    // ShowChooseMode finds the open chooser by this name, so the two must agree.
    setObjectName(QStringLiteral("FrmChooseMode"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A fixed border: a title and a close box, nothing to minimise or grow.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QPalette header = m_ui->lblHeader->palette();
    header.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    header.setColor(QPalette::WindowText, QColor(0xc0, 0xc0, 0xc0));
    m_ui->lblHeader->setPalette(header);
    QFont headerFont = m_ui->lblHeader->font();
    headerFont.setBold(true);
    m_ui->lblHeader->setFont(headerFont);
    m_ui->cmdSingle->setIcon(singlePlayerIcon());
    m_ui->cmdMulti->setIcon(multiplayerIcon());

    // Marked once: a port set up meanwhile keeps its mark but passes OK.
    for (int port = 0; port < kPortCount; ++port) {
        // Checked once here; the marks do not follow later changes to port setup.
        const QString mark
            = VL::IsPortSetup(port) ? QStringLiteral("O - ") : QStringLiteral("\u00D8 - ");
        // PortNames takes the 1-based port number.
        m_ui->cboPort->addItem(mark + tables::PortNames(port + 1));
    }

    connect(m_ui->cmdSingle, &QPushButton::clicked, this, [this] { SetSingle(true); });
    connect(m_ui->cmdMulti, &QPushButton::clicked, this, [this] {
        // The opener gets the chooser's owner, not the chooser, which closes straight after and is
        // deleted on close.
        QWidget *owner = parentWidget();
        if (hostingOptionsOpener())
            hostingOptionsOpener()(owner);
        close();
    });
    connect(m_ui->cmdOptions, &QPushButton::clicked, this, [this] { options::ShowOptions(this); });
    connect(m_ui->cmdBack, &QPushButton::clicked, this, &FrmChooseMode::backOrClose);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &FrmChooseMode::ok);

    m_ui->stkPages->setCurrentWidget(m_ui->pagMode);
    CentreWindow(this);
}

FrmChooseMode::~FrmChooseMode() = default;

void FrmChooseMode::SetSingle(bool Mode)
{
    // true means Back returns to page 1; false means Back closes the window.
    m_closeMode = !Mode;
    m_ui->cmdBack->setText(Mode ? QStringLiteral("&Back") : QStringLiteral("&Close"));
    m_ui->lblHeader->setText(QStringLiteral("Choose the Duke Nukem 3D port to use."));
    // The default port is used directly as a combo index.
    m_ui->cboPort->setCurrentIndex(VL::instance().GetDefaultPort());
    m_ui->stkPages->setCurrentWidget(m_ui->pagPort);
    m_ui->cboPort->setFocus();
}

void FrmChooseMode::backOrClose()
{
    if (m_closeMode) {
        close();
        return;
    }
    showModePage();
}

void FrmChooseMode::showModePage()
{
    m_ui->lblHeader->setText(kModeHeader);
    m_ui->stkPages->setCurrentWidget(m_ui->pagMode);
    m_ui->cmdSingle->setFocus();
}

void FrmChooseMode::ok()
{
    const int port = m_ui->cboPort->currentIndex();
    // When the check refuses, the window stays open on the port page.
    if (!IsPortSetup(port, true, this))
        return;
    VLSession game;
    // Sessions count ports from 1, the combo from 0.
    game.CurrentPort = quint8(port + 1);
    SetDefaultGameSettings(game, 1);
    game.OverallMode = 3;

    // The owner is taken before close(), which deletes this window.
    QWidget *owner = parentWidget();
    // One single-player game window at a time; a game it started keeps
    // running.
    auto *open = FindForm<FrmGame>(QStringLiteral("FrmGame"));
    // Only a single-player game window is replaced; any other game window stays open.
    if (open && open->isSinglePlayer())
        open->close();
    // The stored setup is read now, so changes made while the chooser was open are used.
    auto *options = new FrmGame(game, launch::storedPortSetup(game.CurrentPort), owner);
    options->show();
    close();
}
