/*
 * Edits a VLSession's game settings. SetValues copies the session into the controls and the level
 * tree; storeValues writes them back on OK. The map type combo switches the tree between stock
 * episode levels and the usermap folder's maps, plus a node for other locations. m_filling is
 * raised while code fills or selects the tree, so only a user's pick sets m_levelChosen, which
 * ValidateForm requires together with a selected leaf. OK either starts the game through the owned
 * GameLauncher or emits settingsChosen and accepts, depending on isSinglePlayer.
 */
#include "frmgame.h"

#include "forms.h"
#include "frmchoosemode.h"
#include "gamelauncher.h"
#include "launchsetup.h"
#include "messagebox.h"
#include "tables.h"
#include "vl.h"
#include "windowcentre.h"

#include "ui_frmgame.h"

#include <QDir>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>

namespace {

// Episode roots hold "EpN", stock levels "episode#level", custom roots their fixed ids, and
// usermaps an empty key.
constexpr int KeyRole = Qt::UserRole;
const QString kCustomRoot = QStringLiteral("Custom01");
const QString kBrowseRoot = QStringLiteral("BrowseCustom");

// A list index for a Boolean: 1 for true, 0 for false.
int TrueFalse(bool value)
{
    return value ? 1 : 0;
}

void setIndex(QComboBox *list, int index)
{
    // An index outside the list gives no selection; a stored Mode of 0 becomes -1, for example.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QTreeWidgetItem *addNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &key,
                         const QString &text)
{
    // A null parent makes a top-level item.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, KeyRole, key);
    return item;
}

} // namespace

FrmGame::FrmGame(const VLSession &settings, const launch::PortSetup &setup, QWidget *owner)
    : QDialog { owner }
    , m_ui { std::make_unique<Ui::FrmGame>() }
    , m_settings { settings }
    , m_setup { setup }
    , m_launcher { new launch::GameLauncher(this) }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmGame"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    if (isSinglePlayer()) {
        m_ui->cboGameType->setEnabled(false);
        m_ui->chkNat->setEnabled(false);
        m_ui->cboChecksum->setEnabled(false);
        m_ui->cmdCancel->setText(QStringLiteral("Bac&k"));
        m_ui->cmdOK->setText(QStringLiteral("&Play"));
    }

    connect(m_ui->cboMapType, &QComboBox::currentIndexChanged, this, &FrmGame::mapTypeChanged);
    connect(m_ui->tvLevels, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { levelClicked(current); });
    connect(m_ui->tvLevels, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { levelClicked(item); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &FrmGame::ok);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmGame::back);
    connect(m_launcher, &launch::GameLauncher::inGameChanged, this, &FrmGame::onInGameChanged);
    // However it closes, the session window (when there is one) has the
    // focus again.
    connect(this, &QDialog::finished, this, [] {
        if (QWidget *session = FindForm(QStringLiteral("FrmSession"))) {
            session->raise();
            session->activateWindow();
        }
    });

    FillLevels();
    FillCustomMaps();
    // setCurrentIndex does not emit when the index is already 0, so mapTypeChanged is called
    // directly to fill and select.
    m_ui->cboMapType->setCurrentIndex(0);
    mapTypeChanged(0);
    SetValues();
    CentreWindow(this);
}

FrmGame::~FrmGame() = default;

void FrmGame::FillLevels()
{
    // The rollback restores the previous value at scope end, so nested fills inside mapTypeChanged
    // leave m_filling as it was; clear() and the inserts do not count as a user choice.
    const QScopedValueRollback filling(m_filling, true);
    QTreeWidget *tree = m_ui->tvLevels;
    tree->clear();
    tables::FillLevelTable();
    // Level 0 gives the episode's name; levels with an empty name are skipped. Episode 2, level 5
    // gets the key "2#5".
    for (int episode = 1; episode <= 4; ++episode) {
        QTreeWidgetItem *root = addNode(tree, nullptr, u"Ep" + QString::number(episode),
                                        tables::LevelNames(0, episode));
        for (int level = 1; level <= 11; ++level) {
            const QString name = tables::LevelNames(level, episode);
            if (!name.isEmpty())
                addNode(tree, root, QString::number(episode) + u'#' + QString::number(level), name);
        }
    }
}

