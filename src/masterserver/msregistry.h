#pragma once

#include "mscodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>

// The master server's registry (ServerSlots) and its browsers (Subscribers).
// Plain state with the rules that bound what one source address can do;
// the service feeds them the sender and the time of every datagram.

// The advertised servers, slot 0 up. A slot is free, held (handed out by
// "reqhost" and waiting for its first details), or active. Every slot knows
// its owner: the address of the "reqhost" that was given it. Only the owner
// may fill, refresh or close it, so no session can take over another's
// record, and two sessions never share one.
class ServerSlots
{
public:
    // Slot numbers are 16-bit.
    static constexpr int MaxSlots = 32768;
    // Active and held slots one source address may have.
    static constexpr int MaxPerAddress = 8;
    // A held slot that got no details in this time is free again.
    static constexpr std::chrono::seconds HoldTime { 30 };

    ServerSlots();

    [[nodiscard]] int size() const { return int(m_slots.size()); }
    [[nodiscard]] const ms::MasterServer &at(int slot) const { return m_slots.at(slot).record; }
    [[nodiscard]] bool isSlot(int slot) const { return slot >= 0 && slot < size(); }

    // FindFreeSlot: the lowest slot neither active nor held, growing by one
    // when there is none. A full registry gives the slot held longest; -1
    // only when every slot is active.
    [[nodiscard]] int findFreeSlot(const QDateTime &now) const;
    // FindMSElement: the slot whose UID is exactly uid (free slots keep
    // theirs), or -1.
    [[nodiscard]] int findElement(QStringView uid) const;
    // Active and held slots owned by address.
    [[nodiscard]] int countOwnedBy(const QString &address, const QDateTime &now) const;
    [[nodiscard]] bool isOwner(int slot, const QString &address) const;
    [[nodiscard]] bool isHeld(int slot, const QDateTime &now) const;

    // Hands slot out to owner: it stays inactive and held until its details
    // arrive or HoldTime passes. Grows the registry when slot is its size.
    void hold(int slot, const QString &uid, const QString &lobbyId, const QString &owner,
              const QDateTime &now);
    // Stores the details of a "fulldetails" from address:port and makes the
    // slot active. Returns whether it was active before.
    bool fill(int slot, const ms::FullDetails &details, const QString &address, quint16 port,
              const QDateTime &now);
    void setLastKA(int slot, const QDateTime &now);
    // Marks the slot inactive and ends its hold; with clear, also ClearMS
    // (empties its UserList and ServerName).
    void release(int slot, bool clear);
    // One empty slot 0: every record is lost.
    void reset();

    [[nodiscard]] int activeCount() const { return m_active; }
    // The "server" datagram of an active slot, built when its details came.
    [[nodiscard]] const QByteArray &listing(int slot) const { return m_slots.at(slot).listing; }

private:
    struct Slot
    {
        ms::MasterServer record;
        QString owner;
        QDateTime heldSince; // invalid when not held
        QByteArray listing;
    };

    std::vector<Slot> m_slots;
    int m_active = 0;
};

// The browsers that sent "reqlist", each as "address:port", element 0
// never used. Bounded per source address and in all, dropping the least
// recently heard first; the whole list goes to one address at most once in
// ListInterval.
class Subscribers
{
public:
    static constexpr int MaxPerAddress = 8;
    static constexpr int MaxTotal = 4096;
    static constexpr std::chrono::seconds ListInterval { 3 };

    struct Entry
    {
        QString endpoint; // "address:port"; empty for a free element
        QString ip;
        QHostAddress address;
        quint16 port = 0;
        qint64 heardMs = 0;
    };

    Subscribers();

    // Records a "reqlist" from ip:port (adding or refreshing its element).
    // Returns whether the whole server list is due to it.
    bool heard(const QString &ip, quint16 port, const QDateTime &now);

    [[nodiscard]] int count() const { return int(m_index.size()); }
    [[nodiscard]] bool contains(const QString &endpoint) const;
    // Every element, index 0 included; free ones have an empty endpoint.
    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }

private:
    void drop(int index);
    [[nodiscard]] int leastRecent(const QString &ip) const;

    QList<Entry> m_entries;
    QHash<QString, int> m_index; // lower-case endpoint -> element
    QHash<QString, int> m_perAddress;
    QHash<QString, qint64> m_listSentMs; // ip -> when it last got the whole list
};
