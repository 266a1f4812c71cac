/*
 * Drives the session font dialog through its widgets and checks what it shows and what it stores
 * in the Session settings: font name, style, size and colour. Each test starts from a fresh
 * program and library path, opens the dialog, changes list rows or picks a palette cell with real
 * mouse events, and reads the stored values back. A stored style is the style row plus one, and a
 * colour is stored as an integer with red in the low byte, so 255 is red and 65280 green. The last
 * test opens the dialog from the session window and checks that the chat box adopts the choice.
 */
#include "frmfont.h"
#include "frmsession.h"
#include "modregistry.h"
#include "settingsstore.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::control;

namespace {

QString stored(const QString &name)
{
    return ReadSetting(u"Session"_s, name);
}

void storeSetting(const QString &name, const QString &value)
{
    WriteSetting(u"Session"_s, name, value);
}

QListWidget *list(QWidget *window, const QString &name)
{
    return control<QListWidget>(window, name);
}

// Text of the first selected item, or empty when nothing is selected, as for a stored family the
// system lacks.
QString current(QWidget *window, const QString &name)
{
    const QList<QListWidgetItem *> items = list(window, name)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// The preview shows the chosen colour as its text colour.
QColor previewColour(QWidget *window)
{
    return control<QLabel>(window, u"lblPreview"_s)->palette().color(QPalette::WindowText);
}

// Picks a cell of the 48-colour palette as a user does: click the picker,
// move over the cell, release.
void pickCell(QWidget *picker, int cell)
{
    QTest::mouseClick(picker, Qt::LeftButton);
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY(popup != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Cells count from 1, eight per row, 15 pixels apart; cell 18 is column 1, row 2, so its
    // centre is (26, 61).
    const QPoint centre(((cell - 1) % 8) * 15 + 11, ((cell - 1) / 8) * 15 + 31);
    // Starting at (1, 1) makes the next move a change of position onto the cell.
    QTest::mouseMove(popup->windowHandle(), QPoint(1, 1));
    QTest::mouseMove(popup->windowHandle(), centre);
    QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, centre);
    // Releasing on a cell picks it and closes the palette.
    QVERIFY(QApplication::activePopupWidget() == nullptr);
}

} // namespace

class TestFrmFont : public QObject
{
    Q_OBJECT

private:
    // Public families only, the ones the dialog is expected to list.
    QStringList m_families;
    // Restored before each test because withoutThePicker replaces the library paths.
    QStringList m_defaultPaths;

    // A window that does not become active only warns; cleanup deletes whatever windows are left.
    FrmFont *open()
    {
        auto *dialog = new FrmFont;
        dialog->show();
        if (!QTest::qWaitForWindowActive(dialog))
            qWarning("font dialog not active");
        return dialog;
    }

private slots:
    void initTestCase()
    {
        // The folder holding the picker plugin.
        QCoreApplication::addLibraryPath(QStringLiteral(VELKOR_PLUGIN_DIR));
        m_defaultPaths = QCoreApplication::libraryPaths();
        for (const QString &family : QFontDatabase::families()) {
            if (!QFontDatabase::isPrivateFamily(family))
                m_families.append(family);
        }
        // At least two, so first and last differ.
        QVERIFY(m_families.size() >= 2);
    }

    void init()
    {
        testsupport::freshProgram();
        QCoreApplication::setLibraryPaths(m_defaultPaths);
    }

    void cleanup() { testsupport::deleteAllWindows(); }

    void opensWithTheStoredFont_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("styleShown");
        QTest::addColumn<QString>("sizeShown");
        QTest::addColumn<QColor>("colourShown");
        QTest::newRow("bold") << u"3"_s << u"12"_s << u"255"_s << u"Bold"_s << u"12"_s
                              << QColor(255, 0, 0);
        QTest::newRow("bold italic")
            << u"4"_s << u"14"_s << u"65280"_s << u"Bold Italic"_s << u"14"_s << QColor(0, 255, 0);
        // An out-of-range style, size or colour falls back to Regular, 8 and white.
        QTest::newRow("nonsense") << u"9"_s << u"11"_s << u"-1"_s << u"Regular"_s << u"8"_s
                                  << QColor(255, 255, 255);
        // Non-numbers and a colour past the range fall back the same way.
        QTest::newRow("not numbers") << u"x"_s << u"big"_s << u"99999999999"_s << u"Regular"_s
                                     << u"8"_s << QColor(255, 255, 255);
    }

