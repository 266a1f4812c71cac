/*
 * Tests the reports the master service sends to the directory, against a fake directory whose
 * answer to each mode a test can replace. Each test builds a Fixture and drives the service
 * through console commands with run. It then reads either the recorded request targets, cut to
 * their query strings by requests, or the bare modes the fake saw. The cases cover the order and
 * encoding of the queries, a new entry when an update is refused, which create answers count as an
 * identifier, a restart after failed heart-beats, and a stop when destroy is refused.
 */
#include "masterconsole.h"
#include "mastertestpeers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mastertest;

namespace {

// Path prefix of every recorded target; requests() removes it so that the expectations below
// compare query strings only.
const QString Script = u"/masterserver/master1/asp/vl.asp?"_s;

struct Fixture
{
    FakeDirectory directory;
    MasterService service;
    MasterConsole console { service };
    LogRecorder log { service };
    // mode -> answer; modes not named answer as the real directory does.
    QHash<QString, QString> refuse;

    Fixture()
    {
        service.setBindAddress(QHostAddress::LocalHost);
        service.setListenPort(freeUdpPort());
        // Without an override, create answers directory.nextId and then advances it, so a
        // fixture's first registration gets 27 and the next 28, as the tests below expect; any
        // other mode answers OK. The lambda keeps this, so the fixture must stay where it was
        // built.
        directory.answers
            = [this](const QString &mode, const QUrlQuery &) -> std::optional<QString> {
            if (refuse.contains(mode))
                return refuse.value(mode);
            return mode == u"create" ? QString::number(directory.nextId++) : u"OK"_s;
        };
    }

    QStringList run(const QString &command) { return runCommand(console, log, command); }
    QStringList requests()
    {
        QStringList targets = directory.server().requests();
        for (QString &target : targets)
            target.remove(Script);
        return targets;
    }
    QString port() const { return QString::number(service.ListenPort()); }
};

} // namespace

class TstMasterReporting : public QObject
{
    Q_OBJECT

private slots:
    // The queries in order, values encoded so that each stays one value.
    void queries()
    {
        Fixture f;
        // The name holds an ampersand, an equals sign, a hash and blanks, each of which would
        // split or cut the query unless encoded; the expected form below has them as %26, %3D, %23
        // and +.
        QCOMPARE(f.run(u"servername Duke & Co=Lobby #1"_s),
                 QStringList { u"Your Server Name has been changed."_s });
        QVERIFY(f.requests().isEmpty()); // before the first registration
        f.run(u"startserver"_s);
        QCOMPARE(f.service.MyLobbyID(), 27);
        QCOMPARE(f.run(u"myuid"_s),
                 QStringList { u"Your Unique Identifier from VE.zuz is: ^427"_s });
        // While registered, a new address is sent at once as an update, so the second query below
        // carries it while the create before it had an empty IP.
        f.run(u"ipaddress 192.0.2.9"_s);
        f.run(u"heartbeat"_s);
        f.run(u"stopserver"_s);
        const QString name = u"Duke+%26+Co%3DLobby+%231"_s;
        // Order: create on start, update for the new address, the heart-beat, destroy on stop; the
        // id in the last three comes from the create answer.
        QCOMPARE(f.requests(),
                 (QStringList { u"mode=create&pwd=R462TpwxK&LobbyName="_s + name
                                    + u"&HostName=&IP=&Port=" + f.port(),
                                u"mode=update&pwd=R462TpwxK&id=27&LobbyName="_s + name
                                    + u"&HostName=&IP=192.0.2.9&Port=" + f.port(),
                                u"mode=heartbeat&pwd=R462TpwxK&id=27"_s,
                                u"mode=destroy&pwd=R462TpwxK&id=27"_s }));

        // The next start updates the entry it has.
        f.directory.server().clearRequests();
        // With the identifier kept from the stop, a start sends a single update rather than a
        // create.
        f.run(u"startserver"_s);
        QCOMPARE(f.requests().size(), 1);
        QVERIFY(f.requests().first().startsWith(u"mode=update&pwd=R462TpwxK&id=27&"_s));
        QCOMPARE(f.service.MyLobbyID(), 27);
    }

    // A refused update after a registration, even with the service stopped,
    // makes a new entry; a name that can be registered nowhere is not kept.
    void renameAfterRegistration()
    {
        Fixture f;
        f.run(u"servername First"_s);
        f.run(u"startserver"_s);
        f.run(u"stopserver"_s);
        // The service is stopped but still holds id 27, so a rename tries an update; refused, it
        // falls back to create and takes 28.
        f.refuse.insert(u"update"_s, u"NO"_s);
        QCOMPARE(f.run(u"servername Second"_s),
                 (QStringList { u"Unable to reuse entry slot on VE.zuz. Trying new entry..."_s,
                                u"Your Server Name has been changed."_s }));
        QCOMPARE(f.service.MyLobbyID(), 28);
        // The first two modes are the create and destroy of the earlier start and stop.
        QCOMPARE(f.directory.modes().mid(2), (QStringList { u"update"_s, u"create"_s }));

        // With create refused too, neither the address nor the identifier is kept: the identifier
        // drops to 0.
        f.refuse.insert(u"create"_s, u"denied"_s);
        QCOMPARE(f.run(u"ipaddress 192.0.2.1"_s),
                 (QStringList { u"Unable to reuse entry slot on VE.zuz. Trying new entry..."_s,
                                u"Unable to change your IP Address at this time."_s }));
        QCOMPARE(f.service.MasterIP(), QString());
        QCOMPARE(f.service.MyLobbyID(), 0);
        // Without an entry and stopped, a new name is only stored.
        f.directory.clear();
        QCOMPARE(f.run(u"servername Third"_s),
                 QStringList { u"Your Server Name has been changed."_s });
        QVERIFY(f.directory.modes().isEmpty());
        QCOMPARE(f.service.MasterName(), u"Third"_s);
    }

