/*
 * Runs the master server: a UDP socket takes datagrams from game servers and listing clients, a
 * slot registry records hosted servers, a subscriber list gets their listings, and the service
 * registers itself with a web directory. Datagrams go from received() to handle() and then to one
 * handler per command, which updates slots and pushes listings or removals to subscribers. Every
 * directory request counts the service as busy through begin() and end() until its answer arrives.
 * When the count reaches zero, whenIdle() callbacks run and idle is emitted. While a start waits
 * on the directory, incoming datagrams are held back and replayed only if the start succeeds.
 */
#include "masterservice.h"

#include "addresshelpers.h"
#include "datagramsocket.h"
#include "directoryreporter.h"

namespace {

// Datagrams kept back while the directory answers a start.
constexpr int MaxDeferred = 1024;

// Joins the address, a colon and the decimal port, as used in every log line about a peer.
QString endpoint(const QString &ip, quint16 port)
{
    return ip + u':' + QString::number(port);
}

// How often the clock's minute changed between two times.
qint64 minuteBoundaries(const QDateTime &from, const QDateTime &to)
{
    // An invalid start time, such as a server never heard from, counts as endlessly many
    // boundaries, so CheckKA drops it on its next pass.
    if (!from.isValid())
        return std::numeric_limits<qint64>::max();
    const auto minuteOf = [](const QDateTime &time) {
        const qint64 seconds = time.toSecsSinceEpoch();
        // Floors toward negative infinity so times before the epoch still land in the right
        // minute: -1 second gives (-1 - 59) / 60 = -1, not 0.
        return seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    };
    // Counts minute crossings, not elapsed time: 12:00:59 to 12:01:00 gives 1. With CheckKA's
    // limit of more than 3, a silent server goes after somewhere between just over three and four
    // minutes, depending on the second it was last heard.
    return minuteOf(to) - minuteOf(from);
}

} // namespace

MasterService::MasterService(QObject *parent)
    : QObject(parent)
    , m_msNet(new DatagramSocket(0, this))
    , m_reporter(new DirectoryReporter(this))
{
    // Registration lets LogLine travel through queued signal connections as well as direct ones.
    qRegisterMetaType<LogLine>();
    // The socket's int argument is dropped, so handlers see only bytes, address and port.
    connect(m_msNet, &DatagramSocket::dataArrival, this,
            [this](int, const QByteArray &bytes, const QString &ip, quint16 port) {
                received(bytes, ip, port);
            });
    connect(
        m_msNet, &DatagramSocket::error, this,
        [this](int, int number, const QString &description) { socketError(number, description); });
}

MasterService::~MasterService() = default;

