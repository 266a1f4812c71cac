#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

struct VLSession;
class PlayerTable;

// The lobby protocol's datagrams, as plain functions over texts and bytes.
// One datagram carries one text: fields joined by sep::ListSep, the security
// text first, the command word second, then the command's arguments. Used by
// the master server, the advertising session and the browser alike; every
// parser takes its input as hostile.
namespace ms {

// The first field of every datagram; anything else is not ours.
inline constexpr QStringView SecurityText = u"K()M47qz3.1.26";
// Larger datagrams are not sent by any real party and are dropped unread.
inline constexpr qsizetype MaxDatagramBytes = 2048;
// The most players a session has, so the most player entries a record keeps.
inline constexpr int MaxPlayerEntries = 8;
// "fulldetails" needs the host's own player entry at index 17.
inline constexpr int MinFullDetailsFields = 18;
// "server" keeps its player entries from index 18 on.
inline constexpr int ServerPlayersIndex = 18;

// Lengths a record keeps of a session's texts, so that the "server" datagram
// of any eight-player session stays one unfragmented datagram.
namespace cap {
inline constexpr int ServerName = 64;
inline constexpr int PlayerName = 32;
inline constexpr int Version = 16;
inline constexpr int ModOrMap = 255;
} // namespace cap

enum class Command {
    ReqHost,
    ReqHostOk,
    FullDetails,
    Resend,
    Ka,
    ReqClose,
    ReqRemove,
    ReqDetails,
    NoActivity,
    Disconnect,
    MsMsg,
    ReqList,
    Server,
    Remove,
    MsEnded,
    Unknown,
};

// The wire word of a command ("reqhost", ...); empty for Unknown.
[[nodiscard]] QString commandWord(Command command);
// The master server takes command words in any case; sessions and browsers
// only in the table's small letters.
[[nodiscard]] Command commandOf(QStringView word, Qt::CaseSensitivity sensitivity);

// ---- Building ---------------------------------------------------------------

// The security text, the command word and each argument, joined by ListSep.
// A ListSep character inside an argument is dropped, so that no value can
// shift the fields after it.
[[nodiscard]] QString build(Command command, const QStringList &arguments = {});
// The same as the bytes that go on the wire.
[[nodiscard]] QByteArray datagram(Command command, const QStringList &arguments = {});

// ---- Receiving --------------------------------------------------------------

enum class Status {
    Ok,
    Empty, // length 0: dropped without any action
    TooLong, // over MaxDatagramBytes
    Corrupted, // fewer than 2 fields, another security text, or a stray separator character
};

struct Received
{
    Status status = Status::Empty;
    QStringList fields; // fields[0] is the security text, fields[1] the command word
    Command command = Command::Unknown;
    [[nodiscard]] bool ok() const { return status == Status::Ok; }
    // The argument at index, or empty when the datagram is shorter.
    [[nodiscard]] QString field(int index) const { return fields.value(index); }
};

[[nodiscard]] Received parse(QByteArrayView bytes, Qt::CaseSensitivity commandCase);

// ---- Values -----------------------------------------------------------------

// ASCII decimal digits within [0, max]; nothing for anything else.
[[nodiscard]] std::optional<int> number(QStringView text, int max);
// "True" or "False", in any case.
[[nodiscard]] std::optional<bool> boolean(QStringView text);
[[nodiscard]] QString booleanText(bool value);

// One player of a session: name, SubSep, location (a country index).
struct PlayerEntry
{
    QString name;
    int location = 0;
};
[[nodiscard]] QString playerEntry(const PlayerEntry &player);
// A field without SubSep is all name, with location 0; a location that is
// not a number reads as 0.
[[nodiscard]] PlayerEntry parsePlayerEntry(QStringView field);

// A text from a peer as a record keeps it: control characters become blanks
// (nothing can start a line of its own in a log or a list), and it is cut to
// at most limit characters.
[[nodiscard]] QString keptText(QStringView text, int limit);

// ---- Session to master server: "fulldetails" ---------------------------------

// The session's details, fields 2 to 16 and its player entries. A number
// left empty is sent as an empty field and leaves the record's value as it
// was.
struct FullDetails
{
    QString uid;
    std::optional<int> serverType; // 1 game server, 2 chat server
    std::optional<int> serverPort; // the TCP port players join on
    QString serverName;
    QString serverHost;
    QString version;
    std::optional<int> gamePort; // 1 to 4
    QString modTC;
    std::optional<int> episode;
    std::optional<int> level;
    QString map;
    std::optional<bool> inGame;
    std::optional<int> numPlayers;
    std::optional<int> maxPlayers;
    std::optional<int> location;
    QList<PlayerEntry> players; // the host's own entry first
};

[[nodiscard]] QStringList fullDetailsArguments(const FullDetails &details);
// What a hosting session reports under uid: its settings, the host's name
// and location from slot 0, and one entry for every active slot in order.
[[nodiscard]] FullDetails sessionFullDetails(const VLSession &session, const PlayerTable &players,
                                             const QString &uid);
// Needs MinFullDetailsFields fields. Numbers that do not convert stay empty;
// texts and player entries are kept as a record keeps them.
[[nodiscard]] std::optional<FullDetails> parseFullDetails(const QStringList &fields);

// ---- The registry's record ------------------------------------------------

// One server that a session advertises to a master server.
struct MasterServer
{
    QString UID; // MyLobbyID "-" slot; kept when the slot is freed
    QString LobbyID; // MyLobbyID when the slot was handed out
    quint8 ServerType = 0;
    QString IPAddress; // source of the session's "fulldetails"
    quint16 ServerPortNumber = 0;
    // Source port of the session's datagrams: a full 16-bit port, as the
    // system hands out ports above 32767 to clients.
    quint16 PortNumber = 0;
    QString ServerName;
    QString ServerHost;
    QString VLVersion;
    quint8 DukeNukemPort = 0;
    QString TCMod;
    quint8 Episode = 0;
    quint8 Level = 0;
    QString Map;
    bool InGame = false;
    quint16 NumOfUsers = 0;
    quint8 MaxUsers = 0;
    quint16 Location = 0;
    QString UserList; // player entries joined by ListSep
    QDateTime LastKA;
    bool IsActive = false;
};

// Stores the details in record field by field; a number that did not
// convert, or does not fit its field, leaves that field as it was.
void applyFullDetails(MasterServer &record, const FullDetails &details);

// ---- Master server to browser: "server" ----------------------------------

// Fields 2 to 17 of "server" and its player entries, as texts: the browser
// converts each one on its own and skips those that do not convert.
struct ServerListing
{
    QString uid;
    QString lobbyId;
    QString version;
    QString serverName;
    QString serverHost;
    QString serverType;
    QString ipAddress;
    QString portNumber;
    QString dukePort;
    QString modTC;
    QString episode;
    QString level;
    QString map;
    QString players; // "3/8"
    QString inGame;
    QString location;
    QList<PlayerEntry> entries;
};

[[nodiscard]] QStringList serverArguments(const MasterServer &record);
// Missing fields read as empty texts.
[[nodiscard]] ServerListing parseServer(const QStringList &fields);

} // namespace ms