    // Only an answer that is a whole positive number in range becomes an identifier: 4711 does,
    // while text, zero, 40000, a negative number and a trailing blank all leave it at 0.
    void createAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("id");
        QTest::newRow("number") << u"4711"_s << 4711;
        QTest::newRow("not a number") << u"ERROR"_s << 0;
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("over 16 bits") << u"40000"_s << 0;
        QTest::newRow("negative") << u"-5"_s << 0;
        QTest::newRow("with a blank") << u"12 "_s << 0;
    }
    void createAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, id);
        Fixture f;
        f.refuse.insert(u"create"_s, answer);
        f.run(u"servername Lobby"_s);
        const QStringList answers = f.run(u"startserver"_s);
        QCOMPARE(f.service.MyLobbyID(), id);
        // No identifier means no start: the service stays stopped and the last console line is the
        // failure.
        QCOMPARE(f.service.ServiceRunning(), id > 0);
        QCOMPARE(answers.last(),
                 id > 0 ? u"Master Server Service Started."_s
                        : u"Unable to start service. Cannot communicate with "
                          u"VE.zuz."_s);
    }

    // Three failed heart-beats in a row restart the service; "ok" in small
    // letters is a failure.
    void heartbeatFailuresRestart()
    {
        Fixture f;
        f.run(u"servername Lobby"_s);
        f.run(u"startserver"_s);
        const quint16 port = f.service.boundPort();
        Peer session(port);
        session.send(ms::Command::ReqHost);
        const QString uid = session.await()->field(2);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(uid)));
        QTRY_COMPARE(f.service.servers().activeCount(), 1);

        f.refuse.insert(u"heartbeat"_s, u"ok"_s);
        QCOMPARE(f.run(u"heartbeat"_s), QStringList { u"Unable to send heartbeat to VE.zuz."_s });
        QCOMPARE(f.service.HeartbeatFailures(), 1);
        f.run(u"heartbeat"_s);
        QCOMPARE(f.service.HeartbeatFailures(), 2);
        // One success resets the count, here from two to zero, so only three failures in a row
        // restart.
        f.refuse.remove(u"heartbeat"_s);
        QCOMPARE(f.run(u"heartbeat"_s), QStringList());
        QCOMPARE(f.service.HeartbeatFailures(), 0);

        // An empty answer also counts as a failure; these two and the next make three.
        f.refuse.insert(u"heartbeat"_s, QString());
        f.run(u"heartbeat"_s);
        f.run(u"heartbeat"_s);
        // Clearing the record of modes leaves only what the third failure causes: the failing
        // heart-beat, the destroy of the stop and, with the identifier kept, an update on the new
        // start.
        f.directory.clear();
        QCOMPARE(f.run(u"heartbeat"_s),
                 (QStringList {
                     u"Unable to send heartbeat to VE.zuz."_s, u"Master Server Service Stopped."_s,
                     u"Successfully informed VE.zuz."_s, u"Communicating with VE.zuz..."_s,
                     u"Master Server Service Started."_s }));
        QCOMPARE(f.directory.modes(), (QStringList { u"heartbeat"_s, u"destroy"_s, u"update"_s }));
        QCOMPARE(f.service.HeartbeatFailures(), 0);
        QVERIFY(f.service.ServiceRunning());
        // The restart binds the same UDP port again, and the registered session is told to
        // disconnect and its record dropped.
        QCOMPARE(f.service.boundPort(), port);
        QCOMPARE(session.await()->field(1), u"disconnect"_s);
        QCOMPARE(f.service.servers().activeCount(), 0);
    }

    void stopWithoutTheDirectory()
    {
        Fixture f;
        f.run(u"servername Lobby"_s);
        f.run(u"startserver"_s);
        // Ok in mixed case is not a success for destroy either; the service still stops and counts
        // as unregistered, but keeps id 27 for a later update.
        f.refuse.insert(u"destroy"_s, u"Ok"_s);
        QCOMPARE(f.run(u"stopserver"_s),
                 (QStringList { u"Master Server Service Stopped."_s,
                                u"Unable to inform VE.zuz. Entry will timeout in 5 minutes."_s }));
        QVERIFY(!f.service.ServiceRunning());
        QVERIFY(!f.service.Registered());
        QCOMPARE(f.service.MyLobbyID(), 27);
    }
};

QTEST_GUILESS_MAIN(TstMasterReporting)
#include "tst_masterreporting.moc"
