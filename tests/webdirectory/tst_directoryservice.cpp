// The directory's request handling without sockets: a real database in a
// temporary folder and a clock the test sets.

#include "directoryrequest.h"
#include "directoryservice.h"
#include "directorystore.h"
#include "testsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace webdirectory;

namespace {

// Drives the directory service's request handling in process, with no sockets involved. Before
// every test, a DirectoryStore is opened on an SQLite file in a new temporary folder, and a
// DirectoryService is built whose clock returns m_now. Tests move time forward just by assigning
// to that field. Requests go straight to handle() as method, target, body and caller address.
// Answers are checked by status and by the text between the start and end markers. The free
// helpers build vl.asp targets and reach the same file through connections of their own, either to
// seed rows the service never wrote or to count rows it keeps out of its answers.
const QByteArray Vl = "/masterserver/master1/asp/vl.asp?pwd=R462TpwxK&";
// Clock reading in milliseconds that init puts back before every test; all expiry times below are
// offsets from it.
constexpr qint64 Start = 1'700'000'000'000;
// 300000 ms. The expiry test shows a lobby still listed one millisecond before this much silence
// and gone exactly at it.
constexpr qint64 FiveMinutes = 5 * 60 * 1000;

// The name goes into the target unencoded, so callers pass it already form-encoded: "Main+Lobby"
// is listed as "Main Lobby". An empty ip makes the service use the caller's address, which is why
// lists show 127.0.0.1.
QByteArray create(const QByteArray &name, const QByteArray &ip = "",
                  const QByteArray &port = "7999")
{
    // HostName is always sent, empty, because a create without it is refused with "Missing field
    // HostName".
    return Vl + "mode=create&LobbyName=" + name + "&HostName=&IP=" + ip + "&Port=" + port;
}

// Only mode and id follow the password, which is all heartbeat and destroy need: withId("destroy",
// 10) ends in "&mode=destroy&id=10".
QByteArray withId(const QByteArray &mode, int id)
{
    return Vl + "mode=" + mode + "&id=" + QByteArray::number(id);
}

// Runs statements on the service's file through a connection of its own.
void fixture(const QString &path, const QStringList &statements)
{
    {
        // The connection named "fixture" is separate from the store's own connection. The inner
        // block destroys the database handle and the query before removeDatabase, so Qt does not
        // see the connection as still in use.
        QSqlDatabase database
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        database.setDatabaseName(path);
        // QVERIFY in a void helper records the failure and returns from the helper only; the
        // calling test goes on and fails on its own checks.
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    // Removing the connection lets the next call add one under the same name again.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// The rows of a table of the service's file.
int count(const QString &path, QStringView table)
{
    // Stays -1 if the file cannot be opened or the query yields no row, so a comparison against a
    // real count fails instead of matching zero.
    int rows = -1;
    {
        QSqlDatabase database
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        database.setDatabaseName(path);
        if (database.open()) {
            // The table name is pasted into the SQL, so callers pass only fixed names.
            QSqlQuery query(u"SELECT count(*) FROM " + table, database);
            if (query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

} // namespace

// Each private slot is one test or one data table. QTest calls init before and cleanup after every
// test function and every data row, so nothing stored carries over between rows.
class TestDirectoryService : public QObject
{
    Q_OBJECT

private:
    // Owns the folder holding the database; resetting it removes the folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The service holds a reference to this store, so the store must outlive the service; cleanup
    // and the upgrade test reset them in that order.
    std::unique_ptr<DirectoryStore> m_store;
    std::unique_ptr<DirectoryService> m_service;
    // Read by the lambda given to each service, so assigning it changes the time the service sees
    // on its next request.
    qint64 m_now = Start;

    // The same path is opened by the store, by the fixture and count helpers, and by a second
    // store in listFollowsAnotherService.
    QString databasePath() const { return m_folder->filePath(QStringLiteral("directory.sqlite")); }

    // Defaults give a plain GET from the loopback address with an empty body. The brace list is in
    // the order method, target, body, caller, as handle() takes it.
    Answer ask(const QByteArray &target, const QString &caller = QStringLiteral("127.0.0.1"),
               const QByteArray &method = "GET", const QByteArray &body = {})
    {
        return m_service->handle({ method, target, body, caller });
    }

    // The payload of an answer that must be framed.
    QString payload(const QByteArray &target, const QString &caller = QStringLiteral("127.0.0.1"))
    {
        // Every answer the tests read this way is expected to be wrapped in the start and end
        // markers.
        const QByteArray body = ask(target, caller).body;
        // An unwrapped body comes back prefixed with "unframed: ", so the comparison fails and
        // shows what was sent.
        if (!body.startsWith("@@START@@") || !body.endsWith("@@END@@"))
            return u"unframed: " + QString::fromLatin1(body);
        // 9 is the length of "@@START@@" and 16 is that plus the 7 of "@@END@@". For
        // "@@START@@10@@END@@" (18 bytes), mid(9, 2) gives "10".
        return QString::fromLatin1(body.mid(9, body.size() - 16));
    }

    // Payload is "NO LOBBIES" or a count followed by id, address:port and name for each lobby, all
    // joined by "||".
    QString list() { return payload(Vl + "mode=request"); }

private slots:
    // A fresh folder and store per test means lobby numbers start again at 10 and no rate-limit
    // counts remain.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<DirectoryStore>();
        QVERIFY2(m_store->open(databasePath()), qPrintable(m_store->errorString()));
        // Reset before the service is built, since the service reads the clock through this field.
        m_now = Start;
        ServiceOptions options;
        // check_updates.asp answers with this value, as otherScripts checks.
        options.latestVersion = QStringLiteral("2.0.14");
        // The lambda captures this, so the service must be destroyed before the test object;
        // cleanup does so.
        m_service = std::make_unique<DirectoryService>(*m_store, options, [this] { return m_now; });
    }

    // Destroys in reverse order of dependence: the service uses the store, and the store's file
    // lives in the folder.
    void cleanup()
    {
        m_service.reset();
        m_store.reset();
        m_folder.reset();
    }

    // Rows for parseFields: the input, the expected status as an int, and one field name and value
    // that must be present when the status is Ok.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");

        const int ok = int(FieldsStatus::Ok);
        const int malformed = int(FieldsStatus::Malformed);
        const int repeated = int(FieldsStatus::Repeated);
        // The name is looked up as "lobbyname" although sent as "LobbyName", so names compare
        // without regard to case.
        QTest::newRow("plain") << QByteArray("a=1&LobbyName=Main") << ok << "lobbyname"
                               << "Main";
        QTest::newRow("plus is a space") << QByteArray("n=a+b") << ok << "n"
                                         << "a b";
        QTest::newRow("escaped separators") << QByteArray("n=a%26b%3Dc%2B%25") << ok << "n"
                                            << "a&b=c+%";
        // %E9 and %80 decode as windows-1252 characters, not as UTF-8 bytes, giving é and €.
        QTest::newRow("windows-1252 bytes")
            << QByteArray("n=caf%E9%20%80") << ok << "n" << QStringLiteral("caf\u00e9 \u20ac");
        QTest::newRow("lower-case escapes") << QByteArray("n=%e9") << ok << "n"
                                            << "\u00e9";
        QTest::newRow("empty value") << QByteArray("HostName=&x=1") << ok << "hostname"
                                     << "";
        // A piece without '=' counts as a field with an empty value.
        QTest::newRow("no equals sign") << QByteArray("flag&x=1") << ok << "flag"
                                        << "";
        // Empty pieces between '&' signs are skipped rather than refused.
        QTest::newRow("empty pieces") << QByteArray("&&n=1&&") << ok << "n"
                                      << "1";
        // Only the first '=' splits name from value.
        QTest::newRow("equals sign in the value") << QByteArray("n=a=b") << ok << "n"
                                                  << "a=b";
        // Malformed rows: a non-hex escape, an escape cut off at the end, a raw byte above 0x7F,
        // and a raw tab. Escaped forms of such bytes are accepted; the raw ones are not.
        QTest::newRow("bad escape") << QByteArray("n=%zz") << malformed << ""
                                    << "";
        QTest::newRow("cut escape") << QByteArray("n=a%2") << malformed << ""
                                    << "";
        QTest::newRow("raw byte outside ascii") << QByteArray("n=caf\xe9") << malformed << ""
                                                << "";
        QTest::newRow("raw control character") << QByteArray("n=a\tb") << malformed << ""
                                               << "";
        // A name given twice is refused even with the same value, in another case, or spelled with
        // an escape (%69 is 'i', so "%69d" decodes to "id").
        QTest::newRow("repeated") << QByteArray("id=1&id=2") << repeated << ""
                                  << "";
        QTest::newRow("repeated in another case") << QByteArray("ID=1&id=1") << repeated << ""
                                                  << "";
        QTest::newRow("repeated through an escape") << QByteArray("id=1&%69d=2") << repeated << ""
                                                    << "";
    }

    // Name and value are only checked on Ok rows; refused input leaves nothing to look up.
    void fields()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(QString, value);
        const Fields fields = parseFields(encoded);
        QCOMPARE(int(fields.status), status);
        if (status == int(FieldsStatus::Ok)) {
            QVERIFY(fields.has(name));
            QCOMPARE(fields.value(name), value);
        }
    }

    // Rows for splitTarget: the target, whether it is accepted, the decoded path and the query
    // left exactly as sent.
    void targets_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("origin form")
            << QByteArray("/a/b.asp?x=1&y") << true << "/a/b.asp" << QByteArray("x=1&y");
        QTest::newRow("no query") << QByteArray("/a") << true << "/a" << QByteArray();
        // The path is decoded (%2E becomes '.') while the query is not.
        QTest::newRow("escaped path")
            << QByteArray("/a/vl%2Easp") << true << "/a/vl.asp" << QByteArray();
        // An absolute target loses scheme, host and port; the scheme matches without regard to
        // case, and a missing path becomes "/".
        QTest::newRow("absolute form")
            << QByteArray("HTTP://host:1/p?q") << true << "/p" << QByteArray("q");
        QTest::newRow("absolute form without path")
            << QByteArray("http://host") << true << "/" << QByteArray();
        // Refused rows: a target not starting with '/' or a scheme, a bad escape in the path, and
        // escapes that decode to a control character or to a byte outside ASCII.
        QTest::newRow("not a path") << QByteArray("*") << false << "" << QByteArray();
        QTest::newRow("bad escape in the path")
            << QByteArray("/a%zz") << false << "" << QByteArray();
        QTest::newRow("escaped control character")
            << QByteArray("/a%0Ab") << false << "" << QByteArray();
        QTest::newRow("escaped byte outside ascii")
            << QByteArray("/caf%E9") << false << "" << QByteArray();
    }

    void targets()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        const Target split = splitTarget(target);
        QCOMPARE(split.ok, ok);
        QCOMPARE(split.path, path);
        QCOMPARE(split.query, query);
    }

    // Follows two lobbies from creation through update, heartbeat and destroy, checking the list
    // at each step and the numbering afterwards.
    void lobbyLifecycle()
    {
        QCOMPARE(list(), QStringLiteral("NO LOBBIES"));
        QCOMPARE(payload(create("Main+Lobby")), QStringLiteral("10"));
        QCOMPARE(payload(create("Second", "10.0.0.5", "8000")), QStringLiteral("11"));
        QCOMPARE(ask(Vl + "mode=request").body,
                 QByteArray("@@START@@2||10||127.0.0.1:7999||Main Lobby"
                            "||11||10.0.0.5:8000||Second@@END@@"));

        QCOMPARE(payload(Vl
                         + "mode=update&id=10&LobbyName=Renamed&HostName=&IP=010.0.0.7"
                           "&Port=07000"),
                 QStringLiteral("OK"));
        QCOMPARE(payload(withId("heartbeat", 11)), QStringLiteral("OK"));
        QCOMPARE(list(),
                 QStringLiteral("2||10||10.0.0.7:7000||Renamed||11||10.0.0.5:8000||Second"));
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        QCOMPARE(list(), QStringLiteral("1||11||10.0.0.5:8000||Second"));
        // A second destroy of the same number gets "ERROR Unknown lobby".
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("ERROR Unknown lobby"));
        // The same refusal carries status 404.
        QCOMPARE(ask(withId("heartbeat", 10)).status, 404);

        // Numbers are not handed out again while later ones are free.
        QCOMPARE(payload(create("Third", "10.0.0.9")), QStringLiteral("12"));
    }

