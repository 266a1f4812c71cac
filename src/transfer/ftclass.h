#pragma once

#include "streamsocket.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

// One usermap download from the session's host over a connection of its
// own: "REQUESTFILE", the size reply, "OKTOGET", then the content in chunks,
// each answered with "2", and "FILEFIN" once every announced byte is here.
//
// The content goes into "NAME.map.part" beside the map and replaces the map
// only when the whole announced size has arrived, so a download that fails,
// is cancelled or loses its host never destroys a map the user already had.
// Only plain usermap names are ever written, and never more than the size
// announced.
class FTClass final : public QObject
{
    Q_OBJECT

public:
    // The state letters of the protocol.
    enum class Status : char {
        Idle = 'W',
        Queued = 'Q',
        Receiving = 'P',
        Done = 'D',
        Closed = 'C',
    };
    Q_ENUM(Status)

    // What a transfer tells its queue and window at each step.
    enum class Report { Connecting, Receiving, Complete, Error, Cancelled };
    Q_ENUM(Report)

    explicit FTClass(int tableIndex, QObject *parent = nullptr);
    ~FTClass() override;

    // Public fields of the protocol, read-only but for the row number.
    [[nodiscard]] const QString &FileName() const { return m_fileName; }
    [[nodiscard]] qint64 FileLength() const { return m_fileLength; }
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool IsConnected() const { return m_isConnected; }
    // The row of this transfer in the transfer window, 1 up; 0 for none.
    [[nodiscard]] int LVID() const { return m_lvid; }
    void setLVID(int row) { m_lvid = row; }

    [[nodiscard]] int HostSlot() const { return m_hostSlot; }
    [[nodiscard]] int TableIndex() const { return m_tableIndex; }
    [[nodiscard]] const QString &HostAddress() const { return m_hostAddress; }
    [[nodiscard]] int HostPort() const { return m_hostPort; }
    [[nodiscard]] qint64 BytesReceived() const { return m_bytesReceived; }
    [[nodiscard]] const QString &usermapFolder() const { return m_usermapFolder; }
    // Where the content goes until it is whole.
    [[nodiscard]] QString partPath() const;
    [[nodiscard]] QString targetPath() const;

    // Reset, then queued: the map File from slot Host, fetched from the
    // session connection's remote address and port into usermapFolder.
    // False, and nothing queued, for a name that is not a plain usermap
    // file name.
    bool PrepareFileTransfer(int Host, const QString &File, int cIndex,
                             const QString &usermapFolder, const QString &hostAddress,
                             quint16 hostPort);
    // Connects afresh; the whole exchange starts from its beginning.
    void StartTransfer();
    // Sends Data while connected; otherwise starts the transfer again.
    bool SendData(const QString &Data);
    // The whole percentage received, 0 to 100.
    [[nodiscard]] int GetPercentage() const;
    void RetryDownload();
    // Cancels: the connection closes, the partial file goes, "C".
    void StopDownload();
    // Removes the partial file; the map itself is never touched here.
    void KillFile();
    // Back to idle ("W"), the connection closed.
    void Reset();

    // A host that says nothing for this long (while connecting, before its
    // size reply or in the middle of a map) ends the download with an error.
    static constexpr int IdleInterval = 30000;
    void setIdleInterval(int milliseconds) { m_idle.setInterval(milliseconds); }

signals:
    void reported(FTClass *transfer, FTClass::Report report);

private:
    void onConnected(int index);
    void onDataArrival(int index, const QByteArray &data);
    void onSendComplete(int index);
    void onClosed(int index);
    void onError(int index, int number, const QString &description);

    void takeHeader(const QByteArray &data);
    void takeContent(const QByteArray &data);
    bool openPart();
    void complete();
    // Ends the connection as a close does (no report).
    void closeConnection();
    // Ends the download with the error report.
    void fail();
    void report(Report what);

    StreamSocket *m_socket;
    QFile m_file;

    QString m_fileName;
    qint64 m_fileLength = 0;
    Status m_status = Status::Idle;
    bool m_isConnected = false;
    int m_lvid = 0;

    int m_hostSlot = 0;
    int m_tableIndex = 0;
    QString m_hostAddress;
    int m_hostPort = -1;
    QString m_usermapFolder;
    qint64 m_bytesReceived = 0;
    bool m_headerReceived = false;
    bool m_receivingShown = false;
    bool m_closeAfterSend = false;
    bool m_sendDone = true;
    // The partial file is this transfer's own: another transfer of the same
    // map may have one too.
    bool m_ownsPart = false;
    QByteArray m_header; // the size reply while it is on its way
    QTimer m_idle;
};