void MasterService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime MasterService::now() const
{
    // An injected clock, when set, drives every timestamp here: log lines, keep-alives,
    // reservations and subscriptions.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

quint16 MasterService::boundPort() const
{
    return m_msNet->localPort();
}

void MasterService::AppendLog(const QString &TextData, int style, bool ShowTime)
{
    // Each line is stamped with now(), so a test clock also controls log times.
    emit logged(LogLine { mslog::oneLine(TextData), style, ShowTime, now() });
}

// ---- Busy and idle ----------------------------------------------------------

void MasterService::begin()
{
    // Must be matched by exactly one end(); nested operations stack.
    ++m_busy;
}

void MasterService::end()
{
    // Returns while other operations are still running. The m_busy > 0 guard stops an unmatched
    // end() from driving the count negative.
    if (m_busy > 0 && --m_busy > 0)
        return;
    // The list is taken out before running, so a callback that calls whenIdle() again or starts
    // new work appends to a fresh list.
    const QList<std::function<void()>> waiting = std::exchange(m_whenIdle, {});
    for (const auto &then : waiting)
        then();
    // A callback may have begun new work, so idle is emitted only if nothing did.
    if (!isBusy())
        emit idle();
}

void MasterService::whenIdle(std::function<void()> then)
{
    if (!isBusy())
        then();
    else
        m_whenIdle.append(std::move(then));
}

void MasterService::requestDirectory(const QString &query,
                                     std::function<void(const QString &)> answer)
{
    // The answer runs before end(), so work it starts (such as a retry) begins before the count
    // can reach zero, and no idle is emitted in between.
    begin();
    m_reporter->request(query, [this, answer = std::move(answer)](const QString &text) {
        answer(text);
        end();
    });
}

// ---- Socket -----------------------------------------------------------------

bool MasterService::StartMSNet()
{
    // Closing first lets a restart bind again on a possibly changed address or port.
    CloseMSNet();
    return m_msNet->bind(m_bindAddress, quint16(m_listenPort));
}

void MasterService::CloseMSNet()
{
    m_msNet->close();
}

void MasterService::SendData(const QByteArray &datagram, const QString &ip, quint16 port)
{
    // Sends are dropped silently while no socket is bound.
    if (m_msNet->isBound())
        m_msNet->sendTo(datagram, QHostAddress(ip), port);
}

void MasterService::socketError(int number, const QString &description)
{
    AppendLog(QStringLiteral("Winsock error occured:-"), 4, true);
    AppendLog(description + u". Error#: " + QString::number(number), 5, false);
    // The socket stays open: an error a peer can provoke (an unreachable
    // port answering a probe) must not silence the whole service.
}

// ---- Receiving --------------------------------------------------------------

void MasterService::received(const QByteArray &bytes, const QString &ip, quint16 port)
{
    // During a start, at most MaxDeferred datagrams wait; any beyond that are discarded without a
    // log line.
    if (m_starting) {
        if (m_deferred.size() < MaxDeferred)
            m_deferred.append({ bytes, ip, port });
        return;
    }
    handle(bytes, ip, port);
}

void MasterService::handle(const QByteArray &bytes, const QString &ip, quint16 port)
{
    // Commands match case-insensitively. An empty datagram is ignored silently, a malformed one is
    // logged as corrupted (kind 2), and an unknown command is logged as unknown (kind 1).
    const ms::Received datagram = ms::parse(bytes, Qt::CaseInsensitive);
    if (datagram.status == ms::Status::Empty)
        return;
    if (!datagram.ok()) {
        UnknownPacket(2, ip, port);
        return;
    }
    switch (datagram.command) {
    case ms::Command::ReqHost:
        reqHost(ip, port);
        break;
    case ms::Command::FullDetails:
        fullDetails(datagram, ip, port);
        break;
    case ms::Command::Ka: {
        const int slot = m_slots.findElement(datagram.field(2));
        // A keep-alive refreshes LastKA only when it names a uid and comes from the address that
        // holds that slot.
        if (!datagram.field(2).isEmpty() && m_slots.isOwner(slot, ip))
            m_slots.setLastKA(slot, now());
        break;
    }
    case ms::Command::ReqClose:
        reqClose(datagram, ip, port, false);
        break;
    case ms::Command::ReqRemove:
        reqClose(datagram, ip, port, true);
        break;
    case ms::Command::ReqList:
        reqList(ip, port);
        break;
    case ms::Command::ReqDetails:
        // Accepted so it is not logged as unknown, but nothing is answered.
        break;
    default:
        UnknownPacket(1, ip, port);
        break;
    }
}

void MasterService::reqHost(const QString &ip, quint16 port)
{
    const QDateTime time = now();
    const QString from = u"^4" + endpoint(ip, port);
    // The per-address cap is checked before any free slot is looked for, so a full address is
    // refused even when slots remain.
    if (m_slots.countOwnedBy(ip, time) >= ServerSlots::MaxPerAddress) {
        AppendLog(from + u"^1 refused: this address already holds "
                      + QString::number(ServerSlots::MaxPerAddress) + u" servers.",
                  6, true);
        return;
    }
    const int slot = m_slots.findFreeSlot(time);
    if (slot < 0) {
        AppendLog(from + u"^1 refused: every server slot is in use.", 6, true);
        return;
    }
    // The uid joins the lobby id and slot index, e.g. lobby 42 and slot 3 give "42-3". The slot is
    // reserved for this address, which must then send fulldetails with that uid.
    const QString uid = QString::number(m_myLobbyId) + u'-' + QString::number(slot);
    m_slots.hold(slot, uid, QString::number(m_myLobbyId), ip, time);
    SendData(ms::datagram(ms::Command::ReqHostOk, { uid, QString::number(m_myLobbyId) }), ip, port);
    AppendLog(from + u"^1 authorising...", 6, true);
}

void MasterService::fullDetails(const ms::Received &datagram, const QString &ip, quint16 port)
{
    const std::optional<ms::FullDetails> details = ms::parseFullDetails(datagram.fields);
    if (!details) {
        // Details that fail to parse draw a resend request instead of a log line.
        SendData(ms::datagram(ms::Command::Resend, { QStringLiteral("fulldetails") }), ip, port);
        return;
    }
    // Details for no slot, or for a slot another address holds, change
    // nothing and are not worth a line each: a peer can send them at will.
    const int slot = m_slots.findElement(details->uid);
    if (slot < 0 || !m_slots.isOwner(slot, ip))
        return;
    // fill() reports whether the slot was already active, so the count changes only when a server
    // first appears; the listing goes out to subscribers either way.
    const bool wasActive = m_slots.fill(slot, *details, ip, port, now());
    if (!wasActive)
        UpdateServerCount();
    AppendLog(u"^4" + endpoint(ip, port)
                  + (wasActive ? u"^1 details updated. Sending out updates." : u"^1 added."),
              6, true);
    SendOutUpdates(slot);
}

void MasterService::reqClose(const ms::Received &datagram, const QString &ip, quint16 port,
                             bool byRemove)
{
    const QString uid = datagram.field(2);
    // A close needs a uid. A remove for a slot that exists but is inactive ends quietly at the
    // next check, without a log line.
    if (!byRemove && uid.isEmpty())
        return;
    int slot = m_slots.findElement(uid);
    if (byRemove && slot >= 0 && !m_slots.at(slot).IsActive)
        return;
    // Only the address that holds a server may close it; from anywhere
    // else it is a name that holds nothing here.
    if (slot >= 0 && !m_slots.isOwner(slot, ip))
        slot = -1;
    // A close updates the count before the Remove datagram goes out, while a remove updates it
    // only after its log line.
    if (slot >= 0) {
        m_slots.release(slot, true);
        if (!byRemove)
            UpdateServerCount();
        SendToAll(ms::datagram(ms::Command::Remove, { m_slots.at(slot).UID }));
    } else if (!byRemove) {
        UpdateServerCount();
    }
    AppendLog(u"^4" + endpoint(ip, port) + (byRemove ? u"^1 disconnected." : u"^1 dropped."), 6,
              true);
    if (byRemove)
        UpdateServerCount();
}

void MasterService::reqList(const QString &ip, quint16 port)
{
    // Asked again within a few seconds, the address only stays subscribed:
    // a small datagram must not draw the whole list over and over.
    if (!m_subscribers.heard(ip, port, now()))
        return;
    // -1 asks for every active slot.
    SendServerList(ip, port, -1);
    AppendLog(u"Sent server list to ^4" + endpoint(ip, port) + u'.', 6, true);
}

void MasterService::UnknownPacket(int kind, const QString &ip, quint16 port)
{
    if (kind == 1)
        AppendLog(u"Unknown packet received from ^4" + endpoint(ip, port) + u'.', 6, true);
    else
        AppendLog(u"Packet received from ^4" + endpoint(ip, port) + u"^1 is corrupted.", 6, true);
}

// ---- Sending ----------------------------------------------------------------

void MasterService::SendServerList(const QString &ip, quint16 port, int slot)
{
    if (!m_msNet->isBound())
        return;
    const QHostAddress address(ip);
    // Inactive slots are skipped, and each listing travels as its own datagram.
    const auto sendSlot = [&](int s) {
        if (m_slots.at(s).IsActive)
            m_msNet->sendTo(m_slots.listing(s), address, port);
    };
    // A single out-of-range slot sends nothing.
    if (slot >= 0) {
        if (m_slots.isSlot(slot))
            sendSlot(slot);
        return;
    }
    for (int s = 0; s < m_slots.size(); ++s)
        sendSlot(s);
}

void MasterService::SendOutUpdates(int slot)
{
    if (!m_msNet->isBound() || !m_slots.isSlot(slot) || !m_slots.at(slot).IsActive)
        return;
    for (const Subscribers::Entry &e : m_subscribers.entries()) {
        // Entries with an empty endpoint are skipped.
        if (!e.endpoint.isEmpty())
            m_msNet->sendTo(m_slots.listing(slot), e.address, e.port);
    }
}

void MasterService::SendToAll(const QByteArray &datagram)
{
    if (!m_msNet->isBound())
        return;
    for (const Subscribers::Entry &e : m_subscribers.entries()) {
        if (!e.endpoint.isEmpty())
            m_msNet->sendTo(datagram, e.address, e.port);
    }
}

void MasterService::sendToActive(const QByteArray &datagram)
{
    // Targets each active server at the address and port recorded from its details.
    for (int s = 0; s < m_slots.size(); ++s) {
        const ms::MasterServer &record = m_slots.at(s);
        if (record.IsActive)
            SendData(datagram, record.IPAddress, record.PortNumber);
    }
}

void MasterService::SendKeepAlivePacket()
{
    sendToActive(ms::datagram(ms::Command::Ka));
}

void MasterService::DisconnectAll()
{
    // Active servers are told to disconnect first; then every subscriber learns that this lobby
    // ended.
    sendToActive(ms::datagram(ms::Command::Disconnect));
    SendToAll(ms::datagram(ms::Command::MsEnded, { QString::number(m_myLobbyId) }));
}

// ---- Registry ---------------------------------------------------------------

int MasterService::UpdateServerCount()
{
    const int count = m_slots.activeCount();
    // Listeners get the number of active slots after each change.
    emit serverCountChanged(count);
    return count;
}

void MasterService::CheckKA()
{
    const QDateTime time = now();
    for (int s = 0; s < m_slots.size(); ++s) {
        const ms::MasterServer &record = m_slots.at(s);
        // Only active servers with more than three minute crossings since their last keep-alive
        // are dropped.
        if (!record.IsActive || minuteBoundaries(record.LastKA, time) <= 3)
            continue;
        // The server is told about the inactivity before its slot is released.
        SendData(ms::datagram(ms::Command::NoActivity), record.IPAddress, record.PortNumber);
        m_slots.release(s, true);
        AppendLog(u"Server ^4" + endpoint(record.IPAddress, record.PortNumber)
                      + u"^1 removed due to inactivity.",
                  6, true);
        UpdateServerCount();
        SendToAll(ms::datagram(ms::Command::Remove, { record.UID }));
    }
}

void MasterService::dropServer(int slot)
{
    const ms::MasterServer &record = m_slots.at(slot);
    AppendLog(u"Server ^4" + endpoint(record.IPAddress, record.PortNumber) + u"^1 removed.", 6,
              true);
    m_slots.release(slot, false);
    SendToAll(ms::datagram(ms::Command::Remove, { record.UID }));
}

void MasterService::removeServer(int slot)
{
    if (!m_slots.isSlot(slot))
        return;
    dropServer(slot);
    UpdateServerCount();
}

void MasterService::removeAll()
{
    for (int s = 0; s < m_slots.size(); ++s) {
        if (m_slots.at(s).IsActive)
            dropServer(s);
    }
    // The active slots are dropped one by one, each with its Remove datagram, before the whole
    // registry is reset.
    m_slots.reset();
    UpdateServerCount();
}

bool MasterService::sendMessage(int slot, const QString &text)
{
    // Returns false for an out-of-range or inactive slot and sends nothing.
    if (!m_slots.isSlot(slot) || !m_slots.at(slot).IsActive)
        return false;
    const ms::MasterServer &record = m_slots.at(slot);
    SendData(ms::datagram(ms::Command::MsMsg, { text }), record.IPAddress, record.PortNumber);
    return true;
}

// ---- The service's life -----------------------------------------------------

void MasterService::StartService(Done done)
{
    // The wrapper lets callers pass an empty Done.
    const auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    // An already-running service reports success without asking the directory.
    if (m_running) {
        finish(true);
        return;
    }
    if (m_masterName.isEmpty()) {
        AppendLog(
            QStringLiteral(
                "Your server name cannot be blank. Please specify using: ^9servername <name>."),
            6, false);
        finish(false);
        return;
    }
    // An invalid port is replaced with DefaultPort, and the start goes on.
    if (!ValidatePort(QString::number(m_listenPort))) {
        m_listenPort = DefaultPort;
        AppendLog(QStringLiteral("Port number is not valid. Using default 7999 (UDP)."), 6, true);
    }
    // A service that cannot be reached must not be listed as started.
    if (!m_masterIp.isEmpty() && !ValidateIP(m_masterIp)) {
        AppendLog(u"Your IP Address ^4" + m_masterIp
                      + u"^1 is not a valid address. Please specify using: ^9ipaddress <address>.",
                  6, true);
        finish(false);
        return;
    }
    // The socket is bound before the directory is asked, which is why datagrams arriving meanwhile
    // must be held back.
    if (!StartMSNet()) {
        AppendLog(u"Unable to listen on port ^4" + QString::number(m_listenPort) + u"^1 (UDP): "
                      + m_msNet->lastErrorText(),
                  6, true);
        finish(false);
        return;
    }
    AppendLog(QStringLiteral("Communicating with VE.zuz..."), 1, true);
    // Both are undone in the directory callback, whichever way it ends.
    m_starting = true;
    begin();
    ReportToMS(1, [this, finish](bool ok) {
        m_starting = false;
        // Held datagrams are taken out either way; after a failure they are discarded along with
        // the closed socket.
        QList<Deferred> deferred = std::exchange(m_deferred, {});
        if (ok) {
            AppendLog(QStringLiteral("Master Server Service Started."), 6, true);
            m_running = true;
            m_registered = true;
            emit runningChanged(true);
            // Replayed in arrival order, once m_running is set.
            for (const Deferred &d : std::as_const(deferred))
                handle(d.bytes, d.ip, d.port);
        } else {
            m_registered = false;
            CloseMSNet();
            AppendLog(QStringLiteral("Unable to start service. Cannot communicate with VE.zuz."), 1,
                      true);
        }
        // done runs before end(), so its follow-up work keeps the service busy without an idle in
        // between.
        finish(ok);
        end();
    });
}

void MasterService::StopService(Done done)
{
    const auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!m_running) {
        finish(true);
        return;
    }
    // Servers and subscribers are told while the socket is still bound; only then are the slots
    // cleared and the socket closed.
    DisconnectAll();
    m_slots.reset();
    UpdateServerCount();
    CloseMSNet();
    AppendLog(QStringLiteral("Master Server Service Stopped."), 6, true);
    begin();
    ReportToMS(3, [this, finish](bool ok) {
        AppendLog(ok ? QStringLiteral("Successfully informed VE.zuz.")
                     : QStringLiteral("Unable to inform VE.zuz. Entry will timeout in 5 minutes."),
                  1, true);
        // The service counts as stopped once the directory answers, whether or not it said OK, so
        // a stop always reports success.
        m_registered = false;
        m_running = false;
        emit runningChanged(false);
        finish(true);
        end();
    });
}

