/*
 * Turns the browser's server and player records into table rows and narrows them for the view.
 * BrowserListModel keeps an ascending vector of record slots that pass accepts() for its mode,
 * lobby, server and listed flag. rebuild() refills that vector with a model reset whenever a
 * filter changes or the browser resets its servers. slotsChanged() patches only the touched slots,
 * inserting, removing or refreshing single rows. data() maps a row to its slot and reads the
 * record, and BrowserFilterModel sits on top, hiding rows by the full, in-game and search roles
 * and sorting by the sort role.
 */
#include "browsermodels.h"

#include "lobbybrowser.h"
#include "plaintip.h"
#include "tables.h"
#include "vlservercmds.h"

#include <algorithm>
#include <optional>

namespace {

// "3/8": the players and the most there may be.
struct Places
{
    // Both numbers come from the two sides of the slash; most is 0 for "3/0" and then never counts
    // as full.
    int players = 0;
    int most = 0;
};

// Splits at the first slash and needs both sides to parse as whole numbers: "3/8" gives {3, 8},
// while "3", "3/x" and "3/8/9" (right side "8/9") give nothing.
std::optional<Places> placesOf(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    bool playersOk = false;
    bool mostOk = false;
    const Places places { text.left(slash).toInt(&playersOk), text.mid(slash + 1).toInt(&mostOk) };
    if (!playersOk || !mostOk)
        return std::nullopt;
    return places;
}

// Full only when a limit is known and reached or passed: "8/8" and "9/8" are full; "0/0", "5/0"
// and unparsable text are not.
bool isFull(const VLServers &server)
{
    const std::optional<Places> places = placesOf(server.NoPlayers);
    return places && places->most > 0 && places->players >= places->most;
}

// A custom map name wins; without one the name comes from the level and episode tables.
QString mapOf(const VLServers &server)
{
    return server.CustomMap.isEmpty() ? tables::LevelNames(server.Level, server.Episode)
                                      : server.CustomMap;
}

} // namespace

// Names are compared exactly and case-sensitively. The titles double as keys: serverData picks a
// column's value by its title and the main window's column widths are looked up by title, so
// renaming one here must be matched there.
QStringList browser::columns(const QString &mode)
{
    if (mode == u"SERVERS") {
        return { QStringLiteral("Server Name"), QStringLiteral("Host"),
                 QStringLiteral("Port"),        QStringLiteral("Mod/TC"),
                 QStringLiteral("Map"),         QStringLiteral("No. Players"),
                 QStringLiteral("Location"),    QStringLiteral("VL Version") };
    }
    if (mode == u"CHATSERVERS") {
        return { QStringLiteral("Server Name"), QStringLiteral("Host"),
                 QStringLiteral("No. Players"), QStringLiteral("Location"),
                 QStringLiteral("VL Version") };
    }
    if (mode == u"PLAYERS")
        return { QStringLiteral("Player Name"), QStringLiteral("Location") };
    if (mode == u"ALLPLAYERS") {
        return { QStringLiteral("Player Name"), QStringLiteral("Location"),
                 QStringLiteral("Server Name") };
    }
    return {};
}

// m_cmds is a reference to the browser's record store, so the model reads live records and must
// not outlive the browser. The note on m_columns holds because m_mode is declared before m_columns
// in the class.
BrowserListModel::BrowserListModel(const LobbyBrowser &browser, Mode mode, QObject *parent)
    : QAbstractTableModel(parent)
    , m_cmds(browser.directory())
    , m_mode(mode)
    , m_columns(browser::columns(modeName())) // m_mode is set by now
{
    // A reset of the servers rebuilds every mode, the player lists included.
    connect(&browser, &LobbyBrowser::serversReset, this, &BrowserListModel::rebuild);
    // Server lists follow server slot changes and player lists follow player slot changes; both
    // hand the changed slots to slotsChanged.
    if (overServers())
        connect(&browser, &LobbyBrowser::serversChanged, this, &BrowserListModel::slotsChanged);
    else
        connect(&browser, &LobbyBrowser::playersChanged, this, &BrowserListModel::slotsChanged);
    rebuild();
}

QString BrowserListModel::modeName() const
{
    switch (m_mode) {
    case Mode::Servers:
        return QStringLiteral("SERVERS");
    case Mode::ChatServers:
        return QStringLiteral("CHATSERVERS");
    case Mode::Players:
        return QStringLiteral("PLAYERS");
    case Mode::AllPlayers:
        return QStringLiteral("ALLPLAYERS");
    }
    return {};
}

