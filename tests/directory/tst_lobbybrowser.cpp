// The browser's side of the lobbies: against the real velkor-directory and
// a real master server in this process, and against lobbies the test
// speaks for, hostile ones included.

#include "browsermodels.h"
#include "browsertestpeers.h"
#include "directoryprocess.h"
#include "lobbybrowser.h"
#include "lobbylist.h"
#include "mastertestpeers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace browsertest;

namespace {

// Fetches the lobby list; its status.
QString fetch(LobbyBrowser &browser, bool fresh = false)
{
    // The spy is attached before the request starts, so an answer that comes back quickly is not
    // missed; the status text is the first argument of the first lobbiesFetched emission.
    QSignalSpy fetched(&browser, &LobbyBrowser::lobbiesFetched);
    // A browser that will not start a fetch yields "<busy>", so a comparison against a real status
    // fails with a readable value instead of a timeout; fresh selects refreshLobbies over
    // GetLobbies.
    if (!(fresh ? browser.refreshLobbies() : browser.GetLobbies()))
        return u"<busy>"_s;
    if (!fetched.wait(15000))
        return u"<no answer>"_s;
    return fetched.first().first().toString();
}

// Only records flagged Active are listed, in the order of Servers(), so tests compare the live
// servers alone.
QStringList serverNames(const LobbyBrowser &browser)
{
    QStringList names;
    for (const VLServers &server : browser.directory().Servers()) {
        if (server.Active)
            names.append(server.ServerName);
    }
    return names;
}

// Each slot returned by playersOf indexes Players(), giving "name/location" text; a player Duke at
// location 44 reads "Duke/44".
QStringList playersOf(const LobbyBrowser &browser, const QString &uid)
{
    QStringList names;
    const VLServerCMDs &cmds = browser.directory();
    for (const int slot : cmds.playersOf(uid))
        names.append(cmds.Players().at(slot).PlayerName + u'/'
                     + QString::number(cmds.Players().at(slot).Location));
    return names;
}

// A browser asking one fake lobby, with the lists' models watched (the
// watch checks every row after each change, too slow for a flood).
struct OneLobby
{
    // The model testers are attached only when watched is true; the flood test passes false
    // because the testers recheck every row after each change.
    explicit OneLobby(bool watched = true)
    {
        if (watched) {
            serversTester = std::make_unique<QAbstractItemModelTester>(&servers);
            playersTester = std::make_unique<QAbstractItemModelTester>(&players);
        }
    }

    FakeLobby lobby;
    // The listed directory holds a single lobby, identifier "12", at the fake lobby's endpoint and
    // named "Fake".
    ListServer list { ListServer::listOf({ { u"12"_s, lobby.endpoint(), u"Fake"_s } }) };
    LobbyBrowser browser;
    // Both models watch the same browser, one listing servers and one listing every player, so
    // each test can check the views as well as the directory.
    BrowserListModel servers { browser, BrowserListModel::Mode::Servers };
    BrowserListModel players { browser, BrowserListModel::Mode::AllPlayers };
    std::unique_ptr<QAbstractItemModelTester> serversTester;
    std::unique_ptr<QAbstractItemModelTester> playersTester;

    // A zero list interval lets the browser ask the lobby at once; start succeeds only when the
    // lobby list fetch reports StatusOk and the fake lobby has actually received a list request.
    bool start()
    {
        browser.setListInterval(std::chrono::milliseconds(0));
        return fetch(browser) == lobbylist::StatusOk && lobby.awaitReqList();
    }
    void server(const QStringList &fields) { lobby.send(ms::Command::Server, fields); }
};

} // namespace

