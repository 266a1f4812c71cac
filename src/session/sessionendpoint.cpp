/*
 * Runs either end of the session protocol over a growing list of SessionConnection objects that is
 * never shortened. On a host, connection 0 listens; each accepted connection from index 1 moves
 * from Unauthorised to Offered or Refused and then to Player, or from Unauthorised to Transfer for
 * a usermap download. On a client, connection 0 is the link to the host, and m_phase tracks it
 * from Connecting through Authorising to InSession or Ended. Every parsed message enters through
 * onMessage and goes to dispatchHost or dispatchClient. Player records in m_players are tied to
 * connections by slot and WinsockIndex. Announcements need CheckPlayerChanges(true) before a
 * change and CheckPlayerChanges(false) after it.
 */
#include "sessionendpoint.h"

#include "gamesettings.h"
#include "launchcommand.h"
#include "launchsetup.h"

#include "sessionmodel.h"
#include "sessionplayers.h"
#include "vl.h"
#include "vlsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <utility>

using namespace session;

namespace {

// Put in front of most system lines so that each one starts on a line of its own.
const QString LineBreak = QStringLiteral("\r\n");

// Connected and Connecting count as in use; any other state, Listening included, lets
// FindFree_sNet take the connection again.
bool inUse(const StreamSocket &socket)
{
    const StreamSocket::State state = socket.state();
    return state == StreamSocket::State::Connected || state == StreamSocket::State::Connecting;
}

using Connection = SessionConnection::State;

} // namespace

// Delegates with a default context; any hook left empty is filled in by the other constructor.
SessionEndpoint::SessionEndpoint(QObject *parent)
    : SessionEndpoint(SessionContext(), parent)
{
}

// The session and player storage may be shared through the context; when it is not, the endpoint's
// own members are used and these pointers refer to them.
SessionEndpoint::SessionEndpoint(const SessionContext &context, QObject *parent)
    : QObject(parent)
    , m_session(context.session ? context.session : &m_ownSession)
    , m_players(context.players ? context.players : &m_ownPlayers)
    , m_getMyDetails(context.GetMyDetails)
    , m_isPortSetUp(context.isPortSetUp)
    , m_hasMap(context.hasMap)
    , m_portSetup(context.portSetup)
{
    if (!m_getMyDetails)
        m_getMyDetails = [](SessionPlayers &slot) { VL::instance().GetMyDetails(slot); };
    // The own record as the peers will have it: the own views show the
    // player as everyone else sees them.
    m_getMyDetails = [read = std::move(m_getMyDetails)](SessionPlayers &slot) {
        read(slot);
        keepAsReceived(slot);
    };
    if (!m_isPortSetUp)
        m_isPortSetUp = [](int port) { return VL::IsPortSetup(port - 1); };
    if (!m_hasMap) {
        m_hasMap = [](int port, const QString &map) {
            VL &vl = VL::instance();
            // SetPortPaths has to come first, so that CheckForMap looks in that port's folders and
            // not the last port set.
            vl.SetPortPaths(port);
            return vl.CheckForMap(map);
        };
    }
    if (!m_portSetup)
        m_portSetup = [](int port) { return launch::storedPortSetup(port); };
    // At least one record must exist, because record 0 is read just below and hosts and clients
    // both index into the list.
    if (m_players->size() == 0)
        m_players->reset(1);
    // Only a list the endpoint owns gets the own details in slot 0; a shared list is kept as the
    // context gave it.
    if (!context.players)
        m_getMyDetails((*m_players)[0]);

    // After this m_links is never empty, and every m_links[0] below relies on that.
    addConnection(); // 0: the listener on a host, the connection to the host on a client
}

SessionEndpoint::~SessionEndpoint()
{
    // Set first, so any socket event raised while the connections are reset is ignored by
    // onMessage, onOverflow, onClosed and onError.
    m_shuttingDown = true;
    for (SessionConnection *link : std::as_const(m_links))
        link->reset();
}

int SessionEndpoint::addConnection()
{
    // The new index is the list position. Entries are only appended and reused, so an index stays
    // valid for the endpoint's lifetime.
    const int index = int(m_links.size());
    // Connection 0 of a client reads what the host sends; every other one
    // reads what a client sends.
    auto *link
        = new SessionConnection(index, index == 0 ? Direction::ToClient : Direction::ToHost, this);
    // The current limits are copied here, so connections added later get the values set through
    // setMaxReadBytes and setSettleInterval.
    link->setMaxBuffered(m_maxReadBytes);
    link->setSettleInterval(m_settleInterval);
    StreamSocket *socket = &link->socket();
    connect(socket, &StreamSocket::connectionRequest, this, &SessionEndpoint::onConnectionRequest);
    connect(socket, &StreamSocket::connected, this, &SessionEndpoint::onConnected);
    connect(socket, &StreamSocket::closed, this, &SessionEndpoint::onClosed);
    connect(socket, &StreamSocket::error, this, &SessionEndpoint::onError);
    connect(link, &SessionConnection::received, this, &SessionEndpoint::onMessage);
    connect(link, &SessionConnection::overflowed, this, &SessionEndpoint::onOverflow);
    // Timeouts reach onTimer by index, the same key the rest of the host code uses.
    connect(link, &SessionConnection::timedOut, this,
            [this](SessionConnection *timed) { onTimer(timed->index()); });
    m_links.append(link);
    return index;
}

void SessionEndpoint::setUp(const VLSession &settings)
{
    *m_session = settings;
}

void SessionEndpoint::updateSettings(const VLSession &settings)
{
    // Copies only the host name, password, player limit, port and lobby id; game options, InGame
    // and the player count stay as they are.
    m_session->HostName = settings.HostName;
    m_session->Password = settings.Password;
    m_session->MaxPlayers = settings.MaxPlayers;
    m_session->CurrentPort = settings.CurrentPort;
    m_session->LobbyUID = settings.LobbyUID;
}