    // Pins the expiry boundary: a lobby stays listed while less than FiveMinutes has passed since
    // it was last heard from.
    void expiry()
    {
        QCOMPARE(payload(create("Old")), QStringLiteral("10"));
        QCOMPARE(payload(create("Kept", "", "8000")), QStringLiteral("11"));

        // One millisecond short of expiry both lobbies are listed; the heartbeat then moves lobby
        // 11's deadline to Start + 2 * FiveMinutes - 1.
        m_now = Start + FiveMinutes - 1;
        QCOMPARE(list(), QStringLiteral("2||10||127.0.0.1:7999||Old||11||127.0.0.1:8000||Kept"));
        QCOMPARE(payload(withId("heartbeat", 11)), QStringLiteral("OK"));

        // Exactly FiveMinutes after creation, lobby 10 is gone; lobby 11 survives because of its
        // heartbeat.
        m_now = Start + FiveMinutes;
        QCOMPARE(list(), QStringLiteral("1||11||127.0.0.1:8000||Kept"));
        // An expired number is unknown to heartbeat and update alike; neither brings it back.
        QCOMPARE(payload(withId("heartbeat", 10)), QStringLiteral("ERROR Unknown lobby"));
        QCOMPARE(payload(Vl + "mode=update&id=10&LobbyName=Old&HostName=&IP=&Port=7999"),
                 QStringLiteral("ERROR Unknown lobby"));

        // An update counts as a sign of life too.
        m_now = Start + 2 * FiveMinutes - 2;
        // Sent just before lobby 11's deadline, so the update renews it.
        QCOMPARE(payload(Vl + "mode=update&id=11&LobbyName=Kept&HostName=&IP=&Port=8000"),
                 QStringLiteral("OK"));
        // The update at Start + 2 * FiveMinutes - 2 sets the deadline to Start + 3 * FiveMinutes -
        // 2: listed one millisecond before it, gone exactly at it.
        m_now = Start + 3 * FiveMinutes - 3;
        QCOMPARE(list(), QStringLiteral("1||11||127.0.0.1:8000||Kept"));
        m_now = Start + 3 * FiveMinutes - 2;
        QCOMPARE(list(), QStringLiteral("NO LOBBIES"));
    }

