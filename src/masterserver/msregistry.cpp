/*
 * Keeps the master server's registry of advertised servers and its list of browsers, with the
 * bounds on what one source address may do. A slot moves from free to held (hold) to active (fill)
 * and back to inactive (release). hold, fill and release keep m_active equal to the number of
 * active slots. Subscribers keeps its elements in a list with two lookups: an index by lower-case
 * endpoint and a count per address. A third map records, per address, when the whole list last
 * went out. All times are compared as milliseconds since the epoch, taken from the caller's now.
 */
#include "msregistry.h"

#include <limits>

namespace {

// Turns a time into plain milliseconds, so that hold and list intervals are integer differences.
qint64 msecs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

} // namespace

ServerSlots::ServerSlots()
{
    // The registry starts with one empty slot 0, as after a reset.
    reset();
}

void ServerSlots::reset()
{
    // Every record, owner and listing goes. The one default slot left is inactive and not held, so
    // m_active must go back to 0 with it.
    m_slots.clear();
    m_slots.emplace_back();
    m_active = 0;
}

// Only an inactive slot with a valid heldSince can be held. It stays held while less than HoldTime
// (30000 ms) has passed: held at 1000 ms, it is still held at 30999 and free at 31000. A now
// earlier than heldSince gives a negative difference, which counts as held.
bool ServerSlots::isHeld(int slot, const QDateTime &now) const
{
    const Slot &s = m_slots.at(size_t(slot));
    if (s.record.IsActive || !s.heldSince.isValid())
        return false;
    return msecs(now) - msecs(s.heldSince)
        < std::chrono::duration_cast<std::chrono::milliseconds>(HoldTime).count();
}

// Scans from slot 0, so the lowest inactive slot that is not held (never held, or its hold
// expired) wins at once. Along the way it remembers the held slot with the earliest heldSince.
// With none free, it returns size(), the number hold grows the registry to. Example of a full
// registry: slot 0 active, slot 1 held since 10 s, slot 2 held since 5 s; it returns 2. oldestHeld
// stays -1 only when every slot is active.
int ServerSlots::findFreeSlot(const QDateTime &now) const
{
    int oldestHeld = -1;
    for (int i = 0; i < size(); ++i) {
        if (m_slots[size_t(i)].record.IsActive)
            continue;
        if (!isHeld(i, now))
            return i;
        if (oldestHeld < 0 || m_slots[size_t(i)].heldSince < m_slots[size_t(oldestHeld)].heldSince)
            oldestHeld = i;
    }
    if (size() < MaxSlots)
        return size();
    // Full: a flood of "reqhost" from many addresses takes over its own
    // oldest holds rather than locking real sessions out.
    return oldestHeld;
}

int ServerSlots::findElement(QStringView uid) const
{
    // A UID ends in its slot number, and every slot's UID ends in its own,
    // so the slot it names is the only one that can hold it.
    const qsizetype dash = uid.lastIndexOf(u'-');
    // A UID with no dash names no slot.
    if (dash < 0)
        return -1;
    // The part after the last dash is read as a slot number no larger than MaxSlots - 1. "abc-12"
    // gives 12, and it is found only if slot 12 exists and its UID is exactly "abc-12".
    const std::optional<int> slot = ms::number(uid.mid(dash + 1), MaxSlots - 1);
    if (!slot || *slot >= size() || m_slots[size_t(*slot)].record.UID != uid)
        return -1;
    return *slot;
}

int ServerSlots::countOwnedBy(const QString &address, const QDateTime &now) const
{
    // Expired holds are not counted, so an address at MaxPerAddress gets room again HoldTime after
    // a "reqhost" it never followed up.
    int owned = 0;
    for (int i = 0; i < size(); ++i) {
        const Slot &s = m_slots[size_t(i)];
        if (s.owner == address && (s.record.IsActive || isHeld(i, now)))
            ++owned;
    }
    return owned;
}

bool ServerSlots::isOwner(int slot, const QString &address) const
{
    // An empty address never owns anything, not even a slot whose owner was left empty.
    return isSlot(slot) && !address.isEmpty() && m_slots[size_t(slot)].owner == address;
}

void ServerSlots::hold(int slot, const QString &uid, const QString &lobbyId, const QString &owner,
                       const QDateTime &now)
{
    // slot may be an existing slot or exactly size(), as findFreeSlot returns. Only in the second
    // case is one slot appended.
    if (slot == size())
        m_slots.emplace_back();
    Slot &s = m_slots[size_t(slot)];
    // A slot that was active loses that state here, so m_active drops with it.
    if (s.record.IsActive) {
        s.record.IsActive = false;
        --m_active;
    }
    s.record.UID = uid;
    s.record.LobbyID = lobbyId;
    s.owner = owner;
    s.heldSince = now;
    // A held slot has no listing, so it cannot be sent to browsers before its details arrive.
    s.listing.clear();
}

