#pragma once

// A lobby (master server) the test speaks for: a UDP socket on 127.0.0.1,
// on a port a lobby may have (20000 to 32767), that records what sessions
// and browsers send it and answers the last one that spoke. For tests that
// link the lobby datagram codec.

#include "mscodec.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTest>
#include <QUdpSocket>

namespace testsupport {

class FakeLobby
{
public:
    FakeLobby()
    {
        for (int attempt = 0; attempt < 200 && m_socket.state() != QAbstractSocket::BoundState;
             ++attempt) {
            const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32768));
            m_socket.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress);
        }
    }

    [[nodiscard]] quint16 port() const { return m_socket.localPort(); }
    [[nodiscard]] QString endpoint() const
    {
        return QStringLiteral("127.0.0.1:") + QString::number(port());
    }
    // The port of the last party that spoke to the lobby.
    [[nodiscard]] quint16 peerPort() const { return m_peer; }

    // "command argument" (or only the command) of every datagram that came
    // while the event loop ran for waitMs.
    QStringList received(int waitMs = 300)
    {
        QStringList words;
        QElapsedTimer timer;
        timer.start();
        do {
            QTest::qWait(10);
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_socket.receiveDatagram();
                m_peer = quint16(datagram.senderPort());
                const ms::Received parsed = ms::parse(datagram.data(), Qt::CaseSensitive);
                words << (parsed.field(2).isEmpty() ? parsed.field(1)
                                                    : parsed.field(1) + u' ' + parsed.field(2));
            }
        } while (timer.elapsed() < waitMs);
        return words;
    }
    // The "reqlist" datagrams among them.
    int reqLists(int waitMs = 300)
    {
        return int(received(waitMs).count(QStringLiteral("reqlist")));
    }
    bool awaitReqList(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (reqLists(50) > 0)
                return true;
        }
        return false;
    }

    void sendRaw(const QByteArray &bytes) { sendRawTo(bytes, m_peer); }
    void sendRawTo(const QByteArray &bytes, quint16 port)
    {
        m_socket.writeDatagram(bytes, QHostAddress::LocalHost, port);
    }
    void send(ms::Command command, const QStringList &arguments = {})
    {
        sendRaw(ms::datagram(command, arguments));
    }

private:
    QUdpSocket m_socket;
    quint16 m_peer = 0;
};

} // namespace testsupport
