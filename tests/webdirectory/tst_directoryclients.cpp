// The program's own clients against the real velkor-directory: the address
// look-up of the options window, the update check, the bug report and the
// lobby requests a master server makes, end to end.

#include "addresshelpers.h"
#include "directoryprocess.h"
#include "directorystore.h"
#include "frmbugreport.h"
#include "frmoptions.h"
#include "frmupdates.h"
#include "modregistry.h"
#include "optionswindows.h"
#include "programend.h"
#include "tables.h"
#include "testsupport.h"
#include "utilityrequests.h"
#include "vl.h"
#include "webfetch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using testsupport::control;
using testsupport::MessageBoxRecorder;

// Each test starts a real directory through DirectoryProcess, points the program at it with
// pointAt, and then drives the program's own windows or request helpers against it.
class TestDirectoryClients : public QObject
{
    Q_OBJECT

private:
    // A shown top-level widget that init creates and cleanup deletes; the updates and bug report
    // forms are opened with it as owner, so findChild on it can locate them.
    QWidget *m_owner = nullptr;

    // A fresh first run that finds the directory the way a new user's does:
    // nothing stored, the address from the environment.
    static void pointAt(const DirectoryProcess &directory)
    {
        testsupport::freshProgram();
        qputenv("VELKOR_DIRECTORY_URL", directory.baseUrl().toUtf8());
    }

private slots:
    void initTestCase()
    {
        // The end handler becomes a lambda that ignores its exit code, so a request to end the
        // program does nothing inside the test run.
        program::setEndHandler([](int) {});
        // Filled here because initTestCase runs once, before the first test function.
        tables::FillPortNames();
        tables::FillCountryTable();
    }

    void init()
    {
        // Recreated before each test function and shown at a fixed place and size, so each form
        // gets a fresh owner.
        m_owner = new QWidget;
        m_owner->setGeometry(50, 40, 400, 300);
        m_owner->show();
    }

    void cleanup()
    {
        // VL::instance() is shared by all test functions, and firstRunFindsTheAddress sets
        // FirstRun to true, so it is reset here before the next test.
        VL::instance().FirstRun = false;
        delete m_owner;
        m_owner = nullptr;
        // The options window is opened without a parent, so deleting m_owner would not reach it;
        // deleteAllWindows is what removes it.
        testsupport::deleteAllWindows();
    }