bool BrowserListModel::overServers() const
{
    return m_mode == Mode::Servers || m_mode == Mode::ChatServers;
}

// An unchanged value returns early, so it costs no model reset, which would also drop the views'
// selection.
void BrowserListModel::setLobby(qint16 lobbyId)
{
    if (m_lobby == lobbyId)
        return;
    m_lobby = lobbyId;
    rebuild();
}

void BrowserListModel::setListed(bool listed)
{
    if (m_listed == listed)
        return;
    m_listed = listed;
    rebuild();
}

void BrowserListModel::setServer(const QString &uid)
{
    if (m_server == uid)
        return;
    m_server = uid;
    rebuild();
}

// A slot outside the record list is rejected first. A server must be active, of type 1 for game
// servers or 2 for chat servers, and in the chosen lobby unless that is 0. A player must be
// active; the one-server list also needs its ServerID to equal the chosen UID exactly.
bool BrowserListModel::accepts(int slot) const
{
    switch (m_mode) {
    case Mode::Servers:
    case Mode::ChatServers: {
        if (slot < 0 || slot >= m_cmds.Servers().size())
            return false;
        const VLServers &server = m_cmds.Servers().at(slot);
        return server.Active && server.ServerType == (m_mode == Mode::Servers ? 1 : 2)
            && (m_lobby == 0 || server.LobbyID == m_lobby);
    }
    case Mode::Players:
    case Mode::AllPlayers: {
        if (slot < 0 || slot >= m_cmds.Players().size())
            return false;
        const VLPlayers &player = m_cmds.Players().at(slot);
        return player.Active && (m_mode == Mode::AllPlayers || player.ServerID == m_server);
    }
    }
    return false;
}

// Every row is recomputed under one model reset. Outside the one-server mode the scan runs in
// increasing slot order, which keeps m_rows ascending for the binary searches of slotsChanged and
// rowOf.
void BrowserListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    // An unlisted model ends with no rows but keeps its columns.
    if (!m_listed) {
        // Nothing is shown.
    } else if (m_mode == Mode::Players) {
        // Only the one server's players are looked at.
        for (const int slot : m_cmds.playersOf(m_server)) {
            if (accepts(slot))
                m_rows.push_back(slot);
        }
    } else {
        const qsizetype count = overServers() ? m_cmds.Servers().size() : m_cmds.Players().size();
        for (int slot = 0; slot < count; ++slot) {
            if (accepts(slot))
                m_rows.push_back(slot);
        }
    }
    endResetModel();
}

// Ignored while unlisted; setListed(true) rebuilds and catches up. For each slot the binary search
// tells both whether it is listed and where it belongs. Listed and still wanted refreshes its
// whole row, listed and no longer wanted removes it, and newly wanted inserts it in order; neither
// does nothing. With rows {2, 5, 9} and slot 7 now wanted, the search stops at 9, so 7 goes in at
// row 2, giving {2, 5, 7, 9}.
void BrowserListModel::slotsChanged(const QList<int> &changed)
{
    if (!m_listed)
        return;
    for (const int slot : changed) {
        const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), slot);
        const int row = int(at - m_rows.begin());
        const bool listed = at != m_rows.end() && *at == slot;
        const bool wanted = accepts(slot);
        if (listed && wanted) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        } else if (listed) {
            beginRemoveRows({}, row, row);
            m_rows.erase(at);
            endRemoveRows();
        } else if (wanted) {
            beginInsertRows({}, row, row);
            m_rows.insert(at, slot);
            endInsertRows();
        }
    }
}

// -1 for a row outside the list.
int BrowserListModel::slotAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)] : -1;
}

int BrowserListModel::rowOf(int slot) const
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), slot);
    return at != m_rows.end() && *at == slot ? int(at - m_rows.begin()) : -1;
}

// A flat table: any valid parent has no children.
int BrowserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BrowserListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Horizontal titles come from the mode's columns; anything else, such as vertical row numbers, is
// left to the base class.
QVariant BrowserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Roles that do not depend on the record kind are answered here. The icon goes only on the first
// column, and the tooltip repeats the cell's display text through plainToolTip.
QVariant BrowserListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int slot = slotAt(index.row());
    if (role == browser::SlotRole)
        return slot;
    if (role == Qt::DecorationRole)
        return index.column() == 0 ? m_decoration : QVariant();
    if (role == Qt::ToolTipRole) {
        return plainToolTip(data(index, Qt::DisplayRole).toString());
    }
    return overServers() ? serverData(slot, index.column(), role)
                         : playerData(slot, index.column(), role);
}

