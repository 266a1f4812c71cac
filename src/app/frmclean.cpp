/*
 * A dialog that can erase every stored setting so the next start is a first run. Exit and reject
 * (Escape) end the whole program through program::end, while the close box only closes the window,
 * which is deleted on close. clean asks first, with No as the default. It then calls
 * settings::removeAll and either reports a failure and stays open, or reports success and ends the
 * program.
 */
#include "frmclean.h"

#include "programend.h"

#include "artwork.h"
#include "messagebox.h"
#include "settings.h"
#include "startup.h"

#include "ui_frmclean.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

const QString kTitle = QStringLiteral("CleanUp");

} // namespace

FrmClean::FrmClean(QWidget *parent)
    : QDialog { parent,
                Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                    | Qt::WindowCloseButtonHint }
    , m_ui { std::make_unique<Ui::FrmClean>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmClean"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(artwork::programIcon());

    QFont title = m_ui->lblTitle->font();
    title.setBold(true);
    title.setUnderline(true);
    title.setPointSizeF(title.pointSizeF() * 1.15);
    m_ui->lblTitle->setFont(title);
    // Rendered at the widget's device pixel ratio so the 48-px logo stays sharp on high-density
    // screens.
    m_ui->imgLogo->setPixmap(artwork::programIcon().pixmap(QSize(48, 48), devicePixelRatioF()));

    connect(m_ui->cmdClean, &QPushButton::clicked, this, &FrmClean::clean);
    connect(m_ui->cmdExit, &QPushButton::clicked, this, [] { program::end(); });
    m_ui->cmdExit->setFocus();

    // The size must come from the layout before centring, or size() would not be the final one.
    // Without a primary screen, the dialog keeps its default position.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

FrmClean::~FrmClean() = default;

// Escape and any other rejection end the program rather than only hiding the dialog.
void FrmClean::reject()
{
    program::end();
}

void FrmClean::closeEvent(QCloseEvent *event)
{
    // The close box only closes this window; Exit ends the program.
    event->accept();
}

void FrmClean::clean()
{
    // Enter must not erase every setting.
    if (msgbox::show(this, QStringLiteral("Are you sure you wish to clean all settings?"), kTitle,
                     msgbox::Icon::Question, msgbox::Buttons::YesNo, msgbox::Answer::No)
        != msgbox::Answer::Yes)
        return;

    // A missing key counts as cleaned; one that is still there means the
    // store refused, and the next start would not be a first run.
    if (!settings::removeAll()) {
        // Returns with the dialog still open, so the user can try again or exit.
        msgbox::show(this,
                     QStringLiteral("Velkor 2.0 could not be cleaned: some of its settings "
                                    "could not be removed."),
                     kTitle, msgbox::Icon::Error);
        return;
    }

    msgbox::show(this,
                 QStringLiteral("Velkor 2.0 has now been cleaned and is ready for first time use."),
                 kTitle, msgbox::Icon::Information);
    program::end();
}
