#pragma once

#include "mscodec.h"
#include "mslog.h"
#include "msregistry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class DatagramSocket;
class DirectoryReporter;

// The master server's service without a display: its datagram socket
// (MSNet), the registry of advertised servers and the browsers that listen,
// the service's life, and its entry in the web directory. Everything it
// does is told as log lines; the console window and the program without a
// display show them.
//
// Requests to the web directory never block: datagrams are served while one
// is out. Only while the service starts are arriving datagrams kept back,
// to be handled once the directory has answered, so that they see the
// identifier the directory hands out. Operations that ask the directory
// complete through a callback; while one is under way the service is busy
// and its callers wait for idle() before the next.
class MasterService final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    using Done = std::function<void(bool ok)>;

    static constexpr int DefaultPort = 7999;
    static constexpr int MaxHeartbeatFailures = 2;

    explicit MasterService(QObject *parent = nullptr);
    ~MasterService() override;

    // The time every rule and log line uses; tests set their own clock.
    void setClock(Clock clock);
    [[nodiscard]] QDateTime now() const;
    // The address MSNet binds to: every IPv4 address of the machine unless
    // set, so that browsers on this machine reach it as well.
    void setBindAddress(const QHostAddress &address) { m_bindAddress = address; }
    [[nodiscard]] DirectoryReporter &reporter() { return *m_reporter; }

    [[nodiscard]] bool ServiceRunning() const { return m_running; }
    [[nodiscard]] bool Registered() const { return m_registered; }
    [[nodiscard]] int MyLobbyID() const { return m_myLobbyId; }
    [[nodiscard]] const QString &MasterName() const { return m_masterName; }
    void setMasterName(const QString &name) { m_masterName = name; }
    [[nodiscard]] const QString &MasterIP() const { return m_masterIp; }
    void setMasterIP(const QString &ip) { m_masterIp = ip; }
    [[nodiscard]] int ListenPort() const { return m_listenPort; }
    void setListenPort(int port) { m_listenPort = port; }
    [[nodiscard]] int HeartbeatFailures() const { return m_heartbeatFailures; }
    // The port MSNet is bound to, 0 when it is not.
    [[nodiscard]] quint16 boundPort() const;

    // ServerSlots
    [[nodiscard]] const ServerSlots &servers() const { return m_slots; }
    [[nodiscard]] const Subscribers &subscribers() const { return m_subscribers; }

    // A directory request or a chain of them is under way.
    [[nodiscard]] bool isBusy() const { return m_busy > 0; }
    // Runs then once the service is not busy (at once when it is not).
    void whenIdle(std::function<void()> then);

    // The service's life. Each calls done once it has finished, perhaps
    // before it returns.
    void StartService(Done done = {});
    void StopService(Done done = {});
    // Starts when stopped, stops when running; toggled() follows.
    void ToggleService(Done done = {});
    // The directory entry: mode 1 create, 2 update, 3 destroy, 4 reuse.
    void ReportToMS(int mode, Done done);
    void SendHeartBeat(Done done = {});

    void SendKeepAlivePacket();
    void CheckKA();
    int UpdateServerCount();

    // The operator's "remove": one slot (active or not), or every active one.
    void removeServer(int slot);
    void removeAll();
    // The operator's "sendmsg" to an active slot; false when it is not one.
    bool sendMessage(int slot, const QString &text);

    // AppendLog: one log line, its time taken from the clock.
    void AppendLog(const QString &TextData, int style, bool ShowTime);

signals:
    void logged(const LogLine &line);
    void serverCountChanged(int count);
    // The service began or stopped running (the start/stop button).
    void runningChanged(bool running);
    // A start or stop asked for by the toggle ended (the window caption).
    void toggled(bool running);
    // Nothing is under way any more.
    void idle();

private:
    struct Deferred
    {
        QByteArray bytes;
        QString ip;
        quint16 port;
    };

    void received(const QByteArray &bytes, const QString &ip, quint16 port);
    void handle(const QByteArray &bytes, const QString &ip, quint16 port);
    void reqHost(const QString &ip, quint16 port);
    void fullDetails(const ms::Received &datagram, const QString &ip, quint16 port);
    void reqClose(const ms::Received &datagram, const QString &ip, quint16 port, bool byRemove);
    void reqList(const QString &ip, quint16 port);
    void UnknownPacket(int kind, const QString &ip, quint16 port);
    void socketError(int number, const QString &description);

    bool StartMSNet();
    void CloseMSNet();
    void SendData(const QByteArray &datagram, const QString &ip, quint16 port);
    void SendServerList(const QString &ip, quint16 port, int slot);
    void SendOutUpdates(int slot);
    void SendToAll(const QByteArray &datagram);
    // Every active server, at the address and port of its details.
    void sendToActive(const QByteArray &datagram);
    void DisconnectAll();
    void dropServer(int slot);
    void CheckHeartBeat(Done done);
    void requestDirectory(const QString &query, std::function<void(const QString &)> answer);
    void begin();
    void end();

    DatagramSocket *m_msNet;
    DirectoryReporter *m_reporter;
    Clock m_clock;
    QHostAddress m_bindAddress { QHostAddress::AnyIPv4 };

    ServerSlots m_slots;
    Subscribers m_subscribers;
    bool m_running = false;
    bool m_registered = false;
    bool m_starting = false;
    int m_myLobbyId = 0;
    QString m_masterName;
    QString m_masterIp;
    int m_listenPort = 0;
    int m_heartbeatFailures = 0;
    int m_lastCount = -1;

    int m_busy = 0;
    QList<std::function<void()>> m_whenIdle;
    QList<Deferred> m_deferred;
};