void SessionEndpoint::setDefaultGameSettings()
{
    SetDefaultGameSettings(*m_session, 0);
}

void SessionEndpoint::refreshMyDetails()
{
    // On a host MyIndex is 0; on a client it is the slot the acceptance gave.
    m_getMyDetails((*m_players)[m_session->MyIndex]);
}

void SessionEndpoint::setGameSettings(const VLSession &settings)
{
    // Game options are the host's to set; a client ignores the call.
    if (!isHost())
        return;
    VLSession &session = *m_session;
    session.Mode = settings.Mode;
    session.Monsters = settings.Monsters;
    session.Difficulty = settings.Difficulty;
    session.RespawnVal = settings.RespawnVal;
    session.Bots = settings.Bots;
    session.AI = settings.AI;
    session.Nat = settings.Nat;
    session.Autoaim = settings.Autoaim;
    session.CheckSum = settings.CheckSum;
    session.CmdLine = settings.CmdLine;
    session.Episode = settings.Episode;
    session.Level = settings.Level;
    session.CurrentMap = settings.CurrentMap;
    session.MapLocation = settings.MapLocation;
}

void SessionEndpoint::setInGame(bool inGame)
{
    m_session->InGame = inGame;
}

QString SessionEndpoint::takeSessionArgs()
{
    // The arguments are handed out once: the stored value is left empty, so a second call returns
    // an empty string.
    return std::exchange(m_session->SessionArgs, QString());
}

bool SessionEndpoint::isPortSetUp(int port) const
{
    return m_isPortSetUp(port);
}

launch::PortSetup SessionEndpoint::portSetup(int port) const
{
    return m_portSetup(port);
}

// ---- Host ------------------------------------------------------------------

void SessionEndpoint::beginHostSession()
{
    // The host always occupies slot 0, and connection 0 is its WinsockIndex.
    m_session->isHost = true;
    m_session->MyIndex = 0;
    // The list is sized before ResetSessionPlayers, so every slot that is reset and read later
    // exists.
    m_players->ensureSize(SlotCount);
    ResetSessionPlayers(*m_players);
    SessionPlayers &host = (*m_players)[0];
    host.IsActive = true;
    host.WinsockIndex = 0;
    m_session->NumPlayers = quint8(CountPlayers());
    emit playersChanged();
}

bool SessionEndpoint::startHosting(const QHostAddress &address)
{
    StreamSocket &listener = m_links[0]->socket();
    // Closed first, so nothing from an earlier listen or connection carries over to the new bind.
    listener.close();
    listener.setLocalPort(m_session->VLPort);
    if (!listener.listen(address))
        return false;
    // A VLPort of 0 lets the socket pick a port, and the port it picked is written back for later
    // state messages.
    if (m_session->VLPort == 0)
        m_session->VLPort = listener.localPort();
    return true;
}

quint16 SessionEndpoint::listeningPort() const
{
    const StreamSocket &listener = m_links[0]->socket();
    // Returns 0 whenever the listener is not actually listening.
    return listener.state() == StreamSocket::State::Listening ? listener.localPort() : 0;
}

int SessionEndpoint::FindFree_sNet()
{
    // Starts at 1 because connection 0 is the listener.
    for (int i = 1; i < m_links.size(); ++i) {
        SessionConnection &link = *m_links[i];
        if (!inUse(link.socket())) {
            // A connection that ended without its close being handled still
            // gets its bookkeeping before the socket is reused.
            if (link.state() != Connection::Free)
                handleClosed(i);
            // The reset leaves the connection Free, so it does not count against its own address
            // in unadmittedFrom.
            link.reset();
            return i;
        }
    }
    // The check comes before the append, so the list can reach MaxConnections + 1 entries, the
    // listener included, before -1 is returned.
    if (m_links.size() > MaxConnections)
        return -1;
    return addConnection();
}

void SessionEndpoint::onConnectionRequest(int index, int requestId)
{
    // Only the listener receives connection requests.
    if (index != 0)
        return;
    StreamSocket &listener = m_links[0]->socket();
    const int free = FindFree_sNet();
    if (free < 0 || !m_links[free]->socket().accept(listener, requestId)) {
        // Every index is busy: this one is refused and the listener stays open.
        listener.reject(requestId);
        return;
    }
    SessionConnection &link = *m_links[free];
    // One address cannot hold more than a few connections that are nobody's
    // yet, or it could keep every slot offered and the session full.
    if (unadmittedFrom(link.socket().remoteHostIP()) >= MaxUnadmittedPerAddress) {
        link.reset();
        return;
    }
    // From here the peer has m_interval milliseconds to authorise and send its details, or onTimer
    // drops it.
    link.setState(Connection::Unauthorised);
    link.startTimer(m_interval);
}

void SessionEndpoint::onTimer(int index)
{
    // Connection 0 is never ended by a timer.
    if (index <= 0 || index >= m_links.size())
        return;
    // Stopped first, so a connection reused below does not keep an old timeout.
    m_links[index]->stopTimer();
    const Connection state = m_links[index]->state();
    // Free connections are already gone, and a player's timer was stopped in admit, so neither is
    // dropped here.
    if (state == Connection::Free || state == Connection::Player)
        return;
    if (state == Connection::Transfer) {
        // A transfer client that has gone silent.
        handleClosed(index);
        return;
    }
    if (state == Connection::Refused) {
        // A refused peer that does not close is not kept for ever.
        handleClosed(index);
        return;
    }
    // Reached for Unauthorised and Offered connections, and for any state not tested above.
    emit systemLine(u"Player at Index " % QString::number(index)
                        % u" did not send authorisation packet. dropped "
                        % m_links[index]->socket().remoteHostIP(),
                    1, true);
    handleClosed(index);
    // Emitted only for connections dropped for missing authorisation, not for transfers or
    // refusals.
    emit keepAliveCheckDue();
}

