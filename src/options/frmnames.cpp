/*
 * Edits two lists of names in settings: the names shown in the options window and those kept
 * hidden. Names can be typed in, moved between the lists, or all cleared from one. Save stores
 * both lists, each joined with MsgSep, in one write. It then refreshes the name list of an open
 * options window.
 */
#include "frmnames.h"

#include "forms.h"
#include "frmoptions.h"
#include "optionswindows.h"
#include "separators.h"
#include "settings.h"
#include "storedlists.h"
#include "textlimits.h"
#include "ui_frmnames.h"
#include "windowplacement.h"
#include "wirewarning.h"

namespace {

QStringList entries(const QListWidget *list)
{
    // Texts in row order, as they are stored.
    QStringList names;
    names.reserve(list->count());
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

} // namespace

FrmNames::FrmNames(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmNames>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmNames"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmNames::addName);
    connect(m_ui->cmdHide, &QPushButton::clicked, this,
            [this] { moveSelected(m_ui->lstShow, m_ui->lstHide); });
    connect(m_ui->cmdShow, &QPushButton::clicked, this,
            [this] { moveSelected(m_ui->lstHide, m_ui->lstShow); });
    connect(m_ui->cmdClearShow, &QPushButton::clicked, m_ui->lstShow, &QListWidget::clear);
    connect(m_ui->cmdClearHide, &QPushButton::clicked, m_ui->lstHide, &QListWidget::clear);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &FrmNames::saveAndClose);

    // The same limit as the player's own name.
    m_ui->txtName->setMaxLength(limits::PlayerName);
    WatchWireText(m_ui->lblNameWarning, { m_ui->txtName }, true);
    m_ui->lstShow->addItems(SplitList(settings::otherNames(), sep::MsgSep));
    m_ui->lstHide->addItems(SplitList(settings::otherOldNames(), sep::MsgSep));
    // A long stored name is elided in its list and kept whole.
    for (QListWidget *list : { m_ui->lstShow, m_ui->lstHide })
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

FrmNames::~FrmNames() = default;

FrmNames *FrmNames::showFor(QWidget *owner)
{
    return options::ShowSingle<FrmNames>(owner, QStringLiteral("FrmNames"), nullptr);
}

void FrmNames::addName()
{
    const QString name = m_ui->txtName->text();
    // An empty box adds nothing, and a name already listed is added again.
    if (!name.isEmpty())
        m_ui->lstShow->addItem(name);
    m_ui->txtName->clear();
}

void FrmNames::moveSelected(QListWidget *from, QListWidget *to)
{
    // Going from the last row up means taking a row never shifts a row still to be checked. The
    // selected names land at the end of the target in reverse order.
    for (int row = from->count() - 1; row >= 0; --row) {
        if (!from->item(row)->isSelected())
            continue;
        // takeItem gives up ownership, and the unique_ptr deletes the item. The target gets a new
        // item holding the same text.
        const std::unique_ptr<QListWidgetItem> item(from->takeItem(row));
        to->addItem(item->text());
    }
}

void FrmNames::saveAndClose()
{
    // Both lists are written by one call. If it fails, the window stays open with its contents, so
    // Save can be pressed again.
    if (!settings::setOtherNames(JoinList(entries(m_ui->lstShow), sep::MsgSep),
                                 JoinList(entries(m_ui->lstHide), sep::MsgSep))
             .ok()) {
        options::ShowNotSaved(this);
        return;
    }
    // An open options window rebuilds its list of previous names from the stored list just
    // written.
    if (FrmOptions *options = FindForm<FrmOptions>(QStringLiteral("FrmOptions")))
        options->GetOtherNames();
    close();
}
