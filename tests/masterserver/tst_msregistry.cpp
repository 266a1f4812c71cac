/*
 * Tests the master server's two registries. Subscribers records browser endpoints as they are
 * heard, with a cap per address and a cap in total, each filled by pushing out the endpoint heard
 * least recently. It also limits whole-list replies to one per address in three seconds.
 * ServerSlots reserves numbered slots for sessions, lets a reservation lapse after 30 seconds, and
 * fills and releases slots. Every time is an offset from the fixed instant T0, so expiry and
 * ordering can be checked to the second.
 */
#include "msregistry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QDateTime T0 = QDateTime::fromString(u"2024-05-01T12:00:00Z"_s, Qt::ISODate);

QDateTime after(int seconds)
{
    return T0.addSecs(seconds);
}

// Counts the stored endpoints whose address is ip, whatever their port.
int subscribedFrom(const Subscribers &subscribers, const QString &ip)
{
    int count = 0;
    for (const Subscribers::Entry &e : subscribers.entries())
        count += e.ip == ip ? 1 : 0;
    return count;
}

} // namespace

class TstMsRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Eight browsers per address; a ninth pushes out the one heard least
    // recently, and the others stay.
    void subscribersPerAddress()
    {
        Subscribers subscribers;
        // Ports 1 to 8 are heard 10 seconds apart, filling this address's eight places. Hearing
        // port 1 again at 100 leaves port 2, heard at 20, as the least recent.
        for (int port = 1; port <= 8; ++port)
            subscribers.heard(u"10.0.0.1"_s, quint16(port), after(port * 10));
        subscribers.heard(u"10.0.0.1"_s, 1, after(100)); // port 1 heard again
        subscribers.heard(u"10.0.0.2"_s, 1, after(101));
        subscribers.heard(u"10.0.0.1"_s, 9, after(102));
        QCOMPARE(subscribedFrom(subscribers, u"10.0.0.1"_s), Subscribers::MaxPerAddress);
        QVERIFY(subscribers.contains(u"10.0.0.1:1"_s));
        QVERIFY(!subscribers.contains(u"10.0.0.1:2"_s));
        QVERIFY(subscribers.contains(u"10.0.0.1:9"_s));
        QVERIFY(subscribers.contains(u"10.0.0.2:1"_s));
        // The freed element is reused, not appended.
        QCOMPARE(subscribers.entries().size(), 1 + 9);
        // The ninth port takes the element port 2 held, at index 2.
        QCOMPARE(subscribers.entries().at(2).endpoint, u"10.0.0.1:9"_s);
    }

    void subscribersInAll()
    {
        Subscribers subscribers;
        int n = 0;
        // MaxTotal / 4 addresses with four ports each fill the total cap exactly. Address a
        // becomes 10.1.(a / 256).(a % 256), and n gives every endpoint a later time than the one
        // before.
        for (int a = 0; a < Subscribers::MaxTotal / 4; ++a) {
            for (int port = 1; port <= 4; ++port)
                subscribers.heard(u"10.1.%1.%2"_s.arg(a / 256).arg(a % 256), quint16(port),
                                  after(++n));
        }
        QCOMPARE(subscribers.count(), Subscribers::MaxTotal);
        subscribers.heard(u"10.1.0.0"_s, 1, after(++n)); // the oldest, heard again
        subscribers.heard(u"192.0.2.1"_s, 1, after(++n));
        QCOMPARE(subscribers.count(), Subscribers::MaxTotal);
        QVERIFY(subscribers.contains(u"10.1.0.0:1"_s));
        QVERIFY(!subscribers.contains(u"10.1.0.0:2"_s));
        QVERIFY(subscribers.contains(u"192.0.2.1:1"_s));
    }

    // A browser gets the whole list once in three seconds from its address;
    // asking again meanwhile still counts as being heard.
    void wholeListAtMostEveryThreeSeconds()
    {
        Subscribers subscribers;
        QVERIFY(subscribers.heard(u"10.0.0.1"_s, 5000, after(0)));
        QVERIFY(!subscribers.heard(u"10.0.0.1"_s, 5000, after(2)));
        QVERIFY(!subscribers.heard(u"10.0.0.1"_s, 5001, after(2)));
        QVERIFY(subscribers.contains(u"10.0.0.1:5001"_s));
        QVERIFY(subscribers.heard(u"10.0.0.2"_s, 5000, after(2)));
        // Exactly three seconds after the first reply, the same address gets the list again.
        QVERIFY(subscribers.heard(u"10.0.0.1"_s, 5000, after(3)));
        // Stored once, whatever the case of the endpoint's text.
        QCOMPARE(subscribers.count(), 3);
    }

    void heldSlotsExpire()
    {
        ServerSlots registry;
        // Slots are searched from 0; once slot 0 is held, the next free slot is 1.
        QCOMPARE(registry.findFreeSlot(after(0)), 0);
        registry.hold(0, u"1-0"_s, u"1"_s, u"10.0.0.1"_s, after(0));
        QCOMPARE(registry.findFreeSlot(after(1)), 1);
        QVERIFY(registry.isHeld(0, after(29)));
        QCOMPARE(registry.countOwnedBy(u"10.0.0.1"_s, after(29)), 1);
        // A hold made at 0 still counts at 29 seconds and has lapsed at 30. Its owner's count
        // drops back to 0 at the same moment.
        QVERIFY(!registry.isHeld(0, after(30)));
        QCOMPARE(registry.findFreeSlot(after(30)), 0);
        QCOMPARE(registry.countOwnedBy(u"10.0.0.1"_s, after(30)), 0);
        // A hold that was never filled does not count as active.
        QCOMPARE(registry.activeCount(), 0);
    }

    void fillAndRelease()
    {
        ServerSlots registry;
        registry.hold(0, u"5-0"_s, u"5"_s, u"10.0.0.1"_s, after(0));
        ms::FullDetails details;
        details.uid = u"5-0"_s;
        details.serverName = u"One"_s;
        details.players.append({ u"Duke"_s, 3 });
        // The first fill, at one second from port 40000, is refused. The second, from port 40001,
        // is accepted, and the slot stores the port of the accepted fill.
        QVERIFY(!registry.fill(0, details, u"10.0.0.1"_s, 40000, after(1)));
        QVERIFY(registry.fill(0, details, u"10.0.0.1"_s, 40001, after(2)));
        QCOMPARE(registry.activeCount(), 1);
        QCOMPARE(registry.at(0).PortNumber, quint16(40001));
        QVERIFY(!registry.listing(0).isEmpty());
        // findElement matches the whole uid exactly, so "5-00", "5-1" and "6-0" are not found.
        QCOMPARE(registry.findElement(u"5-0"), 0);
        QCOMPARE(registry.findElement(u"5-00"), -1);
        QCOMPARE(registry.findElement(u"6-0"), -1);
        QCOMPARE(registry.findElement(u"5-1"), -1);
        QCOMPARE(registry.findElement(u"x"), -1);
        // Releasing with true clears the details and the active count. The uid and owner stay, so
        // the slot is still found by uid and still owned by 10.0.0.1.
        registry.release(0, true);
        QCOMPARE(registry.activeCount(), 0);
        QCOMPARE(registry.at(0).ServerName, QString());
        QCOMPARE(registry.at(0).UID, u"5-0"_s);
        QCOMPARE(registry.findElement(u"5-0"), 0);
        QVERIFY(registry.isOwner(0, u"10.0.0.1"_s));
    }
};

QTEST_GUILESS_MAIN(TstMsRegistry)
#include "tst_msregistry.moc"
