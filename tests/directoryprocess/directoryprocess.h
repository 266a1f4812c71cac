#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The real velkor-directory program on a free port of 127.0.0.1 with a
// database of its own, for tests and benchmarks.
class DirectoryProcess final
{
public:
    // The program as built with these tests.
    static QString program();

    // Extra arguments go after --port and --database; a database path
    // replaces the one in the process's own temporary folder.
    explicit DirectoryProcess(QStringList arguments = {}, QString database = {});
    ~DirectoryProcess();
    DirectoryProcess(const DirectoryProcess &) = delete;
    DirectoryProcess &operator=(const DirectoryProcess &) = delete;

    // Starts it and waits for the line that tells its port.
    [[nodiscard]] bool start();
    // Sends the signal and waits for the end; the exit code, or -1 when it
    // did not end by itself within the wait or crashed.
    int stop(int signal = 15);

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString baseUrl() const;
    // baseUrl(), the script folder and pathAndQuery ("vl.asp?mode=...").
    [[nodiscard]] QUrl scriptUrl(const QString &pathAndQuery) const;
    [[nodiscard]] QString databasePath() const { return m_database; }

    // Everything written to standard output so far, line by line.
    [[nodiscard]] QStringList outputLines() const;
    [[nodiscard]] QByteArray errorOutput() const;

private:
    QTemporaryDir m_folder;
    QString m_database;
    QStringList m_arguments;
    QProcess m_process;
    quint16 m_port = 0;
};

struct HttpReply
{
    bool ok = false; // an answer arrived
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A GET through QNetworkAccessManager, as the program's web fetch does it.
HttpReply httpGet(const QUrl &url, int timeoutMs = 10000);

// Writes request on a new connection to 127.0.0.1:port, made from source
// (any loopback address), and returns everything read until the service
// closes the connection or timeoutMs pass.
QByteArray rawExchange(quint16 port, const QByteArray &request,
                       const QHostAddress &source = QHostAddress::LocalHost, int timeoutMs = 10000);

// The status code of a raw HTTP answer, 0 when there is none.
int rawStatus(const QByteArray &answer);
// The body of a raw HTTP answer (after the empty line).
QByteArray rawBody(const QByteArray &answer);