// Roles that describe the whole server are answered before the column is looked at, so they give
// the same value on every column. The search text joins the server's name, host, map and all its
// players' names, so searching for a player's name finds that player's server.
QVariant BrowserListModel::serverData(int slot, int column, int role) const
{
    const VLServers &server = m_cmds.Servers().at(slot);
    switch (role) {
    case browser::TagRole:
        return server.UID;
    case browser::FullRole:
        return isFull(server);
    case browser::InGameRole:
        return server.InGame;
    case browser::SearchRole: {
        QStringList texts { server.ServerName, server.ServerHost, mapOf(server) };
        for (const int player : m_cmds.playersOf(server.UID))
            texts.append(m_cmds.Players().at(player).PlayerName);
        return texts.join(u'\n');
    }
    case Qt::DisplayRole:
    case browser::SortRole:
        break;
    default:
        return {};
    }

    const QString name = m_columns.value(column);
    // The players column sorts by count as a number, so "10/16" comes after "9/16"; unparsable
    // text gets -1 and sorts before every real count. Other columns sort by their display text.
    if (role == browser::SortRole && name == u"No. Players") {
        const std::optional<Places> places = placesOf(server.NoPlayers);
        return places ? places->players : -1;
    }
    // Values are picked by column title, not position, so the game and chat lists can share this
    // code with different column sets.
    if (name == u"Server Name")
        return server.ServerName;
    if (name == u"Host")
        return server.ServerHost;
    if (name == u"Port")
        return tables::PortNames(server.DukePort);
    if (name == u"Mod/TC")
        return server.ModTC;
    if (name == u"Map")
        return mapOf(server);
    if (name == u"No. Players")
        return server.NoPlayers;
    if (name == u"Location")
        return tables::Countries(server.Location);
    if (name == u"VL Version")
        return server.VLVersion;
    return {};
}

// The player's server is looked up by UID; when it is gone, the full and in-game roles read false
// and the server name reads empty. The tag is the server's UID, which the main window uses to list
// that server's players and to join it.
QVariant BrowserListModel::playerData(int slot, int column, int role) const
{
    const VLPlayers &player = m_cmds.Players().at(slot);
    const int serverSlot = m_cmds.FindServerElement(player.ServerID);
    const VLServers *server = serverSlot >= 0 ? &m_cmds.Servers().at(serverSlot) : nullptr;
    switch (role) {
    case browser::TagRole:
        return player.ServerID;
    case browser::FullRole:
        return server != nullptr && isFull(*server);
    case browser::InGameRole:
        return server != nullptr && server->InGame;
    case browser::SearchRole:
        return QString(player.PlayerName + u'\n'
                       + (server != nullptr ? server->ServerName : QString()));
    case Qt::DisplayRole:
    case browser::SortRole:
        break;
    default:
        return {};
    }
    // Columns go by position: name, location and, for the all-players list, the server's name.
    switch (column) {
    case 0:
        return player.PlayerName;
    case 1:
        return tables::Countries(player.Location);
    case 2:
        return server != nullptr ? server->ServerName : QString();
    default:
        return {};
    }
}

// ---- Filter -----------------------------------------------------------------

BrowserFilterModel::BrowserFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Sorting uses SortRole, so a column may sort by a number while it shows text; comparison
    // ignores case and follows the locale.
    setSortRole(browser::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    // Rows move as their values change, and new rows find their place.
    setDynamicSortFilter(true);
}

// Surrounding spaces are dropped, so text of spaces alone searches for nothing and shows every
// row; the same trimmed text skips re-filtering.
void BrowserFilterModel::setSearchText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    invalidateFilter();
}

void BrowserFilterModel::setHideFull(bool hide)
{
    if (hide == m_hideFull)
        return;
    m_hideFull = hide;
    invalidateFilter();
}

void BrowserFilterModel::setHideInGame(bool hide)
{
    if (hide == m_hideInGame)
        return;
    m_hideInGame = hide;
    invalidateFilter();
}

// The roles are read from column 0 because they describe the whole row. Either hide choice rejects
// a row before the search is checked. The search is a case-insensitive substring match in the
// row's search text.
bool BrowserFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_hideFull && row.data(browser::FullRole).toBool())
        return false;
    if (m_hideInGame && row.data(browser::InGameRole).toBool())
        return false;
    return m_search.isEmpty()
        || row.data(browser::SearchRole).toString().contains(m_search, Qt::CaseInsensitive);
}
