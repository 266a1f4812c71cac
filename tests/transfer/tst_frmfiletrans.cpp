/*
 * Drives the file transfer window over a downloader's queue against fake uploaders and checks what
 * a user sees: each row's name, uploader, state and percent, the header and progress frame, which
 * context menu entries are enabled, and how closing and auto close behave. Window ties one queue
 * to one FrmFileTrans, records the header after every report and shows the window whenever a
 * transfer is added. Its progress timer is set to an hour, so percents move only when a test calls
 * updateProgress. cleanup turns auto close off again, so a test that ticks the checkbox leaves no
 * setting behind for the next.
 */
#include "frmfiletrans.h"
#include "separators.h"
#include "settings.h"
#include "transfertestpeers.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace transfertest;
using testsupport::control;
using Report = FTClass::Report;

namespace {

// The size reply's prefix; stall and serveWhole append the announced length.
const QByteArray SizeReply = "FILESIZE" + sep::ListSep.toLatin1();

// An uploader that sends 4096 of 10,000 bytes and then waits.
void stall(FakeUploader &uploader)
{
    // Announcing 10,000 but sending 4,096 puts a download at 4096 * 100 / 10000 = 40.96, shown as
    // 40%, which the window tests rely on.
    uploader.reply = SizeReply + "10000";
    uploader.content = mapBytes(10000, 1);
    uploader.sendBytes = 4096;
}

// An uploader that sends a whole map of 5,000 bytes.
void serveWhole(FakeUploader &uploader)
{
    uploader.reply = SizeReply + "5000";
    uploader.content = mapBytes(5000, 2);
}

// The transfer window over a client's queue, its timer left to the test.
struct Window
{
    Downloader client;
    // Declared after client, so the window is built after the queue it is given and destroyed
    // before it.
    FrmFileTrans window { client.queue };
    QStringList headers; // the header after each report

    Window()
    {
        // An hour never passes in a test, so rows and the frame show new percents only after an
        // explicit updateProgress.
        window.setProgressInterval(60 * 60 * 1000);
        // Keeping every header lets a test find short-lived ones, such as a cancel notice that the
        // next report overwrites at once.
        QObject::connect(&client.queue, &TransferQueue::transferReported, &window,
                         [this] { headers.append(header()); });
        // Each new download shows the window, which is why it becomes visible with the first
        // fetch.
        QObject::connect(&client.queue, &TransferQueue::transferAdded, &window,
                         [this] { window.showForQueue(); });
    }

    QTreeWidget *list() { return control<QTreeWidget>(&window, u"lvwFiles"_s); }
    QString header() { return control<QLabel>(&window, u"lblCurrent"_s)->text(); }
    QString percent() { return control<QLabel>(&window, u"lblPercent"_s)->text(); }
    int bar() { return control<QProgressBar>(&window, u"pbCurrent"_s)->value(); }
    QStringList row(int index)
    {
        // Rows are counted from 1 like queue indices, so index 0 or one past the end finds no item
        // and gives an empty list.
        const QTreeWidgetItem *item = list()->topLevelItem(index - 1);
        if (!item)
            return {};
        return { item->text(0), item->text(1), item->text(2), item->text(3) };
    }

    // Right-clicks the row (0: below every row) and reads the menu's
    // entries: cancel, retry, cancel all.
    QList<bool> menuFor(int index)
    {
        QTreeWidget *view = list();
        // No row stays selected, so the menu is opened for empty space rather than for an earlier
        // row.
        if (index == 0)
            view->clearSelection();
        const QPoint at = index == 0 ? QPoint(5, view->viewport()->height() - 5)
                                     : view->visualItemRect(view->topLevelItem(index - 1)).center();
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QMenu *menu = window.contextMenu();
        const QList<bool> enabled {
            control<QAction>(menu, u"mnuCancelDownload"_s)->isEnabled(),
            control<QAction>(menu, u"mnuRetryDownload"_s)->isEnabled(),
            control<QAction>(menu, u"mnuCancelAll"_s)->isEnabled(),
        };
        // When the click opened no menu, the empty list makes the caller's comparison fail instead
        // of passing on the menu's old states.
        return menu->isVisible() ? enabled : QList<bool>();
    }
};

} // namespace

