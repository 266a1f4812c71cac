#pragma once

#include <QDialog>

#include <memory>

class LobbyBrowser;
class QTimer;

namespace Ui {
class FrmMsg;
}

// The small window shown while the lobby list is fetched at start-up: a
// header for each state, the web directory's address, a progress bar that
// counts the request's seconds, and an OK button once there is something
// to acknowledge. The fetch never blocks: the window follows the browser's
// answer.
class FrmMsg final : public QDialog
{
    Q_OBJECT

public:
    // Progress ticks and the close after "No Lobbies found on".
    static constexpr int TickInterval = 500;
    static constexpr int NoLobbiesInterval = 1500;

    explicit FrmMsg(LobbyBrowser &browser, QWidget *owner = nullptr);
    ~FrmMsg() override;

    // Starts the fetch of the lobby list and follows it.
    void Start();
    // 0 "Getting list of Lobbies from", 1 "Getting list of Servers" (and
    // Finish), 2 "Organising results", 3 "Unable to get list of lobbies
    // from" (OK), 4 "No Lobbies found on" (OK, and the window closes by
    // itself a moment later).
    void ChangeHeader(int state);
    // Shows and enables OK and hides the progress bar.
    void ShowOK();
    // Stops the timer and closes the window.
    void Finish();

    // Tests shorten the timer's intervals.
    void setIntervals(int tickMs, int noLobbiesMs);

private:
    void tick();
    void fetched(const QString &status);

    std::unique_ptr<Ui::FrmMsg> m_ui;
    LobbyBrowser &m_browser;
    QTimer *m_timer;
    int m_tickMs = TickInterval;
    int m_noLobbiesMs = NoLobbiesInterval;
    bool m_following = false;
};
