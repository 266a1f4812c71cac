/*
 * Qt Test suite for the update-check window, which each test opens the way the options menu does,
 * through options::ShowUpdates, and then judges by the picture and label text of its three stage
 * rows. A local HTTP server answers the check script, and each test first points the DirectoryURL
 * setting at that server, or at a closed port or a non-HTTP address, so the window builds its
 * request from that setting. init and cleanup create and delete the owner widget and reset the
 * program version, the request time-out and the URL-open handler that some tests change. Version
 * comparison and picture drawing are tested directly on their static helpers.
 */
#include "frmupdates.h"
#include "localhttpserver.h"
#include "modregistry.h"
#include "optionswindows.h"
#include "shellactions.h"
#include "testsupport.h"
#include "utilityrequests.h"
#include "vl.h"
#include "webfetch.h"
#include "website.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

using Picture = FrmUpdates::Picture;
using testsupport::LocalHttpServer;

namespace {

// The only path the window is expected to request under the directory base, so the server answers
// only there.
const QString ScriptPath = QStringLiteral("/masterserver/master1/asp/check_updates.asp");
// Expected texts of stage rows 0 and 1, shared by the tests that get that far.
const QString Connecting = QStringLiteral("Velkor is connecting to VE.Zuz...");
const QString Checking = QStringLiteral("Checking for any available updates...");

// A port on which nothing listens any more.
quint16 closedPort()
{
    // Listening without a port number makes the system pick a free one, and closing the socket
    // right away leaves that port with nothing behind it, so a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Each test starts from a fresh settings store with default values and then overrides only the
// directory base, so no setting from an earlier test carries over.
void pointDirectoryAt(const QString &base)
{
    testsupport::freshSettingsStore();
    VL::instance().SetDefaultRegVals();
    WriteSetting(QStringLiteral("Network"), QStringLiteral("DirectoryURL"), base);
}

} // namespace

class TestFrmUpdates : public QObject
{
    Q_OBJECT

private:
    // Parent of the update window; deleting it in cleanup also deletes the window, so each test
    // starts with no FrmUpdates child.
    QWidget *m_owner = nullptr;

    // Opens the window the way the menu does and waits until row 0 has a
    // picture, that is until the check has come to an end.
    FrmUpdates *openAndWait()
    {
        options::ShowUpdates(m_owner);
        // The window is looked up among the owner's children by object name; a null return makes
        // the caller's QVERIFY fail.
        auto *form = m_owner->findChild<FrmUpdates *>(QStringLiteral("FrmUpdates"));
        if (form == nullptr)
            return nullptr;
        // A 10 second bound, so a check that never ends fails the test instead of hanging it.
        if (!QTest::qWaitFor([form] { return form->picture(0) != Picture::None; }, 10000))
            return nullptr;
        return form;
    }

    // Rows are found by the object name lblStage_ plus the row number, so the callers rely on rows
    // 0 to 2 each having such a label.
    static QString stage(const FrmUpdates *form, int row)
    {
        return form->findChild<QLabel *>(u"lblStage_" + QString::number(row))->text();
    }

    static bool isBold(const FrmUpdates *form, int row)
    {
        return form->findChild<QLabel *>(u"lblStage_" + QString::number(row))->font().bold();
    }

private slots:
    void init()
    {
        m_owner = new QWidget;
        // Small enough that the windows centred on it fit on the test screen
        // also at 150 %.
        m_owner->setGeometry(50, 40, 400, 300);
        m_owner->show();
        // The program version is sent as myver and compared against the reply; answeredCheck
        // expects exactly this value in the query string.
        VL::instance().Version = QStringLiteral("2.0.13");
    }