void SessionEndpoint::dispatchHost(int index, const Message &message)
{
    // Each handler checks the connection's state itself, so a message in the wrong state is simply
    // ignored there.
    switch (message.kind) {
    case Kind::Empty:
        return;
    case Kind::OkToGet:
        startUpload(index, message.fields);
        return;
    case Kind::FileFin:
        finishUpload(index, message.fields);
        return;
    case Kind::RequestFile:
        requestFile(index, message.fields);
        return;
    case Kind::Ack:
        // Acknowledgements read together ask for one chunk. A client that
        // acknowledges what it cannot have read yet gets nothing more, so
        // that the unsent part of a map never piles up here.
        if (m_links[index]->state() == Connection::Transfer && m_links[index]->upload().started
            && m_links[index]->socket().bytesToWrite() == 0)
            sendChunk(index);
        return;
    case Kind::Token:
        authorise(index, message.fields);
        return;
    case Kind::FirstDetails:
        admit(index, message.fields);
        return;
    case Kind::PlayerDetails:
        updateDetails(index, message.fields);
        return;
    case Kind::Msg:
        relayChat(index, message.fields);
        return;
    case Kind::MsgTo:
        relayPrivateChat(index, message.fields);
        return;
    case Kind::StartGame:
    case Kind::WrongPassword:
    case Kind::ServerFull:
    case Kind::Session:
        // These are messages a host sends; arriving at the host they mean nothing.
        return; // a client's reactions
    case Kind::Unknown:
        // A connection that is nobody's yet and does not speak the protocol
        // is closed; a player's session is never ended by data we cannot
        // read (a bad peer's, or the rest of a line cut short on the way).
        if (m_links[index]->state() != Connection::Player)
            handleClosed(index);
        return;
    }
}

void SessionEndpoint::authorise(int index, const QStringList &fields)
{
    // Only a fresh connection asks once; a repeated request is ignored.
    if (m_links[index]->state() != Connection::Unauthorised)
        return;
    const AuthorisationRequest request = parseAuthorisationRequest(fields);
    // A file request authorises nothing: the connection stays Unauthorised, so a following
    // RequestFile can turn it into a transfer.
    if (request.role == RoleFile)
        return;
    if (request.role != RolePlayer) {
        handleClosed(index);
        return;
    }
    // A player request without a password field is left waiting; the running timer ends it.
    if (!request.hasPassword)
        return;

    const std::bitset<8> held = heldSlots();
    // Offered slots count against the limit, so that two clients authorising
    // at once cannot pass it together.
    if (CountPlayers() + int(held.count()) >= m_session->MaxPlayers) {
        refuse(index, ServerFullWord);
        return;
    }
    // An empty session password lets any password in.
    if (!m_session->Password.isEmpty() && request.password != m_session->Password) {
        refuse(index, WrongPasswordWord);
        return;
    }
    const int slot = FindFreeSlot(*m_players, held);
    // FindFreeSlot returns 0 when nothing is free, since slot 0 is the host.
    if (slot == 0) {
        refuse(index, ServerFullWord);
        return;
    }
    const QString reply
        = acceptanceMessage(m_session->OverallMode, slot, m_session->MaxPlayers, m_session->InGame);
    // With no reply the connection stays Unauthorised and the timer ends it.
    if (reply.isEmpty())
        return;
    SessionConnection &link = *m_links[index];
    // The slot is set before the state, so heldSlots counts it from this point on.
    link.setSlot(slot);
    link.setState(Connection::Offered);
    // The timer keeps running: the details must come before it ends.
    link.send(reply);
}

void SessionEndpoint::refuse(int index, QStringView word)
{
    SessionConnection &link = *m_links[index];
    // Refused ignores any further token or details, because authorise and admit require other
    // states.
    link.setState(Connection::Refused);
    link.send(word.toString());
    // The client closes on its refusal; one that does not is dropped when
    // a fresh interval ends.
    link.startTimer(m_interval);
}

void SessionEndpoint::admit(int index, const QStringList &fields)
{
    SessionConnection &link = *m_links[index];
    // Details are accepted only once, after an offer.
    if (link.state() != Connection::Offered)
        return;
    const int slot = link.slot();
    // The offered slot is checked again in case another connection became its player in the
    // meantime.
    if (slot < 1 || slot >= SlotCount || m_players->at(slot).IsActive)
        return;
    const Decoded<SessionPlayers> record = parseDetails(fields);
    // A record that does not parse is ignored; the timer still ends the connection if nothing
    // better follows.
    if (!record.ok())
        return;

    // The list is saved before the record is stored, so the CheckPlayerChanges(false) at the end
    // can announce the join.
    CheckPlayerChanges(true);
    // The timer is stopped because a player is ended only by its close, an error, an overflow or a
    // kick.
    link.stopTimer();
    SessionPlayers &player = (*m_players)[slot];
    storePlayerRecord(record.value, player);
    player.PassedSecurity = true;
    player.WinsockIndex = qint16(index);
    player.IsActive = true;
    link.setState(Connection::Player);

    m_session->NumPlayers = quint8(CountPlayers());
    emit playersChanged();
    // Connection 0 means every player, so the full state (type 0) reaches the new player and all
    // others.
    SendSessionState(0, 0);
    CheckPlayerChanges(false);
}

