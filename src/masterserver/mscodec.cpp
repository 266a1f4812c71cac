/*
 * Converts between lobby-protocol datagrams and the typed values the rest of the program uses.
 * Outgoing text is put together by build from the command table and an argument list, with
 * separator characters removed from each argument. Incoming bytes go through parse, which sets a
 * status and resolves the command word before any field is read. For "fulldetails", values come
 * from sessionFullDetails or parseFullDetails as a FullDetails, and applyFullDetails then stores
 * them into a MasterServer record. For "server", serverArguments turns a record into fields and
 * parseServer turns them back into texts.
 */
#include "mscodec.h"

#include "separators.h"
#include "sessionplayers.h"
#include "vlsession.h"
#include "wiretext.h"

#include <algorithm>
#include <array>
#include <limits>

namespace ms {

namespace {

// One row of the command table, pairing a command with its wire word.
struct Word
{
    Command command;
    QStringView text;
};

// Both lookups scan this table in order. Every Command except Unknown has exactly one row, so
// commandWord returns an empty text only for Unknown.
constexpr std::array<Word, 15> Words { {
    { Command::ReqHost, u"reqhost" },
    { Command::ReqHostOk, u"reqhostok" },
    { Command::FullDetails, u"fulldetails" },
    { Command::Resend, u"resend" },
    { Command::Ka, u"ka" },
    { Command::ReqClose, u"reqclose" },
    { Command::ReqRemove, u"reqremove" },
    { Command::ReqDetails, u"reqdetails" },
    { Command::NoActivity, u"noactivity" },
    { Command::Disconnect, u"disconnect" },
    { Command::MsMsg, u"msmsg" },
    { Command::ReqList, u"reqlist" },
    { Command::Server, u"server" },
    { Command::Remove, u"remove" },
    { Command::MsEnded, u"msended" },
} };

constexpr char16_t ListSepFirst = 14;
constexpr char16_t ListSepSecond = 15;

// Either character inside a received field makes parse reject the datagram, and build removes both
// from every argument.
bool isSeparatorChar(QChar c)
{
    return c.unicode() == ListSepFirst || c.unicode() == ListSepSecond;
}

QString withoutSeparators(const QString &value)
{
    QString kept = value;
    kept.removeIf(isSeparatorChar);
    return kept;
}

// Covers C0 controls, DEL and C1 controls. keptText turns these into blanks.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
}

// An absent value becomes an empty field, so a receiver's number() reads it as absent too.
QString numberText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// number() never yields a negative value, so only the upper bound needs checking. For example, 300
// stored into a quint8 fails the 255 limit and leaves the field unchanged.
template <typename T> void store(T &field, const std::optional<int> &value)
{
    if (value && *value <= int(std::numeric_limits<T>::max()))
        field = T(*value);
}

} // namespace

QString commandWord(Command command)
{
    for (const Word &word : Words) {
        if (word.command == command)
            return word.text.toString();
    }
    return {};
}

// With Qt::CaseInsensitive, "ReqHost" matches "reqhost". With Qt::CaseSensitive, it gives Unknown.
Command commandOf(QStringView word, Qt::CaseSensitivity sensitivity)
{
    for (const Word &known : Words) {
        if (word.compare(known.text, sensitivity) == 0)
            return known.command;
    }
    return Command::Unknown;
}

// The command word itself is not filtered. Only the arguments lose separator characters.
QString build(Command command, const QStringList &arguments)
{
    QString text = SecurityText.toString() + sep::ListSep + commandWord(command);
    for (const QString &argument : arguments)
        text += sep::ListSep + withoutSeparators(argument);
    return text;
}

QByteArray datagram(Command command, const QStringList &arguments)
{
    return wire::toBytes(build(command, arguments));
}

