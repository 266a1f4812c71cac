/*
 * Unit tests for three building blocks of the colour picker: a key-ordered list with 1-based
 * indices and error results, a timer that registers in a process-wide count while it is enabled,
 * and the palette and popup-layout functions. Lists are built by adding keys in scrambled order
 * and read back through index lookups, so each check covers both insertion and lookup. Timer
 * checks are made relative to PeriodicTimer::registeredCount() at the start of each test, because
 * that count is static and shared by every timer. Layout tests pin exact pixel edges, with a box's
 * right edge lying outside it.
 */
#include "palettelayout.h"
#include "periodictimer.h"
#include "sortedlist.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace prismel;
using namespace Qt::StringLiterals;

namespace {

using IntList = SortedList<qint32>;

// Collects the keys in index order by walking positions 1 to count, so the result shows the stored
// order; indices start at 1, not 0.
QList<qint32> keys(const IntList &list)
{
    QList<qint32> found;
    for (qsizetype i = 1; i <= list.count(); ++i)
        found.append(list.keyByIndex(i).value());
    return found;
}

// Adds each key in the given order with item key * 100, so key 30 carries item 3000 and an item
// shows at once which key it came from; add takes the item first and the key second.
IntList listOf(std::initializer_list<qint32> keysInOrder)
{
    IntList list;
    for (qint32 key : keysInOrder)
        (void)list.add(key * 100, key);
    return list;
}

} // namespace

class TestPrismelParts : public QObject
{
    Q_OBJECT

private slots:
    void addKeepsKeyOrder()
    {
        // Added as 30, 10, 20, the keys must come back sorted, and index 3 holds the item of key
        // 30, which is 3000.
        IntList list = listOf({ 30, 10, 20 });
        QCOMPARE(keys(list), (QList<qint32> { 10, 20, 30 }));
        QCOMPARE(list.keyByIndex(1).value(), 10);
        QCOMPARE(list.itemByIndex(3).value(), 3000);
        QCOMPARE(list.itemByKey(20).value(), 2000);

        // A second add with key 20 is refused with KeyExists and no description, and the existing
        // item 2000 is kept, not replaced.
        const ListError duplicate = list.add(1, 20);
        QCOMPARE(duplicate.number, ListError::KeyExists);
        QVERIFY(duplicate.description.isEmpty());
        QCOMPARE(keys(list), (QList<qint32> { 10, 20, 30 }));
        QCOMPARE(list.itemByKey(20).value(), 2000);
    }

    // Each row gives the keys present, the key searched, whether it is found and the expected
    // 1-based index: the key's own index when found, otherwise the index it would be inserted at.
    void findItem_data()
    {
        QTest::addColumn<QList<qint32>>("present");
        QTest::addColumn<qint32>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qsizetype>("index");
        QTest::newRow("empty") << QList<qint32> {} << 5 << false << qsizetype(1);
        // 25 falls between 20 and 30, so it would go at index 3; a key above every other one gives
        // count + 1, which is 4 here.
        QTest::newRow("between") << QList<qint32> { 10, 20, 30 } << 25 << false << qsizetype(3);
        QTest::newRow("before all") << QList<qint32> { 10, 20, 30 } << -7 << false << qsizetype(1);
        QTest::newRow("after all") << QList<qint32> { 10, 20, 30 } << 31 << false << qsizetype(4);
        QTest::newRow("first") << QList<qint32> { 10, 20, 30 } << 10 << true << qsizetype(1);
        QTest::newRow("last of two") << QList<qint32> { 10, 20 } << 20 << true << qsizetype(2);
        // Keys at both ends of the qint32 range must still be ordered and found.
        QTest::newRow("extremes") << QList<qint32> { INT_MIN, 0, INT_MAX } << INT_MAX << true
                                  << qsizetype(3);
    }

    void findItem()
    {
        QFETCH(QList<qint32>, present);
        QFETCH(qint32, key);
        IntList list;
        for (qint32 k : present)
            QVERIFY(!list.add(k, k));
        const IntList::Position position = list.findItem(key);
        QTEST(position.found, "found");
        QTEST(position.index, "index");
    }

