/*
 * Tests the UDP side of the master service: sessions ask for a slot with ReqHost, fill it with
 * FullDetails and answer keep-alives, while browsers ask for the list and stay subscribed to later
 * pushes. Each test builds a Fixture whose fake directory answers registration and whose TestClock
 * is moved by hand, so slot holds, the keep-alive minute count and the interval between list
 * requests are checked without waiting. Datagrams are sent from Peer sockets on chosen local
 * addresses, and results are read from the replies, the slot records and the recorded log.
 */
#include "directoryreporter.h"
#include "mastertestpeers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mastertest;

namespace {

// Field separator, used to build hand-made datagrams for raw.
const QString L = sep::ListSep;

// A clock that tests move by hand.
struct TestClock
{
    // Starts half a minute past a minute boundary, which the keep-alive tests count from.
    QDateTime now = QDateTime::fromString(u"2024-05-01T12:00:30"_s, Qt::ISODate);
    MasterService::Clock function()
    {
        // The lambda keeps this, so the clock must outlive the service; the fixture declares it
        // before the service, which is therefore destroyed first.
        return [this] { return now; };
    }
};

// A running service with a hand-moved clock, and its log.
struct Fixture
{
    FakeDirectory directory;
    TestClock clock;
    MasterService service;
    LogRecorder log { service };

    // Set before any start so that every time the service reads comes from the test clock.
    Fixture() { service.setClock(clock.function()); }
    quint16 port() const { return quint16(service.ListenPort()); }

    // A session that registered: its UID.
    QString registerSession(Peer &session, const ms::FullDetails &details)
    {
        // Follows the two steps a session takes: ReqHost for a slot, whose UID is field 2 of the
        // ReqHostOk answer, then FullDetails carrying that UID. The UID in details is always
        // replaced, so callers pass an empty one. Returns an empty string on no answer, a
        // different answer, or a slot that does not become active within qWaitFor's default time.
        session.send(ms::Command::ReqHost);
        const auto ok = session.await();
        if (!ok || ok->command != ms::Command::ReqHostOk)
            return {};
        ms::FullDetails sent = details;
        sent.uid = ok->field(2);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sent));
        if (!QTest::qWaitFor([&] {
                const int slot = service.servers().findElement(sent.uid);
                return slot >= 0 && service.servers().at(slot).IsActive;
            }))
            return {};
        return sent.uid;
    }
};

QByteArray raw(const QString &text)
{
    return wire::toBytes(text);
}

// Field 0 holds the security text and field 1 the command word, so this gives the commands in the
// order received.
QStringList commandsOf(const QList<ms::Received> &datagrams)
{
    QStringList words;
    for (const ms::Received &d : datagrams)
        words.append(d.field(1));
    return words;
}

} // namespace

