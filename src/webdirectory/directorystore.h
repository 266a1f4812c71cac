#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

#include <functional>

class QSqlQuery;

// The directory's lobbies and bug reports in one SQLite file. Every change
// is one transaction, so the limits hold however requests interleave, also
// with a second service on the same file. Times are milliseconds since the
// epoch, handed in by the caller.
namespace webdirectory {

// Identifiers are 16-bit numbers on the clients. They start at 10, so that
// clients that cannot read a one-character answer keep working, and are
// handed out in turn, wrapping round, so that a number comes back only
// long after its lobby went.
inline constexpr int FirstLobbyId = 10;
inline constexpr int LastLobbyId = 32767;
inline constexpr int MaxLobbiesPerCaller = 16;
inline constexpr int MaxListedLobbies = 4096;

struct LobbyDetails
{
    QString name;
    QString hostName;
    QString address;
    int port = 0;
};

struct Lobby
{
    int id = 0;
    LobbyDetails details;
    QString owner; // the address that created it
    qint64 lastSeenMs = 0;
};

struct BugReport
{
    qint64 receivedMs = 0;
    QString caller;
    QString version;
    int dukePort = 0;
    QString userName;
    QString area;
    QString text;
};

class DirectoryStore final
{
public:
    enum class Outcome {
        Done,
        NotFound, // no such lobby, or it expired (or another address destroyed it)
        NotOwner, // the lobby belongs to another address
        CallerFull, // the caller has MaxLobbiesPerCaller lobbies listed
        DirectoryFull, // MaxListedLobbies are listed
        Failed, // the database failed; errorString() tells why
    };

    struct Created
    {
        Outcome outcome = Outcome::Failed;
        int id = 0;
    };

    DirectoryStore();
    ~DirectoryStore();
    DirectoryStore(const DirectoryStore &) = delete;
    DirectoryStore &operator=(const DirectoryStore &) = delete;

    // Opens or creates the file. A file that is not a directory database,
    // or one written by a newer version, is left untouched and refused.
    [[nodiscard]] bool open(const QString &path);
    [[nodiscard]] QString errorString() const { return m_error; }

    // A lobby counts while less than expiryMs passed since it was created,
    // updated or heart-beaten.
    [[nodiscard]] Created createLobby(const LobbyDetails &details, const QString &owner,
                                      qint64 nowMs, qint64 expiryMs);
    [[nodiscard]] Outcome updateLobby(int id, const LobbyDetails &details, const QString &owner,
                                      qint64 nowMs, qint64 expiryMs);
    [[nodiscard]] Outcome heartbeat(int id, const QString &owner, qint64 nowMs, qint64 expiryMs);
    // A destroyed lobby is no longer listed; for as long as a silent one
    // would stay, its creator may bring it back under its number with an
    // update, or with a create from the same address and port.
    [[nodiscard]] Outcome destroyLobby(int id, const QString &owner, qint64 nowMs, qint64 expiryMs);
    // The listed lobbies by identifier; ok false when the database failed.
    [[nodiscard]] QList<Lobby> listedLobbies(qint64 nowMs, qint64 expiryMs,
                                             bool *ok = nullptr) const;

    // Equal stamps mean that nobody changed the lobbies in between: neither
    // this store nor another connection to the file (SQLite's data_version).
    struct ChangeStamp
    {
        qint64 own = -1;
        qint64 others = -1;
        friend bool operator==(const ChangeStamp &, const ChangeStamp &) = default;
    };
    [[nodiscard]] ChangeStamp changeStamp() const;

    // Stores the report unless the caller sent maxPerHour reports in the
    // hour before it (CallerFull). Its number goes to id.
    [[nodiscard]] Outcome addBugReport(const BugReport &report, int maxPerHour, int *id = nullptr);
    [[nodiscard]] QList<BugReport> bugReports() const;

private:
    class Transaction;
    using Change = std::function<Outcome(QSqlQuery &query)>;
    // Runs change when the lobby is listed and the caller's; whenDestroyed
    // when the caller destroyed it a while ago (else it is not found).
    [[nodiscard]] Outcome changeOwnLobby(int id, const QString &owner, qint64 nowMs,
                                         qint64 expiryMs, const Change &change,
                                         const Change &whenDestroyed = {});
    // Lists a destroyed entry again under its number, within the limits.
    [[nodiscard]] Outcome revive(QSqlQuery &query, int id, const LobbyDetails &details,
                                 const QString &owner, qint64 nowMs);
    [[nodiscard]] bool createSchema();
    [[nodiscard]] bool upgradeSchema();
    bool fail(const QString &what, const QString &why) const;

    QString m_connection;
    mutable QString m_error;
    qint64 m_ownChanges = 0;
};

} // namespace webdirectory
