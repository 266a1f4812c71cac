/*
 * Lists a hosted session on one lobby over its own DatagramSocket. ConnectToLobby aims the socket
 * at the lobby and sends "reqhost", then waits with m_registering set. received() drops datagrams
 * from any other sender or state, parses the rest and dispatches them; "reqhostok" stores the
 * identifiers, switches reporting on and sends the details. The endpoint's timers call
 * SendSessionDetailsToLobby and CheckKA, and the keep-alive check, lobby notices, bad datagrams
 * and socket errors end the listing. The Advertise flag lives in the endpoint's session and
 * changes only through setReporting, which emits reportingChanged.
 */
#include "lobbyadvertiser.h"

#include "datagramsocket.h"
#include "mscodec.h"
#include "sessionendpoint.h"
#include "wiretext.h"

namespace {

// line() puts this in front of every system line, so each one starts on a new row.
const QString kCrLf = QStringLiteral("\r\n");
// Characters of an operator's message shown.
constexpr int MaxMessageLength = 512;

// How often the clock's minute changed between two times.
qint64 minuteBoundaries(const QDateTime &from, const QDateTime &to)
{
    // Floor division, so negative seconds fall into the minute before: -1 gives (-60)/60 = -1, not
    // 0.
    const auto minuteOf = [](const QDateTime &time) {
        const qint64 seconds = time.toSecsSinceEpoch();
        return seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    };
    // Example: 10:00:59 to 10:01:00 counts one change though a second passed; 10:01:00 to 10:01:59
    // counts none.
    return minuteOf(to) - minuteOf(from);
}

} // namespace