void MasterService::ToggleService(Done done)
{
    const auto then = [this, done](bool ok) {
        // Carries the running state after the start or stop has finished.
        emit toggled(m_running);
        if (done)
            done(ok);
    };
    if (m_running)
        StopService(then);
    else
        StartService(then);
}

// ---- The web directory ------------------------------------------------------

void MasterService::ReportToMS(int mode, Done done)
{
    // Once a lobby id is held, a create or an update becomes a reuse (mode 4); only destroy (3)
    // keeps its mode. So mode 1 with id 42 sends an update for 42.
    if (m_myLobbyId > 0 && mode != 3)
        mode = 4;
    const directory::LobbyDetails details { m_masterName, m_masterIp, m_listenPort };
    switch (mode) {
    case 1:
        requestDirectory(directory::createQuery(details), [this, done](const QString &answer) {
            const int id = directory::lobbyIdOf(answer);
            // Only a positive id counts as success and is kept as the lobby id.
            if (id > 0)
                m_myLobbyId = id;
            done(id > 0);
        });
        return;
    case 2:
        if (!m_registered) {
            // A name or address set before the first registration is kept.
            done(true);
            return;
        }
        requestDirectory(
            directory::updateQuery(m_myLobbyId, details), [this, done](const QString &answer) {
                // Only an exact "OK" counts.
                const bool ok = answer == u"OK";
                if (!ok)
                    AppendLog(QStringLiteral("Unable to send updated details to VE.zuz."), 1, true);
                done(ok);
            });
        return;
    case 3:
        requestDirectory(directory::destroyQuery(m_myLobbyId),
                         [done](const QString &answer) { done(answer == u"OK"); });
        return;
    case 4:
        requestDirectory(directory::updateQuery(m_myLobbyId, details),
                         [this, done](const QString &answer) {
                             if (answer == u"OK") {
                                 done(true);
                                 return;
                             }
                             AppendLog(QStringLiteral("Unable to reuse entry slot on VE.zuz. "
                                                      "Trying new entry..."),
                                       1, true);
                             // After a failed reuse the id is forgotten and a new entry is
                             // created. The nested request begins before the outer one ends, so
                             // the service stays busy throughout.
                             m_myLobbyId = 0;
                             ReportToMS(1, done);
                         });
        return;
    default:
        // Unknown modes fail at once without any request.
        done(false);
        return;
    }
}