    void cleanup()
    {
        delete m_owner;
        m_owner = nullptr;
        // Undoes the shorter time-out that failedRequest sets and the URL handler that
        // getUpdateOpensSiteAndCloses installs.
        setUtilityRequestTimeoutMs(0);
        shell::setOpenUrlHandler({});
        VL::instance().Version = QStringLiteral("2.0.13");
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("update");

        QTest::newRow("same") << "2.0.13"
                              << "2.0.13" << false;
        QTest::newRow("last number one higher") << "2.0.14"
                                                << "2.0.13" << true;
        QTest::newRow("older") << "2.0.12"
                               << "2.0.13" << false;
        QTest::newRow("shorter part is not smaller") << "2.0.9"
                                                     << "2.0.13" << false;
        QTest::newRow("minor beats longer patch") << "2.1.0"
                                                  << "2.0.13" << true;
        QTest::newRow("major with fewer parts") << "3.0"
                                                << "2.0.13" << true;
        QTest::newRow("extra part") << "2.0.13.1"
                                    << "2.0.13" << true;
        QTest::newRow("extra zero part") << "2.0.13.0"
                                         << "2.0.13" << false;
        QTest::newRow("leading zeros") << "2.0.013"
                                       << "2.0.13" << false;
        QTest::newRow("above 32767") << "2.0.40000"
                                     << "2.0.13" << true;
        QTest::newRow("beyond 64 bits") << "2.0.99999999999999999999999"
                                        << "2.0.13" << true;
        QTest::newRow("long but lower") << "1.99999999999999999999999"
                                        << "2.0.13" << false;
        QTest::newRow("too long to be a version")
            << QStringLiteral("9.") + QString(70, u'9') << "2.0.13" << false;
        QTest::newRow("letters") << "abc"
                                 << "2.0.13" << false;
        QTest::newRow("markup") << "<b>9.9</b>"
                                << "2.0.13" << false;
        QTest::newRow("sign") << "+3.0"
                              << "2.0.13" << false;
        QTest::newRow("negative") << "-3"
                                  << "2.0.13" << false;
        QTest::newRow("space") << "3.0 "
                               << "2.0.13" << false;
        QTest::newRow("empty part") << "3..0"
                                    << "2.0.13" << false;
        QTest::newRow("trailing dot") << "3."
                                      << "2.0.13" << false;
        QTest::newRow("non-ASCII digits") << QStringLiteral("\u0663.0") << "2.0.13" << false;
        QTest::newRow("empty") << ""
                               << "2.0.13" << false;
        QTest::newRow("own version broken") << "3.0"
                                            << "x" << false;
    }

    void compareVersions()
    {
        QFETCH(QString, newest);
        QFETCH(QString, current);
        QFETCH(bool, update);
        // True only when newest is strictly higher than current.
        QCOMPARE(Update_CheckVersions(newest, current), update);
    }

    // The version is taken from between @@START@@ and @@END@@ wherever the markers sit in the
    // body, with surrounding line breaks ignored; every row here is a 200 answer.
    void answeredCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("update");

        QTest::newRow("same version")
            << QByteArray("<p>@@START@@2.0.13@@END@@</p>") << 200 << false;
        QTest::newRow("older version") << QByteArray("@@START@@2.0.12@@END@@") << 200 << false;
        QTest::newRow("last number one higher")
            << QByteArray("@@START@@2.0.14@@END@@") << 200 << true;
        QTest::newRow("line break around the version")
            << QByteArray("@@START@@\r\n2.1\r\n@@END@@") << 200 << true;
        QTest::newRow("version of one character") << QByteArray("@@START@@3@@END@@") << 200 << true;
        QTest::newRow("number above 32767")
            << QByteArray("@@START@@2.0.99999999999999999999@@END@@") << 200 << true;
    }

