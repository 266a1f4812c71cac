// What every window owes its user. Long names, stored or sent: the window
// still fits a 1024 x 768 screen, the names are shown elided, and a stored
// one is never cut when saved unless the user changes it. Access keys: each
// Alt+letter reaches one control.

#include "forms.h"
#include "frmchoosemode.h"
#include "frmclean.h"
#include "frmconnecting.h"
#include "frmfiletrans.h"
#include "frmfont.h"
#include "frmgame.h"
#include "frmhostnames.h"
#include "frmhrp.h"
#include "frmip.h"
#include "frmmain.h"
#include "frmmanageip.h"
#include "frmmasterserver.h"
#include "frmnames.h"
#include "frmoptions.h"
#include "frmplayerdetails.h"
#include "frmplayerlist.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "frmsplash.h"
#include "limitedtext.h"
#include "modregistry.h"
#include "optionswindows.h"
#include "separators.h"
#include "sessionplayers.h"
#include "startup.h"
#include "tables.h"
#include "testsupport.h"
#include "textlimits.h"
#include "transferqueue.h"
#include "vl.h"
#include "vlsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using testsupport::click;
using testsupport::control;

namespace {

// The largest window a 1024 x 768 screen shows whole, with room for a
// title bar, a border and a panel.
constexpr int kMaxWidth = 1024 - 2 * 4;
// Works out to 768 - 30 - 8 - 30 = 700 pixels of height, beside the 1024 - 8 = 1016 pixels of
// width above; headerKeepsItsHeight and fitsTheScreen both measure against these two numbers.
constexpr int kMaxHeight = 768 - 30 - 2 * 4 - 30;

// The long names the program meets in the wild: stored by older versions or
// by hand, or sent by a peer or a lobby.
const QString kLongPlayer
    = QString(u"^2Zo\u00EB"_s + u"TheExtremelyLongNicknameOfAPlayer"_s.repeated(5)).left(156);
// The 46-character phrase repeated three times gives 138 characters, cut to 120; kLongPlayer above
// works out to 5 + 5 × 33 = 170 characters, cut to 156.
const QString kLongHost = u"Unreachable Test Server With A Very Long Name "_s.repeated(3).left(120);
// A usermap a host may well have: its name is as long as the file system lets it be.
const QString kLongUsermap
    = u"the_longest_usermap_name_anyone_ever_gave_a_map_"_s.repeated(5).left(200) + u".map"_s;
// A single 140-character word with no space in it, so nothing showing it can wrap it at a word
// break.
const QString kLongWord = u"Another"_s.repeated(20);

// What a tool tip shows of its text.
QString shownTip(const QString &tip)
{
    // Parses the tip as rich text and returns its plain text, so a tip whose markup was escaped
    // gives back the original string, while unescaped tags would vanish from the result.
    return QTextDocumentFragment::fromHtml(tip).toPlainText();
}

// Writes the long values into the store that init has just made fresh; the later tests read them
// back through the windows and compare what Save writes against them.
void storeLongNames()
{
    // Held in a local QString so the joins below can take it like any other text.
    const QString list = sep::ListSep;
    WriteSetting(u"Player"_s, u"PlayerName"_s, kLongPlayer);
    WriteSetting(u"Player"_s, u"FullName"_s, u"Zo\u00EB "_s + u"Fullname "_s.repeated(20));
    WriteSetting(u"Player"_s, u"EmailAddress"_s, u"zoe"_s.repeated(30) + u"@example.org"_s);
    WriteSetting(u"Player"_s, u"Website"_s, u"http://example.org/"_s + QString(100, u'x'));
    WriteSetting(u"Player"_s, u"OtherNames"_s,
                 QStringList { kLongPlayer + u"2"_s, u"Short"_s, kLongWord }.join(sep::MsgSep));
    WriteSetting(u"Player"_s, u"OtherOldNames"_s, kLongWord + u"Old"_s);
    // kLongHost comes first, since listEditorsKeepTheStoredNames selects the first row of lstHosts
    // and expects to find it there.
    WriteSetting(u"Game"_s, u"StoredIPs"_s,
                 QStringList { kLongHost, u"127.0.0.1"_s, u"8501"_s, u"Unreachable"_s,
                               u"10.1.2.3"_s, u"8501"_s }
                     .join(list));
    WriteSetting(u"Game"_s, u"MapPath"_s, u"/games/"_s + kLongWord.repeated(3));
    WriteSetting(u"Game"_s, u"R_ExePath"_s, u"/games/"_s + kLongWord.repeated(3) + u"/duke3d"_s);
    WriteSetting(u"Game"_s, u"IUseR"_s, u"1"_s);
    WriteSetting(u"Game"_s, u"HRP_Path1"_s, kLongWord.repeated(3) + u".zip"_s);
    // kLongHost is stored both as the host name and inside HostNames, and
    // listEditorsKeepTheStoredNames checks that exactly one entry still matches it after a change.
    WriteSetting(u"Session"_s, u"HostName"_s, kLongHost);
    WriteSetting(u"Session"_s, u"HostNames"_s,
                 QStringList { kLongHost, u"Short host"_s, QString(100, u'B') }.join(list));
}

// A player as a peer sends it: the name within what the wire carries, the
// other fields as long as a record may hold.
SessionPlayers longPeer(int slot)
{
    SessionPlayers player;
    player.IsActive = true;
    player.WinsockIndex = qint16(slot);
    // "^3Peer", the slot digit and kLongWord come to 147 characters; left(32) keeps the first 32,
    // so each name arrives already at the length the elided rows test as a limit.
    player.PlayerName = QString(u"^3Peer"_s + QString::number(slot) + kLongWord).left(32);
    player.FullName = u"Full "_s.repeated(60);
    player.Email = u"mail"_s.repeated(50);
    // 7 + 200 = 207 characters; together with the 300- and 800-character fields around it, these
    // fill the player details and list windows in the session tests.
    player.WebsiteURL = u"http://"_s + QString(200, u'w');
    player.Comments = u"Comment "_s.repeated(100);
    player.LocalIP = u"10.0.0.2"_s;
    return player;
}

// Types text into widget as a keyboard would, one key a character (a pair
// of UTF-16 units is one key); QTest's typing knows ASCII only.
void type(QWidget *widget, const QString &text)
{
    // Each pass sends one character, or one surrogate pair, as a key press and its release; the
    // key code is 0, so only the event text carries the character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, length));
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text.mid(i, length));
        QApplication::sendEvent(widget, &release);
        // Together with ++i this steps past the low surrogate of a pair, so it is never sent as a
        // key of its own.
        i += length - 1;
    }
}