void FrmGame::FillCustomMaps()
{
    const QScopedValueRollback filling(m_filling, true);
    QTreeWidget *tree = m_ui->tvLevels;
    tree->clear();
    // Cleared before clear() deletes the node, so it never points at a freed item.
    m_browseCustom = nullptr;
    QTreeWidgetItem *all = addNode(tree, nullptr, kCustomRoot, QStringLiteral("All Custom Maps"));
    if (!m_setup.usermapFolder.isEmpty()) {
        QDir folder(m_setup.usermapFolder);
        folder.setNameFilters({ QStringLiteral("*.map") });
        folder.setFilter(QDir::Files | QDir::Hidden | QDir::System);
        folder.setSorting(QDir::Name | QDir::IgnoreCase);
        for (const QString &file : folder.entryList())
            addNode(tree, all, QString(), file.toLower());
    }
    all->setExpanded(true);
    m_browseCustom = addNode(tree, nullptr, kBrowseRoot, QStringLiteral("Other location Maps"));
}

void FrmGame::mapTypeChanged(int index)
{
    // Every refill deletes the previous browse node.
    m_browseCustom = nullptr;
    // Index 1 is the custom maps; every other index shows stock levels.
    if (index == 1) {
        FillCustomMaps();
        m_custom = true;
    } else {
        FillLevels();
        m_custom = false;
    }
    // The first root has no parent, so this selection alone never passes ValidateForm.
    selectFirstRoot();
}

