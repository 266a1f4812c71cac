/*
 * Drives the stored-host manager and the host-name editor through their real widgets, then checks
 * both what they show and what they write to the settings store. Each test starts from a fresh
 * program and ends by deleting every window, so settings and forms never carry over between tests.
 * Helpers locate children by object name, fill line edits and click buttons or rows. Lists are
 * flattened into strings so that whole lists can be compared in one step. Several tests close a
 * form and then reopen it, which checks that the saved value, and not the form's own memory, is
 * what reappears.
 */
#include "forms.h"
#include "frmhostnames.h"
#include "frmip.h"
#include "frmmanageip.h"
#include "frmserveroptions.h"
#include "modregistry.h"
#include "separators.h"
#include "sessionplayers.h"
#include "storedlists.h"
#include "tables.h"
#include "testsupport.h"
#include "vl.h"
#include "vlsession.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using testsupport::click;
using testsupport::control;
using testsupport::MessageBoxRecorder;

namespace {

// Settings section that holds the stored host list under the key StoredIPs.
const QString kGame = QStringLiteral("Game");
// Settings section that holds the saved host names and the last used name.
const QString kSession = QStringLiteral("Session");

// Drops the '&' mnemonic markers, so a caption compares as plain words such as "Update" or
// "Change".
QString caption(QWidget *window, const QString &button)
{
    return control<QPushButton>(window, button)->text().remove(u'&');
}

// Sets the text in one call instead of sending key presses, so the form sees the complete value
// when the next button is clicked.
void type(QWidget *window, const QString &field, const QString &text)
{
    control<QLineEdit>(window, field)->setText(text);
}

QStringList rows(QTreeWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row);
        texts << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    return texts;
}

// Returns the list's item texts in display order, so the tests can check sorting as well as
// content.
QStringList names(QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Clicks the centre of the row's rectangle on the viewport, because visualItemRect is in viewport
// coordinates. Selection therefore goes through the same mouse handling a user would trigger. The
// row must be on screen.
void clickRow(QTreeWidget *list, int row)
{
    const QRect area = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
}

// The same click for a flat list widget, used by the host-name editor.
void clickRow(QListWidget *list, int row)
{
    const QRect area = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
}

} // namespace

// Covers two list editors: the host manager, whose rows are name, address and port, and the
// host-name list, which is sorted.
class TestListEditors : public QObject
{
    Q_OBJECT

private:
    // A QPointer turns null once the form is deleted. Tests rely on this with
    // QTRY_VERIFY(m_hosts.isNull()) to see that Save or Cancel closed the form.
    QPointer<FrmManageIP> m_hosts;

    // Aborts the whole run if the window never appears, since every later click and focus check
    // needs a shown window.
    FrmManageIP *openHosts(QWidget *owner = nullptr)
    {
        m_hosts = FrmManageIP::showFor(owner);
        if (!QTest::qWaitForWindowExposed(m_hosts))
            qFatal("host manager not exposed");
        return m_hosts;
    }

    // The tree that lists the hosts; looked up again on each call because the form can be
    // reopened.
    QTreeWidget *hostList() { return control<QTreeWidget>(m_hosts, QStringLiteral("lstHosts")); }

    // Fills all three fields and clicks cmdAdd. When a row has been chosen, that button rewrites
    // the row instead of adding one.
    void addHost(const QString &name, const QString &host, const QString &port)
    {
        type(m_hosts, QStringLiteral("txtHostName"), name);
        type(m_hosts, QStringLiteral("txtHost"), host);
        type(m_hosts, QStringLiteral("txtPort"), port);
        click(m_hosts, QStringLiteral("cmdAdd"));
    }

private slots:
    // Port names are filled once for the whole run, before any form is opened.
    void initTestCase() { tables::FillPortNames(); }

    // Resets program state before each test, so a stored host or name from an earlier test cannot
    // appear.
    void init() { testsupport::freshProgram(); }

