/*
 * Edits the stored hosts as name/address/port rows in a three-column tree, read from the same flat
 * triple setting the join window uses. The window has no parent. It remembers its owner,
 * re-enables it when it finishes or is destroyed, and closes when the owner is destroyed. Choosing
 * a row loads its three fields and turns Add into Update. Add/Update validates the fields, then
 * replaces the remembered row or appends a new one. Save flattens the rows back into triples,
 * stores them and reloads the host list of an open join window.
 */
#include "frmmanageip.h"

#include "addresshelpers.h"
#include "forms.h"
#include "frmip.h"
#include "limitedtext.h"
#include "messagebox.h"
#include "separators.h"
#include "settings.h"
#include "storedlists.h"
#include "textlimits.h"
#include "ui_frmmanageip.h"
#include "windowplacement.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace {

// The port box returns to this value after every add, update or removal.
const QString kDefaultPort = QStringLiteral("8501");

void focusField(QLineEdit *field)
{
    field->setFocus();
    field->selectAll();
}

} // namespace

// The dialog is created without a parent; the owner is tied to it only through m_owner and its
// destroyed signal.
FrmManageIP::FrmManageIP(QWidget *owner)
    : QDialog { nullptr }
    , m_ui { std::make_unique<Ui::FrmManageIP>() }
    , m_owner { owner }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmManageIP"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    connect(m_ui->lstHosts, &QTreeWidget::itemClicked, this, &FrmManageIP::entryChosen);
    connect(m_ui->lstHosts, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_ui->lstHosts->selectedItems();
        if (selected.size() == 1)
            entryChosen(selected.first());
    });
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmManageIP::addOrUpdate);
    connect(m_ui->cmdRemove, &QPushButton::clicked, this, &FrmManageIP::removeEntry);
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &FrmManageIP::saveAndClose);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(this, &QDialog::finished, this, &FrmManageIP::releaseOwner);
    if (owner != nullptr)
        connect(owner, &QObject::destroyed, this, &QWidget::close);

    // A stored list may have been cut short by hand or by an older writer:
    // only complete triples become entries.
    const QStringList stored = SplitList(settings::storedHosts(), sep::ListSep);
    // The loop runs only while a whole triple remains; for example, 8 fields give rows at i = 0
    // and i = 3, and it stops at i = 6 because 8 < 8 is false.
    for (qsizetype i = 0; i + 2 < stored.size(); i += 3)
        m_ui->lstHosts->addTopLevelItem(
            new QTreeWidgetItem(QStringList { stored.at(i), stored.at(i + 1), stored.at(i + 2) }));
    // The name takes the room the address and port leave; a long one is
    // elided, never widens the window.
    QHeaderView *header = m_ui->lstHosts->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_ui->lstHosts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->txtHostName->setMaxLength(limits::HostName);
}

FrmManageIP::~FrmManageIP()
{
    // The destructor releases the owner too. releaseOwner clears m_owner, so finishing and then
    // being destroyed re-enables the owner only once.
    releaseOwner();
}

FrmManageIP *FrmManageIP::showFor(QWidget *owner)
{
    return options::ShowSingle<FrmManageIP>(owner, QStringLiteral("FrmManageIP"), nullptr);
}

void FrmManageIP::releaseOwner()
{
    if (m_owner != nullptr)
        m_owner->setEnabled(true);
    m_owner = nullptr;
}

void FrmManageIP::entryChosen(QTreeWidgetItem *item)
{
    // A negative index means the item is not a top-level row of this tree, so nothing is loaded.
    const int index = m_ui->lstHosts->indexOfTopLevelItem(item);
    if (index < 0)
        return;
    limited::setText(m_ui->txtHostName, item->text(0), limits::HostName);
    m_ui->txtHost->setText(item->text(1));
    m_ui->txtPort->setText(item->text(2));
    // The top-level row is remembered, not the item; addOrUpdate looks it up again.
    m_editIndex = index;
    m_ui->cmdAdd->setText(tr("&Update"));
}

void FrmManageIP::addOrUpdate()
{
    const QString name = limited::text(m_ui->txtHostName);
    const QString host = m_ui->txtHost->text();
    const QString port = m_ui->txtPort->text();
    // Fields are checked in order: name, address, then port. The first one that fails is focused
    // with its text selected, and the list stays unchanged.
    if (name.isEmpty()) {
        msgbox::show(this, QStringLiteral("Please enter a host name."), QStringLiteral("Error"),
                     msgbox::Icon::Error);
        focusField(m_ui->txtHostName);
        return;
    }
    if (!ValidateIP(host)) {
        msgbox::show(this, QStringLiteral("IP Address entered is not valid."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        focusField(m_ui->txtHost);
        return;
    }
    if (!ValidatePort(port)) {
        msgbox::show(this, QStringLiteral("Port number entered is not valid."),
                     QStringLiteral("Error"), msgbox::Icon::Error);
        focusField(m_ui->txtPort);
        return;
    }

    // If the remembered row no longer exists, topLevelItem yields null and the entry is appended
    // instead.
    QTreeWidgetItem *edited
        = m_editIndex >= 0 ? m_ui->lstHosts->topLevelItem(m_editIndex) : nullptr;
    if (edited != nullptr) {
        edited->setText(0, name);
        edited->setText(1, host);
        edited->setText(2, port);
    } else {
        m_ui->lstHosts->addTopLevelItem(new QTreeWidgetItem(QStringList { name, host, port }));
    }
    clearEdit();
}

void FrmManageIP::removeEntry()
{
    const QList<QTreeWidgetItem *> selected = m_ui->lstHosts->selectedItems();
    if (selected.isEmpty())
        return;
    {
        // The list would select the next row by itself, which would load it
        // for editing behind the player's back.
        const QSignalBlocker blocker(m_ui->lstHosts);
        for (QTreeWidgetItem *item : selected)
            delete item;
        m_ui->lstHosts->clearSelection();
        m_ui->lstHosts->setCurrentItem(nullptr);
    }
    // The remembered row may now name another host or none: forget it.
    clearEdit();
}

void FrmManageIP::clearEdit()
{
    m_editIndex = -1;
    m_ui->cmdAdd->setText(tr("&Add"));
    m_ui->txtHostName->clear();
    m_ui->txtHost->clear();
    m_ui->txtPort->setText(kDefaultPort);
}

void FrmManageIP::saveAndClose()
{
    QStringList fields;
    for (int row = 0; row < m_ui->lstHosts->topLevelItemCount(); ++row) {
        // Every row adds exactly three fields in column order, so the saved list always holds
        // whole triples in display order.
        const QTreeWidgetItem *item = m_ui->lstHosts->topLevelItem(row);
        fields << item->text(0) << item->text(1) << item->text(2);
    }
    settings::setStoredHosts(JoinList(fields, sep::ListSep));
    // Only a join window that is already open reloads its combo from the new setting.
    if (FrmIP *join = FindForm<FrmIP>(QStringLiteral("FrmIP")))
        join->GetHostList();
    close();
}