void SessionEndpoint::updateDetails(int index, const QStringList &fields)
{
    // Only a connection that is its slot's player both ways may change that slot's record.
    const int slot = playerSlot(index);
    if (slot < 0)
        return;
    const Decoded<SessionPlayers> record = parseDetails(fields);
    if (!record.ok())
        return;
    CheckPlayerChanges(true);
    SessionPlayers &player = (*m_players)[slot];
    storePlayerRecord(record.value, player);
    player.PassedSecurity = true;
    if (CountPlayers() > 1) {
        emit playersChanged();
        // Type 1 carries names only: on a client applyState takes the names and leaves the map as
        // it is.
        SendSessionState(0, 1);
    }
    CheckPlayerChanges(false);
}

void SessionEndpoint::relayChat(int index, const QStringList &fields)
{
    const int slot = playerSlot(index);
    if (slot < 0)
        return;
    const Decoded<Chat> chat = parseChat(fields);
    // A line must name the player who wrote it.
    if (!chat.ok() || chat.value.slot != slot)
        return;
    emit chatLine(slot, chat.value.styledText, false);
    // The sender is left out of the relay; the host's own view gets the line through chatLine.
    broadcast(chatMessage(slot, chat.value.styledText), slot);
}

void SessionEndpoint::relayPrivateChat(int index, const QStringList &fields)
{
    const int slot = playerSlot(index);
    if (slot < 0)
        return;
    const Decoded<Chat> chat = parsePrivateChat(fields);
    if (!chat.ok() || chat.value.slot != slot)
        return;
    deliverPrivate(chat.value.targets, slot, chat.value.styledText);
}

void SessionEndpoint::requestFile(int index, const QStringList &fields)
{
    // Only a connection that is nobody's yet may turn into a transfer; a
    // player's connection keeps its slot.
    SessionConnection &link = *m_links[index];
    // A transfer from a player's connection would free its slot without the leave being handled.
    if (link.state() != Connection::Unauthorised)
        return;
    // Only existing transfers count; this connection is still Unauthorised.
    if (transfersFrom(link.socket().remoteHostIP()) >= MaxTransfersPerAddress) {
        link.reset();
        return;
    }
    link.stopTimer();
    // The slot is cleared before the state is set, because setState(Transfer) writes the file role
    // into the socket tag and setSlot(-1) would then empty it again.
    link.setSlot(-1);
    link.setState(Connection::Transfer);
    // The authorisation limit is over; a transfer that falls silent still
    // ends.
    link.setIdleLimit(m_transferIdle);
    // One chunk goes out for each acknowledgement: none may wait for the
    // acknowledgement of the one before.
    link.socket().setLowDelay(true);

    // A missing field gives an empty name, which servableUsermap turns into an empty path and a
    // not-found reply.
    const QString name = fields.value(1);
    const QString path = servableUsermap(name);
    auto file = std::make_unique<QFile>(path);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly) || file->size() > MaxUsermapBytes) {
        // The connection stays a transfer with no file: startUpload ignores it and the idle limit
        // ends it.
        link.send(fileNotFoundReply());
        return;
    }
    SessionConnection::Upload &upload = link.upload();
    // Size and file are stored together, so the bytes sent come from the same open file whose size
    // was announced.
    upload.size = file->size();
    upload.file = std::move(file);
    upload.name = name;
    link.send(fileSizeReply(upload.size));
}

QString SessionEndpoint::servableUsermap(const QString &name) const
{
    // A plain usermap name, and a regular file that really lies in the
    // folder: a link that leads elsewhere is as good as missing.
    if (!launch::isSafeMapName(name))
        return {};
    const QString folder = m_portSetup(m_session->CurrentPort).usermapFolder;
    if (folder.isEmpty())
        return {};
    // Both paths are made canonical: the canonical path is empty for anything that does not exist,
    // and it resolves links.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(QDir(folder).filePath(name));
    const QString canonical = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonical.isEmpty() || !file.isFile())
        return {};
    // The file's canonical folder must be the canonical usermap folder itself; a link to, for
    // example, a file in another folder resolves to that folder and is refused.
    if (QFileInfo(canonical).dir() != QDir(canonicalFolder))
        return {};
    return canonical;
}

void SessionEndpoint::startUpload(int index, const QStringList &fields)
{
    SessionConnection &link = *m_links[index];
    SessionConnection::Upload &upload = link.upload();
    // Only one start per transfer, and only after a file was opened in requestFile.
    if (link.state() != Connection::Transfer || !upload.file || upload.started)
        return;
    const Decoded<QString> name = parseFileName(fields);
    // The name must be the one asked for in the size request, so a started upload is always of the
    // file that was announced.
    if (!name.ok() || name.value != upload.name)
        return;
    upload.started = true;
    emit systemLine(LineBreak + requesterName(index) + u"^3 has requested file [^4" + upload.name
                        + u"^3]. Uploading.",
                    1, true);
    sendChunk(index);
}

void SessionEndpoint::sendChunk(int index)
{
    SessionConnection &link = *m_links[index];
    SessionConnection::Upload &upload = link.upload();
    // When every byte is sent, chunkLength gives 0 and nothing more goes out.
    const qint64 length = chunkLength(upload.sent, upload.size);
    if (!upload.file || length == 0)
        return;
    const QByteArray chunk = upload.file->read(length);
    // A short read means the file is shorter than announced, so the connection is closed instead
    // of sending fewer bytes.
    if (chunk.size() != length) {
        // The file changed under us: what follows could not be what was
        // announced.
        handleClosed(index);
        return;
    }
    upload.sent += length;
    // The file is closed with the last byte; sendChunk stops on the zero length before it would
    // read again.
    if (upload.sent == upload.size)
        upload.file->close();
    // The client waits for each chunk before it asks for the next.
    link.socket().sendNow(chunk);
}

