/*
 * Exercises the master-server codec end to end. It checks how command words map to commands and
 * how a datagram is classified and split into fields. It also checks how the "fulldetails" and
 * "server" argument lists are built and read back, and how oversized, malformed or hostile values
 * are bounded. Most tests build a datagram with ms::datagram or ms::build and pass it straight to
 * ms::parse or a field parser, so one check covers both directions. longestSession supplies texts
 * at their caps and numbers at the top of their ranges, and its values are also the ones a record
 * keeps when later details fail to convert.
 */
#include "mscodec.h"
#include "separators.h"
#include "sessionplayers.h"
#include "vlsession.h"
#include "wiretext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers the two enums as meta-types so they can be QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(ms::Status)
Q_DECLARE_METATYPE(ms::Command)

namespace {

const QString L = sep::ListSep;
const QString Sub = sep::SubSep;
// The security text opens every datagram that parse accepts, and it comes back as field 0, before
// the command word.
const QString S = ms::SecurityText.toString();

QByteArray bytes(const QString &text)
{
    // Turns test text into datagram bytes; buildKeepsFieldsApart uses wire::toText for the
    // opposite direction.
    return wire::toBytes(text);
}

// A "fulldetails" of a full session whose every text is as long as a
// record keeps it.
ms::FullDetails longestSession()
{
    // Numbers sit at the top of their types' ranges, such as 65535 for numPlayers and location and
    // 255 for episode. Those are the values detailsThatDoNotConvertKeepTheRecord expects a record
    // to keep.
    ms::FullDetails details;
    details.uid = u"32767-32767"_s;
    details.serverType = 2;
    details.serverPort = 32767;
    details.serverName = QString(ms::cap::ServerName, u'N');
    details.serverHost = QString(ms::cap::PlayerName, u'H');
    details.version = QString(ms::cap::Version, u'V');
    details.gamePort = 4;
    details.modTC = QString(ms::cap::ModOrMap, u'M');
    details.episode = 255;
    details.level = 255;
    details.map = QString(ms::cap::ModOrMap, u'P');
    details.inGame = false;
    details.numPlayers = 65535;
    details.maxPlayers = 255;
    details.location = 65535;
    // Exactly MaxPlayerEntries entries, each with a name at the PlayerName cap.
    // fullDetailsNeedsTheHostsEntry counts on this number when it checks 17 plus MaxPlayerEntries
    // fields.
    for (int i = 0; i < ms::MaxPlayerEntries; ++i)
        details.players.append({ QString(ms::cap::PlayerName, u'p'), 65535 });
    return details;
}

} // namespace

