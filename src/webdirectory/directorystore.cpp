/*
 * Keeps the directory's lobbies, destroyed entries, bug reports and the next-number counter in one
 * SQLite file, through a Qt SQL connection named per store. open reads the file's user_version
 * before writing anything, then creates or upgrades the schema. Each lobby change runs in a
 * Transaction that takes the write lock first, deletes expired rows through expire, checks the
 * limits and commits; m_ownChanges grows only after a commit. Changes by number go through
 * changeOwnLobby, which checks the owner and hands its query to a callback, and revive is shared
 * by create and update. Errors land in m_error through fail.
 */
#include "directorystore.h"

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace webdirectory {

namespace {

// 2 keeps destroyed entries for a while, so that their creator can bring
// them back.
constexpr int SchemaVersion = 2;
// The window of the bug report limit: reports with received_ms after receivedMs minus this count
// against the caller.
constexpr qint64 HourMs = 60 * 60 * 1000;

// Key of the counters row that holds the number the next new lobby is tried at.
const QString NextIdName = QStringLiteral("next_lobby_id");

QString newConnectionName()
{
    // Each store gets its own connection name, so two stores in one process neither share nor
    // replace each other's QSqlDatabase; the atomic keeps names distinct across threads, the first
    // being webdirectory-1.
    static std::atomic<int> counter { 0 };
    return QStringLiteral("webdirectory-%1").arg(++counter);
}

// Binds the values in order and runs the statement.
bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    // Values go to the ? placeholders by position, so the list must follow the statement's order;
    // a statement that fails to prepare is never run.
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// Shared by createSchema and upgradeSchema so both give the same table; it mirrors lobbies but
// keeps destroyed_ms in place of created_ms and last_seen_ms.
const QString DestroyedTable
    = QStringLiteral("CREATE TABLE destroyed_lobbies (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                     " host_name TEXT NOT NULL, address TEXT NOT NULL, port INTEGER NOT NULL,"
                     " owner TEXT NOT NULL, destroyed_ms INTEGER NOT NULL)");

// Forgets the lobbies whose time ran out, and the destroyed entries as
// long after they went; the first statement of every change.
bool expire(QSqlQuery &query, qint64 nowMs, qint64 expiryMs)
{
    // The cutoff is nowMs - expiryMs, and a row at or before it goes, matching listedLobbies,
    // which lists only rows after it: with expiry 300000 and now 1000000, a lobby seen at 700000
    // is deleted and one at 700001 kept. The second delete runs only if the first succeeded.
    return run(query, QStringLiteral("DELETE FROM lobbies WHERE last_seen_ms <= ?"),
               { nowMs - expiryMs })
        && run(query, QStringLiteral("DELETE FROM destroyed_lobbies WHERE destroyed_ms <= ?"),
               { nowMs - expiryMs });
}

// The first value of the first row of a count or a look-up; -1 when there
// is none or the query failed.
qint64 single(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Count queries always give a row, so -1 there means failure; for id look-ups -1 also means no
    // match, which is why callers test id > 0, numbers starting at FirstLobbyId.
    if (!run(query, statement, values) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

} // namespace

// BEGIN IMMEDIATE takes the write lock at once, so that two services on one
// file cannot both read a count and then both insert; rolled back unless
// committed.
class DirectoryStore::Transaction
{
public:
    // m_open stays false when BEGIN fails, for instance after the connection's five-second busy
    // wait ran out; callers must check isOpen before writing.
    explicit Transaction(const QSqlDatabase &database)
        : m_query(database)
    {
        m_open = m_query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Every early return in a caller lands here, so a change that did not reach commit is
    // discarded as a whole, expiry deletions included.
    ~Transaction()
    {
        if (m_open)
            m_query.exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString error() const { return m_query.lastError().text(); }
    // A failed COMMIT leaves m_open true, so the destructor still rolls back.
    bool commit()
    {
        if (!m_query.exec(QStringLiteral("COMMIT")))
            return false;
        m_open = false;
        return true;
    }

private:
    QSqlQuery m_query;
    bool m_open = false;
};

// Only the name is chosen here; no database is registered until open.
DirectoryStore::DirectoryStore()
    : m_connection(newConnectionName())
{
}

DirectoryStore::~DirectoryStore()
{
    // open may never have run or may have failed before addDatabase, so the connection is removed
    // only when it exists, and closed first.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool DirectoryStore::fail(const QString &what, const QString &why) const
{
    // Stores "what: why" and returns false so callers can return it directly; m_error is mutable
    // so const readers can record errors too.
    m_error = what + u": " + why;
    return false;
}

bool DirectoryStore::open(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(path, QStringLiteral("Qt's SQLite driver is missing (libqt6sql6-sqlite)"));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(path);
    // SQLite waits up to 5000 ms for another connection's lock before a statement or BEGIN fails.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open())
        return fail(path, database.lastError().text());

    // Reading comes first: a file that is someone else's is never written.
    QSqlQuery query(database);
    // user_version is 0 on a new or foreign file; reading it writes nothing.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(path, query.lastError().text());
    const int version = query.value(0).toInt();
    if (version > SchemaVersion)
        return fail(path, QStringLiteral("written by a newer velkor-directory"));
    // Version 0 with any table, index or other object already in the file means another program's
    // database; only an empty file goes on to createSchema.
    if (version == 0) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
            return fail(path, query.lastError().text());
        if (query.value(0).toInt() != 0)
            return fail(path, QStringLiteral("not a velkor-directory database"));
    }
    query.finish();

    // Write-ahead logging lets readers go on while a change is written.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Version 1 only lacks destroyed_lobbies; version 2 needs nothing.
    if (version == 1)
        return upgradeSchema();
    // Reached with version 0 or 2 only, so createSchema runs just for an empty file.
    return version == SchemaVersion || createSchema();
}

bool DirectoryStore::upgradeSchema()
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    // Table and version change commit together, so a failure leaves version 1 and the next open
    // retries the upgrade.
    Transaction transaction(database);
    if (!transaction.isOpen())
        return fail(database.databaseName(), transaction.error());
    QSqlQuery query(database);
    if (!query.exec(DestroyedTable)
        || !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)))
        return fail(database.databaseName(), query.lastError().text());
    if (!transaction.commit())
        return fail(database.databaseName(), transaction.error());
    return true;
}

bool DirectoryStore::createSchema()
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return fail(database.databaseName(), transaction.error());
    QSqlQuery query(database);
    // user_version is set inside the same transaction, so a failed create leaves an empty file at
    // version 0 and the next open starts again. AUTOINCREMENT keeps bug report numbers from being
    // reused; the bug_reports_caller index serves the hourly count and lobbies_last_seen serves
    // expiry and listing.
    const QStringList statements {
        QStringLiteral("CREATE TABLE lobbies (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                       " host_name TEXT NOT NULL, address TEXT NOT NULL, port INTEGER NOT NULL,"
                       " owner TEXT NOT NULL, created_ms INTEGER NOT NULL,"
                       " last_seen_ms INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX lobbies_owner ON lobbies (owner)"),
        QStringLiteral("CREATE INDEX lobbies_last_seen ON lobbies (last_seen_ms)"),
        QStringLiteral("CREATE TABLE bug_reports (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " received TEXT NOT NULL, received_ms INTEGER NOT NULL,"
                       " caller TEXT NOT NULL, version TEXT NOT NULL,"
                       " duke_port INTEGER NOT NULL, user_name TEXT NOT NULL,"
                       " area TEXT NOT NULL, report TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX bug_reports_caller ON bug_reports (caller, received_ms)"),
        QStringLiteral("CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"),
        DestroyedTable,
        QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion),
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            return fail(database.databaseName(), query.lastError().text());
    }
    if (!transaction.commit())
        return fail(database.databaseName(), transaction.error());
    return true;
}

