// Browser ingest: 500 and 5,000 "server" datagrams of eight players each,
// sent over real UDP sockets on 127.0.0.1 to the real browser endpoint with
// the main window's models (the game servers with their search and sort
// model, and the players of one server), beside a minimal Qt UDP receiver
// that only reads the same datagrams, measured in the same run.
//
// A lobby keeps at most 1,024 servers in a browser, so the datagrams come
// from lobbies of 500 servers each. The lobbies send in bursts of 100 and
// wait for the receiver to catch up, as a lobby's list arrives in bursts;
// the time runs from the first datagram sent to the last one handled.
//
// Usage: bench_browser [rounds]

#include "browsermodels.h"
#include "lobbybrowser.h"
#include "mscodec.h"
#include "separators.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ServersPerLobby = 500;
constexpr int PlayersEach = 8;
constexpr int Burst = 100;

// Answers every request with the lobby list it is given.
class ListStub final : public QObject
{
public:
    ListStub()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    const QByteArray body = "@@START@@" + m_list.toUtf8() + "@@END@@";
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        qputenv("VELKOR_DIRECTORY_URL",
                "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()));
    }
    void setList(const QString &list) { m_list = list; }

private:
    QTcpServer m_server;
    QString m_list;
};

// A lobby: a UDP socket on a port a lobby may have.
std::unique_ptr<QUdpSocket> lobbySocket()
{
    auto socket = std::make_unique<QUdpSocket>();
    while (socket->state() != QAbstractSocket::BoundState) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32768));
        socket->bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress);
    }
    return socket;
}

QByteArray serverDatagram(int lobby, int server)
{
    const QString uid = QString::number(100 + lobby) + u'-' + QString::number(server);
    QStringList fields { uid,
                         QString::number(100 + lobby),
                         QStringLiteral("2.0.13"),
                         u"Server number " + QString::number(server),
                         QStringLiteral("^4Host") + QString::number(server),
                         QStringLiteral("1"),
                         QStringLiteral("198.51.100.7"),
                         QStringLiteral("8501"),
                         QStringLiteral("3"),
                         QString(),
                         QStringLiteral("1"),
                         QStringLiteral("2"),
                         QStringLiteral("bigmap.map"),
                         QStringLiteral("8/8"),
                         QStringLiteral("False"),
                         QStringLiteral("44") };
    for (int p = 0; p < PlayersEach; ++p)
        fields.append(u"Player" + QString::number(p) + sep::SubSep + QString::number(10 + p));
    return ms::datagram(ms::Command::Server, fields);
}

