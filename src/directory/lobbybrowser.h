#pragma once

#include "datagramsocket.h"
#include "mscodec.h"
#include "socketarray.h"
#include "vlservercmds.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

class QTimer;
class WebFetch;

// The browser's side of the lobbies: it fetches the lobby list from the web
// directory (without blocking), keeps it as the lobby records, gives every
// lobby it may query a UDP socket of its own (sNet) that sends "reqlist",
// and turns each "server", "remove" and "msended" datagram into changes of
// the server and player records. It never answers a datagram.
//
// Lobbies are hostile until proven otherwise: only datagrams from the
// queried lobby's own address and port count, a lobby changes or removes
// only the servers it reported itself, and one lobby makes at most
// MaxServersPerLobby servers of at most ms::MaxPlayerEntries players each
// (so at most MaxPlayersPerLobby players); the rest is dropped with one log
// line. Every text is kept without control characters
// and within the lengths a real session sends.
//
// Views follow through the signals: each datagram names the server and
// player slots it changed, so an item model changes only those rows.
class LobbyBrowser final : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxQueriedLobbies = 64;
    static constexpr int MaxServersPerLobby = 1024;
    static constexpr int MaxPlayersPerLobby = 8192;
    static_assert(MaxServersPerLobby * ms::MaxPlayerEntries <= MaxPlayersPerLobby);
    // A whole list of a busy lobby arrives in one burst.
    static constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
    // A lobby sends the whole list to one address at most this often; a
    // query asked sooner waits instead of going unanswered.
    static constexpr std::chrono::milliseconds ListInterval { 3200 };

    // What the browser knows of one queried lobby, for the tree's tip.
    struct LobbyQuery
    {
        int lobbySlot = -1;
        QString name;
        QString endpoint; // "address:port"
        bool ended = false; // the lobby sent "msended"
        qint64 answerMs = -1; // from "reqlist" to its first answer; -1 none yet
    };

    explicit LobbyBrowser(QObject *parent = nullptr);
    ~LobbyBrowser() override;

    [[nodiscard]] const VLServerCMDs &directory() const { return m_cmds; }

    // GetLobbies: the lobby list from the cache, or else from the web
    // directory; the lobby records are replaced by it and each queryable
    // lobby (at most MaxQueriedLobbies) is asked for its servers.
    // lobbiesFetched() follows once, always later from the event loop.
    // Nothing happens while a fetch is under way (false).
    bool GetLobbies();
    // Empties the cache, then GetLobbies() asks the web directory anew.
    bool refreshLobbies();
    // Abandons a fetch under way; it finishes as "NOTFOUND".
    void cancel();
    [[nodiscard]] bool isFetching() const;
    // The text of the last list the directory gave; empty until one came.
    [[nodiscard]] const QString &LobbyList_Data() const { return m_lobbyListData; }
    // The fetch's time limit, 10 s unless set.
    void setRequestTimeout(int seconds);
    [[nodiscard]] int requestTimeoutSeconds() const;

    // RefreshAll: empties the servers and players and asks every lobby
    // that has not ended its service for its list again.
    void RefreshAll();

    // The lobbies being queried, in the order they were asked.
    [[nodiscard]] QList<LobbyQuery> queries() const;
    // The port a lobby's socket sends from; 0 when it has none.
    [[nodiscard]] quint16 localPort(int lobbySlot) const;

    // Tests shorten the wait between two lists from one lobby.
    void setListInterval(std::chrono::milliseconds interval) { m_listInterval = interval; }

signals:
    // "OK", "NOTFOUND" or "NOLOBBIES".
    void lobbiesFetched(const QString &status);
    // The lobby records were replaced.
    void lobbiesChanged();
    // Every server and player record went.
    void serversReset();
    // These records changed, appeared or went; the slots are those before
    // and after the change.
    void serversChanged(const QList<int> &serverSlots);
    void playersChanged(const QList<int> &playerSlots);
    // After every datagram from a lobby.
    void serverCountChanged();
    // A lobby answered or ended.
    void queriesChanged();

private:
    struct Query
    {
        DatagramSocket *socket = nullptr;
        int lobbySlot = -1;
        QHostAddress address;
        quint16 port = 0;
        QString endpoint;
        QString name;
        bool ended = false;
        bool waiting = false; // a "reqlist" is held back by the interval
        QElapsedTimer askedAt;
        qint64 answerMs = -1;
        bool serversCapped = false;
        bool playersCapped = false;
    };

    void fetched(const QString &body, bool ok);
    void applyList(const QString &data);
    void ask(Query &query);
    void sendList(Query &query);
    [[nodiscard]] Query *queryOf(int socketIndex);
    // A socket no query holds, so that refreshing the list never makes more
    // than it drops.
    [[nodiscard]] DatagramSocket &unusedSocket(const QList<Query> &kept);
    void received(int index, const QByteArray &datagram, const QString &senderIP,
                  quint16 senderPort);
    void server(Query &query, const ms::Received &datagram);
    void remove(Query &query, const ms::Received &datagram);
    void answered(Query &query);
    void finish(const QString &status);

    VLServerCMDs m_cmds;
    WebFetch *m_iPHP;
    SocketArray<DatagramSocket> m_sNet;
    QList<Query> m_queries;
    QString m_lobbyListData;
    // When each lobby endpoint was last asked for its whole list.
    QHash<QString, QElapsedTimer> m_lastAsked;
    std::chrono::milliseconds m_listInterval = ListInterval;
    bool m_fetching = false;
};