    void opensWithTheStoredFont()
    {
        QFETCH(QString, style);
        QFETCH(QString, size);
        QFETCH(QString, colour);
        QFETCH(QString, styleShown);
        QFETCH(QString, sizeShown);
        QFETCH(QColor, colourShown);
        // The last family, so a correct selection is not just the first row.
        const QString family = m_families.last();
        storeSetting(u"FontName"_s, family);
        storeSetting(u"FontStyle"_s, style);
        storeSetting(u"FontSize"_s, size);
        storeSetting(u"FontColour"_s, colour);
        FrmFont *dialog = open();
        QCOMPARE(dialog->windowTitle(), u"Velkor - Change Session Font"_s);

        // Four styles and four sizes whatever was stored.
        QCOMPARE(list(dialog, u"lstStyle"_s)->count(), 4);
        QCOMPARE(list(dialog, u"lstSize"_s)->count(), 4);
        QCOMPARE(list(dialog, u"lstFont"_s)->count(), m_families.size());
        QCOMPARE(current(dialog, u"lstFont"_s), family);
        QCOMPARE(current(dialog, u"lstStyle"_s), styleShown);
        QCOMPARE(current(dialog, u"lstSize"_s), sizeShown);

        QWidget *picker = dialog->picker();
        QVERIFY(picker != nullptr);
        // Properties of the picker plugin: 48 colours, no custom colours and no full dialog.
        QCOMPARE(picker->property("SelectedColor").value<QColor>(), colourShown);
        QCOMPARE(picker->property("PopupNbColors").toInt(), 48);
        QCOMPARE(picker->property("PopupCustomColors").toBool(), false);
        QCOMPARE(picker->property("FullOpenDialog").toBool(), false);

        const QLabel *preview = control<QLabel>(dialog, u"lblPreview"_s);
        QCOMPARE(preview->text(), u"AaBbCcYyZz"_s);
        QCOMPARE(preview->font().family(), family);
        QCOMPARE(preview->font().pointSize(), sizeShown.toInt());
        QCOMPARE(preview->font().bold(), styleShown.startsWith(u"Bold"_s));
        QCOMPARE(preview->font().italic(), styleShown.endsWith(u"Italic"_s));
        QCOMPARE(previewColour(dialog), colourShown);
        QCOMPARE(preview->palette().color(QPalette::Window), QColor(Qt::black));
    }

    void okStoresAllFour()
    {
        FrmFont *dialog = open();
        QPointer<FrmFont> watch(dialog);
        QSignalSpy saved(dialog, &FrmFont::saved);
        const QString family = m_families.first();
        list(dialog, u"lstFont"_s)->setCurrentRow(0);
        list(dialog, u"lstStyle"_s)->setCurrentRow(1);
        list(dialog, u"lstSize"_s)->setCurrentRow(3);
        QCOMPARE(control<QLabel>(dialog, u"lblPreview"_s)->font().pointSize(), 14);
        QVERIFY(control<QLabel>(dialog, u"lblPreview"_s)->font().italic());

        pickCell(dialog->picker(), 18); // (255, 0, 0)
        QCOMPARE(previewColour(dialog), QColor(255, 0, 0));

        testsupport::click(dialog, u"cmdOK"_s);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(stored(u"FontName"_s), family);
        QCOMPARE(stored(u"FontStyle"_s), u"2"_s);
        QCOMPARE(stored(u"FontSize"_s), u"14"_s);
        QCOMPARE(stored(u"FontColour"_s), u"255"_s);
        // The dialog deletes itself after OK, which clears the QPointer.
        QTRY_VERIFY(watch.isNull());
    }

    void cancelStoresNothing()
    {
        FrmFont *dialog = open();
        QPointer<FrmFont> watch(dialog);
        list(dialog, u"lstStyle"_s)->setCurrentRow(2);
        pickCell(dialog->picker(), 48);
        // Escape closes the palette first, and only then the dialog.
        QTest::mouseClick(dialog->picker(), Qt::LeftButton);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        // After the first Escape the palette is gone but the dialog is still open.
        QVERIFY(!watch.isNull() && dialog->isVisible());
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(watch.isNull());
        // The defaults survive: style 1 and white, 16777215.
        QCOMPARE(stored(u"FontStyle"_s), u"1"_s);
        QCOMPARE(stored(u"FontColour"_s), u"16777215"_s);

        dialog = open();
        watch = dialog;
        list(dialog, u"lstSize"_s)->setCurrentRow(2);
        testsupport::click(dialog, u"cmdCancel"_s);
        QTRY_VERIFY(watch.isNull());
        // Cancel leaves the default size 10.
        QCOMPARE(stored(u"FontSize"_s), u"10"_s);
    }

