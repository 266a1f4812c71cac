/*
 * Drives the master-server console window through its widgets. Each test builds a Fixture that
 * owns a fake web directory and a window wrapping a new MasterService on a free loopback port.
 * Tests type commands into the command box, click buttons and read back the log, labels and title.
 * Service tests add a UDP Peer that registers like a session (reqhost, then fulldetails), so the
 * server count, the listing and the stop messages can be checked. Fixture::type waits for the
 * console to go idle, so every check after it sees the whole output of the command.
 */
#include "frmmasterserver.h"
#include "masterconsole.h"
#include "mastertestpeers.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace mastertest;
using testsupport::control;

namespace {

// The directory member is declared before the window, so its constructor puts the fake directory's
// URL in the environment before the service or the window is built.
struct Fixture
{
    FakeDirectory directory;
    // A QPointer becomes null when the window is destroyed by other means, as quitting does in the
    // closing test.
    QPointer<FrmMasterServer> window;

    Fixture()
    {
        auto *service = new MasterService();
        service->setBindAddress(QHostAddress::LocalHost);
        // The port is picked before the window exists, so starting the service from the window or
        // by command binds to a port that was free on loopback.
        service->setListenPort(freeUdpPort());
        window = new FrmMasterServer(service, new MasterConsole(*service));
        window->show();
    }
    // When the window has already gone, data() is null and the delete does nothing.
    ~Fixture() { delete window.data(); }

    QTextEdit *log() const { return control<QTextEdit>(window, u"MSLog"_s); }
    QLineEdit *box() const { return control<QLineEdit>(window, u"txtCmd"_s); }
    // One entry per paragraph of the log, so the tests can look for whole lines with contains and
    // filter.
    QStringList logLines() const { return log()->toPlainText().split(u'\n'); }

    // Types command into the box, presses Enter and waits for its end.
    bool type(const QString &command)
    {
        box()->setFocus();
        // Real key events go through the box's own key handling, so Return is what runs the
        // command and empties the box.
        QTest::keyClicks(box(), command);
        QTest::keyClick(box(), Qt::Key_Return);
        // False if the console is still busy after 20 seconds.
        return QTest::qWaitFor([this] { return window->console().isIdle(); }, 20000);
    }
};

} // namespace