// The Alt+letter keys that reach the visible controls of window, each with
// the texts that claim it.
QMultiMap<QKeySequence, QString> accessKeys(QWidget *window)
{
    // A multimap, so two texts that claim the same key both stay and the caller can see the clash.
    QMultiMap<QKeySequence, QString> keys;
    const auto claim = [&keys](const QString &text) {
        // mnemonic gives Alt plus the letter after an "&" and an empty sequence when there is
        // none, so texts without an access key are left out.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            keys.insert(key, text);
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Skips widgets that belong to other top-level windows and hidden ones, such as the pages
        // of tabs that are not current, so only what the user can reach now is counted.
        if (widget->window() != window || !widget->isVisible())
            continue;
        // Labels count only with a buddy, because only then does their access key move focus to
        // anything.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            claim(button->text());
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            claim(label->text());
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            claim(group->title());
        else if (auto *bar = qobject_cast<QMenuBar *>(widget)) {
            // Only the menu titles in the bar are read, not the items inside the menus.
            for (const QAction *menu : bar->actions())
                claim(menu->text());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            // Every tab title counts, whichever page is shown, because a tab's access key works
            // from any page.
            for (int tab = 0; tab < tabs->count(); ++tab)
                claim(tabs->tabText(tab));
        }
    }
    return keys;
}

} // namespace

// Opens the program's windows filled with over-long stored and received names, and checks size,
// eliding, access keys and that saving keeps the stored text whole.
class TestWindows : public QObject
{
    Q_OBJECT

private:
    // The session and player table whose addresses hostWindow passes to FrmSession; as fields they
    // outlive every window a test opens.
    VLSession m_session;
    PlayerTable m_players;
    // Listens on localhost but is never read from, so the connecting and transfers windows have a
    // port to wait on.
    QTcpServer m_silentHost;
    // Holds the empty usermap file with the long name, made once in initTestCase.
    QTemporaryDir m_usermaps;
    // Made only for the "transfers" row; FrmFileTrans holds a reference to it, so cleanup drops it
    // only after the windows are deleted.
    std::unique_ptr<TransferQueue> m_transfers;

