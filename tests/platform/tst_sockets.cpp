/*
 * Exercises the stream and datagram socket wrappers and the socket array over IPv4 loopback,
 * driving each through Qt's event loop with signal spies. Host keeps element 0 of a SocketArray
 * listening and routes every connection request through a replaceable onRequest handler, so a test
 * can accept, reject or ignore a request. link() connects a client and waits until the chosen host
 * element is connected. Events carry the element's index as their first argument, and the tests
 * check it against the index the array assigned. Data is compared byte for byte, both as raw bytes
 * and as text converted with wire::toText.
 */
#include "datagramsocket.h"
#include "socketarray.h"
#include "streamsocket.h"
#include "wiretext.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// Every test binds and connects over IPv4 loopback, so reported addresses are compared with the
// literal 127.0.0.1.
const QHostAddress Loopback(QHostAddress::LocalHost);

// Produces size bytes counting 0, 1, ..., 255 and wrapping, so every byte value occurs; for 300
// KiB each value repeats 307200 / 256 = 1200 times.
QByteArray everyByte(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// What arrives on socket until at least want bytes have come or nothing more
// comes.
QByteArray receive(StreamSocket &socket, qsizetype want)
{
    QByteArray got;
    // The connection is tied to context, so it is dropped on return and later arrivals are not
    // appended to a dead local.
    QObject context;
    QObject::connect(&socket, &StreamSocket::dataArrival, &context,
                     [&got](int, const QByteArray &data) { got += data; });
    // The spy only blocks in the event loop until the next arrival; after five seconds without one
    // the loop stops and whatever came is returned, possibly short.
    QSignalSpy arrivals(&socket, &StreamSocket::dataArrival);
    while (got.size() < want && arrivals.wait(5000)) { }
    return got;
}

// Listening on port 0 makes the system pick a free port; the probe closes on return, so nothing
// listens there afterwards.
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(Loopback);
    return probe.serverPort();
}

// Connecting counts as in use too, so an element with a pending outgoing connection is never
// handed an accepted one.
bool inUse(const StreamSocket &socket)
{
    return socket.state() == StreamSocket::State::Connected
        || socket.state() == StreamSocket::State::Connecting;
}

// A host as a session window runs one: element 0 listens, accepted
// connections go to the first element that is not in use, or a new one.
struct Host
{
    // Parent of every array element, and the context of the host's connections.
    QObject owner;
    SocketArray<StreamSocket> sockets { &owner };
    // Called for each request after it is recorded; tests replace it to decide requests
    // themselves, and the default accepts on a free element.
    std::function<void(int requestId)> onRequest;
    // Request ids in arrival order, including requests the handler refused.
    QList<int> requests;

    Host()
    {
        // Adds element 0 and listens on an ephemeral loopback port; listener() relies on this
        // element staying at index 0.
        sockets.add().listen(Loopback);
        onRequest = [this](int requestId) { acceptOnFree(requestId); };
        // connectAll also reaches elements added later, as socketArrayGrowsAndWiresEveryElement
        // shows; only the listener should report requests.
        sockets.connectAll(&StreamSocket::connectionRequest, &owner,
                           [this](int index, int requestId) {
                               // On a mismatch QCOMPARE records the failure and returns from the
                               // lambda, so that request is then neither recorded nor handled.
                               QCOMPARE(index, 0);
                               requests.append(requestId);
                               onRequest(requestId);
                           });
    }

    StreamSocket &listener() { return *sockets.at(0); }
    // Port 0 here would mean the listen in the constructor failed.
    quint16 port() { return listener().localPort(); }

    // Takes the lowest element past the listener that is neither connected nor connecting, such as
    // one whose peer closed, and grows the array only when all are busy; with elements 1 and 2
    // where 1 is closed, the request lands on 1.
    void acceptOnFree(int requestId)
    {
        for (int i = 1; i < sockets.size(); ++i) {
            if (!inUse(*sockets.at(i))) {
                sockets.at(i)->accept(listener(), requestId);
                return;
            }
        }
        sockets.add().accept(listener(), requestId);
    }
};

