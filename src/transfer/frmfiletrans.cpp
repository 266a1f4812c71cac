/*
 * Shows a TransferQueue as a tree with one row per transfer, plus a header, progress bar and
 * percentage for the running transfer, and a context menu and buttons to cancel or retry. Rows are
 * added on transferAdded and updated on transferReported and queueFinished. A timer running only
 * while the window is shown polls each receiving transfer's percentage. Each row keeps its queue
 * index in the file column's UserRole data, and each transfer keeps its 1-based row number through
 * setLVID, which rowOf uses to find the row again. m_openedByUser decides whether a finished queue
 * may hide the window by itself.
 */
#include "frmfiletrans.h"

#include "paths.h"
#include "plaintip.h"
#include "settings.h"
#include "transferqueue.h"
#include "windowcentre.h"

#include "ui_frmfiletrans.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Column numbers of lvwFiles in display order; the progress column is left at its default width.
enum Column { FileColumn, HostColumn, StatusColumn, ProgressColumn };

const QString NoTransfers = QStringLiteral("No transfers currently in session.");

QString percent(int value)
{
    return QString::number(value) + u'%';
}

} // namespace

FrmFileTrans::FrmFileTrans(TransferQueue &queue, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::FrmFileTrans>())
    , m_queue(queue)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmFileTrans"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    QTreeWidget *list = m_ui->lvwFiles;
    list->setColumnWidth(FileColumn, 140);
    list->setColumnWidth(HostColumn, 120);
    list->setColumnWidth(StatusColumn, 110);
    // The viewport receives the mouse releases and the list receives the keyboard's context-menu
    // requests, so the filter is needed on both.
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mnuTransfers"));
    m_cancelDownload = m_menu->addAction(QStringLiteral("Cancel Download"));
    m_cancelDownload->setObjectName(QStringLiteral("mnuCancelDownload"));
    m_retryDownload = m_menu->addAction(QStringLiteral("Retry Download"));
    m_retryDownload->setObjectName(QStringLiteral("mnuRetryDownload"));
    m_menu->addSeparator();
    m_cancelAll = m_menu->addAction(QStringLiteral("Cancel All"));
    m_cancelAll->setObjectName(QStringLiteral("mnuCancelAll"));
    connect(m_cancelDownload, &QAction::triggered, this, [this] {
        if (FTClass *transfer = selectedTransfer())
            transfer->StopDownload();
    });
    connect(m_retryDownload, &QAction::triggered, this, [this] {
        // Checked again: the queue may have moved on since the menu opened.
        FTClass *transfer = selectedTransfer();
        if (transfer && !m_queue.isDownloading())
            transfer->RetryDownload();
    });
    connect(m_cancelAll, &QAction::triggered, this, &FrmFileTrans::CancelAllDownloads);

    connect(m_ui->cmdCancelAll, &QPushButton::clicked, this, &FrmFileTrans::CancelAllDownloads);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Stored as soon as it changes: the window may hide by itself before
    // the user closes it.
    connect(m_ui->chkAutoClose, &QCheckBox::toggled, this, &FrmFileTrans::SaveControls);

    m_progress.setInterval(ProgressInterval);
    connect(&m_progress, &QTimer::timeout, this, &FrmFileTrans::updateProgress);

    connect(&m_queue, &TransferQueue::transferAdded, this, &FrmFileTrans::addRow);
    connect(&m_queue, &TransferQueue::transferReported, this, &FrmFileTrans::onReported);
    connect(&m_queue, &TransferQueue::queueFinished, this, &FrmFileTrans::onQueueFinished);
    // Queue indexes start at 1, so transfers queued before this window existed get rows in queue
    // order, and each row's LVID matches its position.
    for (int index = 1; index <= m_queue.count(); ++index)
        addRow(index);
    SetControls();
    adjustSize();
    CentreWindow(this, parent);
}

FrmFileTrans::~FrmFileTrans() = default;

