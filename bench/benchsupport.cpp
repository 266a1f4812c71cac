/*
 * Runs the pieces the benchmarks under an X server need: a private Xvfb with an optional window
 * manager, a temporary player profile, the host program as a child process, and a few figures.
 * PlayerFolders::prepare must come first: it points this process's XDG folders at its temporary
 * tree and writes the settings there. environment() then hands the same folders and the display to
 * each child. HostProcess starts the host program with that environment, waits for its "hosting"
 * line, and then talks to it one line at a time over its standard input and output. The statistics
 * helpers sort their own copies of the values, so the callers' vectors stay as they were.
 */
#include "benchsupport.h"

#include "separators.h"
#include "settings.h"
#include "vl.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace bench {

XServer::~XServer()
{
    // The window manager is stopped before the X server it draws on. Each process gets three
    // seconds to end after terminate before it is killed.
    for (QProcess *process : { &m_wm, &m_xvfb }) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }
}

bool XServer::start(bool windowManager)
{
    // Xvfb picks a free display and writes its number to standard output.
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    // With -displayfd 1, Xvfb writes the number to its own descriptor 1, which the loop below
    // reads. -nolisten tcp keeps it to local connections.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp") });
    if (!m_xvfb.waitForStarted(5000)) {
        std::fprintf(stderr, "Xvfb did not start (is the xvfb package installed?)\n");
        return false;
    }
    QByteArray number;
    // Output is gathered until a newline. It gives up after ten seconds with nothing new, and a
    // partial or empty reply then fails the toInt check.
    while (!number.contains('\n') && m_xvfb.waitForReadyRead(10000))
        number += m_xvfb.readAllStandardOutput();
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "Xvfb did not tell its display\n");
        return false;
    }
    // Example: Xvfb printing "99\n" gives ":99".
    m_display = u':' + QString::number(display);

    // A missing openbox is not an error: start still succeeds and managed() then reports false.
    if (windowManager && !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_wm.setProcessEnvironment(environment);
        m_wm.setStandardOutputFile(QProcess::nullDevice());
        m_wm.setStandardErrorFile(QProcess::nullDevice());
        m_wm.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        if (!m_wm.waitForStarted(5000))
            return false;
    }
    return true;
}

