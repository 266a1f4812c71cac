#include "ftclass.h"

#include "launchcommand.h"
#include "sessioncodec.h"
#include "wiretext.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace session;

namespace {

// Longer than any size reply; more is no reply at all.
constexpr qsizetype LongestReply = 64;

// Puts from in the place of to, replacing it in one step where the system
// can, so that the map is either the old one or the new one.
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(),
                            QFileInfo(to).filesystemAbsoluteFilePath(), error);
    return !error;
}

} // namespace

FTClass::FTClass(int tableIndex, QObject *parent)
    : QObject(parent)
    , m_socket(new StreamSocket(tableIndex, this))
    , m_tableIndex(tableIndex)
{
    // Every acknowledgement goes out at once: the host waits for it.
    m_socket->setLowDelay(true);
    connect(m_socket, &StreamSocket::connected, this, &FTClass::onConnected);
    connect(m_socket, &StreamSocket::dataArrival, this, &FTClass::onDataArrival);
    connect(m_socket, &StreamSocket::sendComplete, this, &FTClass::onSendComplete);
    connect(m_socket, &StreamSocket::closed, this, &FTClass::onClosed);
    connect(m_socket, &StreamSocket::error, this, &FTClass::onError);
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleInterval);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_status != Status::Done)
            fail();
    });
}

FTClass::~FTClass()
{
    m_socket->close();
    KillFile();
}

QString FTClass::partPath() const
{
    return QDir(m_usermapFolder).filePath(m_fileName + u".part");
}

QString FTClass::targetPath() const
{
    return QDir(m_usermapFolder).filePath(m_fileName);
}

bool FTClass::PrepareFileTransfer(int Host, const QString &File, int cIndex,
                                  const QString &usermapFolder, const QString &hostAddress,
                                  quint16 hostPort)
{
    Reset();
    // A name from the host is written nowhere but as a plain usermap inside
    // the folder.
    if (!launch::isSafeMapName(File))
        return false;
    m_tableIndex = cIndex;
    m_fileName = File;
    m_hostSlot = Host;
    m_usermapFolder = usermapFolder;
    m_hostAddress = hostAddress;
    m_hostPort = hostPort;
    m_status = Status::Queued;
    return true;
}

void FTClass::StartTransfer()
{
    // A new attempt: how an earlier one ended says nothing about this one.
    m_status = Status::Queued;
    m_idle.start();
    m_headerReceived = false;
    m_closeAfterSend = false;
    m_header.clear();
    m_bytesReceived = 0;
    report(Report::Connecting);
    m_socket->close();
    m_isConnected = false;
    m_file.close();
    if (m_hostPort < 1 || m_hostPort > 65535
        || !m_socket->connectToHost(m_hostAddress, quint16(m_hostPort)))
        fail();
}

bool FTClass::SendData(const QString &Data)
{
    if (m_socket->state() != StreamSocket::State::Connected) {
        StartTransfer();
        return false;
    }
    m_sendDone = false;
    return m_socket->send(Data);
}

int FTClass::GetPercentage() const
{
    if (m_bytesReceived <= 0 || m_fileLength <= 0)
        return 0;
    return int(qMin<qint64>(100, m_bytesReceived * 100 / m_fileLength));
}

void FTClass::RetryDownload()
{
    m_socket->close();
    StartTransfer();
}

void FTClass::StopDownload()
{
    closeConnection();
    m_status = Status::Closed;
    m_bytesReceived = 0;
    report(Report::Cancelled);
}

void FTClass::KillFile()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_fileName.isEmpty() || !m_ownsPart)
        return;
    m_ownsPart = false;
    QFile::remove(partPath());
}

void FTClass::Reset()
{
    m_idle.stop();
    KillFile();
    m_status = Status::Idle;
    m_fileLength = 0;
    m_bytesReceived = 0;
    m_lvid = 0;
    m_fileName.clear();
    m_hostAddress.clear();
    m_hostPort = -1;
    m_isConnected = false;
    m_headerReceived = false;
    m_receivingShown = false;
    m_sendDone = true;
    m_header.clear();
    m_socket->close();
}