class TstMasterService : public QObject
{
    Q_OBJECT

private slots:
    void registrationUpdatesAndBrowsers()
    {
        Fixture f;
        QVERIFY(start(f.service));
        QCOMPARE(f.service.MyLobbyID(), 27);
        QVERIFY(f.log.has(u"Master Server Service Started."_s));

        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        // ReqList is answered and logged even with no server to send.
        QTRY_VERIFY(f.log.has(u"Sent server list to ^4"_s + browser.endpoint() + u'.'));
        // No server yet: nothing is sent, but the browser is subscribed.
        QVERIFY(!browser.await(200));
        QVERIFY(f.service.subscribers().contains(browser.endpoint()));

        Peer session(f.port());
        session.send(ms::Command::ReqHost);
        const auto ok = session.await();
        QVERIFY(ok);
        // The reply is the security text, reqhostok, the UID and the lobby id; the UID joins lobby
        // id 27 and slot 0.
        QCOMPARE(ok->fields,
                 (QStringList { ms::SecurityText.toString(), u"reqhostok"_s, u"27-0"_s, u"27"_s }));
        QVERIFY(f.log.has(u"^4"_s + session.endpoint() + u"^1 authorising..."_s));
        // A reserved slot is not active until details arrive.
        QCOMPARE(f.service.servers().activeCount(), 0);

        QSignalSpy count(&f.service, &MasterService::serverCountChanged);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(u"27-0"_s)));
        // The subscribed browser gets the new server as soon as the session's first details
        // arrive, with name, port and players as sent.
        const auto pushed = browser.await();
        QVERIFY(pushed);
        QCOMPARE(pushed->command, ms::Command::Server);
        const ms::ServerListing listing = ms::parseServer(pushed->fields);
        QCOMPARE(listing.uid, u"27-0"_s);
        QCOMPARE(listing.lobbyId, u"27"_s);
        QCOMPARE(listing.serverName, u"Duke's Place"_s);
        QCOMPARE(listing.ipAddress, u"127.0.0.1"_s);
        QCOMPARE(listing.portNumber, u"8501"_s);
        QCOMPARE(listing.players, u"1/8"_s);
        QCOMPARE(listing.entries.size(), 1);
        QCOMPARE(listing.entries.first().name, u"Player0"_s);
        QVERIFY(f.log.has(u"^4"_s + session.endpoint() + u"^1 added."_s));
        // One change of the active count, from 0 to 1.
        QCOMPARE(count.size(), 1);
        QCOMPARE(count.first().first().toInt(), 1);
        // The record remembers where the session's details came from.
        QCOMPARE(f.service.servers().at(0).PortNumber, session.port());

        // An update replaces the record and goes to every subscriber.
        Peer secondBrowser(f.port(), QHostAddress(u"127.0.0.2"_s));
        // A second browser on another address gets the one listed server in reply.
        secondBrowser.send(ms::Command::ReqList);
        QCOMPARE(commandsOf(secondBrowser.awaitAll()), QStringList { u"server"_s });
        session.send(ms::Command::FullDetails,
                     ms::fullDetailsArguments(sessionDetails(u"27-0"_s, u"Renamed"_s, 3)));
        for (Peer *b : { &browser, &secondBrowser }) {
            const auto update = b->await();
            QVERIFY(update);
            QCOMPARE(ms::parseServer(update->fields).serverName, u"Renamed"_s);
            QCOMPARE(ms::parseServer(update->fields).entries.size(), 3);
        }
        QVERIFY(f.log.has(u"^4"_s + session.endpoint()
                          + u"^1 details updated. Sending out updates."_s));
        QCOMPARE(f.service.servers().activeCount(), 1);

        // Leaving: every subscriber hears "remove".
        session.send(ms::Command::ReqClose, { u"27-0"_s });
        for (Peer *b : { &browser, &secondBrowser }) {
            const auto removed = b->await();
            QVERIFY(removed);
            QCOMPARE(removed->fields.mid(1), (QStringList { u"remove"_s, u"27-0"_s }));
        }
        QVERIFY(f.log.has(u"^4"_s + session.endpoint() + u"^1 dropped."_s));
        QCOMPARE(f.service.servers().activeCount(), 0);
        // Closing empties the record but keeps the slot: at(0) still exists.
        QCOMPARE(f.service.servers().at(0).ServerName, QString());
    }

    // Details of 17 fields or fewer ask for them again and change nothing.
    void resendForShortDetails()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer session(f.port());
        const QString uid = f.registerSession(session, sessionDetails({}));
        QVERIFY(!uid.isEmpty());
        f.log.clear();
        QStringList arguments = ms::fullDetailsArguments(sessionDetails(uid, u"Other"_s));
        arguments = arguments.mid(0, 15); // fields 2 to 16: 17 fields in all
        session.send(ms::Command::FullDetails, arguments);
        const auto resend = session.await();
        QVERIFY(resend);
        QCOMPARE(resend->fields.mid(1), (QStringList { u"resend"_s, u"fulldetails"_s }));
        QCOMPARE(f.service.servers().at(0).ServerName, u"Duke's Place"_s);
        // Such a short request leaves no log line either.
        QVERIFY(f.log.texts().isEmpty());
    }

    void rejectedDatagrams_data()
    {
        // logged holds the end of the expected log line; "." stands for the unknown-packet line,
        // and an empty value for no line at all.
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("logged");
        const QString S = ms::SecurityText.toString();
        QTest::newRow("only the security text") << raw(S) << u"^1 is corrupted."_s;
        // The first field is not the security text.
        QTest::newRow("wrong security text")
            << raw(u"QT407213"_s + L + u"reqlist"_s) << u"^1 is corrupted."_s;
        // 2100 extra characters carry the datagram past the 2048-byte limit.
        QTest::newRow("over 2048 bytes")
            << raw(S + L + u"reqlist"_s + L + QString(2100, u'x')) << u"^1 is corrupted."_s;
        // A control character inside the command word.
        QTest::newRow("stray separator character")
            << raw(S + L + u"reqlist\x0e"_s) << u"^1 is corrupted."_s;
        QTest::newRow("unknown command") << raw(S + L + u"hello"_s) << u"."_s;
        // server is a word the service sends to browsers; it is not accepted from them.
        QTest::newRow("a browser's word") << raw(S + L + u"server"_s) << u"."_s;
        // An empty datagram is dropped without a log line.
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void rejectedDatagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, logged);
        Fixture f;
        QVERIFY(start(f.service));
        f.log.clear();
        Peer peer(f.port());
        peer.sendRaw(datagram);
        // A known datagram after it shows that the first has been handled.
        peer.send(ms::Command::ReqDetails);
        // ReqDetails adds no log line here: the counts below leave room only for the rejection
        // line and the list line, so an empty logged value expects one line and any other two.
        peer.send(ms::Command::ReqList);
        QTRY_VERIFY(f.log.has(u"Sent server list to ^4"_s + peer.endpoint() + u'.'));
        const QString from = u"^4"_s + peer.endpoint();
        if (logged.isEmpty())
            QCOMPARE(f.log.texts().size(), 1);
        else if (logged == u".")
            QCOMPARE(f.log.texts().first(), u"Unknown packet received from "_s + from + u'.');
        else
            QCOMPARE(f.log.texts().first(), u"Packet received from "_s + from + logged);
        QCOMPARE(f.log.texts().size(), logged.isEmpty() ? 1 : 2);
    }

    // Command words in any case; the same browser port is stored once, a
    // new port again, and both get every push.
    void subscribersFromOneBrowser()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer session(f.port());
        QVERIFY(!f.registerSession(session, sessionDetails({})).isEmpty());

        Peer browser(f.port());
        // The command word in capitals is still read as reqlist.
        browser.sendRaw(raw(ms::SecurityText.toString() + L + u"REQLIST"_s));
        QCOMPARE(commandsOf(browser.awaitAll()), QStringList { u"server"_s });
        browser.send(ms::Command::ReqList); // within 3 s: subscribed, no list
        QVERIFY(!browser.await(300));
        // A second socket on the same address has another port, so it is a second subscriber.
        Peer samePlace(f.port());
        samePlace.send(ms::Command::ReqList);
        QVERIFY(!samePlace.await(300));
        QCOMPARE(f.service.subscribers().count(), 2);

        // After 3 s the same browser gets the list again, and its entry is not added twice.
        f.clock.now = f.clock.now.addSecs(3);
        browser.send(ms::Command::ReqList);
        QCOMPARE(commandsOf(browser.awaitAll()), QStringList { u"server"_s });
        QCOMPARE(f.service.subscribers().count(), 2);

        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(u"27-0"_s)));
        QVERIFY(browser.await());
        QVERIFY(samePlace.await());
    }

    void keepAliveAndInactivity()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer answering(f.port());
        Peer silent(f.port());
        const QString answeringUid = f.registerSession(answering, sessionDetails({}));
        const QString silentUid = f.registerSession(silent, sessionDetails({}, u"Silent"_s));
        QCOMPARE(f.service.servers().activeCount(), 2);
        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        QCOMPARE(browser.awaitAll().size(), 2);

        // Three minute boundaries later both are still listed.
        f.clock.now = f.clock.now.addSecs(3 * 60);
        // From the 30-second start, adding three minutes crosses three boundaries, which is not
        // yet enough.
        f.service.CheckKA();
        QCOMPARE(f.service.servers().activeCount(), 2);

        // Each active session gets a ka datagram.
        f.service.SendKeepAlivePacket();
        for (Peer *session : { &answering, &silent }) {
            const auto ka = session->await();
            QVERIFY(ka);
            QCOMPARE(ka->fields.mid(1), QStringList { u"ka"_s });
        }
        answering.send(ms::Command::Ka, { answeringUid });
        // A keep-alive answer from somewhere else refreshes nothing.
        Peer stranger(f.port(), QHostAddress(u"127.0.0.2"_s));
        stranger.send(ms::Command::Ka, { silentUid });
        // Slot 0 is the answering session: its LastKA is set to the current test time.
        QTRY_COMPARE(f.service.servers().at(0).LastKA, f.clock.now);

        // A fourth boundary for the silent session, whose keep-alive was never refreshed: it is
        // told noactivity, browsers are told remove, and the answering session, refreshed a minute
        // ago, gets nothing.
        f.clock.now = f.clock.now.addSecs(60);
        f.service.CheckKA();
        const auto gone = silent.await();
        QVERIFY(gone);
        QCOMPARE(gone->fields.mid(1), QStringList { u"noactivity"_s });
        const auto removed = browser.await();
        QVERIFY(removed);
        QCOMPARE(removed->fields.mid(1), (QStringList { u"remove"_s, silentUid }));
        QVERIFY(f.log.has(u"Server ^4"_s + silent.endpoint() + u"^1 removed due to inactivity."_s));
        QCOMPARE(f.service.servers().activeCount(), 1);
        QVERIFY(!answering.await(200));

        // Details for the freed slot make it active again.
        f.log.clear();
        // The slot keeps the silent session's UID, so its details make the slot active again.
        silent.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(silentUid)));
        QTRY_COMPARE(f.service.servers().activeCount(), 2);
        QVERIFY(f.log.has(u"^4"_s + silent.endpoint() + u"^1 added."_s));
    }

    // The minute count uses the clock's minute changes, not elapsed time.
    void inactivityCountsMinuteBoundaries()
    {
        // Worked case: from 12:00:59 to 12:04:00 the minute changes at 12:01, 12:02, 12:03 and
        // 12:04, four in all, so the session is removed although fewer than four minutes passed.
        Fixture f;
        f.clock.now = QDateTime::fromString(u"2024-05-01T12:00:59"_s, Qt::ISODate);
        QVERIFY(start(f.service));
        Peer session(f.port());
        QVERIFY(!f.registerSession(session, sessionDetails({})).isEmpty());
        f.clock.now = QDateTime::fromString(u"2024-05-01T12:04:00"_s, Qt::ISODate);
        f.service.CheckKA(); // 3 min 1 s, but four boundaries
        QCOMPARE(f.service.servers().activeCount(), 0);
    }

    void stopTellsEveryoneAndStartsAfresh()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer session(f.port());
        QCOMPARE(f.registerSession(session, sessionDetails({})), u"27-0"_s);
        Peer second(f.port());
        QCOMPARE(f.registerSession(second, sessionDetails({})), u"27-1"_s);
        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        QCOMPARE(browser.awaitAll().size(), 2);

        // Stop tells each session disconnect and each browser msended with the lobby id, and sends
        // destroy to the directory.
        QVERIFY(stop(f.service));
        QCOMPARE(session.await()->fields.mid(1), QStringList { u"disconnect"_s });
        QCOMPARE(second.await()->fields.mid(1), QStringList { u"disconnect"_s });
        QCOMPARE(browser.await()->fields.mid(1), (QStringList { u"msended"_s, u"27"_s }));
        QVERIFY(!f.service.ServiceRunning());
        QVERIFY(f.log.has(u"Master Server Service Stopped."_s));
        QVERIFY(f.log.has(u"Successfully informed VE.zuz."_s));
        QCOMPARE(f.directory.modes().last(), u"destroy"_s);
        // Two slots before, one after: the list shrinks but is not emptied.
        QCOMPARE(f.service.servers().size(), 1);

        // The identifier stays, and slot 0 is handed out again.
        QVERIFY(start(f.service));
        // The kept identifier makes the start an update rather than a create.
        QCOMPARE(f.directory.modes().last(), u"update"_s);
        QCOMPARE(f.service.MyLobbyID(), 27);
        QCOMPARE(f.registerSession(second, sessionDetails({})), u"27-0"_s);
        // The browsers stay subscribed.
        QVERIFY(browser.await());
    }

    // Only the address that holds a record may fill, refresh or close it.
    void recordsBelongToTheirAddress()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer owner(f.port());
        Peer thief(f.port(), QHostAddress(u"127.0.0.2"_s));
        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        owner.send(ms::Command::ReqHost);
        const QString uid = owner.await()->field(2);

        // Before the owner's first details, a stranger cannot fill the slot.
        thief.send(ms::Command::FullDetails,
                   ms::fullDetailsArguments(sessionDetails(uid, u"Stolen"_s)));
        // The list line this request logs marks that the thief's FullDetails before it has been
        // handled.
        thief.send(ms::Command::ReqList);
        QTRY_VERIFY(f.log.has(u"Sent server list to ^4"_s + thief.endpoint() + u'.'));
        QCOMPARE(f.service.servers().activeCount(), 0);

        owner.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(uid)));
        QVERIFY(browser.await());
        f.log.clear();
        thief.send(ms::Command::FullDetails,
                   ms::fullDetailsArguments(sessionDetails(uid, u"Stolen"_s)));
        thief.send(ms::Command::ReqClose, { uid });
        thief.send(ms::Command::ReqRemove, { uid });
        // The ReqRemove from the wrong address is logged as disconnected, which marks that the
        // three datagrams were handled; none changed the record or reached the browser.
        QTRY_VERIFY(f.log.has(u"^4"_s + thief.endpoint() + u"^1 disconnected."_s));
        QCOMPARE(f.service.servers().activeCount(), 1);
        QCOMPARE(f.service.servers().at(0).ServerName, u"Duke's Place"_s);
        QCOMPARE(f.service.servers().at(0).IPAddress, u"127.0.0.1"_s);
        QVERIFY(!browser.await(200));

        owner.send(ms::Command::ReqRemove, { uid });
        QCOMPARE(browser.await()->fields.mid(1), (QStringList { u"remove"_s, uid }));
        QCOMPARE(f.service.servers().activeCount(), 0);
    }

    // Eight servers per address; a slot that got no details in 30 s is
    // free again; two sessions never get one slot.
    void boundsOnOneAddress()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer flood(f.port(), QHostAddress(u"127.0.0.3"_s));
        QStringList uids;
        // Each ReqHost from one address reserves a new slot until MaxPerAddress are held; the next
        // is refused and logged, with no reply.
        for (int i = 0; i < ServerSlots::MaxPerAddress; ++i) {
            flood.send(ms::Command::ReqHost);
            const auto ok = flood.await();
            QVERIFY(ok);
            uids.append(ok->field(2));
        }
        uids.removeDuplicates();
        QCOMPARE(uids.size(), ServerSlots::MaxPerAddress);
        flood.send(ms::Command::ReqHost);
        QVERIFY(!flood.await(300));
        QVERIFY(f.log.has(u"^4"_s + flood.endpoint()
                          + u"^1 refused: this address already holds 8 servers."_s));

        // Another address gets a slot of its own meanwhile.
        Peer session(f.port());
        session.send(ms::Command::ReqHost);
        // Slots 0 to 7 are held, so the next address gets slot 8.
        QCOMPARE(session.await()->field(2), u"27-8"_s);

        f.clock.now = f.clock.now.addSecs(30);
        flood.send(ms::Command::ReqHost);
        // After 30 s without details every hold lapses, and the lowest free slot, 0, is handed out
        // first.
        QCOMPARE(flood.await()->field(2), u"27-0"_s);
        // The session's hold has expired too, but its slot is not handed
        // to anyone else while earlier ones are free.
        Peer other(f.port(), QHostAddress(u"127.0.0.4"_s));
        other.send(ms::Command::ReqHost);
        QCOMPARE(other.await()->field(2), u"27-1"_s);
        // Slot 8 was not handed on, so its session can still fill it.
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(u"27-8"_s)));
        QTRY_COMPARE(f.service.servers().activeCount(), 1);
        QVERIFY(f.service.servers().at(8).IsActive);
    }

    // Session texts are kept as one line each: they cannot start a line of
    // their own in the log.
    void sessionTextIsOneLine()
    {
        Fixture f;
        QVERIFY(start(f.service));
        Peer session(f.port());
        QVERIFY(!f.registerSession(
                      session,
                      sessionDetails({}, u"Evil\r\n2024-05-01 12:00:00 - ^1Service Stopped.^"_s))
                     .isEmpty());
        for (const LogLine &line : f.log.lines())
            QVERIFY(!line.text.contains(u'\n') && !line.text.contains(u'\r'));
        // CR and LF are each replaced by a blank, hence two blanks after Evil.
        QCOMPARE(f.service.servers().at(0).ServerName,
                 u"Evil  2024-05-01 12:00:00 - ^1Service Stopped.^"_s);
    }

    // A request to the directory does not hold up the datagrams.
    void datagramsWhileTheDirectoryAnswers()
    {
        Fixture f;
        QVERIFY(start(f.service));
        bool release = false;
        // Returning no value leaves the heart-beat unanswered; release is never set here, so the
        // request can only end at its time limit.
        f.directory.answers
            = [&release](const QString &mode, const QUrlQuery &) -> std::optional<QString> {
            if (mode == u"heartbeat" && !release)
                return std::nullopt;
            return QStringLiteral("OK");
        };
        // 3000 ms, well within the 10 s wait below.
        f.service.reporter().setTimeoutMs(3000);
        bool beaten = false;
        f.service.SendHeartBeat([&beaten](bool) { beaten = true; });
        // isBusy holds while the heart-beat is pending; meanwhile registration and the list are
        // still served.
        QVERIFY(f.service.isBusy());
        Peer session(f.port());
        QVERIFY(!f.registerSession(session, sessionDetails({})).isEmpty());
        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        QCOMPARE(browser.awaitAll().size(), 1);
        QVERIFY(!beaten);
        QVERIFY(f.service.isBusy());
        // The stalled request fails at its time limit and counts as a failed
        // heart-beat.
        QTRY_VERIFY_WITH_TIMEOUT(beaten, 10000);
        QCOMPARE(f.service.HeartbeatFailures(), 1);
        QVERIFY(f.log.has(u"Unable to send heartbeat to VE.zuz."_s));
        QVERIFY(!f.service.isBusy());
    }

    // What arrives while the directory answers a start waits for its
    // answer, so that a session registering then gets the new identifier.
    void datagramsDuringAStartWait()
    {
        Fixture f;
        bool release = false;
        f.directory.answers
            = [&release](const QString &mode, const QUrlQuery &) -> std::optional<QString> {
            // create is held unanswered until release; afterwards every mode gets 31, which the
            // service takes as the identifier.
            if (mode == u"create" && !release)
                return std::nullopt;
            return QStringLiteral("31");
        };
        f.service.setBindAddress(QHostAddress::LocalHost);
        f.service.setMasterName(u"Lobby"_s);
        f.service.setListenPort(freeUdpPort());
        // A shorter time limit so that the failed start ends within the wait below.
        f.service.reporter().setTimeoutMs(1500);
        bool started = false;
        f.service.StartService([&started](bool ok) { started = ok; });
        Peer session(f.port());
        session.send(ms::Command::ReqHost);
        // The ReqHost is held back while the start is pending, so no slot is handed out under an
        // identifier not yet known.
        QVERIFY(!session.await(300));
        // The stalled request fails at its time limit.
        QTRY_VERIFY_WITH_TIMEOUT(!f.service.isBusy(), 15000);
        QVERIFY(!started);
        QVERIFY(f.log.has(u"Unable to start service. Cannot communicate with VE.zuz."_s));
        QVERIFY(!session.await(200)); // kept back, then dropped with the socket

        // Now the create is answered, and the new identifier shows in the UID.
        release = true;
        QVERIFY(start(f.service, u"Lobby"_s));
        QCOMPARE(f.service.MyLobbyID(), 31);
        session.send(ms::Command::ReqHost);
        QCOMPARE(session.await()->field(2), u"31-0"_s);
    }

    // An error the socket reports is logged, and the lobby goes on serving.
    void socketErrorKeepsServing()
    {
        Fixture f;
        QVERIFY(start(f.service));
        auto *socket = f.service.findChild<QUdpSocket *>();
        QVERIFY(socket);
        // The error is emitted on the service's own socket directly, with no network fault needed.
        emit socket->errorOccurred(QAbstractSocket::ConnectionRefusedError);
        QVERIFY(f.log.has(u"Winsock error occured:-"_s));
        QCOMPARE(f.log.lines().last().style, 5);
        // The log line carries the error text and its number.
        QVERIFY(f.log.texts().last().contains(u". Error#: "_s));
        Peer browser(f.port());
        browser.send(ms::Command::ReqList);
        QTRY_VERIFY(f.log.has(u"Sent server list to ^4"_s + browser.endpoint() + u'.'));
        QVERIFY(f.service.ServiceRunning());
    }

    void startRefusals_data()
    {
        // Each row is a case refused before any request to the directory: no name, an IP that is
        // not an address, and a port already bound; logged holds the start of the last log line.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no name") << QString() << QString() << false
                                 << u"Your server name cannot be blank. Please specify using: "
                                    u"^9servername <name>."_s;
        QTest::newRow("not an address") << u"Lobby"_s << u"lobby.example"_s << false
                                        << u"Your IP Address ^4lobby.example^1 is not a valid "
                                           u"address. Please specify using: ^9ipaddress "
                                           u"<address>."_s;
        QTest::newRow("port in use")
            << u"Lobby"_s << QString() << true << u"Unable to listen on port ^4"_s;
    }
    // A start that cannot serve is not reported as a start, and the
    // directory does not list it.
    void startRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, ip);
        QFETCH(bool, portTaken);
        QFETCH(QString, logged);
        Fixture f;
        f.service.setBindAddress(QHostAddress::LocalHost);
        f.service.setMasterName(name);
        f.service.setMasterIP(ip);
        const quint16 port = freeUdpPort();
        QUdpSocket taker;
        // DontShareAddress keeps the service from binding the same port.
        if (portTaken)
            QVERIFY(taker.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
        f.service.setListenPort(port);
        bool result = true;
        f.service.StartService([&result](bool ok) { result = ok; });
        // The callback has already run with false when StartService returns.
        QVERIFY(!result);
        QVERIFY(!f.service.ServiceRunning());
        QVERIFY(f.directory.modes().isEmpty());
        QVERIFY(f.log.texts().last().startsWith(logged));
    }

    void invalidPortFallsBackTo7999()
    {
        Fixture f;
        // 40000 is not accepted as a listen port, so the service uses 7999. The directory refuses
        // every request, so the start only needs to finish; its outcome is not checked.
        f.service.setListenPort(40000);
        f.directory.answers = [](const QString &, const QUrlQuery &) -> std::optional<QString> {
            return QStringLiteral("refused");
        };
        f.service.setMasterName(u"Lobby"_s);
        f.service.setBindAddress(QHostAddress::LocalHost);
        bool done = false;
        f.service.StartService([&done](bool) { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.service.ListenPort(), 7999);
        QVERIFY(f.log.has(u"Port number is not valid. Using default 7999 (UDP)."_s));
    }
};

QTEST_GUILESS_MAIN(TstMasterService)
#include "tst_masterservice.moc"
