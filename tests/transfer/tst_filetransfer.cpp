#include "transfertestpeers.h"

#include "separators.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace transfertest;
using Report = FTClass::Report;
using Status = FTClass::Status;

namespace {

const QString M = sep::MsgSep;
const QString L = sep::ListSep;

// A raw transfer client's next read, once nothing more has come for a
// moment: the host sends one chunk for each acknowledgement.
QByteArray receiveSettled(QTcpSocket &socket)
{
    (void)QTest::qWaitFor([&socket] { return socket.bytesAvailable() > 0; }, 5000);
    qint64 seen = -1;
    while (seen != socket.bytesAvailable()) {
        seen = socket.bytesAvailable();
        QTest::qWait(60);
    }
    return socket.readAll();
}

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpMachine(); }

    // The host's side as a client sees it on the wire: the size reply, one
    // chunk of at most 4096 bytes for each read that holds acknowledgements,
    // and the two notices.
    void hostSendsChunksOnAcknowledgement()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        const QByteArray map = mapBytes(10000, 1);
        QVERIFY(writeFile(host->mapFolder + u"/ten.map"_s, map));
        RawPeer raw(*host);
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(session::requestFileMessage(u"ten.map"_s)));
        QCOMPARE(raw.receive(), u"FILESIZE"_s + L + u"10000"_s);
        QVERIFY(host->lines.isEmpty());

        QVERIFY(raw.send(session::okToGetMessage(u"ten.map"_s)));
        QByteArray got = receiveSettled(raw.socket());
        QCOMPARE(got.size(), 4096);
        QCOMPARE(host->lines,
                 QStringList { u"\r\nA player^3 has requested file [^4ten.map^3]. Uploading."_s });
        // Two acknowledgements read together ask for one chunk.
        QVERIFY(raw.send(u"22"_s));
        got += receiveSettled(raw.socket());
        QCOMPARE(got.size(), 8192);
        // Done is told only once every byte went out.
        QVERIFY(raw.send(session::fileFinMessage(u"ten.map"_s)));
        QCOMPARE(host->lines.size(), 1);
        QVERIFY(raw.send(u"2"_s));
        got += receiveSettled(raw.socket());
        QCOMPARE(got.size(), 10000);
        QCOMPARE(got, map);
        // Past the end nothing more is sent.
        QVERIFY(raw.send(u"2"_s));
        QTest::qWait(100);
        QCOMPARE(raw.socket().bytesAvailable(), 0);
        QVERIFY(raw.send(session::fileFinMessage(u"ten.map"_s)));
        QCOMPARE(host->lines.last(),
                 u"\r\nA player^3 has successfully downloaded file [^4ten.map^3] from you."_s);
    }

    void fileClientTokenReadWithItsRequest()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        QVERIFY(writeFile(host->mapFolder + u"/a.map"_s, "12345"));
        RawPeer raw(*host);
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(u"QT407213"_s + M + u"FILE"_s + session::requestFileMessage(u"a.map"_s)));
        QCOMPARE(raw.receive(), u"FILESIZE"_s + L + u"5"_s);
    }

    // The notices name the player the transfer comes from when only one
    // player plays from its address, and never the host.
    void requesterNamedByAddress_data()
    {
        QTest::addColumn<QStringList>("playerAddresses");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("named");
        QTest::newRow("one player there")
            << QStringList { u"127.0.0.2"_s, u"127.0.0.3"_s } << u"127.0.0.3"_s << u"Player2"_s;
        QTest::newRow("nobody there")
            << QStringList { u"127.0.0.2"_s } << u"127.0.0.4"_s << u"A player"_s;
        QTest::newRow("two players there")
            << QStringList { u"127.0.0.2"_s, u"127.0.0.2"_s } << u"127.0.0.2"_s << u"A player"_s;
    }
    void requesterNamedByAddress()
    {
        QFETCH(QStringList, playerAddresses);
        QFETCH(QString, from);
        QFETCH(QString, named);
        auto host = makeServingHost();
        QVERIFY(host);
        QVERIFY(writeFile(host->mapFolder + u"/a.map"_s, "12345"));
        std::vector<std::unique_ptr<RawPeer>> players;
        for (const QString &address : playerAddresses) {
            players.push_back(std::make_unique<RawPeer>(*host, QHostAddress(address)));
            RawPeer &player = *players.back();
            QVERIFY(player.waitConnected());
            const int slot = player.authorise();
            QVERIFY(slot > 0);
            QVERIFY(player.send(session::firstDetailsMessage(
                RawPeer::record(u"Player"_s + QString::number(slot)))));
        }
        QTRY_COMPARE(host->endpoint->CountPlayers(), 1 + int(playerAddresses.size()));
        host->lines.clear();

        RawPeer raw(*host, QHostAddress(from));
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(session::requestFileMessage(u"a.map"_s)));
        QCOMPARE(raw.receive(), u"FILESIZE"_s + L + u"5"_s);
        QVERIFY(raw.send(session::okToGetMessage(u"a.map"_s)));
        QCOMPARE(raw.receive(), u"12345"_s);
        QVERIFY(raw.send(session::fileFinMessage(u"a.map"_s)));
        QCOMPARE(
            host->lines,
            (QStringList { u"\r\n"_s + named + u"^3 has requested file [^4a.map^3]. Uploading."_s,
                           u"\r\n"_s + named
                               + u"^3 has successfully downloaded file [^4a.map^3] from you."_s }));
    }

    // Whole downloads through the real host and the real queue: the map
    // arrives byte for byte, replaces one that was there, and no partial
    // file stays.
    void download_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("10,000 bytes") << qsizetype(10000) << QByteArray();
        QTest::newRow("5 MB") << qsizetype(5 * 1024 * 1024) << QByteArray();
        QTest::newRow("empty map completes at once") << qsizetype(0) << QByteArray();
        QTest::newRow("replaces a longer map") << qsizetype(10000) << QByteArray(20000, 'x');
    }
    void download()
    {
        QFETCH(qsizetype, size);
        QFETCH(QByteArray, before);
        auto host = makeServingHost();
        QVERIFY(host);
        const QByteArray map = mapBytes(size, 7);
        QVERIFY(writeFile(host->mapFolder + u"/dome.map"_s, map));
        Downloader client;
        if (!before.isEmpty())
            QVERIFY(writeFile(client.path(u"dome.map"_s), before));

        const int index = client.fetch(u"dome.map"_s, host->session.VLPort);
        QCOMPARE(index, 1);
        QVERIFY(client.waitFor(index, Report::Complete, 60000));
        QVERIFY(!client.reportsOf(index).contains(Report::Error));
        QCOMPARE(readFile(client.path(u"dome.map"_s)), map);
        QVERIFY(!QFile::exists(client.path(u"dome.map.part"_s)));
        const FTClass *transfer = client.queue.transfer(index);
        QCOMPARE(transfer->status(), Status::Done);
        QCOMPARE(transfer->FileLength(), qint64(size));
        QVERIFY(!client.queue.isDownloading());
        QCOMPARE(client.lines,
                 QStringList {
                     u"\r\nFile ^4[dome.map]^3 has successfully been downloaded from ^1Host"_s });
        QTRY_COMPARE(host->linesContaining(u"has successfully downloaded file [^4dome.map^3]"_s),
                     1);
        // The client ends the connection once it said so.
        QTRY_VERIFY(!transfer->IsConnected());
    }

    // Each transfer connection has its own upload: two clients at once get
    // their own maps whole.
    void twoClientsAtOnce()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        const QByteArray first = mapBytes(300000, 11);
        const QByteArray second = mapBytes(200000, 12);
        QVERIFY(writeFile(host->mapFolder + u"/first.map"_s, first));
        QVERIFY(writeFile(host->mapFolder + u"/second.map"_s, second));
        Downloader one;
        Downloader two;
        one.fetch(u"first.map"_s, host->session.VLPort);
        two.fetch(u"second.map"_s, host->session.VLPort);
        QVERIFY(one.waitFor(1, Report::Complete, 60000));
        QVERIFY(two.waitFor(1, Report::Complete, 60000));
        QCOMPARE(readFile(one.path(u"first.map"_s)), first);
        QCOMPARE(readFile(two.path(u"second.map"_s)), second);
    }

    // A missing map is an error, leaves no file, and the queue moves on.
    void notFoundMovesTheQueueOn()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        QVERIFY(writeFile(host->mapFolder + u"/there.map"_s, "map"));
        Downloader client;
        client.fetch(u"missing.map"_s, host->session.VLPort);
        client.fetch(u"there.map"_s, host->session.VLPort);
        QVERIFY(client.waitFor(2, Report::Complete));
        QCOMPARE(client.reportsOf(1).last(), Report::Error);
        QCOMPARE(client.queue.transfer(1)->status(), Status::Done);
        QVERIFY(!QFile::exists(client.path(u"missing.map"_s)));
        QVERIFY(!QFile::exists(client.path(u"missing.map.part"_s)));
        QCOMPARE(client.lines.first(),
                 u"\r\nError downloading File ^4[missing.map]^3 from ^1Host"_s);
    }

    // Retrying a finished download is a new attempt: when the host is gone
    // it ends with an error, and the queue is free for the next map.
    void retryAfterTheEndEndsAgain()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        QVERIFY(writeFile(host->mapFolder + u"/there.map"_s, "map"));
        Downloader client;
        const quint16 port = host->session.VLPort;
        client.fetch(u"there.map"_s, port);
        QVERIFY(client.waitFor(1, Report::Complete));
        host.reset();
        client.queue.transfer(1)->RetryDownload();
        QVERIFY(client.waitFor(1, Report::Error));
        QTRY_VERIFY(!client.queue.isDownloading());
        QCOMPARE(readFile(client.path(u"there.map"_s)), QByteArray("map"));
    }

    // A host that accepts and then says nothing, before its size reply or
    // in the middle of a map, cannot hold the queue: the download ends with
    // an error, the old map stays and the next one starts.
    void silentHostEndsTheDownload_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a map")
            << wire::toBytes(session::fileSizeReply(10000)) + QByteArray(5000, 'm');
    }
    void silentHostEndsTheDownload()
    {
        QFETCH(QByteArray, said);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> accepted;
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            QTcpSocket *socket = silent.nextPendingConnection();
            accepted.append(socket);
            if (!said.isEmpty())
                socket->write(said);
        });
        Downloader client;
        QVERIFY(writeFile(client.path(u"held.map"_s), "old"));
        client.fetch(u"held.map"_s, silent.serverPort());
        client.fetch(u"next.map"_s, silent.serverPort());
        client.queue.transfer(1)->setIdleInterval(300);
        QVERIFY(client.waitFor(1, Report::Error));
        QCOMPARE(readFile(client.path(u"held.map"_s)), QByteArray("old"));
        QVERIFY(!QFile::exists(client.path(u"held.map.part"_s)));
        QTRY_COMPARE(accepted.size(), 2);
    }

    void silentHostEndsTheDownloadAfterThirtySeconds()
    {
        // The one test on the real interval.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Downloader client;
        QElapsedTimer clock;
        clock.start();
        client.fetch(u"held.map"_s, silent.serverPort());
        QVERIFY(client.waitFor(1, Report::Error, 40000));
        QVERIFY(clock.elapsed() >= 29000);
    }

    // Names that could lead out of the folder: the host answers as if the
    // map were missing, though a file lies where the name leads, and the
    // client queues nothing.
    void namesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << u"../x.map"_s;
        QTest::newRow("parent, backslash") << u"..\\x.map"_s;
        QTest::newRow("drive") << u"C:x.map"_s;
        QTest::newRow("absolute") << u"/etc/x.map"_s;
        QTest::newRow("down and up") << u"x.map/../../y.map"_s;
        QTest::newRow("not a map") << u"secret.txt"_s;
        QTest::newRow("no name") << QString();
    }
    void namesOutsideTheFolder()
    {
        QFETCH(QString, name);
        auto host = makeServingHost();
        QVERIFY(host);
        QDir folder(host->mapFolder);
        QVERIFY(writeFile(folder.filePath(u"../x.map"_s), "outside"));
        QVERIFY(writeFile(folder.filePath(u"../y.map"_s), "outside"));
        QVERIFY(writeFile(folder.filePath(u"x.map"_s), "inside"));
        QVERIFY(writeFile(folder.filePath(u"secret.txt"_s), "secret"));
        RawPeer raw(*host);
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(session::requestFileMessage(name)));
        QCOMPARE(raw.receive(), u"FILENOTFOUND"_s);

        Downloader client;
        QCOMPARE(client.fetch(name, host->session.VLPort), 0);
        QCOMPARE(client.queue.count(), 0);
        QVERIFY(client.reports.isEmpty());
    }