// Connects client to host and waits until host element `index` serves it.
bool link(Host &host, StreamSocket &client, int index)
{
    QSignalSpy connected(&client, &StreamSocket::connected);
    // Fails if the connect call itself refuses or the handshake does not finish within five
    // seconds.
    if (!client.connectToHost(QStringLiteral("127.0.0.1"), host.port()) || !connected.wait(5000))
        return false;
    // The client can be connected before the host has accepted, since the host accepts in its own
    // event, so this waits until element index exists and is connected.
    return QTest::qWaitFor([&] {
        return host.sockets.size() > index
            && host.sockets.at(index)->state() == StreamSocket::State::Connected;
    });
}

} // namespace

class TestSockets : public QObject
{
    Q_OBJECT

private slots:
    void acceptsOnAnotherElement()
    {
        Host host;
        QCOMPARE(host.listener().state(), StreamSocket::State::Listening);
        QCOMPARE(host.listener().localIP(), QStringLiteral("127.0.0.1"));
        QVERIFY(host.port() != 0);
        bool accepted = false;
        host.onRequest = [&](int requestId) {
            StreamSocket &idle = host.sockets.add();
            idle.setTag(QStringLiteral("3"));
            accepted = idle.accept(host.listener(), requestId);
        };

        // The constructor argument is the index the socket reports in its events, as the first
        // argument of connected shows.
        StreamSocket client(5);
        QSignalSpy connected(&client, &StreamSocket::connected);
        QVERIFY(client.connectToHost(QStringLiteral("localhost"), host.port()));
        // connectToHost returns before the handshake; the state stays Connecting until the event
        // loop runs.
        QCOMPARE(client.state(), StreamSocket::State::Connecting);
        QVERIFY(connected.wait(5000));
        QCOMPARE(connected.first().at(0).toInt(), 5);
        // The accept runs in the host's request event, which may come after the client's connected
        // signal.
        QTRY_VERIFY(accepted);

        QCOMPARE(host.requests.size(), 1);
        // Only the listener and the one added element, since this handler bypasses acceptOnFree.
        QCOMPARE(host.sockets.size(), 2);
        StreamSocket &served = *host.sockets.at(1);
        QCOMPARE(served.index(), 1);
        QCOMPARE(served.tag(), QStringLiteral("3"));
        QCOMPARE(served.state(), StreamSocket::State::Connected);
        QCOMPARE(served.remoteHostIP(), QStringLiteral("127.0.0.1"));
        // The two ends of one TCP connection see each other's ports crosswise.
        QCOMPARE(served.remotePort(), client.localPort());
        QCOMPARE(served.localPort(), host.port());
        QCOMPARE(client.remoteHostIP(), QStringLiteral("127.0.0.1"));
        QCOMPARE(client.remotePort(), host.port());
        QCOMPARE(client.localIP(), QStringLiteral("127.0.0.1"));
        // Accepting hands the connection to another element; the listener keeps listening.
        QCOMPARE(host.listener().state(), StreamSocket::State::Listening);

        // A short line goes out at once on both ends, not after the
        // acknowledgement of the one before.
        for (StreamSocket *end : { &served, &client }) {
            // The wrapper's own QTcpSocket is reached as a child to read the option actually set
            // on it.
            auto *tcp = end->findChild<QTcpSocket *>();
            QVERIFY(tcp);
            QCOMPARE(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
        }
    }

    void carriesEveryByteBothWays()
    {
        Host host;
        StreamSocket client(0);
        QVERIFY(link(host, client, 1));
        StreamSocket &served = *host.sockets.at(1);

        // Sent as text, read as bytes: one character is one byte.
        const QByteArray all = everyByte(256);
        // served sends a QString, and client gets back exactly the 256 original bytes.
        QVERIFY(served.send(wire::toText(all)));
        QCOMPARE(receive(client, all.size()), all);

        // Large enough to be written in several pieces; each event carries
        // what one read returned, with the socket's index.
        const QByteArray bulk = everyByte(300 * 1024);
        QByteArray got;
        bool countsMatch = true;
        // An empty read or a wrong index in any event clears countsMatch for good, since every
        // event ANDs into it.
        QObject::connect(&served, &StreamSocket::dataArrival, &host.owner,
                         [&](int index, const QByteArray &read) {
                             countsMatch = countsMatch && index == 1 && !read.isEmpty();
                             got += read;
                         });
        // sendComplete comes once the whole buffer has gone out; its first argument is the
        // sender's index, 0 for this client.
        QSignalSpy complete(&client, &StreamSocket::sendComplete);
        QVERIFY(client.send(bulk));
        QTRY_COMPARE(got.size(), bulk.size());
        QCOMPARE(got, bulk);
        QVERIFY(countsMatch);
        QTRY_VERIFY(!complete.isEmpty());
        QCOMPARE(complete.last().at(0).toInt(), 0);
    }

    // A peer that sends faster than we read cannot grow our memory: the
    // socket holds at most its buffer, and the rest waits in TCP.
    void readBufferIsCapped()
    {
        Host host;
        StreamSocket client(0);
        QVERIFY(link(host, client, 1));
        StreamSocket &served = *host.sockets.at(1);
        // Four times the cap, so the host needs at least four reads to deliver it all.
        const QByteArray flood = everyByte(4 * StreamSocket::MaxReadBuffer);
        QVERIFY(client.send(flood));
        QByteArray got;
        qsizetype largest = 0;
        // Connected after sending: nothing is delivered until the event loop runs inside the QTRY
        // below.
        QObject::connect(&served, &StreamSocket::dataArrival, &host.owner,
                         [&](int, const QByteArray &read) {
                             largest = std::max(largest, read.size());
                             got += read;
                         });
        // A longer timeout, as this much data moves in many capped reads.
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), flood.size(), 20000);
        QCOMPARE(got, flood);
        QVERIFY(largest <= StreamSocket::MaxReadBuffer);
    }

    // Runs closedByPeer once with each side starting the close.
    void closedByPeer_data()
    {
        QTest::addColumn<bool>("clientCloses");
        QTest::newRow("client closes") << true;
        QTest::newRow("host closes") << false;
    }

    void closedByPeer()
    {
        QFETCH(bool, clientCloses);
        Host host;
        StreamSocket client(4);
        QVERIFY(link(host, client, 1));
        // closer and peer name the same two ends in either order, so one body covers both rows.
        StreamSocket &closer = clientCloses ? client : *host.sockets.at(1);
        StreamSocket &peer = clientCloses ? *host.sockets.at(1) : client;
        QSignalSpy closerClosed(&closer, &StreamSocket::closed);
        QSignalSpy peerClosed(&peer, &StreamSocket::closed);
        QByteArray got;
        QObject::connect(&peer, &StreamSocket::dataArrival, &host.owner,
                         [&](int, const QByteArray &data) { got += data; });

        // Data queued just before the close still arrives, ahead of the closed event.
        QVERIFY(closer.send(QStringLiteral("bye")));
        // A local close sets Closed at once and raises no closed event on the closer, as the check
        // below shows.
        closer.close();
        QCOMPARE(closer.state(), StreamSocket::State::Closed);
        QVERIFY(peerClosed.wait(5000));
        QCOMPARE(got, QByteArray("bye"));
        // The closed event carries the index of the socket that saw the close.
        QCOMPARE(peerClosed.first().at(0).toInt(), peer.index());
        QCOMPARE(peer.state(), StreamSocket::State::Closed);
        QVERIFY(!peer.send(QByteArray("late")));
        QCOMPARE(closerClosed.size(), 0);
        // Neither a client close nor a host-element close touches the listener.
        QCOMPARE(host.listener().state(), StreamSocket::State::Listening);
    }

    void refusedConnectionRaisesError()
    {
        StreamSocket client(2);
        QSignalSpy error(&client, &StreamSocket::error);
        QSignalSpy connected(&client, &StreamSocket::connected);
        QSignalSpy closed(&client, &StreamSocket::closed);
        // Nothing listens on that port, so the attempt fails only later, in the event loop.
        QVERIFY(client.connectToHost(QStringLiteral("127.0.0.1"), unusedPort()));
        QCOMPARE(error.size(), 0); // never from inside the call
        QVERIFY(error.wait(5000));
        QCOMPARE(error.first().at(0).toInt(), 2);
        // The error event carries index, error code and a non-empty text.
        QCOMPARE(error.first().at(1).toInt(), sockets::ConnectionRefused);
        QVERIFY(!error.first().at(2).toString().isEmpty());
        QCOMPARE(client.lastError(), sockets::ConnectionRefused);
        // A failed connect returns to Closed without raising connected or closed; only error
        // reports it.
        QCOMPARE(client.state(), StreamSocket::State::Closed);
        QCOMPARE(connected.size(), 0);
        QCOMPARE(closed.size(), 0);

        // The same socket serves a later attempt.
        Host host;
        // The failed socket connects again to a live host.
        QVERIFY(link(host, client, 1));
    }

    void sendFailsWhenNotConnected()
    {
        // A socket that never connected reports NotConnected with a text.
        StreamSocket fresh(0);
        QVERIFY(!fresh.send(QByteArray("x")));
        QCOMPARE(fresh.lastError(), sockets::NotConnected);
        QVERIFY(!fresh.lastErrorText().isEmpty());

        Host host;
        // A listening socket is not connected either.
        QVERIFY(!host.listener().send(QStringLiteral("x")));
        QCOMPARE(host.listener().lastError(), sockets::NotConnected);

        StreamSocket client(1);
        QVERIFY(client.connectToHost(QStringLiteral("127.0.0.1"), host.port()));
        // The handshake has not finished yet, so sending still fails with NotConnected.
        QVERIFY(!client.send(QByteArray("x")));
        QCOMPARE(client.lastError(), sockets::NotConnected);
        // A second connect while one is pending is refused with AlreadyInUse rather than
        // restarting.
        QVERIFY(!client.connectToHost(QStringLiteral("127.0.0.1"), host.port()));
        QCOMPARE(client.lastError(), sockets::AlreadyInUse);

        client.close();
        QVERIFY(!client.send(QByteArray("x")));
        QCOMPARE(client.state(), StreamSocket::State::Closed);
    }

    void listeningPortInUseFails()
    {
        Host host;
        StreamSocket second(0);
        // Asks for the very port the host already listens on.
        second.setLocalPort(host.port());
        QVERIFY(!second.listen(Loopback));
        QCOMPARE(second.lastError(), sockets::AddressInUse);
        QVERIFY(!second.lastErrorText().isEmpty());
        QCOMPARE(second.state(), StreamSocket::State::Closed);
        // A second listen on a listening socket fails and leaves it listening.
        QVERIFY(!host.listener().listen(Loopback));
        QCOMPARE(host.listener().state(), StreamSocket::State::Listening);

        StreamSocket client(1);
        // The failed attempts left the host serving.
        QVERIFY(link(host, client, 1));
    }

    // Four ways a host can leave a request unserved; each must leave the listener listening and
    // the array unchanged.
    void refusedRequestKeepsListening_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::newRow("rejected") << QStringLiteral("reject");
        QTest::newRow("left unanswered") << QStringLiteral("ignore");
        QTest::newRow("accepted on a busy element") << QStringLiteral("busy");
        QTest::newRow("accepted on the listener") << QStringLiteral("self");
    }

    void refusedRequestKeepsListening()
    {
        QFETCH(QString, policy);
        Host host;
        StreamSocket first(1);
        QVERIFY(link(host, first, 1));

        bool answered = false;
        host.onRequest = [&](int requestId) {
            // reject succeeds once and fails for the same id again; busy tries element 1, which
            // serves first, and must fail with AlreadyInUse; self tries the listener onto itself;
            // ignore does nothing with the request.
            if (policy == QLatin1String("reject"))
                answered = host.listener().reject(requestId) && !host.listener().reject(requestId);
            else if (policy == QLatin1String("busy"))
                answered = !host.sockets.at(1)->accept(host.listener(), requestId)
                    && host.sockets.at(1)->lastError() == sockets::AlreadyInUse;
            else if (policy == QLatin1String("self"))
                answered = !host.listener().accept(host.listener(), requestId);
            else
                answered = true;
        };
        StreamSocket second(2);
        QSignalSpy secondClosed(&second, &StreamSocket::closed);
        QVERIFY(second.connectToHost(QStringLiteral("127.0.0.1"), host.port()));
        // In every case second's connection ends from the host side, so its closed event is what
        // is awaited.
        QVERIFY(secondClosed.wait(5000));
        QVERIFY(answered);
        // No element was added for the refused request.
        QCOMPARE(host.sockets.size(), 2);
        QCOMPARE(host.listener().state(), StreamSocket::State::Listening);

        // The busy connection is untouched and new requests are served again.
        QVERIFY(first.send(QByteArray("still here")));
        // Reads on host element 1 directly, which must still serve first; 10 is the length of the
        // text.
        QCOMPARE(receive(*host.sockets.at(1), 10), QByteArray("still here"));
        // The default handler again, so the third request gets element 2 while 1 is busy.
        host.onRequest = [&](int requestId) { host.acceptOnFree(requestId); };
        StreamSocket third(3);
        QVERIFY(link(host, third, 2));
        // All three requests reached the handler, the refused one included.
        QCOMPARE(host.requests.size(), 3);
    }

    void socketArrayGrowsAndWiresEveryElement()
    {
        // On the heap so the owner can be destroyed mid-test.
        auto owner = std::make_unique<QObject>();
        SocketArray<DatagramSocket> array(owner.get());
        QCOMPARE(array.size(), 0);
        // at returns null for any index out of range, also on an empty array.
        QCOMPARE(array.at(0), nullptr);
        array.add();
        QObject receiver;
        QList<int> errors;
        // Wired after the first add, yet all three elements report here, with the element index as
        // first argument.
        array.connectAll(&DatagramSocket::error, &receiver,
                         [&](int index, int, const QString &) { errors.append(index); });
        array.add();
        array.add();
        QCOMPARE(array.size(), 3);
        for (int i = 0; i < array.size(); ++i) {
            QCOMPARE(array.at(i)->index(), i);
            QCOMPARE(array.at(i)->parent(), owner.get());
        }
        QCOMPARE(array.at(3), nullptr);
        QCOMPARE(array.at(-1), nullptr);

        // A real failure on every element reaches the one slot with the element's index.
        for (int i = 0; i < array.size(); ++i)
            array.at(i)->setRemote(QStringLiteral("no-such-host.invalid"), 7999);
        for (int i = 0; i < array.size(); ++i)
            QVERIFY(array.at(i)->send(QByteArray("x")));
        // Lookups can be slow, hence the long timeout; sorting makes the arrival order irrelevant.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 3, 30000);
        std::sort(errors.begin(), errors.end());
        QCOMPARE(errors, QList<int>({ 0, 1, 2 }));
        QCOMPARE(array.at(1)->lastError(), sockets::HostNotFound);

        // Destroying the owner destroys its child sockets, and the array then reports null for
        // them.
        owner.reset();
        QCOMPARE(array.at(0), nullptr);
    }

    void datagramsBothWays_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("dotted address") << QStringLiteral("127.0.0.1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void datagramsBothWays()
    {
        QFETCH(QString, server);
        DatagramSocket master(3);
        // Port 0 lets the system choose; localPort then reports the chosen port.
        QVERIFY(master.bind(Loopback, 0));
        QVERIFY(master.isBound());
        QCOMPARE(master.localIP(), QStringLiteral("127.0.0.1"));
        DatagramSocket browser(7);
        // An unbound socket reports port 0 until its first send binds it.
        QCOMPARE(browser.localPort(), 0);

        const QByteArray payload = everyByte(8 * 1024);
        QSignalSpy masterArrival(&master, &DatagramSocket::dataArrival);
        browser.setRemote(server, master.localPort());
        QVERIFY(browser.send(payload));
        QVERIFY(browser.localPort() != 0);
        QVERIFY(masterArrival.wait(5000));
        // dataArrival carries index, datagram, sender address and sender port.
        const QList<QVariant> first = masterArrival.first();
        QCOMPARE(first.at(0).toInt(), 3);
        QCOMPARE(first.at(1).toByteArray(), payload);
        QCOMPARE(first.at(2).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(first.at(3).value<quint16>(), browser.localPort());

        // Answer the sender, as a master server does.
        QSignalSpy browserArrival(&browser, &DatagramSocket::dataArrival);
        master.setRemote(first.at(2).toString(), first.at(3).value<quint16>());
        QVERIFY(master.send(wire::toText(payload)));
        QVERIFY(browserArrival.wait(5000));
        QCOMPARE(browserArrival.first().at(0).toInt(), 7);
        // Compared as text because master sent the text form of the payload.
        QCOMPARE(wire::toText(browserArrival.first().at(1).toByteArray()), wire::toText(payload));
        QCOMPARE(browserArrival.first().at(3).value<quint16>(), master.localPort());

        // A burst keeps its boundaries: one event per datagram.
        QStringList received;
        QObject::connect(
            &master, &DatagramSocket::dataArrival, &master,
            [&](int, const QByteArray &datagram) { received.append(wire::toText(datagram)); });
        QStringList sent;
        // Loopback datagrams may arrive out of order, so both lists are sorted before comparing.
        for (int i = 0; i < 200; ++i) {
            sent.append(QString::number(i));
            QVERIFY(browser.send(sent.last()));
        }
        QTRY_COMPARE(received.size(), sent.size());
        received.sort();
        sent.sort();
        QCOMPARE(received, sent);
    }

    void datagramFailures()
    {
        DatagramSocket master(0);
        QVERIFY(master.bind(Loopback, 0));
        // Binding twice fails with AlreadyInUse instead of rebinding.
        QVERIFY(!master.bind(Loopback, 0));
        QCOMPARE(master.lastError(), sockets::AlreadyInUse);

        DatagramSocket rival(1);
        QSignalSpy rivalError(&rival, &DatagramSocket::error);
        // A second socket cannot take the bound port.
        QVERIFY(!rival.bind(Loopback, master.localPort()));
        QCOMPARE(rival.lastError(), sockets::AddressInUse);
        QVERIFY(!rival.lastErrorText().isEmpty());

        // With no remote set, send fails with AddressNotAvailable.
        QVERIFY(!rival.send(QByteArray("x")));
        QCOMPARE(rival.lastError(), sockets::AddressNotAvailable);

        rival.setRemote(QStringLiteral("127.0.0.1"), master.localPort());
        // 70000 bytes exceed the largest UDP payload, so the send fails at once.
        QVERIFY(!rival.send(QByteArray(70000, 'x')));
        QCOMPARE(rival.lastError(), sockets::MessageTooLong);
        QCOMPARE(rivalError.size(), 0); // failed operations do not also raise events

        QSignalSpy arrival(&master, &DatagramSocket::dataArrival);
        // An empty datagram still arrives as one event, with empty data.
        QVERIFY(rival.send(QByteArray()));
        QVERIFY(arrival.wait(5000));
        QCOMPARE(arrival.first().at(1).toByteArray(), QByteArray());

        // close unbinds and resets the port to 0.
        master.close();
        QVERIFY(!master.isBound());
        QCOMPARE(master.localPort(), 0);
    }
};

// Without GUI: the sockets need only an event loop.
QTEST_GUILESS_MAIN(TestSockets)
#include "tst_sockets.moc"