    // A hosting window over a session of eight players with long names, not
    // listening.
    FrmSession *hostWindow()
    {
        // Starts from a fresh session each time, so nothing set by an earlier row carries over.
        m_session = VLSession();
        m_session.isHost = true;
        m_session.OverallMode = 1;
        m_session.CurrentPort = 1;
        m_session.MaxPlayers = 8;
        m_session.HostName = kLongHost;
        // Eight slots, each then filled with longPeer, so every row of the player list shows a
        // long name.
        m_players.reset(8);
        for (int slot = 0; slot < 8; ++slot)
            m_players[slot] = longPeer(slot);
        SessionContext context;
        context.session = &m_session;
        context.players = &m_players;
        // The context points at m_session and m_players, which must stay alive as long as the
        // window does.
        auto *window = new FrmSession(context);
        window->UpdateHeaderForPort();
        window->UpdatePlayerList();
        return window;
    }

    // Maps a data-row name to a shown window; everyWindow and the other _data functions use these
    // same strings.
    QWidget *open(const QString &which)
    {
        if (which == u"options")
            return options::ShowOptions(nullptr);
        if (which == u"server options")
            return ShowServerOptions(nullptr);
        if (which == u"server options in a session") {
            // Only the session window being built matters here; its pointer is dropped, and the
            // window stays unshown while the server options open.
            hostWindow();
            return ShowServerOptions(nullptr);
        }
        if (which == u"join")
            return ShowJoinWindow(nullptr);
        if (which == u"saved hosts")
            return FrmManageIP::showFor(nullptr);
        if (which == u"host names")
            return FrmHostNames::showFor(nullptr);
        if (which == u"nick names")
            return FrmNames::showFor(nullptr);
        if (which == u"connecting") {
            FrmConnecting *window = ShowConnecting(nullptr);
            // Targets the silent host with the long host name twice over (240 characters), so the
            // window shows it while it waits.
            window->StartConnection(u"127.0.0.1"_s, QString::number(m_silentHost.serverPort()),
                                    kLongHost.repeated(2));
            return window;
        }
        if (which == u"session") {
            FrmSession *window = hostWindow();
            window->show();
            return window;
        }
        if (which == u"player details") {
            hostWindow();
            auto *window = new FrmPlayerDetails(m_players);
            window->show();
            return window;
        }
        if (which == u"player list") {
            auto *window = new FrmPlayerList(hostWindow());
            window->show();
            return window;
        }
        if (which == u"main")
            return startup::ShowMainWindow();
        if (which == u"bug report") {
            options::ShowBugReport(nullptr);
            return FindForm(u"FrmBugReport"_s);
        }
        if (which == u"about") {
            options::ShowAbout(nullptr);
            return FindForm(u"FrmAbout"_s);
        }
        if (which == u"updates") {
            options::ShowUpdates(nullptr);
            return FindForm(u"FrmUpdates"_s);
        }
        if (which == u"hrp")
            return FrmHRP::showFor(nullptr);
        if (which == u"clean up")
            return startup::ShowCleanUp();
        if (which == u"game options" || which == u"single player") {
            // Copies whatever session hostWindow last left in m_session, then sets its own mode
            // and the long usermap, whose file exists in m_usermaps.
            VLSession settings = m_session;
            settings.OverallMode = which == u"single player" ? 3 : 1;
            settings.CurrentMap = kLongUsermap;
            launch::PortSetup setup;
            setup.usermapFolder = m_usermaps.path();
            auto *window = new FrmGame(settings, setup, nullptr);
            window->show();
            return window;
        }
        if (which == u"choose mode")
            return ShowChooseMode(nullptr);
        if (which == u"font") {
            auto *window = new FrmFont();
            window->show();
            return window;
        }
        if (which == u"master server")
            return startup::ShowMasterServer();
        if (which == u"transfers") {
            // A long map from a player with a long name, waiting for a host
            // that never answers.
            m_transfers = std::make_unique<TransferQueue>([](int) { return kLongPlayer; });
            auto *window = new FrmFileTrans(*m_transfers);
            m_transfers->FileQueueAdd(
                kLongUsermap, 0, { m_usermaps.path(), u"127.0.0.1"_s, m_silentHost.serverPort() });
            m_transfers->ParseFileQueue();
            window->show();
            return window;
        }
        // An unknown row name ends the run here instead of handing a null window to the test.
        qFatal("no window %s", qPrintable(which));
    }