    void removeAndLookupErrors()
    {
        IntList list = listOf({ 10, 20, 30 });
        QCOMPARE(list.remove(30).value(), 3000); // the last: nothing moves
        QCOMPARE(keys(list), (QList<qint32> { 10, 20 }));
        QCOMPARE(list.remove(10).value(), 1000);
        QCOMPARE(keys(list), (QList<qint32> { 20 }));
        QCOMPARE(list.remove(20).value(), 2000);
        QCOMPARE(list.count(), 0);

        // Removing an absent key from the empty list fails with NoSuchKey, and the description
        // names the key, including a negative one.
        const ListResult<qint32> absent = list.remove(7);
        QVERIFY(!absent.ok());
        QCOMPARE(absent.error().number, ListError::NoSuchKey);
        QCOMPARE(absent.error().description, u"There is no item with the key 7."_s);
        QCOMPARE(list.itemByKey(-3).error().description, u"There is no item with the key -3."_s);

        list = listOf({ 1, 2 });
        // Index 0, count + 1 and a negative index all lie outside the 1-based range 1 to 2.
        for (qsizetype index : { qsizetype(0), qsizetype(3), qsizetype(-1) }) {
            QCOMPARE(list.itemByIndex(index).error().number, ListError::OutOfRange);
            QCOMPARE(list.keyByIndex(index).error().number, ListError::OutOfRange);
        }
        list.clear();
        QCOMPARE(list.count(), 0);
        // After clear, any key would be inserted at index 1, as in a new list.
        QCOMPARE(list.findItem(1).index, qsizetype(1));
    }

    // Many random additions and removals agree with an ordered map, which
    // catches a search that misses or inserts out of place.
    void agreesWithOrderedMap()
    {
        // A fixed seed keeps the sequence, and so any failure, repeatable.
        QRandomGenerator random(1234);
        IntList list;
        std::map<qint32, qint32> reference;
        for (int step = 0; step < 4000; ++step) {
            // bounded(-200, 200) yields keys in [-200, 200), so 4000 steps over 400 keys give many
            // duplicate adds and removals of present keys.
            const qint32 key = random.bounded(-200, 200);
            // About one step in three removes a key; the rest add one.
            if (random.bounded(3) == 0) {
                const ListResult<qint32> removed = list.remove(key);
                QCOMPARE(removed.ok(), reference.erase(key) == 1);
            } else {
                // emplace leaves an existing entry alone, as add does when it refuses a duplicate
                // key, so each item is the step that first added its key.
                const bool fresh = reference.emplace(key, step).second;
                QCOMPARE(!list.add(step, key), fresh);
            }
        }
        QCOMPARE(list.count(), qsizetype(reference.size()));
        qsizetype index = 1;
        // The map iterates in key order, so list index i must hold the i-th smallest key and its
        // item.
        for (const auto &[key, item] : reference) {
            QCOMPARE(list.keyByIndex(index).value(), key);
            QCOMPARE(list.itemByIndex(index).value(), item);
            QVERIFY(list.findItem(key).found);
            ++index;
        }
    }

    void timerRegistersWhileEnabled()
    {
        // The count is shared by all timers, so each check compares against the value read here.
        const qsizetype before = PeriodicTimer::registeredCount();
        auto timer = std::make_unique<PeriodicTimer>();
        QCOMPARE(timer->interval(), 1);
        QVERIFY(!timer->isEnabled());
        // A new timer has interval 1, is disabled and keeps identifier 0 until it registers.
        QCOMPARE(timer->identifier(), 0);

        timer->setInterval(10);
        QSignalSpy ticks(timer.get(), &PeriodicTimer::Timer);
        timer->setEnabled(true);
        QVERIFY(timer->isEnabled());
        QVERIFY(timer->identifier() != 0);
        QCOMPARE(PeriodicTimer::registeredCount(), before + 1);
        // Waits up to two seconds for the first tick of the 10 ms timer.
        QVERIFY(ticks.wait(2000));

        // A second enabled timer gets its own identifier and raises the count by one more; it
        // stays registered to the end of the test.
        PeriodicTimer other;
        other.setEnabled(true);
        QVERIFY(other.identifier() != timer->identifier());
        QCOMPARE(PeriodicTimer::registeredCount(), before + 2);

        timer->setEnabled(false);
        QCOMPARE(PeriodicTimer::registeredCount(), before + 1);
        ticks.clear();
        // Sixty milliseconds cover six 10 ms periods, in which a timer still running would be
        // expected to tick.
        QTest::qWait(60);
        QCOMPARE(ticks.count(), 0);

        // A timer that ends while running takes its registration with it.
        timer->setEnabled(true);
        // Destroying the enabled timer brings the count back to before + 1, leaving only other.
        timer.reset();
        QCOMPARE(PeriodicTimer::registeredCount(), before + 1);
    }