    // Two services on one file: each lists what the other changed.
    void listFollowsAnotherService()
    {
        // Both stores share the file, and both services read m_now. The other service has default
        // options and its own caller address.
        QCOMPARE(list(), QStringLiteral("NO LOBBIES"));
        DirectoryStore otherStore;
        QVERIFY(otherStore.open(databasePath()));
        DirectoryService other(otherStore, {}, [this] { return m_now; });
        // The other service hands out 10, and this service's list shows the entry, so listing
        // reads the file rather than anything kept in memory.
        QCOMPARE(other.handle({ "GET", create("Elsewhere"), {}, QStringLiteral("127.0.0.2") }).body,
                 QByteArray("@@START@@10@@END@@"));
        QCOMPARE(list(), QStringLiteral("1||10||127.0.0.2:7999||Elsewhere"));
        QCOMPARE(
            other.handle({ "GET", withId("destroy", 10), {}, QStringLiteral("127.0.0.2") }).body,
            QByteArray("@@START@@OK@@END@@"));
        QCOMPARE(list(), QStringLiteral("NO LOBBIES"));
        // The next number is 11, not the destroyed 10, so numbering also comes from the shared
        // file.
        QCOMPARE(payload(create("Here")), QStringLiteral("11"));
    }

    // A master server restarted after a clean stop keeps its number: for as
    // long as a silent lobby would stay, its creator can bring back the entry
    // it destroyed, and nobody else can.
    void creatorRevivesADestroyedEntry()
    {
        // Same address and port as the creator, under a new name.
        const QByteArray update = Vl + "mode=update&id=10&LobbyName=Back&HostName=&IP=&Port=7999";
        QCOMPARE(payload(create("Mine")), QStringLiteral("10"));
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        QCOMPARE(list(), QStringLiteral("NO LOBBIES"));
        QCOMPARE(payload(withId("heartbeat", 10)), QStringLiteral("ERROR Unknown lobby"));
        // Another address trying to bring back the destroyed entry gets "Unknown lobby", not "Not
        // your lobby", so it learns nothing about the entry.
        QCOMPARE(payload(update, QStringLiteral("127.0.0.2")),
                 QStringLiteral("ERROR Unknown lobby"));
        // Its number is not handed to another lobby meanwhile.
        QCOMPARE(payload(create("Other", "", "8000"), QStringLiteral("127.0.0.2")),
                 QStringLiteral("11"));

        // One second later the creator's update brings number 10 back, renamed, next to lobby 11.
        m_now += 1000;
        QCOMPARE(payload(update), QStringLiteral("OK"));
        QCOMPARE(list(), QStringLiteral("2||10||127.0.0.1:7999||Back||11||127.0.0.2:8000||Other"));
        QCOMPARE(payload(withId("heartbeat", 10)), QStringLiteral("OK"));

        // A create from the same address and port brings it back as well.
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        // A destroyed entry matched by address and port is handed back under its old number.
        QCOMPARE(payload(create("Again")), QStringLiteral("10"));
        QCOMPARE(list(), QStringLiteral("2||10||127.0.0.1:7999||Again||11||127.0.0.2:8000||Other"));

        // Forgotten once its time is up.
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        // FiveMinutes after the last destroy the entry is gone: the update is unknown, and a new
        // create gets the next fresh number, 12.
        m_now += FiveMinutes;
        QCOMPARE(payload(update), QStringLiteral("ERROR Unknown lobby"));
        QCOMPARE(payload(create("New", "", "7000")), QStringLiteral("12"));
    }

