/*
 * Qt Test suite that drives the options window (FrmOptions) through its named child controls and
 * checks what lands in the settings store, in the window's widgets, in recorded message boxes and
 * in its signals. Each test seeds the store with WriteSetting, often through storePorts, opens the
 * window with options::ShowOptions, and acts on widgets found by control<T>. It then reads results
 * back with ReadSetting, QSignalSpy and MessageBoxRecorder. init gives every test a fresh program
 * and a zeroed quit counter, and cleanup clears FirstRun before deleting leftover windows. Modal
 * file dialogs are answered by a polling timer armed before the click that opens them, and local
 * HTTP servers answer the address lookups.
 */
#include "forms.h"
#include "frmhrp.h"
#include "frmoptions.h"
#include "localaddress.h"
#include "localhttpserver.h"
#include "modregistry.h"
#include "optionswindows.h"
#include "porttable.h"
#include "programend.h"
#include "separators.h"
#include "sessionplayers.h"
#include "settingsstore.h"
#include "streamsocket.h"
#include "tables.h"
#include "testsupport.h"
#include "textlimits.h"
#include "vl.h"
#include "vlsession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>

using testsupport::control;
using testsupport::LocalHttpServer;
using testsupport::MessageBoxRecorder;

namespace {

// Section names passed as the first argument to WriteSetting and ReadSetting, so that seeded and
// checked values refer to the same section.
const QString kGame = QStringLiteral("Game");
const QString kNetwork = QStringLiteral("Network");
const QString kPlayer = QStringLiteral("Player");
// Path the window requests under the stored DirectoryURL when it looks up its outward address;
// each lookup test serves its reply, or a stall, on this path.
const QString kMyIpPath = QStringLiteral("/masterserver/master1/asp/myip.asp");

// Full text of the box that Save shows when the executable or the player name is missing.
// incompleteSave compares the whole list of shown texts against this one entry.
const QString kIncomplete
    = QStringLiteral("You have forgot to complete some values.\n\n"
                     "Check that Port(s) path(s) and Player Name are entered correctly.");
// Question shown when a first-run window is closed with Close or Escape. The closing test also
// expects it to come with OK and Cancel buttons.
const QString kQuitQuestion
    = QStringLiteral("You have not set up Velkor properly, do you wish to quit?");

// Incremented by the end handler that initTestCase installs, and zeroed in init, so a test sees
// only the quits it caused itself.
int g_quitCalls = 0;

// An existing file in a folder of its own, standing for a port executable.
QString makeFile(const QString &name)
{
    // The counter puts each file in a new folder, so two files with the same name still get
    // different paths. In saveWritesEveryValueAsLoaded, the two eduke32 files differ only in their
    // folder, which lets the saved path be told apart from the loaded one.
    static int counter = 0;
    const QString folder = testsupport::scratchFolder() + u"/files-" + QString::number(++counter);
    // mkpath also succeeds when the folder already exists. Its result is not checked, because a
    // failure surfaces when the file is opened below.
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile file(path);
    // Opening for writing creates an empty file, and QFile closes it when it goes out of scope.
    // qFatal stops the whole run, because later checks rely on the file existing.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    // Returned with native separators, which is the form the tests compare with line-edit text and
    // stored paths.
    return QDir::toNativeSeparators(path);
}

// A check box or option button toggles when clicked on its indicator.
void clickBox(QAbstractButton *button)
{
    // Aims six pixels from the left edge at half height, where the indicator is, rather than at
    // the widget centre that QTest::mouseClick uses without a position. A real press and release
    // emits clicked, which setAsDefaultFollowsOnlyTheClick tells apart from setChecked.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Runs act on the next modal file dialog once it is up.
void onFileDialog(const std::function<void(QFileDialog *)> &act)
{
    // A click that opens a modal file dialog blocks inside the dialog's own event loop until the
    // dialog closes. The answer must therefore come from a timer that fires inside that nested
    // loop. Parenting the timer to qApp keeps it alive after the calling function's stack frame is
    // gone.
    auto *poll = new QTimer(qApp);
    // The timer polls every 10 ms until a file dialog becomes the active modal widget.
    poll->setInterval(10);
    // Using poll as the context ties the connection's lifetime to the timer. The lambda is
    // mutable, so acted and answered persist between timeouts. The QPointer turns null if the
    // dialog is deleted.
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, act, acted = false, answered = QPointer<QFileDialog>()]() mutable {
                         if (acted) {
                             // A dialog whose file list was still loading may stay open
                             // after its answer: it is answered again until it closes.
                             if (answered && answered->isVisible()) {
                                 // The same callback runs again on the same dialog. Callbacks that
                                 // record what they see must therefore guard against being called
                                 // more than once, as exeChooser does with its empty-title check.
                                 act(answered);
                                 return;
                             }
                             // Once the answered dialog is gone or hidden, the timer stops and
                             // deletes itself. A timer left running would answer the next file
                             // dialog, including one opened by a later test.
                             poll->stop();
                             poll->deleteLater();
                             return;
                         }
                         // activeModalWidget returns the top modal widget. qobject_cast returns
                         // null for any other kind, such as a message box, so only a file dialog
                         // is acted on.
                         auto *dialog
                             = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                         // Keeps polling until the dialog is actually shown, so act never touches
                         // a dialog that is still being set up.
                         if (dialog == nullptr || !dialog->isVisible())
                             return;
                         acted = true;
                         answered = dialog;
                         act(dialog);
                     });
    poll->start();
}

} // namespace

// Test object run by QTEST_MAIN. Each private slot is one test, and a slot ending in _data
// supplies that test's rows, one run per row with init and cleanup around it.
class TestFrmOptions : public QObject
{
    Q_OBJECT

private:
    // A QPointer that becomes null when the window is destroyed. Tests poll it with QTRY_VERIFY to
    // prove that a close really deleted the window, since the deletion happens later than the
    // close itself.
    QPointer<FrmOptions> m_window;

    // Shows the window without a parent and waits until it is exposed, so clicks, key presses and
    // isVisible checks act on a mapped window. Failing to appear aborts the whole run.
    FrmOptions *open()
    {
        m_window = options::ShowOptions(nullptr);
        if (!QTest::qWaitForWindowExposed(m_window))
            qFatal("options window not exposed");
        return m_window;
    }

    // Every port used and every path stored, so that no default moves.
    static void storePorts(const QString &defaultPort)
    {
        // DefaultPort is stored one-based: "3" makes combo index 2 current, as
        // saveWritesEveryValueAsLoaded checks, and storePorts(QString::number(n + 1)) selects port
        // n.
        WriteSetting(kGame, QStringLiteral("DefaultPort"), defaultPort);
        for (int port = 0; port < options::PortCount; ++port) {
            // The prefix builds paths such as C:\<prefix>\duke.exe. The tests expect prefix R for
            // port 0, J for port 1 and E for port 2. These paths are only text: no file exists
            // there unless a test overwrites one with makeFile.
            const QString prefix = VL::portPrefix(port);
            WriteSetting(kGame, options::IUseValueName(port), QStringLiteral("1"));
            WriteSetting(kGame, options::ExeValueName(port), u"C:\\" + prefix + u"\\duke.exe");
            WriteSetting(kGame, options::ModValueName(port), u"C:\\" + prefix + u"\\mod");
        }
    }

private slots:
    void initTestCase()
    {
        // Quitting runs this counter instead of ending the program, so a test can quit without
        // killing the test binary and can count the quits.
        program::setEndHandler([](int) { ++g_quitCalls; });
        // The port-name and country tables are filled once for every test. The location combo's
        // rows and the port combo's names come from them.
        tables::FillPortNames();
        tables::FillCountryTable();
    }

    void init()
    {
        // A fresh program before every row, so stored settings and VL state from one test cannot
        // leak into the next.
        testsupport::freshProgram();
        g_quitCalls = 0;
    }

    void cleanup()
    {
        // Leftover windows close quietly.
        VL::instance().FirstRun = false;
        // Runs after every row, even a failed one, so a window left open, such as a FrmHRP child,
        // is gone before the next test opens its own.
        testsupport::deleteAllWindows();
    }