    // The window on screen with the tab page shown (a window without tabs
    // has just one page); null when it did not come up.
    QWidget *openOnPage(const QString &which, int page)
    {
        QWidget *window = open(which);
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        // Only the first tab widget found is switched; a window without tabs ignores page.
        if (auto *tabs = window->findChild<QTabWidget *>())
            tabs->setCurrentIndex(page);
        // Lets the page switch and the relayout happen before the caller measures anything.
        QCoreApplication::processEvents();
        return window;
    }

    // Shared rows for fitsTheScreen and accessKeysAreUnique; each row name is also the argument
    // open takes.
    static void everyWindow()
    {
        QTest::addColumn<QString>("which");
        for (const QString &which : { u"options"_s,
                                      u"server options"_s,
                                      u"server options in a session"_s,
                                      u"join"_s,
                                      u"saved hosts"_s,
                                      u"host names"_s,
                                      u"nick names"_s,
                                      u"connecting"_s,
                                      u"session"_s,
                                      u"player details"_s,
                                      u"player list"_s,
                                      u"main"_s,
                                      u"bug report"_s,
                                      u"about"_s,
                                      u"updates"_s,
                                      u"hrp"_s,
                                      u"clean up"_s,
                                      u"game options"_s,
                                      u"single player"_s,
                                      u"choose mode"_s,
                                      u"font"_s,
                                      u"master server"_s,
                                      u"transfers"_s })
            QTest::newRow(qPrintable(which)) << which;
    }

private slots:
    void initTestCase()
    {
        // Tables the windows read when they fill their lists, done once for the whole run.
        tables::FillPortNames();
        tables::FillCountryTable();
        tables::FillLevelTable();
        QVERIFY(testsupport::listenLow(m_silentHost, QHostAddress::LocalHost));
        // Opening for writing creates the file empty; it closes when map goes out of scope.
        QFile map(m_usermaps.filePath(kLongUsermap));
        QVERIFY(map.open(QIODevice::WriteOnly));
    }

    void init()
    {
        // Every test starts from a new program state; the long names are then stored on top of it.
        testsupport::freshProgram();
        storeLongNames();
        // Run after the values are written, so any reading of the store sees the long paths.
        VL::instance().LoadPortPaths();
        VL::instance().ReadHRP();
    }

    void cleanup()
    {
        // Windows go first, then pending deletes run, then the transfer queue they may still refer
        // to.
        testsupport::deleteAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_transfers.reset();
    }

