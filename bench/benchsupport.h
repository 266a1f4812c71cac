#pragma once

// What the benchmarks that run the program under an X server share: a
// private X server, the settings of a player who has set Velkor up, the
// host as a process of its own, and the figures.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace bench {

// A private Xvfb on a display number of its own choosing, with openbox
// managing its windows when asked and installed. Both end with the object.
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool start(bool windowManager);
    [[nodiscard]] QString display() const { return m_display; }
    [[nodiscard]] bool managed() const { return m_wm.state() == QProcess::Running; }

private:
    QProcess m_xvfb;
    QProcess m_wm;
    QString m_display;
};

// The settings and data folders of a player who has set Velkor up: a game
// port with its program, a name and details, saved hosts and host names, a
// chat font, and a run today (no update check). This process's settings
// store points at them, and so do the programs started with environment().
class PlayerFolders
{
public:
    bool prepare();
    [[nodiscard]] QProcessEnvironment environment(const QString &display) const;

private:
    QTemporaryDir m_root;
};

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when unreadable.
[[nodiscard]] qint64 statusKiB(qint64 pid, const char *field);

// A free TCP port on 127.0.0.1 from 30000 up (session ports stop at 32767).
[[nodiscard]] quint16 freePort();

// Nanoseconds on the system's monotonic clock, the same in every process.
[[nodiscard]] qint64 nowNs();

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};
[[nodiscard]] Spread spread(std::vector<double> values);
// The p-th percentile (0 to 100) by the nearest rank.
[[nodiscard]] double percentile(std::vector<double> values, double p);

// The program's start-up and session window in a process of its own
// (bench_host): it hosts a session of eight on a port from its main window,
// as a player would, and answers questions about its chat view.
class HostProcess
{
public:
    ~HostProcess();

    bool start(const PlayerFolders &folders, const QString &display, quint16 port);
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    struct ViewStats
    {
        qint64 blocks = 0; // paragraphs the chat view keeps
        qint64 characters = 0;
        qint64 heapInUse = 0; // bytes the allocator has handed out
        qint64 blockCap = 0; // the most paragraphs the chat view keeps
    };
    // Answered from the host's event loop, after what it was busy with.
    [[nodiscard]] ViewStats stats();
    void stop();

private:
    QByteArray ask(const QByteArray &question, int timeoutMs);

    QProcess m_process;
};

} // namespace bench
