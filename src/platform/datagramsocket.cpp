/*
 * Wraps a QUdpSocket as one indexed member of a socket array, passing each received datagram and
 * each asynchronous error on as signals that carry the index. Operations report failure through
 * their bool result and lastError. While an operation runs, m_inOperation makes the socket's error
 * handler only record the error instead of also emitting error(). Sending binds on demand. A
 * remote given as a host name starts a QHostInfo lookup, and send() queues datagrams in that
 * lookup's entry until resolved() writes them to the first IPv4 address or reports the failure.
 */
#include "datagramsocket.h"

#include "streamsocket.h"
#include "wiretext.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QScopedValueRollback>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>

namespace {

// Some systems default to buffers of a few KiB, which would drop the larger
// datagrams of a lobby's reply; this leaves room for a burst of them.
constexpr int MinBufferBytes = 256 * 1024;
// The most one IPv4 datagram can carry.
constexpr qsizetype MaxDatagramBytes = 65507;
// Datagrams handled per read notification, so that a flood cannot keep the
// event loop from the rest of the program; the remainder is read next turn.
constexpr int DatagramsPerTurn = 64;
// Datagrams that may wait for one host name to resolve.
constexpr int MaxWaitingDatagrams = 64;

} // namespace

DatagramSocket::DatagramSocket(int index, QObject *parent)
    : QObject(parent)
    , m_index(index)
{
    createSocket();
}

// A socket reports only the first error it meets, so one whose bind failed
// is replaced rather than reused.
void DatagramSocket::createSocket()
{
    if (m_socket)
        m_socket->deleteLater();
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QIODevice::readyRead, this, &DatagramSocket::readDatagrams);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) {
                // The error is recorded before anything is emitted, so a failed operation's result
                // and an error event carry the same number and text.
                fail(sockets::errorNumber(e), m_socket->errorString());
                // A failing operation reports through its result, not a second time as an event.
                if (!m_inOperation)
                    emit error(m_index, m_lastError, m_lastErrorText);
            });
}

bool DatagramSocket::bind(const QHostAddress &address, quint16 port)
{
    if (isBound())
        return fail(sockets::AlreadyInUse, tr("The socket is already bound."));
    // QScopedValueRollback restores the flag on every return, so errors raised inside
    // m_socket->bind reach the caller only through the false result.
    const QScopedValueRollback guard(m_inOperation, true);
    // Not shared: a second program on the same port must fail here rather
    // than silently take a share of the datagrams.
    if (!m_socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        fail(sockets::errorNumber(m_socket->error()), m_socket->errorString());
        // The replacement starts with no recorded error, so the next bind can succeed on it.
        createSocket();
        return false;
    }
    // Only raised, never lowered: a system default already above MinBufferBytes is left as it is.
    if (m_socket->socketOption(QAbstractSocket::SendBufferSizeSocketOption).toInt()
        < MinBufferBytes)
        m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, MinBufferBytes);
    applyReceiveBuffer();
    return true;
}

void DatagramSocket::setReceiveBufferSize(int bytes)
{
    // Kept so that applyReceiveBuffer asks for it again at each later bind.
    m_receiveBuffer = bytes;
    if (isBound())
        applyReceiveBuffer();
}

void DatagramSocket::applyReceiveBuffer()
{
    // Never below MinBufferBytes: a request for 64 KiB still asks for 256 KiB, while a request for
    // 1 MiB asks for 1 MiB.
    const int wanted = std::max(MinBufferBytes, m_receiveBuffer);
    if (m_socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() < wanted)
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, wanted);
}

bool DatagramSocket::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

void DatagramSocket::setRemote(const QString &host, quint16 port)
{
    // Clearing the target and current lookup first means an empty host leaves no remote, so send()
    // fails until a new one is set. Earlier lookups stay in m_lookups and still deliver the
    // datagrams queued for them.
    m_target.clear();
    m_targetPort = port;
    m_currentLookup = -1;
    const QString name = host.trimmed();
    if (name.isEmpty())
        return;
    // A literal address needs no lookup and takes effect at once.
    if (QHostAddress literal; literal.setAddress(name)) {
        m_target = literal;
        return;
    }
    Lookup lookup;
    lookup.port = port;
    // The id ties the reply in resolved() to this entry. Each entry keeps its own port, so
    // datagrams queued before a later setRemote still go to the port they were queued for.
    lookup.id
        = QHostInfo::lookupHost(name, this, [this](const QHostInfo &info) { resolved(info); });
    m_currentLookup = lookup.id;
    m_lookups.append(lookup);
}