// An empty input returns the default Status::Empty without splitting anything.
Received parse(QByteArrayView bytes, Qt::CaseSensitivity commandCase)
{
    Received received;
    if (bytes.isEmpty())
        return received;
    if (bytes.size() > MaxDatagramBytes) {
        received.status = Status::TooLong;
        return received;
    }
    received.fields = wire::toText(bytes).split(sep::ListSep);
    // Set before the checks, so every early return below reports Corrupted.
    received.status = Status::Corrupted;
    if (received.fields.size() < 2 || received.fields.at(0) != SecurityText)
        return received;
    for (const QString &field : std::as_const(received.fields)) {
        if (std::any_of(field.cbegin(), field.cend(), isSeparatorChar))
            return received;
    }
    // A well-formed datagram with an unrecognised word is still Ok, with command Unknown.
    received.status = Status::Ok;
    received.command = commandOf(received.fields.at(1), commandCase);
    return received;
}

// At most ten digits are accepted and summed in 64 bits, so even "9999999999" cannot overflow
// before the max check. For example, "70000" with max 65535 gives nothing, and "-1" or "+5" fail
// on the sign.
std::optional<int> number(QStringView text, int max)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > max)
        return std::nullopt;
    return int(value);
}

std::optional<bool> boolean(QStringView text)
{
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString playerEntry(const PlayerEntry &player)
{
    return player.name + sep::SubSep + QString::number(player.location);
}

// The split is at the first SubSep, so any later SubSep stays in the location part, which then
// fails to convert and reads as 0.
PlayerEntry parsePlayerEntry(QStringView field)
{
    const qsizetype at = field.indexOf(sep::SubSep);
    if (at < 0)
        return { field.toString(), 0 };
    return { field.left(at).toString(),
             number(field.mid(at + sep::SubSep.size()), 65535).value_or(0) };
}

// The text is cut before control characters are replaced, so the result is at most limit UTF-16
// units and keeps its length.
QString keptText(QStringView text, int limit)
{
    QString kept = text.left(limit).toString();
    for (QChar &c : kept) {
        if (isControl(c))
            c = u' ';
    }
    return kept;
}

// The order here fixes the wire positions: uid lands at field 2 and location at field 16. Player
// entries follow from field 17, which is where parseFullDetails reads them.
QStringList fullDetailsArguments(const FullDetails &details)
{
    QStringList arguments {
        details.uid,
        numberText(details.serverType),
        numberText(details.serverPort),
        details.serverName,
        details.serverHost,
        details.version,
        numberText(details.gamePort),
        details.modTC,
        numberText(details.episode),
        numberText(details.level),
        details.map,
        details.inGame ? booleanText(*details.inGame) : QString(),
        numberText(details.numPlayers),
        numberText(details.maxPlayers),
        numberText(details.location),
    };
    for (const PlayerEntry &player : details.players)
        arguments.append(playerEntry(player));
    return arguments;
}

// The host's name and location always come from slot 0, whether or not that slot is active. A
// location text that is not a number below 65536 is sent as 0.
FullDetails sessionFullDetails(const VLSession &session, const PlayerTable &players,
                               const QString &uid)
{
    const SessionPlayers &host = players.at(0);
    FullDetails details;
    details.uid = uid;
    details.serverType = session.OverallMode;
    details.serverPort = session.VLPort;
    details.serverName = session.HostName;
    details.serverHost = host.PlayerName;
    details.version = QStringLiteral("2.0.13");
    details.gamePort = session.CurrentPort;
    details.modTC = session.ModTC;
    details.episode = session.Episode;
    details.level = session.Level;
    details.map = session.CurrentMap;
    details.inGame = session.InGame;
    details.numPlayers = session.NumPlayers;
    details.maxPlayers = session.MaxPlayers;
    details.location = number(host.Location, 65535).value_or(0);
    for (int slot = 0; slot < players.size(); ++slot) {
        const SessionPlayers &player = players.at(slot);
        if (player.IsActive)
            details.players.append(
                { player.PlayerName, number(player.Location, 65535).value_or(0) });
    }
    return details;
}

// Fields 0 and 1 are the security text and command word, so the details start at index 2. A
// missing or malformed number stays empty rather than failing the whole datagram.
std::optional<FullDetails> parseFullDetails(const QStringList &fields)
{
    if (fields.size() < MinFullDetailsFields)
        return std::nullopt;
    constexpr int Wide = 65535;
    FullDetails details;
    details.uid = fields.at(2);
    details.serverType = number(fields.at(3), Wide);
    details.serverPort = number(fields.at(4), Wide);
    details.serverName = keptText(fields.at(5), cap::ServerName);
    details.serverHost = keptText(fields.at(6), cap::PlayerName);
    details.version = keptText(fields.at(7), cap::Version);
    details.gamePort = number(fields.at(8), Wide);
    details.modTC = keptText(fields.at(9), cap::ModOrMap);
    details.episode = number(fields.at(10), Wide);
    details.level = number(fields.at(11), Wide);
    details.map = keptText(fields.at(12), cap::ModOrMap);
    details.inGame = boolean(fields.at(13));
    details.numPlayers = number(fields.at(14), Wide);
    details.maxPlayers = number(fields.at(15), Wide);
    details.location = number(fields.at(16), Wide);
    // A session has at most eight players; more entries are not a session's.
    for (qsizetype i = 17; i < fields.size() && details.players.size() < MaxPlayerEntries; ++i) {
        PlayerEntry player = parsePlayerEntry(fields.at(i));
        player.name = keptText(player.name, cap::PlayerName);
        details.players.append(player);
    }
    return details;
}

// The player list always replaces UserList. An empty list clears it. InGame changes only when the
// peer sent a readable boolean.
void applyFullDetails(MasterServer &record, const FullDetails &details)
{
    store(record.ServerType, details.serverType);
    store(record.ServerPortNumber, details.serverPort);
    record.ServerName = details.serverName;
    record.ServerHost = details.serverHost;
    record.VLVersion = details.version;
    store(record.DukeNukemPort, details.gamePort);
    record.TCMod = details.modTC;
    store(record.Episode, details.episode);
    store(record.Level, details.level);
    record.Map = details.map;
    if (details.inGame)
        record.InGame = *details.inGame;
    store(record.NumOfUsers, details.numPlayers);
    store(record.MaxUsers, details.maxPlayers);
    store(record.Location, details.location);
    QStringList entries;
    for (const PlayerEntry &player : details.players)
        entries.append(playerEntry(player));
    // Entries are joined with the same separator that splits fields, so serverArguments can append
    // them as separate fields.
    record.UserList = entries.join(sep::ListSep);
}

// Numbers are written from the record, so they are always present. Players are sent as one
// "num/max" field.
QStringList serverArguments(const MasterServer &record)
{
    QStringList arguments {
        record.UID,
        record.LobbyID,
        record.VLVersion,
        record.ServerName,
        record.ServerHost,
        QString::number(record.ServerType),
        record.IPAddress,
        QString::number(record.ServerPortNumber),
        QString::number(record.DukeNukemPort),
        record.TCMod,
        QString::number(record.Episode),
        QString::number(record.Level),
        record.Map,
        QString::number(record.NumOfUsers) + u'/' + QString::number(record.MaxUsers),
        booleanText(record.InGame),
        QString::number(record.Location),
    };
    // With no entries, field 18 is still there, empty.
    arguments.append(record.UserList.split(sep::ListSep));
    return arguments;
}

// QStringList::value gives an empty text for any index past the end, so a short datagram yields
// empty fields instead of failing.
ServerListing parseServer(const QStringList &fields)
{
    ServerListing listing;
    listing.uid = fields.value(2);
    listing.lobbyId = fields.value(3);
    listing.version = fields.value(4);
    listing.serverName = fields.value(5);
    listing.serverHost = fields.value(6);
    listing.serverType = fields.value(7);
    listing.ipAddress = fields.value(8);
    listing.portNumber = fields.value(9);
    listing.dukePort = fields.value(10);
    listing.modTC = fields.value(11);
    listing.episode = fields.value(12);
    listing.level = fields.value(13);
    listing.map = fields.value(14);
    listing.players = fields.value(15);
    listing.inGame = fields.value(16);
    listing.location = fields.value(17);
    // Empty entries are skipped, which drops the lone empty field a record without players sends.
    for (qsizetype i = ServerPlayersIndex; i < fields.size(); ++i) {
        if (!fields.at(i).isEmpty())
            listing.entries.append(parsePlayerEntry(fields.at(i)));
    }
    return listing;
}

} // namespace ms