DirectoryStore::Outcome DirectoryStore::revive(QSqlQuery &query, int id,
                                               const LobbyDetails &details, const QString &owner,
                                               qint64 nowMs)
{
    // Listing a destroyed entry again counts like a new lobby, so both limits are checked first,
    // the caller's before the directory's. The caller must already have run expire in the same
    // transaction.
    const qint64 own
        = single(query, QStringLiteral("SELECT count(*) FROM lobbies WHERE owner = ?"), { owner });
    const qint64 listed = single(query, QStringLiteral("SELECT count(*) FROM lobbies"), {});
    if (own < 0 || listed < 0)
        return Outcome::Failed;
    if (own >= MaxLobbiesPerCaller)
        return Outcome::CallerFull;
    if (listed >= MaxListedLobbies)
        return Outcome::DirectoryFull;
    // The entry comes back under its old number with created_ms reset to now, and its destroyed
    // row is dropped so the number is held only once.
    if (!run(query,
             QStringLiteral("INSERT INTO lobbies (id, name, host_name, address, port, owner,"
                            " created_ms, last_seen_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             { id, details.name, details.hostName, details.address, details.port, owner, nowMs,
               nowMs })
        || !run(query, QStringLiteral("DELETE FROM destroyed_lobbies WHERE id = ?"), { id }))
        return Outcome::Failed;
    return Outcome::Done;
}