void SessionEndpoint::finishUpload(int index, const QStringList &fields)
{
    SessionConnection &link = *m_links[index];
    SessionConnection::Upload &upload = link.upload();
    // Only a download that has had every byte is told as done.
    if (link.state() != Connection::Transfer || !upload.started || upload.finished
        || upload.sent != upload.size)
        return;
    const Decoded<QString> name = parseFileName(fields);
    if (!name.ok() || name.value != upload.name)
        return;
    upload.finished = true;
    emit systemLine(LineBreak + requesterName(index) + u"^3 has successfully downloaded file [^4"
                        + upload.name + u"^3] from you.",
                    1, true);
}

QString SessionEndpoint::requesterName(int index) const
{
    // A transfer connection names no slot; a player who alone plays from
    // its address is the one who asked.
    const QString address = m_links[index]->socket().remoteHostIP();
    QString found;
    int matches = 0;
    for (int slot = 1; slot < SlotCount; ++slot) {
        // playerLink returns nothing for slots with no matching active connection, so only real
        // players are compared.
        const SessionConnection *player = playerLink(slot);
        if (player && player->socket().remoteHostIP() == address) {
            found = m_players->at(slot).PlayerName;
            ++matches;
        }
    }
    return matches == 1 ? found : QStringLiteral("A player");
}

void SessionEndpoint::handleClosed(int index)
{
    // Connection 0 is the listener or the client's own link and is never handled here.
    if (index <= 0 || index >= m_links.size())
        return;
    SessionConnection &link = *m_links[index];
    // State and slot are read before the reset clears them.
    const Connection state = link.state();
    const int slot = link.slot();
    // Whatever it held goes with it: an offered slot is free again at once.
    link.reset();
    // Only a player's leave changes the player list; other connections just end.
    if (state != Connection::Player)
        return;
    CheckPlayerChanges(true);
    // The slot is checked against the list size because the reset left the connection's slot at -1
    // and the stored value may be anything.
    if (slot >= 1 && slot < m_players->size())
        (*m_players)[slot].IsActive = false;
    m_session->NumPlayers = quint8(CountPlayers());
    emit playersChanged();
    SendSessionState(0, 0);
    CheckPlayerChanges(false);
}

void SessionEndpoint::KickPlayer(int socketIndex)
{
    // Only a host can kick, and only connections from index 1.
    if (!isHost() || socketIndex <= 0 || socketIndex >= m_links.size())
        return;
    handleClosed(socketIndex);
}

void SessionEndpoint::broadcast(const QString &data, int exceptSlot)
{
    for (int slot = 1; slot < SlotCount; ++slot) {
        if (slot == exceptSlot)
            continue;
        // Going through playerLink means only slots whose record and connection agree get the
        // line.
        if (SessionConnection *link = playerLink(slot))
            link->send(data);
    }
}

void SessionEndpoint::sendOn(int index, const QString &data)
{
    // Indices out of range are silently ignored.
    if (index >= 0 && index < m_links.size())
        m_links[index]->send(data);
}

void SessionEndpoint::deliverPrivate(const QList<int> &targetSlots, int fromSlot,
                                     const QString &styledText)
{
    std::bitset<8> served;
    for (int slot : targetSlots) {
        // The sender has its own line already; each player gets a line once.
        if (slot < 0 || slot >= SlotCount || served.test(std::size_t(slot)))
            continue;
        served.set(std::size_t(slot));
        // Slot 0 is the host, so its line is emitted locally as private and nothing is sent.
        if (slot == 0) {
            emit chatLine(fromSlot, styledText, true);
            continue;
        }
        if (slot == fromSlot)
            continue;
        if (SessionConnection *link = playerLink(slot))
            link->send(chatMessage(fromSlot, styledText));
    }
}

void SessionEndpoint::SendSessionState(int connection, int infoType)
{
    // Only types 0 (full state), 1 (names) and 2 (game details) exist; anything else sends
    // nothing.
    if (!isHost() || infoType < 0 || infoType > 2)
        return;
    if (m_session->Advertise)
        emit lobbyUpdateDue();
    const QString message = sessionStateMessage(infoType, *m_players, *m_session);
    // Connection 0 is the listener, so here it stands for all players.
    if (connection == 0)
        broadcast(message);
    else
        sendOn(connection, message);
    // The host applies its own state at the same moment the clients receive it.
    emit stateApplied(infoType);
}

void SessionEndpoint::SendStartPacket(int Player, const QString &Arguments)
{
    // Only a player slot can receive a start; slot 0 is the host itself.
    if (!isHost() || Player < 1 || Player >= SlotCount)
        return;
    if (SessionConnection *link = playerLink(Player))
        link->send(startGameMessage(m_players->at(Player).IPArray, Arguments));
}

QList<int> SessionEndpoint::sendStartPackets(const QString &arguments)
{
    if (!isHost())
        return {};
    m_session->NumPlayers = quint8(CountPlayers());
    // A game with only the host sends nothing and returns an empty list.
    if (m_session->NumPlayers <= 1)
        return {};
    // SortIPs runs before any packet goes out, so every player's IPArray is ready; its result is
    // handed back to the caller unchanged.
    const QList<int> leftOut = SortIPs(*m_players);
    for (int slot = 1; slot < SlotCount; ++slot) {
        if (m_players->at(slot).IsActive)
            SendStartPacket(slot, arguments);
    }
    return leftOut;
}

int SessionEndpoint::playerSlot(int index) const
{
    // Index 0 and indices out of range are never a player.
    if (index <= 0 || index >= m_links.size())
        return -1;
    const SessionConnection &link = *m_links[index];
    const int slot = link.slot();
    if (link.state() != Connection::Player || slot < 1 || slot >= SlotCount)
        return -1;
    const SessionPlayers &player = m_players->at(slot);
    // The player record must point back at this connection, so a stale connection that still
    // carries an old slot is not taken for the slot's player.
    return player.IsActive && player.WinsockIndex == index ? slot : -1;
}