    // Bringing entries back keeps to the limits, and an address cannot hold
    // numbers without end by destroying what it creates.
    void revivingKeepsTheLimits()
    {
        // Fills the caller's quota with distinct ports 7000 upward; numbers run from FirstLobbyId
        // one per lobby.
        for (int i = 0; i < MaxLobbiesPerCaller; ++i)
            QCOMPARE(payload(create("L", "", QByteArray::number(7000 + i))),
                     QString::number(FirstLobbyId + i));
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        // After destroying 10, a new create takes the freed slot and gets 26, the next number
        // after the last one handed out.
        QCOMPARE(payload(create("L", "", "8000")), QStringLiteral("26"));
        // Reviving 10 would put the caller over its quota again, so it is refused with 429 rather
        // than treated as unknown.
        const Answer refused = ask(Vl + "mode=update&id=10&LobbyName=L&HostName=&IP=&Port=7000");
        QCOMPARE(refused.status, 429);

        // Each round destroys the newest lobby and creates another, so 26 onward are destroyed in
        // turn and numbers keep rising by one.
        for (int i = 0; i < 3 * MaxLobbiesPerCaller; ++i) {
            QCOMPARE(payload(withId("destroy", 26 + i)), QStringLiteral("OK"));
            QCOMPARE(payload(create("C", "", QByteArray::number(9000 + i))),
                     QString::number(27 + i));
        }
        // After 3 * MaxLobbiesPerCaller destroys, the table of destroyed entries holds just
        // MaxLobbiesPerCaller rows, so older ones are dropped.
        QCOMPARE(count(databasePath(), u"destroyed_lobbies"), MaxLobbiesPerCaller);
    }

    // A file written before destroyed entries were kept is taken over.
    void upgradesAnOlderFile()
    {
        // Makes a live lobby, then closes service and store before the fixture edits the file
        // underneath.
        QCOMPARE(payload(create("Kept")), QStringLiteral("10"));
        m_service.reset();
        m_store.reset();
        // Dropping the table and setting user_version to 1 reproduces a file without the table of
        // destroyed entries.
        fixture(databasePath(),
                { QStringLiteral("DROP TABLE destroyed_lobbies"),
                  QStringLiteral("PRAGMA user_version = 1") });
        m_store = std::make_unique<DirectoryStore>();
        // Opening must bring the file up to date; the errorString is printed if it does not.
        QVERIFY2(m_store->open(databasePath()), qPrintable(m_store->errorString()));
        m_service = std::make_unique<DirectoryService>(*m_store, ServiceOptions {},
                                                       [this] { return m_now; });
        // The lobby from before the change is still listed.
        QCOMPARE(list(), QStringLiteral("1||10||127.0.0.1:7999||Kept"));
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        // Destroy and create again hands back 10, so the table was recreated and records destroyed
        // entries again.
        QCOMPARE(payload(create("Kept")), QStringLiteral("10"));
    }

    // Another address gets 403 and "Not your lobby" for heartbeat and destroy, the same text for
    // update, and the list stays as it was.
    void onlyTheCreatorChangesALobby()
    {
        QCOMPARE(payload(create("Mine")), QStringLiteral("10"));
        const QString other = QStringLiteral("127.0.0.2");
        for (const QByteArray &mode : { QByteArray("heartbeat"), QByteArray("destroy") }) {
            const Answer refused = ask(withId(mode, 10), other);
            QCOMPARE(refused.status, 403);
            QCOMPARE(refused.body, QByteArray("@@START@@ERROR Not your lobby@@END@@"));
        }
        QCOMPARE(
            payload(Vl + "mode=update&id=10&LobbyName=Theirs&HostName=&IP=6.6.6.6&Port=1", other),
            QStringLiteral("ERROR Not your lobby"));
        QCOMPARE(list(), QStringLiteral("1||10||127.0.0.1:7999||Mine"));
    }