DirectoryStore::Created DirectoryStore::createLobby(const LobbyDetails &details,
                                                    const QString &owner, qint64 nowMs,
                                                    qint64 expiryMs)
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen()) {
        fail(QStringLiteral("create"), transaction.error());
        return {};
    }
    QSqlQuery query(database);
    // An empty Created carries Outcome::Failed and id 0.
    const auto failed = [&] {
        fail(QStringLiteral("create"), query.lastError().text());
        return Created {};
    };
    // The change is counted only after the commit succeeded.
    const auto done = [&](int id) {
        if (!transaction.commit())
            return failed();
        ++m_ownChanges;
        return Created { Outcome::Done, id };
    };
    // Expiring first keeps expired lobbies out of both the limits and the same-registration
    // look-up.
    if (!expire(query, nowMs, expiryMs))
        return failed();

    // A master server that lost its number and registers the same address
    // and port again gets its entry back instead of a second one, also one
    // it destroyed a moment ago.
    const QVariantList same { owner, details.address, details.port };
    qint64 id = single(query,
                       QStringLiteral("SELECT id FROM lobbies WHERE owner = ? AND address = ?"
                                      " AND port = ?"),
                       same);
    // Refreshing an existing registration lists nothing new, so no limit is checked; address and
    // port stay as they were matched.
    if (id > 0) {
        if (!run(query,
                 QStringLiteral("UPDATE lobbies SET name = ?, host_name = ?, last_seen_ms = ?"
                                " WHERE id = ?"),
                 { details.name, details.hostName, nowMs, id }))
            return failed();
        return done(int(id));
    }
    id = single(query,
                QStringLiteral("SELECT id FROM destroyed_lobbies WHERE owner = ? AND address = ?"
                               " AND port = ?"),
                same);
    if (id > 0) {
        const Outcome outcome = revive(query, int(id), details, owner, nowMs);
        if (outcome == Outcome::Failed)
            return failed();
        // CallerFull or DirectoryFull returns without committing; the Transaction rolls back.
        if (outcome != Outcome::Done)
            return { outcome, 0 };
        return done(int(id));
    }

    const qint64 own
        = single(query, QStringLiteral("SELECT count(*) FROM lobbies WHERE owner = ?"), { owner });
    if (own < 0)
        return failed();
    if (own >= MaxLobbiesPerCaller)
        return { Outcome::CallerFull, 0 };

    // Destroyed entries keep their numbers until they are forgotten.
    if (!run(query,
             QStringLiteral("SELECT id, 1 FROM lobbies UNION ALL"
                            " SELECT id, 0 FROM destroyed_lobbies")))
        return failed();
    // taken gets every number in use, listed or destroyed, while listed sums only the rows tagged
    // 1: with 3 listed and 2 destroyed, taken holds 5 numbers and listed is 3.
    QSet<int> taken;
    int listed = 0;
    while (query.next()) {
        taken.insert(query.value(0).toInt());
        listed += query.value(1).toInt();
    }
    if (listed >= MaxListedLobbies)
        return { Outcome::DirectoryFull, 0 };

    if (!run(query, QStringLiteral("SELECT value FROM counters WHERE name = ?"), { NextIdName }))
        return failed();
    // Without a counter row, as on the first create, or with a value outside the range, numbering
    // starts at FirstLobbyId.
    int next = query.next() ? query.value(0).toInt() : FirstLobbyId;
    if (next < FirstLobbyId || next > LastLobbyId)
        next = FirstLobbyId;
    // At most MaxListedLobbies are listed and as many destroyed entries
    // kept, so a free number is always found.
    while (taken.contains(next))
        next = next == LastLobbyId ? FirstLobbyId : next + 1;
    id = next;
    // The counter moves past the number handed out, wrapping: with the counter at 12 and 12 and 13
    // taken, the lobby gets 14 and 15 is stored; handing out 32767 stores 10.
    next = next == LastLobbyId ? FirstLobbyId : next + 1;

    if (!run(query,
             QStringLiteral("INSERT INTO lobbies (id, name, host_name, address, port, owner,"
                            " created_ms, last_seen_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             { id, details.name, details.hostName, details.address, details.port, owner, nowMs,
               nowMs }))
        return failed();
    // The name is the primary key, so this creates the row the first time and overwrites it after.
    if (!run(query, QStringLiteral("INSERT OR REPLACE INTO counters (name, value) VALUES (?, ?)"),
             { NextIdName, next }))
        return failed();
    return done(int(id));
}

