#pragma once

#include "vlservercmds.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <optional>

// How the windows outside the browser reach its lobby records: the hosting
// options list and refresh them, and a session's advertising looks up the
// lobby it reports to. The main window plugs its browser in while it lives;
// while nothing is plugged in no lobby is known, so nothing is advertised.
struct LobbySource
{
    // The active lobbies, in the lobby table's order.
    std::function<QList<LobbyChoice>()> lobbies;
    // The active lobby with that UID.
    std::function<std::optional<VLLobbies>(qint16 uid)> find;
    // Empties the lobby cache and fetches the lobby list anew; done runs
    // once when the new list is in (or could not be had).
    std::function<void(std::function<void()> done)> refresh;
};

void setLobbySource(LobbySource source);
[[nodiscard]] const LobbySource &lobbySource();

// The active lobbies of the lobby source.
[[nodiscard]] QList<LobbyChoice> GetLobbyListArray();
// The active lobby with that UID, when the source knows one.
[[nodiscard]] std::optional<VLLobbies> FindLobby(qint16 uid);