namespace {

// Writes a shell script that only exits with status 0 and adds owner execute permission. Any step
// failing gives false.
bool writeExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nexit 0\n") < 0)
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

bool PlayerFolders::prepare()
{
    // The temporary root could not be created.
    if (!m_root.isValid())
        return false;
    const QString root = m_root.path();
    for (const char *folder : { "config", "data", "runtime", "game/eduke32", "game/maps" }) {
        if (!QDir().mkpath(root + u'/' + QLatin1String(folder)))
            return false;
    }
    // Owner-only access for the runtime folder, the mode XDG_RUNTIME_DIR is expected to have.
    QFile::setPermissions(root + u"/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Setting these in this process sends the settings store below into the temporary tree rather
    // than the user's own folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + u"/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + u"/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + u"/runtime"));

    // Port 0's game program is the script written here, so the executable path saved below names a
    // file that exists and can run.
    const QString program = root + u"/game/eduke32/eduke32";
    if (!writeExecutable(program))
        return false;

    VL &vl = VL::instance();
    vl.Version = QStringLiteral("2.0.13");
    vl.SetDefaultRegVals();
    const QString list = sep::ListSep;
    // The && chain stops at the first setter that fails. List-valued settings are joined with
    // sep::ListSep, and the stored hosts go in groups of three fields.
    const bool written = settings::setExePath(0, program).ok() && settings::setDefaultPort(0).ok()
        && settings::setUsesPort(0, true).ok() && settings::setMapPath(root + u"/game/maps").ok()
        && settings::setPlayerName(QStringLiteral("^2Duke^7Fan")).ok()
        && settings::setFullName(QStringLiteral("Dana Bench")).ok() && settings::setCountry(44).ok()
        && settings::setAge(QStringLiteral("31")).ok()
        && settings::setEmailAddress(QStringLiteral("dana@example.org")).ok()
        && settings::setComments(QStringLiteral("Friday nights, DM and coop")).ok()
        && settings::setHostName(QStringLiteral("Friday night DM")).ok()
        && settings::setHostNames(u"Friday night DM" + list + u"Coop only" + list + u"Newbies").ok()
        && settings::setStoredHosts(u"Club" + list + u"192.0.2.10" + list + u"8501" + list + u"Alex"
                                    + list + u"198.51.100.4" + list + u"8501")
               .ok()
        && settings::setChatFont(QStringLiteral("DejaVu Sans"), 1, 10, 65535).ok()
        && settings::setLastRun(QDate::currentDate()).ok() && settings::setSetupComplete().ok();
    // Even when every setter succeeded, the profile must also pass CheckCompulsoryDetails.
    if (!written || !vl.CheckCompulsoryDetails()) {
        std::fprintf(stderr, "the prepared settings are incomplete\n");
        return false;
    }
    return true;
}

QProcessEnvironment PlayerFolders::environment(const QString &display) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Forcing xcb and dropping WAYLAND_DISPLAY makes the child open its windows on the given X
    // display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString root = m_root.path();
    // The child gets the same XDG folders prepare() set in this process, so it reads the settings
    // written there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + u"/config");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + u"/data");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + u"/runtime");
    // No lobby list from the network: the discard port refuses at once.
    environment.insert(QStringLiteral("VELKOR_DIRECTORY_URL"),
                       QStringLiteral("http://127.0.0.1:9/"));
    return environment;
}

qint64 statusKiB(qint64 pid, const char *field)
{
    QFile status(u"/proc/" + QString::number(pid) + u"/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Example: for "VmRSS", the line "VmRSS:    1234 kB" loses its name, trims to "1234 kB" and
    // yields 1234. A missing field or a non-number gives 0.
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

quint16 freePort()
{
    // The start is offset by the pid modulo 2000, so benchmarks started together tend to try
    // different ports. Each probe closes its port when destroyed at the end of its iteration. 0
    // means no port up to 32766 could be bound.
    for (quint16 port = 30000 + quint16(QCoreApplication::applicationPid() % 2000); port < 32767;
         ++port) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Example: {1, 2, 3, 4} gives median 2.5, low 1 and high 4. An empty input gives all zeros.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { median, values.front(), values.back() };
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Example: the 90th percentile of ten values has rank 9 and returns the ninth smallest. A p of
    // 0 is clamped to rank 1, the smallest, and a p above 100 to the largest.
    const double rank = std::ceil(p / 100.0 * double(values.size()));
    const size_t index = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[index];
}

HostProcess::~HostProcess()
{
    // stop() does nothing when the process never started or has already ended.
    stop();
}

bool HostProcess::start(const PlayerFolders &folders, const QString &display, quint16 port)
{
    m_process.setProcessEnvironment(folders.environment(display));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output stays separate for the line exchange. Standard error is forwarded to this
    // process when BENCH_VERBOSE is set and discarded otherwise.
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral(BENCH_HOST_PROGRAM), { QString::number(port) });
    if (!m_process.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_host did not start\n");
        return false;
    }
    QByteArray said;
    // Reads until a full line arrives, waiting up to a minute at a time for more output.
    while (!said.contains('\n') && m_process.waitForReadyRead(60000))
        said += m_process.readLine();
    // Any first line that does not start with "hosting", including none at all, counts as a failed
    // start.
    if (!said.startsWith("hosting")) {
        std::fprintf(stderr, "the host did not start its session: %s\n",
                     said.trimmed().constData());
        return false;
    }
    return true;
}

// One question per line. The answer is gathered until it ends in a newline; on a timeout, whatever
// came is returned trimmed, possibly empty.
QByteArray HostProcess::ask(const QByteArray &question, int timeoutMs)
{
    m_process.write(question + '\n');
    m_process.waitForBytesWritten(timeoutMs);
    QByteArray answer;
    while (!answer.endsWith('\n') && m_process.waitForReadyRead(timeoutMs))
        answer += m_process.readLine();
    return answer.trimmed();
}

HostProcess::ViewStats HostProcess::stats()
{
    const QList<QByteArray> words = ask("stats", 30000).split(' ');
    ViewStats stats;
    // Only a five-word reply beginning with "stats" is read. Anything else, including an empty
    // answer after a timeout, leaves all four figures at 0.
    if (words.size() == 5 && words[0] == "stats") {
        stats.blocks = words[1].toLongLong();
        stats.characters = words[2].toLongLong();
        stats.heapInUse = words[3].toLongLong();
        stats.blockCap = words[4].toLongLong();
    }
    return stats;
}

void HostProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The host is asked to quit over its input first and is killed only if it has not ended within
    // five seconds.
    m_process.write("quit\n");
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace bench
