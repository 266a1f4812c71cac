/*
 * Drives the main window the way a user would and checks what it shows. Each test gets a fresh
 * window and settings store from init, and cleanup deletes the window and every other top-level
 * window before the next test. The lobby tests rebuild the window through openWithLobby, so that
 * its list names a FakeLobby; the server and remove datagrams that lobby sends then flow through
 * the browser into the tree, the two lists and the status bar panels. Message boxes are captured
 * by MessageBoxRecorder, so no test blocks on a dialog, and the progress window tests point the
 * directory fetch at a local HTTP server through an environment variable.
 */
#include "browsermodels.h"
#include "browsertestpeers.h"
#include "forms.h"
#include "frmconnecting.h"
#include "frmmain.h"
#include "frmmsg.h"
#include "frmsession.h"
#include "listviews.h"
#include "lobbybrowser.h"
#include "programend.h"
#include "sessionendpoint.h"
#include "tables.h"
#include "testsupport.h"
#include "vlsession.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

using namespace browsertest;

namespace {

// Reads each column's horizontal header text from the view's model, so the column sets can be
// compared as string lists.
QStringList headerLabels(const QAbstractItemView *view)
{
    QStringList labels;
    const QAbstractItemModel *model = view->model();
    for (int column = 0; column < model->columnCount(); ++column)
        labels.append(model->headerData(column, Qt::Horizontal).toString());
    return labels;
}

// Drops the '&' mnemonic markers from menu and button texts before comparing them.
QString plain(QString text)
{
    return text.remove(u'&');
}

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

private:
    // A guarded pointer, so it turns null if the window is destroyed by other code and the
    // explicit deletes never act on a dead object.
    QPointer<FrmMain> m_window;

