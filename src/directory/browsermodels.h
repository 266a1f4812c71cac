#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariant>

#include <vector>

class LobbyBrowser;
class VLServerCMDs;

// The browser's lists as item models over the browser's records, fed one
// change at a time: a datagram changes, adds or removes only the rows of
// the records it touched, never the whole list.
namespace browser {

enum Role {
    SlotRole = Qt::UserRole + 1, // the record's slot
    TagRole, // a server row: its UID; a player row: its server's UID
    SortRole, // what the column sorts by
    SearchRole, // the texts the search box looks in
    FullRole, // the server has no free place
    InGameRole, // the server's game runs
};

// The column titles of the list with the mode name; none for another name.
[[nodiscard]] QStringList columns(const QString &mode);

} // namespace browser

// One list of the main window, chosen by its mode name: "SERVERS" (the game
// servers), "CHATSERVERS", "PLAYERS" (the players of one server) or
// "ALLPLAYERS". Rows keep the order of the record slots.
class BrowserListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Mode { Servers, ChatServers, Players, AllPlayers };

    BrowserListModel(const LobbyBrowser &browser, Mode mode, QObject *parent = nullptr);

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] QString modeName() const;

    // Servers: the lobby whose servers are listed, 0 for every lobby.
    void setLobby(qint16 lobbyId);
    // Players: the server (by UID) whose players are listed; empty lists
    // none.
    void setServer(const QString &uid);
    [[nodiscard]] const QString &server() const { return m_server; }

    // Whether the list shows its rows; a cleared list keeps its columns and
    // follows no change until it is listed again.
    void setListed(bool listed);
    [[nodiscard]] bool isListed() const { return m_listed; }

    // Shown before the first column's text (the list's small image).
    void setDecoration(const QVariant &decoration) { m_decoration = decoration; }

    [[nodiscard]] int slotAt(int row) const;
    // The row of a slot, -1 when it is not listed.
    [[nodiscard]] int rowOf(int slot) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    [[nodiscard]] bool overServers() const;
    [[nodiscard]] bool accepts(int slot) const;
    void rebuild();
    void slotsChanged(const QList<int> &changed);
    [[nodiscard]] QVariant serverData(int slot, int column, int role) const;
    [[nodiscard]] QVariant playerData(int slot, int column, int role) const;

    const VLServerCMDs &m_cmds;
    Mode m_mode;
    qint16 m_lobby = 0;
    QString m_server;
    bool m_listed = true;
    QVariant m_decoration;
    QStringList m_columns;
    std::vector<int> m_rows; // slots, ascending
};

// The search box and the "hide full" and "hide in game" choices over a
// list, and sorting by any column (or by slot, the order at first).
class BrowserFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit BrowserFilterModel(QObject *parent = nullptr);

    void setSearchText(const QString &text);
    void setHideFull(bool hide);
    void setHideInGame(bool hide);
    [[nodiscard]] const QString &searchText() const { return m_search; }

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                        const QModelIndex &sourceParent) const override;

private:
    QString m_search;
    bool m_hideFull = false;
    bool m_hideInGame = false;
};
