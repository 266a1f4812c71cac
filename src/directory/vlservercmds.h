#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <set>

// What the browser knows of the online directory: the lobbies (master
// servers) of the web directory's lobby list, the game and chat servers
// those lobbies report, and the players of those servers. Three slot arrays
// from index 0; a slot is free while its Active flag is false, the lowest
// free slot is taken first, and a record never moves, so a slot number
// stays valid for the record's lifetime. Plain values: the browser endpoint
// fills them and the item models show them.

struct VLLobbies
{
    bool Active = false;
    qint16 UID = 0; // the lobby's number in the web directory (its MyLobbyID)
    QString IPAddress;
    quint16 PortNumber = 0; // the master server's UDP port
    QString LobbyName;
    QString LobbyHost;
    qint32 NoGameServers = 0;
    qint32 NoChatServers = 0;
    qint32 NoGamePlayers = 0;
    qint32 NoChatPlayers = 0;
    quint8 Location = 0;
    qint16 TVRef = 0;
};

struct VLServers
{
    QString UID; // issued by its master server, "12-0"
    qint16 LobbyID = 0;
    QString VLVersion;
    bool Active = false;
    QString ServerName;
    QString ServerHost; // without colour codes
    quint8 ServerType = 0; // 1 game server, 2 chat server
    QString IPAddress;
    quint16 PortNumber = 0; // the TCP port to join
    quint8 DukePort = 0; // game port 1 to 4
    QString ModTC;
    quint8 Episode = 0;
    quint8 Level = 0;
    QString CustomMap; // empty: the episode's level name is shown
    QString NoPlayers = QStringLiteral("0"); // "3/8"
    bool InGame = false;
    quint8 Location = 0;
    // The lobby ("address:port") whose datagrams made the record; only that
    // lobby may change or remove it. Empty for records added otherwise.
    QString Source;
};

struct VLPlayers
{
    bool Active = false;
    QString LobbyID = QStringLiteral("0");
    quint8 Location = 0;
    QString PlayerName; // without colour codes
    QString ServerID = QStringLiteral("0"); // the UID of the player's server
    QString UID;
    QString Source; // the lobby that reported the player's server
};

// One entry of the lobby table the hosting options choose from.
struct LobbyChoice
{
    qint16 UID = -1;
    QString Name;
};

class VLServerCMDs
{
public:
    enum Kind { LobbyKind = 1, ServerKind = 2, PlayerKind = 3 };

    VLServerCMDs();

    [[nodiscard]] const QList<VLLobbies> &Lobbies() const { return m_lobbies; }
    [[nodiscard]] const QList<VLServers> &Servers() const { return m_servers; }
    [[nodiscard]] const QList<VLPlayers> &Players() const { return m_players; }

    // The first free slot of the kind's array, or one past its end.
    [[nodiscard]] int FindFreeSpace(int kind) const;
    // FindFreeSpace, growing the array when the slot is past its end; -1 for
    // an unknown kind.
    int CreateObj(int kind);

    // Exactly 10 texts: UID, address, port, name, host, the four counts and
    // the location. Returns the new slot, 0 for any other count (and adds
    // nothing). A text that does not convert leaves its field empty.
    int AddLobby(const QStringList &LobbyDetails);
    // Exactly 17 texts, the "server" datagram's fields 2 to 18. Mode 0 takes
    // a new slot, Mode 1 the slot of the server with the UID of element 0
    // (-1 and nothing stored when there is none). Returns the slot; 0 for a
    // wrong count.
    int AddServer(const QStringList &ServerDetails, int Mode);
    // Name and location; the player joins the server with UID ServerID.
    // Returns the slot.
    int AddPlayer(const QStringList &PlayerDetails, int Mode, const QString &ServerID);

    // The first lobby whose UID equals the number in UID (so "007" finds 7),
    // or -1.
    [[nodiscard]] int FindLobbyElement(const QString &UID) const;
    // The first server whose UID is exactly UID (case counts), or -1.
    [[nodiscard]] int FindServerElement(const QString &UID) const;
    bool DeleteServer(const QString &UID);
    void ClearServerDetails(int slot);
    void ClearPlayerDetails(int slot);
    // Clears every player of the server with that UID.
    void ResetServerPlayers(const QString &ServerID);
    // The active player slots of the server with that UID, lowest first.
    [[nodiscard]] QList<int> playersOf(const QString &ServerID) const;

    // Lobbies becomes a single empty slot; the tree shows no lobby nodes.
    void ResetLobbies();
    // Servers and Players become a single empty slot each.
    void ResetServers();
    void DimArrays();

    [[nodiscard]] int countServers() const { return m_activeServers; }
    [[nodiscard]] int countServers(int serverType) const;
    [[nodiscard]] int countLobbies() const;
    // Servers and players a lobby ("address:port") has made.
    [[nodiscard]] int serversFrom(const QString &source) const { return m_serversBy.value(source); }
    [[nodiscard]] int playersFrom(const QString &source) const { return m_playersBy.value(source); }
    // Marks the server at slot as made by the lobby source.
    void setSource(int slot, const QString &source);

    // The active lobbies, in slot order.
    [[nodiscard]] QList<LobbyChoice> GetLobbyListArray() const;

    // The server whose identifier the advertising session reports under.
    QString MyLobby_ServerID;

private:
    void releaseServer(int slot);
    void releasePlayer(int slot);

    QList<VLLobbies> m_lobbies;
    QList<VLServers> m_servers;
    QList<VLPlayers> m_players;
    std::set<int> m_freeLobbies;
    std::set<int> m_freeServers;
    std::set<int> m_freePlayers;
    // UID -> the lowest slot holding it.
    QHash<QString, int> m_serverIndex;
    // Server UID -> its player slots.
    QHash<QString, QList<int>> m_playersOf;
    QHash<QString, int> m_serversBy;
    QHash<QString, int> m_playersBy;
    int m_activeServers = 0;
    std::array<int, 256> m_typeCounts {}; // active servers by ServerType
};
