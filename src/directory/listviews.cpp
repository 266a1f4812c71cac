/*
 * Helpers for the browser's list views and category tree, all working through the view's
 * QStandardItemModel. The current column set is stored as a dynamic property on the view itself.
 * SetLVHeaders compares the new mode with that property and rebuilds the model only when the mode
 * changes. Tree nodes carry their key in TVKeyRole, which lets FindTVNode locate them by key at
 * any depth.
 */
#include "listviews.h"

#include "browsermodels.h"
#include "toolicons.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVariant>

namespace {

// The view's column set is remembered on the view itself, like a tag.
constexpr char kModeProperty[] = "velkorLVMode";

QStandardItem *treeNode(const QString &key, const QString &text)
{
    auto *item = new QStandardItem(treeNodeIcon(), text);
    item->setData(key, TVKeyRole);
    item->setEditable(false);
    return item;
}

} // namespace

QStringList LVColumns(const QString &mode)
{
    return browser::columns(mode);
}

QString LVMode(const QAbstractItemView *view)
{
    return view ? view->property(kModeProperty).toString() : QString();
}

void SetLVHeaders(QAbstractItemView *view, const QString &mode)
{
    if (!view)
        return;
    const QVariant current = view->property(kModeProperty);
    // The property is invalid before the first call. A second SetLVHeaders(view, "SERVERS")
    // returns here and keeps the rows already listed.
    if (current.isValid() && current.toString() == mode)
        return;
    // The mode is recorded before the model check. LVMode therefore reports it even for a view
    // whose model is not a QStandardItemModel.
    view->setProperty(kModeProperty, mode);
    // A list over one of the browser's models takes its columns from it.
    auto *model = qobject_cast<QStandardItemModel *>(view->model());
    if (!model)
        return;
    const QStringList columns = LVColumns(mode);
    // clear() drops rows and header labels together, so switching mode empties the list before the
    // new columns are set.
    model->clear();
    model->setColumnCount(int(columns.size()));
    model->setHorizontalHeaderLabels(columns);
}

void ClearLV(QAbstractItemView *view)
{
    // removeRows keeps the column count and header labels, unlike clear(), so the mode stays
    // valid.
    if (auto *model = view ? qobject_cast<QStandardItemModel *>(view->model()) : nullptr)
        model->removeRows(0, model->rowCount());
}

void EnableFullRow(QAbstractItemView *view)
{
    if (!view)
        return;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void CreateTVObjects(QTreeView *tree)
{
    if (!tree)
        return;
    auto *model = qobject_cast<QStandardItemModel *>(tree->model());
    if (!model)
        return;
    model->clear();

    QStandardItem *root = treeNode(QStringLiteral("DN3D"), QStringLiteral("Duke Nukem 3D"));
    root->appendRow(treeNode(QStringLiteral("VLGame"), QStringLiteral("Game Servers")));
    root->appendRow(treeNode(QStringLiteral("VLPlayers"), QStringLiteral("Players")));
    model->appendRow(root);
    // The root must be in the model before it has a valid index to expand.
    tree->expand(root->index());
}

QString TVNodeKey(const QModelIndex &index)
{
    return index.isValid() ? index.data(TVKeyRole).toString() : QString();
}

QModelIndex FindTVNode(const QTreeView *tree, const QString &key)
{
    if (!tree || !tree->model())
        return {};
    // The search starts at the first top-level row and is recursive, so it reaches child keys such
    // as "VLGame". It stops at the first exact match.
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), TVKeyRole, key,
                                                       1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.constFirst();
}