// Each slot builds its own browser, but VELKOR_DIRECTORY_URL set with qputenv stays set in the
// process for the slots that follow.
class TestLobbyBrowser : public QObject
{
    Q_OBJECT

private slots:
    // The whole way: a master server registered with velkor-directory,
    // sessions advertising to it, and the browser listing them.
    void realLobbyAndDirectory()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());
        // The browser built further down finds the directory process through this variable.
        qputenv("VELKOR_DIRECTORY_URL", directory.baseUrl().toUtf8());
        MasterService service;
        // The master reads time from this captured clock, so moving it ahead later passes the
        // lobby's whole-list interval without sleeping.
        QDateTime clock = QDateTime::currentDateTime();
        service.setClock([&clock] { return clock; });
        QVERIFY(mastertest::start(service, u"Real <Lobby>"_s));
        const quint16 masterPort = service.boundPort();

        // Two sessions already listed.
        mastertest::Peer first(masterPort);
        mastertest::Peer second(masterPort);
        // Each session asks to host, takes its identifier from field 2 of ReqHostOk, then
        // advertises full details under that identifier with the given name and player count.
        const auto list = [](mastertest::Peer &peer, const QString &name, int players) {
            peer.send(ms::Command::ReqHost);
            const auto ok = peer.await();
            QVERIFY(ok && ok->command == ms::Command::ReqHostOk);
            peer.send(
                ms::Command::FullDetails,
                ms::fullDetailsArguments(mastertest::sessionDetails(ok->field(2), name, players)));
        };
        list(first, u"First"_s, 2);
        list(second, u"Second"_s, 1);
        // Both sessions must be active at the master before the browser asks, or the list it
        // receives could be short.
        QTRY_COMPARE(service.servers().activeCount(), 2);

        LobbyBrowser browser;
        browser.setListInterval(std::chrono::milliseconds(0));
        BrowserListModel model(browser, BrowserListModel::Mode::Servers);
        QAbstractItemModelTester tester(&model);
        QCOMPARE(fetch(browser), lobbylist::StatusOk);
        QCOMPARE(browser.directory().countLobbies(), 1);
        const VLLobbies &lobby = browser.directory().Lobbies().at(0);
        // The single listed lobby carries the master's own ID, loopback address, bound port and
        // its name with the angle brackets unchanged.
        QCOMPARE(lobby.UID, service.MyLobbyID());
        QCOMPARE(lobby.IPAddress, u"127.0.0.1"_s);
        QCOMPARE(lobby.PortNumber, masterPort);
        QCOMPARE(lobby.LobbyName, u"Real <Lobby>"_s);
        QCOMPARE(browser.directory().GetLobbyListArray().size(), 1);

        // Servers reach the browser by datagram after the list request, hence the retrying
        // compare.
        QTRY_COMPARE(browser.directory().countServers(), 2);
        QCOMPARE(model.rowCount(), 2);
        // Session identifiers are the lobby ID, a dash and an index; lobby 7 would give "7-0" for
        // the first session.
        const QString firstUid = QString::number(service.MyLobbyID()) + u"-0"_s;
        QCOMPARE(playersOf(browser, firstUid), (QStringList { u"Player0/10"_s, u"Player1/11"_s }));
        const int slot = browser.directory().FindServerElement(firstUid);
        QCOMPARE(browser.directory().Servers().at(slot).ServerHost, u"Duke"_s);
        QCOMPARE(browser.directory().Servers().at(slot).NoPlayers, u"2/8"_s);
        // answerMs is non-negative once the lobby has answered the browser's query.
        QVERIFY(browser.queries().first().answerMs >= 0);

        // A change is pushed and replaces the record in place.
        first.send(ms::Command::FullDetails,
                   ms::fullDetailsArguments(mastertest::sessionDetails(firstUid, u"Renamed"_s, 3)));
        // The pushed change keeps the same slot, the server count stays at two and the player list
        // grows to three.
        QTRY_COMPARE(browser.directory().Servers().at(slot).ServerName, u"Renamed"_s);
        QCOMPARE(playersOf(browser, firstUid).size(), 3);
        QCOMPARE(browser.directory().countServers(), 2);

        // A session that leaves is removed with its players.
        second.send(ms::Command::ReqClose, { QString::number(service.MyLobbyID()) + u"-1"_s });
        QTRY_COMPARE(serverNames(browser), QStringList { u"Renamed"_s });
        QCOMPARE(model.rowCount(), 1);

        // A refresh asks again (the lobby sends its whole list to one
        // address only every few seconds).
        clock = clock.addSecs(10);
        QSignalSpy reset(&browser, &LobbyBrowser::serversReset);
        // RefreshAll empties the server list at once and emits serversReset exactly once; the
        // lobby's answer then refills it.
        browser.RefreshAll();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(browser.directory().countServers(), 0);
        QTRY_COMPARE(serverNames(browser), QStringList { u"Renamed"_s });

        // The lobby's end: its servers stay until the next refresh, which
        // no longer asks it.
        QVERIFY(mastertest::stop(service));
        QTRY_VERIFY(browser.queries().first().ended);
        QCOMPARE(browser.directory().countServers(), 1);
        browser.RefreshAll();
        QCOMPARE(browser.directory().countServers(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    // Each row pairs a page served at the directory's path with the status and lobby count it
    // should give: a page listing one lobby, the NO LOBBIES page and an unrelated HTML page.
    void listStatuses_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("lobbies");
        QTest::newRow("lobbies") << u"@@START@@1||12||127.0.0.1:7999||Main@@END@@"_s
                                 << lobbylist::StatusOk << 1;
        QTest::newRow("none") << u"@@START@@NO LOBBIES@@END@@"_s << lobbylist::StatusNoLobbies << 0;
        QTest::newRow("not the directory")
            << u"<html>It works!</html>"_s << lobbylist::StatusNotFound << 0;
    }

    void listStatuses()
    {
        QFETCH(QString, page);
        QFETCH(QString, status);
        QFETCH(int, lobbies);
        // A local HTTP server stands in for the directory, serving the row's page at the path the
        // browser requests.
        testsupport::LocalHttpServer http;
        http.serve(u"/masterserver/master1/asp/vl.asp"_s, page.toUtf8());
        qputenv("VELKOR_DIRECTORY_URL", http.baseUrl().toUtf8());
        LobbyBrowser browser;
        QSignalSpy changed(&browser, &LobbyBrowser::lobbiesChanged);
        QCOMPARE(fetch(browser), status);
        QCOMPARE(browser.directory().countLobbies(), lobbies);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(http.requests().size(), 1);
        // Each fetch is one request to vl.asp with mode=request and the fixed pwd argument.
        QVERIFY(http.requests().first().endsWith(u"vl.asp?mode=request&pwd=R462TpwxK"_s));

        // A list once had is kept: asked again, nobody is asked.
        QCOMPARE(fetch(browser), status);
        QCOMPARE(browser.directory().countLobbies(), lobbies);
        // Only a StatusOk list is kept: asked again, it makes no request (one in total), while any
        // other status asks the directory again (two); a refresh asks in both cases, giving two or
        // three.
        QCOMPARE(http.requests().size(), status == lobbylist::StatusOk ? 1 : 2);
        // Refreshed, the directory is asked again.
        QCOMPARE(fetch(browser, true), status);
        QCOMPARE(http.requests().size(), status == lobbylist::StatusOk ? 2 : 3);
    }

    void noDirectoryIsNotFound()
    {
        LobbyBrowser browser;
        // The first fetch uses the URL left by earlier slots, whose server is gone; a file URL
        // also ends as StatusNotFound, and neither leaves lobby data behind.
        QCOMPARE(fetch(browser), lobbylist::StatusNotFound);
        qputenv("VELKOR_DIRECTORY_URL", "file:///etc");
        QCOMPARE(fetch(browser), lobbylist::StatusNotFound);
        QVERIFY(browser.LobbyList_Data().isEmpty());
    }

    void serverDatagrams()
    {
        OneLobby f;
        QVERIFY(f.start());
        QSignalSpy counts(&f.browser, &LobbyBrowser::serverCountChanged);
        // "^2Duke" is listed as "Duke" at location 44, and an entry given as a bare name gets
        // location 0.
        f.server(serverFields(u"12-0"_s, u"First"_s, { player(u"^2Duke"_s, 44), u"NoLocation"_s }));
        QTRY_COMPARE(f.browser.directory().countServers(), 1);
        QCOMPARE(playersOf(f.browser, u"12-0"_s),
                 (QStringList { u"Duke/44"_s, u"NoLocation/0"_s }));

        // The same identifier again: one record, the second datagram's.
        f.server(serverFields(u"12-0"_s, u"Second"_s, { player(u"Other"_s, 3) }));
        QTRY_COMPARE(serverNames(f.browser), QStringList { u"Second"_s });
        QCOMPARE(playersOf(f.browser, u"12-0"_s), QStringList { u"Other/3"_s });
        QCOMPARE(f.players.rowCount(), 1);

        // Ignored, though the count is refreshed: another security text, a
        // command in capitals, only the security text, an empty one.
        counts.clear();
        f.lobby.sendRaw("K()M47qz3.1.27\x0e\x0fserver\x0e\x0f"
                        "12-5");
        // An unknown command is ignored in the same way.
        f.lobby.send(ms::Command::Unknown, {});
        f.lobby.sendRaw(QByteArray("K()M47qz3.1.26\x0e\x0fSERVER\x0e\x0f") + "12-6");
        f.lobby.sendRaw("K()M47qz3.1.26");
        // A 3000-byte datagram of filler is also dropped.
        f.lobby.sendRaw(QByteArray(3000, 'x'));
        QTRY_COMPARE(counts.count(), 5);
        QCOMPARE(f.browser.directory().countServers(), 1);

        // "remove": an unknown identifier changes nothing; a known one goes
        // with its players.
        f.lobby.send(ms::Command::Remove, { u"12-9"_s });
        f.lobby.send(ms::Command::Remove, { u"12-0"_s });
        QTRY_COMPARE(f.browser.directory().countServers(), 0);
        QCOMPARE(f.browser.directory().playersOf(u"12-0"_s), QList<int>());
        QCOMPARE(f.players.rowCount(), 0);
        QCOMPARE(f.servers.rowCount(), 0);
    }

    void textStaysText()
    {
        OneLobby f;
        QVERIFY(f.start());
        // The name carries markup, a CR LF pair and 300 extra characters; the player name carries
        // markup and a BEL character.
        f.server(serverFields(u"12-0"_s, u"<img src=x>\r\nFake line" + QString(300, u'n'),
                              { player(u"<b>Bold</b>\x07"_s, 1) }));
        QTRY_COMPARE(f.browser.directory().countServers(), 1);
        const VLServers &server = f.browser.directory().Servers().at(0);
        // Control characters become spaces, so CR LF reads as two spaces and BEL as one; the name
        // is cut to ms::cap::ServerName characters, while markup stays as text in the data and is
        // escaped in the tooltip.
        QVERIFY(server.ServerName.startsWith(u"<img src=x>  Fake line"_s));
        QCOMPARE(server.ServerName.size(), ms::cap::ServerName);
        QCOMPARE(playersOf(f.browser, u"12-0"_s), QStringList { u"<b>Bold</b> /1"_s });
        const QString tip = f.servers.index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY(tip.contains(u"&lt;img src=x&gt;"_s));
        QVERIFY(!tip.contains(u"<img"_s));
        // A server without an identifier cannot be told apart or removed.
        f.server(serverFields(QString(), u"Nameless"_s));
        QTest::qWait(200);
        QCOMPARE(f.browser.directory().countServers(), 1);
    }

    void strangersAreIgnored()
    {
        OneLobby f;
        QVERIFY(f.start());
        f.server(serverFields(u"12-0"_s, u"Genuine"_s));
        QTRY_COMPARE(f.browser.directory().countServers(), 1);

        // Another socket on the lobby's address, and a second listed lobby,
        // may neither add nor change nor remove the first lobby's servers.
        FakeLobby stranger;
        // The stranger sends to the browser's port from a different socket, so its server, remove
        // and MsEnded datagrams must all be rejected, leaving the query not ended.
        stranger.sendRawTo(ms::datagram(ms::Command::Server, serverFields(u"99-0"_s, u"Forged"_s)),
                           f.lobby.peerPort());
        stranger.sendRawTo(ms::datagram(ms::Command::Remove, { u"12-0"_s }), f.lobby.peerPort());
        stranger.sendRawTo(ms::datagram(ms::Command::MsEnded, { u"12"_s }), f.lobby.peerPort());
        QTest::qWait(300);
        QCOMPARE(serverNames(f.browser), QStringList { u"Genuine"_s });
        QVERIFY(!f.browser.queries().first().ended);

        FakeLobby other;
        // Refreshing with a second lobby, "13", added gives the browser a socket for it; that
        // lobby's claims on "12-0" are ignored and only its own "13-0" is listed.
        f.list.setList(ListServer::listOf({ { u"12"_s, f.lobby.endpoint(), u"Fake"_s },
                                            { u"13"_s, other.endpoint(), u"Other"_s } }));
        QCOMPARE(fetch(f.browser, true), lobbylist::StatusOk);
        QVERIFY(other.awaitReqList());
        other.send(ms::Command::Server, serverFields(u"12-0"_s, u"Hijacked"_s));
        other.send(ms::Command::Remove, { u"12-0"_s });
        other.send(ms::Command::Server, serverFields(u"13-0"_s, u"Its own"_s));
        QTRY_COMPARE(f.browser.directory().countServers(), 2);
        QCOMPARE(serverNames(f.browser), (QStringList { u"Genuine"_s, u"Its own"_s }));
        // The first lobby kept its socket across the new list.
        f.server(serverFields(u"12-1"_s, u"Still heard"_s));
        QTRY_COMPARE(f.browser.directory().countServers(), 3);
    }

    void hostileLobbyIsBounded_data()
    {
        QTest::addColumn<int>("servers");
        QTest::addColumn<int>("playersEach");
        QTest::addColumn<int>("keptServers");
        QTest::addColumn<int>("keptPlayers");
        QTest::addColumn<QString>("warning");
        // With one player each, MaxServersPerLobby+60 servers keep MaxServersPerLobby servers and
        // as many players.
        QTest::newRow("endless servers")
            << LobbyBrowser::MaxServersPerLobby + 60 << 1 << LobbyBrowser::MaxServersPerLobby
            << LobbyBrowser::MaxServersPerLobby << u"servers"_s;
        // No session has more than eight players; a lobby's 200 would cost
        // the views 200 rows at every datagram.
        QTest::newRow("crowded servers")
            << 45 << 200 << 45 << 45 * ms::MaxPlayerEntries << u"players"_s;
        // MaxServersPerLobby+1 servers of nine players each hit both limits: servers at
        // MaxServersPerLobby and players at MaxPlayersPerLobby, with the servers warning expected.
        QTest::newRow("crowded lobby")
            << LobbyBrowser::MaxServersPerLobby + 1 << 9 << LobbyBrowser::MaxServersPerLobby
            << LobbyBrowser::MaxPlayersPerLobby << u"servers"_s;
    }

    void hostileLobbyIsBounded()
    {
        QFETCH(int, servers);
        QFETCH(int, playersEach);
        QFETCH(int, keptServers);
        QFETCH(int, keptPlayers);
        QFETCH(QString, warning);
        OneLobby f(false);
        QVERIFY(f.start());
        QStringList players;
        for (int p = 0; p < playersEach; ++p)
            players.append(player(u"P"_s + QString::number(p), 1));
        // One line however much more comes.
        const QRegularExpression line(u"reports more than \\d+ "_s + warning);
        // The first matching warning is expected and absorbed; any repeat trips failOnWarning, so
        // each limit warns only once per lobby.
        QTest::ignoreMessage(QtWarningMsg, line);
        QTest::failOnWarning(line);
        // Every datagram, garbage included, emits serverCountChanged, so two per server are
        // awaited below.
        QSignalSpy datagrams(&f.browser, &LobbyBrowser::serverCountChanged);
        for (int s = 0; s < servers; ++s) {
            f.server(serverFields(u"12-"_s + QString::number(s), u"S"_s, players));
            // Garbage between them changes nothing.
            f.lobby.sendRaw(QByteArray("K()M47qz3.1.26\x0e\x0fserver\x0e\x0f\x0e"));
            // Pausing every hundred servers lets the browser read between bursts, so the loopback
            // buffer does not drop datagrams the final count needs.
            if (s % 100 == 99)
                QTest::qWait(20);
        }
        // Every datagram has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(datagrams.count(), 2 * servers, 20000);
        QCOMPARE(f.browser.directory().countServers(), keptServers);
        // playersFrom counts only the players that came from this lobby's endpoint, which is what
        // the per-lobby cap limits.
        QCOMPARE(f.browser.directory().playersFrom(f.lobby.endpoint()), keptPlayers);
        QCOMPARE(f.servers.rowCount(), keptServers);
        QCOMPARE(f.players.rowCount(), keptPlayers);
        // A refresh starts counting anew.
        f.browser.RefreshAll();
        QCOMPARE(f.browser.directory().countServers(), 0);
        QCOMPARE(f.servers.rowCount(), 0);
    }

    void absurdListQueriesFewLobbies()
    {
        QList<QStringList> lobbies;
        // 3000 entries with unparsable addresses come first, then MaxQueriedLobbies+6 good ones on
        // ports from 21000.
        for (int i = 0; i < 3000; ++i)
            lobbies.append({ QString::number(i), u"not an address"_s, u"<b>Bad</b>"_s });
        for (int i = 0; i < LobbyBrowser::MaxQueriedLobbies + 6; ++i)
            lobbies.append({ QString::number(5000 + i),
                             u"127.0.0.1:"_s + QString::number(21000 + i), u"Good"_s });
        // The same lobby twice gets one socket.
        lobbies.insert(3000, { u"9"_s, u"127.0.0.1:21000"_s, u"Twice"_s });
        ListServer list(ListServer::listOf(lobbies));
        LobbyBrowser browser;
        QCOMPARE(fetch(browser), lobbylist::StatusOk);
        // Every entry stays in the directory list, unparsable ones included; only the lobbies
        // asked are capped.
        QCOMPARE(browser.directory().countLobbies(), lobbies.size());
        const QList<LobbyBrowser::LobbyQuery> queries = browser.queries();
        QCOMPARE(queries.size(), LobbyBrowser::MaxQueriedLobbies);
        // The endpoint is asked once under the first name listed for it, "Twice"; the last query
        // on port 21063 means 64 distinct endpoints, since the duplicate counts once.
        QCOMPARE(queries.first().endpoint, u"127.0.0.1:21000"_s);
        QCOMPARE(queries.first().name, u"Twice"_s);
        QCOMPARE(queries.last().endpoint, u"127.0.0.1:21063"_s);
        QCOMPARE(browser.directory().Lobbies().at(0).LobbyName, u"<b>Bad</b>"_s);
    }

    // A directory whose lobbies move on every fetch costs no more sockets
    // than the lobbies it lists.
    void refetchedListsReuseSockets()
    {
        ListServer list;
        LobbyBrowser browser;
        // Each round lists ten lobbies on ports unused before, 22000+100*round+i, so five rounds
        // name 50 endpoints.
        for (int round = 0; round < 5; ++round) {
            QList<QStringList> lobbies;
            for (int i = 0; i < 10; ++i)
                lobbies.append({ QString::number(20 + i),
                                 u"127.0.0.1:"_s + QString::number(22000 + 100 * round + i),
                                 u"Moving"_s });
            list.setList(ListServer::listOf(lobbies));
            QCOMPARE(fetch(browser, true), lobbylist::StatusOk);
            QCOMPARE(browser.queries().size(), 10);
        }
        // At most 20 datagram sockets remain after 50 endpoints, so sockets from earlier lists are
        // reused or released rather than kept.
        QVERIFY(browser.findChildren<DatagramSocket *>().size() <= 20);
    }

    void endedLobbyIsNotAskedAgain()
    {
        OneLobby f;
        QVERIFY(f.start());
        f.server(serverFields(u"12-0"_s));
        // MsEnded carrying the lobby's own ID marks the query ended, while its listed server
        // stays.
        f.lobby.send(ms::Command::MsEnded, { u"12"_s });
        QTRY_VERIFY(f.browser.queries().first().ended);
        QCOMPARE(f.browser.directory().countServers(), 1);
        // A server sent after the end and a refresh leave nothing listed, and the ended lobby gets
        // no list request.
        f.server(serverFields(u"12-1"_s));
        f.browser.RefreshAll();
        QCOMPARE(f.lobby.reqLists(), 0);
        QCOMPARE(f.browser.directory().countServers(), 0);
    }

    void refreshWithNoAnswerLeavesNoServers()
    {
        OneLobby f;
        QVERIFY(f.start());
        f.server(serverFields(u"12-0"_s));
        QTRY_COMPARE(f.browser.directory().countServers(), 1);
        // The refresh clears the servers at once and asks the lobby again; the fake lobby does not
        // answer, so none return.
        f.browser.RefreshAll();
        QVERIFY(f.lobby.awaitReqList());
        QCOMPARE(f.browser.directory().countServers(), 0);
        QCOMPARE(f.servers.rowCount(), 0);
    }

    // A lobby sends its whole list to one address only every few seconds: a
    // refresh made sooner waits for its time instead of going unanswered.
    void refreshWaitsForTheLobby()
    {
        FakeLobby lobby;
        ListServer list(ListServer::listOf({ { u"12"_s, lobby.endpoint(), u"Fake"_s } }));
        LobbyBrowser browser;
        // A 3000 ms interval sits between list requests to one lobby.
        browser.setListInterval(std::chrono::milliseconds(3000));
        QCOMPARE(fetch(browser), lobbylist::StatusOk);
        QVERIFY(lobby.awaitReqList());
        // Two refreshes made inside the interval send nothing within 200 ms; one request arrives
        // once the interval ends, and no second one follows within 500 ms, so the two refreshes
        // merge into one.
        browser.RefreshAll();
        browser.RefreshAll();
        QCOMPARE(lobby.reqLists(200), 0);
        QVERIFY(lobby.awaitReqList(10000));
        QCOMPARE(lobby.reqLists(500), 0);
    }
};

// Only the QCoreApplication event loop is needed here, for the sockets, timers and models.
QTEST_GUILESS_MAIN(TestLobbyBrowser)
#include "tst_lobbybrowser.moc"