DirectoryStore::Outcome DirectoryStore::changeOwnLobby(int id, const QString &owner, qint64 nowMs,
                                                       qint64 expiryMs, const Change &change,
                                                       const Change &whenDestroyed)
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen()) {
        fail(QStringLiteral("change"), transaction.error());
        return Outcome::Failed;
    }
    QSqlQuery query(database);
    // Only Done is committed and counted; NotFound-like outcomes from a callback, such as revive's
    // CallerFull, roll back and are returned unchanged, while Failed records the query's error.
    const auto finish = [&](Outcome outcome) {
        if (outcome == Outcome::Done && !transaction.commit())
            outcome = Outcome::Failed;
        if (outcome == Outcome::Failed) {
            fail(QStringLiteral("change"), query.lastError().text());
            return outcome;
        }
        if (outcome == Outcome::Done)
            ++m_ownChanges;
        return outcome;
    };
    // Expiring first makes a lobby whose time ran out NotFound rather than changeable.
    if (!expire(query, nowMs, expiryMs)
        || !run(query, QStringLiteral("SELECT owner FROM lobbies WHERE id = ?"), { id }))
        return finish(Outcome::Failed);
    if (query.next()) {
        // Another address's lobby is refused before the callback runs, and the transaction rolls
        // back.
        if (query.value(0).toString() != owner)
            return Outcome::NotOwner;
        return finish(change(query));
    }
    // Only its creator may bring back a destroyed entry; to anyone else it
    // is gone.
    if (!whenDestroyed
        || !run(query, QStringLiteral("SELECT owner FROM destroyed_lobbies WHERE id = ?"), { id }))
        return whenDestroyed ? finish(Outcome::Failed) : Outcome::NotFound;
    // A destroyed entry of another address is reported as NotFound, just as a missing one.
    if (!query.next() || query.value(0).toString() != owner)
        return Outcome::NotFound;
    return finish(whenDestroyed(query));
}

