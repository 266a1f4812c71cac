/*
 * Tests for the directory's data model. VLServerCMDs keeps lobbies, game servers and players in
 * slot arrays, and the tests show that each add fills the lowest free slot while lookups return
 * that slot or -1. lobbylist turns the directory's web reply into a status and into entries whose
 * ten details AddLobby accepts. The two helpers build datagram-shaped string lists, so each test
 * starts from a known record and changes one field. Every test makes its own VLServerCMDs, so no
 * state is shared between tests.
 */
#include "lobbylist.h"
#include "vlservercmds.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds ten details with the uid first, an address second, the port third and the name fourth;
// AddLobby stores a lobby as active only when it gets exactly ten details.
QStringList lobbyDetails(const QString &uid, const QString &name = u"Lobby"_s)
{
    return {
        uid, u"10.0.0.5"_s, u"7999"_s, name, QString(), u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s
    };
}

// The 17 details of a "server" datagram.
QStringList serverDetails(const QString &uid, const QString &name = u"Den"_s,
                          const QString &port = u"8501"_s, const QString &type = u"1"_s)
{
    // The fields the tests read back are at these positions: 4 host with colour codes, 5 server
    // type, 7 port, 8 Duke port, 10 episode, 11 level, 12 map, 13 players, 14 in game, 15
    // location.
    return { uid,
             u"12"_s,
             u"2.0.13"_s,
             name,
             u"^4Big^1Host"_s,
             type,
             u"10.1.1.1"_s,
             port,
             u"3"_s,
             QString(),
             u"1"_s,
             u"2"_s,
             u"dm.map"_s,
             u"2/8"_s,
             u"True"_s,
             u"44"_s,
             u"Duke\x08\x09"
             u"44"_s };
}

} // namespace