    // Changing the interval of an enabled timer must keep its identifier and registration while
    // the new period takes effect.
    void intervalChangeKeepsRegistration()
    {
        PeriodicTimer timer;
        timer.setInterval(60000);
        timer.setEnabled(true);
        const int identifier = timer.identifier();
        const qsizetype registered = PeriodicTimer::registeredCount();
        QSignalSpy ticks(&timer, &PeriodicTimer::Timer);

        timer.setInterval(5);
        QCOMPARE(timer.identifier(), identifier);
        QCOMPARE(PeriodicTimer::registeredCount(), registered);
        // The new period holds: a minute-long timer would not tick here.
        QVERIFY(ticks.wait(2000));
        QVERIFY(timer.isEnabled());
    }

    void refusedTimerStaysDisabled()
    {
        const qsizetype before = PeriodicTimer::registeredCount();
        PeriodicTimer timer;
        // With a negative interval, enabling fails: the timer stays disabled, gets no identifier
        // and is not counted.
        timer.setInterval(-5);
        timer.setEnabled(true);
        QVERIFY(!timer.isEnabled());
        QCOMPARE(timer.identifier(), 0);
        QCOMPARE(PeriodicTimer::registeredCount(), before);
    }

    void palettes()
    {
        // Each supported size returns exactly that many colours, and an unsupported size such as 7
        // returns an empty list.
        for (int count : { 2, 8, 16, 20, 48, 256 })
            QCOMPARE(paletteColours(count).size(), qsizetype(count));
        QVERIFY(paletteColours(7).isEmpty());
        // The 20-colour palette starts with the whole 16-colour palette and ends in a light grey.
        QCOMPARE(paletteColours(20).mid(0, 16), paletteColours(16));
        QCOMPARE(paletteColours(20).last(), qRgb(160, 160, 164));

        const QList<QRgb> p48 = paletteColours(48);
        QCOMPARE(p48.first(), qRgb(255, 255, 255));
        QCOMPARE(p48.at(8), qRgb(224, 224, 224));
        QCOMPARE(p48.at(17), qRgb(255, 0, 0));
        QCOMPARE(p48.at(42), qRgb(64, 32, 0));
        QCOMPARE(p48.last(), qRgb(64, 0, 64));

        const QList<QRgb> p256 = paletteColours(256);
        // row(r) takes the r-th run of 16 colours, counting rows from 1, so row(13) starts at
        // entry 192.
        const auto row = [&p256](int r) { return p256.mid((r - 1) * 16, 16); };
        const auto greys = [](std::initializer_list<int> levels) {
            QList<QRgb> colours;
            for (int level : levels)
                colours.append(qRgb(level, level, level));
            return colours;
        };
        QList<QRgb> magenta;
        // The first nine entries of row 1 move from a pale tint toward magenta: c = 0 gives (255,
        // 240, 255) and c = 8 gives (231, 0, 231); seven darker shades down to 64 follow.
        for (int c = 0; c < 9; ++c)
            magenta.append(qRgb(255 - 3 * c, 240 - 30 * c, 255 - 3 * c));
        for (int level : { 207, 183, 159, 135, 111, 87, 64 })
            magenta.append(qRgb(level, 0, level));
        QCOMPARE(row(1), magenta);
        QList<QRgb> red;
        // Row 13 follows the same pattern in red, where c = 8 reaches (231, 0, 0).
        for (int c = 0; c < 9; ++c)
            red.append(qRgb(255 - 3 * c, 224 - 28 * c, 224 - 28 * c));
        for (int level : { 207, 183, 159, 135, 111, 87, 64 })
            red.append(qRgb(level, 0, 0));
        QCOMPARE(row(13), red);
        // Row 15 runs from white down to 128 and row 16 carries on from 128 down to black, so the
        // two grey rows meet at 128.
        QCOMPARE(row(15),
                 greys({ 255, 240, 232, 224, 216, 208, 200, 192, 184, 176, 168, 160, 152, 144, 136,
                         128 }));
        QCOMPARE(row(16),
                 greys({ 128, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0 }));
        // Every hue row reaches its full colour at level 231 in column 9.
        for (int r = 1; r <= 14; ++r) {
            const QRgb full = row(r).at(8);
            QCOMPARE(qMax(qRed(full), qMax(qGreen(full), qBlue(full))), 231);
        }
    }

