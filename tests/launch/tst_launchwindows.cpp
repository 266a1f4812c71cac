/*
 * Drives the game options window and the mode chooser through their widgets as a player would,
 * finding controls by object name and watching settingsChosen and the recorded message boxes.
 * initTestCase writes a scratch usermap folder, and every FrmGame opens with it through m_setup.
 * cleanup closes all top-level windows and flushes deferred deletes, so IsFormLoaded and FindForm
 * see only the current slot's forms. The last slot installs a program with fakeport and follows
 * the launcher from Play until that program quits.
 */
#include "fakeport.h"
#include "forms.h"
#include "frmchoosemode.h"
#include "frmgame.h"
#include "gamelauncher.h"
#include "gamesettings.h"
#include "modregistry.h"
#include "tables.h"
#include "testsupport.h"
#include "vl.h"
#include "vlsession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::MessageBoxRecorder;

Q_DECLARE_METATYPE(VLSession)

namespace {

QString plain(QString text)
{
    // Drops the '&' mnemonic markers, so button captions compare as plain words.
    return text.remove(u'&');
}

QTreeWidget *tree(QWidget *window)
{
    return control<QTreeWidget>(window, u"tvLevels"_s);
}

QString selected(QWidget *window)
{
    const QTreeWidgetItem *item = tree(window)->currentItem();
    // A current item that is not also selected reads as no selection, so an empty string means
    // nothing chosen.
    return item && item->isSelected() ? item->text(0) : QString();
}

// Clicks the node with that text, as the player would.
bool clickNode(QWidget *window, const QString &text)
{
    QTreeWidget *view = tree(window);
    const QList<QTreeWidgetItem *> found
        = view->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    QTreeWidgetItem *item = found.first();
    // Ancestors are expanded and the item scrolled into view so visualItemRect is not empty and
    // the click lands on it. The result tells whether the click made it current.
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    view->scrollToItem(item);
    const QRect rect = view->visualItemRect(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    return view->currentItem() == item;
}

QString comboText(QWidget *window, const QString &name)
{
    return control<QComboBox>(window, name)->currentText();
}

VLSession sessionSettings()
{
    // Defaults for a game session on port 2. opensWithDefaults shows they give the spawn
    // deathmatch type with the game type open.
    VLSession settings;
    settings.OverallMode = 1;
    settings.CurrentPort = 2;
    SetDefaultGameSettings(settings, 0);
    return settings;
}

VLSession singlePlayerSettings()
{
    // Single-player defaults on port 2: Co-Operative, with the game type locked and the buttons
    // reading Play and Back.
    VLSession settings;
    settings.OverallMode = 3;
    settings.CurrentPort = 2;
    SetDefaultGameSettings(settings, 1);
    return settings;
}

void flushDeletes()
{
    // A second pass sends DeferredDelete events posted while processEvents ran, such as deletions
    // queued by closing a window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestLaunchWindows : public QObject
{
    Q_OBJECT

private:
    // Scratch usermap folder, shared by all slots and given to each window through m_setup.
    QString m_maps;
    launch::PortSetup m_setup;

    FrmGame *open(const VLSession &settings)
    {
        // No parent; cleanup closes and deletes it after the slot.
        auto *window = new FrmGame(settings, m_setup, nullptr);
        window->show();
        return window;
    }

private slots:
    void initTestCase()
    {
        VL::instance().SetDefaultRegVals();
        tables::FillPortNames();
        m_maps = testsupport::scratchFolder() + u"/maps"_s;
        QVERIFY(QDir().mkpath(m_maps));
        for (const QString &name :
             { u"DOME.MAP"_s, u"arena.map"_s, u".hidden.map"_s, u"a&b.map"_s, u"notes.txt"_s }) {
            QFile file(m_maps + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_setup.usermapFolder = m_maps;
    }

    void cleanup()
    {
        // Closing first lets each form run its close handling before the deferred deletes are
        // flushed.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        flushDeletes();
        testsupport::deleteAllWindows();
    }

    void opensWithDefaults_data()
    {
        QTest::addColumn<VLSession>("settings");
        QTest::addColumn<QString>("gameType");
        QTest::addColumn<bool>("single");
        QTest::newRow("game session") << sessionSettings() << u"DukeMatch (Spawn)"_s << false;
        QTest::newRow("single player") << singlePlayerSettings() << u"Co-Operative"_s << true;
    }
    void opensWithDefaults()
    {
        QFETCH(VLSession, settings);
        QFETCH(QString, gameType);
        QFETCH(bool, single);
        FrmGame *window = open(settings);
        QCOMPARE(window->windowTitle(), u"Velkor - Game and Map Options"_s);
        QCOMPARE(selected(window), u"E1L1 - Hollywood Holocaust"_s);
        QCOMPARE(comboText(window, u"cboMapType"_s), u"3D Realms"_s);
        QCOMPARE(comboText(window, u"cboGameType"_s), gameType);
        QCOMPARE(comboText(window, u"cboSkill"_s), u"Let's Rock"_s);
        QCOMPARE(comboText(window, u"cboMonsters"_s), u"No"_s);
        QCOMPARE(comboText(window, u"cboRespawn"_s), u"All"_s);
        QCOMPARE(comboText(window, u"cboBots"_s), u"Off"_s);
        // The game type can be changed only in a game session.
        QCOMPARE(control<QComboBox>(window, u"cboGameType"_s)->isEnabled(), !single);
        QVERIFY(!control<QCheckBox>(window, u"chkNat"_s)->isEnabled());
        QVERIFY(!control<QCheckBox>(window, u"chkAutoaim"_s)->isEnabled());
        QVERIFY(!control<QComboBox>(window, u"cboChecksum"_s)->isEnabled());
        QVERIFY(!control<QLineEdit>(window, u"txtCmdLine"_s)->isEnabled());
        QVERIFY(!control<QPushButton>(window, u"cmdMapGroups"_s)->isEnabled());
        QVERIFY(!control<QPushButton>(window, u"cmdBrowseMap"_s)->isEnabled());
        QCOMPARE(plain(control<QPushButton>(window, u"cmdOK"_s)->text()),
                 single ? u"Play"_s : u"OK"_s);
        QCOMPARE(plain(control<QPushButton>(window, u"cmdCancel"_s)->text()),
                 single ? u"Back"_s : u"Cancel"_s);
        // Four episodes; the first has seven levels, the others eleven.
        QTreeWidget *levels = tree(window);
        QCOMPARE(levels->topLevelItemCount(), 4);
        QCOMPARE(levels->topLevelItem(0)->childCount(), 7);
        QCOMPARE(levels->topLevelItem(3)->childCount(), 11);
    }

    // The level or usermap clicked is what OK stores; roots are refused.
    void chooseMap_data()
    {
        QTest::addColumn<int>("mapType");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("episode");
        QTest::addColumn<int>("level");
        QTest::newRow("a level") << 0 << u"E2L11 - Lunatic Fringe"_s << true << QString() << 2
                                 << 11;
        // The file is DOME.MAP, but the list shows it in lower case, and that is the name stored.
        QTest::newRow("a usermap in lower case")
            << 1 << u"dome.map"_s << true << u"dome.map"_s << 0 << 0;
        QTest::newRow("a hidden usermap")
            << 1 << u".hidden.map"_s << true << u".hidden.map"_s << 0 << 0;
        QTest::newRow("an episode")
            << 0 << u"Episode 3: Shrapnel City"_s << false << QString() << 1 << 1;
        QTest::newRow("all custom maps")
            << 1 << u"All Custom Maps"_s << false << QString() << 1 << 1;
        QTest::newRow("other location maps")
            << 1 << u"Other location Maps"_s << false << QString() << 1 << 1;
    }
    void chooseMap()
    {
        QFETCH(int, mapType);
        QFETCH(QString, node);
        QFETCH(bool, valid);
        QFETCH(QString, map);
        QFETCH(int, episode);
        QFETCH(int, level);
        VLSession settings = sessionSettings();
        settings.MapLocation.clear();
        FrmGame *window = open(settings);
        QSignalSpy chosen(window, &FrmGame::settingsChosen);
        // Passing through index 1 makes sure the tree is rebuilt even when the row's type matches
        // the one shown at open.
        control<QComboBox>(window, u"cboMapType"_s)->setCurrentIndex(1);
        control<QComboBox>(window, u"cboMapType"_s)->setCurrentIndex(mapType);
        // After switching, the first root is selected, and that is no map.
        QCOMPARE(selected(window), tree(window)->topLevelItem(0)->text(0));
        {
            // OK on a root shows one error box and stores nothing.
            MessageBoxRecorder boxes;
            testsupport::click(window, u"cmdOK"_s);
            QCOMPARE(boxes.texts(), QStringList { u"Invalid level selected!"_s });
            QCOMPARE(boxes.shown().first().title, u"Invalid"_s);
            QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Error);
        }
        QVERIFY(clickNode(window, node));
        MessageBoxRecorder boxes;
        testsupport::click(window, u"cmdOK"_s);
        // No box appears exactly when the node is a real map.
        QCOMPARE(boxes.shown().isEmpty(), valid);
        QCOMPARE(chosen.size(), valid ? 1 : 0);
        if (!valid) {
            QVERIFY(window->isVisible());
            return;
        }
        const auto stored = chosen.first().first().value<VLSession>();
        QCOMPARE(stored.CurrentMap, map);
        QCOMPARE(int(stored.Episode), episode);
        QCOMPARE(int(stored.Level), level);
        // MapLocation was cleared before opening and must stay empty.
        QVERIFY(stored.MapLocation.isEmpty());
    }

    void sessionMapPreselected_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("selection");
        QTest::newRow("usermap here") << u"dome.map"_s << u"dome.map"_s;
        QTest::newRow("usermap not here") << u"absent.map"_s << QString();
    }
    void sessionMapPreselected()
    {
        QFETCH(QString, map);
        QFETCH(QString, selection);
        VLSession settings = sessionSettings();
        settings.CurrentMap = map;
        FrmGame *window = open(settings);
        // A CurrentMap in the settings opens the Custom map type.
        QCOMPARE(comboText(window, u"cboMapType"_s), u"Custom"_s);
        QCOMPARE(selected(window), selection);
        // The usermap list holds the folder's maps, and only those.
        QTreeWidgetItem *all = tree(window)->topLevelItem(0);
        QVERIFY(all->isExpanded());
        QStringList maps;
        for (int i = 0; i < all->childCount(); ++i)
            maps.append(all->child(i)->text(0));
        // Sorted, lower-cased, including the hidden and unplayable names, and without notes.txt.
        QCOMPARE(maps,
                 QStringList({ u".hidden.map"_s, u"a&b.map"_s, u"arena.map"_s, u"dome.map"_s }));
        MessageBoxRecorder boxes;
        QSignalSpy chosen(window, &FrmGame::settingsChosen);
        testsupport::click(window, u"cmdOK"_s);
        // OK stores only when the session's map was found and selected.
        QCOMPARE(chosen.size(), selection.isEmpty() ? 0 : 1);
    }

    // Every option goes into the settings; the disabled ones go back as
    // they came.
    void okStoresTheOptions()
    {
        VLSession settings = sessionSettings();
        settings.Nat = true;
        settings.Autoaim = true;
        settings.CheckSum = 2;
        settings.CmdLine = u"-kept"_s;
        FrmGame *window = open(settings);
        // Control indexes map onto stored values: game type 1 to Mode 2, skill 3 to Difficulty 4,
        // and respawn and bots unchanged at 4 and 3.
        control<QComboBox>(window, u"cboGameType"_s)->setCurrentIndex(1);
        control<QComboBox>(window, u"cboMonsters"_s)->setCurrentIndex(1);
        control<QComboBox>(window, u"cboSkill"_s)->setCurrentIndex(3);
        control<QComboBox>(window, u"cboRespawn"_s)->setCurrentIndex(4);
        control<QComboBox>(window, u"cboBots"_s)->setCurrentIndex(3);
        control<QCheckBox>(window, u"chkAI"_s)->setChecked(true);
        QVERIFY(clickNode(window, u"E4L3 - Shop - N - Bag"_s));
        QSignalSpy chosen(window, &FrmGame::settingsChosen);
        testsupport::click(window, u"cmdOK"_s);
        QCOMPARE(chosen.size(), 1);
        const auto stored = chosen.first().first().value<VLSession>();
        QCOMPARE(int(stored.Mode), 2);
        QVERIFY(stored.Monsters);
        QCOMPARE(int(stored.Difficulty), 4);
        QCOMPARE(int(stored.RespawnVal), 4);
        QCOMPARE(int(stored.Bots), 3);
        QVERIFY(stored.AI);
        // These controls are disabled, so the values come back exactly as the settings held them.
        QVERIFY(stored.Nat);
        QVERIFY(stored.Autoaim);
        QCOMPARE(int(stored.CheckSum), 2);
        QCOMPARE(stored.CmdLine, u"-kept"_s);
        QCOMPARE(int(stored.Episode), 4);
        QCOMPARE(int(stored.Level), 3);
        flushDeletes();
        // A stored OK also closes the window and deletes the form.
        QVERIFY(!IsFormLoaded(u"FrmGame"_s));
    }

    // A usermap whose name no command line can carry is not offered to the
    // players.
    void usermapNameThatCannotBePlayed()
    {
        FrmGame *window = open(sessionSettings());
        control<QComboBox>(window, u"cboMapType"_s)->setCurrentIndex(1);
        QVERIFY(clickNode(window, u"a&b.map"_s));
        QSignalSpy chosen(window, &FrmGame::settingsChosen);
        MessageBoxRecorder boxes;
        testsupport::click(window, u"cmdOK"_s);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, u"Invalid"_s);
        // Only the beginning of the message is checked; it names the file in brackets.
        QVERIFY(boxes.shown().first().text.startsWith(u"The usermap [a&b.map] cannot be played"_s));
        QVERIFY(window->isVisible());
    }

    void choosePortMarks()
    {
        // Clearing every port's executable path leaves only the port set up below marked as ready.
        for (const QString &prefix : { u"R"_s, u"J"_s, u"E"_s, u"X"_s })
            WriteSetting(u"Game"_s, prefix + u"_ExePath"_s, QString());
        testsupport::setUpPort(u"J"_s);
        auto *chooser = ShowChooseMode(nullptr);
        QCOMPARE(chooser->windowTitle(), u"Velkor - Gaming Mode"_s);
        const auto *ports = control<QComboBox>(chooser, u"cboPort"_s);
        QStringList entries;
        for (int i = 0; i < ports->count(); ++i)
            entries.append(ports->itemText(i));
        // Each entry starts with a mark. The set-up port shows "O", and the others show the other
        // mark.
        QCOMPARE(entries,
                 QStringList({ u"\u00D8 - Mordane Port"_s, u"O - JFDuke3D Port"_s,
                               u"\u00D8 - EDuke32"_s, u"\u00D8 - xDuke's Port"_s }));
    }

    void choosePages()
    {
        auto *chooser = ShowChooseMode(nullptr);
        auto *pages = control<QStackedWidget>(chooser, u"stkPages"_s);
        auto *header = control<QLabel>(chooser, u"lblHeader"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"pagMode"_s);
        QCOMPARE(header->text(), u"Choose your gaming mode."_s);

        // DefaultPort 3 preselects combo index 2 when the port page opens.
        WriteSetting(u"Game"_s, u"DefaultPort"_s, u"3"_s);
        testsupport::click(chooser, u"cmdSingle"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"pagPort"_s);
        QCOMPARE(header->text(), u"Choose the Duke Nukem 3D port to use."_s);
        QCOMPARE(control<QComboBox>(chooser, u"cboPort"_s)->currentIndex(), 2);
        QCOMPARE(plain(control<QPushButton>(chooser, u"cmdBack"_s)->text()), u"Back"_s);
        testsupport::click(chooser, u"cmdBack"_s);
        QCOMPARE(pages->currentWidget()->objectName(), u"pagMode"_s);
        QCOMPARE(header->text(), u"Choose your gaming mode."_s);

        chooser->SetSingle(false);
        // Outside single-player use, the back button reads Close and closes the chooser.
        QCOMPARE(plain(control<QPushButton>(chooser, u"cmdBack"_s)->text()), u"Close"_s);
        testsupport::click(chooser, u"cmdBack"_s);
        flushDeletes();
        QVERIFY(!IsFormLoaded(u"FrmChooseMode"_s));
    }

    // OK on a port that is not set up says so and stays; on one that is,
    // the game options open for a single-player game.
    void chooseOk()
    {
        for (const QString &prefix : { u"R"_s, u"J"_s, u"E"_s, u"X"_s })
            WriteSetting(u"Game"_s, prefix + u"_ExePath"_s, QString());
        auto *chooser = ShowChooseMode(nullptr);
        chooser->SetSingle(true);
        // Set up after the window opened: the mark stays, OK passes.
        testsupport::setUpPort(u"E"_s);
        auto *ports = control<QComboBox>(chooser, u"cboPort"_s);
        ports->setCurrentIndex(0);
        {
            // Index 0 is not set up: a warning box appears, and the chooser stays open without
            // opening FrmGame.
            MessageBoxRecorder boxes;
            testsupport::click(chooser, u"cmdOK"_s);
            QCOMPARE(boxes.texts(),
                     QStringList { u"Mordane Port has not been configured yet. Please configure "
                                   u"in the main options first."_s });
            QCOMPARE(boxes.shown().first().title, u"Not Configured"_s);
            QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Warning);
        }
        QVERIFY(chooser->isVisible());
        QVERIFY(!IsFormLoaded(u"FrmGame"_s));

        ports->setCurrentIndex(2);
        QVERIFY(ports->currentText().startsWith(u"\u00D8"_s));
        testsupport::click(chooser, u"cmdOK"_s);
        flushDeletes();
        QVERIFY(!IsFormLoaded(u"FrmChooseMode"_s));
        auto *game = FindForm<FrmGame>(u"FrmGame"_s);
        QVERIFY(game);
        QVERIFY(game->isSinglePlayer());
        // Combo index 2 is port 3 in the settings handed to FrmGame.
        QCOMPARE(int(game->settings().CurrentPort), 3);
        QCOMPARE(comboText(game, u"cboGameType"_s), u"Co-Operative"_s);
        QCOMPARE(comboText(game, u"cboSkill"_s), u"Let's Rock"_s);
        QCOMPARE(selected(game), u"E1L1 - Hollywood Holocaust"_s);

        // Back returns to the chooser's port page.
        testsupport::click(game, u"cmdCancel"_s);
        flushDeletes();
        QVERIFY(!IsFormLoaded(u"FrmGame"_s));
        // The chooser is found again, on its port page, with the button back to reading Back.
        chooser = FindForm<FrmChooseMode>(u"FrmChooseMode"_s);
        QVERIFY(chooser);
        QCOMPARE(control<QStackedWidget>(chooser, u"stkPages"_s)->currentWidget()->objectName(),
                 u"pagPort"_s);
        QCOMPARE(plain(control<QPushButton>(chooser, u"cmdBack"_s)->text()), u"Back"_s);
    }

    // Play starts the game at once with the single-player switches and the
    // player's name; it waits while the game runs.
    void playStartsTheGame()
    {
        const QString folder = testsupport::scratchFolder() + u"/solo"_s;
        QVERIFY(fakeport::install(folder, u"duke3d"_s));
        // The J port's executable points at the installed program, which records the arguments it
        // gets.
        WriteSetting(u"Game"_s, u"J_ExePath"_s, folder + u"/duke3d"_s);
        WriteSetting(u"Game"_s, u"MapPath"_s, m_maps);
        // The colour code is removed and the double quotes survive inside one argument, as the
        // record shows.
        WriteSetting(u"Player"_s, u"PlayerName"_s, u"^2Solo \"Duke\""_s);
        FrmGame *window = open(singlePlayerSettings());
        // A 20 ms watch interval lets the QTRY waits below see the game end quickly.
        window->launcher().setWatchInterval(20);
        control<QComboBox>(window, u"cboMapType"_s)->setCurrentIndex(1);
        QVERIFY(clickNode(window, u"arena.map"_s));
        MessageBoxRecorder boxes;
        testsupport::click(window, u"cmdOK"_s);
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(window->launcher().inGame());
        QVERIFY(window->settings().InGame);
        QVERIFY(!control<QPushButton>(window, u"cmdOK"_s)->isEnabled());
        // Waits until the program has written its record.
        QTRY_VERIFY(fakeport::read(folder).found);
        const fakeport::Record record = fakeport::read(folder);
        QCOMPARE(record.arguments,
                 QStringList({ u"-name"_s, u"Solo \"Duke\""_s, u"/c3"_s, u"/s2"_s, u"-map"_s,
                               u"arena.map"_s, u"/m"_s, u"/tx"_s }));
        QVERIFY(!record.hasConfig);
        // The chosen usermap is copied into the port's folder while the game runs and is removed
        // once it ends.
        QVERIFY(QFile::exists(folder + u"/arena.map"_s));
        QVERIFY(window->isVisible());

        fakeport::quit(folder);
        QTRY_VERIFY(!window->launcher().inGame());
        QVERIFY(control<QPushButton>(window, u"cmdOK"_s)->isEnabled());
        QVERIFY(!QFile::exists(folder + u"/arena.map"_s));
        // Clears the record so the next start can be told apart.
        fakeport::reset(folder);

        // The port's program went away meanwhile: said, and nothing runs.
        QVERIFY(QFile::remove(folder + u"/duke3d"_s));
        testsupport::click(window, u"cmdOK"_s);
        // The same recorder is still active. The Play above showed no box, so this error is the
        // only one.
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, u"Error"_s);
        QVERIFY(boxes.shown().first().text.startsWith(u"The game was not started.\n\n"_s));
        QVERIFY(!window->launcher().inGame());
    }
};

QTEST_MAIN(TestLaunchWindows)
#include "tst_launchwindows.moc"