// Sends every lobby's datagrams to its receiver in bursts, waiting after
// each burst until handled() caught up; the milliseconds it took.
template <typename Handled>
double feed(std::vector<std::unique_ptr<QUdpSocket>> &lobbies, const std::vector<quint16> &ports,
            const std::vector<std::vector<QByteArray>> &datagrams, Handled handled)
{
    qint64 sent = 0;
    QElapsedTimer timer;
    timer.start();
    for (std::size_t l = 0; l < lobbies.size(); ++l) {
        for (std::size_t d = 0; d < datagrams[l].size(); ++d) {
            lobbies[l]->writeDatagram(datagrams[l][d], QHostAddress::LocalHost, ports[l]);
            ++sent;
            if (sent % Burst == 0) {
                while (handled() < sent)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }
    }
    QElapsedTimer stuck;
    stuck.start();
    while (handled() < sent && stuck.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (handled() < sent)
        std::fprintf(stderr, "lost datagrams: %lld of %lld handled\n", handled(), sent);
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures
{
    double browserMs = 0;
    double rawMs = 0;
};

Figures measure(ListStub &list, int count)
{
    const int lobbyCount = std::max(1, count / ServersPerLobby);
    std::vector<std::unique_ptr<QUdpSocket>> lobbies;
    std::vector<std::vector<QByteArray>> datagrams { std::size_t(lobbyCount) };
    QString text = QString::number(lobbyCount);
    for (int l = 0; l < lobbyCount; ++l) {
        lobbies.push_back(lobbySocket());
        text += u"||" + QString::number(100 + l) + u"||127.0.0.1:"
            + QString::number(lobbies.back()->localPort()) + u"||Lobby " + QString::number(l);
        for (int s = 0; s < ServersPerLobby; ++s)
            datagrams[std::size_t(l)].push_back(serverDatagram(l, s));
    }
    list.setList(text);

    Figures figures;
    {
        LobbyBrowser browser;
        BrowserListModel servers(browser, BrowserListModel::Mode::Servers);
        BrowserListModel players(browser, BrowserListModel::Mode::Players);
        players.setServer(QStringLiteral("100-0"));
        BrowserFilterModel shown;
        shown.setSourceModel(&servers);
        qint64 handled = 0;
        QObject::connect(&browser, &LobbyBrowser::serverCountChanged, &browser,
                         [&handled] { ++handled; });
        bool fetched = false;
        QObject::connect(&browser, &LobbyBrowser::lobbiesFetched, &browser,
                         [&fetched] { fetched = true; });
        browser.GetLobbies();
        while (!fetched)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Each lobby hears the browser's "reqlist" and answers to its port.
        std::vector<quint16> ports;
        for (auto &lobby : lobbies) {
            while (!lobby->hasPendingDatagrams())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ports.push_back(quint16(lobby->receiveDatagram().senderPort()));
        }
        figures.browserMs = feed(lobbies, ports, datagrams, [&handled] { return handled; });
        if (shown.rowCount() != count || players.rowCount() != PlayersEach)
            std::fprintf(stderr, "the lists show %d servers and %d players\n", shown.rowCount(),
                         players.rowCount());
    }
    {
        // The baseline: one socket per lobby that reads and counts.
        std::vector<std::unique_ptr<QUdpSocket>> receivers;
        std::vector<quint16> ports;
        qint64 handled = 0;
        for (int l = 0; l < lobbyCount; ++l) {
            receivers.push_back(std::make_unique<QUdpSocket>());
            QUdpSocket *receiver = receivers.back().get();
            receiver->bind(QHostAddress::LocalHost, 0);
            receiver->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                      LobbyBrowser::ReceiveBufferBytes);
            ports.push_back(receiver->localPort());
            QObject::connect(receiver, &QUdpSocket::readyRead, receiver, [receiver, &handled] {
                while (receiver->hasPendingDatagrams()) {
                    receiver->receiveDatagram();
                    ++handled;
                }
            });
        }
        figures.rawMs = feed(lobbies, ports, datagrams, [&handled] { return handled; });
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // Never the user's settings: the directory address comes from here.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 20) : 3;
    ListStub list;

    // The best of the rounds: the machine is shared.
    Figures small { 1e12, 1e12 };
    Figures large { 1e12, 1e12 };
    for (int round = 0; round < rounds; ++round) {
        const Figures s = measure(list, 500);
        const Figures l = measure(list, 5000);
        small = { std::min(small.browserMs, s.browserMs), std::min(small.rawMs, s.rawMs) };
        large = { std::min(large.browserMs, l.browserMs), std::min(large.rawMs, l.rawMs) };
    }
    std::printf("browser:  500 datagrams %8.1f ms, 5000 datagrams %8.1f ms, ratio %.1f "
                "(linear 10, target at most 12)\n",
                small.browserMs, large.browserMs, large.browserMs / small.browserMs);
    std::printf("raw Qt:   500 datagrams %8.1f ms, 5000 datagrams %8.1f ms, ratio %.1f\n",
                small.rawMs, large.rawMs, large.rawMs / small.rawMs);
    std::printf("browser / raw at 5000: %.1f\n", large.browserMs / large.rawMs);
    return 0;
}
