#pragma once

#include "vlservercmds.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DatagramSocket;
class SessionEndpoint;

// A hosted session's listing on one lobby (master server): its own UDP
// socket (sUDP), the registration ("reqhost", "reqhostok"), the details
// sent after it and with every state message while listed, the answers to
// the lobby's keep-alive probes and notices, and the end of the listing.
// It keeps the session's Advertise, LobbyUID, MyUID and LastKA; the lines
// for the chat view arrive through systemLine() and lobbyMessage().
//
// Only the lobby that "reqhost" went to is listened to: datagrams from any
// other address or port are dropped unread, so that nobody else can end
// the listing or speak as the lobby.
class LobbyAdvertiser final : public QObject
{
    Q_OBJECT

public:
    using LobbyFinder = std::function<std::optional<VLLobbies>(qint16 uid)>;
    using Clock = std::function<QDateTime()>;

    // Reasons of LobbyDisconnected().
    static constexpr int ReasonDisconnect = 1;
    static constexpr int ReasonNoActivity = 2;

    // Reports endpoint's session (a host's) to the lobby that find gives
    // for its LobbyUID.
    LobbyAdvertiser(SessionEndpoint &endpoint, LobbyFinder find, QObject *parent = nullptr);
    ~LobbyAdvertiser() override;

    // The time of keep-alives; tests set their own clock.
    void setClock(Clock clock);

    [[nodiscard]] bool isReporting() const;
    // The port sUDP sends from; 0 before the first send.
    [[nodiscard]] quint16 localPort() const;

    // Registers with the session's lobby when it is known and active, else
    // tells the chat view that no lobby is chosen. sLog is not used: the
    // start is told when the lobby answers.
    void StartLobbyReporting(bool sLog);
    // Only while listed: "reqclose" to the lobby, and the line "Stopped
    // reporting to a master server." when sLog is set.
    void StopLobbyReporting(bool sLog);
    // Aims sUDP at the session's lobby and sends "reqhost".
    void ConnectToLobby();
    // One "fulldetails" with the session's current state.
    void SendSessionDetailsToLobby();
    // Ends the listing when the lobby sent no keep-alive probe for more
    // than three changes of the clock's minute.
    void CheckKA();
    // "disconnect" (ReasonDisconnect) or "noactivity" (ReasonNoActivity)
    // from the lobby.
    void LobbyDisconnected(int Reason);

signals:
    // A line for the chat view, with colour codes and a style.
    void systemLine(const QString &text, int style, bool addReturn);
    // "msmsg": a line said by the lobby's operator.
    void lobbyMessage(const QString &text);
    // Advertise changed (the menu entry's caption follows it).
    void reportingChanged(bool reporting);

private:
    void received(const QByteArray &datagram, const QString &senderIP, quint16 senderPort);
    void reqHostOk(const QStringList &fields);
    void failed();
    void setReporting(bool reporting);
    void line(const QString &text, int style);

    SessionEndpoint &m_endpoint;
    LobbyFinder m_find;
    Clock m_clock;
    DatagramSocket *m_sUDP;
    // The lobby "reqhost" last went to.
    QHostAddress m_lobbyAddress;
    quint16 m_lobbyPort = 0;
    QString m_lobbyName;
    // A "reqhost" waits for its answer.
    bool m_registering = false;
    // The identifier "fulldetails" is sent under (MyLobby_ServerID).
    QString m_serverId;
};