bool DatagramSocket::send(const QByteArray &datagram)
{
    if (!isBound() && !bind())
        return false;
    // While the current name resolves, the datagram is queued and counts as sent; at most
    // MaxWaitingDatagrams wait for one name.
    if (m_currentLookup != -1) {
        for (Lookup &lookup : m_lookups) {
            if (lookup.id != m_currentLookup)
                continue;
            if (lookup.datagrams.size() >= MaxWaitingDatagrams)
                return fail(sockets::NoBuffers,
                            tr("Too many datagrams are waiting for the host name."));
            lookup.datagrams.append(datagram);
            return true;
        }
    }
    // m_target is null when no remote is set, when the host was empty, or when the current name's
    // lookup failed.
    if (m_target.isNull() || m_targetPort == 0)
        return fail(sockets::AddressNotAvailable, tr("No remote host is set."));
    return write(datagram, m_target, m_targetPort);
}

bool DatagramSocket::send(const QString &text)
{
    return send(wire::toBytes(text));
}

bool DatagramSocket::sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    if (!isBound() && !bind())
        return false;
    if (address.isNull() || port == 0)
        return fail(sockets::AddressNotAvailable, tr("No remote host is set."));
    return write(datagram, address, port);
}

QString DatagramSocket::localIP() const
{
    return isBound() ? sockets::addressText(m_socket->localAddress()) : QString();
}

quint16 DatagramSocket::localPort() const
{
    return isBound() ? m_socket->localPort() : 0;
}

void DatagramSocket::close()
{
    // The queues are emptied but the lookups stay listed, so a later reply for the current name
    // still sets m_target.
    for (Lookup &lookup : m_lookups)
        lookup.datagrams.clear();
    m_socket->close();
}

void DatagramSocket::readDatagrams()
{
    // isBound is checked on each pass, so the loop stops when a dataArrival handler closes the
    // socket.
    for (int n = 0; n < DatagramsPerTurn && isBound() && m_socket->hasPendingDatagrams(); ++n) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        // senderPort() is -1 when the port is unknown; it is clamped to 0 before the cast to
        // quint16.
        emit dataArrival(m_index, datagram.data(), sockets::addressText(datagram.senderAddress()),
                         quint16(std::max(datagram.senderPort(), 0)));
    }
}

void DatagramSocket::resolved(const QHostInfo &info)
{
    const auto found = std::find_if(m_lookups.begin(), m_lookups.end(),
                                    [&info](const Lookup &l) { return l.id == info.lookupId(); });
    if (found == m_lookups.end())
        return;
    // Copied before erasing, so its queued datagrams outlive the removal from m_lookups.
    const Lookup lookup = *found;
    m_lookups.erase(found);
    // Only the lookup started by the latest setRemote changes m_target; an older one only sends
    // its own queue.
    const bool current = lookup.id == m_currentLookup;
    if (current)
        m_currentLookup = -1;

    const QList<QHostAddress> addresses = info.addresses();
    const auto ipv4 = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress &a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    // A name with only IPv6 addresses fails like an unknown one. Its queued datagrams are dropped
    // with the erased entry.
    if (info.error() != QHostInfo::NoError || ipv4 == addresses.cend()) {
        fail(sockets::HostNotFound,
             info.error() != QHostInfo::NoError ? info.errorString()
                                                : tr("The host name has no IPv4 address."));
        emit error(m_index, m_lastError, m_lastErrorText);
        return;
    }
    if (current)
        m_target = *ipv4;
    // The first failed write stops the loop, and the rest of the queue is dropped with a single
    // error event.
    for (const QByteArray &datagram : lookup.datagrams) {
        if (!write(datagram, *ipv4, lookup.port)) {
            emit error(m_index, m_lastError, m_lastErrorText);
            return;
        }
    }
}

bool DatagramSocket::write(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    // Checked before the socket is used, so an oversized datagram always fails with
    // MessageTooLong.
    if (datagram.size() > MaxDatagramBytes)
        return fail(sockets::MessageTooLong, tr("The datagram is too large to send."));
    const QScopedValueRollback guard(m_inOperation, true);
    // A short write or -1 both count as failure.
    if (m_socket->writeDatagram(datagram, address, port) != datagram.size())
        return fail(sockets::errorNumber(m_socket->error()), m_socket->errorString());
    return true;
}

bool DatagramSocket::fail(int number, const QString &description)
{
    // Always returns false, so callers can write return fail(...) directly.
    m_lastError = number;
    m_lastErrorText = description;
    return false;
}