    // Where names, chat and reports are typed, the characters the wire
    // cannot carry are named under the box at once; nothing else changes.
    void wireWarning_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("page");
        QTest::newRow("player name")
            << u"options"_s << u"txtPlayerDetails_0"_s << u"lblNameWarning"_s << 1;
        QTest::newRow("player details")
            << u"options"_s << u"txtYourDetails_4"_s << u"lblDetailsWarning"_s << 1;
        QTest::newRow("nick name") << u"nick names"_s << u"txtName"_s << u"lblNameWarning"_s << 0;
        QTest::newRow("chat") << u"session"_s << u"txtChat"_s << u"lblChatWarning"_s << 0;
        QTest::newRow("bug report")
            << u"bug report"_s << u"txtReport"_s << u"lblReportWarning"_s << 0;
    }

    void wireWarning()
    {
        QFETCH(QString, which);
        QFETCH(QString, box);
        QFETCH(QString, warning);
        QFETCH(int, page);
        testsupport::MessageBoxRecorder boxes;
        QWidget *window = openOnPage(which, page);
        QVERIFY(window);
        const QSize size = window->size();
        auto *label = control<QLabel>(window, warning);
        QWidget *typed = control<QWidget>(window, box);

        // Focus first, so the typed key events land in the box.
        typed->setFocus();
        // The long stored name fills its box: start afresh.
        if (auto *line = qobject_cast<QLineEdit *>(typed))
            line->clear();
        QVERIFY(label->isHidden());
        type(typed, u"Zo\u00eb\u6f22\U0001F600\u6f22"_s);
        QVERIFY(label->isVisible());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(label->text().endsWith(u"\"?\" in place of: \u6f22 \U0001F600"_s),
                 qPrintable(label->text()));
        // A character that would hide or turn the warning is named instead.
        type(typed, u"\u202e"_s);
        QVERIFY2(label->text().endsWith(u"\U0001F600 U+202E"_s), qPrintable(label->text()));
        // It only warns: sending stays possible, and nothing moves.
        if (auto *send = window->findChild<QPushButton *>(u"cmdSend"_s))
            QVERIFY(send->isEnabled());
        // Only a window with a fixed size is held to its old size; a resizable one may lay out
        // again.
        if (window->minimumSize() == window->maximumSize())
            QCOMPARE(window->size(), size);

        // Text that can be carried clears it.
        if (auto *line = qobject_cast<QLineEdit *>(typed))
            line->setText(u"Zo\u00eb"_s);
        else
            qobject_cast<QPlainTextEdit *>(typed)->setPlainText(u"Zo\u00eb \u20ac"_s);
        QVERIFY(label->isHidden());
    }

    // Boxes in groups one above the other start at the same place.
    void groupsLineUp_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<int>("page");
        QTest::newRow("player setup")
            << u"options"_s << u"txtYourDetails_0"_s << u"txtPlayerDetails_0"_s << 1;
        QTest::newRow("player details")
            << u"player details"_s << u"txtFullName"_s << u"txtLocalIP"_s << 0;
    }

    void groupsLineUp()
    {
        QFETCH(QString, which);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(int, page);
        QWidget *window = openOnPage(which, page);
        QVERIFY(window);
        const auto left = [window](const QString &name) {
            const QWidget *box = control<QWidget>(window, name);
            // Maps the box's corner into window coordinates, since boxes in different groups have
            // different parents and their own x values are not comparable.
            return box->mapTo(window, QPoint(0, 0)).x();
        };
        QCOMPARE(left(lower), left(upper));
    }

    // An enlarged window gives its extra height to the lists and the chat
    // view; the header band keeps its own.
    void headerKeepsItsHeight_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("grows");
        QTest::newRow("main") << u"main"_s << u"lstServers"_s;
        QTest::newRow("session") << u"session"_s << u"rtbChat"_s;
    }

    void headerKeepsItsHeight()
    {
        QFETCH(QString, which);
        QFETCH(QString, grows);
        QWidget *window = open(which);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QWidget *header = control<QWidget>(window, u"lblHeader"_s);
        const QWidget *list = control<QWidget>(window, grows);
        const int headerHeight = header->height();
        const int listHeight = list->height();
        // Resizes to the largest size allowed; with 700 as the height, the list must grow by more
        // than (700 - 480) / 3 = 73 pixels.
        window->resize(kMaxWidth, kMaxHeight);
        // QTRY_COMPARE waits, because a resize can take effect only after the event loop runs.
        QTRY_COMPARE(window->height(), kMaxHeight);
        QCOMPARE(header->height(), headerHeight);
        // The header stays at its preferred height and takes none of the extra space.
        QCOMPARE(header->height(), header->sizeHint().height());
        QVERIFY2(list->height() > listHeight + (kMaxHeight - 480) / 3,
                 qPrintable(u"%1 -> %2"_s.arg(listHeight).arg(list->height())));
    }

    void fitsTheScreen_data() { everyWindow(); }

    void accessKeysAreUnique_data() { everyWindow(); }

    // Each Alt+letter reaches one control, on every page of a window.
    void accessKeysAreUnique()
    {
        QFETCH(QString, which);
        testsupport::MessageBoxRecorder boxes;
        QWidget *window = open(which);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *tabs = window->findChild<QTabWidget *>();
        // A window without tabs goes round once, for its single page.
        for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
            if (tabs)
                tabs->setCurrentIndex(page);
            const QMultiMap<QKeySequence, QString> keys = accessKeys(window);
            for (const QKeySequence &key : keys.uniqueKeys()) {
                // values returns every text that claims the key; more than one means a clash,
                // named in the message.
                const QStringList texts = keys.values(key);
                QVERIFY2(texts.size() == 1,
                         qPrintable(key.toString() + u": "_s + texts.join(u", "_s)));
            }
        }
    }

    void elided_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("shown");
        QTest::newRow("shorter") << u"Duke"_s << 32 << u"Duke"_s;
        QTest::newRow("exactly the limit") << QString(32, u'a') << 32 << QString(32, u'a');
        // 33 characters over a limit of 32 keep 31 and add the ellipsis, 32 in all.
        QTest::newRow("one over") << QString(33, u'a') << 32 << QString(31, u'a') + u"\u2026"_s;
        QTest::newRow("a pair is not split")
            << QString(30, u'a') + u"\U0001F600bc"_s << 32 << QString(30, u'a') + u"\u2026"_s;
        // Here 29 'a' plus the pair are 31 units, which still leave room for the ellipsis, so the
        // pair stays and the result is exactly 32.
        QTest::newRow("a pair before the cut stays") << QString(29, u'a') + u"\U0001F600bcd"_s << 32
                                                     << QString(29, u'a') + u"\U0001F600\u2026"_s;
    }

    void elided()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(QString, shown);
        QCOMPARE(limited::elided(text, maxLength), shown);
        // Whatever the row, the result never has more UTF-16 units than the limit.
        QVERIFY(limited::elided(text, maxLength).size() <= maxLength);
    }

    // A stored or received name that looks like markup is shown in its tool
    // tip exactly as it is.
    void tipsShowMarkupAsText()
    {
        // Tags, an entity-looking ampersand and a quote, padded past the host-name limit so a tip
        // is set at all.
        const QString stored = u"<b>Kestrel</b> <img src=x> & friends' "_s + QString(60, u'a');
        QLineEdit line;
        limited::setText(&line, stored, limits::HostName);
        QCOMPARE(shownTip(line.toolTip()), stored);
        QComboBox box;
        limited::setItems(&box, { stored }, limits::HostName);
        QCOMPARE(shownTip(box.itemData(0, Qt::ToolTipRole).toString()), stored);
    }

    // The options show the long stored name elided; Save keeps it whole
    // until the player types another.
    void optionsKeepTheStoredName()
    {
        auto *window = options::ShowOptions(nullptr);
        auto *name = control<QLineEdit>(window, u"txtPlayerDetails_0"_s);
        // The field shows the elided name, while its tip holds the whole stored one.
        QCOMPARE(name->text(), limited::elided(kLongPlayer, limits::PlayerName));
        QVERIFY(name->text().endsWith(u'\u2026'));
        QCOMPARE(shownTip(name->toolTip()), kLongPlayer);
        auto *previous = control<QComboBox>(window, u"cmbPlayerDetails_1"_s);
        QCOMPARE(previous->itemText(0), name->text());

        // Saving with the field untouched writes the full stored name, not the elided text on
        // screen.
        window->Save();
        QCOMPARE(ReadSetting(u"Player"_s, u"PlayerName"_s), kLongPlayer);

        // Choosing a long previous name takes it whole.
        previous->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, so the test emits it as a user's choice
        // would.
        emit previous->activated(1);
        QCOMPARE(name->text(), limited::elided(kLongPlayer + u"2"_s, limits::PlayerName));
        window->Save();
        QCOMPARE(ReadSetting(u"Player"_s, u"PlayerName"_s), kLongPlayer + u"2"_s);

        // What the player types is held to the limit.
        window->SelectTab(1);
        name->selectAll();
        // selectAll makes the typing replace the text; the field's maximum length drops the
        // characters past limits::PlayerName.
        QTest::keyClicks(name, QString(40, u'n'));
        window->Save();
        QCOMPARE(ReadSetting(u"Player"_s, u"PlayerName"_s), QString(limits::PlayerName, u'n'));
    }

    // Hosting under the long stored name keeps it whole, in the settings
    // and in the session.
    void hostingKeepsTheStoredName()
    {
        testsupport::setUpPort(u"R"_s);
        FrmServerOptions *window = ShowServerOptions(nullptr);
        auto *name = control<QComboBox>(window, u"cboHostName"_s);
        QCOMPARE(name->currentText(), limited::elided(kLongHost, limits::HostName));
        // The editor's maximum length equals limits::HostName, so only new typing is cut.
        QCOMPARE(name->lineEdit()->maxLength(), limits::HostName);
        QTcpServer probe;
        QVERIFY(testsupport::listenLow(probe, QHostAddress::AnyIPv4));
        const quint16 port = probe.serverPort();
        // The probe finds a free port and closes, so the session can listen on that port itself.
        probe.close();
        control<QLineEdit>(window, u"txtPort"_s)->setText(QString::number(port));
        click(window, u"cmdCreate"_s);
        QVERIFY(FrmSession::running());
        // The session gets the whole 120-character name, not the elided text shown in the box.
        QCOMPARE(FrmSession::running()->endpoint().session().HostName, kLongHost);
        QCOMPARE(ReadSetting(u"Session"_s, u"HostName"_s), kLongHost);
    }

    // The list editors load a long entry for editing elided; changing
    // nothing and saving keeps every entry whole.
    void listEditorsKeepTheStoredNames()
    {
        const QString storedHosts = ReadSetting(u"Game"_s, u"StoredIPs"_s);
        FrmManageIP *hosts = FrmManageIP::showFor(nullptr);
        auto *list = control<QTreeWidget>(hosts, u"lstHosts"_s);
        list->setCurrentItem(list->topLevelItem(0));
        auto *hostName = control<QLineEdit>(hosts, u"txtHostName"_s);
        QCOMPARE(hostName->text(), limited::elided(kLongHost, limits::HostName));
        click(hosts, u"cmdAdd"_s); // "Update"
        QCOMPARE(list->topLevelItem(0)->text(0), kLongHost);
        click(hosts, u"cmdSave"_s);
        // The whole setting must come back unchanged, separators and order included.
        QCOMPARE(ReadSetting(u"Game"_s, u"StoredIPs"_s), storedHosts);

        const QString storedNames = ReadSetting(u"Session"_s, u"HostNames"_s);
        FrmHostNames *names = FrmHostNames::showFor(nullptr);
        auto *entries = control<QListWidget>(names, u"lstNames"_s);
        QListWidgetItem *entry = entries->findItems(kLongHost, Qt::MatchExactly).value(0);
        QVERIFY(entry);
        entries->setCurrentItem(entry);
        QCOMPARE(control<QLineEdit>(names, u"txtName"_s)->text(),
                 limited::elided(kLongHost, limits::HostName));
        click(names, u"cmdAdd"_s); // "Change"
        // Changing an entry to itself leaves one match, not a duplicate.
        QCOMPARE(entries->findItems(kLongHost, Qt::MatchExactly).size(), 1);
        click(names, u"cmdSave"_s);
        // Written in the list's sorted order.
        QStringList before = storedNames.split(sep::ListSep);
        QStringList after = ReadSetting(u"Session"_s, u"HostNames"_s).split(sep::ListSep);
        before.sort();
        after.sort();
        QCOMPARE(after, before);
    }

    void fitsTheScreen()
    {
        QFETCH(QString, which);
        testsupport::MessageBoxRecorder boxes;
        QWidget *window = open(which);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Lets any layout queued after showing finish before the size is read.
        QCoreApplication::processEvents();
        QVERIFY2(window->width() <= kMaxWidth && window->height() <= kMaxHeight,
                 qPrintable(u"%1 x %2"_s.arg(window->width()).arg(window->height())));
        // Nothing it shows pushes it past the screen either.
        const QSize least = window->minimumSizeHint();
        // The minimum size hint counts too, since a larger hint would force the window past the
        // screen once its contents ask for room.
        QVERIFY2(least.width() <= kMaxWidth && least.height() <= kMaxHeight,
                 qPrintable(u"at least %1 x %2"_s.arg(least.width()).arg(least.height())));
    }
};

// QTEST_MAIN makes the QApplication that the widgets here need and runs every private slot as a
// test.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
