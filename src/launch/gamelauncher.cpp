/*
 * Runs one game at a time from a prepared LaunchRequest. check() tests the folder, executable,
 * Wine and usermap without writing anything. StartGame() then writes the network file and the
 * launch script into the port folder, copies a missing usermap in from the usermap folder, and
 * starts the script in a QProcess. The timer calls poll(); once the process is NotRunning, poll()
 * stops the timer, removes the copied usermap, drops the process and emits inGameChanged(false).
 * m_process, m_portFolder and m_copiedMap are set together only after a successful start, and are
 * then cleared by poll() or handed to the process's own cleanup in the destructor.
 */
#include "gamelauncher.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

namespace launch {
namespace {

// A Windows executable elsewhere runs through Wine.
bool needsWine(const LaunchRequest &request)
{
    // Only shell-kind scripts can need Wine; a batch script already runs under the Windows command
    // interpreter. Example: "DUKE3D.EXE" with ScriptKind::Shell needs Wine, while the same name
    // with Batch does not.
    return request.kind == ScriptKind::Shell
        && request.line.executable.endsWith(u".exe", Qt::CaseInsensitive);
}

QString wineProgram()
{
    // Empty when no "wine" is on the search path. check() turns that into a message, and
    // StartGame() puts the found path into the command line as its runner.
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

void configureProcess(QProcess &process, const QString &folder, const QString &script,
                      ScriptKind kind)
{
    process.setWorkingDirectory(folder);
    // The game writes where this program writes; nothing waits on a pipe
    // that this program might stop reading.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (kind == ScriptKind::Shell) {
        // The script is passed to /bin/sh as an argument, so it needs no execute permission of its
        // own.
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({ script });
        return;
    }
#ifdef Q_OS_WIN
    // In a console window of its own, with AutoRun and delayed expansion
    // off, so that the script means what it says.
    process.setProgram(qEnvironmentVariable("ComSpec", QStringLiteral("cmd.exe")));
    // setNativeArguments skips Qt's quoting. With /s, cmd strips only the outer pair of quotes
    // around the whole command, which keeps the inner quotes around a script path that may contain
    // spaces.
    process.setNativeArguments(u"/d /v:off /s /c \"\"" + QDir::toNativeSeparators(script)
                               + u"\"\"");
    // CREATE_NEW_CONSOLE gives the game a console of its own. Clearing STARTF_USESTDHANDLES lets
    // that console use its own handles instead of the forwarded ones.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NEW_CONSOLE;
        arguments->startupInfo->dwFlags &= ~DWORD(STARTF_USESTDHANDLES);
    });
#else
    // Elsewhere a batch script is handed to a cmd.exe on the search path, with /c as a separate
    // argument and the quoting left to Qt.
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setArguments(
        { QStringLiteral("/d"), QStringLiteral("/v:off"), QStringLiteral("/c"), script });
#endif
}

} // namespace

QString findInFolder(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString exact = JoinPath(folder, name);
    if (FileExists(exact))
        return exact;
    // The exact name is tried first so that the usual case needs no listing. The listing is sorted
    // by name, so among several case variants the first in that order wins. Example: "e1l1.map"
    // with only "E1L1.MAP" present returns the folder joined with "E1L1.MAP".
    const QStringList entries
        = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return JoinPath(folder, entry);
    }
    return QString();
}

QString writeLaunchFile(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and replaces path only on commit(), so a failed write
    // leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return u"Could not write " + QDir::toNativeSeparators(path) + u": " + file.errorString();
    }
    file.write(text.toLocal8Bit());
    // commit() also reports errors from earlier writes, so its result is the one that decides
    // success.
    if (!file.commit()) {
        return u"Could not write " + QDir::toNativeSeparators(path) + u": " + file.errorString();
    }
    return QString();
}

GameLauncher::GameLauncher(QObject *parent)
    : QObject(parent)
    , m_watch(new QTimer(this))
{
    // The timer is created stopped. StartGame() starts it, and poll() stops it once the game has
    // ended.
    m_watch->setInterval(WatchInterval);
    connect(m_watch, &QTimer::timeout, this, &GameLauncher::poll);
}

GameLauncher::~GameLauncher()
{
    if (!m_process)
        return;
    // Built before the process is let go, because the lambda below must carry the path by value
    // after this launcher is gone.
    const QString copy = m_copiedMap.isEmpty() ? QString() : JoinPath(m_portFolder, m_copiedMap);
    // A game that ended but has not been seen by poll() yet is cleaned up here at once.
    if (m_process->state() == QProcess::NotRunning) {
        if (!copy.isEmpty())
            QFile::remove(copy);
        delete m_process;
        return;
    }
    // Leaving the window does not end the player's game: the process is let
    // go and cleans up after itself when the game ends.
    QProcess *process = m_process;
    // Without a parent the process is not deleted along with this launcher. The finished handler,
    // whose context is the process itself, deletes it later.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, [process, copy] {
        if (!copy.isEmpty())
            QFile::remove(copy);
        process->deleteLater();
    });
}

void GameLauncher::setWatchInterval(int milliseconds)
{
    // qMax keeps the interval at 1 ms or more, so 0 or a negative value never becomes a timer that
    // fires on every pass of the event loop.
    m_watch->setInterval(qMax(1, milliseconds));
}