#ifdef Q_OS_UNIX
    void linksServedOnlyInsideTheFolder()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        QDir folder(host->mapFolder);
        QVERIFY(writeFile(folder.filePath(u"../outside.map"_s), "outside"));
        QVERIFY(writeFile(folder.filePath(u"inside.map"_s), "inside"));
        QVERIFY(QFile::link(folder.filePath(u"../outside.map"_s), folder.filePath(u"out.map"_s)));
        QVERIFY(QFile::link(folder.filePath(u"inside.map"_s), folder.filePath(u"alias.map"_s)));
        RawPeer out(*host);
        QVERIFY(out.waitConnected());
        QVERIFY(out.send(session::requestFileMessage(u"out.map"_s)));
        QCOMPARE(out.receive(), u"FILENOTFOUND"_s);
        RawPeer alias(*host);
        QVERIFY(alias.waitConnected());
        QVERIFY(alias.send(session::requestFileMessage(u"alias.map"_s)));
        QCOMPARE(alias.receive(), u"FILESIZE"_s + L + u"6"_s);
    }
#endif

    // What a host announces or sends that no map can be: the download ends
    // with the error report, and the map that was there stays as it was.
    void badAnnouncement_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("content");
        const QByteArray size = "FILESIZE" + sep::ListSep.toLatin1();
        QTest::newRow("over 256 MiB") << size + "268435457" << QByteArray();
        QTest::newRow("not a number") << size + "12ab" << QByteArray();
        QTest::newRow("negative") << size + "-5" << QByteArray();
        QTest::newRow("more than announced") << size + "10" << QByteArray(20, 'c');
    }
    void badAnnouncement()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, content);
        FakeUploader uploader;
        uploader.reply = reply;
        uploader.content = content;
        Downloader client;
        QVERIFY(writeFile(client.path(u"a.map"_s), "old map"));
        client.fetch(u"a.map"_s, uploader.port());
        QVERIFY(client.waitFor(1, Report::Error));
        QCOMPARE(client.queue.transfer(1)->status(), Status::Closed);
        QCOMPARE(readFile(client.path(u"a.map"_s)), QByteArray("old map"));
        QVERIFY(!QFile::exists(client.path(u"a.map.part"_s)));
        QVERIFY(!client.queue.isDownloading());
    }

    // Cancelled while receiving, left by its host halfway, or ended with
    // the session: the partial file goes and the old map stays. Only the
    // cancel is reported; a host's close leaves "C" and the queue waiting
    // for the user.
    void brokenOffMidway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << u"cancel"_s;
        QTest::newRow("host closes") << u"host"_s;
        QTest::newRow("session ends") << u"session"_s;
    }
    void brokenOffMidway()
    {
        QFETCH(QString, how);
        FakeUploader uploader;
        uploader.reply = "FILESIZE" + sep::ListSep.toLatin1() + "10000";
        uploader.content = mapBytes(10000, 3);
        uploader.sendBytes = 4096;
        uploader.closeAfterSending = how == u"host";
        Downloader client;
        QVERIFY(writeFile(client.path(u"a.map"_s), "old map"));
        client.fetch(u"a.map"_s, uploader.port());
        FTClass *transfer = client.queue.transfer(1);
        if (how == u"host") {
            QTRY_COMPARE(transfer->status(), Status::Closed);
            QVERIFY(!client.reportsOf(1).contains(Report::Error));
            QVERIFY(client.queue.isDownloading());
        } else {
            QTRY_COMPARE(transfer->BytesReceived(), qint64(4096));
            QCOMPARE(transfer->status(), Status::Receiving);
            QCOMPARE(transfer->GetPercentage(), 40);
            QVERIFY(QFile::exists(client.path(u"a.map.part"_s)));
            if (how == u"cancel") {
                transfer->StopDownload();
                QCOMPARE(client.reportsOf(1).last(), Report::Cancelled);
                QCOMPARE(transfer->status(), Status::Closed);
            } else {
                client.queue.clear();
                QCOMPARE(client.queue.count(), 0);
            }
            QVERIFY(!client.queue.isDownloading());
            QTRY_VERIFY(!uploader.connectionOpen());
        }
        QCOMPARE(readFile(client.path(u"a.map"_s)), QByteArray("old map"));
        QVERIFY(!QFile::exists(client.path(u"a.map.part"_s)));
        QVERIFY(client.lines.isEmpty());
    }

    // One at a time, in the order asked; a waiting download cancelled
    // leaves the running one alone; Cancel All stops the rest and keeps
    // what is done.
    void queueOrderAndCancelAll()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        Downloader client;
        QList<int> startedWithPreviousDone;
        QObject::connect(&client.queue, &TransferQueue::transferReported, &client.queue,
                         [&](int index, FTClass::Report report) {
                             if (report != Report::Connecting)
                                 return;
                             const FTClass *previous = client.queue.transfer(index - 1);
                             if (!previous || previous->status() == Status::Done)
                                 startedWithPreviousDone.append(index);
                         });
        for (int i = 1; i <= 3; ++i) {
            const QString name = u"m"_s + QString::number(i) + u".map"_s;
            QVERIFY(writeFile(host->mapFolder + u'/' + name, mapBytes(50000, quint32(i))));
            QCOMPARE(client.fetch(name, host->session.VLPort), i);
        }
        // Asked again while waiting: it keeps its place.
        QCOMPARE(client.fetch(u"m3.map"_s, host->session.VLPort), 3);
        QVERIFY(client.waitFor(3, Report::Complete));
        QCOMPARE(startedWithPreviousDone, (QList<int> { 1, 2, 3 }));

        FakeUploader stalling;
        stalling.reply = "FILESIZE" + sep::ListSep.toLatin1() + "10000";
        stalling.content = mapBytes(10000, 4);
        stalling.sendBytes = 4096;
        for (const QString &name : { u"s4.map"_s, u"s5.map"_s, u"s6.map"_s })
            client.fetch(name, stalling.port());
        QTRY_COMPARE(client.queue.transfer(4)->BytesReceived(), qint64(4096));
        client.queue.transfer(6)->StopDownload();
        QCOMPARE(client.queue.activeIndex(), 4);
        QCOMPARE(client.queue.transfer(5)->status(), Status::Queued);

        client.queue.CancelAllDownloads();
        QCOMPARE(stalling.connections, 1);
        for (int index = 4; index <= 6; ++index) {
            QCOMPARE(client.queue.transfer(index)->status(), Status::Closed);
            QCOMPARE(client.reportsOf(index).last(), Report::Cancelled);
        }
        for (int index = 1; index <= 3; ++index)
            QCOMPARE(client.queue.transfer(index)->status(), Status::Done);
        QVERIFY(!client.queue.isDownloading());
        QVERIFY(!QFile::exists(client.path(u"s4.map.part"_s)));
    }

    // A transfer connection lives as long as its client speaks.
    void silentTransferClosed()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        host->endpoint->setTransferIdleInterval(300);
        QVERIFY(writeFile(host->mapFolder + u"/a.map"_s, mapBytes(100000, 5)));
        RawPeer raw(*host);
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(session::requestFileMessage(u"a.map"_s)));
        QVERIFY(raw.send(session::okToGetMessage(u"a.map"_s)));
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(150);
            QVERIFY(raw.send(u"2"_s));
        }
        QCOMPARE(raw.socket().state(), QAbstractSocket::ConnectedState);
        QVERIFY(raw.waitClosed());
        QVERIFY(host->lines.size() == 1); // the upload notice only
    }

    // Transfer connections need no password, so one address may hold only
    // a few of them: otherwise they could take every connection the session
    // has and keep players out.
    void transfersPerAddressAreBounded()
    {
        auto host = makeServingHost();
        QVERIFY(host);
        std::vector<std::unique_ptr<RawPeer>> peers;
        for (int i = 0; i <= SessionEndpoint::MaxTransfersPerAddress; ++i) {
            peers.push_back(std::make_unique<RawPeer>(*host));
            QVERIFY(peers.back()->waitConnected());
            QVERIFY(peers.back()->send(session::requestFileMessage(u"none.map"_s)));
            QTest::qWait(20);
        }
        QVERIFY(peers.back()->waitClosed());
        for (int i = 0; i < SessionEndpoint::MaxTransfersPerAddress; ++i)
            QCOMPARE(peers.at(i)->socket().state(), QAbstractSocket::ConnectedState);
    }

    void silentTransferClosedAfterThirtySeconds()
    {
        // The one test on the real interval.
        auto host = makeServingHost();
        QVERIFY(host);
        RawPeer raw(*host);
        QVERIFY(raw.waitConnected());
        QVERIFY(raw.send(session::requestFileMessage(u"none.map"_s)));
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(raw.socket().state() == QAbstractSocket::UnconnectedState, 40000);
        QVERIFY(clock.elapsed() >= 29000);
        QVERIFY(host->lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
