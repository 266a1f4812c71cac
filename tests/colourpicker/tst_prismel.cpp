/*
 * Exercises the Prismel colour picker through QtTest: its property defaults and setter rules, and
 * how it saves and loads properties through property bags in a fixed order. It also checks the
 * pixels of its face in each style, and its popup palette's geometry, mouse and keyboard handling
 * and hand-off to QColorDialog. Host puts a picker with a known palette into an active dialog, so
 * events and grabs act on real windows. Most popup tests open the palette with Host::open and then
 * send events to the popup's own window. answerColourDialog polls for the modal colour dialog so a
 * test can answer it while the picker waits on it.
 */
#include "prismel.h"
#include "propertybag.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Colours given to the Host picker's Button, Dark and Light roles. The face tests read them back
// from grabbed pixels, so each must differ from black, white and the others.
const QColor kFace(200, 200, 200);
const QColor kShadow(128, 128, 128);
const QColor kHighlight(240, 240, 240);
// Also the colour that a stored number of 255 decodes to, since the low byte holds red.
const QColor kRed(255, 0, 0);

// A dialog holding a picker of 60 x 21 at (20, 20), a line edit to take the
// focus and a cancel button, shown on the screen.
struct Host
{
    // Owns every widget below. The raw pointers are children of the dialog and die with it;
    // destroyedWhileOpen deletes the picker itself and stores a new one.
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    Prismel *picker = nullptr;
    QLineEdit *other = nullptr;
    QPushButton *cancel = nullptr;

    // The default size is the one the face and popup coordinates in the tests are worked out for.
    // Giving the picker focus at the end matters because the keyboard and focus-loss tests start
    // from it.
    explicit Host(QPoint at = { 100, 100 }, QSize size = { 60, 21 })
    {
        dialog->setObjectName(u"host"_s);
        dialog->resize(300, 200);
        picker = new Prismel(dialog.get());
        picker->setGeometry(QRect(QPoint(20, 20), size));
        other = new QLineEdit(dialog.get());
        other->setGeometry(20, 100, 100, 22);
        cancel = new QPushButton(u"Cancel"_s, dialog.get());
        cancel->setGeometry(200, 160, 80, 24);
        QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
        // Only the picker gets these roles. The grabbed face pixels can then be compared with the
        // constants exactly.
        QPalette palette = picker->palette();
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Dark, kShadow);
        palette.setColor(QPalette::Light, kHighlight);
        picker->setPalette(palette);
        // popupNearTheScreenEdges passes a position near the bottom-right of the screen to force a
        // different placement.
        dialog->move(at);
        dialog->show();
        dialog->activateWindow();
        // Events and focus changes below would be lost on a window that is not yet active.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        picker->setFocus();
    }

    [[nodiscard]] QWidget *popup() const { return picker->popup(); }
    // The palette is a top-level window of its own, so mouse events for it are sent to this handle
    // in popup coordinates.
    [[nodiscard]] QWindow *popupWindow() const { return popup()->windowHandle(); }

    // Opens the palette with a click, as a user does.
    void open() const
    {
        // Waiting for exposure keeps the first hover or release from arriving before the popup
        // window can take it.
        QTest::mouseClick(picker, Qt::LeftButton);
        QVERIFY(picker->isPopupVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup()));
    }

    // Moves the pointer over a point of the palette, from its border so
    // that it really moves.
    void hover(QPoint point) const
    {
        QTest::mouseMove(popupWindow(), QPoint(1, 1));
        // Both moves are in popup-window coordinates, not in the picker's.
        QTest::mouseMove(popupWindow(), point);
    }

    void releaseAt(QPoint point) const
    {
        hover(point);
        // No press is sent first: the palette picks on the release that follows a hover.
        QTest::mouseRelease(popupWindow(), Qt::LeftButton, {}, point);
    }
};

QImage faceOf(Prismel *picker)
{
    // A fresh grab on every call, with pixel coordinates from the picker's top-left, so each read
    // reflects the current state and style.
    return picker->grab().toImage();
}

// The centre of palette cell k (from 1) of a grid.
QPoint cellCentre(int cell, int columns, int pitch, int size, int top)
{
    // Cells are 1-based and laid out row by row, with a 4-pixel left margin. For cell 19 of 8
    // columns, pitch 15, size 15, top 24: r = 2, c = 2, centre (2*15+4+7, 2*15+24+7) = (41, 61).
    const int r = (cell - 1) / columns;
    const int c = (cell - 1) % columns;
    return { c * pitch + 4 + size / 2, r * pitch + top + size / 2 };
}

// Answers the colour dialog once it shows.
void answerColourDialog(std::function<void(QColorDialog *)> answer)
{
    // The timer has no parent and is started before the picker opens the dialog. Polling every 10
    // ms from inside the modal loop is the only way for the test to reach the dialog while it is
    // open.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // Nothing happens until a visible QColorDialog is the active modal widget.
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // The timer is stopped before answer runs, so the answer is given once even if it closes
        // the dialog or deletes the picker. deleteLater avoids deleting the timer inside its own
        // slot.
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

} // namespace