    // Expected chooser filter per port index. On Windows the names carry .exe and the catch-all is
    // *.exe. Elsewhere they are bare names and *. Indices 4 and -1 fall outside the four ports and
    // expect an empty string.
    void exeFilter_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("filter");
#ifdef Q_OS_WIN
        QTest::newRow("Mordane") << 0
                                 << QStringLiteral(
                                        "Mordane Port (duke3d_w32.exe);;Other Port (*.exe)");
        QTest::newRow("JFDuke3D") << 1
                                  << QStringLiteral(
                                         "JFDuke3D Port (duke3d.exe);;Other Port (*.exe)");
        QTest::newRow("EDuke32") << 2
                                 << QStringLiteral("EDuke32 (eduke32.exe);;Other Port (*.exe)");
        QTest::newRow("xDuke") << 3
                               << QStringLiteral(
                                      "xDuke's Port (duke3d_w32.exe);;Other Port (*.exe)");
#else
        QTest::newRow("Mordane") << 0
                                 << QStringLiteral("Mordane Port (duke3d_w32);;Other Port (*)");
        QTest::newRow("JFDuke3D") << 1 << QStringLiteral("JFDuke3D Port (duke3d);;Other Port (*)");
        QTest::newRow("EDuke32") << 2 << QStringLiteral("EDuke32 (eduke32);;Other Port (*)");
        QTest::newRow("xDuke") << 3 << QStringLiteral("xDuke's Port (duke3d_w32);;Other Port (*)");
#endif
        QTest::newRow("no port") << 4 << QString();
        QTest::newRow("negative") << -1 << QString();
    }

    // Compares the ";;"-joined filter string directly. exeChooser checks that the dialog receives
    // these same filters.
    void exeFilter()
    {
        QFETCH(int, port);
        QFETCH(QString, filter);
        QCOMPARE(options::ExeChooserFilter(port), filter);
    }

    // Seeds every value the window loads and checks that the controls show them. It then changes
    // every control, blanks the store and saves, so that each expected value can only have come
    // from its control. For example, Location "42" selects row 42, and choosing row 7 saves "7".
    void saveWritesEveryValueAsLoaded()
    {
        const QString exe = makeFile(QStringLiteral("eduke32"));
        storePorts(QStringLiteral("3"));
        // Overwrites the text-only path from storePorts with a real file, because a path with no
        // file behind it counts as missing. The "missing executable" row of incompleteSave shows
        // this.
        WriteSetting(kGame, QStringLiteral("E_ExePath"), exe);
        const QList<std::tuple<QString, QString, QString>> values {
            { kGame, QStringLiteral("MapPath"), QStringLiteral("C:\\maps") },
            { kPlayer, QStringLiteral("FullName"), QStringLiteral("Duke Nukem") },
            { kPlayer, QStringLiteral("Location"), QStringLiteral("42") },
            { kPlayer, QStringLiteral("Age"), QStringLiteral("27") },
            { kPlayer, QStringLiteral("EmailAddress"), QStringLiteral("duke@example.org") },
            { kPlayer, QStringLiteral("Website"), QStringLiteral("http://example.org/duke") },
            { kPlayer, QStringLiteral("Comments"), QStringLiteral("Hail to the king\r\nbaby") },
            { kPlayer, QStringLiteral("PlayerName"), QStringLiteral("^2Duke") },
            { kNetwork, QStringLiteral("WanIP"), QStringLiteral("203.0.113.7") },
            { kNetwork, QStringLiteral("WanPort"), QStringLiteral("8501") },
            { kNetwork, QStringLiteral("LanIP"), QStringLiteral("192.168.1.20") },
            { kNetwork, QStringLiteral("LanPort"), QStringLiteral("8502") },
            { kNetwork, QStringLiteral("NetworkType"), QStringLiteral("2") },
            { kGame, QStringLiteral("EnableHRP"), QStringLiteral("1") },
        };
        // A pack path is stored alongside EnableHRP. Without a pack, opening the window brings up
        // the HRP window by itself, as storedHRPWithoutPackOpensHRPWindow shows.
        WriteSetting(kGame, QStringLiteral("HRP_Path1"), QStringLiteral("duke3d_hrp.zip"));
        for (const auto &[subKey, name, value] : values)
            WriteSetting(subKey, name, value);
        // Loads the HRP values into the VL instance before the window opens, so the Use HRP box
        // can show them.
        VL::instance().ReadHRP();
        // Expected lists every value the store holds: the seeded ones plus DefaultPort, IUseE and
        // each port's executable and mod path. It is used only to blank all of them before the
        // save.
        QList<std::tuple<QString, QString, QString>> expected = values;
        expected.append({ kGame, QStringLiteral("DefaultPort"), QStringLiteral("3") });
        expected.append({ kGame, QStringLiteral("IUseE"), QStringLiteral("1") });
        for (int port = 0; port < options::PortCount; ++port) {
            for (const QString &name : { options::ExeValueName(port), options::ModValueName(port) })
                expected.append({ kGame, name, ReadSetting(kGame, name) });
        }

        FrmOptions *window = open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Velkor - Main Options"));
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Make your selections"));
        // DefaultPort "3" maps to combo index 2, which is port E, so the port fields below show
        // E's values.
        QCOMPARE(control<QComboBox>(window, "cmbPortDetails_0")->currentIndex(), 2);
        QCOMPARE(control<QComboBox>(window, "cmbPortDetails_0")->currentText(),
                 QStringLiteral("EDuke32"));
        QVERIFY(control<QCheckBox>(window, "chkIUSE")->isChecked());
        QVERIFY(control<QCheckBox>(window, "chkSetDefault")->isChecked());
        QCOMPARE(control<QLineEdit>(window, "txtPortDetails_0")->text(), exe);
        QCOMPARE(control<QLineEdit>(window, "txtPortDetails_1")->text(),
                 QStringLiteral("C:\\E\\mod"));
        QCOMPARE(control<QComboBox>(window, "cmbPlayerDetails_0")->currentIndex(), 42);
        // Comments are stored with CR LF and shown with a bare LF. Saving converts back, which is
        // why "a\nb" is expected to be stored as "a\r\nb".
        QCOMPARE(control<QPlainTextEdit>(window, "txtYourDetails_4")->toPlainText(),
                 QStringLiteral("Hail to the king\nbaby"));
        QVERIFY(control<QCheckBox>(window, "chkUseHRP")->isChecked());
        QVERIFY(control<QRadioButton>(window, "optLan")->isChecked());

        // Every control saves into its own value: change each one and start
        // the store from nothing, so that a value written back unchanged
        // cannot pass for a saved one.
        const QString newExe = makeFile(QStringLiteral("eduke32"));
        // makeFile gives this file a new folder, so its path differs from the loaded one even
        // though the name is the same.
        control<QLineEdit>(window, "txtPortDetails_0")->setText(newExe);
        control<QLineEdit>(window, "txtPortDetails_1")->setText(QStringLiteral("C:\\E\\tc"));
        control<QLineEdit>(window, "txtPortDetails_2")->setText(QStringLiteral("C:\\usermaps"));
        control<QLineEdit>(window, "txtYourDetails_0")->setText(QStringLiteral("Duke N."));
        control<QComboBox>(window, "cmbPlayerDetails_0")->setCurrentIndex(7);
        control<QLineEdit>(window, "txtYourDetails_1")->setText(QStringLiteral("28"));
        control<QLineEdit>(window, "txtYourDetails_2")->setText(QStringLiteral("d@example.org"));
        control<QLineEdit>(window, "txtYourDetails_3")->setText(QStringLiteral("http://d.org"));
        control<QPlainTextEdit>(window, "txtYourDetails_4")->setPlainText(QStringLiteral("a\nb"));
        control<QLineEdit>(window, "txtPlayerDetails_0")->setText(QStringLiteral("^3Duke"));
        control<QLineEdit>(window, "txtWanDetails_0")->setText(QStringLiteral("203.0.113.8"));
        control<QLineEdit>(window, "txtWanDetails_1")->setText(QStringLiteral("8601"));
        control<QLineEdit>(window, "txtLanDetails_0")->setText(QStringLiteral("192.168.1.21"));
        control<QLineEdit>(window, "txtLanDetails_1")->setText(QStringLiteral("8602"));
        // Choosing the direct option is expected to save NetworkType 1, down from the loaded 2.
        // The Use HRP box saves "0".
        control<QRadioButton>(window, "optWan")->setChecked(true);
        control<QCheckBox>(window, "chkUseHRP")->setChecked(false);
        const QList<std::tuple<QString, QString, QString>> changed {
            { kGame, QStringLiteral("E_ExePath"), newExe },
            { kGame, QStringLiteral("E_ModPath"), QStringLiteral("C:\\E\\tc") },
            { kGame, QStringLiteral("MapPath"), QStringLiteral("C:\\usermaps") },
            { kPlayer, QStringLiteral("FullName"), QStringLiteral("Duke N.") },
            { kPlayer, QStringLiteral("Location"), QStringLiteral("7") },
            { kPlayer, QStringLiteral("Age"), QStringLiteral("28") },
            { kPlayer, QStringLiteral("EmailAddress"), QStringLiteral("d@example.org") },
            { kPlayer, QStringLiteral("Website"), QStringLiteral("http://d.org") },
            { kPlayer, QStringLiteral("Comments"), QStringLiteral("a\r\nb") },
            { kPlayer, QStringLiteral("PlayerName"), QStringLiteral("^3Duke") },
            { kNetwork, QStringLiteral("WanIP"), QStringLiteral("203.0.113.8") },
            { kNetwork, QStringLiteral("WanPort"), QStringLiteral("8601") },
            { kNetwork, QStringLiteral("LanIP"), QStringLiteral("192.168.1.21") },
            { kNetwork, QStringLiteral("LanPort"), QStringLiteral("8602") },
            { kNetwork, QStringLiteral("NetworkType"), QStringLiteral("1") },
            { kGame, QStringLiteral("EnableHRP"), QStringLiteral("0") },
        };
        // Every loaded value is blanked, so any value found after the save was written by it.
        // DefaultPort alone is put back before saving.
        for (const auto &[subKey, name, value] : expected)
            WriteSetting(subKey, name, QString());
        WriteSetting(kGame, QStringLiteral("DefaultPort"), QStringLiteral("3"));
        // The spy records detailsSaved. Its first argument is read as a bool: true after a
        // complete save, and false after the incomplete save in incompleteSave.
        QSignalSpy saved(window, &FrmOptions::detailsSaved);
        QTest::mouseClick(control<QPushButton>(window, "cmdSave"), Qt::LeftButton);

        for (const auto &[subKey, name, value] : changed)
            QCOMPARE(ReadSetting(subKey, name), value);
        // What was not touched is not written back.
        QCOMPARE(ReadSetting(kGame, QStringLiteral("R_ExePath")), QString());
        // The J mod path and the IUseE flag stay blank, just like the R executable path. The save
        // therefore writes only values whose control differs from what was loaded.
        QCOMPARE(ReadSetting(kGame, QStringLiteral("J_ModPath")), QString());
        QCOMPARE(ReadSetting(kGame, QStringLiteral("IUseE")), QString());
        // VLSetup is set to 1 only by a complete save. incompleteSave and
        // failedSaveSaysSoAndKeepsTheInput both expect it to remain empty.
        QCOMPARE(ReadSetting(kGame, QStringLiteral("VLSetup")), QStringLiteral("1"));
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(), QStringLiteral("Settings saved."));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        // The own record and the port paths follow the saved values.
        QCOMPARE(VL::instance().MyDetails().PlayerName, QStringLiteral("^3Duke"));
        // Besides the store, the in-memory player record and the E executable path follow the
        // saved values.
        QCOMPARE(VL::instance().E_ExePath, newExe);
        // On a later run the window stays open after saving. A first-run save closes it, as
        // firstRunSaveHandsBack shows.
        QVERIFY(window->isVisible());
    }

    void saveKeepsWhatAnotherVelkorSaved()
    {
        // Save writes only what was edited since the window loaded or last saved. A value written
        // to the store by another process in between therefore survives. FullName is loaded as
        // "Old Name", changed in the store to "New Name", and left unedited, so the save keeps
        // "New Name".
        storePorts(QStringLiteral("1"));
        WriteSetting(kGame, QStringLiteral("R_ExePath"), makeFile(QStringLiteral("duke3d_w32")));
        WriteSetting(kPlayer, QStringLiteral("FullName"), QStringLiteral("Old Name"));
        // Eight characters over the limit. The box's maxLength clips what it shows, yet the stored
        // name must not be cut down unless the box is edited.
        const QString longName(limits::PlayerName + 8, u'n');
        WriteSetting(kPlayer, QStringLiteral("PlayerName"), longName);
        FrmOptions *window = open();
        auto *name = control<QLineEdit>(window, "txtPlayerDetails_0");
        QCOMPARE(name->maxLength(), limits::PlayerName);

        // Another Velkor changes the full name while this window is open.
        WriteSetting(kPlayer, QStringLiteral("FullName"), QStringLiteral("New Name"));
        // The player tab is selected first. SelectTab disables the frames of the other tabs, as
        // the tabs test shows, and key clicks into a disabled field would type nothing.
        window->SelectTab(1);
        QTest::keyClicks(control<QLineEdit>(window, "txtYourDetails_2"),
                         QStringLiteral("duke@example.org"));
        // Records message boxes instead of showing them modally. It is created before Save so that
        // it catches any box Save raises.
        MessageBoxRecorder boxes;
        QVERIFY(window->Save());
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("EmailAddress")),
                 QStringLiteral("duke@example.org"));
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("FullName")), QStringLiteral("New Name"));
        // A stored name longer than the box allows is kept unless edited.
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("PlayerName")), longName);

        // A second Save compares with what the first one stored.
        WriteSetting(kPlayer, QStringLiteral("EmailAddress"), QStringLiteral("other@example.org"));
        name->setText(QStringLiteral("Duke"));
        QVERIFY(window->Save());
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("PlayerName")), QStringLiteral("Duke"));
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("EmailAddress")),
                 QStringLiteral("other@example.org"));
        // Neither save may raise a box. A complete save reports only through the status line and
        // signals.
        QVERIFY(boxes.shown().isEmpty());
    }

    void failedSaveSaysSoAndKeepsTheInput()
    {
        // A complete first-run setup whose save cannot take the store's lock file. The test
        // expects an error box naming the store file, the input kept in the window and no signal.
        // The same input then saves once the lock is released.
        storePorts(QStringLiteral("1"));
        WriteSetting(kGame, QStringLiteral("R_ExePath"), makeFile(QStringLiteral("duke3d_w32")));
        VL::instance().FirstRun = true;
        FrmOptions *window = open();
        window->SelectTab(1);
        QTest::keyClicks(control<QLineEdit>(window, "txtPlayerDetails_0"), QStringLiteral("Duke"));
        QSignalSpy saved(window, &FrmOptions::detailsSaved);
        QSignalSpy completed(window, &FrmOptions::firstRunCompleted);

        // Another process holds the store's lock for longer than a save
        // waits: the real wait, which must stay short.
        QLockFile other(store::filePath() + u".lock");
        // tryLock(0) returns at once. It must succeed here, otherwise the save below would not be
        // contending for the lock at all.
        QVERIFY(other.tryLock(0));
        MessageBoxRecorder boxes;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!window->Save());
        // The save must give up well within three seconds. On failure the message shows the
        // elapsed milliseconds.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().at(0).title, QStringLiteral("Error"));
        QCOMPARE(boxes.shown().at(0).icon, msgbox::Icon::Error);
        QVERIFY2(boxes.shown().at(0).text.contains(u"could not be saved"),
                 qPrintable(boxes.shown().at(0).text));
        // The error text names the store file with native separators, the same form makeFile
        // returns.
        QVERIFY(boxes.shown().at(0).text.contains(QDir::toNativeSeparators(store::filePath())));
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Settings not saved."));
        QCOMPARE(control<QLineEdit>(window, "txtPlayerDetails_0")->text(), QStringLiteral("Duke"));
        // Neither the player name nor VLSetup is written, so a failed save leaves no partial
        // result in the store.
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("PlayerName")), QString());
        QCOMPARE(ReadSetting(kGame, QStringLiteral("VLSetup")), QString());
        // A failed save emits no detailsSaved at all. An incomplete save, by contrast, emits it
        // with false.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(completed.count(), 0);
        QVERIFY(!window->savedComplete());
        QVERIFY(window->isVisible());

        // Once the lock is free the same input saves.
        other.unlock();
        // Clears the recorded boxes so that the check after the retry sees only boxes the retry
        // raised.
        boxes.clear();
        QVERIFY(window->Save());
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("PlayerName")), QStringLiteral("Duke"));
        // FirstRun was set, so the successful retry also completes the first run, exactly once.
        QCOMPARE(completed.count(), 1);
    }

    // Each row pairs stored location text with the expected combo row, and stored DefaultPort text
    // with the expected port index. "4" selects index 3 and "1" selects 0. An out-of-range port
    // such as "5", "0" or "two" falls back to 0. A location past row 193, or one that is not a
    // number, selects no row (-1).
    void unusableStoredValues_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("locationIndex");
        QTest::addColumn<QString>("defaultPort");
        QTest::addColumn<int>("portIndex");

        QTest::newRow("valid") << QStringLiteral("183") << 183 << QStringLiteral("4") << 3;
        QTest::newRow("last country, port 1")
            << QStringLiteral("193") << 193 << QStringLiteral("1") << 0;
        QTest::newRow("beyond the table")
            << QStringLiteral("194") << -1 << QStringLiteral("5") << 0;
        QTest::newRow("negative") << QStringLiteral("-3") << -1 << QStringLiteral("0") << 0;
        QTest::newRow("not numbers")
            << QStringLiteral("Canada") << -1 << QStringLiteral("two") << 0;
        QTest::newRow("missing") << QStringLiteral("") << -1 << QStringLiteral("") << 0;
    }

    // Also seeds unusable network values: an address with an octet over 255, port 0, an empty LAN
    // address, and LAN port 40000. The test expects all of them replaced with the machine's local
    // address and port 8500, and "yes" for port X's use flag to read as unticked.
    void unusableStoredValues()
    {
        QFETCH(QString, location);
        QFETCH(int, locationIndex);
        QFETCH(QString, defaultPort);
        QFETCH(int, portIndex);

        storePorts(defaultPort);
        WriteSetting(kPlayer, QStringLiteral("Location"), location);
        WriteSetting(kNetwork, QStringLiteral("WanIP"), QStringLiteral("999.1.1.1"));
        WriteSetting(kNetwork, QStringLiteral("WanPort"), QStringLiteral("0"));
        WriteSetting(kNetwork, QStringLiteral("LanIP"), QString());
        WriteSetting(kNetwork, QStringLiteral("LanPort"), QStringLiteral("40000"));
        WriteSetting(kGame, QStringLiteral("IUseX"), QStringLiteral("yes"));

        FrmOptions *window = open();
        QCOMPARE(control<QComboBox>(window, "cmbPlayerDetails_0")->currentIndex(), locationIndex);
        QCOMPARE(control<QComboBox>(window, "cmbPortDetails_0")->currentIndex(), portIndex);
        QCOMPARE(window->chosenDefaultPort(), portIndex);
        const QString address = options::MachineLocalAddress();
        QCOMPARE(control<QLineEdit>(window, "txtWanDetails_0")->text(), address);
        QCOMPARE(control<QLineEdit>(window, "txtWanDetails_1")->text(), QStringLiteral("8500"));
        QCOMPARE(control<QLineEdit>(window, "txtLanDetails_0")->text(), address);
        QCOMPARE(control<QLineEdit>(window, "txtLanDetails_1")->text(), QStringLiteral("8500"));

        // Index 3 is port X, whose use flag was stored as "yes". The box being unticked shows that
        // only a recognised value counts as in use.
        control<QComboBox>(window, "cmbPortDetails_0")->setCurrentIndex(3);
        QVERIFY(!control<QCheckBox>(window, "chkIUSE")->isChecked());

        MessageBoxRecorder boxes;
        // The save is incomplete, since no executable file exists, yet Location is still written,
        // as the row number. For example, "Canada" selects no row and is stored back as "-1".
        QVERIFY(!window->Save());
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("Location")), QString::number(locationIndex));
    }

    // Unticking "use" on the default port moves the default. Port 0 moves to 1, port 1 moves to 0,
    // and ports 2 and 3 keep it. On a first run the default never moves.
    void unusedDefaultPortMoves_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<int>("defaultPort");
        QTest::addColumn<int>("movedTo");

        QTest::newRow("first to second") << false << 0 << 1;
        QTest::newRow("second to first") << false << 1 << 0;
        QTest::newRow("third stays") << false << 2 << 2;
        QTest::newRow("fourth stays") << false << 3 << 3;
        QTest::newRow("first run keeps the first") << true << 0 << 0;
        QTest::newRow("first run keeps the second") << true << 1 << 1;
    }

    // After unticking, the port's path fields, browse and clear buttons, and HRP controls are all
    // disabled, along with the set-default box. Ticking again re-enables them.
    void unusedDefaultPortMoves()
    {
        QFETCH(bool, firstRun);
        QFETCH(int, defaultPort);
        QFETCH(int, movedTo);

        // Stored one-based, so row value 0 is written as "1".
        storePorts(QString::number(defaultPort + 1));
        VL::instance().FirstRun = firstRun;
        FrmOptions *window = open();
        auto *use = control<QCheckBox>(window, "chkIUSE");
        auto *setDefault = control<QCheckBox>(window, "chkSetDefault");
        QVERIFY(use->isChecked());
        QVERIFY(setDefault->isChecked());
        QVERIFY(setDefault->isEnabled());

        clickBox(use);
        QVERIFY(!use->isChecked());
        QCOMPARE(window->chosenDefaultPort(), movedTo);
        QVERIFY(!setDefault->isChecked());
        QVERIFY(!setDefault->isEnabled());
        for (const char *name :
             { "txtPortDetails_0", "txtPortDetails_1", "txtPortDetails_2", "cmdExeBrowse",
               "cmdModBrowse", "cmdMapBrowse", "cmdClearTC", "cmdClearUM", "chkUseHRP", "cmdHRP" })
            QVERIFY2(!control<QWidget>(window, QString::fromLatin1(name))->isEnabled(), name);

        MessageBoxRecorder boxes;
        // The result is ignored because the save is incomplete, with no executable file. It still
        // writes DefaultPort as movedTo plus one and the port's use flag as "0".
        window->Save();
        QCOMPARE(ReadSetting(kGame, QStringLiteral("DefaultPort")), QString::number(movedTo + 1));
        QCOMPARE(ReadSetting(kGame, options::IUseValueName(defaultPort)), QStringLiteral("0"));

        clickBox(use);
        for (const char *name : { "txtPortDetails_0", "cmdExeBrowse", "cmdClearUM", "chkSetDefault",
                                  "chkUseHRP", "cmdHRP" })
            QVERIFY2(control<QWidget>(window, QString::fromLatin1(name))->isEnabled(), name);
    }

    void setAsDefaultFollowsOnlyTheClick()
    {
        // Only a user's click on the set-default box changes the default. Setting it from code
        // does not. The box otherwise mirrors whether the port being shown is the default.
        storePorts(QStringLiteral("3"));
        FrmOptions *window = open();
        auto *ports = control<QComboBox>(window, "cmbPortDetails_0");
        auto *setDefault = control<QCheckBox>(window, "chkSetDefault");
        QCOMPARE(window->chosenDefaultPort(), 2);

        // Unticking on any port makes the first port the default.
        clickBox(setDefault);
        QVERIFY(!setDefault->isChecked());
        // Unticking while port 2 is shown makes port 0 the default, not the port that was shown.
        QCOMPARE(window->chosenDefaultPort(), 0);

        ports->setCurrentIndex(1);
        QVERIFY(!setDefault->isChecked());
        clickBox(setDefault);
        QCOMPARE(window->chosenDefaultPort(), 1);

        // A tick set from code leaves the default alone.
        ports->setCurrentIndex(3);
        QVERIFY(!setDefault->isChecked());
        setDefault->setChecked(true);
        QCOMPARE(window->chosenDefaultPort(), 1);
        setDefault->setChecked(false);
        QCOMPARE(window->chosenDefaultPort(), 1);
        ports->setCurrentIndex(1);
        // Showing port 1 again ticks the box, because port 1 became the default through the
        // earlier click.
        QVERIFY(setDefault->isChecked());
    }

    void switchingPortsShowsStoredState()
    {
        // Switching ports reloads the shown port's stored state and drops unsaved edits. Clearing
        // port R's mod path and switching away and back shows the stored path again. Ticking J's
        // use box is likewise forgotten once another port has been shown.
        storePorts(QStringLiteral("1"));
        // J's use flag is stored as "0", so J's fields appear disabled when J is shown.
        WriteSetting(kGame, QStringLiteral("IUseJ"), QStringLiteral("0"));
        FrmOptions *window = open();
        auto *ports = control<QComboBox>(window, "cmbPortDetails_0");
        auto *exe = control<QLineEdit>(window, "txtPortDetails_0");
        auto *mod = control<QLineEdit>(window, "txtPortDetails_1");
        auto *use = control<QCheckBox>(window, "chkIUSE");

        QTest::mouseClick(control<QPushButton>(window, "cmdClearTC"), Qt::LeftButton);
        QCOMPARE(mod->text(), QString());
        ports->setCurrentIndex(1);
        QCOMPARE(exe->text(), QStringLiteral("C:\\J\\duke.exe"));
        QCOMPARE(mod->text(), QStringLiteral("C:\\J\\mod"));
        QVERIFY(!use->isChecked());
        QVERIFY(!exe->isEnabled());
        clickBox(use);
        QVERIFY(use->isChecked());

        ports->setCurrentIndex(0);
        QCOMPARE(exe->text(), QStringLiteral("C:\\R\\duke.exe"));
        QCOMPARE(mod->text(), QStringLiteral("C:\\R\\mod"));
        QVERIFY(use->isChecked());
        ports->setCurrentIndex(1);
        QVERIFY(!use->isChecked());
    }

    void incompleteSave_data()
    {
        // Two ways to be incomplete, an empty name or a missing executable file, plus the
        // empty-name case on a first run.
        QTest::addColumn<bool>("withExe");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("firstRun");

        QTest::newRow("empty name") << true << QString() << false;
        QTest::newRow("missing executable") << false << QStringLiteral("Duke") << false;
        QTest::newRow("empty name on a first run") << true << QString() << true;
    }

    // An incomplete save still writes the other values, such as FullName and PlayerName, but not
    // VLSetup. It shows the error box, emits detailsSaved with false, and neither completes the
    // first run nor clears FirstRun. The status line is left as it was and the window stays open.
    void incompleteSave()
    {
        QFETCH(bool, withExe);
        QFETCH(QString, name);
        QFETCH(bool, firstRun);

        storePorts(QStringLiteral("1"));
        // With no real file written, R_ExePath keeps storePorts' text path, which counts as a
        // missing executable.
        if (withExe)
            WriteSetting(kGame, QStringLiteral("R_ExePath"),
                         makeFile(QStringLiteral("duke3d_w32")));
        VL::instance().FirstRun = firstRun;
        FrmOptions *window = open();
        window->SelectTab(1);
        // setText rather than key clicks, so that an empty name can be entered as well.
        control<QLineEdit>(window, "txtPlayerDetails_0")->setText(name);
        QTest::keyClicks(control<QLineEdit>(window, "txtYourDetails_0"), QStringLiteral("Full"));
        QSignalSpy saved(window, &FrmOptions::detailsSaved);
        QSignalSpy completed(window, &FrmOptions::firstRunCompleted);

        MessageBoxRecorder boxes;
        QTest::mouseClick(control<QPushButton>(window, "cmdSave"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList { kIncomplete });
        QCOMPARE(boxes.shown().at(0).title, QStringLiteral("Error"));
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("FullName")), QStringLiteral("Full"));
        QCOMPARE(ReadSetting(kPlayer, QStringLiteral("PlayerName")), name);
        QCOMPARE(ReadSetting(kNetwork, QStringLiteral("NetworkType")), QStringLiteral("1"));
        QCOMPARE(ReadSetting(kGame, QStringLiteral("VLSetup")), QString());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QVERIFY(!window->savedComplete());
        QCOMPARE(completed.count(), 0);
        QCOMPARE(VL::instance().FirstRun, firstRun);
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Make your selections"));
        QVERIFY(window->isVisible());
    }

    void firstRunSaveHandsBack()
    {
        // DefaultPort "2" selects port J, whose executable is made real, so with a player name
        // typed the save is complete.
        storePorts(QStringLiteral("2"));
        WriteSetting(kGame, QStringLiteral("J_ExePath"), makeFile(QStringLiteral("duke3d")));
        VL::instance().FirstRun = true;
        FrmOptions *window = open();
        QSignalSpy completed(window, &FrmOptions::firstRunCompleted);
        QSignalSpy quit(window, &FrmOptions::quitRequested);
        bool firstRunWhenSignalled = false;
        // Records FirstRun at the moment the signal fires. The test expects it to still be true
        // then, and false after the click returns, so the flag is cleared only after listeners
        // have run.
        connect(window, &FrmOptions::firstRunCompleted, this,
                [&] { firstRunWhenSignalled = VL::instance().FirstRun; });
        window->SelectTab(1);
        QTest::keyClicks(control<QLineEdit>(window, "txtPlayerDetails_0"), QStringLiteral("Duke"));

        MessageBoxRecorder boxes;
        QTest::mouseClick(control<QPushButton>(window, "cmdSave"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(completed.count(), 1);
        QVERIFY(firstRunWhenSignalled);
        QVERIFY(!VL::instance().FirstRun);
        QCOMPARE(ReadSetting(kGame, QStringLiteral("VLSetup")), QStringLiteral("1"));
        // The window closes itself after a first-run save. Deletion is deferred, so the test polls
        // for the pointer to turn null. No quit may follow.
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(quit.count(), 0);
        QCOMPARE(g_quitCalls, 0);
    }

    void closing_data()
    {
        // asks means the quit question is shown, quits means quitRequested is emitted and the end
        // handler is called, and staysOpen means the window survives. Take "Close, first run,
        // Cancel": the question is asked, Cancel keeps the window open, and nothing quits.
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("staysOpen");

        // The answer is carried through the data table as an int and converted back to
        // msgbox::Answer when the test runs.
        const int ok = int(msgbox::Answer::Ok);
        const int cancel = int(msgbox::Answer::Cancel);
        QTest::newRow("title bar, first run")
            << true << false << QStringLiteral("title bar") << ok << false << true << false;
        QTest::newRow("Close, first run, OK")
            << true << false << QStringLiteral("Close") << ok << true << true << false;
        QTest::newRow("Close, first run, Cancel")
            << true << false << QStringLiteral("Close") << cancel << true << false << true;
        QTest::newRow("Escape, first run, Cancel")
            << true << false << QStringLiteral("Escape") << cancel << true << false << true;
        QTest::newRow("title bar, first run, details complete")
            << true << true << QStringLiteral("title bar") << ok << false << false << false;
        QTest::newRow("Close, later run")
            << false << false << QStringLiteral("Close") << ok << false << false << false;
        QTest::newRow("title bar, later run")
            << false << false << QStringLiteral("title bar") << ok << false << false << false;
    }

    void closing()
    {
        QFETCH(bool, firstRun);
        QFETCH(bool, complete);
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(bool, quits);
        QFETCH(bool, staysOpen);

        storePorts(QStringLiteral("1"));
        // With a real executable and a name stored, the first-run details are complete. Closing
        // from the title bar then neither asks nor quits.
        if (complete) {
            WriteSetting(kGame, QStringLiteral("R_ExePath"),
                         makeFile(QStringLiteral("duke3d_w32")));
            WriteSetting(kPlayer, QStringLiteral("PlayerName"), QStringLiteral("Duke"));
        }
        VL::instance().FirstRun = firstRun;
        FrmOptions *window = open();
        QSignalSpy quit(window, &FrmOptions::quitRequested);

        MessageBoxRecorder boxes;
        // Sets the reply for the next recorded box. In rows where nothing asks, it is simply never
        // used.
        boxes.answerNext(msgbox::Answer(answer));
        // Three ways to close: a direct close(), as from the title bar, the Close button, and
        // Escape. On a first run only the title bar quits without asking.
        if (how == u"title bar")
            window->close();
        else if (how == u"Close")
            QTest::mouseClick(control<QPushButton>(window, "cmdClose"), Qt::LeftButton);
        else
            QTest::keyClick(window, Qt::Key_Escape);

        QCOMPARE(boxes.texts(), asks ? QStringList { kQuitQuestion } : QStringList());
        if (asks)
            QCOMPARE(boxes.shown().at(0).buttons, msgbox::Buttons::OkCancel);
        QCOMPARE(quit.count(), quits ? 1 : 0);
        QCOMPARE(g_quitCalls, quits ? 1 : 0);
        if (staysOpen) {
            QVERIFY(window->isVisible());
        } else {
            // Deletion after a close is deferred, so QTRY_VERIFY polls until the pointer is null.
            QTRY_VERIFY(m_window.isNull());
        }
    }

    void networkType_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("direct");

        // Only "1" means direct. "2", any other value and an empty value all select the shared
        // (LAN) option.
        QTest::newRow("direct") << QStringLiteral("1") << true;
        QTest::newRow("shared") << QStringLiteral("2") << false;
        QTest::newRow("other value") << QStringLiteral("3") << false;
        QTest::newRow("missing") << QStringLiteral("") << false;
    }

    // The LAN address, port, find button and labels are enabled only when the shared option is
    // chosen, while the WAN controls are always enabled. Clicking the other option flips the LAN
    // state, and the save writes "2" for shared and "1" for direct.
    void networkType()
    {
        QFETCH(QString, stored);
        QFETCH(bool, direct);

        WriteSetting(kNetwork, QStringLiteral("NetworkType"), stored);
        FrmOptions *window = open();
        window->SelectTab(3);
        auto *optWan = control<QRadioButton>(window, "optWan");
        auto *optLan = control<QRadioButton>(window, "optLan");
        QCOMPARE(optWan->isChecked(), direct);
        QCOMPARE(optLan->isChecked(), !direct);
        for (const char *name :
             { "txtLanDetails_0", "txtLanDetails_1", "cmdFindLanIP", "lblLanIP", "lblLanPort" })
            QVERIFY2(control<QWidget>(window, QString::fromLatin1(name))->isEnabled() == !direct,
                     name);
        QVERIFY(control<QWidget>(window, "txtWanDetails_0")->isEnabled());
        QVERIFY(control<QWidget>(window, "cmdFindWanIP")->isEnabled());

        clickBox(direct ? optLan : optWan);
        QCOMPARE(control<QWidget>(window, "txtLanDetails_0")->isEnabled(), direct);
        MessageBoxRecorder boxes;
        window->Save();
        QCOMPARE(ReadSetting(kNetwork, QStringLiteral("NetworkType")),
                 direct ? QStringLiteral("2") : QStringLiteral("1"));
    }

    void findWanIP_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("warnings");

        const QString failed = QStringLiteral("Operation failed.");
        // The address is read from between the @@START@@ and @@END@@ markers. Markup between the
        // markers is not an address, so the field keeps its stored value and a warning is shown.
        // An unreachable server fails with no box.
        QTest::newRow("address") << true << QByteArray("<p>@@START@@198.51.100.23@@END@@</p>")
                                 << QStringLiteral("198.51.100.23")
                                 << QStringLiteral("Operation complete.") << QStringList();
        QTest::newRow("no address in the reply")
            << true << QByteArray("@@START@@<b>nope</b>@@END@@") << QStringLiteral("203.0.113.1")
            << failed << QStringList { QStringLiteral("Unable to get your Selected IP Address.") };
        QTest::newRow("no server")
            << false << QByteArray() << QStringLiteral("203.0.113.1") << failed << QStringList();
    }

    void findWanIP()
    {
        QFETCH(bool, serverUp);
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QFETCH(QString, status);
        QFETCH(QStringList, warnings);

        // The server answers the lookup path with the row's body. requestReceived lets the test
        // look at the window while the reply is still pending.
        LocalHttpServer server;
        server.serve(kMyIpPath, body);
        QString base = server.baseUrl();
        if (!serverUp) {
            // The probe only reserves a free local port number. It is destroyed at the closing
            // brace, so nothing listens there when the window connects, and the request fails
            // without ever reaching the served path.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            base = u"http://127.0.0.1:" + QString::number(probe.serverPort());
        }
        // DirectoryURL is the base the window puts in front of the lookup path.
        WriteSetting(kNetwork, QStringLiteral("DirectoryURL"), base);
        WriteSetting(kNetwork, QStringLiteral("WanIP"), QStringLiteral("203.0.113.1"));

        FrmOptions *window = open();
        window->SelectTab(3);
        auto *progress = control<QProgressBar>(window, "ProgBar");
        auto *statusLine = control<QLabel>(window, "lblStatus");
        // The progress bar is hidden before the lookup starts. It must be shown while the request
        // is pending and hidden again, at 0, once the request finishes.
        QVERIFY(!progress->isVisible());
        bool progressShown = false;
        QString statusWhileWaiting;
        // Captures the progress bar's visibility and the status text at the moment the request
        // arrives, while the window is still waiting for the reply.
        connect(&server, &LocalHttpServer::requestReceived, this, [&] {
            progressShown = progress->isVisible();
            statusWhileWaiting = statusLine->text();
        });

        MessageBoxRecorder boxes;
        // The checks follow right after the click, so the lookup has finished, in either outcome,
        // by the time the click returns.
        QTest::mouseClick(control<QPushButton>(window, "cmdFindWanIP"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(window, "txtWanDetails_0")->text(), address);
        QCOMPARE(statusLine->text(), status);
        QCOMPARE(boxes.texts(), warnings);
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->value(), 0);
        QVERIFY(control<QWidget>(window, "cmdFindWanIP")->isEnabled());
        // When no server is listening, no request is ever recorded, and the in-flight checks are
        // skipped.
        QCOMPARE(server.requests().size(), serverUp ? 1 : 0);
        if (serverUp) {
            QVERIFY(progressShown);
            QCOMPARE(statusWhileWaiting, QStringLiteral("Requesting IP Address..."));
        }
    }

    void closingWhileTheAddressIsRequested()
    {
        LocalHttpServer server;
        // The server never answers, so only closing the window ends the request. The test expects
        // the bar to climb to 20 and disappear, the window to be deleted, and no box to appear.
        server.serveStall(kMyIpPath);
        WriteSetting(kNetwork, QStringLiteral("DirectoryURL"), server.baseUrl());
        FrmOptions *window = open();
        // A 1 ms step lets the bar reach its highest value within the 300 ms before the close.
        window->setProgressInterval(1);
        auto *progress = control<QProgressBar>(window, "ProgBar");
        int highest = 0;
        connect(progress, &QProgressBar::valueChanged, this,
                [&highest](int value) { highest = qMax(highest, value); });
        bool barRanOut = false;
        // Using the window as the context drops both connections if the window is gone. The single
        // shot then never fires on a deleted window.
        connect(&server, &LocalHttpServer::requestReceived, window, [&] {
            QTimer::singleShot(300, window, [&] {
                barRanOut = !progress->isVisible();
                window->close();
            });
        });

        MessageBoxRecorder boxes;
        window->SelectTab(3);
        // The checks follow directly, so click() returns only after the pending request has ended,
        // which here happens through the close.
        control<QPushButton>(window, "cmdFindWanIP")->click();
        QCOMPARE(highest, 20);
        QVERIFY(barRanOut);
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(boxes.texts(), QStringList());
    }

    void autoDetect()
    {
        // A private-range address selects the shared option and then fetches the outward address
        // from the server. A socket whose local address is loopback selects direct, fills the LAN
        // field with that address and makes no further request.
        LocalHttpServer server;
        server.serve(kMyIpPath, QByteArray("@@START@@198.51.100.77@@END@@"));
        WriteSetting(kNetwork, QStringLiteral("DirectoryURL"), server.baseUrl());
        WriteSetting(kNetwork, QStringLiteral("NetworkType"), QStringLiteral("1"));
        FrmOptions *window = open();
        window->SelectTab(3);
        auto *optLan = control<QRadioButton>(window, "optLan");
        auto *wanAddress = control<QLineEdit>(window, "txtWanDetails_0");
        auto *lanAddress = control<QLineEdit>(window, "txtLanDetails_0");

        window->AutoDetectNetworkFor(QStringLiteral("192.168.7.3"));
        QVERIFY(optLan->isChecked());
        QVERIFY(lanAddress->isEnabled());
        QCOMPARE(wanAddress->text(), QStringLiteral("198.51.100.77"));
        QCOMPARE(server.requests().size(), 1);

        // A connected socket's own address decides: loopback is not private.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        StreamSocket socket(0);
        QSignalSpy connected(&socket, &StreamSocket::connected);
        QVERIFY(socket.connectToHost(QStringLiteral("127.0.0.1"), listener.serverPort()));
        // wait() uses QSignalSpy's default timeout and returns false if connected never fires,
        // failing the test.
        QVERIFY(connected.wait());
        window->AutoDetectNetwork(socket);
        QVERIFY(control<QRadioButton>(window, "optWan")->isChecked());
        QVERIFY(!lanAddress->isEnabled());
        QCOMPARE(lanAddress->text(), QStringLiteral("127.0.0.1"));
        // Still one request in total: the loopback case does not query the server.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Operation complete."));
    }

    void findLanIP()
    {
        WriteSetting(kNetwork, QStringLiteral("NetworkType"), QStringLiteral("2"));
        WriteSetting(kNetwork, QStringLiteral("LanIP"), QStringLiteral("10.1.1.1"));
        FrmOptions *window = open();
        window->SelectTab(3);
        // The stored LAN address is replaced with the machine's local address, the same one
        // unusableStoredValues expects for unusable stored addresses.
        QTest::mouseClick(control<QPushButton>(window, "cmdFindLanIP"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(window, "txtLanDetails_0")->text(),
                 options::MachineLocalAddress());
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Operation complete."));
    }

    void hrpWindow_data()
    {
        QTest::addColumn<QString>("pack1");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("stillTicked");

        // Closing from the title bar unticks the box and stores nothing, whatever was typed.
        // Saving stores the fields as they stand: the typed first pack and the cleared second one.
        // The box stays ticked only if a pack was saved.
        QTest::newRow("title bar, nothing typed") << QString() << false << false;
        QTest::newRow("title bar, pack typed") << QStringLiteral("mine.zip") << false << false;
        QTest::newRow("saved empty") << QString() << true << false;
        QTest::newRow("saved with a pack") << QStringLiteral("mine.zip") << true << true;
    }

    void hrpWindow()
    {
        QFETCH(QString, pack1);
        QFETCH(bool, save);
        QFETCH(bool, stillTicked);

        storePorts(QStringLiteral("1"));
        // A second pack is stored, so the HRP window starts with a value in that field, which each
        // row then clears.
        WriteSetting(kGame, QStringLiteral("HRP_Path2"), QStringLiteral("old.zip"));
        FrmOptions *window = open();
        auto *useHRP = control<QCheckBox>(window, "chkUseHRP");
        QVERIFY(useHRP->isEnabled());
        // Ticking the box opens FrmHRP as a child of the options window. The form is found by its
        // object name.
        clickBox(useHRP);
        QVERIFY(useHRP->isChecked());
        auto *hrp = FindForm<FrmHRP>(QStringLiteral("FrmHRP"));
        QVERIFY(hrp != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(hrp));
        QCOMPARE(hrp->windowTitle(), QStringLiteral("Manage High Resolution Pack (HRP)"));
        QCOMPARE(hrp->parentWidget(), window);
        auto *pack2 = control<QLineEdit>(hrp, "txtPack2");
        QCOMPARE(pack2->text(), QStringLiteral("old.zip"));
        pack2->clear();
        QTest::keyClicks(control<QLineEdit>(hrp, "txtPack1"), pack1);

        // Return in the first pack field saves the packs, as the "saved" rows expect. close()
        // stands for leaving through the title bar.
        if (save)
            QTest::keyClick(control<QLineEdit>(hrp, "txtPack1"), Qt::Key_Return);
        else
            hrp->close();
        QCOMPARE(useHRP->isChecked(), stillTicked);
        QCOMPARE(ReadSetting(kGame, QStringLiteral("HRP_Path1")), save ? pack1 : QString());
        QCOMPARE(ReadSetting(kGame, QStringLiteral("HRP_Path2")),
                 save ? QString() : QStringLiteral("old.zip"));
        // A saved first pack also reaches the VL instance in memory, not only the store.
        QCOMPARE(VL::instance().HRPPath1, save ? pack1 : QString());
        // The form unloads after a deferred deletion, so the check polls.
        QTRY_VERIFY(!IsFormLoaded(QStringLiteral("FrmHRP")));
    }

    void hrpDefaultsAreNotStored()
    {
        // The Defaults button fills in two default pack names. Leaving with Escape stores neither
        // of them.
        storePorts(QStringLiteral("1"));
        FrmOptions *window = open();
        QTest::mouseClick(control<QPushButton>(window, "cmdHRP"), Qt::LeftButton);
        auto *hrp = FindForm<FrmHRP>(QStringLiteral("FrmHRP"));
        QVERIFY(hrp != nullptr);
        QTest::mouseClick(control<QPushButton>(hrp, "cmdDefaults"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(hrp, "txtPack1")->text(), QStringLiteral("duke3d_hrp.zip"));
        QCOMPARE(control<QLineEdit>(hrp, "txtPack2")->text(), QStringLiteral("hacks.zip"));
        QTest::keyClick(hrp, Qt::Key_Escape);
        QTRY_VERIFY(!IsFormLoaded(QStringLiteral("FrmHRP")));
        QCOMPARE(ReadSetting(kGame, QStringLiteral("HRP_Path1")), QString());
        QCOMPARE(ReadSetting(kGame, QStringLiteral("HRP_Path2")), QString());
    }

    void storedHRPWithoutPackOpensHRPWindow()
    {
        storePorts(QStringLiteral("1"));
        // EnableHRP is set but no pack is stored. Opening the options window then brings up the
        // HRP window by itself, some time after the options window opens, hence the polling check.
        WriteSetting(kGame, QStringLiteral("EnableHRP"), QStringLiteral("1"));
        open();
        QTRY_VERIFY(IsFormLoaded(QStringLiteral("FrmHRP")));
    }

    void exeChooser_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<bool>("currentPortInstalled");
        // The dialog starts in the folder of the current port's executable when that file exists,
        // and in the program's install folder otherwise.
        QTest::newRow("chosen, from the program's folder") << true << false;
        QTest::newRow("cancelled, from the current port's folder") << false << true;
    }

    // CurrentPort 2 refers to J here, since the starting folder follows J_ExePath. The shown port
    // is set to index 2, E. The filters come from the shown port, and a cancel leaves E's text
    // path.
    void exeChooser()
    {
        QFETCH(bool, choose);
        QFETCH(bool, currentPortInstalled);

        storePorts(QStringLiteral("1"));
        const QString installed = makeFile(QStringLiteral("duke3d"));
        if (currentPortInstalled)
            WriteSetting(kGame, QStringLiteral("J_ExePath"), installed);
        // The port of the session or launch, not the one shown.
        VL::instance().CurrentPort = 2;
        const QString exe = makeFile(QStringLiteral("eduke32"));
        FrmOptions *window = open();
        control<QComboBox>(window, "cmbPortDetails_0")->setCurrentIndex(2);
        QString title;
        QStringList filters;
        QString folder;
        // The first call records the title, filters and starting folder. Later calls, made while a
        // slow dialog stays open, would otherwise overwrite them with values changed by the
        // choice.
        onFileDialog([&](QFileDialog *dialog) {
            // As it opened: choosing the file moves the dialog's folder.
            if (title.isEmpty()) {
                title = dialog->windowTitle();
                filters = dialog->nameFilters();
                folder = dialog->directory().absolutePath();
            }
            if (choose) {
                // Once the dialog has the keyboard, selectFile leaves its
                // name box alone and nothing would be chosen.
                if (QWidget *focused = dialog->focusWidget())
                    focused->clearFocus();
                dialog->selectFile(exe);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        // The click blocks inside the modal dialog until onFileDialog's timer answers it.
        QTest::mouseClick(control<QPushButton>(window, "cmdExeBrowse"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Velkor - Choose Port"));
        QCOMPARE(filters.join(u";;"), options::ExeChooserFilter(2));
        // Both sides go through QDir::absolutePath, so differences in separators and trailing
        // slashes do not matter.
        QCOMPARE(
            folder,
            QDir(currentPortInstalled ? QFileInfo(installed).absolutePath() : VL::installPath())
                .absolutePath());
        QCOMPARE(control<QLineEdit>(window, "txtPortDetails_0")->text(),
                 choose ? exe : QStringLiteral("C:\\E\\duke.exe"));
    }

    void folderChoosers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("choose");

        // Each row names a browse button, the title its folder dialog must show, and the field
        // that receives the chosen folder.
        QTest::newRow("mod chosen")
            << QStringLiteral("cmdModBrowse") << QStringLiteral("Select Mod/TC Folder:")
            << QStringLiteral("txtPortDetails_1") << true;
        QTest::newRow("mod cancelled")
            << QStringLiteral("cmdModBrowse") << QStringLiteral("Select Mod/TC Folder:")
            << QStringLiteral("txtPortDetails_1") << false;
        QTest::newRow("usermaps chosen")
            << QStringLiteral("cmdMapBrowse") << QStringLiteral("Select Usermap Folder:")
            << QStringLiteral("txtPortDetails_2") << true;
    }

    void folderChoosers()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, field);
        QFETCH(bool, choose);

        storePorts(QStringLiteral("1"));
        // MapPath gets the same text storePorts gives port R's mod path. This way one expected
        // value covers both fields in the cancelled rows.
        WriteSetting(kGame, QStringLiteral("MapPath"), QStringLiteral("C:\\R\\mod"));
        // makeFile is used only to get a new, existing folder.
        const QString folder = QFileInfo(makeFile(QStringLiteral("x"))).absolutePath();
        FrmOptions *window = open();
        QString shownTitle;
        onFileDialog([&](QFileDialog *dialog) {
            shownTitle = dialog->windowTitle();
            if (choose) {
                // Pointing the dialog at the folder and accepting chooses that folder. The field
                // is then expected to show it with native separators.
                dialog->setDirectory(folder);
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
        QCOMPARE(shownTitle, title);
        QCOMPARE(control<QLineEdit>(window, field)->text(),
                 choose ? QDir::toNativeSeparators(folder) : QStringLiteral("C:\\R\\mod"));
    }

    void previousNames()
    {
        // The names list holds the current player name followed by the stored other names, split
        // on sep::MsgSep. Picking a row puts that name in the name field.
        WriteSetting(kPlayer, QStringLiteral("PlayerName"), QStringLiteral("Duke"));
        WriteSetting(kPlayer, QStringLiteral("OtherNames"),
                     QStringLiteral("Alpha") + sep::MsgSep + QStringLiteral("Beta"));
        FrmOptions *window = open();
        window->SelectTab(1);
        auto *names = control<QComboBox>(window, "cmbPlayerDetails_1");
        QStringList shown;
        for (int row = 0; row < names->count(); ++row)
            shown.append(names->itemText(row));
        QCOMPARE(shown, (QStringList { "Duke", "Alpha", "Beta" }));

        names->setFocus();
        // The Down key in the focused combo moves to the next row, which is expected to fill the
        // name field with the second name.
        QTest::keyClick(names, Qt::Key_Down);
        QCOMPARE(control<QLineEdit>(window, "txtPlayerDetails_0")->text(), QStringLiteral("Alpha"));

        WriteSetting(kPlayer, QStringLiteral("OtherNames"), QString());
        // After the stored other names are cleared, reloading leaves one row: the name now in the
        // field, not the stored player name.
        window->GetOtherNames();
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->itemText(0), QStringLiteral("Alpha"));
    }

    void tabs()
    {
        // There are four tabs, and a fifth frame exists but is hidden. SelectTab enables the
        // chosen tab's frame and disables the others. An index with no tab raises an error box and
        // leaves the current tab unchanged.
        FrmOptions *window = open();
        auto *tabs = control<QTabWidget>(window, "vlTab");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(3), QStringLiteral("Network Settings"));
        QCOMPARE(tabs->currentWidget(), control<QWidget>(window, "Frames_0"));
        QVERIFY(!control<QWidget>(window, "Frames_4")->isVisible());

        window->SelectTab(2);
        QVERIFY(control<QWidget>(window, "Frames_2")->isEnabled());
        QVERIFY(!control<QWidget>(window, "Frames_0")->isEnabled());
        // The chat colour combo starts on its default entry.
        QCOMPARE(control<QComboBox>(window, "cmbChatColour")->currentText(),
                 QStringLiteral("Red (Default)"));

        MessageBoxRecorder boxes;
        window->SelectTab(4);
        QCOMPARE(boxes.texts(), QStringList { QStringLiteral("Tab doesn't exist") });
        QCOMPARE(boxes.shown().at(0).title, QStringLiteral("Error"));
        QCOMPARE(tabs->currentIndex(), 2);
    }

    // A window of fixed size keeps it: on every tab, with the progress bar
    // shown, and with a long status line.
    void keepsItsSize()
    {
        // processEvents lets pending layout requests run before the size is taken, so every later
        // comparison is against a settled size.
        FrmOptions *window = open();
        QCoreApplication::processEvents();
        const QSize size = window->size();
        // The status line has room for its text.
        const auto *status = control<QLabel>(window, "lblStatus");
        // The status line must already be wide enough for its initial text when the window opens.
        QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
        const auto settle = [window] {
            QCoreApplication::processEvents();
            return window->size();
        };
        for (int tab = 0; tab < 4; ++tab) {
            window->SelectTab(tab);
            QCOMPARE(settle(), size);
        }
        control<QProgressBar>(window, "ProgBar")->show();
        QCOMPARE(settle(), size);
        // A 300-character status text must not widen the window, so the label's text has to be
        // kept from driving the layout.
        control<QLabel>(window, "lblStatus")->setText(QString(300, u'x'));
        QCOMPARE(settle(), size);
    }

    void singleInstanceCentred()
    {
        // While the window is open, a second call returns the same window. It is centred
        // horizontally on the primary screen's available area to within 2 px, and it is not modal.
        FrmOptions *window = open();
        QCOMPARE(options::ShowOptions(nullptr), window);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(window->frameGeometry().center().x() - screen.center().x()) <= 2);
        QCOMPARE(window->isModal(), false);

        // A closed window waiting for deletion is not reused.
        window->close();
        // A new window is created even though the closed one may not be deleted yet. It is deleted
        // here directly, so cleanup has nothing to remove.
        FrmOptions *second = options::ShowOptions(nullptr);
        QVERIFY(second != window);
        delete second;
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs the private slots in the
// order they are declared. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestFrmOptions)
#include "tst_frmoptions.moc"