SessionConnection *SessionEndpoint::playerLink(int slot) const
{
    if (slot < 1 || slot >= SlotCount || !m_players->at(slot).IsActive)
        return nullptr;
    const int index = m_players->at(slot).WinsockIndex;
    // The same check is made in both directions, so a record whose WinsockIndex points at a reused
    // connection yields null.
    return playerSlot(index) == slot ? m_links[index] : nullptr;
}

std::bitset<8> SessionEndpoint::heldSlots() const
{
    std::bitset<8> held;
    for (const SessionConnection *link : m_links) {
        // Only offered slots are collected; together with the active records they show which slots
        // are taken.
        if (link->state() == Connection::Offered && link->slot() >= 1 && link->slot() < SlotCount)
            held.set(std::size_t(link->slot()));
    }
    return held;
}

int SessionEndpoint::connectionsFrom(const QString &address,
                                     std::initializer_list<Connection> states) const
{
    int count = 0;
    // Starts at 1, so the listener is never counted against an address.
    for (int i = 1; i < m_links.size(); ++i) {
        const SessionConnection &link = *m_links[i];
        if (std::find(states.begin(), states.end(), link.state()) != states.end()
            && link.socket().remoteHostIP() == address)
            ++count;
    }
    return count;
}

int SessionEndpoint::unadmittedFrom(const QString &address) const
{
    return connectionsFrom(address,
                           { Connection::Unauthorised, Connection::Offered, Connection::Refused });
}

int SessionEndpoint::transfersFrom(const QString &address) const
{
    return connectionsFrom(address, { Connection::Transfer });
}

// ---- Client ----------------------------------------------------------------

bool SessionEndpoint::SendGreeting(const QString &host, quint16 port, const QString &password)
{
    // A host endpoint has no connection to a host to open.
    if (m_session->isHost)
        return false;
    // Kept for onConnected, which sends it once the connection is made.
    m_session->Password = password;
    StreamSocket &socket = m_links[0]->socket();
    switch (socket.state()) {
    case StreamSocket::State::Listening:
        return false;
    case StreamSocket::State::Connected:
        // An existing connection counts as success without a new attempt.
        return true;
    default:
        // Nothing of an earlier attempt is read as part of this one.
        m_links[0]->reset();
        break;
    }
    // The phase changes only after the attempt has started, so a failed call leaves the earlier
    // phase.
    if (!socket.connectToHost(host, port))
        return false;
    m_phase = ClientPhase::Connecting;
    // The first state after joining is then applied without announcing the players who were
    // already there as joins.
    m_firstStateHandled = false;
    return true;
}

void SessionEndpoint::closeConnection()
{
    // The host's sessions are ended through its connections, not here.
    if (isHost())
        return;
    m_links[0]->reset();
    m_phase = ClientPhase::Ended;
}

void SessionEndpoint::onConnected(int index)
{
    // Only a connect that was asked for through SendGreeting counts.
    if (index != 0 || isHost() || m_phase != ClientPhase::Connecting)
        return;
    m_phase = ClientPhase::Authorising;
    m_links[0]->setState(Connection::ToHost);
    const QPointer<SessionEndpoint> alive(this);
    emit connectedToHost();
    // A handler may have closed the connection or destroyed the endpoint; the request is sent only
    // when neither happened.
    if (!alive || m_phase != ClientPhase::Authorising)
        return;
    m_links[0]->send(authorisationRequest(m_session->Password));
}

void SessionEndpoint::dispatchClient(const Message &message)
{
    switch (message.kind) {
    case Kind::Token:
        // An acceptance is taken only while waiting for one, so a second one cannot change the
        // slot.
        if (m_phase == ClientPhase::Authorising)
            acceptance(message.fields);
        return;
    case Kind::WrongPassword:
    case Kind::ServerFull:
        if (m_phase == ClientPhase::Authorising) {
            // The connection is reset before the signal, so handlers already see the endpoint
            // disconnected.
            m_links[0]->reset();
            m_phase = ClientPhase::Ended;
            emit refused(message.kind == Kind::WrongPassword ? Refusal::WrongPassword
                                                             : Refusal::ServerFull);
        }
        return;
    case Kind::Session:
        // State and chat are read only after acceptance, when MyIndex and the player list are set.
        if (m_phase == ClientPhase::InSession)
            applyState(message.fields);
        return;
    case Kind::Msg:
        if (m_phase == ClientPhase::InSession) {
            const Decoded<Chat> chat = parseChat(message.fields);
            if (chat.ok())
                emit chatLine(chat.value.slot, chat.value.styledText, false);
        }
        return;
    case Kind::StartGame:
        if (m_phase == ClientPhase::InSession)
            startGame(message.fields);
        return;
    case Kind::Unknown:
        // Data we cannot read never ends a session by itself.
        return;
    default:
        return; // the host's reactions
    }
}

void SessionEndpoint::acceptance(const QStringList &fields)
{
    const Decoded<Acceptance> accepted = parseAcceptance(fields);
    // A malformed acceptance is ignored and the client keeps waiting in Authorising.
    if (!accepted.ok())
        return;
    m_session->OverallMode = accepted.value.overallMode;
    m_session->MyIndex = accepted.value.slot;
    m_session->MaxPlayers = accepted.value.maxPlayers;
    m_session->InGame = accepted.value.inGame;
    // The list is sized before MyIndex is used as an index below.
    m_players->ensureSize(SlotCount);
    m_phase = ClientPhase::InSession;
    m_firstStateHandled = false;

    const QPointer<SessionEndpoint> alive(this);
    emit this->accepted();
    // A handler of accepted may have ended the session; the details are not sent then.
    if (!alive || m_phase != ClientPhase::InSession)
        return;

    const int me = m_session->MyIndex;
    (*m_players)[me].PassedSecurity = true;
    // Record 0 held the own details the constructor read; it is cleared now because slot 0 is the
    // host's, and the own details go to MyIndex.
    VL::ClearMyDetails((*m_players)[0]);
    m_getMyDetails((*m_players)[me]);
    m_links[0]->send(firstDetailsMessage(PreparePlayerData(*m_players, me)));
    if (m_session->InGame) {
        emit systemLine(LineBreak
                            + u"Please note that this game is currently in session and current "
                              u"users may not reply.",
                        1, true);
    }
}