// Each private slot is a test, run in declaration order. A slot with a _data partner runs once per
// row of that table.
class TestPrismel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and puts the real cursor at (790, 590), away from the Host dialog at
    // (100, 100) that is 300 by 200. Each test then starts with no hot face.
    void init() { QCursor::setPos(790, 590); }

    void defaults()
    {
        Prismel picker;
        // The control identifies itself through the ClassId class info, not its C++ class name.
        QCOMPARE(picker.metaObject()
                     ->classInfo(picker.metaObject()->indexOfClassInfo("ClassId"))
                     .value(),
                 "PrismelKit.Prismel");
        // Looked up by property name, so these strings must match the names the picker's
        // properties are declared under.
        const std::pair<const char *, QVariant> expected[] = {
            { "Enabled", true },
            { "SelectedColor", QColor(255, 255, 255) },
            { "AllowCustomColors", true },
            { "PopupCustomColors", true },
            { "FullOpenDialog", true },
            { "OtherEnabled", true },
            { "OtherCaption", u"Other ..."_s },
            { "DefaultColorEnabled", true },
            { "DefaultColorCaption", u"Default"_s },
            { "DefaultColor", QColor(255, 255, 255) },
            { "PopupNbColors", QVariant::fromValue(Prismel::Colors16) },
            { "Style", QVariant::fromValue(Prismel::Standard) },
        };
        for (const auto &[name, value] : expected)
            QVERIFY2(picker.property(name) == value, name);
        // Each of the 16 custom colours starts white.
        for (const QColor &colour : picker.customColors())
            QCOMPARE(colour, QColor(255, 255, 255));
        QCOMPARE(picker.customColors().size(), 16);
    }

    void setterRules()
    {
        // FullOpenDialog depends on AllowCustomColors. Trace: full is set false, then custom
        // colours are disallowed, and a later setFullOpenDialog(true) is refused. Re-allowing
        // custom colours does not restore it, so only the first change emits
        // fullOpenDialogChanged.
        Prismel picker;
        QSignalSpy clicks(&picker, &Prismel::Click);
        QSignalSpy fullOpen(&picker, &Prismel::fullOpenDialogChanged);
        picker.setFullOpenDialog(false);
        picker.setAllowCustomColors(false);
        picker.setFullOpenDialog(true);
        QVERIFY(!picker.fullOpenDialog());
        picker.setAllowCustomColors(true);
        QVERIFY(!picker.fullOpenDialog());
        QCOMPARE(fullOpen.count(), 1);

        // Counts and styles the palette does not offer are refused.
        QVERIFY(picker.setProperty("PopupNbColors", 7));
        QCOMPARE(picker.popupNbColors(), Prismel::Colors16);
        picker.setProperty("Style", 3);
        QCOMPARE(picker.style(), Prismel::Standard);
        // The popup takes its new size at once, without being shown, so it is rebuilt when the
        // count changes.
        picker.setProperty("PopupNbColors", 256);
        QCOMPARE(picker.popup()->size(), QSize(200, 292));

        // Setting the colour from code emits no Click. Click comes only from user picks, as
        // pickWithTheMouse and otherColour show.
        picker.setSelectedColor(kRed);
        QCOMPARE(picker.selectedColor(), kRed);
        QCOMPARE(clicks.count(), 0);
    }

    void writesInItsOrder()
    {
        Prismel picker;
        picker.setSelectedColor(QColor(1, 2, 3));
        picker.setStyle(Prismel::Flat);
        MemoryPropertyBag bag;
        // Names come out in the order the picker writes them. PopupCustomColors comes after
        // PopupNbColors here, although defaults lists them the other way round.
        picker.writeProperties(bag);
        QCOMPARE(
            bag.names(),
            (QStringList { u"Enabled"_s, u"SelectedColor"_s, u"AllowCustomColors"_s,
                           u"FullOpenDialog"_s, u"OtherEnabled"_s, u"OtherCaption"_s,
                           u"DefaultColorEnabled"_s, u"DefaultColorCaption"_s, u"DefaultColor"_s,
                           u"PopupNbColors"_s, u"PopupCustomColors"_s, u"Style"_s }));
        // Colours are stored as red + green*256 + blue*65536: (1, 2, 3) gives 1 + 512 + 196608 =
        // 197121, and default white gives 16777215.
        QCOMPARE(bag.readProperty(u"SelectedColor"_s, {}).toUInt(), 1u + 2u * 256 + 3u * 65536);
        QCOMPARE(bag.readProperty(u"DefaultColor"_s, {}).toUInt(), 16777215u);
        QCOMPARE(bag.readProperty(u"Style"_s, {}).toInt(), 2);
    }

    void readsInItsOrder_data()
    {
        using Values = QList<std::pair<QString, QVariant>>;
        QTest::addColumn<Values>("stored");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("fullOpen");
        // Custom colours are read before the dialog option, which is honoured
        // only when they are allowed.
        QTest::newRow("allowed, not full")
            << Values { { u"AllowCustomColors"_s, true }, { u"FullOpenDialog"_s, false } } << true
            << false;
        // The bag lists FullOpenDialog first, but AllowCustomColors is read first. Custom colours
        // are then off, so the stored false for FullOpenDialog is refused and the default true
        // stays.
        QTest::newRow("not allowed: full open ignored")
            << Values { { u"FullOpenDialog"_s, false }, { u"AllowCustomColors"_s, false } } << false
            << true;
        // An empty bag leaves both defaults in place.
        QTest::newRow("nothing stored") << Values {} << true << true;
        // Text values are converted: "True" reads as true and "0" as false.
        QTest::newRow("stored as text")
            << Values { { u"AllowCustomColors"_s, u"True"_s }, { u"FullOpenDialog"_s, u"0"_s } }
            << true << false;
    }

    void readsInItsOrder()
    {
        using Values = QList<std::pair<QString, QVariant>>;
        QFETCH(Values, stored);
        Prismel picker;
        // readProperties takes the bag built in place from the row's pairs.
        picker.readProperties(MemoryPropertyBag(stored));
        QTEST(picker.allowCustomColors(), "allow");
        QTEST(picker.fullOpenDialog(), "fullOpen");
    }

    void storedValuesAreChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // White is the default for both colour properties, so it is what a refused colour value
        // leaves behind.
        const QVariant white = QColor(255, 255, 255);
        QTest::newRow("colour number") << u"SelectedColor"_s << QVariant(255u) << QVariant(kRed);
        // 65280 is 255 * 256, only the green byte, whether stored as a number or as text.
        QTest::newRow("colour as text")
            << u"SelectedColor"_s << QVariant(u"65280"_s) << QVariant(QColor(0, 255, 0));
        QTest::newRow("not a number") << u"SelectedColor"_s << QVariant(u"red"_s) << white;
        QTest::newRow("negative") << u"SelectedColor"_s << QVariant(-1) << white;
        // Any value above 24 bits is refused, like a negative one.
        QTest::newRow("beyond 24 bits") << u"SelectedColor"_s << QVariant(0x1ffffffu) << white;
        // Values with the top bit set name system colours, resolved through the picker's palette.
        // This one gives the Dark role, which storedValuesAreChecked sets to kShadow for that
        // reason.
        QTest::newRow("button shadow")
            << u"DefaultColor"_s << QVariant(0x80000010u) << QVariant(kShadow);
        QTest::newRow("unknown system colour")
            << u"DefaultColor"_s << QVariant(0x800000ffu) << white;
        QTest::newRow("count not offered")
            << u"PopupNbColors"_s << QVariant(7) << QVariant::fromValue(Prismel::Colors16);
        QTest::newRow("count") << u"PopupNbColors"_s << QVariant(u"48"_s)
                               << QVariant::fromValue(Prismel::Colors48);
        QTest::newRow("unknown style")
            << u"Style"_s << QVariant(9) << QVariant::fromValue(Prismel::Standard);
        // A caption is kept as text, markup and all. A list is not taken as a caption, and a
        // non-boolean string is not taken as a flag, so both keep their defaults.
        QTest::newRow("caption") << u"OtherCaption"_s << QVariant(u"<b>More</b>"_s)
                                 << QVariant(u"<b>More</b>"_s);
        QTest::newRow("caption of a list")
            << u"OtherCaption"_s << QVariant(QVariantList { 1, 2 }) << QVariant(u"Other ..."_s);
        QTest::newRow("flag not a flag") << u"Enabled"_s << QVariant(u"maybe"_s) << QVariant(true);
    }

    void storedValuesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        Prismel picker;
        QPalette palette = picker.palette();
        // Only the Dark role is set, which the "button shadow" row resolves to.
        palette.setColor(QPalette::Dark, kShadow);
        picker.setPalette(palette);
        picker.readProperties(MemoryPropertyBag({ { name, value } }));
        // QObject::property takes a const char * name, hence the Latin-1 conversion.
        QCOMPARE(picker.property(name.toLatin1().constData()), expected);
    }

    void settingsRoundTrip()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(u"form.ini"_s);
        {
            Prismel picker;
            picker.setSelectedColor(QColor(10, 20, 30));
            picker.setFullOpenDialog(false);
            picker.setOtherCaption(u"More colours"_s);
            picker.setDefaultColorEnabled(false);
            picker.setPopupCustomColors(false);
            picker.setPopupNbColors(Prismel::Colors48);
            picker.setStyle(Prismel::Cool);
            picker.setEnabled(false);
            QSettings settings(file, QSettings::IniFormat);
            // Both sides must use the same group, or the reading bag finds nothing and the
            // defaults stay.
            settings.beginGroup(u"clrPicker"_s);
            SettingsPropertyBag bag(settings);
            picker.writeProperties(bag);
        }
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(u"clrPicker"_s);
        Prismel picker;
        picker.readProperties(SettingsPropertyBag(settings));
        QCOMPARE(picker.selectedColor(), QColor(10, 20, 30));
        QVERIFY(!picker.fullOpenDialog());
        QCOMPARE(picker.otherCaption(), u"More colours"_s);
        QVERIFY(!picker.defaultColorEnabled());
        QVERIFY(!picker.popupCustomColors());
        QCOMPARE(picker.popupNbColors(), Prismel::Colors48);
        QCOMPARE(picker.style(), Prismel::Cool);
        QVERIFY(!picker.isEnabled());
        // Built from what was read: 48 cells, Other, no Default box.
        QCOMPARE(picker.popup()->size(), QSize(128, 117));
    }

    void faceStandard()
    {
        Host host;
        Prismel *picker = host.picker;
        picker->setSelectedColor(kRed);
        // W 60, H 21, M 10.
        QImage face = faceOf(picker);
        QCOMPARE(face.pixelColor(6, 5), kRed);
        QCOMPARE(face.pixelColor(43, 15), kRed);
        QCOMPARE(face.pixelColor(5, 4), QColor(Qt::black));
        QCOMPARE(face.pixelColor(44, 16), QColor(Qt::black));
        QCOMPARE(face.pixelColor(48, 4), kShadow);
        QCOMPARE(face.pixelColor(49, 16), kHighlight);
        QCOMPARE(face.pixelColor(50, 10), kFace);
        for (QPoint arrow :
             { QPoint(51, 9), QPoint(55, 9), QPoint(52, 10), QPoint(54, 10), QPoint(53, 11) })
            QCOMPARE(face.pixelColor(arrow), QColor(Qt::black));
        QCOMPARE(face.pixelColor(50, 9), kFace);
        QCOMPARE(face.pixelColor(52, 11), kFace);
        // The frame corner is kept as read rather than named, so the pressed and released states
        // are compared with it.
        const QColor raisedCorner = face.pixelColor(0, 0);

        // Pressed: everything one pixel right and down, the frame sunken.
        QTest::mousePress(picker, Qt::LeftButton);
        face = faceOf(picker);
        QCOMPARE(face.pixelColor(7, 6), kRed);
        QCOMPARE(face.pixelColor(44, 16), kRed);
        QCOMPARE(face.pixelColor(6, 5), QColor(Qt::black));
        QCOMPARE(face.pixelColor(49, 5), kShadow);
        QCOMPARE(face.pixelColor(54, 11), QColor(Qt::black));
        QCOMPARE(face.pixelColor(51, 10), kFace);
        QVERIFY(face.pixelColor(0, 0) != raisedCorner);
        QTest::mouseRelease(picker, Qt::LeftButton);
        // The face is checked again only after the palette is closed.
        host.picker->hidePopup();
        QCOMPARE(faceOf(picker).pixelColor(0, 0), raisedCorner);

        // Disabled: a button-face swatch and a grey arrow and outline.
        picker->setEnabled(false);
        face = faceOf(picker);
        QCOMPARE(face.pixelColor(20, 10), kFace);
        QCOMPARE(face.pixelColor(5, 4), kShadow);
        QCOMPARE(face.pixelColor(53, 11), kShadow);
    }

    void faceCoolAndFlat()
    {
        Host host;
        Prismel *picker = host.picker;
        picker->setSelectedColor(kRed);
        picker->setStyle(Prismel::Cool);
        QImage face = faceOf(picker);
        // In the Cool style the swatch fills (1, 1)-(45, 19), column 46 is button face, and a
        // white border runs round the edge.
        QCOMPARE(face.pixelColor(1, 1), kRed);
        QCOMPARE(face.pixelColor(45, 19), kRed);
        QCOMPARE(face.pixelColor(46, 10), kFace);
        QCOMPARE(face.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(face.pixelColor(59, 20), QColor(Qt::white));
        QCOMPARE(face.pixelColor(53, 11), QColor(Qt::black));
        picker->setEnabled(false);
        face = faceOf(picker);
        // Disabled Cool draws its border in shadow and its swatch in button face.
        QCOMPARE(face.pixelColor(0, 0), kShadow);
        QCOMPARE(face.pixelColor(10, 10), kFace);
        picker->setEnabled(true);

        picker->setStyle(Prismel::Flat);
        face = faceOf(picker);
        // Flat keeps the Standard swatch area but has no inner outline and has a black outer
        // border, which also turns shadow when disabled.
        QCOMPARE(face.pixelColor(6, 5), kRed);
        QCOMPARE(face.pixelColor(43, 15), kRed);
        QCOMPARE(face.pixelColor(5, 4), kFace); // no inner outline
        QCOMPARE(face.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(face.pixelColor(59, 20), QColor(Qt::black));
        picker->setEnabled(false);
        QCOMPARE(faceOf(picker).pixelColor(0, 0), kShadow);
        picker->setEnabled(true);
    }

    // The pointer over the face makes it hot until a poll finds the pointer
    // elsewhere (real time: the poll runs every 50 ms).
    void hotFace()
    {
        Host host;
        Prismel *picker = host.picker;
        picker->setStyle(Prismel::Flat);
        const QPoint centre = picker->rect().center();
        // QCursor::setPos moves the real pointer, which the poll reads. The mouseMove delivers the
        // event that first makes the face hot.
        QCursor::setPos(picker->mapToGlobal(centre));
        QTest::mouseMove(host.dialog->windowHandle(), picker->mapTo(host.dialog.get(), centre));
        // QTRY_COMPARE retries because the change can wait for an event or a poll. In Flat the hot
        // border is shadow, and the swatch shows the default white selection.
        QTRY_COMPARE(faceOf(picker).pixelColor(2, 2), kShadow);
        QCOMPARE(faceOf(picker).pixelColor(20, 10), QColor(Qt::white));
        // 120 ms covers more than two polls, so the face stays hot while the pointer stays on it.
        QTest::qWait(120);
        QCOMPARE(faceOf(picker).pixelColor(2, 2), kShadow);

        // Once the pointer sits over the line edit, a poll cools the face back to the button
        // colour.
        QCursor::setPos(host.other->mapToGlobal(QPoint(5, 5)));
        QTRY_COMPARE(faceOf(picker).pixelColor(2, 2), kFace);

        picker->setStyle(Prismel::Cool);
        QCursor::setPos(picker->mapToGlobal(centre));
        QTest::mouseMove(host.dialog->windowHandle(), picker->mapTo(host.dialog.get(), centre));
        // In Cool the hot face draws the border and column 46 in shadow. Moving the pointer back
        // to the init position restores the white border.
        QTRY_COMPARE(faceOf(picker).pixelColor(0, 0), kShadow);
        QCOMPARE(faceOf(picker).pixelColor(46, 10), kShadow);
        QCursor::setPos(790, 590);
        QTRY_COMPARE(faceOf(picker).pixelColor(0, 0), QColor(Qt::white));
    }

    void examplePopupGeometry()
    {
        Host host;
        host.picker->setPopupCustomColors(false);
        host.picker->setPopupNbColors(Prismel::Colors48);
        host.open();
        QWidget *popup = host.popup();
        // 48 colours without custom colours, Other and Default included, gives 128 x 137.
        QCOMPARE(popup->size(), QSize(128, 137));
        // Below the control, left-aligned with it.
        QCOMPARE(popup->pos(), host.picker->mapToGlobal(QPoint(0, 21)));
        QVERIFY(popup->isWindow());
        QVERIFY(popup->windowFlags().testFlag(Qt::Popup));
        // The palette is a top-level Qt::Popup window and becomes the application's active popup
        // while open.
        QVERIFY(QApplication::activePopupWidget() == popup);
    }

    void popupNearTheScreenEdges()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The dialog is 120 pixels above the bottom of the available area, with a control 200
        // wide. The test expects the palette above the control, ending one pixel above it, with
        // its right edge on the control's.
        Host host(QPoint(screen.right() - 250, screen.bottom() - 120), QSize(200, 21));
        host.picker->setPopupNbColors(Prismel::Colors48);
        host.open();
        const QRect control(host.picker->mapToGlobal(QPoint(0, 0)), host.picker->size());
        const QRect popup = host.popup()->geometry();
        QCOMPARE(popup.bottom(), control.top() - 1); // above
        QCOMPARE(popup.right(), control.right()); // right-aligned
    }

    void pickWithTheMouse_data()
    {
        // The cell grid for 48 colours is 8 columns with pitch and size 15. For 2 colours it is 2
        // columns with pitch 22 and size 20. Both start at top 24.
        QTest::addColumn<int>("colours");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("48: first cell")
            << 48 << cellCentre(1, 8, 15, 15, 24) << QColor(255, 255, 255);
        // Cell 48: r = 5, c = 7, centre (7*15+4+7, 5*15+24+7) = (116, 106).
        QTest::newRow("48: last cell") << 48 << cellCentre(48, 8, 15, 15, 24) << QColor(64, 0, 64);
        QTest::newRow("48: orange") << 48 << cellCentre(19, 8, 15, 15, 24) << QColor(255, 128, 0);
        QTest::newRow("2: black") << 2 << cellCentre(1, 2, 22, 20, 24) << QColor(0, 0, 0);
        QTest::newRow("2: white") << 2 << cellCentre(2, 2, 22, 20, 24) << QColor(255, 255, 255);
        // These two rows use fixed points in the 2-colour palette; the expected colours are the
        // Default and custom colour 9 set in pickWithTheMouse.
        QTest::newRow("default box") << 2 << QPoint(30, 10) << QColor(1, 2, 3);
        QTest::newRow("custom colour 9") << 2 << QPoint(4 + 9 + 4, 51 + 9 + 4) << QColor(9, 9, 9);
    }

    void pickWithTheMouse()
    {
        QFETCH(int, colours);
        QFETCH(QPoint, point);
        QFETCH(QColor, expected);
        Host host;
        // The enum value is the number of colours, so the int from the row converts directly.
        host.picker->setPopupNbColors(Prismel::ePopupNbColors(colours));
        host.picker->setDefaultColor(QColor(1, 2, 3));
        QList<QColor> custom(16, Qt::white);
        custom[9] = QColor(9, 9, 9);
        host.picker->setCustomColors(custom);
        // A grey no row expects, so each pick shows up as a change.
        host.picker->setSelectedColor(QColor(100, 100, 100));
        QSignalSpy clicks(host.picker, &Prismel::Click);

        host.open();
        host.releaseAt(point);
        QVERIFY(!host.picker->isPopupVisible());
        QCOMPARE(host.picker->selectedColor(), expected);
        QCOMPARE(clicks.count(), 1);

        // The same colour again is another Click.
        host.open();
        host.releaseAt(point);
        QCOMPARE(clicks.count(), 2);
    }

    void releaseWithoutAChoice()
    {
        Host host;
        host.picker->setPopupNbColors(Prismel::Colors48);
        host.picker->setSelectedColor(kRed);
        QSignalSpy clicks(host.picker, &Prismel::Click);

        // Released without moving over a box.
        host.open();
        // (2, 2) is inside the palette but not over any box, and no box was hovered.
        QTest::mouseRelease(host.popupWindow(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!host.picker->isPopupVisible());

        // Released outside, over the host, after hovering a cell.
        host.open();
        QTest::mouseMove(host.popupWindow(), cellCentre(3, 8, 15, 15, 24));
        // A release over the host dialog closes the palette without picking the hovered cell or
        // reaching the dialog's buttons.
        QTest::mouseRelease(host.dialog->windowHandle(), Qt::LeftButton, {}, QPoint(250, 20));
        QVERIFY(!host.picker->isPopupVisible());

        // The right button picks nothing either.
        host.open();
        QTest::mouseMove(host.popupWindow(), cellCentre(3, 8, 15, 15, 24));
        // Only a left-button release picks; a right-button release only closes.
        QTest::mouseRelease(host.popupWindow(), Qt::RightButton, {}, cellCentre(3, 8, 15, 15, 24));
        QVERIFY(!host.picker->isPopupVisible());

        // None of the three closings changed the selection, emitted Click or closed the host
        // dialog.
        QCOMPARE(host.picker->selectedColor(), kRed);
        QCOMPARE(clicks.count(), 0);
        QVERIFY(host.dialog->isVisible());
    }

    void gapKeepsTheLastBox()
    {
        Host host; // 16 colours: 2-pixel gaps between cells
        QSignalSpy clicks(host.picker, &Prismel::Click);
        host.open();
        // Cell 5 of 4 columns is the first of row two: r = 1, c = 0, centre (14, 56). Rows run y
        // 24-43 and 46-65, so (10, 45) lies in the 2-pixel gap between them. Releasing there picks
        // the last box hovered, red.
        QTest::mouseMove(host.popupWindow(), cellCentre(5, 4, 22, 20, 24)); // red
        QTest::mouseMove(host.popupWindow(), QPoint(10, 45)); // gap below it
        QTest::mouseRelease(host.popupWindow(), Qt::LeftButton, {}, QPoint(10, 45));
        QCOMPARE(host.picker->selectedColor(), kRed);
        QCOMPARE(clicks.count(), 1);
    }

    void hoverIsDrawn_data()
    {
        QTest::addColumn<Prismel::eStyle>("style");
        QTest::addColumn<QPoint>("over");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QColor>("colour");
        // Cell 2 of 16, black: outer (26, 24)-(46, 44).
        const QPoint cell(36, 34);
        // Standard draws a black outer ring and a white ring inside it; Flat draws the same rings
        // one pixel further in.
        QTest::newRow("standard: black")
            << Prismel::Standard << cell << QPoint(26, 24) << QColor(Qt::black);
        QTest::newRow("standard: white")
            << Prismel::Standard << cell << QPoint(27, 25) << QColor(Qt::white);
        QTest::newRow("flat: black")
            << Prismel::Flat << cell << QPoint(27, 25) << QColor(Qt::black);
        QTest::newRow("flat: white")
            << Prismel::Flat << cell << QPoint(28, 26) << QColor(Qt::white);
        // Cool draws the hovered cell raised, with highlight on the top-left and shadow on the
        // bottom-right.
        QTest::newRow("cool: raised") << Prismel::Cool << cell << QPoint(26, 24) << kHighlight;
        QTest::newRow("cool: shadow") << Prismel::Cool << cell << QPoint(45, 43) << kShadow;
        // The Other box below the custom colours: outer (4, 144)-(90, 159).
        const QPoint other(40, 150);
        // The Other box is drawn hot in each style too: in Flat with a shadow ring, and in Cool
        // with a white top-left and a black bottom-right edge.
        QTest::newRow("flat: other") << Prismel::Flat << other << QPoint(5, 145) << kShadow;
        QTest::newRow("cool: other")
            << Prismel::Cool << other << QPoint(4, 144) << QColor(Qt::white);
        QTest::newRow("cool: other's edge")
            << Prismel::Cool << other << QPoint(89, 158) << QColor(Qt::black);
    }

    void hoverIsDrawn()
    {
        QFETCH(Prismel::eStyle, style);
        QFETCH(QPoint, over);
        QFETCH(QPoint, pixel);
        QFETCH(QColor, colour);
        Host host;
        host.picker->setStyle(style);
        host.open();
        // Grabs before and after the hover prove the pixel changed because of it, not because of
        // the style.
        const QImage before = host.popup()->grab().toImage();
        host.hover(over);
        const QImage after = host.popup()->grab().toImage();
        QCOMPARE(after.pixelColor(pixel), colour);
        QVERIFY(before.pixelColor(pixel) != colour);
        // Moving on to another cell puts it back as it was.
        QTest::mouseMove(host.popupWindow(), QPoint(14, 34));
        QCOMPARE(host.popup()->grab().toImage().pixelColor(pixel), before.pixelColor(pixel));
    }

    void keyboard()
    {
        Host host;
        // Cancel is a dynamic property the picker clears while its palette is open and restores
        // when it closes.
        host.cancel->setProperty("Cancel", true);
        QSignalSpy rejected(host.dialog.get(), &QDialog::rejected);
        // A host shortcut on Escape works, but waits while the palette is
        // open.
        auto *closeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), host.dialog.get());
        QSignalSpy shortcut(closeShortcut, &QShortcut::activated);
        // Before the palette opens, Escape reaches the host shortcut once; the count is then
        // cleared for the checks at the end.
        QTest::keyClick(host.dialog->windowHandle(), Qt::Key_Escape);
        QCOMPARE(shortcut.count(), 1);
        shortcut.clear();

        QTest::keyClick(host.picker, Qt::Key_Space);
        QVERIFY(host.picker->isPopupVisible());
        // The host's cancel button stands down while the palette is open.
        QCOMPARE(host.cancel->property("Cancel").toBool(), false);
        // With the palette open, Escape closes the palette only: the dialog is not rejected and
        // the shortcut does not fire.
        QTest::keyClick(host.dialog->windowHandle(), Qt::Key_Escape);
        QVERIFY(!host.picker->isPopupVisible());
        QCOMPARE(rejected.count(), 0);
        QCOMPARE(host.cancel->property("Cancel").toBool(), true);

        QTest::keyClick(host.picker, Qt::Key_Space);
        QVERIFY(host.picker->isPopupVisible());
        // Keys go to the dialog's window while the palette is open; Down keeps it open and Space
        // then closes it.
        QTest::keyClick(host.dialog->windowHandle(), Qt::Key_Down);
        QVERIFY(host.picker->isPopupVisible());
        QTest::keyClick(host.dialog->windowHandle(), Qt::Key_Space);
        QVERIFY(!host.picker->isPopupVisible());

        // Space with Shift does not open the palette.
        QTest::keyClick(host.picker, Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(!host.picker->isPopupVisible());
        QCOMPARE(rejected.count(), 0);
        QCOMPARE(shortcut.count(), 0);
    }

    void closesAsAUserExpects()
    {
        Host host;
        // A click on the face closes it again.
        host.open();
        // The click is mapped into dialog coordinates because it is sent to the dialog's window,
        // not the picker's.
        QTest::mousePress(host.dialog->windowHandle(), Qt::LeftButton, {},
                          host.picker->mapTo(host.dialog.get(), QPoint(30, 10)));
        QTest::mouseRelease(host.dialog->windowHandle(), Qt::LeftButton, {},
                            host.picker->mapTo(host.dialog.get(), QPoint(30, 10)));
        QVERIFY(!host.picker->isPopupVisible());

        // Losing the focus closes it.
        host.open();
        QVERIFY(host.picker->hasFocus());
        // A focus change with a tab reason is enough to close the palette.
        host.other->setFocus(Qt::TabFocusReason);
        QVERIFY(!host.picker->isPopupVisible());

        // A disabled control neither opens nor keeps its palette.
        host.picker->setFocus();
        host.open();
        // Disabling closes an open palette, and neither a click nor Space opens it again while
        // disabled.
        host.picker->setEnabled(false);
        QVERIFY(!host.picker->isPopupVisible());
        QTest::mouseClick(host.picker, Qt::LeftButton);
        QTest::keyClick(host.picker, Qt::Key_Space);
        QVERIFY(!host.picker->isPopupVisible());

        // Nor does one whose window goes.
        host.picker->setEnabled(true);
        host.open();
        // Hiding the host window closes the palette too.
        host.dialog->hide();
        QVERIFY(!host.picker->isPopupVisible());
    }

    // A host may destroy the control while its palette or its colour
    // dialog is open.
    void destroyedWhileOpen()
    {
        Host host;
        host.cancel->setProperty("Cancel", true);
        host.open();
        // Deleting the picker with its palette open leaves no active popup and gives the Cancel
        // property back.
        delete host.picker;
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(host.cancel->property("Cancel").toBool(), true);

        // The new picker has no Host palette and must be shown, since a child added after its
        // window is shown stays hidden.
        auto *picker = new Prismel(host.dialog.get());
        picker->setGeometry(20, 20, 60, 21);
        picker->show();
        host.picker = picker;
        QPointer<Prismel> watch(picker);
        bool asked = false;
        // The lambda deletes the picker from inside the colour dialog's loop; the test then checks
        // that the host dialog survives.
        answerColourDialog([&](QColorDialog *) {
            asked = true;
            delete picker;
        });
        host.open();
        QWidget *popup = host.popup();
        // Other is the box across the bottom of the palette, 8 pixels above the lower edge. A
        // press on it is enough; it does not wait for a release.
        const QPoint other(popup->width() / 2, popup->height() - 8);
        host.hover(other);
        QTest::mousePress(host.popupWindow(), Qt::LeftButton, {}, other);
        QTRY_VERIFY(asked);
        // QPointer clears itself when the picker is deleted, so this waits until the deletion has
        // happened.
        QTRY_VERIFY(watch.isNull());
        QVERIFY(host.dialog->isVisible());
    }

    void otherColour_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("allowCustom");
        QTest::newRow("confirmed") << true << true;
        QTest::newRow("cancelled") << false << true;
        QTest::newRow("no custom colours") << true << false;
    }

    void otherColour()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, allowCustom);
        Host host;
        host.picker->setPopupCustomColors(false);
        host.picker->setPopupNbColors(Prismel::Colors48);
        host.picker->setSelectedColor(kRed);
        host.picker->setAllowCustomColors(allowCustom);
        // Custom colour 2 is set so the test can see whether the picker hands its custom colours
        // to QColorDialog's shared list.
        QList<QColor> custom(16, Qt::white);
        custom[2] = QColor(7, 8, 9);
        host.picker->setCustomColors(custom);
        QSignalSpy clicks(host.picker, &Prismel::Click);

        QColor offered;
        QColor offeredCustom;
        bool canAdd = false;
        // The answer records what the dialog was given, then changes custom colour 5 and the
        // current colour before accepting or rejecting.
        answerColourDialog([&](QColorDialog *dialog) {
            offered = dialog->currentColor();
            offeredCustom = QColorDialog::customColor(2);
            // The button is found by its translated text, so the match holds under the
            // application's current translation.
            const QString add
                = QCoreApplication::translate("QColorDialog", "&Add to Custom Colors");
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == add)
                    canAdd = button->isEnabled();
            }
            QColorDialog::setCustomColor(5, QColor(50, 60, 70));
            dialog->setCurrentColor(QColor(11, 22, 33));
            if (confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        host.open();
        // The Other box of the example: (4, 119)-(124, 134).
        host.hover(QPoint(60, 125));
        // (60, 125) is inside the Other box. The palette closes at once on the press, before the
        // dialog is answered.
        QTest::mousePress(host.popupWindow(), Qt::LeftButton, {}, QPoint(60, 125));
        QVERIFY(!host.picker->isPopupVisible());
        QTRY_VERIFY(offered.isValid());

        // The dialog opens on the current selection, and the Add to Custom Colors button is
        // enabled only when custom colours are allowed.
        QCOMPARE(offered, kRed);
        QCOMPARE(offeredCustom, QColor(7, 8, 9));
        QCOMPARE(canAdd, allowCustom);
        // The selection changes and Click is emitted only on accept; otherwise red stays.
        QCOMPARE(host.picker->selectedColor(), confirm ? QColor(11, 22, 33) : kRed);
        QCOMPARE(clicks.count(), confirm ? 1 : 0);
        // Custom colours come back either way.
        QCOMPARE(host.picker->customColors().at(5), QColor(50, 60, 70));
        QCOMPARE(host.picker->customColors().at(2), QColor(7, 8, 9));
        QVERIFY(host.dialog->isVisible());
    }
};

// The application object and test runner; the moc include is needed because TestPrismel is
// declared in this source file.
QTEST_MAIN(TestPrismel)
#include "tst_prismel.moc"
