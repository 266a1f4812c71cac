#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class IntervalTimer;
class MasterService;

// The master server's console without a display: the command set with its
// answers, the command history, scripts from "VL Scripts" and scheduled
// commands. Answers go to the service's log.
//
// Commands run one at a time in the order given. One that asks the web
// directory (starting, stopping, a new name, a heart-beat) holds back the
// commands after it until the answer is in, as a script expects; datagrams
// are served meanwhile. A script's lines run before anything typed or
// scheduled after it, and a script run from a script runs whole at that
// line, after which the outer one goes on.
class MasterConsole final : public QObject
{
    Q_OBJECT

public:
    // Scripts running scripts: how deep they may nest.
    static constexpr int MaxScriptDepth = 8;
    // A larger script file is not read.
    static constexpr qint64 MaxScriptBytes = 1024 * 1024;
    // Slots 14 down to 1 hold commands; 0 and 15 stay empty.
    static constexpr int HistorySlots = 16;
    static constexpr int NoHistoryPos = 100;

    // Asks the operator a yes/no question (text, title); true for Yes.
    using Confirm = std::function<bool(const QString &text, const QString &title)>;

    explicit MasterConsole(MasterService &service, QObject *parent = nullptr);
    ~MasterConsole() override;

    // Without one, every question is answered Yes.
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    // Where scripts are looked for, first folder first; by default the
    // user's data folder, then the program's own, each with "VL Scripts".
    void setScriptFolders(const QStringList &folders) { m_scriptFolders = folders; }
    [[nodiscard]] const QStringList &scriptFolders() const { return m_scriptFolders; }
    [[nodiscard]] static QStringList defaultScriptFolders();
    // Tests count scheduled seconds faster.
    void setScheduleTickLength(std::chrono::milliseconds length);

    // A command typed into the box: history, then run.
    void type(const QString &text);
    // EXECmd: runs one command once the ones before it are done.
    void execute(const QString &command, int lineNum = 0);

    // An arrow key released in the box: the command to show, if any.
    [[nodiscard]] std::optional<QString> historyUp() { return historyStep(true); }
    [[nodiscard]] std::optional<QString> historyDown() { return historyStep(false); }
    void AddCMDHistory(const QString &command);
    [[nodiscard]] const std::array<QString, HistorySlots> &CommandHistory() const
    {
        return m_history;
    }

    // tmrCmds: element 0 exists and is never used.
    [[nodiscard]] const QList<IntervalTimer *> &tmrCmds() const { return m_timers; }

    // Nothing waits and the service is not busy.
    [[nodiscard]] bool isIdle() const;
    // Takes no more commands, stops the schedules and the service, then
    // calls done.
    void shutdown(std::function<void()> done);

signals:
    // The last waiting command has run.
    void idle();

private:
    struct Pending
    {
        QString text;
        int lineNum = 0;
        int depth = 0; // 0 typed or scheduled; n inside a script n deep
        int timer = 0; // the scheduled element it came from, 0 for none
    };

    void pump();
    void EXECmd(const Pending &command);
    void PrintCMDHelp(const QString &word);
    void ExecuteScript(const QString &Script, int depth);
    void ListScheduled();
    void ListServers();
    void PrintStatus();
    void remove(const QString &argument);
    void port(const QString &argument);
    void sendmsg(const QString &argument);
    void servername(const QString &argument);
    void ipaddress(const QString &argument);
    // Sets a value the directory lists and reports it; the old one comes
    // back when the directory refuses.
    void changeReported(const QString &value, QString old,
                        const std::function<void(const QString &)> &set, const QString &changed,
                        const QString &unable);
    void cmdsch(const QStringList &words);
    void removesch(const QString &argument);
    void scheduledFired(int timer);
    std::optional<QString> historyStep(bool up);
    void answer(const QString &text, int style = 6, bool showTime = false);

    MasterService &m_service;
    Confirm m_confirm;
    QStringList m_scriptFolders;
    std::chrono::milliseconds m_tickLength { 1000 };

    QList<Pending> m_queue;
    bool m_pumping = false;
    bool m_shutDown = false;

    std::array<QString, HistorySlots> m_history;
    int m_historyNext = 14;
    int m_historyPos = NoHistoryPos;

    QList<IntervalTimer *> m_timers;
};
