/*
 * Keeps one LobbySource for the whole process in a function-local static and forwards each lookup
 * to its callback, giving an empty list or no lobby while that callback is unset.
 */
#include "lobbysource.h"

namespace {

LobbySource &source()
{
    static LobbySource plugged;
    return plugged;
}

} // namespace

void setLobbySource(LobbySource source)
{
    ::source() = std::move(source);
}

const LobbySource &lobbySource()
{
    return source();
}

QList<LobbyChoice> GetLobbyListArray()
{
    return source().lobbies ? source().lobbies() : QList<LobbyChoice>();
}

std::optional<VLLobbies> FindLobby(qint16 uid)
{
    return source().find ? source().find(uid) : std::nullopt;
}
