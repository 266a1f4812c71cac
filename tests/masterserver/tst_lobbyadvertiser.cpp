// A hosted session's listing on a lobby: end to end with a real master
// server and a real browser in this process, and against a lobby the test
// speaks for.

#include "fakelobby.h"
#include "lobbyadvertiser.h"
#include "lobbybrowser.h"
#include "mastertestpeers.h"
#include "sessiontestpeers.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the advertiser tells the chat view and the lobby's operator says.
struct Lines
{
    // Records each system line as style, a colon and the text without its leading CR LF, so style
    // 1 with "\r\nServer now…" becomes "1:Server now…".
    explicit Lines(LobbyAdvertiser &advertiser)
    {
        QObject::connect(&advertiser, &LobbyAdvertiser::systemLine, &context,
                         [this](const QString &text, int style, bool addReturn) {
                             // A failed check inside the slot marks the test failed and returns
                             // before the line is recorded.
                             QVERIFY(text.startsWith(u"\r\n"_s));
                             QVERIFY(addReturn);
                             lines.append(QString::number(style) + u':' + text.mid(2));
                         });
        QObject::connect(&advertiser, &LobbyAdvertiser::lobbyMessage, &context,
                         [this](const QString &text) { messages.append(text); });
    }
    // Both connections end when this object is destroyed, together with the Lines holding it.
    QObject context;
    QStringList lines; // "style:text"
    QStringList messages;
};

// Every record points at loopback, so the port alone decides which socket the advertiser talks to.
VLLobbies lobbyRecord(qint16 uid, quint16 port, const QString &name, bool active = true)
{
    VLLobbies lobby;
    lobby.Active = active;
    lobby.UID = uid;
    lobby.IPAddress = u"127.0.0.1"_s;
    lobby.PortNumber = port;
    lobby.LobbyName = name;
    return lobby;
}

using testsupport::FakeLobby;

// A host listed on the fake lobby 12 ("South") as "12-0".
struct Listed
{
    Listed()
    {
        sessiontest::setUpMachine();
        host = sessiontest::makeHost();
        // Only uid 12 finds a record, and that record points at the fake lobby's port; any other
        // uid finds none.
        advertiser = std::make_unique<LobbyAdvertiser>(*host->endpoint, [this](qint16 uid) {
            return uid == 12 ? std::optional(lobbyRecord(12, lobby.port(), u"South"_s))
                             : std::nullopt;
        });
        // The advertiser reads time from now, so a test moves time by changing now.
        advertiser->setClock([this] { return now; });
        lines = std::make_unique<Lines>(*advertiser);
    }

    // Registers the host with lobby 12; true only when the lobby heard exactly one reqhost,
    // replied with identifier "12-0", then heard exactly one fulldetails for that identifier and
    // the session is advertising.
    bool list()
    {
        host->endpoint->setLobbyUID(12);
        advertiser->StartLobbyReporting(true);
        if (lobby.received() != QStringList { u"reqhost"_s })
            return false;
        lobby.send(ms::Command::ReqHostOk, { u"12-0"_s, u"12"_s });
        const QStringList details = lobby.received();
        return host->session.Advertise && details.size() == 1
            && details.first() == u"fulldetails 12-0"_s;
    }

    FakeLobby lobby;
    std::unique_ptr<sessiontest::Peer> host;
    std::unique_ptr<LobbyAdvertiser> advertiser;
    std::unique_ptr<Lines> lines;
    // A fixed start time of 20:00:00 keeps the keep-alive test's minute boundaries exact.
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(20, 0, 0));
};

} // namespace