// Each slot exercises one part of VLServerCMDs or lobbylist against a fresh instance, so results
// never depend on the order the tests run in.
class TestDirectoryModel : public QObject
{
    Q_OBJECT

private slots:
    // Every row expects slot 0, because a lobby with the wrong number of details still takes a
    // slot; only its Active flag differs.
    void addLobbyNeedsTenDetails_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slot");
        QTest::newRow("nine") << 9 << 0;
        QTest::newRow("eleven") << 11 << 0;
        QTest::newRow("ten") << 10 << 0;
    }

    void addLobbyNeedsTenDetails()
    {
        QFETCH(int, count);
        QFETCH(int, slot);
        VLServerCMDs cmds;
        QStringList details = lobbyDetails(u"12"_s);
        // Pads with "0" up to count, then cuts to count, so the "nine" row drops the last of the
        // ten fields and "eleven" gains one.
        while (details.size() < count)
            details << u"0"_s;
        details = details.mid(0, count);
        // The record is stored whatever the count, but Active is set only for exactly ten details.
        QCOMPARE(cmds.AddLobby(details), slot);
        QCOMPARE(cmds.Lobbies().size(), 1);
        QCOMPARE(cmds.Lobbies().at(0).Active, count == 10);
        if (count == 10) {
            // Slot 0 is the first free one; the next lobby takes slot 1.
            QCOMPARE(cmds.Lobbies().at(0).UID, 12);
            QCOMPARE(cmds.Lobbies().at(0).PortNumber, 7999);
            QCOMPARE(cmds.AddLobby(lobbyDetails(u"13"_s)), 1);
            QCOMPARE(cmds.countLobbies(), 2);
        }
    }

    void lobbyFoundByNumber()
    {
        VLServerCMDs cmds;
        cmds.AddLobby(lobbyDetails(u"4"_s));
        cmds.AddLobby(lobbyDetails(u"7"_s));
        // Lookup compares numbers, so "007" finds UID 7 in slot 1, while "seven" does not convert
        // and gives -1.
        QCOMPARE(cmds.FindLobbyElement(u"007"_s), 1);
        QCOMPARE(cmds.FindLobbyElement(u"4"_s), 0);
        QCOMPARE(cmds.FindLobbyElement(u"8"_s), -1);
        QCOMPARE(cmds.FindLobbyElement(u"seven"_s), -1);
        QCOMPARE(cmds.GetLobbyListArray().size(), 2);
        QCOMPARE(cmds.GetLobbyListArray().at(1).UID, 7);
        // After a reset the array is empty and slot 0 is the first free one again.
        cmds.ResetLobbies();
        QVERIFY(cmds.GetLobbyListArray().isEmpty());
        QCOMPARE(cmds.FindFreeSpace(VLServerCMDs::LobbyKind), 0);
    }

    void serverSlotsAreReusedLowestFirst()
    {
        VLServerCMDs cmds;
        QCOMPARE(cmds.AddServer(serverDetails(u"12-0"_s), 0), 0);
        // Clearing slot 0 frees it, so the next server takes slot 0 instead of slot 1.
        cmds.ClearServerDetails(0);
        QCOMPARE(cmds.AddServer(serverDetails(u"12-1"_s), 0), 0);
        QCOMPARE(cmds.AddServer(serverDetails(u"12-2"_s), 0), 1);
        QCOMPARE(cmds.AddServer(serverDetails(u"12-3"_s), 0), 2);
        // The first delete finds and frees slot 1; the second finds no such uid and returns false.
        QVERIFY(cmds.DeleteServer(u"12-2"_s));
        QVERIFY(!cmds.DeleteServer(u"12-2"_s));
        // Deleting slot 1 leaves a hole below the used slot 2, and the free-slot search returns
        // the lowest hole, 1, rather than the end, 3.
        QCOMPARE(cmds.FindFreeSpace(VLServerCMDs::ServerKind), 1);
        QCOMPARE(cmds.AddServer(serverDetails(u"12-4"_s), 0), 1);
        QCOMPARE(cmds.FindFreeSpace(VLServerCMDs::ServerKind), 3);
        QCOMPARE(cmds.countServers(), 3);
        // A cleared record is empty again.
        cmds.ClearServerDetails(2);
        const VLServers &cleared = cmds.Servers().at(2);
        QVERIFY(!cleared.Active);
        QVERIFY(cleared.UID.isEmpty());
        QCOMPARE(cleared.NoPlayers, u"0"_s);
        QCOMPARE(cmds.FindServerElement(u"12-3"_s), -1);
    }

    void serverFieldsAndConversions()
    {
        VLServerCMDs cmds;
        // Sixteen details give slot 0 but no active record, as the count of 0 shows.
        QCOMPARE(cmds.AddServer(serverDetails(u"12-0"_s).mid(0, 16), 0), 0);
        QCOMPARE(cmds.countServers(), 0);
        // With 1 as the second argument an unknown uid gives -1 and nothing is added; further down
        // the same argument updates the known uid "12-0" in its slot.
        QCOMPARE(cmds.AddServer(serverDetails(u"12-9"_s), 1), -1);

        QCOMPARE(cmds.AddServer(serverDetails(u"12-0"_s), 0), 0);
        // The reference is read again after later AddServer calls, so those updates change this
        // slot in place.
        const VLServers &server = cmds.Servers().at(0);
        // The caret-and-digit pairs are removed from the host's name.
        QCOMPARE(server.ServerHost, u"BigHost"_s);
        QCOMPARE(server.PortNumber, 8501);
        QCOMPARE(server.DukePort, 3);
        QCOMPARE(server.Episode, 1);
        QCOMPARE(server.Level, 2);
        QCOMPARE(server.NoPlayers, u"2/8"_s);
        QVERIFY(server.InGame);
        QCOMPARE(server.Location, 44);
        QCOMPARE(cmds.countServers(1), 1);

        // A value that does not convert leaves its field as it was; the
        // server's type may change.
        QCOMPARE(cmds.AddServer(serverDetails(u"12-0"_s, u"Renamed"_s, u"port"_s, u"2"_s), 1), 0);
        // The name is taken even though the port in the same datagram does not convert.
        QCOMPARE(server.ServerName, u"Renamed"_s);
        QCOMPARE(server.PortNumber, 8501);
        // The type moved from 1 to 2, so the per-type counts move with it.
        QCOMPARE(cmds.countServers(1), 0);
        QCOMPARE(cmds.countServers(2), 1);
        // 70000 is above the port range, so the port stays 8501.
        QCOMPARE(cmds.AddServer(serverDetails(u"12-0"_s, u"Big"_s, u"70000"_s), 1), 0);
        QCOMPARE(server.PortNumber, 8501);
    }

    void serverIdentifiersAreCaseSensitive()
    {
        VLServerCMDs cmds;
        cmds.AddServer(serverDetails(u"ab-1"_s), 0);
        QCOMPARE(cmds.FindServerElement(u"ab-1"_s), 0);
        // A differently cased uid is not found.
        QCOMPARE(cmds.FindServerElement(u"AB-1"_s), -1);
    }

    void playersBelongToTheirServer()
    {
        VLServerCMDs cmds;
        cmds.AddServer(serverDetails(u"12-0"_s), 0);
        cmds.AddServer(serverDetails(u"12-1"_s), 0);
        // Each call returns the player's slot: 0, 1 and 2 in turn.
        QCOMPARE(cmds.AddPlayer({ u"^4Duke^1Master"_s, u"44"_s }, 0, u"12-0"_s), 0);
        QCOMPARE(cmds.AddPlayer({ u"Other"_s, u"nowhere"_s }, 0, u"12-1"_s), 1);
        QCOMPARE(cmds.AddPlayer({ u"Second"_s, u"3"_s }, 1, u"12-0"_s), 2);
        const VLPlayers &duke = cmds.Players().at(0);
        // Colour codes are removed from the name, and the lobby id is the part of the server uid
        // before the dash, "12" from "12-0".
        QCOMPARE(duke.PlayerName, u"DukeMaster"_s);
        QCOMPARE(duke.Location, 44);
        QCOMPARE(duke.LobbyID, u"12"_s);
        // "nowhere" does not convert, so the location is 0.
        QCOMPARE(cmds.Players().at(1).Location, 0);
        // The slots of the server's players come back in ascending order.
        QCOMPARE(cmds.playersOf(u"12-0"_s), (QList<int> { 0, 2 }));

        // An unknown server id changes no player.
        cmds.ResetServerPlayers(u"12-7"_s);
        QCOMPARE(cmds.playersOf(u"12-0"_s), (QList<int> { 0, 2 }));
        QVERIFY(cmds.Players().at(1).Active);

        cmds.ResetServerPlayers(u"12-0"_s);
        QVERIFY(cmds.playersOf(u"12-0"_s).isEmpty());
        QVERIFY(!cmds.Players().at(0).Active);
        // A cleared player's ServerID becomes "0", so it no longer matches any server.
        QCOMPARE(cmds.Players().at(0).ServerID, u"0"_s);
        QVERIFY(cmds.Players().at(1).Active);
        // The lowest free slot again.
        QCOMPARE(cmds.AddPlayer({ u"Back"_s, u"1"_s }, 0, u"12-1"_s), 0);
    }

    void countsFollowTheLobbyThatReported()
    {
        VLServerCMDs cmds;
        const QString lobby = u"127.0.0.1:7999"_s;
        // AddServer's slot goes straight to setSource, which tags that record with the lobby that
        // reported it.
        cmds.setSource(cmds.AddServer(serverDetails(u"12-0"_s), 0), lobby);
        cmds.setSource(cmds.AddServer(serverDetails(u"12-1"_s), 0), lobby);
        cmds.AddPlayer({ u"A"_s, u"1"_s }, 0, u"12-0"_s);
        cmds.AddPlayer({ u"B"_s, u"1"_s }, 0, u"12-1"_s);
        QCOMPARE(cmds.serversFrom(lobby), 2);
        QCOMPARE(cmds.playersFrom(lobby), 2);
        // The server and its players are both removed before the per-lobby counts are read.
        cmds.DeleteServer(u"12-0"_s);
        cmds.ResetServerPlayers(u"12-0"_s);
        QCOMPARE(cmds.serversFrom(lobby), 1);
        QCOMPARE(cmds.playersFrom(lobby), 1);
        // ResetServers takes the count to zero while the arrays still hold one record each;
        // players are left alone.
        cmds.ResetServers();
        QCOMPARE(cmds.serversFrom(lobby), 0);
        QCOMPARE(cmds.countServers(), 0);
        QCOMPARE(cmds.Servers().size(), 1);
        QCOMPARE(cmds.Players().size(), 1);
    }

    void listReplies_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("status");
        // The markers may sit inside other markup; only the text between them is read.
        QTest::newRow("list") << u"<p>@@START@@3||12||10.0.0.5:7999||Main@@END@@</p>"_s
                              << lobbylist::StatusOk;
        QTest::newRow("no lobbies")
            << u"@@START@@NO LOBBIES@@END@@"_s << lobbylist::StatusNoLobbies;
        // Written in small letters it is a list of one element.
        QTest::newRow("no lobbies, small")
            << u"@@START@@no lobbies@@END@@"_s << lobbylist::StatusOk;
        // Nothing between the markers counts as no list at all, not as no lobbies.
        QTest::newRow("empty answer") << u"@@START@@@@END@@"_s << lobbylist::StatusNotFound;
        QTest::newRow("no markers")
            << u"<html>Service Unavailable</html>"_s << lobbylist::StatusNotFound;
        QTest::newRow("nothing") << QString() << lobbylist::StatusNotFound;
    }

    void listReplies()
    {
        QFETCH(QString, page);
        QFETCH(QString, status);
        // Only the status is checked here; the entries are tested below.
        QCOMPARE(lobbylist::readReply(page).status, status);
    }

    void listEntries_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("uids");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QList<bool>>("queryable");
        // The element before the first "||" is skipped whether it is empty or a number.
        QTest::newRow("one group")
            << u"||12||10.0.0.5:7999||Main Lobby"_s << QStringList { u"12"_s }
            << QStringList { u"10.0.0.5"_s } << QList<bool> { true };
        QTest::newRow("element 0 and one group")
            << u"1||12||10.0.0.5:7999||Main Lobby"_s << QStringList { u"12"_s }
            << QStringList { u"10.0.0.5"_s } << QList<bool> { true };
        // The group for 13 lacks its name, so only the complete group for 12 becomes an entry.
        QTest::newRow("trailing incomplete group")
            << u"2||12||10.0.0.5:7999||Main||13||10.0.0.6:7999"_s << QStringList { u"12"_s }
            << QStringList { u"10.0.0.5"_s } << QList<bool> { true };
        // Leading zeros are removed from each part of the address.
        QTest::newRow("leading zeros")
            << u"1||12||010.000.0.05:07999||Main"_s << QStringList { u"12"_s }
            << QStringList { u"10.0.0.5"_s } << QList<bool> { true };
        QTest::newRow("small no lobbies")
            << u"no lobbies"_s << QStringList() << QStringList() << QList<bool>();
        // Without ":port" the address becomes a single space and the entry is not queryable.
        QTest::newRow("no colon") << u"1||12||10.0.0.5||Main"_s << QStringList { u"12"_s }
                                  << QStringList { u" "_s } << QList<bool> { false };
        // A host name, port 0, port 40000 and "99x" all give entries that cannot be queried, while
        // the address keeps the part before the colon.
        QTest::newRow("bad addresses")
            << u"4||1||host.example:7999||A||2||10.0.0.1:0||B||3||10.0.0.1:40000||C||4||10.0.0.1:99x||D"_s
            << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s }
            << QStringList { u"host.example"_s, u"10.0.0.1"_s, u"10.0.0.1"_s, u"10.0.0.1"_s }
            << QList<bool> { false, false, false, false };
    }

    void listEntries()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, uids);
        QFETCH(QStringList, addresses);
        QFETCH(QList<bool>, queryable);
        // Each entry carries the ten details AddLobby expects, with the address copied into
        // details[1].
        const QList<lobbylist::Entry> entries = lobbylist::entries(data);
        QCOMPARE(entries.size(), uids.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries.at(i).details.size(), 10);
            QCOMPARE(entries.at(i).details.at(0), uids.at(i));
            QCOMPARE(entries.at(i).address, addresses.at(i));
            QCOMPARE(entries.at(i).queryable, queryable.at(i));
            QCOMPARE(entries.at(i).details.at(1), addresses.at(i));
        }
        if (!entries.isEmpty()) {
            VLServerCMDs cmds;
            // The first entry is accepted as a full lobby, and its UID is the uid text converted
            // to short.
            QCOMPARE(cmds.AddLobby(entries.first().details), 0);
            QCOMPARE(cmds.Lobbies().at(0).UID, uids.first().toShort());
        }
    }

    void absurdListsStayWithinLimits()
    {
        // Thousands of groups, names with markup, line breaks and endless
        // text: kept as text, cut, and at most the directory's own limit.
        QString data = u"9999"_s;
        // 500 more groups than MaxLobbies, each name with markup, a CRLF and 200 letters.
        for (int i = 0; i < lobbylist::MaxLobbies + 500; ++i)
            data += u"||"_s + QString::number(i) + u"||10.0.0.1:7999||<b>Lobby</b>\r\n"_s
                + QString(200, u'x');
        const QList<lobbylist::Entry> entries = lobbylist::entries(data);
        // Groups beyond MaxLobbies are dropped.
        QCOMPARE(entries.size(), lobbylist::MaxLobbies);
        const QString name = entries.first().details.at(3);
        // The name is cut to MaxNameLength; markup stays as text, and "\r\n" becomes two spaces.
        QCOMPARE(name.size(), lobbylist::MaxNameLength);
        QVERIFY(name.startsWith(u"<b>Lobby</b>  x"_s));
        QVERIFY(!name.contains(u'\r'));
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDirectoryModel)
#include "tst_directorymodel.moc"
