/*
 * Tests a session host and client against malformed, misplaced, oversized and flooding traffic,
 * checking that each is ignored, dropped or refused without disturbing the admitted players.
 * Host-side tests build a real host with Bob through hostWithBob, then drive a hand-controlled
 * RawPeer, usually admitted into slot 2 by admitRaw, and check both the host's state and what Bob
 * received. Client-side tests point a real client at FakeHost, a bare QTcpServer that writes
 * chosen bytes and waits for the client to handle each read. m_host and m_bob are rebuilt by each
 * test that needs them and released in cleanup, so no row sees another row's peers.
 */
#include "sessiontestpeers.h"

#include "separators.h"

#include <QTcpServer>

#include <vector>

using namespace Qt::StringLiterals;
using namespace sessiontest;

namespace {

// Every message below is built from fields joined with this separator, so changing the protocol's
// separator changes all the test texts with it.
const QString M = sep::MsgSep;
// Used as the first field wherever a test needs the authorisation and acceptance messages; the
// tests treat it only as an opaque word.
const QString Token = u"QT407213"_s;
// Eight %-separated names with Host first and Bob second; hostileHost expects Bob in players[1]
// once a state built from this is applied.
const QString EightNames = u"Host%Bob%%%%%%"_s;
// A settings field that the client accepts; hostileMapNames builds a variant of it to carry the
// map name under test.
const QString Map = u"Duke Nukem 3D%Atomic Edition 1.5%1%2%1%1%%0"_s;

// With no fields this returns an empty string; with one field the separator does not appear, so
// "token alone" is the bare token.
QString message(const QStringList &fields)
{
    return fields.join(M);
}

// A host of our own making that answers a real client by hand.
struct FakeHost
{
    // Listens on the loopback interface on a port chosen by the system; accept() passes that port
    // to the client.
    QTcpServer server;
    // Owned by server, since QTcpServer makes each pending connection its child; it stays null
    // until accept() succeeds, and receive() and send() need it set.
    QTcpSocket *connection = nullptr;
    // Held by reference, so a FakeHost must not outlive the Peer it was built with.
    Peer &client;

    explicit FakeHost(Peer &peer)
        : client(peer)
    {
        server.listen(QHostAddress::LocalHost);
    }

    // Must run before receive or send. It returns false if the greeting cannot be sent or no
    // connection arrives within 5 seconds.
    [[nodiscard]] bool accept()
    {
        if (!client.endpoint->SendGreeting(Loopback, server.serverPort(), client.session.Password))
            return false;
        // The client connects from the event loop.
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        // This is the single connection the test talks over; a second connection from the client
        // would stay pending and unread.
        connection = server.nextPendingConnection();
        return connection != nullptr;
    }

    // The wait's result is dropped, so after a 5-second timeout this returns whatever has arrived,
    // possibly an empty string, and the caller's compare fails rather than this call.
    QString receive()
    {
        (void)QTest::qWaitFor([this] { return connection->bytesAvailable() > 0; }, 5000);
        // readAll takes everything buffered, so several messages that arrive together come back as
        // one string.
        return wire::toText(connection->readAll());
    }

    // Sends and waits until the client has handled the read.
    [[nodiscard]] bool send(const QString &text) { return sendBytes(wire::toBytes(text)); }
    // False means the client showed no read within 5 seconds; the tests wrap each call in QVERIFY
    // so a stalled client fails the row.
    [[nodiscard]] bool sendBytes(const QByteArray &bytes)
    {
        // The spy is attached before writing so a dataArrival emitted while the bytes are still
        // being flushed is not missed; it watches the client's socket 0, its link to the host.
        QSignalSpy handled(client.endpoint->socket(0), &StreamSocket::dataArrival);
        connection->write(bytes);
        // All of it into the client's receive buffer before it reads.
        while (connection->bytesToWrite() > 0 && connection->waitForBytesWritten(5000)) { }
        // A single dataArrival satisfies the wait, so by the time this returns the client has
        // handled the bytes and the caller's checks see the result.
        return handled.wait(5000);
    }
};

} // namespace

// Each slot builds its own peers. Host-side checks read the host's players table and lines, and
// client-side checks read Bob's signals, chats and lines.
class TestSessionHostile : public QObject
{
    Q_OBJECT

private:
    // The real host, rebuilt by hostWithBob or makeHost in each test that needs one and released
    // in cleanup.
    std::unique_ptr<Peer> m_host;
    std::unique_ptr<Peer> m_bob;