class TstFrmMasterServer : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so no window outlives its test.
    void cleanup() { testsupport::deleteAllWindows(); }

    void bannerAndTypedCommands()
    {
        Fixture f;
        QCOMPARE(f.window->windowTitle(), u"Velkor - Master Server"_s);
        QCOMPARE(control<QLabel>(f.window, u"lblHeader"_s)->text(), u"- Master Server"_s);
        QCOMPARE(control<QLabel>(f.window, u"lblServers"_s)->text(), u"0 server(s)"_s);
        QCOMPARE(f.box()->maxLength(), 255);
        // The banner is kept so that Clear Log can later be compared against it line by line.
        const QStringList banner = f.logLines();
        QCOMPARE(banner.at(0), u"Welcome to TARnwick Velkor - Master Server"_s);
        // One full line of 76 underscores serves as the rule under the banner.
        QVERIFY(banner.contains(QString(76, u'_')));

        QVERIFY(f.type(u"lol"_s));
        QVERIFY(f.box()->text().isEmpty());
        QVERIFY(f.logLines().contains(u"What's so funny?"_s));
        // An empty box runs nothing.
        const int lines = f.log()->document()->blockCount();
        // With the box empty, clicking Execute must not add a single block to the log document.
        control<QPushButton>(f.window, u"cmdExecute"_s)->click();
        QCOMPARE(f.log()->document()->blockCount(), lines);

        // Clear Log leaves the banner only.
        control<QPushButton>(f.window, u"cmdClearLog"_s)->click();
        // Clearing writes the banner again, so the log equals the lines captured right after the
        // window opened.
        QCOMPARE(f.logLines(), banner);
    }

    void historyOnTheArrowKeys()
    {
        Fixture f;
        QVERIFY(f.type(u"lol"_s));
        QVERIFY(f.type(u"ver"_s));
        // With two commands typed, one Up shows the older one, not the latest, and puts the cursor
        // at its end, after 3 characters.
        QTest::keyClick(f.box(), Qt::Key_Up);
        QCOMPARE(f.box()->text(), u"lol"_s);
        QCOMPARE(f.box()->cursorPosition(), 3);
        QTest::keyClick(f.box(), Qt::Key_Down);
        QCOMPARE(f.box()->text(), u"ver"_s);
        QTest::keyClick(f.box(), Qt::Key_Down); // slot 12 is empty: nothing changes
        QCOMPARE(f.box()->text(), u"ver"_s);
    }

    void serviceShownAndMarkupAsText()
    {
        Fixture f;
        // The server name carries markup so the window's handling of it can be seen later in the
        // listing.
        QVERIFY(f.type(u"servername <b>Lobby</b>"_s));
        auto *toggle = control<QPushButton>(f.window, u"cmdStopStartService"_s);
        QCOMPARE(toggle->text(), u"Start Service"_s);
        toggle->click();
        // Starting is asynchronous, so both the running state and the title are polled.
        QTRY_VERIFY(f.window->service().ServiceRunning());
        QTRY_COMPARE(f.window->windowTitle(), u"Velkor - Master Server *Running*"_s);
        QCOMPARE(toggle->text(), u"Stop Service"_s);

        Peer session(f.window->service().boundPort());
        session.send(ms::Command::ReqHost);
        // The reply to reqhost carries the identifier the session must use, in its third field.
        const QString uid = session.await()->field(2);
        // The session's name mixes markup, a CR LF pair and text shaped like a log line, to prove
        // none of it changes the log's structure.
        session.send(
            ms::Command::FullDetails,
            ms::fullDetailsArguments(sessionDetails(
                uid, u"<i>x</i>\r\n2024-05-01 12:00:00 - Master Server Service Stopped."_s)));
        QTRY_COMPARE(control<QLabel>(f.window, u"lblServers"_s)->text(), u"1 server(s)"_s);
        QVERIFY(f.type(u"listservers"_s));
        const QStringList lines = f.logLines();
        // Picks the listing row for server 0; the CR LF shows as two spaces, so the whole name
        // stays on one row.
        const QStringList listed = lines.filter(u"0    1    "_s);
        QCOMPARE(listed.size(), 1);
        QVERIFY2(listed.first().startsWith(
                     u"0    1    <i>x</i>  2024-05-01 12:00:00 - Master Server Service Stopped."_s),
                 qPrintable(listed.first()));
        // Only one line holds the stop text, so the fake log line inside the name never became a
        // line of its own.
        QCOMPARE(lines.filter(u"Master Server Service Stopped."_s).size(), 1);
        // Nothing of it became a format: the log holds no italic run.
        for (QTextBlock block = f.log()->document()->begin(); block.isValid();
             block = block.next()) {
            // Every fragment of every block is checked, so an italic run anywhere would fail the
            // test.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().fontItalic());
        }

        testsupport::MessageBoxRecorder boxes;
        // The recorder answers No to the next message box; a port change while running asks first,
        // and No leaves the service running.
        boxes.answerNext(msgbox::Answer::No);
        QVERIFY(f.type(u"port 8123"_s));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, u"Change Listen Port"_s);
        QCOMPARE(boxes.shown().first().buttons, msgbox::Buttons::YesNo);
        QVERIFY(f.window->service().ServiceRunning());

        toggle->click();
        QTRY_COMPARE(f.window->windowTitle(), u"Velkor - Master Server *Stopped*"_s);
        QCOMPARE(toggle->text(), u"Start Service"_s);
        QCOMPARE(control<QLabel>(f.window, u"lblServers"_s)->text(), u"0 server(s)"_s);
        // Stopping from the window sends disconnect to every registered session; the Peer reads it
        // from its socket.
        QCOMPARE(session.await()->field(1), u"disconnect"_s);
    }

    void layoutFollowsTheWindow()
    {
        Fixture f;
        f.window->resize(700, 560);
        QTRY_COMPARE(f.window->width(), 700);
        const QWidget *inner = f.window->centralWidget();
        const QRect log = f.log()->geometry();
        const QRect box = f.box()->geometry();
        const QRect execute = control<QPushButton>(f.window, u"cmdExecute"_s)->geometry();
        const QRect clear = control<QPushButton>(f.window, u"cmdClearLog"_s)->geometry();
        const QRect count = control<QLabel>(f.window, u"lblServers"_s)->geometry();
        // The log keeps 17 pixels of the width and 153 of the height for the controls around it;
        // bottom()+1 and right()+1 are the first pixels past a widget, so the gaps measured here
        // are 7 and 6.
        QCOMPARE(log.width(), inner->width() - 17);
        QCOMPARE(log.height(), inner->height() - 153);
        QCOMPARE(box.top(), log.bottom() + 1 + 7);
        QCOMPARE(box.width(), inner->width() - 80);
        QCOMPARE(execute.left(), box.right() + 1 + 6);
        QCOMPARE(execute.top(), box.top());
        QCOMPARE(clear.top(), box.bottom() + 1 + 7);
        QCOMPARE(count.right() + 1, inner->width() - 8);
        QVERIFY(execute.right() <= inner->width());
    }

    // Closing a running console tells the sessions and the directory first,
    // and the program ends when the window has gone.
    void closingStopsTheServiceThenEnds()
    {
        Fixture f;
        QVERIFY(f.type(u"servername Lobby"_s));
        QVERIFY(f.type(u"startserver"_s));
        QVERIFY(f.window->service().ServiceRunning());
        Peer session(f.window->service().boundPort());
        session.send(ms::Command::ReqHost);
        const QString uid = session.await()->field(2);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(uid)));
        QTRY_COMPARE(f.window->service().servers().activeCount(), 1);

        // The setting is global to the application, so it is saved here and restored once the loop
        // returns.
        const bool quitBefore = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(true);
        // The Quit action is triggered from inside the event loop started below, so closing runs
        // as it would for a user.
        QTimer::singleShot(0, f.window,
                           [&f] { f.window->findChild<QAction *>(u"mnuQuit"_s)->trigger(); });
        // A guard that ends the loop with 99 after 20 seconds, making the comparison fail rather
        // than the test hang.
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
        QApplication::setQuitOnLastWindowClosed(quitBefore);
        QTRY_VERIFY(f.window.isNull());
        // The disconnect has already arrived by the time the loop ends, so receive(0) reads it
        // without waiting.
        QCOMPARE(session.receive(0)->field(1), u"disconnect"_s);
        // The last call to the directory must be the one that removes the lobby.
        QCOMPARE(f.directory.modes().last(), u"destroy"_s);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TstFrmMasterServer)
#include "tst_frmmasterserver.moc"