    // A create from an address and port already listed returns that lobby's number and renames it.
    // Changing either the port or the address gives a new number.
    void sameAddressAndPortRegistersOnce()
    {
        QCOMPARE(payload(create("First")), QStringLiteral("10"));
        m_now += 1000;
        // Same caller and default port as "First", so it replaces that entry under number 10.
        QCOMPARE(payload(create("Restarted")), QStringLiteral("10"));
        QCOMPARE(payload(create("Other+port", "", "8000")), QStringLiteral("11"));
        QCOMPARE(payload(create("Same+port+elsewhere"), QStringLiteral("127.0.0.2")),
                 QStringLiteral("12"));
        QCOMPARE(list(),
                 QStringLiteral("3||10||127.0.0.1:7999||Restarted||11||127.0.0.1:8000||Other port"
                                "||12||127.0.0.2:7999||Same port elsewhere"));
    }

    // Covers both caps: the per-address quota, which answers 429, and the directory total, which
    // answers 503.
    void limits()
    {
        for (int i = 0; i < MaxLobbiesPerCaller; ++i)
            QCOMPARE(payload(create("L", "", QByteArray::number(7000 + i))),
                     QString::number(FirstLobbyId + i));
        // One lobby over the quota is refused, and nothing is stored.
        const Answer refused = ask(create("L", "", "8000"));
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.body,
                 QByteArray("@@START@@ERROR Too many lobbies from your address@@END@@"));
        // A lobby that went makes room.
        QCOMPARE(payload(withId("destroy", 10)), QStringLiteral("OK"));
        QCOMPARE(payload(create("L", "", "8000")), QStringLiteral("26"));

