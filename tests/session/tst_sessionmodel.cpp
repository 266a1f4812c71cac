/*
 * Checks the session player table helpers against eight-slot tables: choosing a free slot,
 * counting players, clearing a session's players, building the player list string and building
 * each player's peer address list. Most cases build their table with tableWithActive, so every
 * active slot n carries name "Pn" and location "n*10", which makes expected strings easy to
 * derive. Each _data method fills rows whose columns the test of the same name fetches and
 * compares.
 */
#include "separators.h"
#include "sessionmodel.h"
#include "sessionplayers.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSessionModel : public QObject
{
    Q_OBJECT

private:
    // Returns an eight-slot table where only the listed slots are active; for {3}, slot 3 gets
    // name "P3" and location "30". A duplicate slot repeats the same writes.
    static PlayerTable tableWithActive(const QList<int> &active)
    {
        PlayerTable table;
        table.reset(8);
        for (int slot : active) {
            table[slot].IsActive = true;
            table[slot].PlayerName = u"P"_s + QString::number(slot);
            table[slot].Location = QString::number(slot * 10);
        }
        return table;
    }

private slots:
    // Rows give the active slots, the held slots and the slot FindFreeSlot must return; 0 means
    // nothing is free, as the rows with all eight slots active or held show.
    void findFreeSlot_data()
    {
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<int>("slot");
        QTest::newRow("empty session") << QList<int> { 0 } << QList<int> {} << 1;
        QTest::newRow("gap at 2") << QList<int> { 0, 1, 3 } << QList<int> {} << 2;
        QTest::newRow("all taken") << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 } << QList<int> {} << 0;
        // With slot 0 inactive the answer is still 1, so slot 0 is never returned as free.
        QTest::newRow("slot 0 never offered") << QList<int> {} << QList<int> {} << 1;
        // Slot 2 is the first inactive slot but is held, so the answer moves on to 3.
        QTest::newRow("offered slot is held") << QList<int> { 0, 1 } << QList<int> { 2 } << 3;
        QTest::newRow("held and active fill all")
            << QList<int> { 0, 1, 2, 3 } << QList<int> { 4, 5, 6, 7 } << 0;
    }
    void findFreeSlot()
    {
        QFETCH(QList<int>, active);
        QFETCH(QList<int>, held);
        QFETCH(int, slot);
        // Each held index sets one bit; an index of 8 or more would make std::bitset::set throw
        // std::out_of_range.
        std::bitset<8> heldSlots;
        for (int h : held)
            heldSlots.set(std::size_t(h));
        QCOMPARE(FindFreeSlot(tableWithActive(active), heldSlots), slot);
    }

    void findFreeSlotOnShortTable()
    {
        // Untouched slots read as free and inactive.
        PlayerTable table;
        table.reset(1);
        table[0].IsActive = true;
        // The one-argument call takes no held slots; slot 1 lies past the one-slot table yet comes
        // back as free.
        QCOMPARE(FindFreeSlot(table), 1);
        QCOMPARE(CountPlayers(table), 1);
    }

    void countPlayers()
    {
        QCOMPARE(CountPlayers(tableWithActive({ 0 })), 1);
        // The host always counts, active or not.
        QCOMPARE(CountPlayers(tableWithActive({})), 1);
        // Three active slots count 3; the gaps between them do not matter.
        QCOMPARE(CountPlayers(tableWithActive({ 0, 2, 5 })), 3);
    }

    // FullName is set on slot 4 first to show that the reset clears activity and names of slots 1
    // to 7, keeps slot 0 as it was, and leaves FullName alone.
    void resetSessionPlayers()
    {
        PlayerTable table = tableWithActive({ 0, 1, 4 });
        table[4].FullName = u"Kept"_s;
        ResetSessionPlayers(table);
        QVERIFY(table.at(0).IsActive);
        QCOMPARE(table.at(0).PlayerName, u"P0"_s);
        for (int slot = 1; slot < 8; ++slot) {
            QVERIFY(!table.at(slot).IsActive);
            QVERIFY(table.at(slot).PlayerName.isEmpty());
        }
        QCOMPARE(table.at(4).FullName, u"Kept"_s);
    }

    void playerList()
    {
        const QString sub = sep::SubSep;
        // With nobody active the list is a null QString, not a lone separator.
        QCOMPARE(GetPlayerList(tableWithActive({}), sub), QString());
        // A single player: no list separator at all.
        QCOMPARE(GetPlayerList(tableWithActive({ 0 }), sub), u"P0"_s + sub + u"0"_s);
        // Slots given as {3, 0} still come out P0 before P3, so order follows the slots; name and
        // location are joined by the given separator, players by sep::ListSep.
        QCOMPARE(GetPlayerList(tableWithActive({ 3, 0 }), u"-"_s),
                 u"P0-0"_s + sep::ListSep + u"P3-30"_s);
    }

    // Each player's peer list; players are "slot address port local-address
    // local-port", lists "slot=list".
    void sortIPs_data()
    {
        QTest::addColumn<QStringList>("players");
        QTest::addColumn<QStringList>("lists");
        // Slots SortIPs returns as left out. In the last row slot 3's address holds '%', the
        // separator of the lists, and slot 4's port 99999 is above 65535, so both are missing from
        // every other list yet still get a list of their own.
        QTest::addColumn<QList<int>>("leftOut");
        // With no other player, the host's IPArray keeps the "old" value set before the call.
        QTest::newRow("host alone keeps its former list")
            << QStringList { u"0 1.1.1.1 23513 0.0.0.0 23513"_s } << QStringList { u"0=old"_s }
            << QList<int> {};
        QTest::newRow("two behind one address, one elsewhere")
            << QStringList { u"0 1.1.1.1 23513 192.168.0.2 23513"_s,
                             u"1 1.1.1.1 23514 192.168.0.3 23600"_s,
                             u"2 2.2.2.2 23513 0.0.0.0 23513"_s }
            << QStringList { u"0=192.168.0.3:23600%2.2.2.2:23513"_s,
                             u"1=192.168.0.2:23513%2.2.2.2:23513"_s,
                             u"2=1.1.1.1:23513%1.1.1.1:23514"_s }
            << QList<int> {};
        QTest::newRow("Internet players by their public address")
            << QStringList { u"0 1.1.1.1 23513 0.0.0.0 23513"_s, u"1 1.1.1.1 23514 0.0.0.0 23600"_s,
                             u"2 2.2.2.2 23513 2.2.2.2 23999"_s }
            << QStringList { u"0=1.1.1.1:23514%2.2.2.2:23513"_s, u"1=1.1.1.1:23513%2.2.2.2:23513"_s,
                             u"2=1.1.1.1:23513%1.1.1.1:23514"_s }
            << QList<int> {};
        // Players given out of order still appear in slot order in every list.
        QTest::newRow("slots 0, 2 and 5 in slot order")
            << QStringList { u"5 5.5.5.5 5 0.0.0.0 0"_s, u"0 1.1.1.1 1 0.0.0.0 0"_s,
                             u"2 2.2.2.2 2 0.0.0.0 0"_s }
            << QStringList { u"0=2.2.2.2:2%5.5.5.5:5"_s, u"2=1.1.1.1:1%5.5.5.5:5"_s,
                             u"5=1.1.1.1:1%2.2.2.2:2"_s }
            << QList<int> {};
        // One bad item would make every client refuse its start.
        QTest::newRow("a player without a game address is left out")
            << QStringList { u"0 1.1.1.1 23513 0.0.0.0 0"_s, u"1 2.2.2.2 23513 0.0.0.0 0"_s,
                             u"3 evil%6.6.6.6 1 0.0.0.0 0"_s, u"4 4.4.4.4 99999 0.0.0.0 0"_s }
            << QStringList { u"0=2.2.2.2:23513"_s, u"1=1.1.1.1:23513"_s,
                             u"3=1.1.1.1:23513%2.2.2.2:23513"_s,
                             u"4=1.1.1.1:23513%2.2.2.2:23513"_s }
            << QList<int> { 3, 4 };
    }
    void sortIPs()
    {
        QFETCH(QStringList, players);
        QFETCH(QStringList, lists);
        QFETCH(QList<int>, leftOut);
        PlayerTable table;
        table.reset(8);
        for (int slot = 0; slot < 8; ++slot)
            table[slot].IPArray = u"old"_s;
        for (const QString &line : players) {
            // A player line splits on spaces into slot, public address, port, local address and
            // local port.
            const QStringList parts = line.split(u' ');
            SessionPlayers &player = table[parts.at(0).toInt()];
            player.IsActive = true;
            player.IPAddress = parts.at(1);
            player.PortNumber = parts.at(2);
            player.LocalIP = parts.at(3);
            player.LocalPortNumber = parts.at(4);
        }
        QCOMPARE(SortIPs(table), leftOut);
        for (const QString &list : lists) {
            // Only the first character is read as the slot, so expected lists cover slots 0 to 9;
            // mid(2) skips the "n=" prefix.
            const int slot = list.left(1).toInt();
            QCOMPARE(table.at(slot).IPArray, list.mid(2));
        }
        QCOMPARE(table.at(7).IPArray, u"old"_s);
    }
};

QTEST_GUILESS_MAIN(TestSessionModel)
#include "tst_sessionmodel.moc"