int GameLauncher::watchInterval() const
{
    return m_watch->interval();
}

QString GameLauncher::check(const LaunchRequest &request) const
{
    // One game per launcher: a process that is still Starting or Running blocks a second start.
    if (m_process && m_process->state() != QProcess::NotRunning)
        return QStringLiteral("The game started before is still running.");
    const QString &folder = request.portFolder;
    // The folder's form is tested before its existence, so a folder that cannot go into a script
    // is reported as such even when it exists.
    QString problem = folderProblem(folder, request.kind);
    if (!problem.isEmpty())
        return problem;
    if (!FolderExists(folder))
        return u"The port folder [" + QDir::toNativeSeparators(folder) + u"] does not exist.";

    const QString executable = JoinPath(folder, request.line.executable);
    // An empty executable name is refused on its own rather than being left to the file test.
    if (request.line.executable.isEmpty() || !FileExists(executable)) {
        return u"The port's program [" + QDir::toNativeSeparators(executable)
            + u"] is missing. Please check the main options.";
    }
    // With Wine the .exe needs no execute permission. Only a native program run by a shell script
    // is tested, since the script starts it as ./name. Batch gets no permission test.
    if (needsWine(request)) {
        if (wineProgram().isEmpty()) {
            return u"[" + request.line.executable
                + u"] is a Windows program and needs Wine to run, but the program \"wine\" "
                  u"was not found. Please install Wine.";
        }
    } else if (request.kind == ScriptKind::Shell && !QFileInfo(executable).isExecutable()) {
        return u"The port's program [" + executable + u"] may not be run (no permission).";
    }

    const QString &map = request.currentMap;
    // The map passes when it is already in the port folder, or when findInFolder finds it in the
    // usermap folder, in any case.
    if (!map.isEmpty() && !FileExists(JoinPath(folder, map))
        && findInFolder(request.usermapFolder, map).isEmpty()) {
        return u"The usermap [" + map + u"] is not in your usermap folder.";
    }
    return QString();
}

QString GameLauncher::StartGame(const LaunchRequest &request)
{
    // A game that ended since the last look is seen to now.
    if (m_inGame)
        poll();
    // check() runs after that poll, so a process that ended between timer ticks no longer blocks a
    // new start.
    QString problem = check(request);
    if (!problem.isEmpty())
        return problem;
    const QString &folder = request.portFolder;

    // The network file is written first. If it or the script cannot be written, nothing runs, but
    // any file already written stays in the folder.
    if (!request.networkConfig.isEmpty()) {
        problem
            = writeLaunchFile(JoinPath(folder, NetworkFileName.toString()), request.networkConfig);
        if (!problem.isEmpty())
            return problem;
    }

    // A copy, so that adding the Wine runner leaves the request unchanged.
    CommandLine line = request.line;
    if (needsWine(request))
        line.runner = wineProgram();
    const QString script = JoinPath(folder, scriptFileName(request.kind));
    problem = writeLaunchFile(script, GenerateBAT(request.kind, folder, line));
    if (!problem.isEmpty())
        return problem;

    // A usermap already in the port folder is the player's: it is neither
    // copied nor deleted afterwards.
    QString copied;
    const QString &map = request.currentMap;
    // The same test as in check(): the map is copied only when the port folder lacks it, and
    // check() has already made sure the usermap folder holds it.
    if (!map.isEmpty() && !FileExists(JoinPath(folder, map))) {
        const QString source = findInFolder(request.usermapFolder, map);
        QFile file(source);
        if (!file.copy(JoinPath(folder, map))) {
            return u"The usermap [" + map + u"] could not be copied into the port folder: "
                + file.errorString();
        }
        // Remembered so that poll() or the destructor deletes exactly this copy after the game.
        copied = map;
    }

    // Parented to the launcher, so it is deleted with the launcher unless the destructor releases
    // it first.
    auto *process = new QProcess(this);
    configureProcess(*process, folder, script, request.kind);
    process->start();
    // waitForStarted blocks for up to its default 30 seconds. On failure only the copied map is
    // removed; the script and network file stay.
    if (!process->waitForStarted()) {
        problem = u"The game could not be started: " + process->errorString();
        delete process;
        if (!copied.isEmpty())
            QFile::remove(JoinPath(folder, copied));
        return problem;
    }

    // State is set only after a successful start, so a failed start leaves the launcher as it was.
    m_process = process;
    m_portFolder = folder;
    m_copiedMap = copied;
    m_inGame = true;
    m_watch->start();
    emit inGameChanged(true);
    return QString();
}

void GameLauncher::poll()
{
    // Nothing to do while no game is held or while it is still starting or running.
    if (!m_process || m_process->state() != QProcess::NotRunning)
        return;
    m_watch->stop();
    m_inGame = false;
    if (!m_copiedMap.isEmpty())
        QFile::remove(JoinPath(m_portFolder, m_copiedMap));
    m_copiedMap.clear();
    m_process->deleteLater();
    m_process = nullptr;
    // Emitted last, after all state is cleared, so a receiver that starts a new game at once finds
    // the launcher free.
    emit inGameChanged(false);
}

} // namespace launch
