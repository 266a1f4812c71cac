// The start-up sequence and the ways out of it, run through the real event
// loop: some faults (a closing window ending the program) only show there.

#include "forms.h"
#include "frmmain.h"
#include "frmoptions.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "frmsplash.h"
#include "modregistry.h"
#include "programend.h"
#include "settingsstore.h"
#include "startup.h"
#include "testsupport.h"
#include "vl.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::control;

namespace {

// Steps run one after the other from inside the event loop: each waits until
// its condition holds, then acts. A step that waits too long stops the loop
// with a status of its own, so that a hang fails instead of blocking.
class Script : public QObject
{
public:
    static constexpr int StuckStatus = 99;

    void then(const QString &what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.append({ what, std::move(ready), std::move(act) });
    }

    void start()
    {
        connect(&m_poll, &QTimer::timeout, this, &Script::poll);
        m_poll.start(10);
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            m_stuck = true;
            QCoreApplication::exit(StuckStatus);
        });
        m_watchdog.start(30000);
    }

    [[nodiscard]] bool finished() const { return m_next == m_steps.size(); }
    [[nodiscard]] QString waitingFor() const
    {
        return finished() ? u"nothing"_s : m_steps.at(m_next).what;
    }
    [[nodiscard]] bool stuck() const { return m_stuck; }

private:
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void poll()
    {
        if (finished()) {
            m_poll.stop();
            return;
        }
        const Step &step = m_steps.at(m_next);
        if (!step.ready())
            return;
        ++m_next;
        if (step.act)
            step.act();
    }

    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_poll;
    QTimer m_watchdog;
    bool m_stuck = false;
};

bool shown(const QString &name)
{
    const QWidget *window = FindForm(name);
    return window && window->isVisible();
}

} // namespace

class TestStartupLoop : public QObject
{
    Q_OBJECT

private:
    int m_ends = 0;

private slots:
    void initTestCase()
    {
        // The program's end stops the loop as it does in the program; the
        // count shows who ended it.
        program::setEndHandler([this](int status) {
            ++m_ends;
            QCoreApplication::exit(status);
        });
        FrmSplash::setEndInterval(20);
    }

    void init()
    {
        testsupport::freshSettingsStore();
        VL::instance().reset();
        m_ends = 0;
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A fresh store: the first-run options, filled in and saved, must lead
    // to the main window, not end the program when they close.
    void firstRunSaveReachesTheMainWindow()
    {
        testsupport::MessageBoxRecorder boxes;
        const QString exe = testsupport::setUpPort(u"R"_s);
        // The port was set up only to make a file; the first run starts
        // from an empty store.
        testsupport::freshSettingsStore();

        bool mainSeen = false;
        Script script;
        script.then(
            u"the first-run options"_s, [] { return shown(u"FrmOptions"_s); },
            [exe] {
                QWidget *options = FindForm(u"FrmOptions"_s);
                control<QCheckBox>(options, u"chkIUSE"_s)->click();
                control<QLineEdit>(options, u"txtPortDetails_0"_s)->setText(exe);
                control<QLineEdit>(options, u"txtPlayerDetails_0"_s)->setText(u"Tester"_s);
                control<QPushButton>(options, u"cmdSave"_s)->click();
            });
        script.then(
            u"the main window"_s, [] { return shown(u"FrmMain"_s); },
            [&mainSeen] { mainSeen = true; });
        script.then(
            u"the splash to close"_s,
            [] { return !IsFormLoaded(u"FrmSplash"_s) && !IsFormLoaded(u"FrmOptions"_s); },
            [] {
                // Still running with the main window up: leave by Exit.
                QVERIFY(shown(u"FrmMain"_s));
                FindForm(u"FrmMain"_s)->findChild<QAction *>(u"tbExit"_s)->trigger();
            });
        script.start();

        const int status = startup::Run({});
        QVERIFY2(!script.stuck(), qPrintable(u"waiting for "_s + script.waitingFor()));
        QVERIFY2(mainSeen, qPrintable(u"the program ended waiting for "_s + script.waitingFor()));
        QVERIFY(script.finished());
        QCOMPARE(status, 0);
        QCOMPARE(m_ends, 1);
        QCOMPARE(ReadSetting(u"Game"_s, u"VLSetup"_s), u"1"_s);
        QVERIFY(boxes.texts().constFirst().startsWith(u"This is the first time"_s));
    }

    // Yes to the main window's quit question ends the program, a hosted
    // session with it; nothing is left running without a way back.
    void quitQuestionEndsARunningSession()
    {
        VL::instance().SetDefaultRegVals();
        WriteSetting(u"Game"_s, u"VLSetup"_s, u"1"_s);
        WriteSetting(u"Game"_s, u"LastRun"_s, QDate::currentDate().toString(Qt::ISODate));
        WriteSetting(u"Player"_s, u"PlayerName"_s, u"Hoster"_s);
        testsupport::setUpPort(u"R"_s);
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(testsupport::listenLow(probe, QHostAddress::AnyIPv4));
            port = probe.serverPort();
        }

        testsupport::MessageBoxRecorder boxes;
        QPointer<FrmSession> session;
        Script script;
        script.then(
            u"the main window"_s, [] { return shown(u"FrmMain"_s); },
            [port] {
                auto *main = FindForm<FrmMain>(u"FrmMain"_s);
                main->StartMP();
                QWidget *options = FindForm(u"FrmServerOptions"_s);
                control<QLineEdit>(options, u"txtPort"_s)->setText(QString::number(port));
                control<QComboBox>(options, u"cboHostName"_s)->setEditText(u"Evening"_s);
                control<QPushButton>(options, u"cmdCreate"_s)->click();
            });
        script.then(
            u"the hosted session"_s,
            [] { return FrmSession::running() && FrmSession::running()->isVisible(); },
            [&session, &boxes] {
                session = FrmSession::running();
                boxes.answerNext(msgbox::Answer::Yes);
                FindForm(u"FrmMain"_s)->close();
            });
        script.start();

        const int status = startup::Run({});
        QVERIFY2(!script.stuck(), qPrintable(u"waiting for "_s + script.waitingFor()));
        QVERIFY(script.finished());
        QCOMPARE(status, 0);
        QCOMPARE(m_ends, 1);
        QCOMPARE(boxes.texts().constLast(), u"Are you sure you wish to quit Velkor?"_s);
        // Every window went with the loop, and the session's port with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(session.isNull());
        QVERIFY(!IsFormLoaded(u"FrmMain"_s));
        QTcpServer again;
        QVERIFY(again.listen(QHostAddress::AnyIPv4, port));
    }
};

QTEST_MAIN(TestStartupLoop)
#include "tst_startuploop.moc"
