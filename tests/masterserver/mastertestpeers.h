#pragma once

// Peers and a web directory for tests of the master server: sessions and
// browsers are real UDP sockets on loopback addresses, and the directory is
// a small HTTP server on 127.0.0.1 that answers "vl.asp" as the real one
// does (identifiers from 27 up, "OK" for the rest) unless told otherwise.

#include "localhttpserver.h"
#include "masterconsole.h"
#include "masterservice.h"
#include "mscodec.h"
#include "separators.h"
#include "wiretext.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace mastertest {

// A free UDP port from 20000 to 32767 on address: master-server ports stop
// at 32767.
inline quint16 freeUdpPort(const QHostAddress &address = QHostAddress::LocalHost)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32768));
        QUdpSocket probe;
        if (probe.bind(address, port, QAbstractSocket::DontShareAddress))
            return port;
    }
    return 0;
}

// A session or a browser: one UDP socket that talks to the master server.
class Peer
{
public:
    explicit Peer(quint16 masterPort, const QHostAddress &address = QHostAddress::LocalHost)
        : m_masterPort(masterPort)
    {
        m_socket.bind(address, 0);
    }

    [[nodiscard]] quint16 port() const { return m_socket.localPort(); }
    [[nodiscard]] QString ip() const { return m_socket.localAddress().toString(); }
    [[nodiscard]] QString endpoint() const { return ip() + u':' + QString::number(port()); }

    void sendRaw(const QByteArray &bytes)
    {
        m_socket.writeDatagram(bytes, QHostAddress::LocalHost, m_masterPort);
    }
    void send(ms::Command command, const QStringList &arguments = {})
    {
        sendRaw(ms::datagram(command, arguments));
    }

    // The next datagram, parsed as a session or browser reads it; nothing
    // when none comes within timeoutMs.
    std::optional<ms::Received> receive(int timeoutMs = 3000)
    {
        if (!m_socket.hasPendingDatagrams() && !m_socket.waitForReadyRead(timeoutMs)) {
            QCoreApplication::processEvents();
            if (!m_socket.hasPendingDatagrams())
                return std::nullopt;
        }
        const QNetworkDatagram datagram = m_socket.receiveDatagram(ms::MaxDatagramBytes * 4);
        m_lastSize = datagram.data().size();
        return ms::parse(datagram.data(), Qt::CaseSensitive);
    }

    // Every datagram that arrives within quietMs of the one before.
    QList<ms::Received> receiveAll(int quietMs = 300)
    {
        QList<ms::Received> all;
        while (const auto next = receive(quietMs))
            all.append(*next);
        return all;
    }

    // Waits while the event loop runs, so that the service in this process
    // can answer.
    std::optional<ms::Received> await(int timeoutMs = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (m_socket.hasPendingDatagrams())
                return receive(0);
            QTest::qWait(5);
        }
        return std::nullopt;
    }
    QList<ms::Received> awaitAll(int quietMs = 300)
    {
        QList<ms::Received> all;
        while (const auto next = await(quietMs))
            all.append(*next);
        return all;
    }

    [[nodiscard]] qsizetype lastSize() const { return m_lastSize; }
    QUdpSocket &socket() { return m_socket; }

private:
    QUdpSocket m_socket;
    quint16 m_masterPort;
    qsizetype m_lastSize = 0;
};

// A session's "fulldetails" arguments for uid with the given players.
inline ms::FullDetails sessionDetails(const QString &uid,
                                      const QString &name = QStringLiteral("Duke's Place"),
                                      int players = 1)
{
    ms::FullDetails details;
    details.uid = uid;
    details.serverType = 1;
    details.serverPort = 8501;
    details.serverName = name;
    details.serverHost = QStringLiteral("^2Duke");
    details.version = QStringLiteral("2.0.13");
    details.gamePort = 3;
    details.modTC = QString();
    details.episode = 1;
    details.level = 2;
    details.map = QStringLiteral("bigmap.map");
    details.inGame = false;
    details.numPlayers = players;
    details.maxPlayers = 8;
    details.location = 44;
    for (int i = 0; i < players; ++i)
        details.players.append({ QStringLiteral("Player%1").arg(i), 10 + i });
    return details;
}

// The web directory's "vl.asp", answering like the real service.
class FakeDirectory
{
public:
    FakeDirectory()
    {
        m_server.serveBy(QStringLiteral("/masterserver/master1/asp/vl.asp"),
                         [this](const QString &target) { return answer(target); });
        qputenv("VELKOR_DIRECTORY_URL", m_server.baseUrl().toUtf8());
    }

    // mode -> answer text; an empty optional stalls the request.
    std::function<std::optional<QString>(const QString &mode, const QUrlQuery &query)> answers;
    int nextId = 27;

    [[nodiscard]] QStringList modes() const { return m_modes; }
    [[nodiscard]] QList<QUrlQuery> queries() const { return m_queries; }
    void clear()
    {
        m_modes.clear();
        m_queries.clear();
    }
    testsupport::LocalHttpServer &server() { return m_server; }

private:
    std::optional<QByteArray> answer(const QString &target)
    {
        const QUrlQuery query(QUrl(u"http://x" + target));
        const QString mode = query.queryItemValue(QStringLiteral("mode"));
        m_modes.append(mode);
        m_queries.append(query);
        std::optional<QString> text;
        if (answers)
            text = answers(mode, query);
        else
            text = mode == u"create" ? QString::number(nextId++) : QStringLiteral("OK");
        if (!text)
            return std::nullopt;
        return "<html>@@START@@" + text->toUtf8() + "@@END@@</html>";
    }

    testsupport::LocalHttpServer m_server;
    QStringList m_modes;
    QList<QUrlQuery> m_queries;
};

// A service with a name and a free port on 127.0.0.1, started against the
// current directory. Returns whether it runs.
inline bool start(MasterService &service, const QString &name = QStringLiteral("Test Lobby"))
{
    service.setBindAddress(QHostAddress::LocalHost);
    service.setMasterName(name);
    if (service.ListenPort() == 0)
        service.setListenPort(freeUdpPort());
    bool done = false;
    service.StartService([&done](bool) { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 15000))
        return false;
    return service.ServiceRunning();
}

inline bool stop(MasterService &service)
{
    bool done = false;
    service.StopService([&done](bool) { done = true; });
    return QTest::qWaitFor([&] { return done; }, 15000);
}

// The log lines a service writes while it lives, as plain texts.
class LogRecorder
{
public:
    explicit LogRecorder(MasterService &service)
    {
        QObject::connect(&service, &MasterService::logged, &m_context,
                         [this](const LogLine &line) { m_lines.append(line); });
    }
    [[nodiscard]] QStringList texts() const
    {
        QStringList texts;
        for (const LogLine &line : m_lines)
            texts.append(line.text);
        return texts;
    }
    [[nodiscard]] const QList<LogLine> &lines() const { return m_lines; }
    [[nodiscard]] bool has(const QString &text) const { return texts().contains(text); }
    void clear() { m_lines.clear(); }

private:
    QObject m_context;
    QList<LogLine> m_lines;
};

// Runs command on console and waits until it and everything it started are
// done; the log lines it wrote meanwhile.
inline QStringList runCommand(MasterConsole &console, LogRecorder &log, const QString &command)
{
    log.clear();
    console.execute(command);
    if (!QTest::qWaitFor([&console] { return console.isIdle(); }, 20000))
        return { QStringLiteral("<still busy>") };
    return log.texts();
}

} // namespace mastertest