void SessionEndpoint::applyState(const QStringList &fields)
{
    const Decoded<SessionState> parsed = parseSessionState(fields);
    // A state that does not parse leaves everything as it was.
    if (!parsed.ok())
        return;
    const SessionState &state = parsed.value;
    const QString previousMap = m_session->CurrentMap;

    // Only a full state is checked: a port this installation has not set up ends the session
    // before anything is applied.
    if (state.infoType == 0 && !m_isPortSetUp(state.currentPort)) {
        m_links[0]->reset();
        m_phase = ClientPhase::Ended;
        emit portNotConfigured(state.currentPort);
        return;
    }

    const auto takeNames = [this, &state] {
        for (int slot = 0; slot < SlotCount; ++slot) {
            SessionPlayers &player = (*m_players)[slot];
            player.PlayerName = state.names.at(slot);
            // An empty name marks a free slot.
            player.IsActive = !player.PlayerName.isEmpty();
        }
    };
    // False only for the first state after acceptance, so the players already present are not
    // announced as joins.
    const bool announce = m_firstStateHandled;
    switch (state.infoType) {
    case 0:
        if (announce)
            CheckPlayerChanges(true);
        takeNames();
        emit playersChanged();
        // In type 0 the players change before the map is applied, and in type 1 after the
        // announcements.
        if (announce)
            CheckPlayerChanges(false);
        applyMapInfo(state.map, *m_session);
        break;
    case 1:
        if (announce)
            CheckPlayerChanges(true);
        takeNames();
        if (announce)
            CheckPlayerChanges(false);
        emit playersChanged();
        break;
    default:
        // Any type other than 0 and 1 is a game-details update: it changes the map and announces
        // it.
        applyMapInfo(state.map, *m_session);
        emit systemLine(LineBreak + u"Game details updated by " + m_players->at(0).PlayerName, 1,
                        true);
        break;
    }
    m_session->NumPlayers = state.numPlayers;
    m_session->MaxPlayers = state.maxPlayers;
    // These three are taken from every type of state.
    m_session->CurrentPort = state.currentPort;

    const QString &map = m_session->CurrentMap;
    // A name that is no plain usermap file name is kept to be shown, but
    // never looked for, fetched or played.
    const bool refused = !map.isEmpty() && !launch::isSafeMapName(map);
    // The warning is given only when the map has changed, not for every repeated state.
    if (refused && map != previousMap) {
        emit systemLine(LineBreak + u"The map [" + map
                            + u"] chosen by the host cannot be used here: it is not a plain "
                              u"usermap file name.",
                        1, true);
    }
    // A map that has been refused is never looked up; a missing map is reported on each state, but
    // mapMissing fires only when the map has changed.
    const bool missing = !refused && !m_hasMap(m_session->CurrentPort, map);
    if (missing)
        emit systemLine(LineBreak + u"You do not have the map [^4" + map + u"^3] in play.", 1,
                        true);
    m_firstStateHandled = true;
    emit stateApplied(state.infoType);
    if (missing && map != previousMap)
        emit mapMissing(map);
}

void SessionEndpoint::startGame(const QStringList &fields)
{
    const Decoded<StartGame> start = parseStartGame(fields);
    if (!start.ok())
        return;
    (*m_players)[m_session->MyIndex].IPArray = start.value.peerList;
    m_session->SessionArgs = start.value.arguments;
    emit startGameRequested();
}

void SessionEndpoint::endByHost()
{
    // Runs once per session: a second close or overflow finds the phase Ended.
    if (m_phase == ClientPhase::Ended || m_phase == ClientPhase::Idle)
        return;
    m_phase = ClientPhase::Ended;
    // isHost is cleared so the endpoint no longer behaves as a host.
    m_session->isHost = false;
    const QPointer<SessionEndpoint> alive(this);
    emit systemLine(LineBreak + u"Host has ended the session.", 1, true);
    // Each emit may destroy the endpoint, so it is checked after every emit before the next one.
    if (!alive)
        return;
    emit playersChanged();
    if (!alive)
        return;
    emit hostEnded();
}

// ---- Both ------------------------------------------------------------------

void SessionEndpoint::onMessage(SessionConnection *link, const Message &message)
{
    if (m_shuttingDown)
        return;
    const int index = link->index();
    // On a host only accepted connections carry messages, and on a client only connection 0 does.
    if (isHost()) {
        if (index > 0)
            dispatchHost(index, message);
    } else if (index == 0) {
        dispatchClient(message);
    }
}

void SessionEndpoint::onOverflow(SessionConnection *link)
{
    if (m_shuttingDown)
        return;
    const int index = link->index();
    // A peer that sends more than the limit without a whole message is dropped and logged on a
    // host.
    if (isHost() && index > 0) {
        emit systemLine(u"Player at Index " % QString::number(index) % u" sent more than "
                            % QString::number(m_maxReadBytes)
                            % u" bytes that are no message. dropped "
                            % link->socket().remoteHostIP(),
                        1, true);
        handleClosed(index);
    } else if (!isHost() && index == 0) {
        // On a client the link is reset before endByHost, which then ends the session once.
        link->reset();
        endByHost();
    }
}

void SessionEndpoint::onClosed(int index)
{
    if (m_shuttingDown)
        return;
    if (isHost()) {
        // A closed client connection on a host goes through the usual bookkeeping, so a player's
        // leave is announced.
        if (index > 0)
            handleClosed(index);
        return;
    }
    if (index == 0)
        endByHost();
}