class TestFrmFileTrans : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpMachine(); }
    void cleanup() { settings::setAutoCloseDownloads(false); }

    // One row per download with its uploader, state and progress; the
    // running one's progress in the frame below.
    void rowsAndProgress()
    {
        FakeUploader stalling;
        stall(stalling);
        FakeUploader whole;
        serveWhole(whole);
        Window w;
        QCOMPARE(w.header(), u"No transfers currently in session."_s);
        QCOMPARE(w.percent(), u"0%"_s);
        QVERIFY(!w.window.isVisible());

        w.client.fetch(u"stall.map"_s, stalling.port());
        QVERIFY(w.window.isVisible());
        QCOMPARE(w.window.windowTitle(), u"Velkor - File Transfer Queue"_s);
        QTRY_COMPARE(w.client.queue.transfer(1)->BytesReceived(), qint64(4096));
        w.client.fetch(u"whole.map"_s, whole.port());
        QCOMPARE(w.row(1),
                 (QStringList { u"stall.map"_s, u"Host"_s, u"Downloading..."_s, u"0%"_s }));
        QCOMPARE(w.row(2), (QStringList { u"whole.map"_s, u"Host"_s, u"Waiting..."_s, u"0%"_s }));
        QCOMPARE(w.header(), u"Receiving [stall.map]..."_s);

        // Needed for the 40% to appear at all, since the timer never fires.
        w.window.updateProgress();
        QCOMPARE(w.row(1).at(3), u"40%"_s);
        QCOMPARE(w.percent(), u"40%"_s);
        QCOMPARE(w.bar(), 40);

        w.client.queue.transfer(1)->StopDownload();
        // The entry right after the cancel notice must be the second download connecting: the
        // queue starts the next one immediately.
        QCOMPARE(
            w.headers.at(w.headers.indexOf(u"File [stall.map] cancelled by user request."_s) + 1),
            u"Connecting to file [whole.map]..."_s);
        QVERIFY(w.client.waitFor(2, Report::Complete));
        QCOMPARE(w.headers.last(), u"File [whole.map] complete."_s);
        QCOMPARE(w.row(1).at(2), u"Cancelled"_s);
        QCOMPARE(w.row(1).at(3), u"40%"_s);
        QCOMPARE(w.row(2), (QStringList { u"whole.map"_s, u"Host"_s, u"Complete"_s, u"100%"_s }));
        // Nothing left to start.
        QCOMPARE(w.header(), u"Finished."_s);
        QCOMPARE(w.percent(), QString());
        QCOMPARE(w.bar(), 100);
        // "Finished." lasts only until the next progress update, which falls back to the idle
        // header.
        w.window.updateProgress();
        QCOMPARE(w.header(), u"No transfers currently in session."_s);
    }

    void errorReport()
    {
        FakeUploader missing;
        missing.reply = "FILENOTFOUND";
        Window w;
        w.client.fetch(u"gone.map"_s, missing.port());
        QVERIFY(w.client.waitFor(1, Report::Error));
        QVERIFY(w.headers.contains(u"An error occured whilst downloading File [gone.map]."_s));
        QCOMPARE(w.row(1).at(2), u"Error!"_s);
    }

    // What the context menu offers for each row as the queue moves, and
    // that its entries act on the row chosen.
    void contextMenu()
    {
        FakeUploader whole;
        serveWhole(whole);
        FakeUploader stalling;
        stall(stalling);
        Window w;
        w.client.fetch(u"done.map"_s, whole.port());
        QVERIFY(w.client.waitFor(1, Report::Complete));
        w.client.fetch(u"running.map"_s, stalling.port());
        w.client.fetch(u"waiting.map"_s, stalling.port());
        QTRY_COMPARE(w.client.queue.transfer(2)->BytesReceived(), qint64(4096));

        // cancel, retry, cancel all; nothing is retried while a download runs
        QCOMPARE(w.menuFor(1), (QList<bool> { false, false, true }));
        QCOMPARE(w.menuFor(2), (QList<bool> { true, false, true }));
        QCOMPARE(w.menuFor(3), (QList<bool> { true, false, true }));
        QCOMPARE(w.menuFor(0), (QList<bool> { false, false, false }));

        // Opens the menu on row 3 so its cancel entry acts on that row; the same menu object is
        // then reused for Cancel All.
        w.menuFor(3);
        control<QAction>(w.window.contextMenu(), u"mnuCancelDownload"_s)->trigger();
        QCOMPARE(w.row(3).at(2), u"Cancelled"_s);
        QCOMPARE(w.row(2).at(2), u"Downloading..."_s);
        control<QAction>(w.window.contextMenu(), u"mnuCancelAll"_s)->trigger();
        QCOMPARE(w.row(1).at(2), u"Complete"_s);
        QCOMPARE(w.row(2).at(2), u"Cancelled"_s);
        // With nothing running, retry becomes available on both the done row and the cancelled
        // one.
        QCOMPARE(w.menuFor(1), (QList<bool> { false, true, true }));
        QCOMPARE(w.menuFor(2), (QList<bool> { true, true, true }));

        // Acts on row 2, the last row the menu was opened for, so the stalling uploader gets a
        // second connection.
        control<QAction>(w.window.contextMenu(), u"mnuRetryDownload"_s)->trigger();
        QCOMPARE(w.header(), u"Connecting to file [running.map]..."_s);
        QTRY_COMPARE(stalling.connections, 2);
        QTRY_COMPARE(w.client.queue.transfer(2)->BytesReceived(), qint64(4096));
        // The menu stays open after the triggers; closing it ends the test with no popup left.
        w.window.contextMenu()->close();
    }

    // Closing only hides, and the rows stay. Auto close hides the window
    // once nothing runs, unless the user opened it.
    void closingAndAutoClose()
    {
        FakeUploader stalling;
        stall(stalling);
        Window w;
        w.client.fetch(u"a.map"_s, stalling.port());
        QTRY_COMPARE(w.client.queue.transfer(1)->BytesReceived(), qint64(4096));
        // The close is refused and the window is hidden instead, so its rows remain.
        QVERIFY(w.window.close() == false);
        QVERIFY(!w.window.isVisible());
        w.window.showByUser();
        QVERIFY(w.window.isVisible());
        QVERIFY(w.window.openedByUser());
        QCOMPARE(w.list()->topLevelItemCount(), 1);

        control<QCheckBox>(&w.window, u"chkAutoClose"_s)->setChecked(true);
        QVERIFY(settings::autoCloseDownloads());
        w.window.updateProgress();
        QVERIFY(w.window.isVisible()); // receiving
        w.client.queue.CancelAllDownloads();
        w.window.updateProgress();
        QVERIFY(w.window.isVisible()); // the user opened it

        // A close by the user clears openedByUser, so once the queue shows the window again, auto
        // close may hide it.
        w.window.close();
        QVERIFY(!w.window.openedByUser());
        w.window.showForQueue();
        w.window.updateProgress();
        QVERIFY(!w.window.isVisible());
    }
};

QTEST_MAIN(TestFrmFileTrans)
#include "tst_frmfiletrans.moc"