    void storedTables()
    {
        // The stored 256-colour table must hold 257 four-byte entries, 1028 bytes, with every
        // fourth byte zero and the last entry all zero.
        QFile table(u":/PALETTES/256"_s);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QByteArray bytes = table.readAll();
        QCOMPARE(bytes.size(), 257 * 4);
        for (qsizetype i = 3; i < bytes.size(); i += 4)
            QCOMPARE(bytes.at(i), '\0');
        QCOMPARE(bytes.right(4), QByteArray(4, '\0'));
        // A short table gives what it holds and no more.
        QCOMPARE(colourTable(QByteArray("\x01\x02\x03\x00\x04\x05", 6), 48),
                 QList<QRgb> { qRgb(1, 2, 3) });
    }

    void exampleLayout()
    {
        // The default box stays on, so there are 50 boxes: box 0 is the default box, boxes 1 to 48
        // are the colour cells and box 49 is the other box.
        LayoutOptions options;
        options.colours = 48;
        options.customColours = false;
        const Layout layout = layOut(options);
        QCOMPARE(layout.size, QSize(128, 137));
        QCOMPARE(layout.boxes.size(), qsizetype(50));
        QCOMPARE(layout.other, 49);
        // Box 49 spans the popup's width below the grid, and its caption sits inside it, inset by
        // 4 at each side.
        QCOMPARE(layout.boxes.at(49).outer, (Edges { 4, 119, 124, 134 }));
        QCOMPARE(layout.otherCaption, (Edges { 8, 119, 120, 130 }));
        QCOMPARE(layout.boxes.at(0).outer, (Edges { 4, 4, 124, 19 }));
        // The default box's inner area is inset by 2 at the left and right, 1 at the top and 2 at
        // the bottom.
        QCOMPARE(layout.boxes.at(0).inner, (Edges { 6, 5, 122, 17 }));
        // Cells are 15 pixels square and step by 15, so 8 columns from x 4 and 6 rows from y 24
        // hold 48; the last, box 48, starts at 4 + 7 * 15 = 109 and 24 + 5 * 15 = 99.
        QCOMPARE(layout.boxes.at(1).outer, (Edges { 4, 24, 19, 39 }));
        QCOMPARE(layout.boxes.at(1).inner, (Edges { 6, 26, 17, 37 }));
        QCOMPARE(layout.boxes.at(48).outer, (Edges { 109, 99, 124, 114 }));
        QCOMPARE(layout.boxes.at(48).colour, qRgb(64, 0, 64));
        // One separator lies between the default box (bottom 19) and the grid (top 24), the other
        // between the grid (bottom 114) and the other box (top 119).
        QCOMPARE(layout.separators, (QList<int> { 22, 117 }));
    }