void SessionEndpoint::onError(int index, int number, const QString &description)
{
    if (m_shuttingDown)
        return;
    const QString line
        = u"Winsock Error: " % description % LineBreak % u"Index=" % QString::number(index);
    if (isHost()) {
        if (index > 0) {
            // A connection's error is handled as its close, and the line is shown after that.
            handleClosed(index);
            emit systemLine(line, 1, true);
        } else {
            emit systemLine(line, 1, true);
            // An error on the listener ends no connection; the owner is told and decides.
            emit listenerFailed(number, description);
        }
        return;
    }
    if (index != 0)
        return;
    // On a client the link is reset and the phase is Ended before anyone hears of the error.
    m_links[0]->reset();
    m_phase = ClientPhase::Ended;
    const QPointer<SessionEndpoint> alive(this);
    emit systemLine(line, 1, true);
    if (alive)
        emit connectionFailed(number, description);
}

bool SessionEndpoint::sendChat(const QString &styledText)
{
    if (isHost()) {
        // A host with no other player has no one to send to and returns false.
        if (m_session->NumPlayers <= 1)
            return false;
        // The host's own line is not emitted here; only the others receive it.
        broadcast(chatMessage(m_session->MyIndex, styledText));
        return true;
    }
    if (m_phase != ClientPhase::InSession)
        return false;
    // The result tells whether the socket took the text.
    return m_links[0]->send(chatMessage(m_session->MyIndex, styledText));
}

void SessionEndpoint::sendChatTo(const QList<int> &slotList, const QString &styledText)
{
    if (slotList.isEmpty())
        return;
    if (isHost()) {
        // A host delivers the private line itself, with slot 0 as the sender.
        deliverPrivate(slotList, m_session->MyIndex, styledText);
        return;
    }
    if (m_phase == ClientPhase::InSession)
        sendOn(0, privateChatMessage(slotList, m_session->MyIndex, styledText));
}

void SessionEndpoint::sendDetails()
{
    if (isHost() || m_phase != ClientPhase::InSession)
        return;
    // Updates go only to the host and only after acceptance, as the full record of MyIndex.
    m_links[0]->send(playerDetailsMessage(PreparePlayerData(*m_players, m_session->MyIndex)));
}

int SessionEndpoint::CountPlayers() const
{
    // The global function of the same name, applied to this endpoint's players.
    return ::CountPlayers(*m_players);
}

bool SessionEndpoint::isHost() const
{
    return m_session->isHost;
}

QString SessionEndpoint::hostAddress() const
{
    if (isHost())
        return QString();
    return m_links[0]->socket().remoteHostIP();
}

quint16 SessionEndpoint::hostPort() const
{
    if (isHost())
        return 0;
    return m_links[0]->socket().remotePort();
}

StreamSocket *SessionEndpoint::socket(int index) const
{
    // Returns null for indices out of range.
    return index >= 0 && index < m_links.size() ? &m_links[index]->socket() : nullptr;
}

int SessionEndpoint::lastError() const
{
    // Errors of connection 0: the listener on a host, the link to the host on a client.
    return m_links[0]->socket().lastError();
}

QString SessionEndpoint::lastErrorText() const
{
    return m_links[0]->socket().lastErrorText();
}

void SessionEndpoint::CheckPlayerChanges(bool SaveCurrentList)
{
    if (SaveCurrentList) {
        // Every slot from 0 is saved, but the comparison below starts at 1, so the own host slot
        // is never announced.
        for (int slot = 0; slot < SlotCount; ++slot) {
            const SessionPlayers &player = m_players->at(slot);
            m_snapshot[std::size_t(slot)] = { player.IsActive, player.PlayerName };
        }
        return;
    }
    const QPointer<SessionEndpoint> alive(this);
    // An emitted line may destroy the endpoint, and the loop stops then.
    for (int slot = 1; slot < SlotCount && alive; ++slot) {
        const SnapshotEntry &before = m_snapshot[std::size_t(slot)];
        const SessionPlayers &now = m_players->at(slot);
        // For example, slot 3 inactive before and active as "X" now gives a join line and
        // playerJoined(3); a slot active under both names but with a different name gives a rename
        // line.
        if (before.active && now.IsActive && before.name != now.PlayerName) {
            emit systemLine(LineBreak + before.name + u" ^3has changed names to " + now.PlayerName,
                            1, true);
        } else if (!before.active && now.IsActive) {
            emit systemLine(LineBreak + now.PlayerName + u" ^3has joined the session.", 1, true);
            if (alive)
                emit playerJoined(slot);
        } else if (before.active && !now.IsActive) {
            emit systemLine(LineBreak + before.name + u" ^3has left the session.", 1, true);
        }
    }
}

void SessionEndpoint::setMaxReadBytes(int bytes)
{
    // At least one byte, and the new limit also goes to every existing connection.
    m_maxReadBytes = qMax(1, bytes);
    for (SessionConnection *link : std::as_const(m_links))
        link->setMaxBuffered(m_maxReadBytes);
}

void SessionEndpoint::setSettleInterval(int milliseconds)
{
    // The interval is applied to existing connections and to those added later; negative values
    // become 0.
    m_settleInterval = qMax(0, milliseconds);
    for (SessionConnection *link : std::as_const(m_links))
        link->setSettleInterval(m_settleInterval);
}

void SessionEndpoint::setAuthorisationInterval(int milliseconds)
{
    // At least 1 ms; it applies to timers started from now on, both for authorisation and for
    // refusals.
    m_interval = qMax(1, milliseconds);
}

void SessionEndpoint::setTransferIdleInterval(int milliseconds)
{
    // At least 1 ms; it is read when a connection becomes a transfer in requestFile.
    m_transferIdle = qMax(1, milliseconds);
}