class TestLobbyAdvertiser : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each test begins with a fresh program state.
    void init() { testsupport::freshProgram(); }

    // A hosted session appears in a browser, follows its players, answers
    // the lobby's probes and messages, leaves, comes back, is dropped for
    // silence, and hears of the lobby's end.
    void endToEnd()
    {
        mastertest::FakeDirectory directory;
        MasterService service;
        QDateTime clock = QDateTime::currentDateTime();
        // The service reads this clock, so the test can age the keep-alive stamps and force an
        // inactivity drop.
        service.setClock([&clock] { return clock; });
        QVERIFY(mastertest::start(service, u"Test <Lobby>"_s));
        const quint16 masterPort = service.boundPort();
        const int lobbyId = service.MyLobbyID();
        // The browser's request gets one lobby record, fields split by "||": a 1, the service's
        // lobby id, its loopback endpoint and its name; every other mode gets OK.
        directory.answers = [&](const QString &mode, const QUrlQuery &) -> std::optional<QString> {
            if (mode == u"request")
                return u"1||"_s + QString::number(lobbyId) + u"||127.0.0.1:"_s
                    + QString::number(masterPort) + u"||Test <Lobby>"_s;
            return u"OK"_s;
        };

        sessiontest::setUpMachine();
        auto host = sessiontest::makeHost();
        QVERIFY(host);
        LobbyBrowser browser;
        // An interval of 0 lets the browser refetch the list with no delay between fetches.
        browser.setListInterval(std::chrono::milliseconds(0));
        QSignalSpy fetched(&browser, &LobbyBrowser::lobbiesFetched);
        browser.GetLobbies();
        QVERIFY(fetched.wait());
        QCOMPARE(fetched.first().first().toString(), u"OK"_s);

        LobbyAdvertiser advertiser(
            *host->endpoint, [&browser](qint16 uid) -> std::optional<VLLobbies> {
                for (const VLLobbies &lobby : browser.directory().Lobbies()) {
                    if (lobby.Active && lobby.UID == uid)
                        return lobby;
                }
                return std::nullopt;
            });
        Lines lines(advertiser);
        QSignalSpy reporting(&advertiser, &LobbyAdvertiser::reportingChanged);
        host->endpoint->setLobbyUID(qint16(lobbyId));
        advertiser.StartLobbyReporting(false);
        QTRY_VERIFY(host->session.Advertise);
        // The service gives the first session on lobby N the identifier "N-0".
        const QString uid = QString::number(lobbyId) + u"-0"_s;
        QCOMPARE(host->session.MyUID, uid);
        QCOMPARE(reporting.count(), 1);
        // The lobby name reaches the chat line as it stands, markup included, after the ^4 prefix.
        QCOMPARE(lines.lines, QStringList { u"1:Server now reporting to ^4Test <Lobby>"_s });

        // Looks the entry up afresh on each call, since the browser may replace its list, and
        // yields null when the identifier is not listed.
        const auto listed = [&browser, &uid]() -> const VLServers * {
            const int slot = browser.directory().FindServerElement(uid);
            return slot >= 0 ? &browser.directory().Servers().at(slot) : nullptr;
        };
        QTRY_VERIFY(listed() != nullptr);
        QCOMPARE(listed()->ServerHost, u"Host"_s);
        QCOMPARE(listed()->PortNumber, host->session.VLPort);
        // Players shown as current count over maximum: one host of eight slots.
        QCOMPARE(listed()->NoPlayers, u"1/8"_s);
        QCOMPARE(browser.directory().playersOf(uid).size(), 1);

        // A player joins: the lobby hears it with the state message.
        sessiontest::Peer client(u"Visitor"_s);
        QVERIFY(sessiontest::join(client, *host));
        // A joining player changes the count to 2/8 once the new state reaches the service and the
        // browser refetches.
        QTRY_COMPARE(listed()->NoPlayers, u"2/8"_s);
        QCOMPARE(browser.directory().playersOf(uid).size(), 2);

        // The lobby's probe is answered; its operator's words are shown.
        clock = clock.addSecs(30);
        service.SendKeepAlivePacket();
        QTRY_VERIFY(host->session.LastKA.isValid());
        QTRY_COMPARE(service.servers().at(0).LastKA, clock);
        // The operator's text reaches the advertiser unchanged, markup included.
        QVERIFY(service.sendMessage(0, u"Hello <b>all</b>"_s));
        QTRY_COMPARE(lines.messages, QStringList { u"Hello <b>all</b>"_s });

        // Leaving takes it out of the browser.
        advertiser.StopLobbyReporting(true);
        QVERIFY(!host->session.Advertise);
        QTRY_VERIFY(listed() == nullptr);
        QCOMPARE(lines.lines.last(), u"1:Stopped reporting to a master server."_s);

        // Back again, then dropped for silence: the session must ask again.
        advertiser.StartLobbyReporting(true);
        QTRY_VERIFY(host->session.Advertise);
        QTRY_VERIFY(listed() != nullptr);
        // Ten minutes of silence on the service's clock, so CheckKA drops the session for
        // inactivity.
        clock = clock.addSecs(10 * 60);
        service.CheckKA();
        QTRY_VERIFY(!host->session.Advertise);
        QCOMPARE(lines.lines.last(),
                 u"1:Master Server has disconnected you because of inactivity. Please select "
                 "another lobby."_s);
        QTRY_VERIFY(listed() == nullptr);
        // After a drop the session registers again by asking anew.
        advertiser.StartLobbyReporting(true);
        QTRY_VERIFY(host->session.Advertise);

        // The lobby's end.
        QVERIFY(mastertest::stop(service));
        QTRY_VERIFY(!host->session.Advertise);
        QCOMPARE(lines.lines.last(),
                 u"1:Master Server has stopped responding or has shutdown. Please select another "
                 "lobby."_s);
        // Six changes: the first start, the stop, the restart, the drop, the second restart and
        // the service's end.
        QCOMPARE(reporting.count(), 6);
    }

    void answersFromTheLobby_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("stillListed");
        // Builds a datagram the way ms::datagram does, for rows that need no hand-made bytes.
        const auto d = [](ms::Command command, const QStringList &arguments = {}) {
            return ms::datagram(command, arguments);
        };
        // The error line uses style 6; rows that expect it also expect the listing to end.
        const QString failure = u"6:Error communicating with ^4South^1. Please select another "
                                "Lobby to report to."_s;
        // A second registration reply with another identifier is ignored; the last test line
        // checks that MyUID stays "12-0".
        QTest::newRow("reqhostok again")
            << d(ms::Command::ReqHostOk, { u"12-5"_s, u"12"_s }) << false << QStringList()
            << QStringList() << QStringList() << true;
        // Only a resend of fulldetails is answered, with the same fulldetails line.
        QTest::newRow("resend") << d(ms::Command::Resend, { u"fulldetails"_s }) << false
                                << QStringList { u"fulldetails 12-0"_s } << QStringList()
                                << QStringList() << true;
        QTest::newRow("resend something else")
            << d(ms::Command::Resend, { u"details"_s }) << false << QStringList() << QStringList()
            << QStringList() << true;
        // CR LF in a message shows as two spaces; the markup is kept as text.
        QTest::newRow("message") << d(ms::Command::MsMsg, { u"Mind\r\nthe <gap>"_s }) << false
                                 << QStringList() << QStringList()
                                 << QStringList { u"Mind  the <gap>"_s } << true;
        QTest::newRow("empty message") << d(ms::Command::MsMsg, { QString() }) << false
                                       << QStringList() << QStringList() << QStringList() << true;
        // The lobby's probe is answered with ka and the session's identifier.
        QTest::newRow("keep-alive") << d(ms::Command::Ka) << false << QStringList { u"ka 12-0"_s }
                                    << QStringList() << QStringList() << true;
        QTest::newRow("disconnect")
            << d(ms::Command::Disconnect) << false << QStringList()
            << QStringList { u"1:Master Server has stopped responding or has shutdown. Please "
                             "select another lobby."_s }
            << QStringList() << false;
        QTest::newRow("no activity")
            << d(ms::Command::NoActivity) << false << QStringList()
            << QStringList { u"1:Master Server has disconnected you because of inactivity. "
                             "Please select another lobby."_s }
            << QStringList() << false;
        // A command the advertiser does not handle changes nothing and gets no reply.
        QTest::newRow("unknown") << d(ms::Command::ReqList) << false << QStringList()
                                 << QStringList() << QStringList() << true;
        // Hand-built datagrams, not made by d, that are expected to change nothing and get no
        // reply; the first spells its command in capitals.
        QTest::newRow("capitals") << QByteArray("K()M47qz3.1.26\x0e\x0f"
                                                "DISCONNECT")
                                  << false << QStringList() << QStringList() << QStringList()
                                  << true;
        QTest::newRow("another security text")
            << QByteArray("K()M47qz3.1.27\x0e\x0f"
                          "disconnect")
            << false << QStringList() << QStringList() << QStringList() << true;
        // The same commands from another socket are ignored, because the sender is not the lobby.
        QTest::newRow("a stranger's disconnect")
            << d(ms::Command::Disconnect) << true << QStringList() << QStringList() << QStringList()
            << true;
        QTest::newRow("a stranger's message")
            << d(ms::Command::MsMsg, { u"Obey"_s }) << true << QStringList() << QStringList()
            << QStringList() << true;
        // A hand-built datagram expected to end the listing with the error line and no reply.
        QTest::newRow("unreadable")
            << QByteArray("K()M47qz3.1.26\x0e\x0f"
                          "ka\x0e")
            << false << QStringList() << QStringList { failure } << QStringList() << false;
        // A registration reply whose identifier is empty also ends the listing with the error
        // line.
        QTest::newRow("registration without identifier")
            << d(ms::Command::ReqHostOk, { QString(), u"12"_s }) << false << QStringList()
            << QStringList { failure } << QStringList() << false;
    }

    void answersFromTheLobby()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, fromStranger);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, messages);
        QFETCH(bool, stillListed);
        Listed f;
        QVERIFY(f.list());
        // Drops the "now reporting" line that listing wrote, so only this row's lines are
        // compared.
        f.lines->lines.clear();
        if (fromStranger) {
            // Bound to a random loopback port but aimed at the advertiser's port, so only the
            // sender differs from the lobby's own datagrams.
            QUdpSocket stranger;
            stranger.bind(QHostAddress::LocalHost, 0);
            stranger.writeDatagram(datagram, QHostAddress::LocalHost, f.lobby.peerPort());
        } else {
            f.lobby.sendRaw(datagram);
        }
        QCOMPARE(f.lobby.received(), replies);
        QCOMPARE(f.lines->lines, lines);
        QCOMPARE(f.lines->messages, messages);
        QCOMPARE(f.host->session.Advertise, stillListed);
        // In every row, whatever was sent, the identifier from the registration stays.
        QCOMPARE(f.host->session.MyUID, u"12-0"_s);
    }

    void startAndStopEdges()
    {
        Listed f;
        // A lobby that is not (or no longer) among the lobby records.
        f.host->endpoint->setLobbyUID(40);
        f.advertiser->StartLobbyReporting(true);
        f.host->endpoint->setLobbyUID(-1);
        f.advertiser->StartLobbyReporting(true);
        const QString none = u"1:No Master Server selected in server options to report to."_s;
        QCOMPARE(f.lines->lines, (QStringList { none, none }));
        QCOMPARE(f.lobby.received(), QStringList());
        QVERIFY(!f.host->session.Advertise);

        // Stopping while not listed sends and says nothing.
        f.lines->lines.clear();
        f.advertiser->StopLobbyReporting(true);
        QCOMPARE(f.lobby.received(), QStringList());
        QCOMPARE(f.lines->lines, QStringList());

        QVERIFY(f.list());
        // Stopping with false still sends reqclose but adds no line, so the last line is still the
        // one from listing.
        f.advertiser->StopLobbyReporting(false);
        QCOMPARE(f.lobby.received(), QStringList { u"reqclose 12-0"_s });
        QVERIFY(f.lines->lines.last().startsWith(u"1:Server now reporting to ^4South"_s));

        // Once stopped, the lobby can neither list the session again on its
        // own nor speak in it.
        f.lines->lines.clear();
        f.lobby.sendRaw(ms::datagram(ms::Command::ReqHostOk, { u"12-5"_s, u"12"_s }));
        f.lobby.sendRaw(ms::datagram(ms::Command::MsMsg, { u"Still here"_s }));
        f.lobby.sendRaw(ms::datagram(ms::Command::Resend, { u"fulldetails"_s }));
        // Gives the three datagrams time to arrive and be handled before the checks.
        QTest::qWait(200);
        QVERIFY(!f.host->session.Advertise);
        QCOMPARE(f.host->session.MyUID, u"12-0"_s);
        QCOMPARE(f.lines->lines, QStringList());
        QCOMPARE(f.lines->messages, QStringList());
        QCOMPARE(f.lobby.received(), QStringList());
    }

    // A lobby known only by a host name cannot be heard: the host is told at
    // once instead of waiting for an answer that cannot come.
    void lobbyWithoutAnAddress()
    {
        sessiontest::setUpMachine();
        auto host = sessiontest::makeHost();
        LobbyAdvertiser advertiser(*host->endpoint, [](qint16) {
            VLLobbies lobby = lobbyRecord(13, 7999, u"Named"_s);
            // A host name where an IP address is expected; the advertiser fails at once instead of
            // sending.
            lobby.IPAddress = u"lobby.example"_s;
            return std::optional(lobby);
        });
        Lines lines(advertiser);
        host->endpoint->setLobbyUID(13);
        advertiser.StartLobbyReporting(true);
        QCOMPARE(lines.lines,
                 QStringList { u"6:Error communicating with ^4Named^1. Please select another "
                               "Lobby to report to."_s });
        QVERIFY(!advertiser.isReporting());
        QVERIFY(!host->session.Advertise);
    }

    // Every state message goes to the lobby while listed, and only then.
    void detailsFollowTheSession()
    {
        Listed f;
        // Before listing, a state change sends nothing to the lobby; after it, each change sends
        // one fulldetails.
        f.host->endpoint->SendSessionState(0, 2);
        QCOMPARE(f.lobby.received(), QStringList());
        QVERIFY(f.list());
        f.host->endpoint->SendSessionState(0, 2);
        QCOMPARE(f.lobby.received(), QStringList { u"fulldetails 12-0"_s });
    }

    // A name longer than a lobby keeps still makes a datagram the lobby
    // takes.
    void detailsAlwaysFit()
    {
        Listed f;
        QVERIFY(f.list());
        VLSession settings = f.host->session;
        // A 5000-character host name and, below, a 3000-character player name, far over what one
        // datagram holds.
        settings.HostName = QString(5000, u'N');
        f.host->endpoint->updateSettings(settings);
        f.host->players[0].PlayerName = QString(3000, u'P');
        f.host->endpoint->SendSessionState(0, 1);
        QCOMPARE(f.lobby.received(), QStringList { u"fulldetails 12-0"_s });
        const ms::FullDetails uncut
            = ms::sessionFullDetails(f.host->session, f.host->players, u"12-0"_s);
        // The full details exceed MaxDatagramBytes, so the single datagram the lobby received must
        // have been shortened.
        QVERIFY(ms::datagram(ms::Command::FullDetails, ms::fullDetailsArguments(uncut)).size()
                > ms::MaxDatagramBytes);
    }

    // The lobby's silence ends the listing at a connection's time limit; a
    // lobby that has not probed yet since the registration is not silent.
    void keepAliveCheck()
    {
        Listed f;
        QVERIFY(f.list());
        f.host->endpoint->setAuthorisationInterval(20);
        // A TCP connection that never speaks triggers the endpoint's keep-alive check; true when
        // that check comes within 5 seconds.
        const auto dropSilentGreeter = [&f] {
            QSignalSpy due(f.host->endpoint.get(), &SessionEndpoint::keepAliveCheckDue);
            QTcpSocket silent;
            silent.connectToHost(QHostAddress::LocalHost, f.host->session.VLPort);
            return due.wait(5000);
        };
        // Two minutes pass with no probe since registration, and the check keeps the listing.
        f.now = f.now.addSecs(2 * 60);
        QVERIFY(dropSilentGreeter());
        QVERIFY(f.host->session.Advertise);

        f.lobby.send(ms::Command::Ka);
        QCOMPARE(f.lobby.received(), QStringList { u"ka 12-0"_s });
        // Answering a probe stamps LastKA with the advertiser's clock, here 20:02:00.
        QCOMPARE(f.host->session.LastKA, f.now);
        // 20:02:00 to 20:05:59 crosses three minute boundaries.
        f.now = f.now.addSecs(3 * 60 + 59);
        QVERIFY(dropSilentGreeter());
        QVERIFY(f.host->session.Advertise);
        // One more second reaches 20:06:00, a fourth boundary, and this check ends the listing
        // with reqclose.
        f.now = f.now.addSecs(1);
        f.lines->lines.clear();
        QVERIFY(dropSilentGreeter());
        QVERIFY(!f.host->session.Advertise);
        QCOMPARE(f.lobby.received(), QStringList { u"reqclose 12-0"_s });
        QCOMPARE(f.lines->lines,
                 QStringList {
                     u"1:Stopped reporting to the master server due to a connection problem."_s });
    }

    // With the real clock, a check right after the registration keeps the
    // listing.
    void keepAliveCheckInRealTime()
    {
        Listed f;
        // An empty clock function makes the advertiser use the real time.
        f.advertiser->setClock({});
        QVERIFY(f.list());
        // A check right after registration neither ends the listing nor sends anything.
        f.advertiser->CheckKA();
        QVERIFY(f.host->session.Advertise);
        QCOMPARE(f.lobby.received(), QStringList());
    }
};

// No widgets are used, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestLobbyAdvertiser)
#include "tst_lobbyadvertiser.moc"
