/*
 * Turns a parsed Request into an Answer for four scripts, without touching sockets. handle checks
 * the method, target and script name, merges the query and POST body fields, then dispatches.
 * lobbies validates the fields of each lobby mode and calls the store with the caller's address.
 * lobbyList caches the built list until the store's change stamp moves or the first listed lobby
 * would expire. Every answer and refusal is framed and carries a summary line for the log, and the
 * clock can be injected.
 */
#include "directoryservice.h"

#include "addresshelpers.h"
#include "directorystore.h"
#include "wiretext.h"

#include <QDateTime>
#include <QStringList>

#include <limits>
#include <optional>

namespace webdirectory {

namespace {

using Outcome = DirectoryStore::Outcome;

// Every successful answer has status 200 and the framed payload.
Answer answer(const QString &payload, const QString &summary)
{
    return { 200, framed(payload), summary };
}

// Refusals are framed like answers and start with a word that no client
// takes for one: not "OK", not a number, not "NO LOBBIES", not an address.
Answer refusal(int status, const QString &what, const QString &reason)
{
    return { status, framed(u"ERROR " + reason), what + u": refused, " + reason };
}

// Maps store outcomes to HTTP statuses; Done and Failed both fall through to 500, and the store's
// error goes only into the log summary, not the body.
Answer storeRefusal(Outcome outcome, const QString &what, const DirectoryStore &store)
{
    switch (outcome) {
    case Outcome::NotFound:
        return refusal(404, what, QStringLiteral("Unknown lobby"));
    case Outcome::NotOwner:
        return refusal(403, what, QStringLiteral("Not your lobby"));
    case Outcome::CallerFull:
        return refusal(429, what, QStringLiteral("Too many lobbies from your address"));
    case Outcome::DirectoryFull:
        return refusal(503, what, QStringLiteral("Directory full"));
    case Outcome::Done:
    case Outcome::Failed:
        break;
    }
    Answer failed = refusal(500, what, QStringLiteral("Directory unavailable"));
    failed.summary += u" (" + store.errorString() + u')';
    return failed;
}

// The address written the one way, "010.0.0.1" as "10.0.0.1", so that no
// client reads a leading zero as octal.
QString canonicalAddress(const QString &address)
{
    // Each dotted part goes through toInt, which drops leading zeros; this runs only after
    // ValidateIP has accepted the address.
    QStringList parts = address.split(u'.');
    for (QString &part : parts)
        part = QString::number(part.toInt());
    return parts.join(u'.');
}

// A missing field is named by its own spelling, never by the caller's.
std::optional<QString> missingField(const Fields &fields, const QStringList &names)
{
    for (const QString &name : names) {
        if (!fields.has(name))
            return name;
    }
    return std::nullopt;
}

} // namespace

// A null clock is replaced by the current time since the epoch in milliseconds.
DirectoryService::DirectoryService(DirectoryStore &store, ServiceOptions options, Clock clock)
    : m_store(store)
    , m_options(std::move(options))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

Answer DirectoryService::handle(const Request &request)
{
    const QString what = QStringLiteral("request");
    // The method compare is exact, so "get" is refused.
    if (request.method != "GET" && request.method != "POST")
        return refusal(405, what, QStringLiteral("Method not allowed"));
    const Target target = splitTarget(request.target);
    if (!target.ok)
        return refusal(400, what, QStringLiteral("Malformed request"));

    // Only paths under ScriptFolder count, and the rest must match a listed name exactly, so
    // "VL.asp" after the folder gets 404.
    const QStringView folder(ScriptFolder);
    const QString script
        = target.path.startsWith(folder) ? target.path.mid(folder.size()) : QString();
    const QStringList scripts { QStringLiteral("vl.asp"), QStringLiteral("myip.asp"),
                                QStringLiteral("check_updates.asp"),
                                QStringLiteral("bug_reports.asp") };
    if (!scripts.contains(script))
        return refusal(404, what, QStringLiteral("Not found"));

    // The query is parsed first and the body pass reuses the same Fields, so a name in both is
    // Repeated; a GET body is ignored.
    Fields fields = parseFields(target.query);
    if (request.method == "POST")
        fields = parseFields(request.body, fields);
    if (fields.status == FieldsStatus::Malformed)
        return refusal(400, script, QStringLiteral("Malformed request"));
    if (fields.status == FieldsStatus::Repeated)
        return refusal(400, script, QStringLiteral("Repeated field"));

    if (script == u"vl.asp")
        return lobbies(request, fields);
    if (script == u"bug_reports.asp")
        return bugReport(request, fields);
    // myip.asp echoes the caller's address as the server formatted it; the only other listed
    // script, check_updates.asp, gets latestVersion.
    if (script == u"myip.asp")
        return answer(request.caller, script + u": " + request.caller);
    return answer(m_options.latestVersion, script + u": " + m_options.latestVersion);
}

Answer DirectoryService::lobbies(const Request &request, const Fields &fields)
{
    QString what = QStringLiteral("vl.asp");
    // The password is checked before the mode, so a wrong password gets 403 even when the mode is
    // also bad.
    if (fields.value(QStringLiteral("pwd")) != DirectoryPassword)
        return refusal(403, what, QStringLiteral("Wrong password"));
    if (!fields.has(QStringLiteral("mode")))
        return refusal(400, what, QStringLiteral("Missing field mode"));
    const QString mode = fields.value(QStringLiteral("mode"));
    const QStringList modes { QStringLiteral("request"), QStringLiteral("create"),
                              QStringLiteral("update"), QStringLiteral("destroy"),
                              QStringLiteral("heartbeat") };
    if (!modes.contains(mode))
        return refusal(400, what, QStringLiteral("Unknown mode"));
    what += u' ' + mode;
    // One clock reading serves the whole call, so every store call in it sees the same now.
    const qint64 now = m_clock();
    const qint64 expiry = m_options.lobbyExpiryMs;

    if (mode == u"request")
        return lobbyList(what, now);

    int id = 0;
    // Every mode other than create needs an id from 1 to 32767; id stays 0 for create.
    if (mode != u"create") {
        if (!fields.has(QStringLiteral("id")))
            return refusal(400, what, QStringLiteral("Missing field id"));
        id = parseIdentifier(fields.value(QStringLiteral("id")));
        if (id == 0)
            return refusal(400, what, QStringLiteral("Invalid id"));
        what += u' ' + QString::number(id);
    }

    LobbyDetails details;
    // create and update need all four fields present, even when IP is empty.
    if (mode == u"create" || mode == u"update") {
        const QStringList names { QStringLiteral("LobbyName"), QStringLiteral("HostName"),
                                  QStringLiteral("IP"), QStringLiteral("Port") };
        if (const std::optional<QString> missing = missingField(fields, names))
            return refusal(400, what, u"Missing field " + *missing);
        details.name = fields.value(QStringLiteral("LobbyName"));
        details.hostName = fields.value(QStringLiteral("HostName"));
        // LobbyName must not be empty; HostName may be.
        if (details.name.isEmpty() || !isListableText(details.name, MaxLobbyNameLength))
            return refusal(400, what, QStringLiteral("Invalid LobbyName"));
        if (!isListableText(details.hostName, MaxLobbyNameLength))
            return refusal(400, what, QStringLiteral("Invalid HostName"));
        // A master server that does not know its address is listed at the
        // one it called from.
        const QString ip = fields.value(QStringLiteral("IP"));
        const QString address = ip.isEmpty() ? request.caller : ip;
        if (!ValidateIP(address))
            return refusal(400, what, QStringLiteral("Invalid IP"));
        details.address = canonicalAddress(address);
        const QString port = fields.value(QStringLiteral("Port"));
        if (!ValidatePort(port))
            return refusal(400, what, QStringLiteral("Invalid Port"));
        // toInt runs only after ValidatePort has accepted the text.
        details.port = port.toInt();
    }

    if (mode == u"create") {
        // The caller's address goes to each store call, and the NotOwner and CallerFull outcomes
        // it can give are mapped in storeRefusal.
        const DirectoryStore::Created created
            = m_store.createLobby(details, request.caller, now, expiry);
        if (created.outcome != Outcome::Done)
            return storeRefusal(created.outcome, what, m_store);
        return answer(QString::number(created.id), what + u": " + QString::number(created.id));
    }

    // The modes left are update, heartbeat and destroy, and destroy is the else branch.
    Outcome outcome = Outcome::Failed;
    if (mode == u"update")
        outcome = m_store.updateLobby(id, details, request.caller, now, expiry);
    else if (mode == u"heartbeat")
        outcome = m_store.heartbeat(id, request.caller, now, expiry);
    else
        outcome = m_store.destroyLobby(id, request.caller, now, expiry);
    if (outcome != Outcome::Done)
        return storeRefusal(outcome, what, m_store);
    return answer(QStringLiteral("OK"), what + u": OK");
}

Answer DirectoryService::lobbyList(const QString &what, qint64 now)
{
    // The cached answer is reused only while the stamp is unchanged and now lies between its build
    // time and validUntil; a clock that moves back makes a rebuild.
    const DirectoryStore::ChangeStamp stamp = m_store.changeStamp();
    if (m_list.valid && m_list.stamp == stamp && now >= m_list.builtAt && now < m_list.validUntil)
        return m_list.answer;

    bool ok = false;
    const QList<Lobby> listed = m_store.listedLobbies(now, m_options.lobbyExpiryMs, &ok);
    // A failed read clears the cache, so the next request tries the store again.
    if (!ok) {
        m_list.valid = false;
        return storeRefusal(Outcome::Failed, what, m_store);
    }
    m_list.stamp = stamp;
    m_list.builtAt = now;
    m_list.validUntil = std::numeric_limits<qint64>::max();
    // validUntil is the earliest lastSeenMs + expiry: lobbies seen at 1000 and 4000 with 60000
    // expiry give 61000. With no lobbies it stays at the maximum, so "NO LOBBIES" lasts until the
    // stamp changes.
    for (const Lobby &lobby : listed)
        m_list.validUntil = qMin(m_list.validUntil, lobby.lastSeenMs + m_options.lobbyExpiryMs);
    m_list.valid = true;

    if (listed.isEmpty()) {
        m_list.answer = answer(QStringLiteral("NO LOBBIES"), what + u": none");
        return m_list.answer;
    }
    // Element 0 is not read by the clients: it holds the count.
    QString list = QString::number(listed.size());
    for (const Lobby &lobby : listed) {
        list += u"||" + QString::number(lobby.id) + u"||" + lobby.details.address + u':'
            + QString::number(lobby.details.port) + u"||" + lobby.details.name;
    }
    m_list.answer = answer(list, what + u": " + QString::number(listed.size()) + u" lobbies");
    return m_list.answer;
}

Answer DirectoryService::bugReport(const Request &request, const Fields &fields)
{
    const QString what = QStringLiteral("bug_reports.asp");
    // As for lobbies, the password is checked before anything else.
    if (fields.value(QStringLiteral("pwd")) != DirectoryPassword)
        return refusal(403, what, QStringLiteral("Wrong password"));
    if (!fields.has(QStringLiteral("mode")))
        return refusal(400, what, QStringLiteral("Missing field mode"));
    if (fields.value(QStringLiteral("mode")) != u"create")
        return refusal(400, what, QStringLiteral("Unknown mode"));
    const QStringList names { QStringLiteral("VL_VERSION"), QStringLiteral("VL_DUKEPORT"),
                              QStringLiteral("VL_USERNAME"), QStringLiteral("VL_TYPE"),
                              QStringLiteral("VL_REPORT") };
    if (const std::optional<QString> missing = missingField(fields, names))
        return refusal(400, what, u"Missing field " + *missing);

    BugReport report;
    report.receivedMs = m_clock();
    report.caller = request.caller;
    report.version = fields.value(QStringLiteral("VL_VERSION"));
    report.userName = fields.value(QStringLiteral("VL_USERNAME"));
    report.area = fields.value(QStringLiteral("VL_TYPE"));
    report.text = fields.value(QStringLiteral("VL_REPORT"));
    const QString dukePort = fields.value(QStringLiteral("VL_DUKEPORT"));
    // VL_DUKEPORT must be a single digit from 0 to 4; "04" or "5" is refused.
    if (dukePort.size() != 1 || dukePort.at(0) < u'0' || dukePort.at(0) > u'4')
        return refusal(400, what, QStringLiteral("Invalid VL_DUKEPORT"));
    report.dukePort = dukePort.toInt();
    if (report.version.size() > MaxVersionLength)
        return refusal(400, what, QStringLiteral("Invalid VL_VERSION"));
    if (report.userName.size() > MaxReportFieldLength)
        return refusal(400, what, QStringLiteral("Invalid VL_USERNAME"));
    if (report.area.size() > MaxReportFieldLength)
        return refusal(400, what, QStringLiteral("Invalid VL_TYPE"));
    // A report of only whitespace counts as empty.
    if (report.text.trimmed().isEmpty())
        return refusal(400, what, QStringLiteral("Empty report"));
    // The limit applies to the report's encoded bytes, not its character count.
    if (wire::toBytes(report.text).size() > MaxReportBytes)
        return refusal(413, what, QStringLiteral("Report too large"));

    int number = 0;
    // The store applies maxReportsPerHour to the caller and reports it as CallerFull, and on
    // success fills number with the stored report's number.
    const Outcome outcome = m_store.addBugReport(report, m_options.maxReportsPerHour, &number);
    if (outcome == Outcome::CallerFull)
        return refusal(429, what, QStringLiteral("Too many reports from your address"));
    if (outcome != Outcome::Done)
        return storeRefusal(outcome, what, m_store);
    return answer(QStringLiteral("OK"), what + u": report " + QString::number(number) + u" stored");
}

} // namespace webdirectory