void FTClass::onConnected(int index)
{
    Q_UNUSED(index)
    m_isConnected = true;
    if (SendData(requestFileMessage(m_fileName)))
        report(Report::Receiving);
}

void FTClass::onDataArrival(int index, const QByteArray &data)
{
    Q_UNUSED(index)
    m_idle.start();
    if (!m_headerReceived)
        takeHeader(data);
    else
        takeContent(data);
}

void FTClass::takeHeader(const QByteArray &data)
{
    m_header += data;
    const QString text = wire::toText(m_header);
    if (m_header.size() <= LongestReply && fileSizeReplyIncomplete(text))
        return;
    m_header.clear();
    const Decoded<FileSizeReply> reply = parseFileSizeReply(text);
    if (reply.status == session::Status::BadValue)
        return; // not a size reply: nothing to act on
    if (!reply.ok()) {
        // A size that no usermap has.
        fail();
        return;
    }
    if (!reply.value.found) {
        m_status = Status::Done;
        closeConnection();
        report(Report::Error);
        return;
    }
    m_fileLength = reply.value.length;
    m_headerReceived = true;
    m_bytesReceived = 0;
    if (!openPart()) {
        fail();
        return;
    }
    if (!SendData(okToGetMessage(m_fileName)))
        return;
    m_status = Status::Receiving;
    // Nothing more is coming for an empty map.
    if (m_fileLength == 0)
        complete();
}

void FTClass::takeContent(const QByteArray &data)
{
    if (m_status != Status::Receiving)
        return;
    // More than was announced is not the map that was announced.
    if (data.size() > m_fileLength - m_bytesReceived) {
        fail();
        return;
    }
    if (!m_receivingShown) {
        m_receivingShown = true;
        report(Report::Receiving);
    }
    if (m_file.write(data) != data.size()) {
        fail();
        return;
    }
    m_bytesReceived += data.size();
    if (m_bytesReceived < m_fileLength) {
        // The host waits for it before the next chunk.
        m_sendDone = false;
        m_socket->sendNow(wire::toBytes(AckWord.toString()));
    } else {
        complete();
    }
}

bool FTClass::openPart()
{
    m_file.close();
    const QString part = partPath();
    // A leftover of an earlier attempt goes first (a link only as a link),
    // so that the new file is created here and nowhere else.
    QFile::remove(part);
    m_file.setFileName(part);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    m_ownsPart = true;
    return true;
}

void FTClass::complete()
{
    m_idle.stop();
    const bool written = m_file.flush();
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError
        || !replaceFile(partPath(), targetPath())) {
        fail();
        return;
    }
    m_ownsPart = false;
    const bool told = m_socket->send(fileFinMessage(m_fileName));
    m_sendDone = !told;
    m_status = Status::Done;
    m_bytesReceived = 0;
    if (told)
        m_closeAfterSend = true;
    else
        closeConnection();
    report(Report::Complete);
}

void FTClass::onSendComplete(int index)
{
    Q_UNUSED(index)
    m_sendDone = true;
    if (m_closeAfterSend) {
        m_closeAfterSend = false;
        closeConnection();
    }
}

void FTClass::onClosed(int index)
{
    Q_UNUSED(index)
    closeConnection();
    // What arrived cannot be resumed; the map itself is untouched.
    if (m_status != Status::Done)
        KillFile();
}

void FTClass::onError(int index, int number, const QString &description)
{
    Q_UNUSED(index)
    Q_UNUSED(number)
    Q_UNUSED(description)
    const bool done = m_status == Status::Done;
    closeConnection();
    // The map is whole already; a connection that fails afterwards changes
    // nothing.
    if (!done)
        report(Report::Error);
}

void FTClass::closeConnection()
{
    m_idle.stop();
    m_socket->close();
    if (m_file.isOpen())
        m_file.close();
    if (m_status != Status::Done)
        m_status = Status::Closed;
    m_isConnected = false;
    m_headerReceived = false;
    m_bytesReceived = 0;
    m_header.clear();
}

void FTClass::fail()
{
    closeConnection();
    report(Report::Error);
}

void FTClass::report(Report what)
{
    if (what == Report::Error || what == Report::Cancelled)
        KillFile();
    emit reported(this, what);
}
