#pragma once

#include "directoryrequest.h"
#include "directorystore.h"

#include <QString>

#include <functional>

namespace webdirectory {

struct ServiceOptions
{
    // What check_updates.asp answers.
    QString latestVersion;
    // How long a lobby stays listed without being created, updated or
    // heart-beaten.
    qint64 lobbyExpiryMs = 5 * 60 * 1000;
    // Bug reports one address may file in an hour.
    int maxReportsPerHour = 20;
};

// The longest texts the directory keeps.
inline constexpr qsizetype MaxLobbyNameLength = 64;
inline constexpr qsizetype MaxReportBytes = 64 * 1024;
inline constexpr qsizetype MaxReportFieldLength = 255;

// Answers the directory's scripts: vl.asp (the lobby list and the master
// servers' registrations), myip.asp, check_updates.asp and bug_reports.asp,
// all in ScriptFolder. Knows no socket; the time comes from the clock, in
// milliseconds since the epoch.
class DirectoryService final
{
public:
    using Clock = std::function<qint64()>;

    // A clock left empty reads the system's.
    DirectoryService(DirectoryStore &store, ServiceOptions options, Clock clock = {});

    [[nodiscard]] Answer handle(const Request &request);

private:
    [[nodiscard]] Answer lobbies(const Request &request, const Fields &fields);
    [[nodiscard]] Answer bugReport(const Request &request, const Fields &fields);

    [[nodiscard]] Answer lobbyList(const QString &what, qint64 now);

    DirectoryStore &m_store;
    ServiceOptions m_options;
    Clock m_clock;

    // The list answered last, kept while nothing changed and no listed
    // lobby expired: it is asked for far more often than it changes.
    struct ListCache
    {
        bool valid = false;
        DirectoryStore::ChangeStamp stamp;
        qint64 builtAt = 0;
        qint64 validUntil = 0;
        Answer answer;
    };
    ListCache m_list;
};

} // namespace webdirectory
