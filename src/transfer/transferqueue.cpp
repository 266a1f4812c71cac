/*
 * Keeps the download queue. m_table holds FTClass objects at indexes 1 and up, with index 0 always
 * null. At most one transfer is started at a time. FileQueueAdd creates and prepares a transfer.
 * onReported tracks which index is active, forwards each report, emits chat lines, and calls
 * ParseFileQueue after every ending report so the next queued transfer starts. QPointer checks
 * stop work after a signal receiver has destroyed the queue.
 */
#include "transferqueue.h"

#include <QPointer>

#include <utility>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

} // namespace

TransferQueue::TransferQueue(PlayerName playerName, QObject *parent)
    : QObject(parent)
    , m_playerName(std::move(playerName))
{
    // The null entry at index 0 makes queue indexes start at 1 and lets 0 mean "no transfer", as
    // FileQueueAdd's failure result and m_active do.
    m_table.append(nullptr);
}

TransferQueue::~TransferQueue()
{
    clear();
}

void TransferQueue::clear()
{
    // Nothing more is reported while the table goes.
    const QList<FTClass *> table = std::exchange(m_table, QList<FTClass *> { nullptr });
    m_active = 0;
    for (FTClass *transfer : table) {
        if (transfer)
            transfer->disconnect(this);
    }
    qDeleteAll(table);
}

int TransferQueue::FindFreeFile()
{
    // Slots are only ever appended, never reused, so indexes held by rows and transfers stay
    // valid.
    m_table.append(nullptr);
    return int(m_table.size()) - 1;
}

int TransferQueue::FileQueueAdd(const QString &File, int Host, const Source &source)
{
    for (int index = 1; index <= count(); ++index) {
        const FTClass *queued = m_table.at(index);
        // Only a transfer still queued or the active one counts as a duplicate, compared
        // case-insensitively. A completed, failed or cancelled map is queued again under a new
        // index.
        const bool waiting = queued->status() == FTClass::Status::Queued || index == m_active;
        if (waiting && queued->FileName().compare(File, Qt::CaseInsensitive) == 0)
            return index;
    }
    const int index = FindFreeFile();
    auto *transfer = new FTClass(index, this);
    if (!transfer->PrepareFileTransfer(Host, File, index, source.usermapFolder, source.hostAddress,
                                       source.hostPort)) {
        delete transfer;
        // A rejected name gives back the slot it reserved, so the table keeps no null entry past
        // index 0.
        m_table.removeLast();
        return 0;
    }
    m_table[index] = transfer;
    connect(transfer, &FTClass::reported, this, &TransferQueue::onReported);
    emit transferAdded(index);
    return index;
}

void TransferQueue::ParseFileQueue()
{
    // A running download, or a cancel-all in progress, defers the start. Otherwise only the lowest
    // queued index is started.
    if (isDownloading() || m_cancellingAll)
        return;
    for (int index = 1; index <= count(); ++index) {
        if (m_table.at(index)->status() == FTClass::Status::Queued) {
            m_table.at(index)->StartTransfer();
            return;
        }
    }
    emit queueFinished();
}

void TransferQueue::CancelAllDownloads()
{
    // Nothing starts while the rest are being cancelled.
    m_cancellingAll = true;
    const QPointer<TransferQueue> alive(this);
    // StopDownload reports Cancelled synchronously, which reaches onReported and ParseFileQueue;
    // m_cancellingAll keeps that call from starting another transfer mid-loop.
    for (int index = 1; index <= count() && alive; ++index) {
        FTClass *transfer = m_table.at(index);
        if (transfer->status() != FTClass::Status::Done)
            transfer->StopDownload();
    }
    if (!alive)
        return;
    m_cancellingAll = false;
    ParseFileQueue();
}

FTClass *TransferQueue::transfer(int index) const
{
    return index >= 1 && index <= count() ? m_table.at(index) : nullptr;
}

QString TransferQueue::uploaderName(const FTClass &transfer) const
{
    // Without a name callback, the uploader is shown as empty.
    return m_playerName ? m_playerName(transfer.HostSlot()) : QString();
}

void TransferQueue::onReported(FTClass *transfer, FTClass::Report report)
{
    const int index = transfer->TableIndex();
    switch (report) {
    case FTClass::Report::Connecting:
    case FTClass::Report::Receiving:
        m_active = index;
        break;
    case FTClass::Report::Complete:
    case FTClass::Report::Error:
    case FTClass::Report::Cancelled:
        // A waiting download cancelled leaves the running one running.
        if (m_active == index)
            m_active = 0;
        break;
    }
    const QPointer<TransferQueue> alive(this);
    emit transferReported(index, report);
    if (!alive)
        return;
    const QString name = transfer->FileName();
    if (report == FTClass::Report::Complete) {
        emit chatLine(LineBreak + u"File ^4[" + name + u"]^3 has successfully been downloaded from "
                      + uploaderName(*transfer));
    } else if (report == FTClass::Report::Error) {
        emit chatLine(LineBreak + u"Error downloading File ^4[" + name + u"]^3 from "
                      + uploaderName(*transfer));
    }
    if (!alive)
        return;
    if (report == FTClass::Report::Complete || report == FTClass::Report::Error
        || report == FTClass::Report::Cancelled)
        ParseFileQueue();
}
