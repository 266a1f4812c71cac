#pragma once

#include "ftclass.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The transfer table and its queue: every usermap the player asked for, in
// the order asked, downloaded one at a time from the session's host. Index 0
// is never a transfer; each download gets the next index and keeps it while
// the session lasts. Ending the queue (with its session window) closes every
// transfer connection and removes every partial file.
class TransferQueue final : public QObject
{
    Q_OBJECT

public:
    // The name of the player in a slot, as the session knows it now.
    using PlayerName = std::function<QString(int slot)>;

    // Where a download comes from and where it goes.
    struct Source
    {
        QString usermapFolder;
        QString hostAddress; // the session connection's remote address
        quint16 hostPort = 0; // and port
    };

    explicit TransferQueue(PlayerName playerName, QObject *parent = nullptr);
    ~TransferQueue() override;

    // Queues File from slot Host. Returns its table index; a map already
    // waiting or downloading keeps its place (its index is returned), and a
    // name that is not a plain usermap file name is refused (0).
    int FileQueueAdd(const QString &File, int Host, const Source &source);
    // A new element at the end of the table; its index.
    int FindFreeFile();
    // Starts the first queued download unless one is running.
    void ParseFileQueue();
    // Cancels every download that is not done.
    void CancelAllDownloads();
    // Empties the table without a report: every connection closes and
    // every partial file goes (the session ends).
    void clear();

    // A download is connecting or receiving (or lost its host and waits to
    // be retried or cancelled).
    [[nodiscard]] bool isDownloading() const { return m_active != 0; }
    // The running download's index, 0 for none.
    [[nodiscard]] int activeIndex() const { return m_active; }
    // The last index in use; transfers are 1 to count().
    [[nodiscard]] int count() const { return int(m_table.size()) - 1; }
    // The transfer at index 1 to count(), or null.
    [[nodiscard]] FTClass *transfer(int index) const;
    // The uploader's name now, colour codes and all.
    [[nodiscard]] QString uploaderName(const FTClass &transfer) const;

signals:
    // A transfer was queued: show the window and its row.
    void transferAdded(int index);
    // A transfer reported a step.
    void transferReported(int index, FTClass::Report report);
    // The queue found nothing left to start.
    void queueFinished();
    // A system line for the chat view (style 1, with a line break).
    void chatLine(const QString &text);

private:
    void onReported(FTClass *transfer, FTClass::Report report);

    PlayerName m_playerName;
    QList<FTClass *> m_table; // [0] stays null
    int m_active = 0;
    bool m_cancellingAll = false;
};
