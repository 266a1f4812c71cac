#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The web directory's lobby list ("vl.asp?mode=request") as plain values.
// Its answer is "NO LOBBIES" or elements joined by "||": element 0 is not
// read, then every three elements are one lobby (identifier, "address:port",
// name). The answer comes from the network: it is read within limits, and
// a lobby whose address cannot be queried is still listed.
namespace lobbylist {

// Lobbies kept from one list (the directory itself lists at most as many).
inline constexpr int MaxLobbies = 4096;
// Characters of a lobby's name or address kept.
inline constexpr int MaxNameLength = 64;

inline const QString StatusOk = QStringLiteral("OK");
inline const QString StatusNotFound = QStringLiteral("NOTFOUND");
inline const QString StatusNoLobbies = QStringLiteral("NOLOBBIES");

// The query of the list request, after "vl.asp?".
[[nodiscard]] QString requestQuery();

struct Reply
{
    QString status; // "OK", "NOTFOUND" or "NOLOBBIES"
    QString data; // the text between the markers when "OK"
};

// A fetched page: no answer between "@@START@@" and "@@END@@" is
// "NOTFOUND", exactly "NO LOBBIES" is "NOLOBBIES", anything else "OK".
[[nodiscard]] Reply readReply(const QString &page);

struct Entry
{
    QStringList details; // the ten lobby details of AddLobby
    QString address;
    QString port;
    bool queryable = false; // a dotted address and a port from 1 to 32767
};

// The complete groups of a list's text, in order, at most MaxLobbies. Names
// and addresses lose their control characters and are cut to
// MaxNameLength.
[[nodiscard]] QList<Entry> entries(const QString &data);

} // namespace lobbylist