    // A host with Bob in slot 1; Bob's chat and lines start empty.
    bool hostWithBob()
    {
        // Without a host nothing else can be built, so a false return here fails the calling test
        // at its QVERIFY.
        m_host = makeHost();
        if (!m_host)
            return false;
        m_bob = std::make_unique<Peer>(u"Bob"_s);
        // Bob joins first and so takes slot 1, which leaves slot 2 as the next free slot that
        // admitRaw expects.
        if (!join(*m_bob, *m_host))
            return false;
        // Drops the join announcements, so later checks of host lines see only what the hostile
        // traffic produced.
        m_host->lines.clear();
        return true;
    }

    // A raw player in slot 2 after Bob, once Bob has seen it join.
    bool admitRaw(RawPeer &raw)
    {
        // Slot 2 is the first free slot after the host in 0 and Bob in 1; any other slot means the
        // setup did not go as these tests assume.
        if (!raw.waitConnected() || raw.authorise() != 2
            || !raw.send(session::firstDetailsMessage(RawPeer::record(u"Raw"_s))))
            return false;
        // Exactly one join line at Bob shows the host relayed the admission once, so Bob's view is
        // settled before the test sends its hostile input.
        return QTest::qWaitFor(
            [this] { return m_bob->linesContaining(u"Raw ^3has joined"_s) == 1; }, 5000);
    }

    // Nothing reached Bob before a line that the host sends now.
    bool bobGotOnlyTheBarrier()
    {
        // Host-to-Bob traffic travels in order over one connection, so anything the host relayed
        // from the earlier traffic would reach Bob before this line.
        if (!m_host->endpoint->sendChat(styled(u"barrier"_s)))
            return false;
        const bool arrived = QTest::qWaitFor([this] { return !m_bob->chats.isEmpty(); }, 5000);
        // Chats are recorded as slot, colon, text; a single entry from slot 0 means the barrier
        // was the only chat Bob got.
        return arrived && m_bob->chats == QStringList { u"0:barrier"_s };
    }

private slots:
    void initTestCase() { setUpMachine(); }

    void init() { }

    // Bob is released before the host, and tests that keep their peers in locals clean up by scope
    // instead.
    void cleanup()
    {
        m_bob.reset();
        m_host.reset();
    }

