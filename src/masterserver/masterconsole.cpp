/*
 * Parses and runs operator commands for a MasterService, one at a time. Typed lines, the window's
 * button, scripts and scheduled timers all become Pending entries in m_queue, and pump() runs them
 * in order while the service is not busy. When the service turns idle, pump() takes up the queue
 * again, and the console emits idle once nothing waits. A script's lines go to the front of the
 * queue so that it runs whole, and scripts may run other scripts up to MaxScriptDepth deep.
 * Schedules are IntervalTimers numbered by their index, and timer 0 is a placeholder. shutdown()
 * clears the queue, stops every timer and stops the service once it is idle. The command history
 * is a ring of fixed slots that the window walks with the arrow keys.
 */
#include "masterconsole.h"

#include "addresshelpers.h"
#include "intervaltimer.h"
#include "masterservice.h"
#include "wiretext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Looked for under the application data folder and under the application's own folder.
const QString ScriptFolderName = QStringLiteral("VL Scripts");
// The version the "ver" command reports.
const QString MSVersion = QStringLiteral("2.0.13");
// The longest message "sendmsg" sends: a chat line's length.
constexpr int MaxMessage = 255;

std::optional<int> slotNumber(const QString &text)
{
    // A server or script number: whatever ms::number accepts with 32767 as its limit, else empty.
    return ms::number(text, 32767);
}

// A script is the operator's text file: UTF-8, or else Windows-1252.
QString scriptText(const QByteArray &bytes)
{
    // Any invalid UTF-8 sequence sets hasError, and the whole file is then decoded again by
    // wire::toText.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return wire::toText(bytes);
}

// CR, LF and CRLF each end one line, and CRLF counts as a single break. Example: "a\r\nb\n" gives
// "a", "b" and a last empty line, which ExecuteScript skips.
QStringList scriptLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    lines.append(current);
    return lines;
}

} // namespace