void FrmFileTrans::showByUser()
{
    m_openedByUser = true;
    // Clearing only the minimised bit restores the window without touching any maximised or
    // full-screen state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void FrmFileTrans::showForQueue()
{
    // Unlike showByUser, this neither raises nor activates the window and leaves m_openedByUser
    // false, so auto close may still hide it later.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void FrmFileTrans::CancelAllDownloads()
{
    m_queue.CancelAllDownloads();
}

void FrmFileTrans::SetControls()
{
    // The blocker keeps toggled from calling SaveControls, which would otherwise write back the
    // value just read.
    const QSignalBlocker quiet(m_ui->chkAutoClose);
    m_ui->chkAutoClose->setChecked(settings::autoCloseDownloads());
}

void FrmFileTrans::SaveControls()
{
    // Settings are written only when the box differs from the stored value.
    if (m_ui->chkAutoClose->isChecked() != settings::autoCloseDownloads())
        settings::setAutoCloseDownloads(m_ui->chkAutoClose->isChecked());
}

void FrmFileTrans::EnableMenues()
{
    const FTClass *transfer = selectedTransfer();
    if (!transfer) {
        DisableMenues();
        return;
    }
    const QTreeWidgetItem *row = m_ui->lvwFiles->currentItem();
    // Cancel is offered in every state but Done, including transfers that are still queued.
    m_cancelDownload->setEnabled(transfer->status() != FTClass::Status::Done);
    // Retry needs the row's file name to still match its transfer, and no download running
    // anywhere in the queue.
    m_retryDownload->setEnabled(row->text(FileColumn) == transfer->FileName()
                                && !m_queue.isDownloading());
    m_cancelAll->setEnabled(true);
}

void FrmFileTrans::DisableMenues()
{
    m_cancelDownload->setEnabled(false);
    m_retryDownload->setEnabled(false);
    m_cancelAll->setEnabled(false);
}

void FrmFileTrans::updateProgress()
{
    bool receiving = false;
    // When several transfers are receiving, the bar and label end up showing the last one in index
    // order.
    for (int index = 1; index <= m_queue.count(); ++index) {
        const FTClass &transfer = *m_queue.transfer(index);
        if (transfer.status() != FTClass::Status::Receiving)
            continue;
        receiving = true;
        const int value = transfer.GetPercentage();
        m_ui->pbCurrent->setValue(value);
        m_ui->lblPercent->setText(percent(value));
        if (QTreeWidgetItem *row = rowOf(transfer))
            row->setText(ProgressColumn, percent(value));
    }
    if (receiving)
        return;
    // A window the user opened keeps its last header; only a window raised by the queue shows the
    // empty-queue text.
    if (!m_openedByUser) {
        setHeader(NoTransfers);
        // Finished: nothing receiving, nothing on its way. A window the user
        // opened stays until the user closes it.
        if (m_ui->chkAutoClose->isChecked() && !m_queue.isDownloading())
            hide();
    }
}

void FrmFileTrans::closeEvent(QCloseEvent *event)
{
    SaveControls();
    // Resetting the flag lets the next queued download bring the window up in the auto-closing
    // mode again.
    m_openedByUser = false;
    // The queue and its rows stay; the window only hides.
    event->ignore();
    hide();
}

void FrmFileTrans::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SetControls();
    // Progress is polled only while the window is visible; hideEvent stops the timer again.
    m_progress.start();
}

void FrmFileTrans::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_progress.stop();
}

