/*
 * Keeps the lobby, server and player records in lists whose unused slots sit in ordered free sets,
 * with indexes beside them: server identifier to slot, server identifier to its player slots,
 * counts per source and per server type, and the number of active servers. The Add methods fill a
 * slot from text details, converting numbers strictly; the release and Clear methods undo the
 * indexes before blanking a record; the Reset methods start a list over with one free empty slot
 * 0. Records change through these methods, which keep the indexes in step with the lists.
 */
#include "vlservercmds.h"

#include "paths.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr int LobbyDetailCount = 10;
constexpr int ServerDetailCount = 17;

// A whole decimal number of ASCII digits that fits T; nothing else converts.
template <typename T> std::optional<T> toNumber(const QString &text)
{
    // Ten characters at most, sign included, so the digits never overflow the qint64 accumulator;
    // only a leading "-" is taken, so "+5" fails. For qint16, " -32768 " gives -32768 and "40000"
    // gives nothing.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    qsizetype i = 0;
    const bool negative = trimmed.front() == u'-';
    if (negative) {
        if (!std::numeric_limits<T>::is_signed || trimmed.size() == 1)
            return std::nullopt;
        i = 1;
    }
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        value = -value;
    if (value < qint64(std::numeric_limits<T>::min())
        || value > qint64(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(value);
}

template <typename T> void convert(T &field, const QStringList &details, int index)
{
    // A missing or unconvertible detail leaves the field as it was.
    if (index < details.size()) {
        if (const std::optional<T> value = toNumber<T>(details.at(index)))
            field = *value;
    }
}

template <typename T> void resetToOne(QList<T> &records, std::set<int> &free)
{
    records = { T() };
    free = { 0 };
}

template <typename T> int freeSlot(const QList<T> &records, const std::set<int> &free)
{
    // The lowest free slot, or the one just past the end when none is free.
    return free.empty() ? int(records.size()) : *free.begin();
}

template <typename T> int createSlot(QList<T> &records, std::set<int> &free)
{
    // Slot numbers are 16-bit.
    const int slot = freeSlot(records, free);
    if (slot > std::numeric_limits<qint16>::max())
        return -1;
    // A slot past the end is appended and marked free; the Add method that uses it erases it from
    // the free set. After a reset the list holds one blank record with free {0}: the first record
    // takes slot 0, the second appends slot 1.
    if (slot >= records.size()) {
        records.resize(slot + 1);
        free.insert(slot);
    }
    return slot;
}

} // namespace

VLServerCMDs::VLServerCMDs()
{
    DimArrays();
}

void VLServerCMDs::DimArrays()
{
    ResetLobbies();
    ResetServers();
}

void VLServerCMDs::ResetLobbies()
{
    resetToOne(m_lobbies, m_freeLobbies);
}

void VLServerCMDs::ResetServers()
{
    resetToOne(m_servers, m_freeServers);
    resetToOne(m_players, m_freePlayers);
    m_serverIndex.clear();
    m_playersOf.clear();
    m_serversBy.clear();
    m_playersBy.clear();
    m_activeServers = 0;
    m_typeCounts.fill(0);
}

int VLServerCMDs::FindFreeSpace(int kind) const
{
    switch (kind) {
    case LobbyKind:
        return freeSlot(m_lobbies, m_freeLobbies);
    case ServerKind:
        return freeSlot(m_servers, m_freeServers);
    case PlayerKind:
        return freeSlot(m_players, m_freePlayers);
    default:
        return -1;
    }
}

int VLServerCMDs::CreateObj(int kind)
{
    switch (kind) {
    case LobbyKind:
        return createSlot(m_lobbies, m_freeLobbies);
    case ServerKind:
        return createSlot(m_servers, m_freeServers);
    case PlayerKind:
        return createSlot(m_players, m_freePlayers);
    default:
        return -1;
    }
}

int VLServerCMDs::AddLobby(const QStringList &LobbyDetails)
{
    // Exactly ten details, or nothing is added and 0 is returned.
    if (LobbyDetails.size() != LobbyDetailCount)
        return 0;
    const int slot = CreateObj(LobbyKind);
    if (slot < 0)
        return 0;
    VLLobbies &lobby = m_lobbies[slot];
    // A reused slot is blanked first, so fields whose details do not convert keep their defaults.
    lobby = VLLobbies();
    lobby.Active = true;
    m_freeLobbies.erase(slot);
    convert(lobby.UID, LobbyDetails, 0);
    lobby.IPAddress = LobbyDetails.at(1);
    convert(lobby.PortNumber, LobbyDetails, 2);
    lobby.LobbyName = LobbyDetails.at(3);
    lobby.LobbyHost = LobbyDetails.at(4);
    convert(lobby.NoGameServers, LobbyDetails, 5);
    convert(lobby.NoChatServers, LobbyDetails, 6);
    convert(lobby.NoGamePlayers, LobbyDetails, 7);
    convert(lobby.NoChatPlayers, LobbyDetails, 8);
    convert(lobby.Location, LobbyDetails, 9);
    return slot;
}

int VLServerCMDs::AddServer(const QStringList &ServerDetails, int Mode)
{
    if (ServerDetails.size() != ServerDetailCount)
        return 0;
    int slot = -1;
    // Mode 0 makes a new slot; any other mode updates the server already filed under that
    // identifier, and an unknown one gives -1.
    if (Mode == 0) {
        slot = CreateObj(ServerKind);
    } else {
        slot = FindServerElement(ServerDetails.at(0));
    }
    if (slot < 0)
        return -1;

    VLServers &server = m_servers[slot];
    if (!server.Active) {
        server.Active = true;
        m_freeServers.erase(slot);
        ++m_activeServers;
    } else {
        // An update takes the server out of its old type's count; it goes back under the possibly
        // new type below, so each active server counts once.
        --m_typeCounts[server.ServerType];
    }
    if (server.UID != ServerDetails.at(0)) {
        // The index keeps the lowest slot for an identifier: with "A" at slot 5, adding "A" at
        // slot 3 moves it to 3, while adding it at slot 7 leaves it at 5.
        if (m_serverIndex.value(server.UID, -1) == slot)
            m_serverIndex.remove(server.UID);
        server.UID = ServerDetails.at(0);
        const auto found = m_serverIndex.constFind(server.UID);
        if (found == m_serverIndex.cend() || *found > slot)
            m_serverIndex.insert(server.UID, slot);
    }
    convert(server.LobbyID, ServerDetails, 1);
    server.VLVersion = ServerDetails.at(2);
    server.ServerName = ServerDetails.at(3);
    server.ServerHost = FixedName(ServerDetails.at(4));
    convert(server.ServerType, ServerDetails, 5);
    ++m_typeCounts[server.ServerType];
    server.IPAddress = ServerDetails.at(6);
    convert(server.PortNumber, ServerDetails, 7);
    convert(server.DukePort, ServerDetails, 8);
    server.ModTC = ServerDetails.at(9);
    convert(server.Episode, ServerDetails, 10);
    convert(server.Level, ServerDetails, 11);
    server.CustomMap = ServerDetails.at(12);
    server.NoPlayers = ServerDetails.at(13);
    // InGame changes only on exactly "True" or "False".
    if (ServerDetails.at(14) == u"True")
        server.InGame = true;
    else if (ServerDetails.at(14) == u"False")
        server.InGame = false;
    convert(server.Location, ServerDetails, 15);
    return slot;
}

int VLServerCMDs::AddPlayer(const QStringList &PlayerDetails, int Mode, const QString &ServerID)
{
    Q_UNUSED(Mode)
    const int slot = CreateObj(PlayerKind);
    if (slot < 0)
        return -1;
    VLPlayers &player = m_players[slot];
    player = VLPlayers();
    player.Active = true;
    m_freePlayers.erase(slot);
    if (!PlayerDetails.isEmpty())
        player.PlayerName = FixedName(PlayerDetails.at(0));
    convert(player.Location, PlayerDetails, 1);
    player.ServerID = ServerID;
    // The player takes the lobby and source of its server when that server is filed; it is listed
    // under ServerID either way.
    const int server = FindServerElement(ServerID);
    if (server >= 0) {
        player.LobbyID = QString::number(m_servers.at(server).LobbyID);
        player.Source = m_servers.at(server).Source;
    }
    m_playersOf[ServerID].append(slot);
    if (!player.Source.isEmpty())
        ++m_playersBy[player.Source];
    return slot;
}

int VLServerCMDs::FindLobbyElement(const QString &UID) const
{
    const std::optional<qint16> wanted = toNumber<qint16>(UID);
    if (!wanted)
        return -1;
    // Every slot is compared, active or not; the first match wins.
    for (int slot = 0; slot < m_lobbies.size(); ++slot) {
        if (m_lobbies.at(slot).UID == *wanted)
            return slot;
    }
    return -1;
}

int VLServerCMDs::FindServerElement(const QString &UID) const
{
    return m_serverIndex.value(UID, -1);
}

bool VLServerCMDs::DeleteServer(const QString &UID)
{
    const int slot = FindServerElement(UID);
    if (slot < 0)
        return false;
    ClearServerDetails(slot);
    return true;
}

void VLServerCMDs::releaseServer(int slot)
{
    VLServers &server = m_servers[slot];
    if (m_serverIndex.value(server.UID, -1) == slot) {
        m_serverIndex.remove(server.UID);
        // Another slot may hold the same identifier (added by hand).
        for (int other = slot + 1; other < m_servers.size(); ++other) {
            if (m_servers.at(other).UID == server.UID) {
                m_serverIndex.insert(server.UID, other);
                break;
            }
        }
    }
    // Counts change only for an active server, so releasing a blanked slot again changes nothing.
    if (server.Active) {
        --m_activeServers;
        --m_typeCounts[server.ServerType];
        m_freeServers.insert(slot);
        // A source's count is removed at zero, so the per-source map holds only sources with
        // servers.
        if (!server.Source.isEmpty() && --m_serversBy[server.Source] <= 0)
            m_serversBy.remove(server.Source);
    }
}

void VLServerCMDs::ClearServerDetails(int slot)
{
    if (slot < 0 || slot >= m_servers.size())
        return;
    releaseServer(slot);
    VLServers &server = m_servers[slot];
    server = VLServers();
    server.LobbyID = 0;
}

void VLServerCMDs::releasePlayer(int slot)
{
    const VLPlayers &player = m_players.at(slot);
    // An inactive slot was already released; returning keeps the counts from dropping twice.
    if (!player.Active)
        return;
    m_freePlayers.insert(slot);
    if (const auto list = m_playersOf.find(player.ServerID); list != m_playersOf.end()) {
        list->removeOne(slot);
        if (list->isEmpty())
            m_playersOf.erase(list);
    }
    if (!player.Source.isEmpty() && --m_playersBy[player.Source] <= 0)
        m_playersBy.remove(player.Source);
}

void VLServerCMDs::ClearPlayerDetails(int slot)
{
    if (slot < 0 || slot >= m_players.size())
        return;
    releasePlayer(slot);
    m_players[slot] = VLPlayers();
}

void VLServerCMDs::ResetServerPlayers(const QString &ServerID)
{
    // A copy: each ClearPlayerDetails removes its slot from the live list that would otherwise be
    // read.
    const QList<int> found = m_playersOf.value(ServerID);
    for (const int slot : found)
        ClearPlayerDetails(slot);
}

QList<int> VLServerCMDs::playersOf(const QString &ServerID) const
{
    QList<int> found = m_playersOf.value(ServerID);
    // Sorted ascending, since slots are stored in the order players were added and freed slots are
    // reused.
    std::sort(found.begin(), found.end());
    return found;
}

int VLServerCMDs::countServers(int serverType) const
{
    // Types outside the count table give 0.
    return serverType >= 0 && serverType < int(m_typeCounts.size())
        ? m_typeCounts[std::size_t(serverType)]
        : 0;
}

int VLServerCMDs::countLobbies() const
{
    // Every slot not free is a lobby: right after a reset, 1 slot minus 1 free gives 0.
    return int(m_lobbies.size() - qsizetype(m_freeLobbies.size()));
}

void VLServerCMDs::setSource(int slot, const QString &source)
{
    // Only an active server takes a source; its count moves from the old source to the new one,
    // and an empty source is counted under none.
    if (slot < 0 || slot >= m_servers.size() || !m_servers.at(slot).Active)
        return;
    VLServers &server = m_servers[slot];
    if (server.Source == source)
        return;
    if (!server.Source.isEmpty() && --m_serversBy[server.Source] <= 0)
        m_serversBy.remove(server.Source);
    server.Source = source;
    if (!source.isEmpty())
        ++m_serversBy[source];
}

QList<LobbyChoice> VLServerCMDs::GetLobbyListArray() const
{
    QList<LobbyChoice> table;
    for (const VLLobbies &lobby : m_lobbies) {
        if (lobby.Active)
            table.append({ lobby.UID, lobby.LobbyName });
    }
    return table;
}