MasterConsole::MasterConsole(MasterService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_scriptFolders(defaultScriptFolders())
{
    // Timer 0 is never given a command here; listsch and removesch start at 1, so the first
    // schedule gets the number 1.
    m_timers.append(new IntervalTimer(this));
    // A command that left the service busy is followed by the rest of the queue once the service
    // turns idle.
    connect(&m_service, &MasterService::idle, this, &MasterConsole::pump);
}

MasterConsole::~MasterConsole() = default;

QStringList MasterConsole::defaultScriptFolders()
{
    QStringList folders;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        folders.append(data + u'/' + ScriptFolderName);
    folders.append(QCoreApplication::applicationDirPath() + u'/' + ScriptFolderName);
    return folders;
}

void MasterConsole::setScheduleTickLength(std::chrono::milliseconds length)
{
    m_tickLength = length;
    // Applies to timers already made; cmdsch gives later ones m_tickLength.
    for (IntervalTimer *timer : std::as_const(m_timers))
        timer->setTickLength(length);
}

void MasterConsole::answer(const QString &text, int style, bool showTime)
{
    m_service.AppendLog(text, style, showTime);
}

// ---- Running commands in order ----------------------------------------------

void MasterConsole::type(const QString &text)
{
    // Empty text, or text typed after shutdown, is neither recorded nor run.
    if (text.isEmpty() || m_shutDown)
        return;
    AddCMDHistory(text);
    // After a typed command, the next Up starts again from the newest history slot.
    m_historyPos = NoHistoryPos;
    execute(text);
}

void MasterConsole::execute(const QString &command, int lineNum)
{
    if (m_shutDown)
        return;
    // A typed line has no line number, depth 0 and no timer.
    m_queue.append({ command, lineNum, 0, 0 });
    pump();
}

bool MasterConsole::isIdle() const
{
    return m_queue.isEmpty() && !m_service.isBusy();
}

void MasterConsole::pump()
{
    // A command that leads back into pump() (for example through the service's idle signal)
    // returns here at once; the outer loop picks up whatever it queued.
    if (m_pumping)
        return;
    m_pumping = true;
    // The loop stops as soon as a command leaves the service busy; the rest waits for idle.
    while (!m_queue.isEmpty() && !m_service.isBusy())
        EXECmd(m_queue.takeFirst());
    m_pumping = false;
    // idle is emitted only when the queue is empty and the service is not busy.
    if (isIdle())
        emit idle();
}

void MasterConsole::shutdown(std::function<void()> done)
{
    // From here on, execute, type and scheduledFired do nothing.
    m_shutDown = true;
    m_queue.clear();
    for (IntervalTimer *timer : std::as_const(m_timers))
        timer->setEnabled(false);
    // A command in progress finishes first; then a running service is stopped, and done is called
    // whatever the stop's result.
    m_service.whenIdle([this, done = std::move(done)] {
        if (m_service.ServiceRunning())
            m_service.StopService([done](bool) { done(); });
        else
            done();
    });
}

void MasterConsole::EXECmd(const Pending &command)
{
    const QString &text = command.text;
    if (text.isEmpty())
        return;
    // The argument is everything after the first space, with inner spaces kept. Example: "sendmsg
    // 3 hello there" gives the word "sendmsg" and the argument "3 hello there".
    const QStringList words = text.split(u' ');
    const QString &first = words.first();
    const QString argument = words.size() > 1 ? text.mid(first.size() + 1) : QString();

    // The help lookup gets the first word as typed, not lower-cased.
    if (argument.toLower() == u"help" || argument == u"?") {
        PrintCMDHelp(first);
        return;
    }

    // Command words match in any case.
    const QString word = first.toLower();
    if (word == u"myuid") {
        if (m_service.MyLobbyID() > 0)
            answer(u"Your Unique Identifier from VE.zuz is: ^4"
                   + QString::number(m_service.MyLobbyID()));
        else
            answer(QStringLiteral("Your Unique Identifier has not been set."));
    } else if (word == u"remove") {
        remove(argument);
    } else if (word == u"exec") {
        if (argument.isEmpty()) {
            answer(QStringLiteral("Please specify a valid script file."));
            return;
        }
        // ".txt" is added unless the name already ends with it, and the current depth goes along
        // for the nesting limit.
        ExecuteScript(argument.endsWith(u".txt") ? argument : argument + u".txt", command.depth);
    } else if (word == u"listservers") {
        ListServers();
    } else if (word == u"lol") {
        answer(QStringLiteral("What's so funny?"));
    } else if (word == u"port") {
        port(argument);
    } else if (word == u"sendmsg") {
        sendmsg(argument);
    } else if (word == u"servername") {
        servername(argument);
    } else if (word == u"ipaddress") {
        ipaddress(argument);
    } else if (word == u"startserver") {
        // Start and stop answer when the service is already in that state, else toggle it.
        if (m_service.ServiceRunning())
            answer(QStringLiteral("Service already running."));
        else
            m_service.ToggleService();
    } else if (word == u"stopserver") {
        if (!m_service.ServiceRunning())
            answer(QStringLiteral("Service already stopped."));
        else
            m_service.ToggleService();
    } else if (word == u"status") {
        PrintStatus();
    } else if (word == u"thetime") {
        answer(u"The current date and time is : " + mslog::dateTimeText(m_service.now()), 4);
    } else if (word == u"ver" || word == u"version") {
        answer(u"Velkor - Master Server. Version " + MSVersion);
    } else if (word == u"listusers") {
        // Kept as a word, answers nothing.
    } else if (word == u"cmdsch") {
        // cmdsch takes the split words, not the argument.
        cmdsch(words);
    } else if (word == u"listsch") {
        ListScheduled();
    } else if (word == u"removesch") {
        removesch(argument);
    } else if (word == u"heartbeat") {
        m_service.SendHeartBeat();
    } else if (word == u"sendka") {
        m_service.SendKeepAlivePacket();
    } else if (word == u"checkservers") {
        m_service.CheckKA();
    } else if (command.lineNum > 0) {
        answer(u"Command not recognised at line ^9" + QString::number(command.lineNum) + u'.');
    } else {
        answer(u"Command ^4" + first + u"^1 not recognised.");
    }
}

void MasterConsole::PrintCMDHelp(const QString &word)
{
    QString first;
    QString second;
    if (word == u"exec") {
        first = QStringLiteral("EXEC:- ^4Executes a script file containing Velkor");
        second = QStringLiteral(" Master Server commands. ^9Format: exec <script filename>");
    } else if (word == u"startserver") {
        first = QStringLiteral("STARTSERVER:- ^4Starts your master server. Allowing clients to");
        second = QStringLiteral(
            " use your server for creating chat and gaming servers. ^9Format: startserver");
    } else if (word == u"stopserver") {
        first = QStringLiteral("STOPSERVER:- ^4Stops your master server. Clients will not be "
                               "allowed");
        second = QStringLiteral(" to create games. ^9Format: stopserver");
    } else if (word == u"status") {
        first = QStringLiteral(
            "STATUS:- ^4Displays current master server status and network settings.");
        second = QStringLiteral(" ^9Format: status");
    } else if (word == u"thetime") {
        first = QStringLiteral(
            "THETIME:- ^4Displays current serverside date and time. ^9Format: thetime");
    } else if (word == u"listusers") {
        // listusers has no help and answers nothing.
        return;
    } else {
        first = u"No help available for command ^4" + word;
        second = QStringLiteral(".");
    }
    // Both halves go out as a single log line.
    answer(first + second);
}

// ---- Commands with arguments ------------------------------------------------

void MasterConsole::remove(const QString &argument)
{
    // "all" matches in any case and clears every server.
    if (argument.compare(u"all", Qt::CaseInsensitive) == 0) {
        m_service.removeAll();
        return;
    }
    const std::optional<int> slot = slotNumber(argument);
    // The number must name a slot the registry has.
    if (!slot || !m_service.servers().isSlot(*slot)) {
        answer(QStringLiteral("Please specify a valid Server ID to remove."));
        return;
    }
    m_service.removeServer(*slot);
}

void MasterConsole::port(const QString &argument)
{
    // With no argument, a running service reports the port it is bound to, a stopped one the port
    // it is set to use.
    if (argument.isEmpty()) {
        if (m_service.ServiceRunning())
            answer(u"Server is listening on port " + QString::number(m_service.boundPort()) + u'.');
        else
            answer(u"Port number is set to be " + QString::number(m_service.ListenPort()) + u'.');
        return;
    }
    if (!ValidatePort(argument)) {
        answer(QStringLiteral("Please specify a valid port number."));
        return;
    }
    const int newPort = argument.toInt();
    // While stopped, the new port is only stored and takes effect at the next start.
    if (!m_service.ServiceRunning()) {
        m_service.setListenPort(newPort);
        answer(u"Port changed to " + QString::number(newPort) + u'.', 6, true);
        return;
    }
    // While running, a configured confirmation can cancel the change; with none set, the restart
    // goes ahead.
    if (m_confirm
        && !m_confirm(
            QStringLiteral("Changing listen port will stop and restart your server. Continue?"),
            QStringLiteral("Change Listen Port")))
        return;
    // Stop, store and start are chained through callbacks, and their result flags are not checked.
    m_service.StopService([this, newPort](bool) {
        m_service.setListenPort(newPort);
        m_service.StartService([this, newPort](bool) {
            answer(u"Port changed. Server now listening on port " + QString::number(newPort) + u'.',
                   6, true);
        });
    });
}

void MasterConsole::sendmsg(const QString &argument)
{
    // The first space separates the server number from the message; the message is cut to
    // MaxMessage characters.
    const qsizetype blank = argument.indexOf(u' ');
    if (blank < 0) {
        answer(QStringLiteral("Invalid number of arguments for sendmsg. ^4sendmsg <id> <msg>"));
        return;
    }
    const QString id = argument.left(blank);
    const QString message = argument.mid(blank + 1).left(MaxMessage);
    const std::optional<int> slot = slotNumber(id);
    // A bad number and a failed send give the same answer.
    if (!slot || !m_service.sendMessage(*slot, message)) {
        answer(u"Server ID: ^4" + id + u"^1 does not exist.");
        return;
    }
    const ms::MasterServer &record = m_service.servers().at(*slot);
    answer(u"Message ^9\"" + message + u"\"^1 sent to ^4" + record.IPAddress + u':'
           + QString::number(record.PortNumber) + u'.');
}

void MasterConsole::servername(const QString &argument)
{
    if (argument.isEmpty()) {
        if (!m_service.MasterName().isEmpty())
            answer(u"Your Master Server Name is ^4" + m_service.MasterName() + u'.');
        else
            answer(QStringLiteral("Your Server Name is blank. Please specify."));
        return;
    }
    // The new name is kept only if the directory accepts it.
    changeReported(
        argument, m_service.MasterName(),
        [this](const QString &name) { m_service.setMasterName(name); },
        QStringLiteral("Your Server Name has been changed."),
        QStringLiteral("Unable to change your server name at this time."));
}

void MasterConsole::ipaddress(const QString &argument)
{
    if (argument.isEmpty()) {
        if (!m_service.MasterIP().isEmpty())
            answer(u"Your Master Server IP Address is ^4" + m_service.MasterIP() + u'.');
        else
            answer(QStringLiteral(
                "Your IP Address is blank. VE.zuz will automatically discover for you."));
        return;
    }
    changeReported(
        argument, m_service.MasterIP(), [this](const QString &ip) { m_service.setMasterIP(ip); },
        QStringLiteral("Your IP Address has changed."),
        QStringLiteral("Unable to change your IP Address at this time."));
}

// The new value is set first so that ReportToMS sends it; if the report fails, the old value comes
// back.
void MasterConsole::changeReported(const QString &value, QString old,
                                   const std::function<void(const QString &)> &set,
                                   const QString &changed, const QString &unable)
{
    set(value);
    m_service.ReportToMS(2, [this, old, set, changed, unable](bool ok) {
        // A value the directory would not take is not kept either.
        if (!ok)
            set(old);
        answer(ok ? changed : unable);
    });
}

// ---- Scheduling -------------------------------------------------------------

void MasterConsole::cmdsch(const QStringList &words)
{
    // Exactly three words, so the scheduled command is a single word. Example: "cmdsch 60
    // listservers".
    if (words.size() != 3) {
        answer(QStringLiteral("Please specify an interval and command to schedule."));
        return;
    }
    const std::optional<int> seconds = ms::number(words.at(1), 32767);
    if (!seconds) {
        answer(QStringLiteral("Please enter a valid schedule interval in seconds."));
        return;
    }
    // A trailing space leaves the third word empty, and then nothing is scheduled and nothing is
    // said.
    if (words.at(2).isEmpty())
        return;
    auto *timer = new IntervalTimer(this);
    // The number is the index in m_timers and is never used again, because removesch only disables
    // a timer.
    const int number = int(m_timers.size());
    m_timers.append(timer);
    timer->setTickLength(m_tickLength);
    timer->setInterval(*seconds);
    timer->setTag(words.at(2));
    // The number is captured rather than the timer, and scheduledFired reads the command from the
    // timer each time.
    connect(timer, &IntervalTimer::Timer, this, [this, number] { scheduledFired(number); });
    timer->setEnabled(true);
    answer(u"Command " + words.at(2) + u" will run every " + QString::number(*seconds)
           + u" second(s).");
}

void MasterConsole::scheduledFired(int timer)
{
    // Scheduled commands run only while the service runs.
    if (m_shutDown || !m_service.ServiceRunning())
        return;
    // A command still waiting from its last turn is not queued twice.
    for (const Pending &pending : std::as_const(m_queue)) {
        if (pending.timer == timer)
            return;
    }
    // A scheduled run has no line number, depth 0 and its timer's number.
    m_queue.append({ m_timers.at(timer)->tag(), 0, 0, timer });
    pump();
}

void MasterConsole::removesch(const QString &argument)
{
    const std::optional<int> number = ms::number(argument, 32767);
    // Only 1 to the last index is valid; timer 0 cannot be removed.
    if (!number || *number < 1 || *number >= m_timers.size()) {
        answer(QStringLiteral("Please specify a valid ID, use listsch."));
        return;
    }
    IntervalTimer *timer = m_timers.at(*number);
    // Disabled rather than deleted, so that every later number keeps its meaning.
    timer->setEnabled(false);
    answer(u"Scheduled command " + timer->tag() + u" stopped.");
}

void MasterConsole::ListScheduled()
{
    answer(QStringLiteral("---------------------------"));
    answer(QStringLiteral("ID    Interval/Sec    Command"));
    for (int i = 1; i < m_timers.size(); ++i) {
        const IntervalTimer *timer = m_timers.at(i);
        // Only enabled schedules are listed, with the numbers removesch takes.
        if (timer->isEnabled())
            answer(QString::number(i) + u"    " + QString::number(timer->interval()) + u"    "
                   + timer->tag());
    }
}

// ---- Listings ---------------------------------------------------------------

void MasterConsole::ListServers()
{
    answer(QStringLiteral("---------------------------"));
    answer(QStringLiteral("ID    Type    ServerName           Host    Ver    Port    InGame    "
                          "Users    Max"));
    const ServerSlots &registry = m_service.servers();
    for (int s = 0; s < registry.size(); ++s) {
        const ms::MasterServer &r = registry.at(s);
        // Inactive slots are skipped; the shown ID is the slot number that remove and sendmsg
        // take.
        if (!r.IsActive)
            continue;
        answer(QString::number(s) + u"    " + QString::number(r.ServerType) + u"    " + r.ServerName
               + u"^1    " + r.ServerHost + u"^1    " + r.VLVersion + u"    "
               + QString::number(r.DukeNukemPort) + u"    " + ms::booleanText(r.InGame) + u"    "
               + QString::number(r.NumOfUsers) + u"    " + QString::number(r.MaxUsers));
    }
}

void MasterConsole::PrintStatus()
{
    answer(QStringLiteral("Current Master Server Status"));
    if (m_service.ServiceRunning()) {
        answer(QStringLiteral("Server is currently running."), 8);
        answer(QStringLiteral("Networking Protocol: ^4UDP."), 8);
        answer(u"Listening on port ^4" + QString::number(m_service.boundPort()) + u'.', 8);
    } else {
        answer(QStringLiteral("Server is not currently running."), 8);
    }
}

// ---- Scripts ----------------------------------------------------------------

void MasterConsole::ExecuteScript(const QString &Script, int depth)
{
    // A script is a name in the scripts folder, never a path elsewhere.
    const bool plainName = !Script.contains(u'/') && !Script.contains(u'\\')
        && !Script.contains(QChar(0)) && Script != u"..";
    // The first folder that holds the file wins, so the application data folder comes before the
    // application's folder.
    QString path;
    for (const QString &folder : std::as_const(m_scriptFolders)) {
        const QString candidate = folder + u'/' + Script;
        if (plainName && QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        answer(QStringLiteral("Script file does not exist."));
        return;
    }
    // Depth is checked only after the file is found; a typed exec is depth 0, and each script's
    // lines are one deeper.
    if (depth >= MaxScriptDepth) {
        answer(u"Script file ^4" + Script + u"^1 not run: scripts may run other scripts only "
               + QString::number(MaxScriptDepth) + u" deep.");
        return;
    }
    QFile file(path);
    // The size is checked before opening, and the read is capped at MaxScriptBytes in any case.
    if (file.size() > MaxScriptBytes) {
        answer(u"Script file ^4" + Script + u"^1 is too large to run.");
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        answer(u"Script file ^4" + Script + u"^1 cannot be read: " + file.errorString());
        return;
    }
    const QStringList lines = scriptLines(scriptText(file.read(MaxScriptBytes)));
    answer(u"Executing script file: ^4" + Script + u'.', 6, true);

    // The script's lines go before whatever waits, so that it runs whole.
    QList<Pending> run;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // Blank lines are skipped, but line numbers still count them, so error messages match the
        // file's lines.
        if (!line.isEmpty())
            run.append({ line, int(i + 1), depth + 1, 0 });
    }
    // Prepended, so that a script run from inside another script runs before the rest of the outer
    // one.
    m_queue = run + m_queue;
}

// ---- History ----------------------------------------------------------------

void MasterConsole::AddCMDHistory(const QString &command)
{
    // A command already held in slots 1 to 14 is not stored again, and the write position stays.
    for (int i = 14; i >= 1; --i) {
        if (m_history.at(size_t(i)) == command)
            return;
    }
    // Slots fill downward and wrap from 1 back to 14. Example: m_historyNext 1 stores into slot 1,
    // then becomes 0 and is reset to 14.
    m_history[size_t(m_historyNext)] = command;
    if (--m_historyNext == 0)
        m_historyNext = 14;
}

std::optional<QString> MasterConsole::historyStep(bool up)
{
    const int p = m_historyPos;
    // The first step, from no position or 15, goes to slot 14; after that Up moves to the next
    // higher slot and Down to the next lower. An out-of-range or empty slot gives nothing and
    // leaves the position as it was.
    const int candidate = (p == 15 || p == NoHistoryPos) ? 14 : (up ? p + 1 : p - 1);
    if (candidate < 0 || candidate >= HistorySlots || m_history.at(size_t(candidate)).isEmpty())
        return std::nullopt;
    m_historyPos = candidate;
    return m_history.at(size_t(candidate));
}
