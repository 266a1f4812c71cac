/*
 * Edits the saved list of host names that the server options window offers. The list is filled
 * from the stored setting, split on the list separator. Choosing an entry loads it into the name
 * box, remembers its row in m_editIndex and turns Add into Change. Add/Change and Remove edit only
 * the list widget. Nothing is stored until Save, which joins every row back into the setting and
 * refreshes an open server options window before closing; Cancel just closes.
 */
#include "frmhostnames.h"

#include "forms.h"
#include "frmserveroptions.h"
#include "limitedtext.h"
#include "messagebox.h"
#include "separators.h"
#include "settings.h"
#include "storedlists.h"
#include "textlimits.h"
#include "ui_frmhostnames.h"
#include "windowplacement.h"

#include <QSignalBlocker>

FrmHostNames::FrmHostNames(QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmHostNames>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmHostNames"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(m_ui->lstNames, &QListWidget::itemClicked, this, &FrmHostNames::entryChosen);
    // Keyboard selection also loads an entry, but only when exactly one item is selected, so a
    // multi-selection made for removal loads nothing.
    connect(m_ui->lstNames, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_ui->lstNames->selectedItems();
        if (selected.size() == 1)
            entryChosen(selected.first());
    });
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmHostNames::addOrChange);
    connect(m_ui->cmdRemove, &QPushButton::clicked, this, &FrmHostNames::removeSelected);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &FrmHostNames::saveAndClose);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    m_ui->lstNames->addItems(SplitList(settings::hostNames(), sep::ListSep));
    // A long saved name is elided in the list and kept whole.
    m_ui->lstNames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Typed names are capped at limits::HostName; the limited helpers apply the same limit when a
    // saved name is loaded back for editing.
    m_ui->txtName->setMaxLength(limits::HostName);
}

FrmHostNames::~FrmHostNames() = default;

FrmHostNames *FrmHostNames::showFor(QWidget *owner)
{
    return options::ShowSingle<FrmHostNames>(owner, QStringLiteral("FrmHostNames"), nullptr);
}

void FrmHostNames::entryChosen(QListWidgetItem *item)
{
    const int row = m_ui->lstNames->row(item);
    // A row below zero means the item is not in this list, so the edit state is left alone.
    if (row < 0)
        return;
    limited::setText(m_ui->txtName, item->text(), limits::HostName);
    m_editIndex = row;
    m_ui->cmdAdd->setText(tr("&Change"));
}

void FrmHostNames::addOrChange()
{
    const QString name = limited::text(m_ui->txtName);
    if (name.isEmpty()) {
        msgbox::show(this, QStringLiteral("Please enter a host name to continue."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        m_ui->txtName->setFocus();
        return;
    }
    // The row is looked up again instead of keeping an item pointer; if that row no longer exists,
    // item() yields null and the name is appended as a new entry.
    QListWidgetItem *edited = m_editIndex >= 0 ? m_ui->lstNames->item(m_editIndex) : nullptr;
    if (edited != nullptr)
        edited->setText(name);
    else
        m_ui->lstNames->addItem(name);
    // Both branches end by resetting the form, so the next click adds unless another entry is
    // chosen first.
    clearEdit();
}

void FrmHostNames::removeSelected()
{
    const QList<QListWidgetItem *> selected = m_ui->lstNames->selectedItems();
    if (selected.isEmpty())
        return;
    {
        // Signals are blocked so that deleting selected items cannot fire itemSelectionChanged and
        // load a neighbouring row into the name box.
        const QSignalBlocker blocker(m_ui->lstNames);
        for (QListWidgetItem *item : selected)
            delete item;
        m_ui->lstNames->clearSelection();
    }
    // Rows shift after a deletion, so the remembered index could now point at a different name; it
    // is dropped.
    clearEdit();
}

void FrmHostNames::clearEdit()
{
    m_editIndex = -1;
    m_ui->cmdAdd->setText(tr("&Add"));
    m_ui->txtName->clear();
}

void FrmHostNames::saveAndClose()
{
    QStringList names;
    names.reserve(m_ui->lstNames->count());
    // Rows are read in display order, so the saved setting keeps the order the player sees.
    for (int row = 0; row < m_ui->lstNames->count(); ++row)
        names.append(m_ui->lstNames->item(row)->text());
    settings::setHostNames(JoinList(names, sep::ListSep));
    // Only an options window that is already open is refreshed; when FindForm finds none there is
    // nothing to update.
    if (FrmServerOptions *options = FindForm<FrmServerOptions>(QStringLiteral("FrmServerOptions")))
        options->UpdateHosts();
    close();
}