DirectoryStore::Outcome DirectoryStore::updateLobby(int id, const LobbyDetails &details,
                                                    const QString &owner, qint64 nowMs,
                                                    qint64 expiryMs)
{
    // A listed lobby gets all its details replaced and last_seen_ms refreshed, created_ms kept; a
    // lobby this owner destroyed is revived with the new details.
    return changeOwnLobby(
        id, owner, nowMs, expiryMs,
        [&](QSqlQuery &query) {
            return run(query,
                       QStringLiteral("UPDATE lobbies SET name = ?, host_name = ?, address = ?,"
                                      " port = ?, last_seen_ms = ? WHERE id = ?"),
                       { details.name, details.hostName, details.address, details.port, nowMs, id })
                ? Outcome::Done
                : Outcome::Failed;
        },
        [&](QSqlQuery &query) { return revive(query, id, details, owner, nowMs); });
}

DirectoryStore::Outcome DirectoryStore::heartbeat(int id, const QString &owner, qint64 nowMs,
                                                  qint64 expiryMs)
{
    // Refreshes only last_seen_ms; with no whenDestroyed callback, a destroyed lobby is simply
    // NotFound here.
    return changeOwnLobby(id, owner, nowMs, expiryMs, [&](QSqlQuery &query) {
        return run(query, QStringLiteral("UPDATE lobbies SET last_seen_ms = ? WHERE id = ?"),
                   { nowMs, id })
            ? Outcome::Done
            : Outcome::Failed;
    });
}

DirectoryStore::Outcome DirectoryStore::destroyLobby(int id, const QString &owner, qint64 nowMs,
                                                     qint64 expiryMs)
{
    // Copies the row with destroyed_ms set to now, overwriting any older destroyed entry with that
    // number, and deletes the listing; then keeps only the owner's newest 16 and the directory's
    // newest 4096 destroyed entries, ties going to the higher number. With 4096 listed and 4096
    // kept, 8192 numbers at most are in use out of 32758, which backs createLobby's search.
    return changeOwnLobby(id, owner, nowMs, expiryMs, [&](QSqlQuery &query) {
        // Kept a while for its creator; an address keeps as many destroyed
        // entries as it may list, and the directory as many as it lists.
        const bool kept
            = run(query,
                  QStringLiteral("INSERT OR REPLACE INTO destroyed_lobbies SELECT id, name,"
                                 " host_name, address, port, owner, ? FROM lobbies WHERE id = ?"),
                  { nowMs, id })
            && run(query, QStringLiteral("DELETE FROM lobbies WHERE id = ?"), { id })
            && run(query,
                   QStringLiteral("DELETE FROM destroyed_lobbies WHERE owner = ? AND id NOT IN"
                                  " (SELECT id FROM destroyed_lobbies WHERE owner = ?"
                                  " ORDER BY destroyed_ms DESC, id DESC LIMIT ?)"),
                   { owner, owner, MaxLobbiesPerCaller })
            && run(query,
                   QStringLiteral("DELETE FROM destroyed_lobbies WHERE id NOT IN"
                                  " (SELECT id FROM destroyed_lobbies"
                                  " ORDER BY destroyed_ms DESC, id DESC LIMIT ?)"),
                   { MaxListedLobbies });
        // Any failed statement turns the whole change into Failed, rolled back by changeOwnLobby.
        return kept ? Outcome::Done : Outcome::Failed;
    });
}