    void storeInUse()
    {
        FrmFont *dialog = open();
        list(dialog, u"lstSize"_s)->setCurrentRow(3);
        QSignalSpy saved(dialog, &FrmFont::saved);
        // Holding the settings file's lock from here makes the dialog's save fail.
        QLockFile other(store::filePath() + u".lock");
        QVERIFY(other.tryLock(0));
        testsupport::MessageBoxRecorder boxes;
        testsupport::click(dialog, u"cmdOK"_s);
        // One message box, no saved signal, and the dialog stays open for another try.
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.shown().at(0).text.contains(u"could not be saved"_s));
        QCOMPARE(saved.count(), 0);
        QVERIFY(dialog->isVisible());
        other.unlock();
        // Once the lock is released the same OK saves.
        testsupport::click(dialog, u"cmdOK"_s);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(stored(u"FontSize"_s), u"14"_s);
    }

    // Without its plugin the dialog says so and keeps the stored colour.
    void withoutThePicker()
    {
        QTemporaryDir empty;
        // An empty folder as the only library path, so the picker plugin cannot load.
        QCoreApplication::setLibraryPaths({ empty.path() });
        storeSetting(u"FontColour"_s, u"65535"_s);
        storeSetting(u"FontName"_s, u"No Such Family Anywhere"_s);
        FrmFont *dialog = open();
        QVERIFY(dialog->picker() == nullptr);
        const QLabel *note = control<QLabel>(dialog, u"lblNoPicker"_s);
        QVERIFY(note->isVisible());
        QVERIFY(note->toolTip().contains(u"PrismelKit.Prismel"_s));
        // 65535 has its red and green bytes set, so it shows as yellow.
        QCOMPARE(previewColour(dialog), QColor(255, 255, 0));
        QCOMPARE(current(dialog, u"lstFont"_s), QString());
        list(dialog, u"lstStyle"_s)->setCurrentRow(2);
        testsupport::click(dialog, u"cmdOK"_s);
        QCOMPARE(stored(u"FontColour"_s), u"65535"_s);
        // A family this system lacks is kept, not replaced by nothing.
        QCOMPARE(stored(u"FontName"_s), u"No Such Family Anywhere"_s);
        // Style row 2 is stored as 3.
        QCOMPARE(stored(u"FontStyle"_s), u"3"_s);
    }

    // Change Font in the session window, OK, and the chat box takes it.
    void chatBoxTakesTheFont()
    {
        auto *session = new FrmSession;
        session->show();
        QAction *changeFont = control<QAction>(session, u"tbChangeFont"_s);
        QVERIFY(changeFont->isEnabled());
        QVERIFY(control<QAction>(session, u"mnuChangeFont"_s)->isEnabled());
        changeFont->trigger();
        // The dialog is a child of the session window, found by its object name.
        auto *dialog = session->findChild<FrmFont *>(u"FrmFont"_s);
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        control<QAction>(session, u"mnuChangeFont"_s)->trigger();
        // The menu entry while the dialog is open brings no second one.
        QCOMPARE(session->findChildren<FrmFont *>().size(), 1);

        const QString family = m_families.first();
        list(dialog, u"lstFont"_s)->setCurrentRow(0);
        list(dialog, u"lstStyle"_s)->setCurrentRow(3);
        list(dialog, u"lstSize"_s)->setCurrentRow(2);
        pickCell(dialog->picker(), 23); // (0, 0, 255)
        testsupport::click(dialog, u"cmdOK"_s);

        const QPlainTextEdit *box = control<QPlainTextEdit>(session, u"txtChat"_s);
        QCOMPARE(box->font().family(), family);
        QVERIFY(box->font().bold());
        QVERIFY(box->font().italic());
        // Size row 2 is 12 points.
        QCOMPARE(box->font().pointSize(), 12);
        QCOMPARE(box->palette().color(QPalette::Text), QColor(0, 0, 255));
        session->boolForceClose = true;
        session->close();
    }
};

// Unlike the socket tests, this main creates a QApplication, which the widgets need.
QTEST_MAIN(TestFrmFont)
#include "tst_frmfont.moc"
