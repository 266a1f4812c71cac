#pragma once

// Peers of the transfer tests: maps of known bytes, a real host serving a
// folder of its own, and an uploader of our own making that answers a
// download by script.

#include "sessiontestpeers.h"
#include "transferqueue.h"

#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

namespace transfertest {

using namespace sessiontest;

// Bytes that differ from map to map, so that a mix-up shows.
inline QByteArray mapBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A new empty folder under the scratch folder.
inline QString newFolder(const QString &name)
{
    static int count = 0;
    const QString path
        = testsupport::scratchFolder() + u'/' + name + u'-' + QString::number(++count);
    QDir().mkpath(path);
    return path;
}

// A host listening on loopback that serves usermaps from a folder of its own.
inline std::unique_ptr<Peer> makeServingHost()
{
    auto host = makeHost();
    if (host)
        host->mapFolder = newFolder(QStringLiteral("host-maps"));
    return host;
}

// A host of our own making: answers "REQUESTFILE" with reply and "OKTOGET"
// with the first sendBytes of content in one write, then closes or stays
// silent. Counts the connections it took.
class FakeUploader : public QObject
{
public:
    QByteArray reply;
    QByteArray content;
    qsizetype sendBytes = -1; // -1: all of content
    bool closeAfterSending = false;
    int connections = 0;
    QByteArray received; // what the latest connection sent

    FakeUploader()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                received.clear();
                m_connection = socket;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
            }
        });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] bool connectionOpen() const
    {
        return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
    }

private:
    void take(QTcpSocket *socket)
    {
        const QByteArray read = socket->readAll();
        received += read;
        if (read.startsWith("REQUESTFILE")) {
            socket->write(reply);
        } else if (read.startsWith("OKTOGET")) {
            socket->write(sendBytes < 0 ? content : content.left(sendBytes));
            if (closeAfterSending)
                socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_connection;
};

// A client's download queue over a folder of its own, recording every
// report and chat line.
struct Downloader
{
    QString folder = newFolder(QStringLiteral("client-maps"));
    TransferQueue queue { [](int slot) {
        return slot == 0 ? QStringLiteral("^1Host") : QStringLiteral("Player");
    } };
    QList<std::pair<int, FTClass::Report>> reports;
    QStringList lines;

    Downloader()
    {
        QObject::connect(&queue, &TransferQueue::transferReported, &queue,
                         [this](int index, FTClass::Report report) {
                             reports.append({ index, report });
                         });
        QObject::connect(&queue, &TransferQueue::chatLine, &queue,
                         [this](const QString &line) { lines.append(line); });
    }

    // Queues name from port on loopback and starts the queue; its index.
    int fetch(const QString &name, quint16 port)
    {
        const int index
            = queue.FileQueueAdd(name, 0, { folder, QStringLiteral("127.0.0.1"), port });
        queue.ParseFileQueue();
        return index;
    }

    [[nodiscard]] QList<FTClass::Report> reportsOf(int index) const
    {
        QList<FTClass::Report> of;
        for (const auto &[at, report] : reports) {
            if (at == index)
                of.append(report);
        }
        return of;
    }

    // Waits until transfer index has reported report. A real event loop:
    // one that sleeps between passes would make every round trip slow.
    [[nodiscard]] bool waitFor(int index, FTClass::Report report, int timeout = 10000)
    {
        const auto reported = [&] { return reportsOf(index).contains(report); };
        if (reported())
            return true;
        QEventLoop loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        QObject::connect(&queue, &TransferQueue::transferReported, &loop, [&] {
            if (reported())
                loop.quit();
        });
        loop.exec();
        return reported();
    }

    [[nodiscard]] QString path(const QString &name) const { return folder + u'/' + name; }
};

} // namespace transfertest
