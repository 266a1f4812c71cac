/*
 * Reads and updates a player table in which slot 0 is the host and slots 1 to 7 are clients. It
 * finds a free client slot, counts and clears players, and formats the player list. For peer
 * lists, SortIPs pairs each active slot with every other active slot, picks a local or public
 * address through gameAddress, and checks it with isGameAddress before it goes into that slot's
 * IPArray.
 */
#include "sessionmodel.h"

#include "addresshelpers.h"
#include "separators.h"
#include "sessionplayers.h"

#include <QStringList>

#include <algorithm>

int FindFreeSlot(const PlayerTable &table, std::bitset<8> held)
{
    // Slot 0 is never offered, so 0 can mean "none free". For example, with slots 1 and 2 active
    // and bit 3 held, the result is 4.
    for (int slot = 1; slot < 8; ++slot) {
        if (!table.at(slot).IsActive && !held.test(std::size_t(slot)))
            return slot;
    }
    return 0;
}

int CountPlayers(const PlayerTable &table)
{
    // The host is counted without looking at slot 0, so the result is at least 1 even when slot 0
    // is inactive.
    int count = 1;
    for (int slot = 1; slot < table.size(); ++slot) {
        if (table.at(slot).IsActive)
            ++count;
    }
    return count;
}

void ResetSessionPlayers(PlayerTable &table)
{
    // Starting at 1 leaves the host's own entry untouched.
    for (int slot = 1; slot < table.size(); ++slot) {
        table[slot].IsActive = false;
        table[slot].PlayerName.clear();
    }
}

QString GetPlayerList(const PlayerTable &table, const QString &DLim)
{
    QStringList entries;
    for (int slot = 0; slot < table.size(); ++slot) {
        const SessionPlayers &player = table.at(slot);
        if (player.IsActive)
            entries.append(player.PlayerName + DLim + player.Location);
    }
    return entries.join(sep::ListSep);
}

namespace {

// How the player in slot other is reached from the player in slot self.
QString gameAddress(const SessionPlayers &other, const SessionPlayers &self)
{
    const bool sameNetwork = other.LocalIP != other.IPAddress && other.LocalIP != u"0.0.0.0"
        && other.IPAddress == self.IPAddress;
    return sameNetwork ? other.LocalIP + u':' + other.LocalPortNumber
                       : other.IPAddress + u':' + other.PortNumber;
}

bool isGameAddress(const QString &entry)
{
    const qsizetype colon = entry.indexOf(u':');
    // indexOf gives -1 when there is no colon, and 0 for an empty address, so both are rejected by
    // colon > 0.
    return colon > 0 && ValidateIP(entry.left(colon)) && ValidatePort(entry.mid(colon + 1));
}

} // namespace

QList<int> SortIPs(PlayerTable &table)
{
    const int count = qMin(table.size(), 8);
    QList<int> leftOut;
    for (int p = 0; p < count; ++p) {
        if (!table.at(p).IsActive)
            continue;
        QStringList entries;
        for (int i = 0; i < count; ++i) {
            if (i == p || !table.at(i).IsActive)
                continue;
            const QString entry = gameAddress(table.at(i), table.at(p));
            if (isGameAddress(entry))
                entries.append(entry);
            else if (!leftOut.contains(i))
                leftOut.append(i);
        }
        // When no entry passed the check, IPArray keeps its earlier value rather than being
        // emptied.
        if (!entries.isEmpty())
            table[p].IPArray = entries.join(u'%');
    }
    // The same bad slot is met once per other active player, so the contains check keeps it to a
    // single entry before sorting.
    std::sort(leftOut.begin(), leftOut.end());
    return leftOut;
}