void FrmGame::selectFirstRoot()
{
    const QScopedValueRollback filling(m_filling, true);
    QTreeWidget *tree = m_ui->tvLevels;
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

void FrmGame::levelClicked(QTreeWidgetItem *item)
{
    // Both currentItemChanged and itemClicked arrive here; a clicked root sets the flag too, but
    // ValidateForm still needs a parent.
    if (!m_filling && item)
        m_levelChosen = true;
}

void FrmGame::SetValues()
{
    Ui::FrmGame &ui = *m_ui;
    const VLSession &s = m_settings;
    // Stored values are 1-based where the lists are 0-based; RespawnVal, Bots and CheckSum are
    // used as indexes directly.
    setIndex(ui.cboGameType, s.Mode - 1);
    setIndex(ui.cboMonsters, TrueFalse(s.Monsters));
    setIndex(ui.cboSkill, s.Difficulty - 1);
    setIndex(ui.cboRespawn, s.RespawnVal);
    setIndex(ui.cboBots, s.Bots);
    ui.chkAI->setChecked(s.AI);
    ui.chkNat->setChecked(s.Nat);
    ui.chkAutoaim->setChecked(s.Autoaim);
    setIndex(ui.cboChecksum, s.CheckSum);
    ui.txtCmdLine->setText(s.CmdLine);

    // With a map location set, no tree item is chosen, so OK waits for the user to pick one.
    if (!s.MapLocation.isEmpty())
        return;
    QTreeWidget *tree = ui.tvLevels;
    QTreeWidgetItem *found = nullptr;
    if (!s.CurrentMap.isEmpty()) {
        // Changing the index emits currentIndexChanged, which refills the tree with custom maps
        // before the search.
        ui.cboMapType->setCurrentIndex(1);
        for (QTreeWidgetItemIterator it(tree); *it && !found; ++it) {
            // Matched by display text, which is the lower-cased file name.
            if ((*it)->text(0) == s.CurrentMap)
                found = *it;
        }
    } else {
        ui.cboMapType->setCurrentIndex(0);
        // Episode 1, level 3 looks for the key "1#3".
        const QString key = QString::number(s.Episode) + u'#' + QString::number(s.Level);
        for (QTreeWidgetItemIterator it(tree); *it && !found; ++it) {
            if ((*it)->data(0, KeyRole).toString() == key)
                found = *it;
        }
    }
    // A programmatic selection is not a user pick, so m_levelChosen is set explicitly when a match
    // is found.
    const QScopedValueRollback filling(m_filling, true);
    if (found) {
        tree->setCurrentItem(found);
        tree->scrollToItem(found);
        m_levelChosen = true;
    } else {
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
    }
}

bool FrmGame::ValidateForm()
{
    const QTreeWidgetItem *item = m_ui->tvLevels->currentItem();
    // Roots have no parent, so episodes and both custom roots fail; the item must also still be
    // selected.
    if (m_levelChosen && item && item->isSelected() && item->parent())
        return true;
    msgbox::show(this, QStringLiteral("Invalid level selected!"), QStringLiteral("Invalid"),
                 msgbox::Icon::Error);
    return false;
}

void FrmGame::storeValues()
{
    const Ui::FrmGame &ui = *m_ui;
    VLSession &s = m_settings;
    // An index of -1 stores Mode 0, which SetValues maps back to no selection.
    s.Mode = quint8(ui.cboGameType->currentIndex() + 1);
    s.Monsters = ui.cboMonsters->currentIndex() == 1;
    s.Difficulty = quint8(ui.cboSkill->currentIndex() + 1);
    s.RespawnVal = qint16(ui.cboRespawn->currentIndex());
    // qMax turns no selection into 0.
    s.Bots = quint8(qMax(0, ui.cboBots->currentIndex()));
    s.AI = ui.chkAI->isChecked();
    s.Nat = ui.chkNat->isChecked();
    s.Autoaim = ui.chkAutoaim->isChecked();
    s.CheckSum = quint8(qMax(0, ui.cboChecksum->currentIndex()));
    s.CmdLine = ui.txtCmdLine->text();

    const QTreeWidgetItem *item = ui.tvLevels->currentItem();
    // ok() runs ValidateForm first, so the current item exists and has a parent.
    const QTreeWidgetItem *parent = item->parent();
    // An item under the other-location node leaves the session's map fields as they were.
    // m_browseCustom is null in the stock list, so no stock level matches here.
    if (parent == m_browseCustom)
        return;
    if (m_custom) {
        s.Episode = 0;
        s.Level = 0;
        s.CurrentMap = item->text(0);
    } else {
        // "3#7" gives episode 3, level 7; a missing part converts to 0.
        const QStringList parts = item->data(0, KeyRole).toString().split(u'#');
        s.CurrentMap.clear();
        s.Episode = quint8(parts.value(0).toUInt());
        s.Level = quint8(parts.value(1).toUInt());
    }
    // A pick from the tree replaces any map location.
    s.MapLocation.clear();
}

void FrmGame::ok()
{
    if (!ValidateForm())
        return;
    const QTreeWidgetItem *item = m_ui->tvLevels->currentItem();
    // Every peer would refuse to play a usermap whose name cannot be put on
    // the game's command line as it stands.
    if (m_custom && item->parent() != m_browseCustom && !launch::isSafeMapName(item->text(0))) {
        msgbox::show(this,
                     u"The usermap [" + item->text(0)
                         + u"] cannot be played: its name holds characters that the game's "
                           u"command line cannot carry.\n\nPlease rename the file and choose "
                           u"it again.",
                     QStringLiteral("Invalid"), msgbox::Icon::Warning);
        return;
    }
    // Values are stored only after both checks pass, so a refused OK leaves m_settings untouched.
    storeValues();
    if (isSinglePlayer()) {
        play();
        return;
    }
    // Emitted before accept(), which finishes the dialog and, with WA_DeleteOnClose, deletes it.
    emit settingsChosen(m_settings);
    accept();
}

void FrmGame::play()
{
    launch::LaunchInput input;
    input.session = m_settings;
    // A single-player launch carries one player and no session arguments.
    input.session.NumPlayers = 1;
    input.session.SessionArgs.clear();
    input.me = VL::instance().MyDetails();
    // What the options say now, in case they changed since the window opened.
    input.setup = launch::storedPortSetup(m_settings.CurrentPort);
    // A planning problem stops the launch; otherwise StartGame returns its own problem text, empty
    // on success.
    const launch::LaunchPlan plan = launch::planLaunch(input);
    QString problem = plan.problem;
    if (problem.isEmpty())
        problem = m_launcher->StartGame(plan.request);
    if (!problem.isEmpty()) {
        msgbox::show(this, u"The game was not started.\n\n" + problem, QStringLiteral("Error"),
                     msgbox::Icon::Error);
    }
}

void FrmGame::onInGameChanged(bool inGame)
{
    // Kept in the settings too, so what the window holds reflects whether its game runs.
    m_settings.InGame = inGame;
    // One game at a time: Play waits until this one has ended.
    m_ui->cmdOK->setEnabled(!inGame);
    m_ui->cmdOK->setToolTip(inGame ? QStringLiteral("The game is running.") : QString());
}

void FrmGame::back()
{
    if (isSinglePlayer()) {
        // In single player, Back reopens the chooser on its port page, with Back leading to page
        // 1.
        if (FrmChooseMode *chooser = ShowChooseMode(parentWidget()))
            chooser->SetSingle(true);
    }
    // Rejected in both modes; the finished handler then raises any session window.
    reject();
}