        // Fill the directory to one short of full from other addresses.
        QStringList fill { QStringLiteral("BEGIN") };
        // Leaves room for exactly one more: the caller already holds MaxLobbiesPerCaller, so these
        // rows plus one make MaxListedLobbies.
        for (int i = 0; i < MaxListedLobbies - MaxLobbiesPerCaller - 1; ++i) {
            // Ids start at 100 and ports at 1. The last two columns both get m_now, so no seeded
            // row has expired. Sixteen consecutive rows share a caller address: for i = 35, i / 16
            // is 2, giving 10.1.0.2.
            fill << QStringLiteral("INSERT INTO lobbies VALUES (%1, 'F', '', '10.0.0.1', %2,"
                                   " '10.1.%3.%4', %5, %5)")
                        .arg(100 + i)
                        .arg(1 + i)
                        .arg(i / 16 / 256)
                        .arg(i / 16 % 256)
                        .arg(m_now);
        }
        fill << QStringLiteral("COMMIT");
        fixture(databasePath(), fill);
        // A new address takes the last slot, under the next counter value, 27.
        QCOMPARE(payload(create("Last", "", "1"), QStringLiteral("127.0.0.2")),
                 QStringLiteral("27"));
        // A third address is refused because the directory is full, not because of its own quota.
        const Answer full = ask(create("Late", "", "2"), QStringLiteral("127.0.0.3"));
        QCOMPARE(full.status, 503);
        QCOMPARE(full.body, QByteArray("@@START@@ERROR Directory full@@END@@"));
        // Each listed lobby adds three "||", and names holding "||" are refused: one lobby gives
        // "1||10||a||n" with three.
        QCOMPARE(list().count(u"||") / 3, MaxListedLobbies);
    }

    // The counter is seeded at 32766, and number 10 is held by a seeded lobby.
    void identifiersWrapRound()
    {
        fixture(databasePath(),
                { QStringLiteral("INSERT INTO counters VALUES ('next_lobby_id', 32766)"),
                  QStringLiteral("INSERT INTO lobbies VALUES (10, 'Taken', '', '10.0.0.1', 1,"
                                 " '10.0.0.1', %1, %1)")
                      .arg(m_now) });
        // 32766 and 32767 are handed out in turn.
        QCOMPARE(payload(create("A", "", "1")), QStringLiteral("32766"));
        QCOMPARE(payload(create("B", "", "2")), QStringLiteral("32767"));
        // After 32767 the numbering starts again from the bottom, skips 10 because it is in use,
        // and gives 11.
        QCOMPARE(payload(create("C", "", "3")), QStringLiteral("11"));
    }

    // Each row pairs a target with the refusal text expected after "ERROR ".
    void refusedDetails_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("refusal");

        const QByteArray start = Vl + "mode=create";
        const QByteArray rest = "&HostName=&IP=&Port=7999";
        QTest::newRow("list separator") << create("a||b") << "Invalid LobbyName";
        // A single '|' at the end of a name is refused too.
        QTest::newRow("one bar at the end") << create("a%7C") << "Invalid LobbyName";
        QTest::newRow("start marker") << create("%40%40START%40%40") << "Invalid LobbyName";
        QTest::newRow("end marker") << create("x@@END@@") << "Invalid LobbyName";
        // Part of a marker is enough to refuse a name.
        QTest::newRow("half a marker") << create("x%40%40END") << "Invalid LobbyName";
        QTest::newRow("line break") << create("a%0D%0Ab") << "Invalid LobbyName";
        QTest::newRow("list separator character") << create("a%0E%0Fb") << "Invalid LobbyName";
        QTest::newRow("C1 control") << create("a%81b") << "Invalid LobbyName";
        QTest::newRow("empty name") << create("") << "Invalid LobbyName";
        // 65 characters is refused; 64 is the longest accepted, as harmlessTextIsKeptAsSent shows.
        QTest::newRow("name too long") << create(QByteArray(65, 'n')) << "Invalid LobbyName";
        QTest::newRow("host name with separator")
            << QByteArray(start + "&LobbyName=a&HostName=%7C%7C&IP=&Port=1") << "Invalid HostName";
        // IP must be a bare dotted quad: no port, no fewer than four parts, no markup and no host
        // name.
        QTest::newRow("address with a port") << create("a", "10.0.0.1:80") << "Invalid IP";
        QTest::newRow("address of three parts") << create("a", "10.0.0") << "Invalid IP";
        QTest::newRow("address with markup") << create("a", "%3Cb%3E") << "Invalid IP";
        QTest::newRow("host name instead of address") << create("a", "example.org") << "Invalid IP";
        // Accepted ports run from 1 to 32767.
        QTest::newRow("port 0") << create("a", "", "0") << "Invalid Port";
        QTest::newRow("port 32768") << create("a", "", "32768") << "Invalid Port";
        QTest::newRow("port not a number") << create("a", "", "7999x") << "Invalid Port";
        // Missing fields are named in the order LobbyName, HostName, IP, Port.
        QTest::newRow("missing name") << QByteArray(start + rest) << "Missing field LobbyName";
        QTest::newRow("missing host name")
            << QByteArray(start + "&LobbyName=a&IP=&Port=1") << "Missing field HostName";
        QTest::newRow("missing address")
            << QByteArray(start + "&LobbyName=a&HostName=&Port=1") << "Missing field IP";
        QTest::newRow("missing port")
            << QByteArray(start + "&LobbyName=a&HostName=&IP=") << "Missing field Port";
        QTest::newRow("repeated name")
            << QByteArray(start + "&LobbyName=a&LobbyName=b" + rest) << "Repeated field";
        // IP given twice is refused as a repeat, so a later copy cannot override an earlier one.
        QTest::newRow("injected field")
            << QByteArray(start + "&LobbyName=a&IP=6.6.6.6" + rest) << "Repeated field";
        QTest::newRow("update without id")
            << QByteArray(Vl + "mode=update&LobbyName=a" + rest) << "Missing field id";
        // An id must be a plain positive decimal below 32768: trailing text, SQL, sign, zero and
        // 32768 are all refused.
        QTest::newRow("id not a number")
            << QByteArray(Vl + "mode=heartbeat&id=10abc") << "Invalid id";
        QTest::newRow("id with SQL")
            << QByteArray(Vl + "mode=destroy&id=10%20OR%201=1") << "Invalid id";
        QTest::newRow("id negative") << QByteArray(Vl + "mode=destroy&id=-10") << "Invalid id";
        QTest::newRow("id zero") << QByteArray(Vl + "mode=destroy&id=0") << "Invalid id";
        QTest::newRow("id above 16 bits")
            << QByteArray(Vl + "mode=destroy&id=32768") << "Invalid id";
        QTest::newRow("unknown mode") << QByteArray(Vl + "mode=list") << "Unknown mode";
        // Modes match only in lower case.
        QTest::newRow("mode in capitals") << QByteArray(Vl + "mode=REQUEST") << "Unknown mode";
        QTest::newRow("missing mode") << QByteArray(Vl + "x=1") << "Missing field mode";
        // A bad escape anywhere in the query refuses the whole request before the mode is looked
        // at.
        QTest::newRow("bad escape") << QByteArray(Vl + "mode=request&x=%G0") << "Malformed request";
    }

    // Nothing a client would misread is stored, and the list is unchanged.
    void refusedDetails()
    {
        // A lobby exists first, so the final list shows the refused request changed nothing.
        QFETCH(QByteArray, target);
        QFETCH(QString, refusal);
        QCOMPARE(payload(create("Main")), QStringLiteral("10"));
        const Answer answer = ask(target);
        // framed wraps the expected text in the same markers the service uses.
        QCOMPARE(answer.body, framed(u"ERROR " + refusal));
        QVERIFY(answer.status >= 400);
        // The answer's summary must not repeat the password value from the query.
        QVERIFY(!answer.summary.contains(u"R462TpwxK"));
        QCOMPARE(list(), QStringLiteral("1||10||127.0.0.1:7999||Main"));
    }

    // Rows pair an encoded name with how the list must show it.
    void harmlessTextIsKeptAsSent_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("listed");

        QTest::newRow("SQL") << QByteArray("x%27%3B+DROP+TABLE+lobbies%3B--")
                             << "x'; DROP TABLE lobbies;--";
        QTest::newRow("markup") << QByteArray("%3Cb%3EBold%3C%2Fb%3E+%26amp%3B")
                                << "<b>Bold</b> &amp;";
        QTest::newRow("at sign") << QByteArray("Duke%40Home") << "Duke@Home";
        // Caret codes, é and € come through decoded and unchanged.
        QTest::newRow("colour codes and accents")
            << QByteArray("%5E3Caf%E9+%80") << QStringLiteral("^3Caf\u00e9 \u20ac");
        QTest::newRow("64 characters") << QByteArray(64, 'n') << QString(64, u'n');
    }

    // Quotes, markup and '@' are stored and listed exactly as decoded.
    void harmlessTextIsKeptAsSent()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, listed);
        QCOMPARE(payload(create(name)), QStringLiteral("10"));
        const QByteArray body = ask(Vl + "mode=request").body;
        QCOMPARE(body, framed(u"1||10||127.0.0.1:7999||" + listed));
    }

    // Rows for every mode: password missing, wrong, in lower case, or empty.
    void password_data()
    {
        QTest::addColumn<QByteArray>("fields");
        const QByteArray details = "&LobbyName=a&HostName=&IP=&Port=1";
        for (const QByteArray &mode :
             { QByteArray("request"), QByteArray("create"), QByteArray("update"),
               QByteArray("destroy"), QByteArray("heartbeat") }) {
            const QByteArray base = "mode=" + mode + "&id=10" + details;
            QTest::addRow("%s without password", mode.constData()) << base;
            QTest::addRow("%s with wrong password", mode.constData()) << base + "&pwd=wrong";
            QTest::addRow("%s with password in small letters", mode.constData())
                << base + "&pwd=r462tpwxk";
            QTest::addRow("%s with empty password", mode.constData()) << base + "&pwd=";
        }
        // Even an unknown mode without a password gets the password refusal, so the password is
        // checked before the mode.
        QTest::newRow("unknown mode") << QByteArray("mode=nonsense");
    }

    void password()
    {
        QFETCH(QByteArray, fields);
        QCOMPARE(payload(create("Main")), QStringLiteral("10"));
        // The target is built without Vl, so only the pwd field in the row, if any, is sent.
        const Answer answer = ask("/masterserver/master1/asp/vl.asp?" + fields);
        QCOMPARE(answer.status, 403);
        QCOMPARE(answer.body, QByteArray("@@START@@ERROR Wrong password@@END@@"));
        QCOMPARE(list(), QStringLiteral("1||10||127.0.0.1:7999||Main"));
    }

    // Checks the other scripts in the folder and how paths, methods and POST bodies are handled.
    void otherScripts()
    {
        const QByteArray folder = "/masterserver/master1/asp/";
        // myip.asp echoes the caller's address.
        QCOMPARE(ask(folder + "myip.asp", QStringLiteral("203.0.113.9")).body,
                 QByteArray("@@START@@203.0.113.9@@END@@"));
        // check_updates.asp answers latestVersion from the options set in init.
        QCOMPARE(ask(folder + "check_updates.asp?myver=2.0.13").body,
                 QByteArray("@@START@@2.0.14@@END@@"));

        // Unknown scripts, other folders and a capitalised script name all get 404, so paths match
        // exactly.
        const Answer unknown = ask(folder + "admin.asp");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(ask("/masterserver/master1/vl.asp?mode=request").status, 404);
        QCOMPARE(ask(folder + "VL.asp?mode=request").status, 404);
        // PUT and DELETE on a known script get 405.
        QCOMPARE(ask(folder + "vl.asp", QStringLiteral("127.0.0.1"), "PUT").status, 405);
        QCOMPARE(ask(folder + "vl.asp", QStringLiteral("127.0.0.1"), "DELETE").status, 405);

        // A form sent as a body reads like a query; a field in both is
        // repeated.
        QCOMPARE(ask(folder + "vl.asp?pwd=R462TpwxK", QStringLiteral("127.0.0.1"), "POST",
                     "mode=create&LobbyName=Posted&HostName=&IP=&Port=1")
                     .body,
                 QByteArray("@@START@@10@@END@@"));
        // mode appears in both query and body, so the merged fields are refused as repeated.
        QCOMPARE(ask(folder + "vl.asp?pwd=R462TpwxK&mode=request", QStringLiteral("127.0.0.1"),
                     "POST", "mode=request")
                     .body,
                 QByteArray("@@START@@ERROR Repeated field@@END@@"));
    }

    // Without an explicit IP, an IPv6 caller is refused; with an IPv4 IP field it is accepted and
    // listed under that address.
    void addressOfTheCaller()
    {
        // A caller over IPv6 must name its address: the list carries IPv4.
        QCOMPARE(payload(create("Six"), QStringLiteral("::1")), QStringLiteral("ERROR Invalid IP"));
        QCOMPARE(payload(create("Six", "192.0.2.1"), QStringLiteral("::1")), QStringLiteral("10"));
        QCOMPARE(list(), QStringLiteral("1||10||192.0.2.1:7999||Six"));
    }

    // Checks that an accepted report is stored with the fields decoded, the clock time and the
    // caller address, and checks the size limit.
    void bugReports()
    {
        const QByteArray report = "/masterserver/master1/asp/bug_reports.asp?mode=create"
                                  "&pwd=R462TpwxK&VL_VERSION=2.0.13&VL_DUKEPORT=0"
                                  "&VL_USERNAME=Duke+Nukem&VL_TYPE=Connectivity+Issues"
                                  "&VL_REPORT=";
        // Received time comes from the service's clock.
        m_now = Start + 1234;
        // The text mixes an escaped '&', markup, CR LF and a quote, all of which must be kept
        // verbatim.
        const Answer stored = ask(report + "Join+fails+%26+%3Cb%3Etimes%3C%2Fb%3E+out%0D%0A%27",
                                  QStringLiteral("192.0.2.7"));
        QCOMPARE(stored.body, QByteArray("@@START@@OK@@END@@"));
        // The summary leaves out the report's text.
        QVERIFY(!stored.summary.contains(u"Join"));

        QCOMPARE(m_store->bugReports().size(), 1);
        const BugReport kept = m_store->bugReports().constFirst();
        QCOMPARE(kept.receivedMs, Start + 1234);
        QCOMPARE(kept.caller, QStringLiteral("192.0.2.7"));
        QCOMPARE(kept.version, QStringLiteral("2.0.13"));
        // A port of 0 is accepted here.
        QCOMPARE(kept.dukePort, 0);
        QCOMPARE(kept.userName, QStringLiteral("Duke Nukem"));
        QCOMPARE(kept.area, QStringLiteral("Connectivity Issues"));
        QCOMPARE(kept.text, QStringLiteral("Join fails & <b>times</b> out\r\n'"));

        // 64 KiB of report, sent straight to the handler: the HTTP edge
        // refuses requests this long before they get here.
        QCOMPARE(payload(report + QByteArray(MaxReportBytes, 'a')), QStringLiteral("OK"));
        // One byte over MaxReportBytes is refused with 413, and nothing more is stored.
        const Answer tooLong = ask(report + QByteArray(MaxReportBytes + 1, 'a'));
        QCOMPARE(tooLong.status, 413);
        QCOMPARE(tooLong.body, QByteArray("@@START@@ERROR Report too large@@END@@"));
        // The first report and the maximum-size one are the two stored.
        QCOMPARE(m_store->bugReports().size(), 2);
    }

    // Each row is a bug_reports.asp query and the refusal expected after "ERROR ".
    void refusedBugReports_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("refusal");

        const QByteArray fields = "&VL_VERSION=2.0.13&VL_DUKEPORT=0&VL_USERNAME=D&VL_TYPE=T";
        const QByteArray good = "mode=create&pwd=R462TpwxK" + fields;
        QTest::newRow("no password")
            << QByteArray("mode=create" + fields + "&VL_REPORT=x") << "Wrong password";
        QTest::newRow("wrong password")
            << QByteArray("mode=create&pwd=R462TpwxX" + fields + "&VL_REPORT=x")
            << "Wrong password";
        QTest::newRow("other mode")
            << QByteArray("mode=delete&pwd=R462TpwxK" + fields + "&VL_REPORT=x") << "Unknown mode";
        QTest::newRow("missing report") << good << "Missing field VL_REPORT";
        // A report of only a space and CR LF counts as empty.
        QTest::newRow("empty report") << QByteArray(good + "&VL_REPORT=+%0D%0A") << "Empty report";
        QTest::newRow("port not a number")
            << QByteArray("mode=create&pwd=R462TpwxK&VL_VERSION=1&VL_DUKEPORT=x&VL_USERNAME=D"
                          "&VL_TYPE=T&VL_REPORT=x")
            << "Invalid VL_DUKEPORT";
        // A number alone is not enough: 5 is refused while 0 is accepted.
        QTest::newRow("port out of range")
            << QByteArray("mode=create&pwd=R462TpwxK&VL_VERSION=1&VL_DUKEPORT=5&VL_USERNAME=D"
                          "&VL_TYPE=T&VL_REPORT=x")
            << "Invalid VL_DUKEPORT";
        QTest::newRow("repeated report")
            << QByteArray(good + "&VL_REPORT=x&VL_REPORT=y") << "Repeated field";
    }

    void refusedBugReports()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, refusal);
        QCOMPARE(payload("/masterserver/master1/asp/bug_reports.asp?" + query),
                 u"ERROR " + refusal);
        // No refused report is stored.
        QVERIFY(m_store->bugReports().isEmpty());
    }

    // Twenty reports per address are accepted; the next is refused, another address still gets
    // through, and one hour later the first address does too.
    void bugReportsPerHour()
    {
        const QByteArray report = "/masterserver/master1/asp/bug_reports.asp?mode=create"
                                  "&pwd=R462TpwxK&VL_VERSION=2.0.13&VL_DUKEPORT=0&VL_USERNAME=D"
                                  "&VL_TYPE=T&VL_REPORT=x";
        for (int i = 0; i < 20; ++i)
            QCOMPARE(payload(report), QStringLiteral("OK"));
        QCOMPARE(payload(report), QStringLiteral("ERROR Too many reports from your address"));
        QCOMPARE(payload(report, QStringLiteral("127.0.0.2")), QStringLiteral("OK"));
        // One hour in milliseconds.
        m_now += 60 * 60 * 1000;
        QCOMPARE(payload(report), QStringLiteral("OK"));
        // 20, plus one from the other address, plus one after the hour.
        QCOMPARE(m_store->bugReports().size(), 22);
    }

    // Opening refuses an SQLite file with unrelated tables and a plain text file, leaving both as
    // they were.
    void foreignDatabasesAreLeftAlone()
    {
        const QString path = m_folder->filePath(QStringLiteral("other.sqlite"));
        fixture(path, { QStringLiteral("CREATE TABLE accounts (name TEXT)") });
        DirectoryStore store;
        QVERIFY(!store.open(path));
        // The error names the file as not a directory database.
        QVERIFY(store.errorString().contains(u"not a velkor-directory database"));

        const QString text = m_folder->filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lobby notes, not a database\n");
        file.close();
        DirectoryStore second;
        QVERIFY(!second.open(text));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The text file's bytes are unchanged after the failed open.
        QCOMPARE(file.readAll(), QByteArray("lobby notes, not a database\n"));

        // What was stored survives a restart.
        QCOMPARE(payload(create("Kept")), QStringLiteral("10"));
        // The service goes before the store it refers to.
        m_service.reset();
        m_store.reset();
        DirectoryStore reopened;
        QVERIFY(reopened.open(databasePath()));
        // listedLobbies takes the current time and the lifetime; the lobby stored before the
        // restart is still listed.
        QCOMPARE(reopened.listedLobbies(Start, FiveMinutes).size(), 1);
    }
};

// Runs the tests with a console application, with no GUI.
QTEST_GUILESS_MAIN(TestDirectoryService)
#include "tst_directoryservice.moc"