// Reads without a transaction and deletes nothing, filtering with the same cutoff as expire, so
// expired rows still in the file are left out.
QList<Lobby> DirectoryStore::listedLobbies(qint64 nowMs, qint64 expiryMs, bool *ok) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Forward-only rows are read once in id order without being cached by the query.
    query.setForwardOnly(true);
    QList<Lobby> lobbies;
    const bool done
        = run(query,
              QStringLiteral("SELECT id, name, host_name, address, port, owner, last_seen_ms"
                             " FROM lobbies WHERE last_seen_ms > ? ORDER BY id"),
              { nowMs - expiryMs });
    // On failure the list stays empty, ok gets false and the error is recorded.
    if (!done)
        fail(QStringLiteral("list"), query.lastError().text());
    while (done && query.next()) {
        Lobby lobby;
        lobby.id = query.value(0).toInt();
        lobby.details.name = query.value(1).toString();
        lobby.details.hostName = query.value(2).toString();
        lobby.details.address = query.value(3).toString();
        lobby.details.port = query.value(4).toInt();
        lobby.owner = query.value(5).toString();
        lobby.lastSeenMs = query.value(6).toLongLong();
        lobbies.append(lobby);
    }
    if (ok != nullptr)
        *ok = done;
    return lobbies;
}

DirectoryStore::ChangeStamp DirectoryStore::changeStamp() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // data_version changes when another connection commits but not for this connection's own
    // commits, which m_ownChanges covers. A failed read gives the default stamp of -1 and -1.
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return {};
    return { m_ownChanges, query.value(0).toLongLong() };
}

DirectoryStore::Outcome DirectoryStore::addBugReport(const BugReport &report, int maxPerHour,
                                                     int *id)
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen()) {
        fail(QStringLiteral("bug report"), transaction.error());
        return Outcome::Failed;
    }
    QSqlQuery query(database);
    const auto failed = [&] {
        fail(QStringLiteral("bug report"), query.lastError().text());
        return Outcome::Failed;
    };
    // Counts the caller's reports strictly after an hour before this one: with maxPerHour 20 and
    // 20 reports in that hour, the 21st is refused as CallerFull.
    if (!run(
            query,
            QStringLiteral("SELECT count(*) FROM bug_reports WHERE caller = ? AND received_ms > ?"),
            { report.caller, report.receivedMs - HourMs })
        || !query.next())
        return failed();
    if (query.value(0).toInt() >= maxPerHour)
        return Outcome::CallerFull;

    // The time is kept twice: ISO text in UTC with milliseconds, and raw milliseconds for the
    // count.
    const QString received
        = QDateTime::fromMSecsSinceEpoch(report.receivedMs, Qt::UTC).toString(Qt::ISODateWithMs);
    if (!run(query,
             QStringLiteral("INSERT INTO bug_reports (received, received_ms, caller, version,"
                            " duke_port, user_name, area, report)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             { received, report.receivedMs, report.caller, report.version, report.dukePort,
               report.userName, report.area, report.text }))
        return failed();
    // Read before the commit while the query still holds the insert. Bug reports leave
    // m_ownChanges alone, so they do not change the lobby stamp's own part.
    const int number = query.lastInsertId().toInt();
    if (!transaction.commit())
        return failed();
    if (id != nullptr)
        *id = number;
    return Outcome::Done;
}

QList<BugReport> DirectoryStore::bugReports() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QList<BugReport> reports;
    // Reports come oldest first; on failure the list is empty and the error recorded.
    if (!run(query,
             QStringLiteral("SELECT received_ms, caller, version, duke_port, user_name, area,"
                            " report FROM bug_reports ORDER BY id"))) {
        fail(QStringLiteral("bug reports"), query.lastError().text());
        return reports;
    }
    while (query.next()) {
        BugReport report;
        report.receivedMs = query.value(0).toLongLong();
        report.caller = query.value(1).toString();
        report.version = query.value(2).toString();
        report.dukePort = query.value(3).toInt();
        report.userName = query.value(4).toString();
        report.area = query.value(5).toString();
        report.text = query.value(6).toString();
        reports.append(report);
    }
    return reports;
}

} // namespace webdirectory
