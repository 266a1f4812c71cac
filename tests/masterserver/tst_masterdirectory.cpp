// The master server against the real web directory: velkor-directory is
// started by the test as a process on a free port, with its own database.

#include "directoryprocess.h"
#include "masterconsole.h"
#include "mastertestpeers.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace mastertest;

namespace {

struct Fixture
{
    std::unique_ptr<DirectoryProcess> directory;
    MasterService service;
    MasterConsole console { service };
    LogRecorder log { service };

    Fixture() { service.setBindAddress(QHostAddress::LocalHost); }
    QStringList run(const QString &command) { return runCommand(console, log, command); }

    // A directory with a database of its own: one started anew knows no
    // lobby of the one before.
    bool startDirectory()
    {
        directory = std::make_unique<DirectoryProcess>();
        if (!directory->start())
            return false;
        qputenv("VELKOR_DIRECTORY_URL", directory->baseUrl().toUtf8());
        return true;
    }

    // The lobby list as a browser reads it.
    QString lobbyList() const
    {
        const HttpReply reply
            = httpGet(directory->scriptUrl(u"vl.asp?mode=request&pwd=R462TpwxK"_s));
        const QByteArray body = reply.body;
        const qsizetype start = body.indexOf("@@START@@");
        const qsizetype end = body.indexOf("@@END@@");
        if (!reply.ok || start < 0 || end < start)
            return {};
        return QString::fromLatin1(body.mid(start + 9, end - start - 9));
    }
    QString entry() const
    {
        return QString::number(service.MyLobbyID()) + u"||127.0.0.1:"_s
            + QString::number(service.ListenPort()) + u"||"_s;
    }
};

} // namespace

class TstMasterDirectory : public QObject
{
    Q_OBJECT

private slots:
    void registersListsAndLeaves()
    {
        Fixture f;
        QVERIFY(f.startDirectory());
        QCOMPARE(f.lobbyList(), u"NO LOBBIES"_s);

        f.run(u"servername Duke & Co = Lobby"_s);
        f.run(u"port "_s + QString::number(freeUdpPort()));
        QCOMPARE(f.run(u"startserver"_s).last(), u"Master Server Service Started."_s);
        QVERIFY(f.service.MyLobbyID() > 0);
        QVERIFY(f.lobbyList().contains(f.entry() + u"Duke & Co = Lobby"_s));

        QCOMPARE(f.run(u"servername Renamed"_s),
                 QStringList { u"Your Server Name has been changed."_s });
        QVERIFY(f.lobbyList().contains(f.entry() + u"Renamed"_s));
        QCOMPARE(f.run(u"heartbeat"_s), QStringList());
        QCOMPARE(f.service.HeartbeatFailures(), 0);

        // A start after a stop reuses the identifier: the directory brings
        // back the entry it removed, for its creator.
        const int id = f.service.MyLobbyID();
        QCOMPARE(f.run(u"stopserver"_s),
                 (QStringList { u"Master Server Service Stopped."_s,
                                u"Successfully informed VE.zuz."_s }));
        QCOMPARE(f.lobbyList(), u"NO LOBBIES"_s);
        QCOMPARE(f.run(u"startserver"_s),
                 (QStringList { u"Communicating with VE.zuz..."_s,
                                u"Master Server Service Started."_s }));
        QCOMPARE(f.service.MyLobbyID(), id);
        QVERIFY(f.lobbyList().contains(f.entry() + u"Renamed"_s));
    }

    // A directory that forgot the entry refuses heart-beats; the third
    // failure restarts the service, which registers afresh.
    void forgottenEntryRestartsTheService()
    {
        Fixture f;
        QVERIFY(f.startDirectory());
        f.run(u"servername Lobby"_s);
        f.run(u"port "_s + QString::number(freeUdpPort()));
        f.run(u"startserver"_s);
        QVERIFY(f.service.ServiceRunning());
        Peer session(f.service.boundPort());
        session.send(ms::Command::ReqHost);
        const QString uid = session.await()->field(2);
        session.send(ms::Command::FullDetails, ms::fullDetailsArguments(sessionDetails(uid)));
        QTRY_COMPARE(f.service.servers().activeCount(), 1);

        QVERIFY(f.startDirectory());
        QCOMPARE(f.run(u"heartbeat"_s), QStringList { u"Unable to send heartbeat to VE.zuz."_s });
        f.run(u"heartbeat"_s);
        QCOMPARE(f.service.HeartbeatFailures(), 2);
        QCOMPARE(f.run(u"heartbeat"_s),
                 (QStringList { u"Unable to send heartbeat to VE.zuz."_s,
                                u"Master Server Service Stopped."_s,
                                u"Unable to inform VE.zuz. Entry will timeout in 5 minutes."_s,
                                u"Communicating with VE.zuz..."_s,
                                u"Unable to reuse entry slot on VE.zuz. Trying new entry..."_s,
                                u"Master Server Service Started."_s }));
        QCOMPARE(f.service.HeartbeatFailures(), 0);
        QCOMPARE(session.await()->field(1), u"disconnect"_s);
        QVERIFY(f.lobbyList().contains(f.entry() + u"Lobby"_s));
        QCOMPARE(f.run(u"heartbeat"_s), QStringList());

        // With no directory at all, a start fails and nothing is served.
        f.run(u"stopserver"_s);
        f.directory->stop();
        QCOMPARE(f.run(u"startserver"_s).last(),
                 u"Unable to start service. Cannot communicate with VE.zuz."_s);
        QVERIFY(!f.service.ServiceRunning());
    }
};

QTEST_GUILESS_MAIN(TstMasterDirectory)
#include "tst_masterdirectory.moc"
