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

constexpr int SchemaVersion = 1;
constexpr qint64 HourMs = 60 * 60 * 1000;

const QString NextIdName = QStringLiteral("next_lobby_id");

QString newConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("webdirectory-%1").arg(++counter);
}

// Binds the values in order and runs the statement.
bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

// BEGIN IMMEDIATE takes the write lock at once, so that two services on one
// file cannot both read a count and then both insert; rolled back unless
// committed.
class DirectoryStore::Transaction
{
public:
    explicit Transaction(const QSqlDatabase &database)
        : m_query(database)
    {
        m_open = m_query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~Transaction()
    {
        if (m_open)
            m_query.exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString error() const { return m_query.lastError().text(); }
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

DirectoryStore::DirectoryStore()
    : m_connection(newConnectionName())
{
}

DirectoryStore::~DirectoryStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool DirectoryStore::fail(const QString &what, const QString &why) const
{
    m_error = what + u": " + why;
    return false;
}

bool DirectoryStore::open(const QString &path)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(path, QStringLiteral("Qt's SQLite driver is missing (libqt6sql6-sqlite)"));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(path);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!database.open())
        return fail(path, database.lastError().text());

    // Reading comes first: a file that is someone else's is never written.
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(path, query.lastError().text());
    const int version = query.value(0).toInt();
    if (version > SchemaVersion)
        return fail(path, QStringLiteral("written by a newer velkor-directory"));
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
    return version == SchemaVersion || createSchema();
}

bool DirectoryStore::createSchema()
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return fail(database.databaseName(), transaction.error());
    QSqlQuery query(database);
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
    const auto failed = [&] {
        fail(QStringLiteral("create"), query.lastError().text());
        return Created {};
    };
    if (!run(query, QStringLiteral("DELETE FROM lobbies WHERE last_seen_ms <= ?"),
             { nowMs - expiryMs }))
        return failed();

    // A master server that lost its number and registers the same address
    // and port again gets its entry back instead of a second one.
    if (!run(query,
             QStringLiteral("SELECT id FROM lobbies WHERE owner = ? AND address = ? AND port = ?"),
             { owner, details.address, details.port }))
        return failed();
    if (query.next()) {
        const int id = query.value(0).toInt();
        if (!run(query,
                 QStringLiteral("UPDATE lobbies SET name = ?, host_name = ?, last_seen_ms = ?"
                                " WHERE id = ?"),
                 { details.name, details.hostName, nowMs, id }))
            return failed();
        if (!transaction.commit())
            return failed();
        ++m_ownChanges;
        return { Outcome::Done, id };
    }

    if (!run(query, QStringLiteral("SELECT count(*) FROM lobbies WHERE owner = ?"), { owner })
        || !query.next())
        return failed();
    if (query.value(0).toInt() >= MaxLobbiesPerCaller)
        return { Outcome::CallerFull, 0 };

    if (!run(query, QStringLiteral("SELECT id FROM lobbies")))
        return failed();
    QSet<int> taken;
    while (query.next())
        taken.insert(query.value(0).toInt());
    if (taken.size() >= MaxListedLobbies)
        return { Outcome::DirectoryFull, 0 };

    if (!run(query, QStringLiteral("SELECT value FROM counters WHERE name = ?"), { NextIdName }))
        return failed();
    int id = query.next() ? query.value(0).toInt() : FirstLobbyId;
    if (id < FirstLobbyId || id > LastLobbyId)
        id = FirstLobbyId;
    // At most MaxListedLobbies are taken, so a free number is always found.
    while (taken.contains(id))
        id = id == LastLobbyId ? FirstLobbyId : id + 1;
    const int next = id == LastLobbyId ? FirstLobbyId : id + 1;

