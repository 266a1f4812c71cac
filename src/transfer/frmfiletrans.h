#pragma once

#include "ftclass.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QMenu;
class QTreeWidgetItem;
class TransferQueue;

namespace Ui {
class FrmFileTrans;
}

// The transfer window: one row per queued download, the running one's
// progress, and the commands on them. It shows the queue it is given; the
// session window owns both. Closing it only hides it, so the queue and its
// rows stay until the session ends.
class FrmFileTrans final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ProgressInterval = 1000;

    explicit FrmFileTrans(TransferQueue &queue, QWidget *parent = nullptr);
    ~FrmFileTrans() override;

    // "View File Transfers": shows the window, restored when minimised;
    // auto close leaves it open until the user closes it.
    void showByUser();
    // A download was queued: the window comes up.
    void showForQueue();
    [[nodiscard]] bool openedByUser() const { return m_openedByUser; }

    void CancelAllDownloads();
    // Load and store "Auto close when finished".
    void SetControls();
    void SaveControls();
    // The context menu's entries for the selected row, or all disabled.
    void EnableMenues();
    void DisableMenues();
    [[nodiscard]] QMenu *contextMenu() const { return m_menu; }

    // One tick of the progress timer.
    void updateProgress();
    // Tests shorten the progress timer.
    void setProgressInterval(int milliseconds) { m_progress.setInterval(milliseconds); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRow(int index);
    void onReported(int index, FTClass::Report report);
    void onQueueFinished();
    void setHeader(const QString &text);
    [[nodiscard]] QTreeWidgetItem *rowOf(const FTClass &transfer) const;
    // The transfer of the selected row, or null.
    [[nodiscard]] FTClass *selectedTransfer() const;
    void showMenu(const QPoint &globalPos);

    std::unique_ptr<Ui::FrmFileTrans> m_ui;
    TransferQueue &m_queue;
    QMenu *m_menu = nullptr;
    QAction *m_cancelDownload = nullptr;
    QAction *m_retryDownload = nullptr;
    QAction *m_cancelAll = nullptr;
    QTimer m_progress;
    bool m_openedByUser = false;
};