    void answeredCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, update);

        LocalHttpServer server;
        server.serve(ScriptPath, body, status);
        pointDirectoryAt(server.baseUrl());

        FrmUpdates *form = openAndWait();
        QVERIFY(form);
        // Exactly one request is made, with the version set in init appended as myver.
        QCOMPARE(server.requests(),
                 QStringList {
                     QStringLiteral("/masterserver/master1/asp/check_updates.asp?myver=2.0.13") });
        // The 4 second wait of the real program.
        QCOMPARE(form->findChild<WebFetch *>()->requestTimeoutMs(), 4000);

        // On a readable answer rows 0 and 1 both succeed, and only row 2 depends on whether the
        // version is newer; cmdURL is shown and enabled only for an update.
        QCOMPARE(form->picture(0), Picture::Success);
        QCOMPARE(stage(form, 0), Connecting);
        QCOMPARE(form->picture(1), Picture::Success);
        QCOMPARE(stage(form, 1), Checking);
        auto *getUpdate = form->findChild<QPushButton *>(QStringLiteral("cmdURL"));
        if (update) {
            QCOMPARE(form->picture(2), Picture::Attention);
            QCOMPARE(stage(form, 2), QStringLiteral("There is a new update available"));
            QVERIFY(isBold(form, 2));
            QVERIFY(getUpdate->isVisible());
            QVERIFY(getUpdate->isEnabled());
        } else {
            QCOMPARE(form->picture(2), Picture::Success);
            QCOMPARE(stage(form, 2), QStringLiteral("There are no updates available"));
            QVERIFY(!getUpdate->isVisible());
            QVERIFY(!getUpdate->isEnabled());
        }
    }

    // Every reply that carries no version ends in the attention row and
    // never offers an update.
    void unusableReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        QTest::newRow("no markers") << QByteArray("2.0.14") << 200;
        QTest::newRow("end marker only") << QByteArray("2.0.14@@END@@") << 200;
        QTest::newRow("empty body") << QByteArray() << 200;
        QTest::newRow("not a version") << QByteArray("@@START@@latest@@END@@") << 200;
        QTest::newRow("markup") << QByteArray("@@START@@<b>9.9.9</b>@@END@@") << 200;
        // A 404 is handled like an unusable body even though the server did answer.
        QTest::newRow("error page") << QByteArray("<h1>Not Found</h1>") << 404;
        // A version far longer than the 72-character case in compareVersions still yields no
        // version at all.
        QTest::newRow("huge version")
            << QByteArray("@@START@@9." + QByteArray(100000, '9') + "@@END@@") << 200;
    }

    void unusableReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);

        LocalHttpServer server;
        server.serve(ScriptPath, body, status);
        pointDirectoryAt(server.baseUrl());

        FrmUpdates *form = openAndWait();
        QVERIFY(form);
        // Row 0 fails, row 1 carries the bold attention message, row 2 stays blank without a
        // picture, and no newest version is kept.
        QCOMPARE(form->picture(0), Picture::Error);
        QCOMPARE(stage(form, 0), Connecting);
        QCOMPARE(form->picture(1), Picture::Attention);
        QCOMPARE(stage(form, 1), QStringLiteral("Error retreiving update information."));
        QVERIFY(isBold(form, 1));
        QCOMPARE(form->picture(2), Picture::None);
        QCOMPARE(stage(form, 2), QString());
        QVERIFY(form->newestVersion().isEmpty());
        QVERIFY(!form->findChild<QPushButton *>(QStringLiteral("cmdURL"))->isVisible());
    }

    // The request itself fails in three ways: the connection is refused, the server never answers,
    // or the base address is not HTTP.
    void failedRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nothing listening") << QStringLiteral("closed");
        QTest::newRow("no answer within the time-out") << QStringLiteral("stall");
        QTest::newRow("directory address not a web address") << QStringLiteral("file");
    }

    void failedRequest()
    {
        QFETCH(QString, kind);

        // The stalling server is started in every case, but only the stall case points the
        // directory at it.
        LocalHttpServer server;
        server.serveStall(ScriptPath);
        if (kind == u"closed")
            pointDirectoryAt(u"http://127.0.0.1:" + QString::number(closedPort()));
        else if (kind == u"stall")
            pointDirectoryAt(server.baseUrl());
        else
            pointDirectoryAt(QStringLiteral("file:///tmp"));
        // 300 ms lets the stall case end well inside the 10 second wait in openAndWait, instead of
        // after the 4000 ms the window uses by default.
        setUtilityRequestTimeoutMs(300);

        FrmUpdates *form = openAndWait();
        QVERIFY(form);
        QCOMPARE(form->picture(0), Picture::Error);
        QCOMPARE(stage(form, 0), Connecting);
        // Unlike an unusable reply, row 1 gets no picture here, only the bold connection message.
        QCOMPARE(form->picture(1), Picture::None);
        QCOMPARE(stage(form, 1),
                 QStringLiteral("Error contacting VE.Zuz, please check your connection."));
        QVERIFY(isBold(form, 1));
        QCOMPARE(stage(form, 2), QString());
    }

    void noProgramVersion()
    {
        LocalHttpServer server;
        server.serve(ScriptPath, "@@START@@2.0.14@@END@@");
        pointDirectoryAt(server.baseUrl());
        // With no program version the window must stop before any request: the fetcher is idle and
        // the server logs nothing.
        VL::instance().Version.clear();

        FrmUpdates *form = openAndWait();
        QVERIFY(form);
        QCOMPARE(form->picture(0), Picture::Error);
        QCOMPARE(stage(form, 0), Connecting);
        QCOMPARE(
            stage(form, 1),
            QStringLiteral("Error getting application version information, please reinstall."));
        QVERIFY(isBold(form, 1));
        QVERIFY(!form->findChild<WebFetch *>()->isBusy());
        QVERIFY(server.requests().isEmpty());
    }

    void getUpdateOpensSiteAndCloses()
    {
        LocalHttpServer server;
        server.serve(ScriptPath, "@@START@@2.0.14@@END@@");
        pointDirectoryAt(server.baseUrl());
        QList<QUrl> opened;
        // Captures the opened address, so no browser is started during the test.
        shell::setOpenUrlHandler([&opened](const QUrl &url) { opened.append(url); });

        // QPointer becomes null once the window is destroyed, which the final check waits for.
        QPointer<FrmUpdates> form = openAndWait();
        QVERIFY(form);
        auto *getUpdate = form->findChild<QPushButton *>(QStringLiteral("cmdURL"));
        QTRY_VERIFY(getUpdate->isVisible());
        QTest::mouseClick(getUpdate, Qt::LeftButton);
        // The address is the directory base with /velkor appended, and it matches Website(1) built
        // from the same settings.
        QCOMPARE(opened, QList<QUrl> { QUrl(server.baseUrl() + u"/velkor") });
        QCOMPARE(opened.constFirst(), QUrl(Website(1)));
        QTRY_VERIFY(form.isNull());
    }

    void closingWhileWaiting()
    {
        LocalHttpServer server;
        server.serveStall(ScriptPath);
        pointDirectoryAt(server.baseUrl());
        // Records message boxes, so the test can check that closing early shows none.
        testsupport::MessageBoxRecorder boxes;

        options::ShowUpdates(m_owner);
        QPointer<FrmUpdates> form = m_owner->findChild<FrmUpdates *>();
        QVERIFY(form);
        QTRY_COMPARE(server.requests().size(), 1);
        // Row 0 still has no picture, which shows the request is still pending when Escape is
        // pressed.
        QCOMPARE(form->picture(0), Picture::None);
        // Key events reach the window only once it is exposed on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QVERIFY(boxes.shown().isEmpty());
    }

    void singleInstanceCentredOnOwner()
    {
        LocalHttpServer server;
        server.serveStall(ScriptPath);
        pointDirectoryAt(server.baseUrl());

        options::ShowUpdates(m_owner);
        // The second call must reuse the open window, so the owner ends up with exactly one
        // FrmUpdates child.
        options::ShowUpdates(m_owner);
        const QList<FrmUpdates *> forms = m_owner->findChildren<FrmUpdates *>();
        QCOMPARE(forms.size(), 1);
        FrmUpdates *form = forms.constFirst();
        QVERIFY(form->isVisible());
        QVERIFY(form->isWindow());
        const QPoint offset = form->frameGeometry().center() - m_owner->frameGeometry().center();
        // Up to 2 pixels of offset is accepted, to allow for rounding of frame sizes.
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QString::number(offset.x()) + u',' + QString::number(offset.y())));
        // Fixed border: the layout pins the size.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        // No maximise button, and cmdClose is the default button.
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->findChild<QPushButton *>(QStringLiteral("cmdClose"))->isDefault());
    }

    // The pictures are drawn for the screen's pixel ratio, not scaled up.
    void picturesAtScale()
    {
        for (const qreal ratio : { 1.0, 1.5, 2.0 }) {
            for (const Picture picture : { Picture::Success, Picture::Error, Picture::Attention }) {
                // At ratio 1.5 the 16-point picture is 24 pixels wide; qCeil rounds up for ratios
                // that do not give a whole number.
                const QPixmap pixmap = FrmUpdates::drawPicture(picture, 16, ratio);
                QCOMPARE(pixmap.devicePixelRatio(), ratio);
                QCOMPARE(pixmap.width(), qCeil(16 * ratio));
                const QImage image = pixmap.toImage();
                // Something is drawn in the middle, and the corners stay clear.
                QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() * 3 / 4)) > 0);
                QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            }
        }
        // At ratio 1 the pixel at (3, 8) tells the two pictures apart: green outweighs red in the
        // success picture, and red outweighs green in the error one.
        const QImage success = FrmUpdates::drawPicture(Picture::Success, 16, 1).toImage();
        const QImage error = FrmUpdates::drawPicture(Picture::Error, 16, 1).toImage();
        QVERIFY(QColor(success.pixel(3, 8)).green() > QColor(success.pixel(3, 8)).red());
        QVERIFY(QColor(error.pixel(3, 8)).red() > QColor(error.pixel(3, 8)).green());
    }
};

// QTEST_MAIN supplies main with a QApplication, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestFrmUpdates)
#include "tst_frmupdates.moc"