    if (!run(query,
             QStringLiteral("INSERT INTO lobbies (id, name, host_name, address, port, owner,"
                            " created_ms, last_seen_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             { id, details.name, details.hostName, details.address, details.port, owner, nowMs,
               nowMs }))
        return failed();
    if (!run(query, QStringLiteral("INSERT OR REPLACE INTO counters (name, value) VALUES (?, ?)"),
             { NextIdName, next }))
        return failed();
    if (!transaction.commit())
        return failed();
    ++m_ownChanges;
    return { Outcome::Done, id };
}

DirectoryStore::Outcome DirectoryStore::changeOwnLobby(int id, const QString &owner, qint64 nowMs,
                                                       qint64 expiryMs, const QString &statement,
                                                       QVariantList values)
{
    const QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    Transaction transaction(database);
    if (!transaction.isOpen()) {
        fail(QStringLiteral("change"), transaction.error());
        return Outcome::Failed;
    }
    QSqlQuery query(database);
    const auto failed = [&] {
        fail(QStringLiteral("change"), query.lastError().text());
        return Outcome::Failed;
    };
    if (!run(query, QStringLiteral("DELETE FROM lobbies WHERE last_seen_ms <= ?"),
             { nowMs - expiryMs }))
        return failed();
    if (!run(query, QStringLiteral("SELECT owner FROM lobbies WHERE id = ?"), { id }))
        return failed();
    if (!query.next())
        return Outcome::NotFound;
    if (query.value(0).toString() != owner)
        return Outcome::NotOwner;

    values.append(id);
    if (!run(query, statement, values))
        return failed();
    if (!transaction.commit())
        return failed();
    ++m_ownChanges;
    return Outcome::Done;
}

DirectoryStore::Outcome DirectoryStore::updateLobby(int id, const LobbyDetails &details,
                                                    const QString &owner, qint64 nowMs,
                                                    qint64 expiryMs)
{
    return changeOwnLobby(id, owner, nowMs, expiryMs,
                          QStringLiteral("UPDATE lobbies SET name = ?, host_name = ?, address = ?,"
                                         " port = ?, last_seen_ms = ? WHERE id = ?"),
                          { details.name, details.hostName, details.address, details.port, nowMs });
}

DirectoryStore::Outcome DirectoryStore::heartbeat(int id, const QString &owner, qint64 nowMs,
                                                  qint64 expiryMs)
{
    return changeOwnLobby(id, owner, nowMs, expiryMs,
                          QStringLiteral("UPDATE lobbies SET last_seen_ms = ? WHERE id = ?"),
                          { nowMs });
}

DirectoryStore::Outcome DirectoryStore::destroyLobby(int id, const QString &owner, qint64 nowMs,
                                                     qint64 expiryMs)
{
    return changeOwnLobby(id, owner, nowMs, expiryMs,
                          QStringLiteral("DELETE FROM lobbies WHERE id = ?"), {});
}

QList<Lobby> DirectoryStore::listedLobbies(qint64 nowMs, qint64 expiryMs, bool *ok) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    QList<Lobby> lobbies;
    const bool done
        = run(query,
              QStringLiteral("SELECT id, name, host_name, address, port, owner, last_seen_ms"
                             " FROM lobbies WHERE last_seen_ms > ? ORDER BY id"),
              { nowMs - expiryMs });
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
    if (!run(
            query,
            QStringLiteral("SELECT count(*) FROM bug_reports WHERE caller = ? AND received_ms > ?"),
            { report.caller, report.receivedMs - HourMs })
        || !query.next())
        return failed();
    if (query.value(0).toInt() >= maxPerHour)
        return Outcome::CallerFull;

    const QString received
        = QDateTime::fromMSecsSinceEpoch(report.receivedMs, Qt::UTC).toString(Qt::ISODateWithMs);
    if (!run(query,
             QStringLiteral("INSERT INTO bug_reports (received, received_ms, caller, version,"
                            " duke_port, user_name, area, report)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             { received, report.receivedMs, report.caller, report.version, report.dukePort,
               report.userName, report.area, report.text }))
        return failed();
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