LobbyAdvertiser::LobbyAdvertiser(SessionEndpoint &endpoint, LobbyFinder find, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
    , m_find(std::move(find))
    , m_sUDP(new DatagramSocket(0, this))
{
    // Every datagram goes to received() together with its sender's address and port.
    connect(m_sUDP, &DatagramSocket::dataArrival, this,
            [this](int, const QByteArray &datagram, const QString &ip, quint16 port) {
                received(datagram, ip, port);
            });
    // A socket error ends the listing only while listed or waiting for "reqhostok"; at any other
    // time it is ignored.
    connect(m_sUDP, &DatagramSocket::error, this, [this](int, int, const QString &) {
        if (isReporting() || m_registering)
            failed();
    });
    // The endpoint decides when details are due and when the keep-alive is checked.
    connect(&m_endpoint, &SessionEndpoint::lobbyUpdateDue, this,
            &LobbyAdvertiser::SendSessionDetailsToLobby);
    connect(&m_endpoint, &SessionEndpoint::keepAliveCheckDue, this, &LobbyAdvertiser::CheckKA);
}

LobbyAdvertiser::~LobbyAdvertiser() = default;

void LobbyAdvertiser::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool LobbyAdvertiser::isReporting() const
{
    return m_endpoint.session().Advertise;
}

quint16 LobbyAdvertiser::localPort() const
{
    return m_sUDP->localPort();
}

void LobbyAdvertiser::line(const QString &text, int style)
{
    emit systemLine(kCrLf + text, style, true);
}

void LobbyAdvertiser::setReporting(bool reporting)
{
    // Once listed, the registration is over; a change is announced only when Advertise really
    // changes, so repeated calls stay silent.
    if (reporting)
        m_registering = false;
    if (m_endpoint.session().Advertise == reporting)
        return;
    m_endpoint.setAdvertise(reporting);
    emit reportingChanged(reporting);
}

void LobbyAdvertiser::StartLobbyReporting(bool sLog)
{
    Q_UNUSED(sLog)
    const qint16 uid = m_endpoint.session().LobbyUID;
    // A negative LobbyUID, or no finder, counts as no lobby chosen, and so does a lobby that is
    // not active.
    const std::optional<VLLobbies> lobby
        = uid >= 0 && m_find ? m_find(uid) : std::optional<VLLobbies>();
    if (!lobby || !lobby->Active) {
        line(QStringLiteral("No Master Server selected in server options to report to."), 1);
        return;
    }
    ConnectToLobby();
}

void LobbyAdvertiser::ConnectToLobby()
{
    const std::optional<VLLobbies> lobby
        = m_find ? m_find(m_endpoint.session().LobbyUID) : std::optional<VLLobbies>();
    if (!lobby)
        return;
    // A lobby given by a host name gives a null address here and fails at once.
    m_lobbyAddress = QHostAddress(lobby->IPAddress);
    m_lobbyPort = lobby->PortNumber;
    m_lobbyName = lobby->LobbyName;
    // A lobby known by a name only could never be heard: say so now rather
    // than wait for an answer.
    if (m_lobbyAddress.isNull() || m_lobbyPort == 0) {
        failed();
        return;
    }
    m_sUDP->setRemote(lobby->IPAddress, lobby->PortNumber);
    // A lost "reqhost" simply leaves the listing off.
    m_registering = m_sUDP->send(ms::datagram(ms::Command::ReqHost));
}

void LobbyAdvertiser::SendSessionDetailsToLobby()
{
    const VLSession &session = m_endpoint.session();
    // Sent under m_serverId, which stays empty until "reqhostok" sets it.
    ms::FullDetails details = ms::sessionFullDetails(session, m_endpoint.players(), m_serverId);
    // What a lobby keeps, so that the datagram always fits.
    details.serverName = ms::keptText(details.serverName, ms::cap::ServerName);
    details.serverHost = ms::keptText(details.serverHost, ms::cap::PlayerName);
    details.modTC = ms::keptText(details.modTC, ms::cap::ModOrMap);
    details.map = ms::keptText(details.map, ms::cap::ModOrMap);
    for (ms::PlayerEntry &player : details.players)
        player.name = ms::keptText(player.name, ms::cap::PlayerName);
    m_sUDP->send(ms::datagram(ms::Command::FullDetails, ms::fullDetailsArguments(details)));
}

void LobbyAdvertiser::StopLobbyReporting(bool sLog)
{
    if (!isReporting())
        return;
    // Advertise is cleared before "reqclose" goes out, so received() drops the lobby's later
    // datagrams.
    setReporting(false);
    m_sUDP->send(ms::datagram(ms::Command::ReqClose, { m_endpoint.session().MyUID }));
    if (sLog)
        line(QStringLiteral("Stopped reporting to a master server."), 1);
}

void LobbyAdvertiser::CheckKA()
{
    if (!isReporting())
        return;
    // The injected clock, if any, is used in place of the real time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QDateTime last = m_endpoint.session().LastKA;
    // Example: LastKA 10:00:30 and now 10:03:59 is three changes, so the listing stays; at
    // 10:04:00 it is four and the listing ends. An invalid LastKA ends it at once.
    if (last.isValid() && minuteBoundaries(last, now) <= 3)
        return;
    StopLobbyReporting(false);
    line(QStringLiteral("Stopped reporting to the master server due to a connection problem."), 1);
}

void LobbyAdvertiser::LobbyDisconnected(int Reason)
{
    m_registering = false;
    setReporting(false);
    // Any other reason clears the state without a line.
    if (Reason == ReasonDisconnect) {
        line(QStringLiteral("Master Server has stopped responding or has shutdown. Please "
                            "select another lobby."),
             1);
    } else if (Reason == ReasonNoActivity) {
        line(QStringLiteral("Master Server has disconnected you because of inactivity. Please "
                            "select another lobby."),
             1);
    }
}

void LobbyAdvertiser::failed()
{
    m_registering = false;
    setReporting(false);
    // m_lobbyName is the name from the last ConnectToLobby.
    line(u"Error communicating with ^4" + m_lobbyName
             + u"^1. Please select another Lobby to report to.",
         6);
}

void LobbyAdvertiser::received(const QByteArray &datagram, const QString &senderIP,
                               quint16 senderPort)
{
    // Port 0 means no "reqhost" has gone out yet; tolerant comparison lets an IPv4 address match
    // its IPv6-mapped form.
    if (m_lobbyPort == 0 || senderPort != m_lobbyPort
        || !QHostAddress(senderIP).isEqual(m_lobbyAddress, QHostAddress::TolerantConversion))
        return;
    // A lobby the session is not listed on, nor asking to be, has nothing to
    // say to it.
    if (datagram.isEmpty() || (!m_registering && !isReporting()))
        return;
    // Another party's datagram is dropped without a word.
    const QByteArray security = wire::toBytes(ms::SecurityText.toString());
    // The prefix is checked on the raw bytes before any parsing.
    if (!datagram.startsWith(security))
        return;
    const ms::Received parsed = ms::parse(datagram, Qt::CaseSensitive);
    // A datagram with the right prefix that does not parse ends the listing.
    if (!parsed.ok()) {
        failed();
        return;
    }
    switch (parsed.command) {
    case ms::Command::ReqHostOk:
        reqHostOk(parsed.fields);
        break;
    case ms::Command::Resend:
        // Only a resend of "fulldetails" is answered.
        if (parsed.field(2) == u"fulldetails")
            SendSessionDetailsToLobby();
        break;
    case ms::Command::MsMsg:
        // The operator's message is cut to 512 characters.
        if (!parsed.field(2).isEmpty())
            emit lobbyMessage(ms::keptText(parsed.field(2), MaxMessageLength));
        break;
    case ms::Command::Disconnect:
        LobbyDisconnected(ReasonDisconnect);
        break;
    case ms::Command::NoActivity:
        LobbyDisconnected(ReasonNoActivity);
        break;
    case ms::Command::Ka:
        // The probe is answered with MyUID, and its time becomes the LastKA that CheckKA measures
        // from.
        m_sUDP->send(ms::datagram(ms::Command::Ka, { m_endpoint.session().MyUID }));
        m_endpoint.setLastKA(m_clock ? m_clock() : QDateTime::currentDateTime());
        break;
    default:
        break;
    }
}

void LobbyAdvertiser::reqHostOk(const QStringList &fields)
{
    // Field 2 is the identifier and field 3 the lobby number, which must pass ms::number with
    // 32767 as its limit.
    const QString uid = fields.value(2);
    const std::optional<int> lobby = ms::number(fields.value(3), 32767);
    // The fields are checked before the state, so a malformed answer fails even when none was
    // awaited.
    if (uid.isEmpty() || !lobby) {
        failed();
        return;
    }
    // Only the answer to our own "reqhost" lists the session: after a stop
    // the lobby cannot list it again on its own.
    if (isReporting() || !m_registering)
        return;
    // The identifier, kept to 64 characters, becomes MyUID and also the id "fulldetails" goes
    // under.
    m_endpoint.setMyUID(ms::keptText(uid, 64));
    m_serverId = m_endpoint.session().MyUID;
    // The lobby's number becomes LobbyUID, which later lookups through the finder use.
    m_endpoint.setLobbyUID(qint16(*lobby));
    // The keep-alive check counts from the registration: a lobby that has
    // not probed yet is not silent.
    m_endpoint.setLastKA(m_clock ? m_clock() : QDateTime::currentDateTime());
    setReporting(true);
    SendSessionDetailsToLobby();
    // The name of the lobby under its new number if the finder knows it, else the one from
    // ConnectToLobby.
    const std::optional<VLLobbies> record = m_find ? m_find(*lobby) : std::optional<VLLobbies>();
    const QString name = record ? record->LobbyName : m_lobbyName;
    line(u"Server now reporting to ^4" + name, 1);
}