bool FrmFileTrans::eventFilter(QObject *watched, QEvent *event)
{
    QTreeWidget *list = m_ui->lvwFiles;
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            showMenu(mouse->globalPosition().toPoint());
    } else if ((watched == list || watched == list->viewport())
               && event->type() == QEvent::ContextMenu) {
        // The mouse opens the menu on release; the keyboard's menu key at
        // the selected row.
        const auto *request = static_cast<QContextMenuEvent *>(event);
        if (request->reason() == QContextMenuEvent::Keyboard) {
            const QTreeWidgetItem *row = list->currentItem();
            const QRect at = row ? list->visualItemRect(row) : QRect();
            showMenu(list->viewport()->mapToGlobal(at.isValid() ? at.bottomLeft() : QPoint()));
        }
        // Every ContextMenu event is swallowed, including mouse ones, so a right click opens a
        // single menu through the release path. With no current row, the keyboard menu opens at
        // the viewport's top-left corner.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmFileTrans::showMenu(const QPoint &globalPos)
{
    // Entries are enabled afresh each time, because the selection and the queue state may have
    // changed since the last popup.
    EnableMenues();
    m_menu->popup(globalPos);
}

void FrmFileTrans::addRow(int index)
{
    FTClass *transfer = m_queue.transfer(index);
    if (!transfer)
        return;
    auto *row = new QTreeWidgetItem(m_ui->lvwFiles);
    row->setText(FileColumn, transfer->FileName());
    row->setData(FileColumn, Qt::UserRole, index);
    row->setText(HostColumn, FixedName(m_queue.uploaderName(*transfer)));
    row->setText(StatusColumn, QStringLiteral("Waiting..."));
    row->setText(ProgressColumn, percent(0));
    // The row was just appended, so the item count is its 1-based position; for example, the first
    // row gets 1. This holds only while rows are never removed or reordered.
    transfer->setLVID(m_ui->lvwFiles->topLevelItemCount());
}

void FrmFileTrans::onReported(int index, FTClass::Report report)
{
    const FTClass *transfer = m_queue.transfer(index);
    if (!transfer)
        return;
    const QString &name = transfer->FileName();
    QTreeWidgetItem *row = rowOf(*transfer);
    switch (report) {
    case FTClass::Report::Connecting:
        setHeader(u"Connecting to file [" + name + u"]...");
        // Restoring the range and zeroing the bar undoes onQueueFinished's full bar from the
        // previous run.
        m_ui->pbCurrent->setRange(0, 100);
        m_ui->pbCurrent->setValue(0);
        m_ui->lblPercent->setText(percent(0));
        break;
    case FTClass::Report::Receiving:
        setHeader(u"Receiving [" + name + u"]...");
        if (row)
            row->setText(StatusColumn, QStringLiteral("Downloading..."));
        break;
    case FTClass::Report::Complete:
        setHeader(u"File [" + name + u"] complete.");
        if (row) {
            row->setText(StatusColumn, QStringLiteral("Complete"));
            row->setText(ProgressColumn, percent(100));
        }
        break;
    case FTClass::Report::Error:
        setHeader(u"An error occured whilst downloading File [" + name + u"].");
        if (row)
            row->setText(StatusColumn, QStringLiteral("Error!"));
        break;
    case FTClass::Report::Cancelled:
        setHeader(u"File [" + name + u"] cancelled by user request.");
        if (row)
            row->setText(StatusColumn, QStringLiteral("Cancelled"));
        break;
    }
}

void FrmFileTrans::onQueueFinished()
{
    m_ui->lblPercent->clear();
    setHeader(QStringLiteral("Finished."));
    // The bar is filled to its maximum whatever the last transfer reached.
    m_ui->pbCurrent->setValue(m_ui->pbCurrent->maximum());
}

void FrmFileTrans::setHeader(const QString &text)
{
    // A long map name is shown elided and never widens the window; the
    // tool tip holds it whole.
    QLabel *header = m_ui->lblCurrent;
    // A hidden or not yet laid-out label has no useful width, so the list's minimum width is used
    // to elide against.
    const int width = header->width() > 0 && header->isVisible() ? header->width()
                                                                 : m_ui->lvwFiles->minimumWidth();
    header->setText(header->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    // The tool tip is set only when elision changed the text, and cleared otherwise.
    header->setToolTip(header->text() == text ? QString() : plainToolTip(text));
}

QTreeWidgetItem *FrmFileTrans::rowOf(const FTClass &transfer) const
{
    const int row = transfer.LVID();
    // LVID 0 means no row, and a value past the item count also gives null; for example, LVID 3
    // with two rows.
    if (row < 1 || row > m_ui->lvwFiles->topLevelItemCount())
        return nullptr;
    return m_ui->lvwFiles->topLevelItem(row - 1);
}

FTClass *FrmFileTrans::selectedTransfer() const
{
    const QTreeWidgetItem *row = m_ui->lvwFiles->currentItem();
    // The current item may exist without being selected, for example after the selection was
    // cleared, and that counts as no selection.
    if (!row || !row->isSelected())
        return nullptr;
    return m_queue.transfer(row->data(FileColumn, Qt::UserRole).toInt());
}