class TstMsCodec : public QObject
{
    Q_OBJECT

private slots:
    // Only the word and the sensitivity vary between rows. "SERVER" with exact matching gives
    // Unknown while "REQLIST" with any case gives ReqList, and "req" gives Unknown. So commandOf
    // matches the whole word and folds case only when asked.
    void commandWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<ms::Command>("command");
        // The sensitivity column holds an int, and commandWords casts it back to
        // Qt::CaseSensitivity before calling commandOf.
        const int exact = Qt::CaseSensitive;
        const int anyCase = Qt::CaseInsensitive;
        QTest::newRow("reqlist") << u"reqlist"_s << exact << ms::Command::ReqList;
        QTest::newRow("REQLIST for the master") << u"REQLIST"_s << anyCase << ms::Command::ReqList;
        QTest::newRow("ReqHost for the master") << u"ReqHost"_s << anyCase << ms::Command::ReqHost;
        QTest::newRow("SERVER for a browser") << u"SERVER"_s << exact << ms::Command::Unknown;
        QTest::newRow("server for a browser") << u"server"_s << exact << ms::Command::Server;
        QTest::newRow("msended") << u"msended"_s << exact << ms::Command::MsEnded;
        QTest::newRow("prefix only") << u"req"_s << anyCase << ms::Command::Unknown;
        QTest::newRow("empty") << QString() << anyCase << ms::Command::Unknown;
    }
    void commandWords()
    {
        QFETCH(QString, word);
        QFETCH(int, sensitivity);
        QFETCH(ms::Command, command);
        QCOMPARE(ms::commandOf(word, Qt::CaseSensitivity(sensitivity)), command);
        // For each known command, the word from commandWord must map back to that same command
        // under exact matching, which keeps the two lookups inverse. Unknown has no word to check.
        if (command != ms::Command::Unknown)
            QCOMPARE(ms::commandOf(ms::commandWord(command), Qt::CaseSensitive), command);
    }

    // Only the datagram varies. The field count is checked even for Corrupted rows, so parse still
    // splits a datagram it rejects, while Empty and TooLong rows yield no fields.
    void parseStatuses_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<ms::Status>("status");
        QTest::addColumn<int>("fields");
        QTest::newRow("empty") << QByteArray() << ms::Status::Empty << 0;
        // A lone security text with no command after it is Corrupted, although its single field is
        // kept.
        QTest::newRow("only the security text") << bytes(S) << ms::Status::Corrupted << 1;
        QTest::newRow("another security text")
            << bytes(u"K()M47qz3.1.27"_s + L + u"reqlist"_s) << ms::Status::Corrupted << 2;
        QTest::newRow("the session token as security text")
            << bytes(u"QT407213"_s + L + u"reqlist"_s) << ms::Status::Corrupted << 2;
        QTest::newRow("reqlist") << bytes(S + L + u"reqlist"_s) << ms::Status::Ok << 2;
        // Bytes 14 and 15 appearing inside a value make the datagram Corrupted, even when the
        // security text and command are valid.
        QTest::newRow("stray first separator character")
            << bytes(S + L + u"reqclose"_s + L + u"12-0\x0e"_s) << ms::Status::Corrupted << 3;
        QTest::newRow("stray second separator character")
            << bytes(S + L + u"fulldetails"_s + L + u"\x0f"_s) << ms::Status::Corrupted << 3;
        // The padding after the last separator becomes a third field, so 2048 bytes split into the
        // security text, "reqlist" and a run of x. One byte more gives TooLong with no fields at
        // all.
        QTest::newRow("2048 bytes")
            << bytes(S + L + u"reqlist"_s + L).leftJustified(2048, 'x') << ms::Status::Ok << 3;
        QTest::newRow("2049 bytes")
            << bytes(S + L + u"reqlist"_s + L).leftJustified(2049, 'x') << ms::Status::TooLong << 0;
    }
    void parseStatuses()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(ms::Status, status);
        QFETCH(int, fields);
        // Command case is ignored here, so each row's status depends only on length, structure and
        // the security text.
        const ms::Received received = ms::parse(datagram, Qt::CaseInsensitive);
        QCOMPARE(received.status, status);
        QCOMPARE(received.fields.size(), fields);
    }

    // Every byte a text can hold goes through; a separator inside a value
    // cannot shift the fields after it.
    void buildKeepsFieldsApart()
    {
        // Every byte from 1 to 255 except 14 and 15, the two bytes the parseStatuses rows call
        // stray separator characters.
        QByteArray every;
        for (int b = 1; b < 256; ++b) {
            if (b != 14 && b != 15)
                every.append(char(b));
        }
        const QString text = wire::toText(every);
        // The second value carries a list separator in the middle. It comes back as "ab", so the
        // separator is dropped rather than escaped, and "c" keeps its own field.
        const ms::Received received
            = ms::parse(ms::datagram(ms::Command::MsMsg, { text, u"a"_s + L + u"b"_s, u"c"_s }),
                        Qt::CaseSensitive);
        QVERIFY(received.ok());
        QCOMPARE(received.command, ms::Command::MsMsg);
        // The security text and the lower-case command word come first, so argument i arrives as
        // field i + 2.
        QCOMPARE(received.fields, (QStringList { S, u"msmsg"_s, text, u"ab"_s, u"c"_s }));
    }

    // A player field is name, SubSep, location. With no SubSep, or with a location that is not a
    // number, the location is 0, and an empty name is accepted.
    void playerEntries_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("location");
        QTest::newRow("name and location") << u"^4Duke"_s + Sub + u"44"_s << u"^4Duke"_s << 44;
        QTest::newRow("without SubSep") << u"Duke"_s << u"Duke"_s << 0;
        QTest::newRow("location not a number") << u"Duke"_s + Sub + u"x"_s << u"Duke"_s << 0;
        QTest::newRow("empty name") << Sub + u"7"_s << QString() << 7;
    }
    void playerEntries()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(int, location);
        const ms::PlayerEntry entry = ms::parsePlayerEntry(field);
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.location, location);
    }

    void fullDetailsNeedsTheHostsEntry()
    {
        // Built from the fullest session, so the parsed list has every fixed field plus the
        // largest number of player entries.
        QStringList fields = ms::parse(ms::datagram(ms::Command::FullDetails,
                                                    ms::fullDetailsArguments(longestSession())),
                                       Qt::CaseInsensitive)
                                 .fields;
        // 17 fixed fields (the security text, the word and 15 values) come before the player
        // entries, one field per player.
        QCOMPARE(fields.size(), 17 + ms::MaxPlayerEntries);
        QVERIFY(ms::parseFullDetails(fields));
        fields = fields.mid(0, 17);
        // Cutting the list to the 17 fixed fields leaves no player entry, and parseFullDetails
        // then fails.
        QVERIFY(!ms::parseFullDetails(fields));
    }

    // Whatever a session sends, a record keeps one line of bounded text,
    // and the "server" datagram of the fullest session is one datagram that
    // no network splits.
    void recordKeepsBoundedLines()
    {
        // Starts from the fullest session and goes past every limit. The texts run beyond their
        // caps and carry CR, LF and an escape byte, and four players are added beyond
        // MaxPlayerEntries.
        ms::FullDetails hostile = longestSession();
        hostile.serverName = u"^9Evil\r\n2020-01-01 00:00:00 - ^1Master Server Service Stopped."_s
            + QString(500, u'x');
        hostile.serverHost = u"Host\x1b[31m"_s + QString(100, u'h');
        hostile.map = QString(4000, u'm');
        for (int i = 0; i < 4; ++i)
            hostile.players.append({ u"extra"_s, 1 });
        // The built text is split here directly instead of going through parse. That avoids
        // parse's 2048-byte limit, which the 4000-character map could exceed.
        const QStringList fields
            = ms::build(ms::Command::FullDetails, ms::fullDetailsArguments(hostile)).split(L);
        const std::optional<ms::FullDetails> parsed = ms::parseFullDetails(fields);
        QVERIFY(parsed);
        // CR and LF each become one space, so "Evil\r\n2020" reads "Evil  2020" with two spaces.
        // The name is then cut to its cap.
        QVERIFY(!parsed->serverName.contains(u'\r') && !parsed->serverName.contains(u'\n'));
        QCOMPARE(parsed->serverName.size(), ms::cap::ServerName);
        QVERIFY(parsed->serverName.startsWith(u"^9Evil  2020"_s));
        QVERIFY(!parsed->serverHost.contains(QChar(0x1b)));
        QCOMPARE(parsed->serverHost.size(), ms::cap::PlayerName);
        QCOMPARE(parsed->map.size(), ms::cap::ModOrMap);
        // The four extra players are dropped, leaving MaxPlayerEntries entries.
        QCOMPARE(parsed->players.size(), ms::MaxPlayerEntries);

        // The "server" datagram is measured with the longest uid, lobby id, IPv4 address and
        // session details.
        ms::MasterServer record;
        record.UID = u"32767-32767"_s;
        record.LobbyID = u"32767"_s;
        record.IPAddress = u"255.255.255.255"_s;
        ms::applyFullDetails(record, longestSession());
        const QByteArray server = ms::datagram(ms::Command::Server, ms::serverArguments(record));
        // If the datagram is too large, the failure message shows its actual size.
        QVERIFY2(server.size() <= 1400, QByteArray::number(server.size()).constData());
    }

    void detailsThatDoNotConvertKeepTheRecord()
    {
        ms::MasterServer record;
        // The record first takes longestSession's values, so any field that then fails to convert
        // shows one of those values.
        ms::applyFullDetails(record, longestSession());
        // The order is: security text, word, uid, type, port, name, host, version, game port, mod,
        // episode, level, map, in-game, players, max players, location, then one player entry.
        QStringList fields {
            S,         u"fulldetails"_s, u"1-0"_s,   u"x"_s,   u"-1"_s,  u"Name"_s,
            u"Host"_s, u"2.0.13"_s,      u"9999"_s,  u""_s,    u"1.5"_s, u"3"_s,
            u"E1L3"_s, u"maybe"_s,       u"70000"_s, u"256"_s, u" 5"_s,  u"P"_s + Sub + u"1"_s
        };
        // parseFullDetails still accepts this list. The bad values are caught when
        // applyFullDetails converts them into the record.
        const std::optional<ms::FullDetails> parsed = ms::parseFullDetails(fields);
        QVERIFY(parsed);
        // Each value that is not a plain number, is negative, or is too large for its field keeps
        // the record's earlier value. Among the checked fields, only the name, level 3 and the
        // player list change.
        ms::applyFullDetails(record, *parsed);
        QCOMPARE(record.ServerType, quint8(2)); // "x"
        QCOMPARE(record.ServerPortNumber, quint16(32767)); // "-1"
        QCOMPARE(record.ServerName, u"Name"_s);
        QCOMPARE(record.DukeNukemPort, quint8(4)); // 9999 does not fit a byte
        QCOMPARE(record.Episode, quint8(255)); // "1.5"
        QCOMPARE(record.Level, quint8(3));
        QCOMPARE(record.InGame, false); // "maybe"
        QCOMPARE(record.NumOfUsers, quint16(65535)); // 70000
        QCOMPARE(record.MaxUsers, quint8(255)); // 256
        QCOMPARE(record.Location, quint16(65535)); // " 5"
        // The record keeps the player entries as raw field text, separator included.
        QCOMPARE(record.UserList, u"P"_s + Sub + u"1"_s);
    }

    // A hosting session's details reach the master server as it holds them.
    void sessionDetailsRoundTrip()
    {
        // Only the session and player-table fields this test sets feed into sessionFullDetails.
        // The version "2.0.13" in the expected fields is not set here.
        VLSession session;
        session.OverallMode = 1;
        session.VLPort = 8502;
        session.HostName = u"^4Duke's Place"_s;
        session.CurrentPort = 2;
        session.ModTC = u"Duke It Out"_s;
        session.Episode = 3;
        session.Level = 7;
        session.CurrentMap = u"bigcity.map"_s;
        session.InGame = true;
        session.NumPlayers = 3;
        session.MaxPlayers = 6;
        PlayerTable players;
        // Eight slots, of which 0, 2 and 5 are made active. Their locations are 40 plus the slot:
        // 40, 42 and 45.
        players.reset(8);
        const QList<std::pair<int, QString>> active { { 0, u"^2Host"_s },
                                                      { 2, u"Two"_s },
                                                      { 5, u"Five"_s } };
        for (const auto &[slot, name] : active) {
            players[slot].IsActive = true;
            players[slot].PlayerName = name;
            players[slot].Location = QString::number(40 + slot);
        }
        const QStringList fields
            = ms::parse(ms::datagram(ms::Command::FullDetails,
                                     ms::fullDetailsArguments(
                                         ms::sessionFullDetails(session, players, u"9-4"_s))),
                        Qt::CaseInsensitive)
                  .fields;
        // The host field carries slot 0's player name, and the location field is slot 0's location
        // "40". InGame true is written as "True".
        QCOMPARE(fields.mid(2, 15),
                 (QStringList { u"9-4"_s, u"1"_s, u"8502"_s, u"^4Duke's Place"_s, u"^2Host"_s,
                                u"2.0.13"_s, u"2"_s, u"Duke It Out"_s, u"3"_s, u"7"_s,
                                u"bigcity.map"_s, u"True"_s, u"3"_s, u"6"_s, u"40"_s }));
        // Only the active slots appear, in slot order, as name plus SubSep plus location. The
        // empty slots leave no gaps.
        QCOMPARE(fields.mid(17),
                 (QStringList { u"^2Host"_s + Sub + u"40"_s, u"Two"_s + Sub + u"42"_s,
                                u"Five"_s + Sub + u"45"_s }));
        ms::MasterServer record;
        ms::applyFullDetails(record, *ms::parseFullDetails(fields));
        QCOMPARE(record.ServerName, session.HostName);
        QCOMPARE(record.InGame, true);
        QCOMPARE(record.MaxUsers, quint8(6));
    }

    void serverRoundTrip()
    {
        ms::MasterServer record;
        record.UID = u"12-0"_s;
        record.LobbyID = u"12"_s;
        record.IPAddress = u"10.0.0.5"_s;
        ms::applyFullDetails(record, longestSession());
        record.InGame = true;
        record.NumOfUsers = 3;
        record.MaxUsers = 8;
        // Parsed with exact case, so "server" must be built in lower case to be recognised.
        const ms::Received received = ms::parse(
            ms::datagram(ms::Command::Server, ms::serverArguments(record)), Qt::CaseSensitive);
        QVERIFY(received.ok());
        QCOMPARE(received.command, ms::Command::Server);
        // parseServer returns text values. The player count comes as "NumOfUsers/MaxUsers", so 3
        // and 8 give "3/8". The entries are read from the record's UserList, whose first location
        // is 65535 from longestSession.
        const ms::ServerListing listing = ms::parseServer(received.fields);
        QCOMPARE(listing.uid, u"12-0"_s);
        QCOMPARE(listing.lobbyId, u"12"_s);
        QCOMPARE(listing.version, record.VLVersion);
        QCOMPARE(listing.serverName, record.ServerName);
        QCOMPARE(listing.serverType, u"2"_s);
        QCOMPARE(listing.ipAddress, u"10.0.0.5"_s);
        QCOMPARE(listing.portNumber, u"32767"_s);
        QCOMPARE(listing.dukePort, u"4"_s);
        QCOMPARE(listing.players, u"3/8"_s);
        QCOMPARE(listing.inGame, u"True"_s);
        QCOMPARE(listing.location, u"65535"_s);
        QCOMPARE(listing.entries.size(), ms::MaxPlayerEntries);
        QCOMPARE(listing.entries.first().location, 65535);

        // A record without players still has field 18, empty.
        record.UserList.clear();
        const QStringList empty
            = ms::parse(ms::datagram(ms::Command::Server, ms::serverArguments(record)),
                        Qt::CaseSensitive)
                  .fields;
        // The field count stays ServerPlayersIndex + 1 with an empty list, and parseServer turns
        // that empty field into no entries rather than one entry with an empty name.
        QCOMPARE(empty.size(), ms::ServerPlayersIndex + 1);
        QCOMPARE(empty.last(), QString());
        QVERIFY(ms::parseServer(empty).entries.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstMsCodec)
#include "tst_mscodec.moc"
