/*
 * Runs the directory program as a child process for tests, and talks HTTP to it. The constructor
 * fixes the program, the database path and file-backed output. start() adds --port 0 and polls the
 * output log until the first line names the port, and stop() signals the process and reports how
 * it ended. The URL helpers use the port that start() read, so they are only meaningful after a
 * successful start. The free functions either use QNetworkAccessManager with a local event loop,
 * or write raw bytes on a socket bound to a chosen source address and read until the close or a
 * timeout.
 */
#include "directoryprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>

QString DirectoryProcess::program()
{
    return QStringLiteral(VELKOR_DIRECTORY_PROGRAM);
}

// m_folder is declared before m_database, so it is already constructed here and its path can be
// used; an empty database argument selects directory.sqlite inside that temporary folder.
DirectoryProcess::DirectoryProcess(QStringList arguments, QString database)
    : m_database(database.isEmpty() ? m_folder.filePath(QStringLiteral("directory.sqlite"))
                                    : std::move(database))
    , m_arguments(std::move(arguments))
{
    m_process.setProgram(program());
    // Files, not pipes: a caller that waits on a socket reads no pipe, and
    // a full pipe would stop the program at its next log line.
    m_process.setStandardOutputFile(m_folder.filePath(QStringLiteral("output.log")));
    m_process.setStandardErrorFile(m_folder.filePath(QStringLiteral("errors.log")));
}

DirectoryProcess::~DirectoryProcess()
{
    // Only a process still running is killed, with up to 5 seconds to end before the members, and
    // the temporary folder, are destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DirectoryProcess::start()
{
    // Port 0 leaves the choice of port to the program, which is why start has to read it back from
    // the output; m_arguments come after these two options.
    m_process.setArguments(QStringList { QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--database"), m_database }
                           + m_arguments);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    // The first line tells where it listens; a loaded machine may take a
    // while to start a process.
    static const QRegularExpression listening(QStringLiteral("listening on http://[^/]*:(\\d+)/"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QStringList lines = outputLines();
        if (!lines.isEmpty()) {
            const QRegularExpressionMatch match = listening.match(lines.constFirst());
            if (!match.hasMatch())
                return false;
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
        // Each look is 50 ms apart; a process that exits before printing the line makes start fail
        // straight away rather than at the deadline.
        if (m_process.waitForFinished(50))
            return false;
    }
    return false;
}

int DirectoryProcess::stop(int signal)
{
    // Already ended: the earlier result is reported without sending anything, and -1 stands for a
    // crash.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
    if (!m_process.waitForFinished(20000))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString DirectoryProcess::baseUrl() const
{
    return u"http://127.0.0.1:" + QString::number(m_port);
}

QUrl DirectoryProcess::scriptUrl(const QString &pathAndQuery) const
{
    // In StrictMode a pathAndQuery with characters not allowed in a URL gives an invalid QUrl
    // instead of a silently corrected one.
    return QUrl(baseUrl() + u"/masterserver/master1/asp/" + pathAndQuery, QUrl::StrictMode);
}

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList DirectoryProcess::outputLines() const
{
    // Whole lines only: the last one may still be on its way.
    QByteArray output = contents(m_folder.filePath(QStringLiteral("output.log")));
    // Cuts after the last newline; with no newline lastIndexOf gives -1, so truncate(0) empties
    // it. E.g. "a\nb\npar" becomes "a\nb\n".
    output.truncate(output.lastIndexOf('\n') + 1);
    QStringList lines = QString::fromUtf8(output).split(u'\n');
    // split leaves one empty string after the final newline, or a single empty string for empty
    // output, which removeLast drops; an empty log gives an empty list.
    lines.removeLast();
    return lines;
}

QByteArray DirectoryProcess::errorOutput() const
{
    return contents(m_folder.filePath(QStringLiteral("errors.log")));
}

HttpReply httpGet(const QUrl &url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The transfer timeout aborts a stalled request, so finished still fires and loop.exec()
    // returns.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP status attribute, as on a refused connection or a timeout; ok only
    // says that an answer arrived, not that it was a success.
    result.ok = result.status != 0;
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    delete reply;
    return result;
}

QByteArray rawExchange(quint16 port, const QByteArray &request, const QHostAddress &source,
                       int timeoutMs)
{
    QTcpSocket socket;
    // Binding first fixes the source address the service sees; port 0 lets the system pick the
    // local port.
    if (!socket.bind(source, 0))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // Reads in 100 ms steps until the peer has closed and nothing is left to read, or timeoutMs
    // passes; a partial answer is returned as far as it came.
    while (clock.elapsed() < timeoutMs) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer;
}

int rawStatus(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/1.1 "))
        return 0;
    // E.g. "HTTP/1.1 404 Not Found" gives the bytes 9 to 11, "404"; an answer of any other HTTP
    // version gives 0.
    return answer.mid(9, 3).toInt();
}

QByteArray rawBody(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // end + 4 skips the blank line itself; an answer without one counts as having no body.
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}
