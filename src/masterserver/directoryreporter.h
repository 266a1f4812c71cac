#pragma once

#include <QObject>
#include <QString>

#include <functional>

class WebFetch;

// The master server's requests to the web directory's "vl.asp": register
// (create), change (update), keep alive (heartbeat) and delete (destroy) its
// lobby entry. Requests go out one at a time and never block: the answer
// comes back through a callback while datagrams keep being served.
namespace directory {

inline constexpr int TimeoutSeconds = 10;

// What a lobby entry lists.
struct LobbyDetails
{
    QString name; // MasterName
    QString ip; // MasterIP; empty lets the directory use the address it sees
    int port = 0; // ListenPort
};

[[nodiscard]] QString createQuery(const LobbyDetails &details);
[[nodiscard]] QString updateQuery(int lobbyId, const LobbyDetails &details);
[[nodiscard]] QString destroyQuery(int lobbyId);
[[nodiscard]] QString heartbeatQuery(int lobbyId);

// The answer cut out of a reply page (between "@@START@@" and "@@END@@");
// empty when the page holds none.
[[nodiscard]] QString answerOf(const QString &page);

// A lobby identifier handed out by "create": 1 to 32767, digits only.
[[nodiscard]] int lobbyIdOf(const QString &answer);

} // namespace directory

class DirectoryReporter final : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(const QString &answer)>;

    explicit DirectoryReporter(QObject *parent = nullptr);
    ~DirectoryReporter() override;

    // Sends "vl.asp?" query to the web directory; answer gets the cut-out
    // answer, empty on any failure, always later from the event loop.
    // One request at a time: the caller waits for the answer.
    void request(const QString &query, Answer answer);
    [[nodiscard]] bool isBusy() const;

    // Tests shorten the 10-second limit.
    void setTimeoutMs(int milliseconds);

private:
    WebFetch *m_fetch;
    Answer m_answer;
    int m_timeoutMs = directory::TimeoutSeconds * 1000;
};