void MasterService::SendHeartBeat(Done done)
{
    if (!m_running) {
        AppendLog(QStringLiteral("Unable to send heartbeat whilst service isn't running."), 1,
                  false);
        if (done)
            done(false);
        return;
    }
    // This extra begin() keeps the service busy through a possible restart in CheckHeartBeat;
    // finish() ends it.
    begin();
    requestDirectory(directory::heartbeatQuery(m_myLobbyId), [this, done](const QString &answer) {
        const auto finish = [this, done](bool ok) {
            if (done)
                done(ok);
            end();
        };
        if (answer == u"OK") {
            m_heartbeatFailures = 0;
            finish(true);
            return;
        }
        // Consecutive failures are counted, capped at 255; any OK resets the count to zero.
        m_heartbeatFailures = std::min(m_heartbeatFailures + 1, 255);
        AppendLog(QStringLiteral("Unable to send heartbeat to VE.zuz."), 1, true);
        CheckHeartBeat([finish](bool) { finish(false); });
    });
}

void MasterService::CheckHeartBeat(Done done)
{
    // Up to MaxHeartbeatFailures failures are tolerated; one more triggers a restart.
    if (m_heartbeatFailures <= MaxHeartbeatFailures) {
        done(true);
        return;
    }
    // StopService calls done only after its directory answer, so the new start follows it. The
    // counter is reset whatever the start's result.
    StopService([this, done](bool) {
        StartService([this, done](bool ok) {
            m_heartbeatFailures = 0;
            done(ok);
        });
    });
}