    // Deletes every window, including any form a failed test left open.
    void cleanup() { testsupport::deleteAllWindows(); }

    // The "cut short" row stores four fields. Only the complete first triple is loaded, and the
    // lone trailing name is dropped.
    void storedHostsLoadCompleteTriplesOnly_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("two hosts") << QStringList {
            u"Home"_s, u"10.0.0.1"_s, u"8501"_s, u"Club"_s, u"1.2.3.4"_s, u"9000"_s
        } << QStringList { u"Home|10.0.0.1|8501"_s, u"Club|1.2.3.4|9000"_s };
        QTest::newRow("cut short") << QStringList { u"Home"_s, u"10.0.0.1"_s, u"8501"_s, u"Club"_s }
                                   << QStringList { u"Home|10.0.0.1|8501"_s };
    }

    void storedHostsLoadCompleteTriplesOnly()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        // Writes the fields directly to the store, bypassing the form, so the test exercises
        // loading alone.
        WriteSetting(kGame, QStringLiteral("StoredIPs"), JoinList(stored, sep::ListSep));
        openHosts();
        QCOMPARE(rows(hostList()), expected);
    }

    // The name column takes the room the address and port leave, so that a
    // name that fits is shown whole, also one added later.
    void hostNameColumnUsesTheRoom()
    {
        // One short-named host is stored beforehand and a long name is added through the form
        // afterwards. The column must therefore also widen after the initial load.
        WriteSetting(kGame, QStringLiteral("StoredIPs"),
                     JoinList({ u"Unreachable"_s, u"10.1.2.3"_s, u"8501"_s }, sep::ListSep));
        openHosts();
        addHost(u"Unreachable Test Server"_s, u"127.0.0.1"_s, u"8501"_s);
        QTreeWidget *list = hostList();
        // Lets deferred layout and resize events run before the column widths are measured.
        QCoreApplication::processEvents();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QString name = list->topLevelItem(row)->text(0);
            // The 8-pixel margin requires the name to fit with room to spare, not merely to touch
            // the column edge.
            QVERIFY2(list->columnWidth(0) > list->fontMetrics().horizontalAdvance(name) + 8,
                     qPrintable(name));
        }
        // Address and port are shown whole, and nothing scrolls sideways.
        QVERIFY(list->columnWidth(1) >= list->fontMetrics().horizontalAdvance(u"127.0.0.1"_s));
        // A sideways scroll bar would mean the columns together grew wider than the view.
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    // The rows also fix the order of the checks. "no name" also has a bad address and port 0, yet
    // only the name message appears. "bad address" also has port 0, yet only the address message
    // appears. The valid range ends at 32767, which threeHostsAreSavedAsNineFields accepts, while
    // 32768 is refused.
    void addChecksEachField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("no name") << QString() << u"300.1.1.1"_s << u"0"_s
                                 << u"Please enter a host name."_s << u"txtHostName"_s;
        QTest::newRow("bad address") << u"Home"_s << u"300.1.1.1"_s << u"0"_s
                                     << u"IP Address entered is not valid."_s << u"txtHost"_s;
        QTest::newRow("short address") << u"Home"_s << u"1.2.3"_s << u"8501"_s
                                       << u"IP Address entered is not valid."_s << u"txtHost"_s;
        QTest::newRow("port zero") << u"Home"_s << u"1.2.3.4"_s << u"0"_s
                                   << u"Port number entered is not valid."_s << u"txtPort"_s;
        QTest::newRow("port too big") << u"Home"_s << u"1.2.3.4"_s << u"32768"_s
                                      << u"Port number entered is not valid."_s << u"txtPort"_s;
    }

    void addChecksEachField()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Records every message box instead of showing a modal one, so the test goes on and can
        // read the text, title and icon.
        MessageBoxRecorder boxes;
        openHosts();
        addHost(name, host, port);
        QCOMPARE(boxes.texts(), QStringList { message });
        QCOMPARE(boxes.shown().first().title, u"Error"_s);
        QCOMPARE(boxes.shown().first().icon, msgbox::Icon::Error);
        // Focus moves to the field that failed, so the player can correct it right away.
        QCOMPARE(m_hosts->focusWidget(), control<QLineEdit>(m_hosts, field));
        // A refused entry adds no row.
        QCOMPARE(hostList()->topLevelItemCount(), 0);
        // The entries stay for the player to mend.
        QCOMPARE(control<QLineEdit>(m_hosts, QStringLiteral("txtHost"))->text(), host);
    }

    void threeHostsAreSavedAsNineFields()
    {
        openHosts();
        addHost(u"Home"_s, u"10.0.0.1"_s, u"8501"_s);
        addHost(u"Club"_s, u"1.2.3.4"_s, u"9000"_s);
        addHost(u"Work"_s, u"192.168.1.20"_s, u"32767"_s);
        QCOMPARE(hostList()->topLevelItemCount(), 3);
        // Each Add leaves the fields ready for the next host.
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtHostName"_s)->text(), QString());
        // The port falls back to 8501 and not to the last port typed, which was 32767.
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtPort"_s)->text(), u"8501"_s);

        click(m_hosts, u"cmdSave"_s);
        // Save closes the form, and the wait covers deletion that may happen later in the event
        // loop.
        QTRY_VERIFY(m_hosts.isNull());
        const QString stored = ReadSetting(kGame, u"StoredIPs"_s);
        // Nine fields give eight separators, and the check that follows rules out a trailing
        // separator.
        QCOMPARE(stored.count(sep::ListSep), 8);
        QVERIFY(!stored.endsWith(sep::ListSep.at(1)));
        QCOMPARE(SplitList(stored, sep::ListSep),
                 (QStringList { u"Home"_s, u"10.0.0.1"_s, u"8501"_s, u"Club"_s, u"1.2.3.4"_s,
                                u"9000"_s, u"Work"_s, u"192.168.1.20"_s, u"32767"_s }));
    }

    // The first pass removes the only host and cancels, which must leave the store as it was. The
    // second pass removes it and saves, which must write an empty value that reopens as an empty
    // list.
    void savingAnEmptyListWritesNothingAndCancelKeepsTheStore()
    {
        WriteSetting(kGame, u"StoredIPs"_s,
                     JoinList({ u"Home"_s, u"10.0.0.1"_s, u"8501"_s }, sep::ListSep));
        openHosts();
        clickRow(hostList(), 0);
        click(m_hosts, u"cmdRemove"_s);
        click(m_hosts, u"cmdCancel"_s);
        QTRY_VERIFY(m_hosts.isNull());
        QCOMPARE(ReadSetting(kGame, u"StoredIPs"_s).isEmpty(), false);

        openHosts();
        clickRow(hostList(), 0);
        click(m_hosts, u"cmdRemove"_s);
        QCOMPARE(hostList()->topLevelItemCount(), 0);
        click(m_hosts, u"cmdSave"_s);
        QTRY_VERIFY(m_hosts.isNull());
        QCOMPARE(ReadSetting(kGame, u"StoredIPs"_s), QString());
        openHosts();
        QCOMPARE(hostList()->topLevelItemCount(), 0);
    }

    void updateRewritesTheChosenEntry()
    {
        openHosts();
        addHost(u"Home"_s, u"10.0.0.1"_s, u"8501"_s);
        addHost(u"Club"_s, u"1.2.3.4"_s, u"9000"_s);
        // Choosing a row loads its values into the fields and turns Add into Update.
        clickRow(hostList(), 1);
        QCOMPARE(caption(m_hosts, u"cmdAdd"_s), u"Update"_s);
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtHost"_s)->text(), u"1.2.3.4"_s);
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtPort"_s)->text(), u"9000"_s);

        type(m_hosts, u"txtHost"_s, u"5.6.7.8"_s);
        // In Update mode the chosen row is rewritten in place, here row 1 with its new address.
        // The form then returns to Add mode with cleared fields and the 8501 default port.
        click(m_hosts, u"cmdAdd"_s);
        QCOMPARE(rows(hostList()),
                 (QStringList { u"Home|10.0.0.1|8501"_s, u"Club|5.6.7.8|9000"_s }));
        QCOMPARE(caption(m_hosts, u"cmdAdd"_s), u"Add"_s);
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtPort"_s)->text(), u"8501"_s);
        QCOMPARE(control<QLineEdit>(m_hosts, u"txtHost"_s)->text(), QString());
    }

    void removeForgetsTheEntryBeingEdited()
    {
        openHosts();
        addHost(u"Home"_s, u"10.0.0.1"_s, u"8501"_s);
        addHost(u"Club"_s, u"1.2.3.4"_s, u"9000"_s);

        // Nothing selected: nothing happens.
        hostList()->clearSelection();
        // With no selection, Remove leaves both rows in place.
        click(m_hosts, u"cmdRemove"_s);
        QCOMPARE(hostList()->topLevelItemCount(), 2);

        // The last row is edited and removed; a later Add must neither
        // touch a row that no longer exists nor overwrite the other one.
        clickRow(hostList(), 1);
        click(m_hosts, u"cmdRemove"_s);
        QCOMPARE(caption(m_hosts, u"cmdAdd"_s), u"Add"_s);
        addHost(u"Work"_s, u"192.168.1.20"_s, u"8502"_s);
        QCOMPARE(rows(hostList()),
                 (QStringList { u"Home|10.0.0.1|8501"_s, u"Work|192.168.1.20|8502"_s }));
    }

    void managerDisablesTheJoinWindowAndRefreshesIt()
    {
        // The join window owns the manager in this test. Its cmdManage button opens the manager,
        // and the join window is disabled until the manager closes.
        QPointer<FrmIP> join = ShowJoinWindow(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(join));
        click(join, u"cmdManage"_s);
        // The manager is found by object name because the join window creates it.
        m_hosts = FindForm<FrmManageIP>(u"FrmManageIP"_s);
        QVERIFY(m_hosts);
        QVERIFY(!join->isEnabled());
        // The manager itself stays usable while its owner is disabled.
        QVERIFY(m_hosts->isEnabled());
        QVERIFY(control<QPushButton>(m_hosts, u"cmdAdd"_s)->isEnabled());

        addHost(u"Home"_s, u"10.0.0.1"_s, u"8501"_s);
        click(m_hosts, u"cmdSave"_s);
        QTRY_VERIFY(m_hosts.isNull());
        QVERIFY(join->isEnabled());
        auto *saved = control<QComboBox>(join, u"cboHosts"_s);
        // The saved host appears at index 1, after the combo's first entry, once Save closes the
        // manager.
        QCOMPARE(saved->count(), 2);
        QCOMPARE(saved->itemText(1), u"Home"_s);

        // Cancel enables it again as well.
        click(join, u"cmdManage"_s);
        m_hosts = FindForm<FrmManageIP>(u"FrmManageIP"_s);
        QVERIFY(!join->isEnabled());
        // Escape closes the manager like Cancel, and the join window is enabled again.
        QTest::keyClick(m_hosts, Qt::Key_Escape);
        QTRY_VERIFY(m_hosts.isNull());
        QVERIFY(join->isEnabled());
    }

    // The names are stored as Zulu, Alpha but shown as Alpha, Zulu, so the list sorts on load and
    // again after each add or change.
    void hostNamesAddChangeAndRemove()
    {
        MessageBoxRecorder boxes;
        WriteSetting(kSession, u"HostNames"_s, JoinList({ u"Zulu"_s, u"Alpha"_s }, sep::ListSep));
        QPointer<FrmHostNames> window = FrmHostNames::showFor(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *list = control<QListWidget>(window, u"lstNames"_s);
        QCOMPARE(names(list), (QStringList { u"Alpha"_s, u"Zulu"_s }));

        // Add with an empty field shows an error and puts focus back in the name field.
        click(window, u"cmdAdd"_s);
        QCOMPARE(boxes.texts(), QStringList { u"Please enter a host name to continue."_s });
        QCOMPARE(boxes.shown().first().title, u"Error"_s);
        QCOMPARE(window->focusWidget(), control<QLineEdit>(window, u"txtName"_s));

        // Enter adds: Add is the default button.
        type(window, u"txtName"_s, u"Mike"_s);
        QTest::keyClick(control<QLineEdit>(window, u"txtName"_s), Qt::Key_Return);
        QCOMPARE(names(list), (QStringList { u"Alpha"_s, u"Mike"_s, u"Zulu"_s }));
        QCOMPARE(control<QLineEdit>(window, u"txtName"_s)->text(), QString());

        // Choosing Alpha puts the editor in Change mode. The changed name Yankee is then re-sorted
        // into place instead of staying in row 0.
        clickRow(list, 0);
        QCOMPARE(caption(window, u"cmdAdd"_s), u"Change"_s);
        QCOMPARE(control<QLineEdit>(window, u"txtName"_s)->text(), u"Alpha"_s);
        type(window, u"txtName"_s, u"Yankee"_s);
        click(window, u"cmdAdd"_s);
        QCOMPARE(names(list), (QStringList { u"Mike"_s, u"Yankee"_s, u"Zulu"_s }));
        QCOMPARE(caption(window, u"cmdAdd"_s), u"Add"_s);

        // Remove takes every selected name and leaves nothing being changed.
        clickRow(list, 0);
        // Adds row 2 to the selection made by the click, so Remove has two names to take.
        list->item(2)->setSelected(true);
        click(window, u"cmdRemove"_s);
        QCOMPARE(names(list), QStringList { u"Yankee"_s });
        QCOMPARE(caption(window, u"cmdAdd"_s), u"Add"_s);
        QCOMPARE(control<QLineEdit>(window, u"txtName"_s)->text(), QString());
        type(window, u"txtName"_s, u"Bravo"_s);
        click(window, u"cmdAdd"_s);
        QCOMPARE(names(list), (QStringList { u"Bravo"_s, u"Yankee"_s }));

        // Cancel discards every edit. The stored value keeps its original unsorted order, which
        // shows that nothing was written.
        click(window, u"cmdCancel"_s);
        QTRY_VERIFY(window.isNull());
        QCOMPARE(SplitList(ReadSetting(kSession, u"HostNames"_s), sep::ListSep),
                 (QStringList { u"Zulu"_s, u"Alpha"_s }));
    }

    // Names saved from the editor opened by the hosting options are stored sorted, and they fill
    // the options' combo. The name typed there before the editor opened stays as the current text.
    void savedHostNamesReachTheHostingOptions()
    {
        QPointer<FrmServerOptions> options = ShowServerOptions(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(options));
        auto *name = control<QComboBox>(options, u"cboHostName"_s);
        QCOMPARE(name->count(), 0);
        name->setEditText(u"Typed Name"_s);

        click(options, u"cmdManage"_s);
        QPointer<FrmHostNames> window = FindForm<FrmHostNames>(u"FrmHostNames"_s);
        QVERIFY(window);
        type(window, u"txtName"_s, u"Friday Frags"_s);
        click(window, u"cmdAdd"_s);
        type(window, u"txtName"_s, u"Duke Night"_s);
        click(window, u"cmdAdd"_s);
        click(window, u"cmdSave"_s);
        QTRY_VERIFY(window.isNull());

        const QString stored = ReadSetting(kSession, u"HostNames"_s);
        QCOMPARE(stored, JoinList({ u"Duke Night"_s, u"Friday Frags"_s }, sep::ListSep));
        QCOMPARE(name->count(), 2);
        QCOMPARE(name->itemText(0), u"Duke Night"_s);
        QCOMPARE(name->currentText(), u"Typed Name"_s);
    }
};

// Creates the application object needed for widgets. The moc include is required because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestListEditors)
#include "tst_listeditors.moc"
