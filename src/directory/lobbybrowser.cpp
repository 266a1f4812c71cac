/*
 * Fetches the lobby list over HTTP and keeps the reply for later calls. Each listed lobby is
 * registered in m_cmds. Each queryable lobby, up to MaxQueriedLobbies and one per endpoint, gets a
 * socket from m_sNet and a list request. Each Query ties one socket to one lobby endpoint. The
 * datagrams that come back add, update or remove servers and their players, and the signals name
 * the changed slots. m_lastAsked survives list rebuilds and holds back any request sent sooner
 * than m_listInterval after the last one to the same endpoint.
 */
#include "lobbybrowser.h"

#include "addresshelpers.h"
#include "datagramsocket.h"
#include "lobbylist.h"
#include "separators.h"
#include "webfetch.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBrowser, "velkor.browser")

namespace {

// Lengths kept of a lobby's texts: what a real session can send.
constexpr int MaxIdentifierLength = 32;
constexpr int MaxAddressLength = 64;
constexpr int MaxCountLength = 16;

QString kept(const QString &text, int limit)
{
    return ms::keptText(text, limit);
}

// The 17 server details of a "server" datagram (its fields 2 to 18), each
// kept as a record keeps it.
QStringList serverDetails(const ms::Received &datagram)
{
    const ms::ServerListing listing = ms::parseServer(datagram.fields);
    return {
        kept(listing.uid, MaxIdentifierLength),
        kept(listing.lobbyId, MaxCountLength),
        kept(listing.version, ms::cap::Version),
        kept(listing.serverName, ms::cap::ServerName),
        kept(listing.serverHost, ms::cap::PlayerName),
        kept(listing.serverType, MaxCountLength),
        kept(listing.ipAddress, MaxAddressLength),
        kept(listing.portNumber, MaxCountLength),
        kept(listing.dukePort, MaxCountLength),
        kept(listing.modTC, ms::cap::ModOrMap),
        kept(listing.episode, MaxCountLength),
        kept(listing.level, MaxCountLength),
        kept(listing.map, ms::cap::ModOrMap),
        kept(listing.players, MaxCountLength),
        kept(listing.inGame, MaxCountLength),
        kept(listing.location, MaxCountLength),
        datagram.field(ms::ServerPlayersIndex),
    };
}

// Merges two slot lists into one sorted list without duplicates. For example, {3,1} and {1,4} give
// {1,3,4}.
QList<int> united(QList<int> a, const QList<int> &b)
{
    a.append(b);
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

} // namespace

LobbyBrowser::LobbyBrowser(QObject *parent)
    : QObject(parent)
    , m_iPHP(new WebFetch(this))
    , m_sNet(this)
{
    m_iPHP->setRequestTimeout(WebFetch::DefaultTimeoutSeconds);
    connect(m_iPHP, &WebFetch::finished, this, &LobbyBrowser::fetched);
    m_sNet.connectAll(&DatagramSocket::dataArrival, this, &LobbyBrowser::received);
    // Element 0 serves no lobby.
    m_sNet.add();
}

LobbyBrowser::~LobbyBrowser() = default;

void LobbyBrowser::setRequestTimeout(int seconds)
{
    m_iPHP->setRequestTimeout(seconds);
}

int LobbyBrowser::requestTimeoutSeconds() const
{
    return m_iPHP->requestTimeoutMs() / 1000;
}

bool LobbyBrowser::isFetching() const
{
    return m_fetching;
}

// ---- The lobby list ---------------------------------------------------------

bool LobbyBrowser::GetLobbies()
{
    // Returns false only while a fetch is under way. Otherwise the result always arrives later
    // through lobbiesFetched, even if the request could not start.
    if (m_fetching)
        return false;
    m_fetching = true;
    if (!m_lobbyListData.isEmpty()) {
        applyList(m_lobbyListData);
        // finish is deferred even for the cached list, so lobbiesFetched arrives after the caller
        // returns. FrmMsg::Start must read the return value before the answer comes.
        QTimer::singleShot(0, this, [this] { finish(lobbylist::StatusOk); });
        return true;
    }
    const QUrl url = DirectoryRequestURL(u"vl.asp?" + lobbylist::requestQuery());
    if (!m_iPHP->get(url)) {
        // A request that cannot start still ends through the same deferred signal, reported as not
        // found.
        QTimer::singleShot(0, this, [this] { finish(lobbylist::StatusNotFound); });
        return true;
    }
    return true;
}

bool LobbyBrowser::refreshLobbies()
{
    if (m_fetching)
        return false;
    // Dropping the cached reply makes GetLobbies go to the network.
    m_lobbyListData.clear();
    return GetLobbies();
}

void LobbyBrowser::cancel()
{
    m_iPHP->cancel();
}

void LobbyBrowser::fetched(const QString &body, bool ok)
{
    const lobbylist::Reply reply
        = ok ? lobbylist::readReply(body) : lobbylist::Reply { lobbylist::StatusNotFound, {} };
    if (reply.status == lobbylist::StatusOk) {
        m_lobbyListData = reply.data;
        applyList(reply.data);
    } else {
        // The lobbies known before are gone as well.
        applyList(QString());
    }
    finish(reply.status);
}

void LobbyBrowser::finish(const QString &status)
{
    m_fetching = false;
    emit lobbiesFetched(status);
}

void LobbyBrowser::applyList(const QString &data)
{
    m_cmds.ResetLobbies();
    QList<Query> kept;
    QSet<QString> asked;
    for (const lobbylist::Entry &entry : lobbylist::entries(data)) {
        const int slot = m_cmds.AddLobby(entry.details);
        // Lobbies that cannot be queried, or that come past the cap, are still registered in
        // m_cmds but get no socket.
        if (!entry.queryable || kept.size() >= MaxQueriedLobbies)
            continue;
        const VLLobbies &lobby = m_cmds.Lobbies().at(slot);
        const QString endpoint = lobby.IPAddress + u':' + QString::number(lobby.PortNumber);
        // One socket per lobby, however often the list names it.
        if (asked.contains(endpoint))
            continue;
        asked.insert(endpoint);

        // A lobby still listed keeps its socket, and with it the pushes it
        // sends there; one that had ended its service is asked again.
        const auto old = std::find_if(m_queries.begin(), m_queries.end(), [&](const Query &q) {
            return q.endpoint == endpoint && q.socket != nullptr;
        });
        Query query;
        if (old != m_queries.end()) {
            query = *old;
            query.ended = false;
            // The old entry loses its socket, so the closing loop below does not close the socket
            // that carries over.
            old->socket = nullptr;
        } else {
            // The socket must be free in both the old and the new query lists, so no socket serves
            // two lobbies while the list is rebuilt.
            query.socket = &unusedSocket(kept);
            query.socket->setReceiveBufferSize(ReceiveBufferBytes);
            query.address = QHostAddress(lobby.IPAddress);
            query.port = lobby.PortNumber;
            query.endpoint = endpoint;
        }
        query.lobbySlot = slot;
        query.name = lobby.LobbyName;
        query.socket->setTag(QString::number(slot));
        kept.append(query);
    }
    // Lobbies no longer listed are not heard any more.
    for (Query &query : m_queries) {
        // Only sockets not taken into kept still have a non-null pointer here.
        if (query.socket != nullptr) {
            query.socket->close();
            query.socket->setTag(QString());
        }
    }
    m_queries = kept;
    // Request times are kept only for endpoints named in this list.
    m_lastAsked.removeIf([&asked](const auto &entry) { return !asked.contains(entry.key()); });
    emit lobbiesChanged();
    for (Query &query : m_queries)
        ask(query);
    emit queriesChanged();
}

// ---- Queries ----------------------------------------------------------------

void LobbyBrowser::RefreshAll()
{
    m_cmds.ResetServers();
    emit serversReset();
    emit serverCountChanged();
    for (Query &query : m_queries) {
        if (!query.ended)
            ask(query);
    }
    emit queriesChanged();
}

void LobbyBrowser::ask(Query &query)
{
    // The answer time and the cap warnings are reset even when a request is already pending. The
    // next answer is then measured again, and each cap warns at most once per ask.
    query.answerMs = -1;
    query.serversCapped = false;
    query.playersCapped = false;
    if (query.waiting)
        return;
    const auto last = m_lastAsked.constFind(query.endpoint);
    const qint64 interval = m_listInterval.count();
    // With a 5000 ms interval and a request 2000 ms ago, the request waits 3000 ms.
    if (last == m_lastAsked.cend() || !last->isValid() || last->elapsed() >= interval) {
        sendList(query);
        return;
    }
    // Asked a moment ago: the lobby would send nothing now.
    query.waiting = true;
    // The timer captures the socket index, not the Query. applyList replaces m_queries, so queryOf
    // looks the query up again when the timer fires. Using the socket as the timer's context drops
    // the callback if the socket is destroyed first.
    const int index = query.socket->index();
    const std::chrono::milliseconds wait(interval - last->elapsed());
    QTimer::singleShot(wait, query.socket, [this, index] {
        if (Query *waiting = queryOf(index); waiting != nullptr && waiting->waiting) {
            waiting->waiting = false;
            if (!waiting->ended)
                sendList(*waiting);
        }
    });
}

DatagramSocket &LobbyBrowser::unusedSocket(const QList<Query> &kept)
{
    for (int index = 0; index < m_sNet.size(); ++index) {
        DatagramSocket *socket = m_sNet.at(index);
        const auto holds = [socket](const Query &query) { return query.socket == socket; };
        if (socket != nullptr && std::none_of(m_queries.cbegin(), m_queries.cend(), holds)
            && std::none_of(kept.cbegin(), kept.cend(), holds))
            return *socket;
    }
    return m_sNet.add();
}

void LobbyBrowser::sendList(Query &query)
{
    // The remote is set on every send because a socket may have served another endpoint before.
    query.socket->setRemote(query.address.toString(), query.port);
    query.socket->send(ms::datagram(ms::Command::ReqList));
    query.askedAt.start();
    // askedAt measures this query's answer time. m_lastAsked applies the interval per endpoint
    // across list rebuilds.
    m_lastAsked[query.endpoint].start();
}

LobbyBrowser::Query *LobbyBrowser::queryOf(int socketIndex)
{
    for (Query &query : m_queries) {
        if (query.socket != nullptr && query.socket->index() == socketIndex)
            return &query;
    }
    return nullptr;
}

QList<LobbyBrowser::LobbyQuery> LobbyBrowser::queries() const
{
    QList<LobbyQuery> list;
    for (const Query &query : m_queries)
        list.append({ query.lobbySlot, query.name, query.endpoint, query.ended, query.answerMs });
    return list;
}

quint16 LobbyBrowser::localPort(int lobbySlot) const
{
    for (const Query &query : m_queries) {
        if (query.lobbySlot == lobbySlot && query.socket != nullptr)
            return query.socket->localPort();
    }
    // 0 means no socket currently serves that lobby slot.
    return 0;
}

// ---- Datagrams --------------------------------------------------------------

void LobbyBrowser::received(int index, const QByteArray &datagram, const QString &senderIP,
                            quint16 senderPort)
{
    Query *query = queryOf(index);
    // Only the lobby this socket asked may speak on it.
    if (query == nullptr || query->ended || senderPort != query->port
        || !QHostAddress(senderIP).isEqual(query->address, QHostAddress::TolerantConversion))
        return;

    const ms::Received parsed = ms::parse(datagram, Qt::CaseSensitive);
    if (parsed.ok()) {
        switch (parsed.command) {
        case ms::Command::Server:
            answered(*query);
            server(*query, parsed);
            break;
        case ms::Command::Remove:
            remove(*query, parsed);
            break;
        case ms::Command::MsEnded:
            answered(*query);
            // The lobby's servers stay listed until the next refresh, which
            // no longer asks it.
            query->ended = true;
            query->socket->close();
            query->socket->setTag(QString());
            emit queriesChanged();
            break;
        default:
            break;
        }
    }
    // Sent for every datagram from the right sender, even one that does not parse.
    emit serverCountChanged();
}

void LobbyBrowser::answered(Query &query)
{
    // Only the first answer after a request is timed.
    if (query.answerMs >= 0 || !query.askedAt.isValid())
        return;
    query.answerMs = query.askedAt.elapsed();
    emit queriesChanged();
}

void LobbyBrowser::server(Query &query, const ms::Received &datagram)
{
    const QStringList details = serverDetails(datagram);
    const QString &uid = details.at(0);
    if (uid.isEmpty())
        return;
    int slot = m_cmds.FindServerElement(uid);
    // A uid already recorded from another endpoint is left to that lobby.
    if (slot >= 0 && m_cmds.Servers().at(slot).Source != query.endpoint)
        return; // another lobby's server
    // The cap applies only to new servers; known servers from this lobby are still updated.
    if (slot < 0 && m_cmds.serversFrom(query.endpoint) >= MaxServersPerLobby) {
        if (!query.serversCapped) {
            query.serversCapped = true;
            qCWarning(lcBrowser).noquote()
                << "Lobby" << query.endpoint << "reports more than" << MaxServersPerLobby
                << "servers; the others are not listed.";
        }
        return;
    }

    // Mode 1 is used when the uid is already listed, 0 otherwise. The source endpoint is recorded
    // only for a new entry.
    const int mode = slot >= 0 ? 1 : 0;
    slot = m_cmds.AddServer(details, mode);
    if (slot < 0)
        return;
    if (mode == 0)
        m_cmds.setSource(slot, query.endpoint);

    // The players are rebuilt from the datagram every time.
    const QList<int> before = m_cmds.playersOf(uid);
    m_cmds.ResetServerPlayers(uid);
    const ms::ServerListing listing = ms::parseServer(datagram.fields);
    // No session has more players; a datagram full of them would only cost
    // the views a row each, every time the lobby sends it.
    for (qsizetype added = 0; added < listing.entries.size(); ++added) {
        // Entries past MaxPlayerEntries are dropped.
        if (added == ms::MaxPlayerEntries) {
            if (!query.playersCapped) {
                query.playersCapped = true;
                qCWarning(lcBrowser).noquote()
                    << "Lobby" << query.endpoint << "reports more than" << ms::MaxPlayerEntries
                    << "players on a server; the others are not listed.";
            }
            break;
        }
        const ms::PlayerEntry &entry = listing.entries.at(added);
        m_cmds.AddPlayer({ kept(entry.name, ms::cap::PlayerName), QString::number(entry.location) },
                         0, uid);
    }
    emit serversChanged({ slot });
    emit playersChanged(united(before, m_cmds.playersOf(uid)));
}

void LobbyBrowser::remove(Query &query, const ms::Received &datagram)
{
    const QString uid = kept(datagram.field(2), MaxIdentifierLength);
    const int slot = m_cmds.FindServerElement(uid);
    if (slot < 0 || m_cmds.Servers().at(slot).Source != query.endpoint)
        return;
    // The slots are read before deletion so the views can drop those players' rows.
    const QList<int> players = m_cmds.playersOf(uid);
    m_cmds.DeleteServer(uid);
    m_cmds.ResetServerPlayers(uid);
    emit serversChanged({ slot });
    emit playersChanged(players);
}