    void firstRunFindsTheAddress()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());
        pointAt(directory);
        QVERIFY(ReadSetting(QStringLiteral("Network"), QStringLiteral("DirectoryURL")).isEmpty());
        VL::instance().FirstRun = true;

        QPointer<FrmOptions> window = options::ShowOptions(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->SelectTab(3);
        MessageBoxRecorder boxes;
        QTest::mouseClick(control<QPushButton>(window, "cmdFindWanIP"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(window, "txtWanDetails_0")->text(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(control<QLabel>(window, "lblStatus")->text(),
                 QStringLiteral("Operation complete."));
        QCOMPARE(boxes.texts(), QStringList());
    }

    void updateCheck_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("verdict");
        // With no arguments the directory reports the program's own version as the newest, so the
        // check must find nothing to update.
        QTest::newRow("same version")
            << QStringList() << QStringLiteral("There are no updates available");
        QTest::newRow("newer version")
            << QStringList { QStringLiteral("--latest-version"), QStringLiteral("2.0.14") }
            << QStringLiteral("There is a new update available");
        // A one-character version string must still be read as a version and judged newer.
        QTest::newRow("version of one character")
            << QStringList { QStringLiteral("--latest-version"), QStringLiteral("3") }
            << QStringLiteral("There is a new update available");
    }

    void updateCheck()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, verdict);
        DirectoryProcess directory(arguments);
        QVERIFY(directory.start());
        pointAt(directory);

        options::ShowUpdates(m_owner);
        auto *form = m_owner->findChild<FrmUpdates *>(QStringLiteral("FrmUpdates"));
        QVERIFY(form);
        // The verdict label is only checked once stage picture 0 reports Success, which is allowed
        // up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(form->picture(0), FrmUpdates::Picture::Success, 10000);
        QTRY_COMPARE(control<QLabel>(form, "lblStage_2")->text(), verdict);
        // The newest version shown is the --latest-version value, the last argument, or, with no
        // arguments, VL's own Version.
        QCOMPARE(form->newestVersion(),
                 arguments.isEmpty() ? VL::instance().Version : arguments.constLast());
    }

    void bugReportIsStored()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());
        pointAt(directory);
        WriteSetting(QStringLiteral("Player"), QStringLiteral("PlayerName"),
                     QStringLiteral("^3Duke & Caf\u00e9"));

        options::ShowBugReport(m_owner);
        QPointer<FrmBugReport> form
            = m_owner->findChild<FrmBugReport *>(QStringLiteral("FrmBugReport"));
        QVERIFY(form && QTest::qWaitForWindowExposed(form));
        control<QComboBox>(form, "cboArea")->setCurrentIndex(8);
        // Percent sign, ampersand, markup, a newline and "+" must all survive encoding and come
        // back unchanged from the store.
        const QString text = QStringLiteral("Join fails: 50% of tries & <b>more</b>\n+1 = 2");
        control<QPlainTextEdit>(form, "txtReport")->setPlainText(text);

        MessageBoxRecorder boxes;
        QTest::mouseClick(control<QPushButton>(form, "cmdSend"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(),
                                  QStringList { QStringLiteral("Bug Report successfully logged.") },
                                  10000);
        // After the success message the form goes away by itself, which clears the QPointer.
        QTRY_VERIFY(form.isNull());

        // The directory is stopped with exit code 0 before its database file is opened directly,
        // so the report is read from the file it left behind.
        QCOMPARE(directory.stop(), 0);
        webdirectory::DirectoryStore store;
        QVERIFY(store.open(directory.databasePath()));
        const QList<webdirectory::BugReport> reports = store.bugReports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.constFirst().version, VL::instance().Version);
        // The stored Duke port is expected to be 0.
        QCOMPARE(reports.constFirst().dukePort, 0);
        QCOMPARE(reports.constFirst().userName, QStringLiteral("^3Duke & Caf\u00e9"));
        QCOMPARE(reports.constFirst().area, QStringLiteral("Connectivity Issues"));
        QCOMPARE(reports.constFirst().text, text);
        // The caller is recorded as the peer address the directory saw, not as anything the report
        // sent.
        QCOMPARE(reports.constFirst().caller, QStringLiteral("127.0.0.1"));
    }

    // What a master server sends: every value encoded, so that a name with
    // "&" and "=" neither splits nor adds a field, and each answer read
    // through the marker extraction.
    void lobbyRegistration()
    {
        DirectoryProcess directory;
        QVERIFY(directory.start());
        pointAt(directory);
        WebFetch inet;
        // Each request goes to vl.asp, and only the text between the @@START@@ and @@END@@ markers
        // is returned for comparison.
        const auto ask = [&](const QString &query) {
            return GetBetween(QStringLiteral("@@START@@"), QStringLiteral("@@END@@"),
                              WebRequest(QStringLiteral("vl.asp"), query, inet));
        };
        const QString password = u"&pwd=" + DirectoryPassword;
        const QString name = QStringLiteral("50% Duke&IP=6.6.6.6 = \u00e9");

        // The first lobby gets id 10, and an empty host address makes the directory use the
        // caller's address together with port 7999.
        QCOMPARE(ask(u"mode=create" + password + LobbyDetailsQuery(name, QString(), 7999)),
                 QStringLiteral("10"));
        // A list answer is the count, then id, address:port and name for each lobby, all joined by
        // "||".
        QCOMPARE(ask(u"mode=request" + password), u"1||10||127.0.0.1:7999||" + name);
        QCOMPARE(
            ask(u"mode=update" + password + u"&id=10"
                + LobbyDetailsQuery(QStringLiteral("Renamed"), QStringLiteral("10.0.0.5"), 8000)),
            QStringLiteral("OK"));
        QCOMPARE(ask(u"mode=heartbeat" + password + u"&id=10"), QStringLiteral("OK"));
        QCOMPARE(ask(u"mode=request" + password), QStringLiteral("1||10||10.0.0.5:8000||Renamed"));
        QCOMPARE(ask(u"mode=destroy" + password + u"&id=10"), QStringLiteral("OK"));
        QCOMPARE(ask(u"mode=request" + password), QStringLiteral("NO LOBBIES"));
        // Once destroyed, id 10 is unknown, so a heartbeat for it no longer answers OK.
        QVERIFY(ask(u"mode=heartbeat" + password + u"&id=10") != u"OK");
    }
};

QTEST_MAIN(TestDirectoryClients)
#include "tst_directoryclients.moc"
