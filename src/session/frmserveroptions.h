#pragma once

#include "lobbysource.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class FrmServerOptions;
}

struct VLSession;

// "Velkor - Server and Hosting Options": sets a session up before it is
// hosted (Create Session) and changes it while it runs (Update Session).
class FrmServerOptions final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmServerOptions(QWidget *owner = nullptr);
    ~FrmServerOptions() override;

    // The defaults for a new session; also the Reset button.
    void NewValues();
    // The running session's values.
    void GetValues();
    // Refills the lobby list from the lobby source.
    void GetLobbies();
    // What storing the details asks of the session's lobby listing.
    enum class Reporting { Unchanged, Start, Restart, Stop };
    // Reloads the saved session names, keeping the name being typed.
    void UpdateHosts();
    // Writes the choices into session (and the stored host name) and tells
    // how the listing must change; the caller switches it once the session
    // holds the new lobby.
    Reporting SetDetails(bool FirstTime, VLSession &session);

private:
    void sessionTypeChanged(int index);
    void advertiseChanged();
    void fillPorts();
    void refreshLobbies();
    void createSession();
    void updateSession();
    [[nodiscard]] QString hostName() const;
    // Shows name, elided when longer than a host name may be typed.
    void showHostName(const QString &name);

    std::unique_ptr<Ui::FrmServerOptions> m_ui;
    QList<LobbyChoice> m_lobbies;
    // The lobby of the running session when the window opened; none when
    // the window opened to create a session.
    std::optional<qint16> m_shownLobby;
};

// Opens the single hosting options window, modeless and owned by owner, or
// raises it.
FrmServerOptions *ShowServerOptions(QWidget *owner);