    // Looks the child up by object name and logs the name when it is missing; the caller gets null
    // and its QVERIFY fails.
    template <typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }

    QTreeView *list(const char *name) const { return child<QTreeView>(name); }
    // Same as list; the lobby tests declare a local ListServer named list, which hides the member
    // function, so they call this one.
    QTreeView *list_(const char *name) const { return list(name); }

    // The status bar panels are labels named StatsBar_1 to StatsBar_4; a missing panel reads as an
    // empty string.
    QString panel(int number) const
    {
        const auto *label = m_window->findChild<QLabel *>(u"StatsBar_" + QString::number(number));
        return label ? label->text() : QString();
    }

    static QString label(QWidget *window, const char *name)
    {
        const auto *found = window->findChild<QLabel *>(QString::fromLatin1(name));
        return found ? found->text() : QStringLiteral("<none>");
    }

    // Collects the display text of every column in one row.
    static QStringList rowTexts(const QTreeView *view, int row)
    {
        QStringList texts;
        for (int column = 0; column < view->model()->columnCount(); ++column)
            texts.append(view->model()->index(row, column).data().toString());
        return texts;
    }

    // Collects the display text of one column down all rows, in the order the view's model shows
    // them.
    static QStringList column(const QTreeView *view, int column)
    {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts.append(view->model()->index(row, column).data().toString());
        return texts;
    }

    // Clicks the middle of the row's first cell in viewport coordinates, which selects the row as
    // a user would.
    static void clickRow(QTreeView *view, int row)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The section's viewport position plus half its width gives its middle, so the click lands on
    // that header section and toggles sorting on it.
    static void clickHeader(QTreeView *view, int section)
    {
        QHeaderView *header = view->header();
        const QPoint middle(header->sectionViewportPosition(section)
                                + header->sectionSize(section) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }

    // Clicks a tree node found by key; treeNodesSwitchColumns defines a lambda of the same name
    // that hides this one.
    void clickNode(const QString &key)
    {
        QTreeView *tree = list("lstItems");
        const QRect rect = tree->visualRect(FindTVNode(tree, key));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // A main window whose lobby list names one lobby, the test's.
    void openWithLobby(FakeLobby &lobby, ListServer &list)
    {
        // The window made by init is deleted, and the new one is built only after the list names
        // the fake lobby, with a zero list interval; the wait ensures the lobby has been asked for
        // its servers before any datagram is sent.
        delete m_window.data();
        list.setList(ListServer::listOf(
            { { QStringLiteral("12"), lobby.endpoint(), QStringLiteral("Fake <Lobby>") } }));
        m_window = new FrmMain();
        m_window->browser().setListInterval(std::chrono::milliseconds(0));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(lobby.awaitReqList());
    }

private slots:
    // The port, level and country tables are filled once, because the expected column texts are
    // read from them.
    void initTestCase()
    {
        tables::FillPortNames();
        tables::FillLevelTable();
        tables::FillCountryTable();
    }

    // Each test starts from an empty settings store and a shown main window.
    void init()
    {
        testsupport::freshSettingsStore();
        m_window = new FrmMain();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window.data(); // without the closing question
        // Forms opened as children die with the main window; parentless windows are scheduled for
        // deletion here.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->parentWidget())
                window->deleteLater();
        }
        // Runs the pending deferred deletions now, so no window survives into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void frame()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("FrmMain"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velkor - Preview Release"));
        QVERIFY(IsFormLoaded(QStringLiteral("FrmMain")));

        const QLabel *header = child<QLabel>("lblHeader");
        QVERIFY(header);
        QCOMPARE(header->text(),
                 QStringLiteral("Velkor - Online Gaming Application for Duke Nukem 3D."));
        QVERIFY(header->autoFillBackground());
        const QColor back = header->palette().color(QPalette::Window);
        const QColor fore = header->palette().color(QPalette::WindowText);
        // The header's colours are checked by range, a blue background and a reddish foreground,
        // not by exact values.
        QVERIFY(back.blue() > 100 && back.red() < 60 && back.green() < 60);
        QVERIFY(fore.red() > 150 && qAbs(fore.red() - fore.blue()) < 30);

        const QTreeView *tree = list("lstItems");
        QCOMPARE(tree->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(tree->palette().color(QPalette::Text), QColor(Qt::cyan));
        QVERIFY(child<QSplitter>("lstGroup"));
        QVERIFY(child<QListView>("lstTools"));
        QVERIFY(child<QToolBar>("Toolbar"));

        const QStringList panels { QStringLiteral("0 Lobby(s)"), QStringLiteral("0 Game Server(s)"),
                                   QStringLiteral("0 Chat Server(s)"),
                                   QStringLiteral(" Version 2.0 - Preview Release 1.3") };
        const QStatusBar *bar = child<QStatusBar>("StatsBar");
        QVERIFY(bar);
        // The panels are numbered from 1, hence panel + 1.
        for (int panel = 0; panel < panels.size(); ++panel) {
            const auto *label = bar->findChild<QLabel *>(u"StatsBar_" + QString::number(panel + 1));
            QVERIFY(label);
            QCOMPARE(label->text(), panels.at(panel));
            QVERIFY(label->isVisible());
        }
    }

    void treeNodes()
    {
        QTreeView *tree = list("lstItems");
        // A second build replaces the nodes rather than adding to them.
        CreateTVObjects(tree);
        const QAbstractItemModel *model = tree->model();
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex root = model->index(0, 0);
        QCOMPARE(TVNodeKey(root), QStringLiteral("DN3D"));
        QCOMPARE(root.data().toString(), QStringLiteral("Duke Nukem 3D"));
        QVERIFY(tree->isExpanded(root));
        QCOMPARE(model->rowCount(root), 2);
        QCOMPARE(TVNodeKey(model->index(0, 0, root)), QStringLiteral("VLGame"));
        QCOMPARE(model->index(0, 0, root).data().toString(), QStringLiteral("Game Servers"));
        QCOMPARE(TVNodeKey(model->index(1, 0, root)), QStringLiteral("VLPlayers"));
        QCOMPARE(model->index(1, 0, root).data().toString(), QStringLiteral("Players"));
        QCOMPARE(FindTVNode(tree, QStringLiteral("VLPlayers")), model->index(1, 0, root));
        QVERIFY(!FindTVNode(tree, QStringLiteral("VLChat")).isValid());
        // The game servers node shows an icon.
        QVERIFY(!model->index(0, 0, root).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void startingColumns()
    {
        QTreeView *servers = list("lstServers");
        QTreeView *players = list("lstPlayers");
        QCOMPARE(LVMode(servers), QStringLiteral("SERVERS"));
        QCOMPARE(headerLabels(servers), LVColumns(QStringLiteral("SERVERS")));
        QCOMPARE(LVMode(players), QStringLiteral("PLAYERS"));
        QCOMPARE(headerLabels(players), LVColumns(QStringLiteral("PLAYERS")));
        for (const QTreeView *view : { servers, players }) {
            QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
            // Rows come in slot order until a header is clicked.
            QVERIFY(view->isSortingEnabled());
            // A sort section of -1 means that no column sorts yet.
            QCOMPARE(view->header()->sortIndicatorSection(), -1);
        }
        // The window opens on the game servers.
        QCOMPARE(TVNodeKey(list("lstItems")->currentIndex()), QStringLiteral("VLGame"));
    }

    // Each tree node shows its own columns in the upper list, by mouse or
    // by keyboard; the lower list keeps its players' columns.
    void treeNodesSwitchColumns()
    {
        QTreeView *tree = list("lstItems");
        QTreeView *servers = list("lstServers");
        QTreeView *players = list("lstPlayers");
        // Clicks the centre of the node's visual rectangle, so the same path as a mouse click
        // switches the lists.
        const auto clickNode = [tree](const QString &key) {
            const QModelIndex node = FindTVNode(tree, key);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualRect(node).center());
        };
        clickNode(QStringLiteral("VLPlayers"));
        QCOMPARE(headerLabels(servers), LVColumns(QStringLiteral("ALLPLAYERS")));
        QCOMPARE(headerLabels(players), LVColumns(QStringLiteral("PLAYERS")));
        clickNode(QStringLiteral("VLGame"));
        QCOMPARE(headerLabels(servers), LVColumns(QStringLiteral("SERVERS")));

        tree->setFocus();
        // From the game servers node, Down moves to the players node and switches the upper list
        // as a click does.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(TVNodeKey(tree->currentIndex()), QStringLiteral("VLPlayers"));
        QCOMPARE(LVMode(servers), QStringLiteral("ALLPLAYERS"));

        // The root leaves both lists empty (listsFollowTheLobby fills them).
        clickNode(QStringLiteral("DN3D"));
        // The root empties the lower list but leaves the upper list's mode at all players.
        QCOMPARE(players->model()->rowCount(), 0);
        QCOMPARE(LVMode(servers), QStringLiteral("ALLPLAYERS"));
    }

    void columnSets_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("servers")
            << QStringLiteral("SERVERS")
            << QStringList { QStringLiteral("Server Name"), QStringLiteral("Host"),
                             QStringLiteral("Port"),        QStringLiteral("Mod/TC"),
                             QStringLiteral("Map"),         QStringLiteral("No. Players"),
                             QStringLiteral("Location"),    QStringLiteral("VL Version") };
        QTest::newRow("chat servers")
            << QStringLiteral("CHATSERVERS")
            << QStringList { QStringLiteral("Server Name"), QStringLiteral("Host"),
                             QStringLiteral("No. Players"), QStringLiteral("Location"),
                             QStringLiteral("VL Version") };
        QTest::newRow("players") << QStringLiteral(
            "PLAYERS") << QStringList { QStringLiteral("Player Name"), QStringLiteral("Location") };
        QTest::newRow("all players")
            << QStringLiteral("ALLPLAYERS")
            << QStringList { QStringLiteral("Player Name"), QStringLiteral("Location"),
                             QStringLiteral("Server Name") };
        // Unknown or differently cased mode names give no columns.
        QTest::newRow("unknown") << QStringLiteral("LOBBIES") << QStringList();
        QTest::newRow("lower case is another name") << QStringLiteral("servers") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
    }

    void columnSets()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, columns);
        QCOMPARE(LVColumns(mode), columns);
        // A list over a plain item model gets the columns; the browser's
        // lists bring their own.
        QTreeView view;
        auto *model = new QStandardItemModel(&view);
        view.setModel(model);
        // The tester checks the model's consistency while SetLVHeaders rebuilds its columns.
        QAbstractItemModelTester tester(model);
        SetLVHeaders(&view, mode);
        QCOMPARE(headerLabels(&view), columns);
        QCOMPARE(LVMode(&view), mode);
        static const QMap<QString, BrowserListModel::Mode> modes {
            { QStringLiteral("SERVERS"), BrowserListModel::Mode::Servers },
            { QStringLiteral("CHATSERVERS"), BrowserListModel::Mode::ChatServers },
            { QStringLiteral("PLAYERS"), BrowserListModel::Mode::Players },
            { QStringLiteral("ALLPLAYERS"), BrowserListModel::Mode::AllPlayers },
        };
        // Only the four list modes are built as a browser list model, which must report the same
        // mode name and headers.
        if (modes.contains(mode)) {
            BrowserListModel list(m_window->browser(), modes.value(mode));
            QCOMPARE(list.modeName(), mode);
            QTreeView shown;
            shown.setModel(&list);
            QCOMPARE(headerLabels(&shown), columns);
        }
    }

    void unchangedModeKeepsColumnsAndRows()
    {
        QTreeView view;
        auto *model = new QStandardItemModel(&view);
        view.setModel(model);
        SetLVHeaders(&view, QStringLiteral("SERVERS"));
        QAbstractItemModelTester tester(model);
        model->appendRow({ new QStandardItem(QStringLiteral("Duke's Den")),
                           new QStandardItem(QStringLiteral("192.0.2.7")) });
        // The width of 180 is the marker for whether the header was rebuilt.
        view.header()->resizeSection(0, 180);

        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy columns(model, &QAbstractItemModel::columnsInserted);
        // Setting the mode the view already has emits no reset, header or column signal, and keeps
        // the row and the width.
        SetLVHeaders(&view, QStringLiteral("SERVERS"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(headers.count(), 0);
        QCOMPARE(columns.count(), 0);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(view.header()->sectionSize(0), 180);

        // A different mode replaces the columns and clears the rows.
        SetLVHeaders(&view, QStringLiteral("ALLPLAYERS"));
        QVERIFY(resets.count() + columns.count() > 0);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(headerLabels(&view), LVColumns(QStringLiteral("ALLPLAYERS")));
    }

    void toolBar()
    {
        const QToolBar *bar = child<QToolBar>("Toolbar");
        const QList<QAction *> actions = bar->actions();
        // Ten actions, three of them separators; an empty text in the list below marks where a
        // separator must be.
        QCOMPARE(actions.size(), 10);
        const QStringList texts { QStringLiteral("Start a Session"),
                                  QStringLiteral("Join a session"),
                                  QString(),
                                  QStringLiteral("Start single player mode"),
                                  QStringLiteral("Start multiplayer mode"),
                                  QString(),
                                  QStringLiteral("Refresh all servers"),
                                  QStringLiteral("Options"),
                                  QString(),
                                  QStringLiteral("Exit Velkor") };
        for (int position = 0; position < texts.size(); ++position) {
            const QAction *action = actions.at(position);
            QCOMPARE(action->isSeparator(), texts.at(position).isEmpty());
            if (action->isSeparator())
                continue;
            QCOMPARE(action->text(), texts.at(position));
            QVERIFY(!action->icon().isNull());
            QVERIFY(!action->toolTip().isEmpty());
        }
        // The options tool tip differs from its action's text.
        QCOMPARE(actions.at(7)->toolTip(), QStringLiteral("View Velkor Options"));
    }

    void menus()
    {
        // Separators are skipped and mnemonics removed, so only the visible texts are compared.
        const auto entries = [](const QMenu *menu) {
            QStringList texts;
            for (const QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    texts.append(plain(action->text()));
            }
            return texts;
        };
        const QMenu *start = child<QMenu>("mnuStart");
        const QMenu *help = child<QMenu>("mnuHelp");
        QCOMPARE(start->title(), QStringLiteral("&Start"));
        QCOMPARE(help->title(), QStringLiteral("&Help"));
        QCOMPARE(entries(start),
                 QStringList({ QStringLiteral("Session Wizard"), QStringLiteral("Host a Game"),
                               QStringLiteral("Join a Game"), QStringLiteral("Options"),
                               QStringLiteral("Exit") }));
        QCOMPARE(entries(help),
                 QStringList({ QStringLiteral("Velkor Help"), QStringLiteral("Check for Updates"),
                               QStringLiteral("Submit Bug Report"), QStringLiteral("About") }));
    }

    void laterActionsDisabled_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("start a session") << QStringLiteral("tbStartSession") << true;
        QTest::newRow("join a session") << QStringLiteral("tbJoinSession") << true;
        QTest::newRow("single player") << QStringLiteral("tbSinglePlayer") << true;
        QTest::newRow("multiplayer") << QStringLiteral("tbMultiPlayer") << true;
        QTest::newRow("refresh") << QStringLiteral("tbRefresh") << true;
        QTest::newRow("session wizard") << QStringLiteral("mnuSessionWizard") << true;
        QTest::newRow("host a game") << QStringLiteral("mnuHostGame") << true;
        QTest::newRow("join a game") << QStringLiteral("mnuJoinGame") << true;
        // Velkor Help is the only entry in this table expected to be disabled.
        QTest::newRow("velkor help") << QStringLiteral("mnuVelkorHelp") << false;
        QTest::newRow("options button") << QStringLiteral("tbOptions") << true;
        QTest::newRow("exit button") << QStringLiteral("tbExit") << true;
        QTest::newRow("options entry") << QStringLiteral("mnuOptions") << true;
        QTest::newRow("exit entry") << QStringLiteral("mnuExit") << true;
        QTest::newRow("updates") << QStringLiteral("mnuCheckUpdates") << true;
        QTest::newRow("bug report") << QStringLiteral("mnuBugReport") << true;
        QTest::newRow("about") << QStringLiteral("mnuAbout") << true;
    }

    // Hosting and joining are refused while a session window is open, with
    // words that depend on this peer's role.
    void sessionStartsRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("hosting");
        QTest::addColumn<bool>("sessionOpen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString running = QStringLiteral(
            "You cannot join another session while a current session is running.\n\n"
            "Please close all open sessions and try again.");
        QTest::newRow("host while hosting")
            << QStringLiteral("tbMultiPlayer") << true << true
            << QStringLiteral("You are already hosting a session.\n\n"
                              "Please close that session and try again.")
            << QStringLiteral("Join Error");
        QTest::newRow("host while a client") << QStringLiteral("mnuHostGame") << false << true
                                             << running << QStringLiteral("Join Error");
        QTest::newRow("join while hosting")
            << QStringLiteral("tbJoinSession") << true << true
            << QStringLiteral("You cannot join a session while hosting another.")
            << QStringLiteral("Join Error");
        QTest::newRow("join while a client") << QStringLiteral("mnuJoinGame") << false << true
                                             << running << QStringLiteral("Join Error");
        const QString wizard
            = QStringLiteral("You are currently in a session and cannot start this wizard.\n\n"
                             "Please close that session and try again.");
        QTest::newRow("wizard while hosting") << QStringLiteral("tbStartSession") << true << true
                                              << wizard << QStringLiteral("Error");
        QTest::newRow("wizard entry while a client") << QStringLiteral("mnuSessionWizard") << false
                                                     << true << wizard << QStringLiteral("Error");
        QTest::newRow("single player while a client")
            << QStringLiteral("tbSinglePlayer") << false << true
            << QStringLiteral("You are currently in a session and cannot start a single player "
                              "game.\n\nPlease close that session and try again.")
            << QStringLiteral("Error");
    }

    void sessionStartsRefused()
    {
        QFETCH(QString, action);
        QFETCH(bool, hosting);
        QFETCH(bool, sessionOpen);
        QFETCH(QString, text);
        QFETCH(QString, title);
        // Every row opens a session, so this just guards the data.
        QVERIFY(sessionOpen);
        FrmSession session;
        VLSession settings;
        settings.isHost = hosting;
        // The stack-allocated session window is set up as host or client, which chooses the
        // refusal text.
        session.endpoint().setUp(settings);
        testsupport::MessageBoxRecorder boxes;
        m_window->findChild<QAction *>(action)->trigger();
        // Exactly one error box appears, with the text for this role.
        QCOMPARE(boxes.texts(), QStringList { text });
        QCOMPARE(boxes.shown().first().title, title);
        QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Error);
        // None of the windows these actions normally open may appear.
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmServerOptions")));
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmIP")));
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmChooseMode")));
    }

    void laterActionsDisabled()
    {
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        const auto *found = m_window->findChild<QAction *>(action);
        QVERIFY(found);
        QCOMPARE(found->isEnabled(), enabled);
    }

    void actionsOpenOwnedWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("form");
        QTest::newRow("options button")
            << QStringLiteral("tbOptions") << QStringLiteral("FrmOptions");
        QTest::newRow("options entry")
            << QStringLiteral("mnuOptions") << QStringLiteral("FrmOptions");
        QTest::newRow("updates") << QStringLiteral("mnuCheckUpdates")
                                 << QStringLiteral("FrmUpdates");
        QTest::newRow("bug report")
            << QStringLiteral("mnuBugReport") << QStringLiteral("FrmBugReport");
        QTest::newRow("about") << QStringLiteral("mnuAbout") << QStringLiteral("FrmAbout");
        QTest::newRow("multiplayer")
            << QStringLiteral("tbMultiPlayer") << QStringLiteral("FrmServerOptions");
        QTest::newRow("host a game")
            << QStringLiteral("mnuHostGame") << QStringLiteral("FrmServerOptions");
        QTest::newRow("join button") << QStringLiteral("tbJoinSession") << QStringLiteral("FrmIP");
        QTest::newRow("join entry") << QStringLiteral("mnuJoinGame") << QStringLiteral("FrmIP");
        QTest::newRow("start a session")
            << QStringLiteral("tbStartSession") << QStringLiteral("FrmChooseMode");
        QTest::newRow("session wizard")
            << QStringLiteral("mnuSessionWizard") << QStringLiteral("FrmChooseMode");
        QTest::newRow("single player")
            << QStringLiteral("tbSinglePlayer") << QStringLiteral("FrmChooseMode");
    }

    void actionsOpenOwnedWindows()
    {
        QFETCH(QString, action);
        QFETCH(QString, form);
        // The recorder keeps any message box from blocking the test.
        testsupport::MessageBoxRecorder boxes;
        QVERIFY(!IsFormLoaded(form));
        m_window->findChild<QAction *>(action)->trigger();
        QWidget *opened = FindForm(form);
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        // Each form is a non-modal child of the main window, so the main window stays usable.
        QCOMPARE(opened->parentWidget(), m_window.data());
        QVERIFY(!opened->isModal());
    }

    // Start a Session opens the mode chooser at its first page, whose
    // Multiplayer leads to the hosting options; the single-player action
    // opens it at the port page, whose Close closes it.
    void modeChooserPages()
    {
        testsupport::MessageBoxRecorder boxes;
        m_window->findChild<QAction *>(QStringLiteral("tbStartSession"))->trigger();
        auto *chooser = FindForm(QStringLiteral("FrmChooseMode"));
        QVERIFY(chooser);
        auto *pages = chooser->findChild<QStackedWidget *>(QStringLiteral("stkPages"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pagMode"));
        testsupport::click(chooser, QStringLiteral("cmdMulti"));
        // The chooser is gone only once the deferred deletions have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmChooseMode")));
        QWidget *hosting = FindForm(QStringLiteral("FrmServerOptions"));
        QVERIFY(hosting);
        // The hosting options replace the chooser as a child of the main window.
        QCOMPARE(hosting->parentWidget(), m_window.data());
        hosting->close();

        m_window->findChild<QAction *>(QStringLiteral("tbSinglePlayer"))->trigger();
        chooser = FindForm(QStringLiteral("FrmChooseMode"));
        QVERIFY(chooser);
        pages = chooser->findChild<QStackedWidget *>(QStringLiteral("stkPages"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pagPort"));
        auto *back = chooser->findChild<QPushButton *>(QStringLiteral("cmdBack"));
        // On the port page the back button reads Close.
        QCOMPARE(plain(back->text()), QStringLiteral("Close"));
        back->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmChooseMode")));
        QVERIFY(boxes.shown().isEmpty());
    }

    void exitEndsWithoutQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("tool bar") << QStringLiteral("tbExit");
        QTest::newRow("menu") << QStringLiteral("mnuExit");
    }

    void exitEndsWithoutQuestion()
    {
        QFETCH(QString, action);
        testsupport::MessageBoxRecorder boxes;
        QSignalSpy exits(m_window.data(), &FrmMain::exitRequested);
        m_window->findChild<QAction *>(action)->trigger();
        // Exit emits exitRequested once and asks nothing.
        QCOMPARE(exits.count(), 1);
        QVERIFY(boxes.shown().isEmpty());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<msgbox::Answer>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("no keeps the window") << msgbox::Answer::No << false;
        QTest::newRow("yes ends the program") << msgbox::Answer::Yes << true;
    }

    void closeQuestion()
    {
        QFETCH(msgbox::Answer, answer);
        QFETCH(bool, ends);
        testsupport::MessageBoxRecorder boxes;
        boxes.answerNext(answer);
        QSignalSpy exits(m_window.data(), &FrmMain::exitRequested);
        int endings = 0;
        // A status of 0 adds 1 and any other adds 100, so a wrong status or a second call shows in
        // the total.
        program::setEndHandler([&endings](int status) { endings += status == 0 ? 1 : 100; });
        // Yes ends the whole program, a running session with it, rather
        // than leaving the process without its main window.
        const bool closed = m_window->close();
        // The handler is cleared before any check can fail, so no later test sees it.
        program::setEndHandler({});
        // close returns false for both answers: after No the window stays, and after Yes the
        // program end goes through the handler instead of exitRequested.
        QVERIFY(!closed);
        QCOMPARE(endings, ends ? 1 : 0);
        QCOMPARE(boxes.shown().size(), 1);
        const msgbox::Request &box = boxes.shown().constFirst();
        QCOMPARE(box.text, QStringLiteral("Are you sure you wish to quit Velkor?"));
        QCOMPARE(box.title, QStringLiteral("Quit Velkor"));
        QCOMPARE(box.buttons, msgbox::Buttons::YesNo);
        QCOMPARE(exits.count(), 0);
        QVERIFY(m_window->isVisible());
    }

    void designSizeCentred()
    {
        const QSize size = m_window->size();
        // The size must lie within 20 pixels of 717x452; the message shows the actual size.
        QVERIFY2(qAbs(size.width() - 717) <= 20 && qAbs(size.height() - 452) <= 20,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        const QRect screen = m_window->screen()->availableGeometry();
        // The frame's centre must lie within 2 pixels of the screen's available centre.
        QVERIFY(qAbs(m_window->frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(m_window->frameGeometry().center().y() - screen.center().y()) <= 2);
    }

    // ---- Lists fed by a lobby -------------------------------------------

    void listsFollowTheLobby()
    {
        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        QTreeView *servers = list_("lstServers");
        QTreeView *players = list_("lstPlayers");
        QTRY_COMPARE(panel(1), QStringLiteral("1 Lobby(s)"));
        QStringList bravo = serverFields(QStringLiteral("12-1"), QStringLiteral("Bravo"),
                                         { player(QStringLiteral("Ann"), 2) });
        // Index 12 holds the map; cleared, the list shows the level's name from the level table.
        bravo[12].clear(); // no usermap: the level's name is shown
        lobby.send(
            ms::Command::Server,
            serverFields(QStringLiteral("12-0"), QStringLiteral("Alpha"),
                         { player(QStringLiteral("Duke"), 44), player(QStringLiteral("Zed"), 1) }));
        lobby.send(ms::Command::Server, bravo);
        QTRY_COMPARE(servers->model()->rowCount(), 2);
        QCOMPARE(panel(2), QStringLiteral("2 Game Server(s)"));
        QCOMPARE(panel(3), QStringLiteral("0 Chat Server(s)"));
        QCOMPARE(
            rowTexts(servers, 0),
            (QStringList { QStringLiteral("Alpha"), QStringLiteral("Host"), tables::PortNames(3),
                           QString(), QStringLiteral("dm.map"), QStringLiteral("1/8"),
                           tables::Countries(44), QStringLiteral("2.0.13") }));
        // For Bravo, with no map, column 4 holds the name from the level table, and that name must
        // not be empty.
        QCOMPARE(rowTexts(servers, 1).at(4), tables::LevelNames(2, 1));
        QVERIFY(!tables::LevelNames(2, 1).isEmpty());

        // A row shows its server's players below.
        clickRow(servers, 0);
        QCOMPARE(LVMode(players), QStringLiteral("PLAYERS"));
        QCOMPARE(column(players, 0),
                 (QStringList { QStringLiteral("Duke"), QStringLiteral("Zed") }));
        QCOMPARE(rowTexts(players, 0).at(1), tables::Countries(44));

        // A datagram changes its own row and nothing else.
        auto *upper = servers->model();
        QSignalSpy resets(upper, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(upper, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(upper, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(upper, &QAbstractItemModel::dataChanged);
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-0"), QStringLiteral("Alpha"),
                                { player(QStringLiteral("Duke"), 44) }));
        // Alpha's update drops Zed, and the selected row's players follow.
        QTRY_COMPARE(column(players, 0), QStringList { QStringLiteral("Duke") });
        // The update changes the existing row with one dataChanged for row 0, without a reset,
        // insert or remove.
        QCOMPARE(resets.count() + inserted.count() + removed.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);

        // "Players": every player above, with the server's name.
        clickNode(QStringLiteral("VLPlayers"));
        QCOMPARE(LVMode(servers), QStringLiteral("ALLPLAYERS"));
        QCOMPARE(headerLabels(servers), LVColumns(QStringLiteral("ALLPLAYERS")));
        // After the update Alpha has only Duke, so the all-players list holds Duke and Ann, with
        // each player's server name in column 2.
        QCOMPARE(column(servers, 0),
                 (QStringList { QStringLiteral("Duke"), QStringLiteral("Ann") }));
        QCOMPARE(column(servers, 2),
                 (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
        // Switching nodes empties the lower list until a row is picked.
        QCOMPARE(players->model()->rowCount(), 0);
        clickRow(servers, 1);
        QCOMPARE(column(players, 0), QStringList { QStringLiteral("Ann") });
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-2"), QStringLiteral("Charlie"),
                                { player(QStringLiteral("Cid"), 3) }));
        QTRY_COMPARE(servers->model()->rowCount(), 3);
        // A new server adds a row, and the selected player's server still shows its own players.
        QCOMPARE(column(players, 0), QStringList { QStringLiteral("Ann") });

        // The root shows nothing; the game servers come back.
        clickNode(QStringLiteral("DN3D"));
        // At the root both lists stay empty even while datagrams arrive; the panel still counts
        // them.
        QCOMPARE(servers->model()->rowCount(), 0);
        QCOMPARE(players->model()->rowCount(), 0);
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-3"), QStringLiteral("Delta")));
        QTRY_COMPARE(panel(2), QStringLiteral("4 Game Server(s)"));
        QCOMPARE(servers->model()->rowCount(), 0);
        clickNode(QStringLiteral("VLGame"));
        QCOMPARE(LVMode(servers), QStringLiteral("SERVERS"));
        // Back on the game servers all four show, in the order they arrived.
        QCOMPARE(column(servers, 0),
                 (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo"),
                                QStringLiteral("Charlie"), QStringLiteral("Delta") }));

        // "remove" takes the row; the refresh empties and refills the list.
        lobby.send(ms::Command::Remove, { QStringLiteral("12-1") });
        QTRY_COMPARE(servers->model()->rowCount(), 3);
        m_window->findChild<QAction *>(QStringLiteral("tbRefresh"))->trigger();
        // Refresh empties the list and the panel at once, and then asks the lobby for the list
        // again.
        QCOMPARE(servers->model()->rowCount(), 0);
        QCOMPARE(panel(2), QStringLiteral("0 Game Server(s)"));
        QVERIFY(lobby.awaitReqList());
    }

    void searchAndFilters()
    {
        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        QTreeView *servers = list_("lstServers");
        QStringList charlie = serverFields(QStringLiteral("12-2"), QStringLiteral("Charlie"),
                                           { player(QStringLiteral("Cid"), 3) },
                                           QStringLiteral("2/8"), QStringLiteral("True"));
        // Index 12 holds the map, which the search must find.
        charlie[12] = QStringLiteral("sky.map");
        lobby.send(
            ms::Command::Server,
            serverFields(QStringLiteral("12-0"), QStringLiteral("Alpha"),
                         { player(QStringLiteral("Duke"), 44), player(QStringLiteral("Zed"), 1) }));
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-1"), QStringLiteral("Bravo"), {},
                                QStringLiteral("8/8")));
        lobby.send(ms::Command::Server, charlie);
        QTRY_COMPARE(servers->model()->rowCount(), 3);

        auto *search = m_window->findChild<QLineEdit *>(QStringLiteral("txtSearch"));
        auto *hideFull = m_window->findChild<QCheckBox *>(QStringLiteral("chkHideFull"));
        auto *hideInGame = m_window->findChild<QCheckBox *>(QStringLiteral("chkHideInGame"));
        QVERIFY(search && hideFull && hideInGame);
        const auto names = [servers] { return column(servers, 0); };
        // The search ignores case and matches player names, maps, server names and hosts.
        QTest::keyClicks(search, QStringLiteral("ZED"));
        QCOMPARE(names(), QStringList { QStringLiteral("Alpha") }); // a player's name
        search->setText(QStringLiteral("sky"));
        QCOMPARE(names(), QStringList { QStringLiteral("Charlie") }); // the map
        search->setText(QStringLiteral("bra"));
        QCOMPARE(names(), QStringList { QStringLiteral("Bravo") }); // the server
        search->setText(QStringLiteral("host"));
        QCOMPARE(names().size(), 3); // the host
        search->clear();

        // "8/8" counts as full and is hidden; Charlie is in game and is hidden next.
        hideFull->setChecked(true);
        QCOMPARE(names(), (QStringList { QStringLiteral("Alpha"), QStringLiteral("Charlie") }));
        hideInGame->setChecked(true);
        QCOMPARE(names(), QStringList { QStringLiteral("Alpha") });
        // A server that fills up goes while the filter is on, and a new
        // player's name is found at once.
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-0"), QStringLiteral("Alpha"),
                                { player(QStringLiteral("Newcomer"), 1) }, QStringLiteral("4/4")));
        // A live update that fills Alpha removes it while the filter is on.
        QTRY_COMPARE(names(), QStringList());
        hideFull->setChecked(false);
        search->setText(QStringLiteral("newcomer"));
        // The new player's name is searchable as soon as the update arrives.
        QCOMPARE(names(), QStringList { QStringLiteral("Alpha") });
        search->clear();
        hideInGame->setChecked(false);
        QCOMPARE(names().size(), 3);

        // The filters apply to the players list as well.
        clickNode(QStringLiteral("VLPlayers"));
        search->setText(QStringLiteral("charlie"));
        // In the all-players list the search matches the server name column too, so "charlie"
        // finds Cid.
        QCOMPARE(names(), QStringList { QStringLiteral("Cid") });
    }

    void sortingFollowsChanges()
    {
        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        QTreeView *servers = list_("lstServers");
        for (const QString &name :
             { QStringLiteral("Zulu"), QStringLiteral("Mike"), QStringLiteral("Alpha") })
            lobby.send(ms::Command::Server, serverFields(QStringLiteral("12-") + name, name));
        QTRY_COMPARE(servers->model()->rowCount(), 3);
        // Before any header click the rows keep their arrival order.
        QCOMPARE(column(servers, 0),
                 (QStringList { QStringLiteral("Zulu"), QStringLiteral("Mike"),
                                QStringLiteral("Alpha") }));
        clickHeader(servers, 0);
        QCOMPARE(column(servers, 0),
                 (QStringList { QStringLiteral("Alpha"), QStringLiteral("Mike"),
                                QStringLiteral("Zulu") }));
        // New rows and changed ones take their places in the order.
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-B"), QStringLiteral("Bravo")));
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-Zulu"), QStringLiteral("Aardvark")));
        // A new server is inserted in sorted place, and the Zulu record renamed to Aardvark moves
        // to the top.
        QTRY_COMPARE(column(servers, 0),
                     (QStringList { QStringLiteral("Aardvark"), QStringLiteral("Alpha"),
                                    QStringLiteral("Bravo"), QStringLiteral("Mike") }));
        // Numbers sort as numbers.
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-B"), QStringLiteral("Bravo"), {},
                                QStringLiteral("10/16")));
        lobby.send(ms::Command::Server,
                   serverFields(QStringLiteral("12-Mike"), QStringLiteral("Mike"), {},
                                QStringLiteral("9/16")));
        clickHeader(servers, 5);
        // The players column sorts numerically, so "9/16" comes before "10/16".
        QTRY_COMPARE(column(servers, 5),
                     (QStringList { QStringLiteral("1/8"), QStringLiteral("1/8"),
                                    QStringLiteral("9/16"), QStringLiteral("10/16") }));
        // Descending, then back to the order the servers came in.
        clickHeader(servers, 5);
        QCOMPARE(column(servers, 5).first(), QStringLiteral("10/16"));
        // A third click on the same header removes the sort, and the rows return to slot order,
        // where Aardvark holds Zulu's first slot.
        clickHeader(servers, 5);
        QCOMPARE(column(servers, 0),
                 (QStringList { QStringLiteral("Aardvark"), QStringLiteral("Mike"),
                                QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
    }

    // A column grows to show its longest text as servers come, up to a
    // limit; a column the player dragged keeps the player's width.
    void columnsFitTheirTexts()
    {
        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        QTreeView *servers = list_("lstServers");
        QHeaderView *header = servers->header();
        // The host width is recorded to show that only the name column grows.
        const int hostWidth = header->sectionSize(1);
        // A width set by hand must survive later fitting.
        header->resizeSection(2, 40); // the player's drag
        const QString name = QStringLiteral("Friday Night Dukematch at Kestrel's");
        lobby.send(ms::Command::Server, serverFields(QStringLiteral("12-A"), name));
        QTRY_COMPARE(servers->model()->rowCount(), 1);
        const QFontMetrics metrics(servers->font());
        // The name column grows past the width of its longest text.
        QTRY_VERIFY(header->sectionSize(0) > metrics.horizontalAdvance(name));
        QCOMPARE(header->sectionSize(1), hostWidth);
        QCOMPARE(header->sectionSize(2), 40);
        lobby.send(ms::Command::Server, serverFields(QStringLiteral("12-B"), QString(200, u'W')));
        QTRY_COMPARE(servers->model()->rowCount(), 2);
        // 200 wide letters stop at the 320-pixel limit.
        QTRY_COMPARE(header->sectionSize(0), 320);
        // Other columns start over from their usual widths.
        clickNode(QStringLiteral("VLPlayers"));
        // Switching node brings the columns back to their usual widths.
        QVERIFY(servers->header()->sectionSize(0) < 320);
    }

    void doubleClickJoinsTheServer()
    {
        testsupport::freshProgram();
        // The program state and port setup come first, because the session and the join depend on
        // them.
        testsupport::setUpPort(QStringLiteral("R"));
        testsupport::MessageBoxRecorder boxes;
        VLSession hostSession;
        PlayerTable hostPlayers;
        hostPlayers.reset(1);
        hostSession.isHost = true;
        hostSession.OverallMode = 1;
        hostSession.MaxPlayers = 8;
        hostSession.CurrentPort = 1;
        hostSession.VLPort = 0;
        SessionContext context;
        context.session = &hostSession;
        context.players = &hostPlayers;
        context.GetMyDetails = [](SessionPlayers &me) { me.PlayerName = QStringLiteral("Host"); };
        SessionEndpoint host(context);
        host.beginHostSession();
        // Listening on a low port finds a free one; the probe is closed so the host can bind the
        // same port.
        QTcpServer probe;
        QVERIFY(testsupport::listenLow(probe, QHostAddress::LocalHost));
        hostSession.VLPort = probe.serverPort();
        probe.close();
        QVERIFY(host.startHosting(QHostAddress::LocalHost));

        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        QTreeView *servers = list_("lstServers");
        QStringList fields = serverFields(QStringLiteral("12-0"), QStringLiteral("Join <Me>"));
        // Index 7 is the port the join connects to, so it is pointed at the local host.
        fields[7] = QString::number(hostSession.VLPort);
        lobby.send(ms::Command::Server, fields);
        QTRY_COMPARE(servers->model()->rowCount(), 1);

        // Nothing is selected yet: a double click on the empty area does
        // nothing.
        QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {},
                           QPoint(5, servers->viewport()->height() - 5));
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmConnecting")));

        clickRow(servers, 0);
        const QRect row = servers->visualRect(servers->model()->index(0, 0));
        QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {}, row.center());
        auto *connecting = FindForm<FrmConnecting>(QStringLiteral("FrmConnecting"));
        QVERIFY(connecting);
        QCOMPARE(connecting->parentWidget(), m_window.data());
        // The server name is shown as plain text, markup characters included.
        QCOMPARE(connecting->findChild<QLabel *>(QStringLiteral("lblLine2"))->text(),
                 QStringLiteral("Join <Me>"));
        // The host sees a second player, the session window opens, and the connecting window
        // closes by itself.
        QTRY_COMPARE(host.CountPlayers(), 2);
        QTRY_VERIFY(FrmSession::running() != nullptr && FrmSession::running()->isVisible());
        QTRY_VERIFY(!IsFormLoaded(QStringLiteral("FrmConnecting")));

        // While in a session a double click does nothing.
        QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(!IsFormLoaded(QStringLiteral("FrmConnecting")));
        QCOMPARE(boxes.texts(), QStringList());
        // Forcing the close shuts the session window without its question.
        FrmSession::running()->boolForceClose = true;
        FrmSession::running()->close();
    }

    void treeTipTellsTheLobbies()
    {
        FakeLobby lobby;
        ListServer list;
        openWithLobby(lobby, list);
        const auto tip = [this] {
            return FindTVNode(list_("lstItems"), QStringLiteral("VLGame"))
                .data(Qt::ToolTipRole)
                .toString();
        };
        QTRY_VERIFY(tip().contains(QStringLiteral("no answer yet")));
        // The lobby's name is escaped in the rich-text tip, so "<Lobby>" never appears raw.
        QVERIFY(tip().contains(QStringLiteral("Fake &lt;Lobby&gt;")));
        QVERIFY(!tip().contains(QStringLiteral("<Lobby>")));
        lobby.send(ms::Command::Server, serverFields(QStringLiteral("12-0")));
        // The tip moves from no answer to a reply time after a datagram, and to ended after the
        // lobby's end message.
        QTRY_VERIFY(tip().contains(QStringLiteral("answered in ")));
        lobby.send(ms::Command::MsEnded, { QStringLiteral("12") });
        QTRY_VERIFY(tip().contains(QStringLiteral("service ended")));
    }

    // ---- The progress window -------------------------------------------

    void progressWindow_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<bool>("closesByItself");
        // Each row gives a page, the header it leads to, whether OK shows, and whether the window
        // closes without a click.
        QTest::newRow("lobbies") << QByteArray("@@START@@1||12||127.0.0.1:7999||Main@@END@@")
                                 << QStringLiteral("Getting list of Servers") << false << true;
        QTest::newRow("no lobbies") << QByteArray("@@START@@NO LOBBIES@@END@@")
                                    << QStringLiteral("No Lobbies found on") << true << true;
        QTest::newRow("no list") << QByteArray("<html>Not here</html>")
                                 << QStringLiteral("Unable to get list of lobbies from") << true
                                 << false;
    }

    void progressWindow()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, header);
        QFETCH(bool, okShown);
        QFETCH(bool, closesByItself);
        testsupport::LocalHttpServer http;
        http.serve(QStringLiteral("/masterserver/master1/asp/vl.asp"), page);
        // The variable points the lobby browser at the local server.
        qputenv("VELKOR_DIRECTORY_URL", http.baseUrl().toUtf8());
        LobbyBrowser browser;
        QPointer<FrmMsg> window = new FrmMsg(browser);
        // Short intervals keep the test's waits brief.
        window->setIntervals(20, 200);
        window->show();
        QCOMPARE(label(window, "lblHeader"), QStringLiteral("Getting list of Lobbies from"));
        QCOMPARE(label(window, "lblAddress"), http.baseUrl());
        QVERIFY(window->findChild<QPushButton *>(QStringLiteral("cmdOK"))->isHidden());
        window->Start();
        // The spy starts before the reply is awaited; the window may already have closed by the
        // time the wait ends.
        QSignalSpy fetched(&browser, &LobbyBrowser::lobbiesFetched);
        QVERIFY(fetched.wait(5000));
        if (window) {
            QCOMPARE(label(window, "lblHeader"), header);
            auto *ok = window->findChild<QPushButton *>(QStringLiteral("cmdOK"));
            // OK and the progress bar swap: when OK is shown the bar is hidden.
            QCOMPARE(!ok->isHidden() && ok->isEnabled(), okShown);
            QCOMPARE(window->findChild<QProgressBar *>(QStringLiteral("pbProgress"))->isHidden(),
                     okShown);
        }
        if (closesByItself) {
            QTRY_VERIFY(window.isNull());
            return;
        }
        // Waiting past the longer interval shows that this window stays until OK is clicked.
        QTest::qWait(300);
        QVERIFY(window);
        testsupport::click(window, QStringLiteral("cmdOK"));
        QTRY_VERIFY(window.isNull());
    }

    // The list is fetched without holding the window up: the bar counts the
    // request's seconds, and at the end says it found nothing.
    void progressWhileTheDirectoryIsSilent()
    {
        testsupport::LocalHttpServer http;
        // The server never answers, so the fetch stays open.
        http.serveStall(QStringLiteral("/masterserver/master1/asp/vl.asp"));
        qputenv("VELKOR_DIRECTORY_URL", http.baseUrl().toUtf8());
        LobbyBrowser browser;
        QPointer<FrmMsg> window = new FrmMsg(browser);
        window->setIntervals(20, 200);
        window->show();
        window->Start();
        auto *bar = window->findChild<QProgressBar *>(QStringLiteral("pbProgress"));
        // The bar's range is ten steps.
        QCOMPARE(bar->maximum(), 10);
        // The failure header appears while the request is still pending.
        QTRY_COMPARE(label(window, "lblHeader"),
                     QStringLiteral("Unable to get list of lobbies from"));
        QVERIFY(browser.isFetching());
        QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("cmdOK"))->isHidden());
        // Cancel ends the fetch, and OK then closes the window.
        browser.cancel();
        QVERIFY(!browser.isFetching());
        QVERIFY(window);
        testsupport::click(window, QStringLiteral("cmdOK"));
        QTRY_VERIFY(window.isNull());
    }

    // With the real intervals, "No Lobbies found on" closes by itself.
    void noLobbiesClosesInRealTime()
    {
        ListServer list;
        LobbyBrowser browser;
        QPointer<FrmMsg> window = new FrmMsg(browser);
        window->show();
        window->Start();
        QTRY_COMPARE(label(window, "lblHeader"), QStringLiteral("No Lobbies found on"));
        // The default intervals apply, so up to ten seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }

    void mainWindowOpensWithTheProgressWindow()
    {
        // The window may already have closed by itself, hence the check.
        auto *progress = m_window->findChild<FrmMsg *>();
        // The fetch from an address where nobody listens has failed by now,
        // or fails soon.
        if (progress)
            QTRY_COMPARE(label(progress, "lblHeader"),
                         QStringLiteral("Unable to get list of lobbies from"));
        // No lobby is counted when the fetch gives none.
        QCOMPARE(panel(1), QStringLiteral("0 Lobby(s)"));
    }
};

// QTEST_MAIN starts a QApplication, which the widgets need.
QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