    // Each row lays out a popup from the colour count and the default-box and custom-colour
    // options, then expects the box under a point, or -1 where there is none.
    void hitTest_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<bool>("defaultBox");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("box");
        QTest::newRow("default box") << 48 << true << false << QPoint(4, 4) << 0;
        QTest::newRow("first cell") << 48 << true << false << QPoint(4, 24) << 1;
        QTest::newRow("last cell") << 48 << true << false << QPoint(123, 113) << 48;
        // x 124 is the right edge of the last cell in the row and lies outside it, while x 123 is
        // inside.
        QTest::newRow("right edge is outside") << 48 << true << false << QPoint(124, 113) << -1;
        QTest::newRow("between default and grid") << 48 << true << false << QPoint(50, 21) << -1;
        QTest::newRow("other box") << 48 << true << false << QPoint(60, 125) << 49;
        // Without the default box the grid moves up to y 4, and (100, 18) falls in column (100 -
        // 4) / 15 = 6 of the first row, which is box 7.
        QTest::newRow("no default: grid at 4") << 48 << false << false << QPoint(4, 4) << 1;
        QTest::newRow("no default: never box 0") << 48 << false << false << QPoint(100, 18) << 7;
        QTest::newRow("gap between cells") << 16 << true << true << QPoint(24, 30) << -1;
        // With 16 palette cells, boxes 17 to 32 are the 16 custom colours.
        QTest::newRow("custom colour 0") << 16 << true << true << QPoint(4, 117) << 17;
        QTest::newRow("custom colour 15") << 16 << true << true << QPoint(84, 130) << 32;
        // In the 2-colour layout the last custom box, 18, starts at x 67 and y 60; this point is 8
        // pixels in from both of those starts.
        QTest::newRow("two colours, last custom")
            << 2 << true << true << QPoint(4 + 7 * 9 + 8, 51 + 9 + 8) << 18;
    }

    void hitTest()
    {
        QFETCH(int, colours);
        QFETCH(bool, defaultBox);
        QFETCH(bool, custom);
        QFETCH(QPoint, point);
        LayoutOptions options;
        options.colours = colours;
        options.defaultBox = defaultBox;
        options.customColours = custom;
        QTEST(boxAt(layOut(options), point), "box");
    }

    void otherLayouts()
    {
        LayoutOptions options;
        options.colours = 2;
        Layout layout = layOut(options);
        // Two cells are 42 wide: raised to 76, so custom cells are 9 apart.
        QCOMPARE(layout.firstCustom, 3);
        QCOMPARE(layout.boxes.at(3).outer, (Edges { 4, 51, 13, 60 }));
        QCOMPARE(layout.boxes.at(18).outer, (Edges { 67, 60, 76, 69 }));
        QCOMPARE(layout.boxes.at(19).outer, (Edges { 4, 74, 76, 89 }));
        // The width is the raised inner width of 72 plus a margin of 4 at each side.
        QCOMPARE(layout.size, QSize(80, 94));

        options.colours = 256;
        options.customColours = false;
        options.defaultBox = false;
        layout = layOut(options);
        // With 256 colours the cells are 12 pixels in 16 columns, so box 256 starts at 4 + 15 * 12
        // = 184 in both directions.
        QCOMPARE(layout.boxes.at(256).outer, (Edges { 184, 184, 196, 196 }));
        QCOMPARE(layout.size, QSize(200, 219));
        // Without the default box, only the separator above the other box is left.
        QCOMPARE(layout.separators, (QList<int> { 199 }));

        options.colours = 7; // not offered: no cells, still a usable popup
        layout = layOut(options);
        // Only the default box and the other box remain, and the width still reaches its minimum
        // of 80.
        QCOMPARE(layout.paletteCount, 0);
        QCOMPARE(layout.boxes.size(), qsizetype(2));
        QVERIFY(layout.size.width() >= 80);
    }

    // Each row places a 128 by 137 popup for a control on an 800 by 600 screen; the expected point
    // is the popup's top-left corner.
    void placement_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QPoint>("expected");
        const QSize popup(128, 137);
        QTest::newRow("below, left-aligned") << QRect(100, 100, 60, 21) << QPoint(100, 121);
        // The control's bottom is 463, and 463 + 137 = 600 is exactly the screen's bottom, so the
        // popup still goes below.
        QTest::newRow("just fits below") << QRect(100, 442, 60, 21) << QPoint(100, 463);
        // One pixel lower the popup would end at 601, so it goes above: 443 - 137 = 306.
        QTest::newRow("near the bottom: above") << QRect(100, 443, 60, 21) << QPoint(100, 306);
        // A control wider than the popup lines up the right edges: 100 + 200 - 128 = 172.
        QTest::newRow("wider control: right-aligned")
            << QRect(100, 100, 200, 21) << QPoint(172, 121);
        // Right alignment would give 772, so the popup is pulled back to 800 - 128 = 672.
        QTest::newRow("wider control past the right edge")
            << QRect(700, 100, 200, 21) << QPoint(672, 121);
        QTest::newRow("near the right edge") << QRect(760, 100, 30, 21) << QPoint(672, 121);
        // A control partly off the left edge gives x 0.
        QTest::newRow("left of the screen") << QRect(-20, 100, 30, 21) << QPoint(0, 121);
        // Both limits apply: the popup goes above at 580 - 137 = 443 and is pulled in to x 672.
        QTest::newRow("bottom right corner") << QRect(770, 580, 30, 20) << QPoint(672, 443);
    }

    void placement()
    {
        QFETCH(QRect, control);
        QTEST(popupPosition(control, QSize(128, 137), QRect(0, 0, 800, 600)), "expected");
    }
};

QTEST_MAIN(TestPrismelParts)
#include "tst_prismelparts.moc"