    // Rows with closes false are ignored while the stranger stays connected; rows with closes true
    // must make the host drop the connection. Both kinds must leave the session untouched.
    void strangerMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        const QString styledLine = styled(u"hi"_s);
        QTest::newRow("FirstDetails without a token")
            << message({ u"FirstDetails"_s, RawPeer::record(u"Evil"_s) }) << false;
        QTest::newRow("PlayerDetails without a token")
            << message({ u"PlayerDetails"_s, RawPeer::record(u"Evil"_s) }) << false;
        QTest::newRow("chat from a stranger") << message({ u"Msg"_s, u"1"_s, styledLine }) << false;
        QTest::newRow("private chat from a stranger")
            << message({ u"MsgTo"_s, u"1"_s, u"0"_s, styledLine }) << false;
        // The same token as "unknown role" but one field short, which the host ignores instead of
        // closing.
        QTest::newRow("token without password field") << message({ Token, u"PLAYER"_s }) << false;
        QTest::newRow("transfer role") << message({ Token, u"FILE"_s }) << false;
        QTest::newRow("state to the host")
            << message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"3"_s }) << false;
        QTest::newRow("start to the host")
            << message({ u"StartGame"_s, u"1.2.3.4:5"_s, u" /c1"_s }) << false;
        QTest::newRow("refusal to the host") << u"SERVERFULL"_s << false;
        QTest::newRow("ack from a stranger") << u"x2"_s << false;
        QTest::newRow("OKTOGET from a stranger") << message({ u"OKTOGET"_s, u"a.map"_s }) << false;
        // Unlike "token without password field", this row carries a third field but an
        // unrecognised role, and the host closes.
        QTest::newRow("unknown role") << message({ Token, u"ADMIN"_s, u""_s }) << true;
        QTest::newRow("token alone") << Token << true;
        QTest::newRow("unknown type") << u"HELLO"_s << true;
        // A leading separator yields an empty first field, which the host treats as an unknown
        // message and closes on.
        QTest::newRow("separator first") << M + u"Msg"_s << true;
    }
    // The stranger has never authorised, so none of these messages may admit it, change the host's
    // state, be logged, or be relayed to Bob.
    void strangerMessages()
    {
        QFETCH(QString, text);
        QFETCH(bool, closes);
        QVERIFY(hostWithBob());
        RawPeer raw(*m_host);
        QVERIFY(raw.waitConnected());
        // Read before sending, because a closing row may tear the connection down before the index
        // could be looked up.
        const int index = raw.index();
        QVERIFY(raw.send(text));

        if (closes)
            QVERIFY(raw.waitClosed());
        else
            QCOMPARE(raw.socket().state(), QAbstractSocket::ConnectedState);
        // An untagged socket at the host shows the stranger was never bound to a player slot.
        QVERIFY(m_host->endpoint->socket(index)->tag().isEmpty());
        QCOMPARE(m_host->players.at(0).PlayerName, u"^1Host"_s);
        QCOMPARE(m_host->players.at(1).PlayerName, u"Bob"_s);
        QVERIFY(!m_host->players.at(2).IsActive);
        QCOMPARE(m_host->endpoint->CountPlayers(), 2);
        QVERIFY(m_host->session.SessionArgs.isEmpty());
        // CurrentPort still at 1 and no session arguments show that "start to the host" and "state
        // to the host" changed nothing.
        QCOMPARE(m_host->session.CurrentPort, quint8(1));
        QVERIFY(m_host->chats.isEmpty());
        QVERIFY(m_host->lines.isEmpty());
        QVERIFY(bobGotOnlyTheBarrier());
        QVERIFY(m_bob->lines.isEmpty());
    }

    // Every row comes from an admitted player in slot 2 and is either malformed or claims a slot
    // or role it does not own; the host must ignore each one while keeping the player.
    void playerMessages_data()
    {
        QTest::addColumn<QString>("text");
        const QString line = styled(u"hi"_s);
        // The record normally splits into one more field than the row name says, so dropping the
        // last field gives the short record.
        QStringList shortRecord = RawPeer::record(u"Evil"_s).split(sep::DetailSep);
        shortRecord.removeLast();
        QStringList badAge = RawPeer::record(u"Evil"_s).split(sep::DetailSep);
        // Only the fourth field is replaced, so the record keeps its length and this row fails on
        // that value alone.
        badAge[3] = u"x"_s;
        QTest::newRow("details again")
            << message({ u"FirstDetails"_s, RawPeer::record(u"Evil"_s) });
        QTest::newRow("record of 18 fields")
            << message({ u"PlayerDetails"_s, shortRecord.join(sep::DetailSep) });
        QTest::newRow("record with a bad age")
            << message({ u"PlayerDetails"_s, badAge.join(sep::DetailSep) });
        QTest::newRow("details without a record") << u"PlayerDetails"_s;
        // Raw sits in slot 2, so claiming slot 1 speaks for Bob and claiming slot 0 speaks for the
        // host.
        QTest::newRow("chat as someone else") << message({ u"Msg"_s, u"1"_s, line });
        QTest::newRow("chat as the host") << message({ u"Msg"_s, u"0"_s, line });
        QTest::newRow("chat slot word") << message({ u"Msg"_s, u"two"_s, line });
        QTest::newRow("chat slot 9") << message({ u"Msg"_s, u"9"_s, line });
        QTest::newRow("chat without text") << message({ u"Msg"_s, u"2"_s });
        // section(sep::StyleSep, 0, 5) keeps the first six style-separated pieces of the styled
        // line, giving a chat text one piece too short.
        QTest::newRow("chat of six fields")
            << message({ u"Msg"_s, u"2"_s, line.section(sep::StyleSep, 0, 5) });
        QTest::newRow("private to slot 9") << message({ u"MsgTo"_s, u"9"_s, u"2"_s, line });
        QTest::newRow("private to nobody") << message({ u"MsgTo"_s, QString(), u"2"_s, line });
        QTest::newRow("private as someone else") << message({ u"MsgTo"_s, u"1"_s, u"1"_s, line });
        QTest::newRow("token again") << session::authorisationRequest(QString());
        QTest::newRow("player turns transfer") << message({ u"REQUESTFILE"_s, u"a.map"_s });
    }
    // A rejected message must not cost the player its slot: the socket stays open, the slot keeps
    // its name, socket index and tag, and nothing is relayed.
    void playerMessages()
    {
        QFETCH(QString, text);
        QVERIFY(hostWithBob());
        RawPeer raw(*m_host);
        QVERIFY(admitRaw(raw));
        // The host answers admission with a Session state; reading it here keeps it from being
        // mistaken for a reply to the row's message.
        QVERIFY(raw.receive().startsWith(u"Session"_s));
        m_host->lines.clear();
        m_bob->lines.clear();
        const int index = raw.index();

        QVERIFY(raw.send(text));
        QCOMPARE(raw.socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(m_host->players.at(2).PlayerName, u"Raw"_s);
        QVERIFY(m_host->players.at(2).IsActive);
        // WinsockIndex still equal to the connection's index shows that no message rebound slot 2
        // to another socket.
        QCOMPARE(m_host->players.at(2).WinsockIndex, qint16(index));
        QCOMPARE(m_host->endpoint->socket(index)->tag(), u"2"_s);
        QCOMPARE(m_host->endpoint->CountPlayers(), 3);
        QVERIFY(m_host->chats.isEmpty());
        QVERIFY(m_host->lines.isEmpty());
        QVERIFY(bobGotOnlyTheBarrier());
        QVERIFY(m_bob->lines.isEmpty());
    }

    // A row whose limit is 0 leaves the host's read limit at its default, which the expected line
    // gives as 65536 bytes.
    void playerDroppedForBreakingTheProtocol_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("line");
        // A message that does not end within the limit: no peer sends one.
        const QByteArray chat = wire::toBytes(session::chatMessage(2, styled(QString(3000, u'x'))));
        QTest::newRow("over the buffer limit")
            << chat << 2048
            << u"Player at Index %1 sent more than 2048 bytes that are no message. dropped 127.0.0.1"_s;
        QByteArray endless = wire::toBytes(session::chatMessage(2, QString()));
        // 70 × 1024 = 71680 bytes of filler after a chat header that never finishes, which passes
        // the 65536-byte default.
        endless += QByteArray(70 * 1024, 'A');
        QTest::newRow("endless at the default limit")
            << endless << 0
            << u"Player at Index %1 sent more than 65536 bytes that are no message. dropped 127.0.0.1"_s;
    }
    // Breaking the read limit, unlike sending a bad message, drops the player: the connection
    // closes, the slot is freed, and both host and Bob see the leave line.
    void playerDroppedForBreakingTheProtocol()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, line);
        QVERIFY(hostWithBob());
        // Lowered before the raw peer connects, so the new connection is read under this limit.
        if (limit > 0)
            m_host->endpoint->setMaxReadBytes(limit);
        RawPeer raw(*m_host);
        QVERIFY(admitRaw(raw));
        // Taken while still connected, because the expected drop line contains this index.
        const int index = raw.index();
        m_host->lines.clear();

        QVERIFY(raw.sendBytes(bytes));
        QVERIFY(raw.waitClosed());
        // The slot is freed, not left active on a dead connection.
        QVERIFY(!m_host->players.at(2).IsActive);
        QCOMPARE(m_host->endpoint->CountPlayers(), 2);
        QStringList expected;
        if (!line.isEmpty())
            expected << line.arg(index);
        expected << u"\r\nRaw ^3has left the session."_s;
        // The exact list also shows that nothing else was logged between the drop and the leave.
        QCOMPARE(m_host->lines, expected);
        QVERIFY(m_host->chats.isEmpty());
        QTRY_COMPARE(m_bob->linesContaining(u"Raw ^3has left"_s), 1);
        // The listener must survive dropping one player so that others can still connect.
        QVERIFY(m_host->endpoint->listeningPort() != 0);
    }

    // Sound lines that reach the host together are no rubbish, however many
    // there are: a player who sent them fast stays and every line goes on.
    void linesArrivingTogetherKeepThePlayer()
    {
        // The limit applies to data that does not form a message, not to a burst of complete
        // messages.
        QVERIFY(hostWithBob());
        m_host->endpoint->setMaxReadBytes(2048);
        RawPeer raw(*m_host);
        QVERIFY(admitRaw(raw));
        m_host->lines.clear();

        QByteArray burst;
        QStringList expected;
        // Each text is "line", its number, a space and 100 x's, roughly 107 characters, so 40 of
        // them in one write come to well over the 4096 bytes checked below.
        for (int i = 0; i < 40; ++i) {
            const QString text = u"line "_s + QString::number(i) + u' ' + QString(100, u'x');
            burst += wire::toBytes(session::chatMessage(2, styled(text)));
            // Slot 2 is Raw's slot, and the expected chats keep the order in which the lines were
            // written.
            expected << u"2:"_s + text;
        }
        QVERIFY(burst.size() > 2 * 2048);
        QVERIFY(raw.sendBytes(burst));
        // Bob's copies prove the host relayed every line; QTRY allows them to arrive over several
        // reads.
        QTRY_COMPARE(m_bob->chats, expected);
        QCOMPARE(m_host->chats, expected);
        QVERIFY(m_host->players.at(2).IsActive);
        QVERIFY(m_host->lines.isEmpty());
    }

    // Rubbish from an admitted player is dropped; the player stays and the
    // next sound message still goes through.
    void unreadableDataKeepsThePlayer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown type") << "HELLO"_ba;
        QTest::newRow("70 KiB of rubbish") << QByteArray(70 * 1024, 'A');
        QTest::newRow("a line over 255 characters")
            << wire::toBytes(session::chatMessage(2, styled(QString(256, u'x'))));
    }
    // After the rubbish, a sound chat must still be handled, so neither the player nor its read
    // buffer was left in a bad state.
    void unreadableDataKeepsThePlayer()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(hostWithBob());
        RawPeer raw(*m_host);
        QVERIFY(admitRaw(raw));
        m_host->lines.clear();

        QVERIFY(raw.sendBytes(bytes));
        // If the 70 KiB row had left filler in the buffer, this chat would be read behind it and
        // never reach Bob.
        QVERIFY(raw.send(session::chatMessage(2, styled(u"after"_s))));
        QTRY_COMPARE(m_bob->chats, QStringList { u"2:after"_s });
        QVERIFY(m_host->players.at(2).IsActive);
        QCOMPARE(m_host->chats, QStringList { u"2:after"_s });
        QVERIFY(m_host->lines.isEmpty());
    }

    // Connections that greet and never send details cannot keep the session
    // full: one address holds at most two, and an offered slot is free again
    // as soon as its connection closes.
    void silentGreetersCannotFillTheSession()
    {
        // The host is built with 4 as its argument; the test below fills slots 1 and 2 with
        // greeters and slot 3 with Bob, after which Carol is refused.
        m_host = makeHost(4);
        QVERIFY(m_host);
        // A 60-second interval keeps timeouts from freeing any slot during the test, so the slots
        // freed later are freed by the closed connections alone.
        m_host->endpoint->setAuthorisationInterval(60000);
        // All five greeters share this one local address, so the per-address limit applies to them
        // together.
        const QHostAddress attacker(u"127.0.0.2"_s);
        std::vector<std::unique_ptr<RawPeer>> greeters;
        for (int i = 0; i < 5; ++i)
            greeters.push_back(std::make_unique<RawPeer>(*m_host, attacker));
        const auto countIn = [&greeters](QAbstractSocket::SocketState state) {
            return std::count_if(greeters.begin(), greeters.end(),
                                 [state](const auto &g) { return g->socket().state() == state; });
        };
        // The host accepts each and closes the ones over the limit at once.
        QTRY_COMPARE(countIn(QAbstractSocket::UnconnectedState), qsizetype(3));
        QCOMPARE(countIn(QAbstractSocket::ConnectedState),
                 qsizetype(SessionEndpoint::MaxUnadmittedPerAddress));
        int offered = 0;
        // Only connections still open are asked to authorise; each positive answer is a slot held
        // by a greeter that never sends details.
        for (auto &greeter : greeters) {
            if (greeter->socket().state() == QAbstractSocket::ConnectedState
                && greeter->waitConnected() && greeter->authorise() > 0)
                ++offered;
        }
        QCOMPARE(offered, SessionEndpoint::MaxUnadmittedPerAddress);

        // Two slots are offered; the third is a real player's.
        Peer bob(u"Bob"_s);
        QVERIFY(join(bob, *m_host));
        // Slots 1 and 2 are held by the greeters, so Bob is given slot 3.
        QCOMPARE(bob.session.MyIndex, quint8(3));

        // The session is full now; a greeter that leaves frees its slot at once.
        Peer carol(u"Carol"_s);
        QSignalSpy refused(carol.endpoint.get(), &SessionEndpoint::refused);
        // Carol's refusal shows that the two silent greeters really hold their slots.
        QVERIFY(carol.endpoint->SendGreeting(Loopback, m_host->session.VLPort));
        QVERIFY(refused.wait(5000));
        for (auto &greeter : greeters)
            greeter->socket().abort();
        // Aborting on the client side must close the host's socket 1, the first greeter's, without
        // waiting for the authorisation timeout.
        QTRY_COMPARE(m_host->endpoint->socket(1)->state(), StreamSocket::State::Closed);
        Peer dave(u"Dave"_s);
        // Dave can join only because a greeter's slot was freed; the zero count below confirms no
        // authorisation timeout freed it instead.
        QVERIFY(join(dave, *m_host));
        QVERIFY(m_host->linesContaining(u"did not send authorisation packet"_s) == 0);
    }

    // A read handed to a connection goes the way of one from its socket:
    // split into messages, dispatched, and answered over the socket.
    void handedReadIsHandledLikeASocketRead()
    {
        // No Bob here, so the first admitted player gets slot 1.
        m_host = makeHost();
        QVERIFY(m_host);
        RawPeer raw(*m_host);
        QVERIFY(raw.waitConnected());
        SessionConnection *link = nullptr;
        // Finds the host-side connection object serving this raw socket by matching socket
        // indexes.
        for (SessionConnection *one : m_host->endpoint->findChildren<SessionConnection *>()) {
            if (one->index() == raw.index())
                link = one;
        }
        QVERIFY(link);
        // Both messages in one read.
        const QString read = session::authorisationRequest(QString())
            + session::firstDetailsMessage(RawPeer::record(u"Ann"_s));
        // takeRead is called directly rather than through the socket, and the checks right after
        // it show the messages were handled by the time it returns.
        link->takeRead(wire::toBytes(read));
        QCOMPARE(link->state(), SessionConnection::State::Player);
        QCOMPARE(link->slot(), 1);
        QVERIFY(m_host->players[1].IsActive);
        QCOMPARE(m_host->players[1].PlayerName, u"Ann"_s);
        QCOMPARE(m_host->session.NumPlayers, quint8(2));
        // Tail::Take keeps a final message even if it has no closing separator.
        const session::Framed replies
            = session::frame(raw.receive(), session::Direction::ToClient, session::Tail::Take);
        QVERIFY(!replies.messages.isEmpty());
        const session::Decoded<session::Acceptance> accepted
            = session::parseAcceptance(replies.messages.constFirst().fields);
        QVERIFY(accepted.ok());
        // The acceptance goes back over the real socket, so a handed read is answered exactly as a
        // socket read would be.
        QCOMPARE(accepted.value.slot, quint8(1));
    }

    // Opens 300 connections that never authorise, checks that the host holds at most
    // MaxConnections of them and refuses the rest, and that all are gone after the authorisation
    // interval with the host still taking a real player.
    void flood()
    {
        m_host = makeHost();
        QVERIFY(m_host);
        // A short 3-second interval lets every held connection time out within the 20-second wait
        // below.
        m_host->endpoint->setAuthorisationInterval(3000);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // One after the other, so that the listen backlog never overflows;
        // two from each address, as many as one address may hold.
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket &socket = *idle.back();
            // i / 2 makes each pair of sockets share a local address, so i = 0 and 1 use the same
            // one, i = 2 and 3 the next, and 300 sockets use 150 addresses, each within the
            // two-per-address limit.
            socket.bind(QHostAddress(quint32(0x7f000100 + 2 + i / 2)));
            socket.connectToHost(QHostAddress::LocalHost, m_host->session.VLPort);
            // Waiting for each socket to connect or fail before opening the next keeps the
            // pending-connection queue short.
            QVERIFY(QTest::qWaitFor(
                [&socket] {
                    return socket.state() == QAbstractSocket::ConnectedState
                        || socket.state() == QAbstractSocket::UnconnectedState;
                },
                5000));
        }
        const auto closedCount = [&idle] {
            return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // 255 are held; the rest are refused while the listener stays open.
        QTRY_VERIFY_WITH_TIMEOUT(closedCount() >= 45, 10000);
        // While the held connections are still open, socketCount stays one above MaxConnections.
        QCOMPARE(m_host->endpoint->socketCount(), SessionEndpoint::MaxConnections + 1);
        QVERIFY(m_host->endpoint->listeningPort() != 0);

        QTRY_COMPARE_WITH_TIMEOUT(closedCount(), qsizetype(300), 20000);
        // One timeout line per held connection shows that every held connection was closed by the
        // authorisation timeout and not by some other path.
        QCOMPARE(m_host->linesContaining(u"did not send authorisation packet"_s),
                 SessionEndpoint::MaxConnections);
        QCOMPARE(m_host->endpoint->socketCount(), SessionEndpoint::MaxConnections + 1);

        Peer bob(u"Bob"_s);
        QVERIFY(join(bob, *m_host));
        // Slot 1 is free again, so no slot stayed taken by a timed-out connection.
        QCOMPARE(bob.session.MyIndex, quint8(1));
    }

    // Checks that a client ignores every malformed or misplaced message from its host: bad
    // acceptances before it is admitted, then bad states, chats, starts and refusals afterwards,
    // while sound messages still go through.
    void hostileHost()
    {
        Peer bob(u"Bob"_s);
        bob.session.Password = u"pw"_s;
        FakeHost host(bob);
        QVERIFY(host.accept());
        // The client's first message is an authorisation request carrying its password.
        QCOMPARE(host.receive(), session::authorisationRequest(u"pw"_s));

        QSignalSpy accepted(bob.endpoint.get(), &SessionEndpoint::accepted);
        QSignalSpy state(bob.endpoint.get(), &SessionEndpoint::stateApplied);
        QSignalSpy start(bob.endpoint.get(), &SessionEndpoint::startGameRequested);
        QSignalSpy refused(bob.endpoint.get(), &SessionEndpoint::refused);
        QSignalSpy portRefused(bob.endpoint.get(), &SessionEndpoint::portNotConfigured);
        QSignalSpy ended(bob.endpoint.get(), &SessionEndpoint::hostEnded);

        // The rows give a non-numeric slot, slot 0, slot 9, an unknown role, a missing field, and
        // 200 in the field that becomes MaxPlayers, then a state and a chat sent before any
        // acceptance.
        const QStringList badAcceptances {
            message({ Token, u"Game"_s, u"x"_s, u"8"_s, u"0"_s }),
            message({ Token, u"Game"_s, u"0"_s, u"8"_s, u"0"_s }),
            message({ Token, u"Game"_s, u"9"_s, u"8"_s, u"0"_s }),
            message({ Token, u"Play"_s, u"1"_s, u"8"_s, u"0"_s }),
            message({ Token, u"Game"_s, u"1"_s, u"8"_s }),
            message({ Token, u"Game"_s, u"1"_s, u"200"_s, u"0"_s }),
            message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"1"_s }),
            message({ u"Msg"_s, u"0"_s, styled(u"early"_s) }),
        };
        for (const QString &text : badAcceptances)
            QVERIFY2(host.send(text), qPrintable(text));
        QVERIFY(accepted.isEmpty());
        QVERIFY(state.isEmpty());
        QVERIFY(bob.chats.isEmpty());
        // MyIndex 0 and the initial MaxPlayers of 8 show that no bad acceptance was taken up.
        QCOMPARE(bob.session.MyIndex, quint8(0));
        QCOMPARE(bob.session.MaxPlayers, quint8(8));

        // Taking this acceptance sets MyIndex to 3 and MaxPlayers to 6, which also shows that the
        // field after the slot becomes MaxPlayers.
        QVERIFY(host.send(message({ Token, u"Chat"_s, u"3"_s, u"6"_s, u"0"_s })));
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(bob.session.MyIndex, quint8(3));
        // Once accepted, the client sends its own details; they must parse and carry Bob's name.
        const session::Decoded<SessionPlayers> details
            = session::parseDetails(session::splitMessage(host.receive()));
        QVERIFY(details.ok());
        QCOMPARE(details.value.PlayerName, u"Bob"_s);

        // Among these are states with a missing field, a ninth name, bad numbers, and a map path
        // that climbs out of its folder, plus a chat from slot 9, unstyled text, start requests
        // with extra shell-like text, and a second acceptance sent after admission.
        const QStringList badStates {
            message({ u"Session"_s }),
            message({ u"Session"_s, u"3"_s, EightNames, Map, u"2"_s, u"8"_s, u"1"_s }),
            message({ u"Session"_s, u"x"_s, EightNames, Map, u"2"_s, u"8"_s, u"1"_s }),
            message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s }),
            message(
                { u"Session"_s, u"0"_s, EightNames + u"%Ninth"_s, Map, u"2"_s, u"8"_s, u"1"_s }),
            message({ u"Session"_s, u"1"_s, EightNames, u"two"_s, u"8"_s, u"1"_s }),
            message({ u"Session"_s, u"1"_s, EightNames, u""_s, u"8"_s, u"1"_s }),
            message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"0"_s }),
            message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"5"_s }),
            message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"x"_s }),
            message(
                { u"Session"_s, u"2"_s, u"G%M%1%2%1%1%..\\evil.map%0"_s, u"2"_s, u"8"_s, u"1"_s }),
            message({ u"Msg"_s, u"9"_s, styled(u"bad slot"_s) }),
            message({ u"Msg"_s, u"1"_s, u"not styled"_s }),
            message({ u"StartGame"_s, u"10.0.0.5:1"_s, u" /c1 & calc"_s }),
            message({ u"StartGame"_s, u"10.0.0.5:1;calc"_s, u" /c1"_s }),
            message({ u"FirstDetails"_s, RawPeer::record(u"Evil"_s) }),
            message({ u"MsgTo"_s, u"0"_s, u"1"_s, styled(u"x"_s) }),
            u"WRONGPASSWORD"_s,
            u"SERVERFULL"_s,
            message({ Token, u"Game"_s, u"5"_s, u"8"_s, u"0"_s }),
            u"22"_s,
        };
        for (const QString &text : badStates)
            QVERIFY2(host.send(text), qPrintable(text));
        QVERIFY(state.isEmpty());
        QVERIFY(start.isEmpty());
        QVERIFY(refused.isEmpty());
        QVERIFY(portRefused.isEmpty());
        QVERIFY(bob.chats.isEmpty());
        QVERIFY(bob.lines.isEmpty());
        QCOMPARE(bob.session.MyIndex, quint8(3));
        // MaxPlayers still 6 shows that the second acceptance, naming slot 5, was not applied
        // either.
        QCOMPARE(bob.session.MaxPlayers, quint8(6));
        QVERIFY(bob.players.at(0).PlayerName.isEmpty());
        QVERIFY(!bob.players.at(1).IsActive);
        QVERIFY(bob.session.SessionArgs.isEmpty());
        // None of the bad messages ended the connection.
        QCOMPARE(bob.endpoint->socket(0)->state(), StreamSocket::State::Connected);

        // A sound state still goes through afterwards.
        QVERIFY(
            host.send(message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"1"_s })));
        QCOMPARE(state.size(), 1);
        // A sound state fills players from EightNames, so slot 1 is Bob.
        QCOMPARE(bob.players.at(1).PlayerName, u"Bob"_s);

        // Data the client cannot read never ends the session by itself.
        QVERIFY(host.send(u"HELLO"_s));
        // The chat after HELLO must still arrive, so the unknown message did not stall the
        // client's reading.
        QVERIFY(host.send(message({ u"Msg"_s, u"0"_s, styled(u"still here"_s) })));
        QVERIFY(ended.isEmpty());
        QCOMPARE(bob.chats, QStringList { u"0:still here"_s });
        QCOMPARE(bob.endpoint->socket(0)->state(), StreamSocket::State::Connected);
    }

    // A map name that no interpreter may read as anything but text is kept
    // as the host's choice and shown, but never looked for or offered.
    void hostileMapNames_data()
    {
        QTest::addColumn<QString>("map");
        QTest::newRow("ampersand") << u"x&calc.map"_s;
        QTest::newRow("command substitution") << u"$(id).map"_s;
        QTest::newRow("backticks") << u"`id`.map"_s;
        QTest::newRow("semicolon") << u"a;b.map"_s;
        QTest::newRow("caret") << u"^1x.map"_s;
        QTest::newRow("exclamation") << u"!x.map"_s;
        QTest::newRow("not a map") << u"dome.grp"_s;
    }
    void hostileMapNames()
    {
        QFETCH(QString, map);
        Peer bob(u"Bob"_s);
        FakeHost host(bob);
        QVERIFY(host.accept());
        (void)host.receive();
        // Acceptance into slot 1 followed by a sound state brings the client to the point where a
        // state change can carry a new map name.
        QVERIFY(host.send(message({ Token, u"Game"_s, u"1"_s, u"8"_s, u"0"_s })));
        (void)host.receive();
        QVERIFY(
            host.send(message({ u"Session"_s, u"0"_s, EightNames, Map, u"2"_s, u"8"_s, u"1"_s })));
        bob.lines.clear();
        // The lookup count is recorded so the test can show that no lookup happens for this name.
        const int lookups = bob.mapLookups;
        QSignalSpy state(bob.endpoint.get(), &SessionEndpoint::stateApplied);
        QSignalSpy missing(bob.endpoint.get(), &SessionEndpoint::mapMissing);

        // Built like Map but with the map under test in its seventh %-separated field, which is
        // what becomes CurrentMap.
        const QString settings = u"Duke Nukem 3D%Atomic Edition 1.5%1%2%0%0%"_s + map + u"%0"_s;
        QVERIFY(host.send(message({ u"Session"_s, u"2"_s, settings, u"2"_s, u"8"_s, u"1"_s })));
        QCOMPARE(state.size(), 1);
        // The name is kept exactly as the host sent it, even though it is never used to look up a
        // file.
        QCOMPARE(bob.session.CurrentMap, map);
        QCOMPARE(bob.lines,
                 QStringList({ u"\r\nGame details updated by Host"_s,
                               u"\r\nThe map ["_s + map
                                   + u"] chosen by the host cannot be used here: it is not a "
                                     u"plain usermap file name."_s }));
        // An unchanged lookup count and no mapMissing signal mean the name was neither looked up
        // nor reported missing.
        QCOMPARE(bob.mapLookups, lookups);
        QVERIFY(missing.isEmpty());
    }

    // A host whose read never forms a message within the default limit ends the session, unlike
    // the unreadable messages in hostileHost, which leave it open.
    void oversizedReadFromHost()
    {
        Peer bob(u"Bob"_s);
        FakeHost host(bob);
        QVERIFY(host.accept());
        (void)host.receive();
        QVERIFY(host.send(message({ Token, u"Game"_s, u"1"_s, u"8"_s, u"0"_s })));
        QSignalSpy ended(bob.endpoint.get(), &SessionEndpoint::hostEnded);
        // A message that never ends: only the buffer's limit stops it.
        QByteArray endless = wire::toBytes(message({ u"Msg"_s, u"0"_s, u""_s }));
        // 70 × 1024 = 71680 bytes after an unfinished chat, which passes the 65536-byte default
        // read limit.
        endless += QByteArray(70 * 1024, 'B');
        QVERIFY(host.sendBytes(endless));
        // QTRY allows the end to come from a later read, since the filler may arrive in several
        // pieces.
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(bob.endpoint->socket(0)->state(), StreamSocket::State::Closed);
    }
};

// Sockets and timers need an event loop but no GUI, so the test runs under a core application.
QTEST_GUILESS_MAIN(TestSessionHostile)
#include "tst_sessionhostile.moc"