bool ServerSlots::fill(int slot, const ms::FullDetails &details, const QString &address,
                       quint16 port, const QDateTime &now)
{
    // The record takes the details, the sender's address and port, and the keep-alive time now.
    // Its hold ends, because it is active from here on.
    Slot &s = m_slots[size_t(slot)];
    ms::applyFullDetails(s.record, details);
    s.record.IPAddress = address;
    s.record.PortNumber = port;
    s.record.LastKA = now;
    s.heldSince = QDateTime();
    // m_active grows only on the first fill. A refresh of an active slot leaves it unchanged, and
    // the returned true tells the caller it was a refresh.
    const bool wasActive = s.record.IsActive;
    if (!wasActive) {
        s.record.IsActive = true;
        ++m_active;
    }
    // The "server" datagram is built once here from the updated record, and listing() hands it out
    // as it is until the next fill.
    s.listing = ms::datagram(ms::Command::Server, ms::serverArguments(s.record));
    return wasActive;
}

void ServerSlots::setLastKA(int slot, const QDateTime &now)
{
    m_slots[size_t(slot)].record.LastKA = now;
}

void ServerSlots::release(int slot, bool clear)
{
    Slot &s = m_slots[size_t(slot)];
    if (s.record.IsActive) {
        s.record.IsActive = false;
        --m_active;
    }
    // The slot becomes free at once: not active, not held and without a listing. Its UID and owner
    // stay, so findElement can still find it.
    s.heldSince = QDateTime();
    s.listing.clear();
    if (clear) {
        s.record.UserList.clear();
        s.record.ServerName.clear();
    }
}

Subscribers::Subscribers()
{
    // Element 0 is a placeholder: every search starts at 1, and drop never reaches it.
    m_entries.append(Entry {});
}

bool Subscribers::contains(const QString &endpoint) const
{
    // Keys are lower-case, so endpoints differing only in letter case are one subscriber.
    return m_index.contains(endpoint.toLower());
}

// Returns the used element heard earliest, only among those of ip when ip is not empty, or -1 when
// there is none. On equal times the lower index wins, because only a strictly earlier time
// replaces it.
int Subscribers::leastRecent(const QString &ip) const
{
    int found = -1;
    for (int i = 1; i < m_entries.size(); ++i) {
        const Entry &e = m_entries.at(i);
        if (e.endpoint.isEmpty() || (!ip.isEmpty() && e.ip != ip))
            continue;
        if (found < 0 || e.heardMs < m_entries.at(found).heardMs)
            found = i;
    }
    return found;
}

void Subscribers::drop(int index)
{
    Entry &e = m_entries[index];
    m_index.remove(e.endpoint.toLower());
    // An address whose count reaches 0 leaves the map, so it does not fill with addresses that
    // have no elements.
    if (--m_perAddress[e.ip] <= 0)
        m_perAddress.remove(e.ip);
    // A default Entry has an empty endpoint, which marks the element free for the next new
    // endpoint.
    e = Entry {};
}

bool Subscribers::heard(const QString &ip, quint16 port, const QDateTime &now)
{
    const qint64 nowMs = msecs(now);
    const QString endpoint = ip + u':' + QString::number(port);
    const QString key = endpoint.toLower();

    // A known endpoint only gets its time refreshed, and neither bound applies.
    if (const auto found = m_index.constFind(key); found != m_index.cend()) {
        m_entries[*found].heardMs = nowMs;
    } else {
        // A new endpoint first makes room. If its address already has MaxPerAddress (8) elements,
        // the least recently heard of them goes. Then, if the total is at MaxTotal, the least
        // recently heard of all goes. For example, a 9th port from one address pushes out that
        // address's oldest.
        if (m_perAddress.value(ip) >= MaxPerAddress)
            drop(leastRecent(ip));
        if (count() >= MaxTotal)
            drop(leastRecent(QString()));
        Entry entry { endpoint, ip, QHostAddress(ip), port, nowMs };
        int at = -1;
        // The lowest free element is reused before the list grows.
        for (int i = 1; i < m_entries.size(); ++i) {
            if (m_entries.at(i).endpoint.isEmpty()) {
                at = i;
                break;
            }
        }
        if (at < 0) {
            at = int(m_entries.size());
            m_entries.append(entry);
        } else {
            m_entries[at] = entry;
        }
        m_index.insert(key, at);
        ++m_perAddress[ip];
    }

    // ListInterval is 3000 ms. An address sent the list at 10000 ms gets false until 12999 ms and
    // true from 13000 ms. A now earlier than the recorded time counts as due.
    constexpr qint64 interval = std::chrono::milliseconds(ListInterval).count();
    if (const auto sent = m_listSentMs.constFind(ip);
        sent != m_listSentMs.cend() && nowMs - *sent < interval && nowMs >= *sent)
        return false;
    // Forget the addresses whose interval has passed, so that a flood from
    // many addresses cannot grow this without end.
    if (m_listSentMs.size() > 2 * MaxTotal) {
        m_listSentMs.removeIf([nowMs](const QHash<QString, qint64>::iterator it) {
            return nowMs - it.value() >= interval || nowMs < it.value();
        });
    }
    // Recorded only when true is returned, so the caller is expected to send the whole list each
    // time it gets true.
    m_listSentMs.insert(ip, nowMs);
    return true;
}
