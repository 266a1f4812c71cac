#pragma once

#include "launchcommand.h"

#include <QObject>
#include <QString>

class QProcess;
class QTimer;

namespace launch {

// The file in folder named name; when there is none of exactly that name,
// one whose name differs only in case (usermap names travel in lower
// case, and not every file system ignores case). Empty when none.
[[nodiscard]] QString findInFolder(const QString &folder, const QString &name);

// Writes text into path, replacing the file as a whole; empty on success,
// else why not.
[[nodiscard]] QString writeLaunchFile(const QString &path, const QString &text);

// Starts one game at a time and watches it: writes the network file and the
// launch script into the port's folder, puts a usermap there when it is not
// there yet, runs the script and polls the process on the in-game watch
// (every 5000 ms) until it has ended; a usermap this launch copied is then
// deleted. Owned by the session window and by the single-player game
// options. A game still running when its owner goes keeps running; the copy
// it was given is still deleted when it ends.
class GameLauncher final : public QObject
{
    Q_OBJECT

public:
    static constexpr int WatchInterval = 5000;

    explicit GameLauncher(QObject *parent = nullptr);
    ~GameLauncher() override;

    // Why request cannot start on this machine now, or empty: a game of
    // this launcher still runs, the port folder or its executable is
    // missing or may not be run, Wine is needed and missing, or the usermap
    // is neither in the port folder nor in the usermap folder. Nothing is
    // written.
    [[nodiscard]] QString check(const LaunchRequest &request) const;

    // Starts request: empty when the game runs (InGame), else why nothing
    // runs. A usermap copied for a start that failed is removed again.
    [[nodiscard]] QString StartGame(const LaunchRequest &request);

    [[nodiscard]] bool inGame() const { return m_inGame; }
    // The usermap this launch copied into the port folder; empty for none.
    [[nodiscard]] const QString &copiedMap() const { return m_copiedMap; }

    // Tests poll faster than the in-game watch does.
    void setWatchInterval(int milliseconds);
    [[nodiscard]] int watchInterval() const;

signals:
    void inGameChanged(bool inGame);

private:
    void poll();

    QProcess *m_process = nullptr;
    QTimer *m_watch = nullptr;
    bool m_inGame = false;
    QString m_portFolder;
    QString m_copiedMap;
};

} // namespace launch
