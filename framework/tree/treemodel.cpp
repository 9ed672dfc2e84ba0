/*
 * Presents flat rows as a tree to Qt views and turns drags into requests to a move handler.
 * setRows keeps the rows and builds their nesting; after that an index carries the row's position
 * in m_rows as its internal id, and index, parent, rowCount and data resolve it from there. Such
 * positions hold only until the next setRows, so row ids, not indexes, travel in the mime data. A
 * drop changes nothing here by itself: the handler has to store it and supply new rows.
 */
#include "framework/tree/treemodel.h"

#include <QMimeData>

#include <algorithm>

namespace arvena::fw {

namespace {
const QString NodeMimeType = QStringLiteral("application/x-arvena-tree-node");
}

TreeModel::TreeModel(QStringList headers, QObject *parent) : QAbstractItemModel(parent), m_headers(std::move(headers))
{}

void TreeModel::setRows(QVector<TreeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_nesting = TreeNesting(m_rows);
    m_rowInParent.fill(0, m_rows.size());
    // Inverts each sibling list, since parent and indexOfId know a position but must give its row.
    // With top-level positions [1, 0], position 1 gets row 0 and position 0 gets row 1.
    const auto number = [this](const QVector<int> &siblings) {
        for (int i = 0; i < siblings.size(); ++i)
            m_rowInParent[siblings[i]] = i;
    };
    number(m_nesting.topLevel());
    for (int p = 0; p < m_rows.size(); ++p)
        number(m_nesting.children(p));
    endResetModel();
}

void TreeModel::setHeaders(QStringList headers)
{
    // The number of columns may change with the captions, so the whole model is reset.
    beginResetModel();
    m_headers = std::move(headers);
    endResetModel();
}

int TreeModel::positionOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex TreeModel::indexOfId(int id) const
{
    const int p = m_nesting.positionOf(id);
    return p < 0 ? QModelIndex() : createIndex(m_rowInParent[p], 0, quintptr(p));
}

int TreeModel::idOf(const QModelIndex &index) const
{
    const int p = positionOf(index);
    return p < 0 ? 0 : m_rows[p].id;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // An index of another model has an internal id that means nothing here.
    if (parent.isValid() && parent.model() != this)
        return {};
    const QVector<int> &siblings = parent.isValid() ? m_nesting.children(positionOf(parent)) : m_nesting.topLevel();
    if (row < 0 || row >= siblings.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(siblings[row]));
}

QModelIndex TreeModel::parent(const QModelIndex &child) const
{
    // An invalid child has position -1, for which the nesting also answers -1, so the result is
    // invalid.
    const int p = m_nesting.parent(positionOf(child));
    return p < 0 ? QModelIndex() : createIndex(m_rowInParent[p], 0, quintptr(p));
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_nesting.topLevel().size());
    // By Qt's convention children belong to column 0; the other cells of a row have none.
    return parent.column() == 0 ? int(m_nesting.children(positionOf(parent)).size()) : 0;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return int(m_headers.size());
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    const int p = positionOf(index);
    if (p < 0)
        return {};
    const TreeRow &row = m_rows[p];
    switch (role) {
    case Qt::DisplayRole:
        return row.values.value(index.column());
    case IdRole:
        return row.id;
    case ParentIdRole:
        return row.parentId;
    case OrderingRole:
        return row.ordering;
    case ImageIndexRole:
        return row.imageIndex;
    default:
        return {};
    }
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return m_headers.value(section);
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dragEnabled)
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

QStringList TreeModel::mimeTypes() const
{
    return {NodeMimeType};
}

QMimeData *TreeModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList ids;
    // A selected row can bring one index per column; taking column 0 alone lists its id once.
    for (const QModelIndex &index : indexes)
        if (index.column() == 0 && index.model() == this)
            ids << QString::number(idOf(index));
    auto *data = new QMimeData;
    data->setData(NodeMimeType, ids.join(QLatin1Char(',')).toLatin1());
    return data;
}

QVector<int> TreeModel::draggedIds(const QMimeData *data) const
{
    QVector<int> ids;
    if (!data)
        return ids;
    // Missing data splits into one empty part, which is no number, so the result is empty.
    for (const QByteArray &part : data->data(NodeMimeType).split(',')) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (ok && !ids.contains(id))
            ids << id;
    }
    return ids;
}

bool TreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                const QModelIndex &parent) const
{
    // A drop onto a node (no row) makes it the new parent, a drop onto empty
    // space (no node, no row) the top level; between rows there is no node
    // under the drop point.
    const QVector<int> ids = draggedIds(data);
    if (!m_dragEnabled || action != Qt::MoveAction || row >= 0 || ids.isEmpty())
        return false;
    // The top level has no target to test, so the dragged ids need only be rows of this model.
    if (!parent.isValid())
        return std::all_of(ids.cbegin(), ids.cend(), [&](int id) { return m_nesting.positionOf(id) >= 0; });
    const int targetId = idOf(parent);
    return std::all_of(ids.cbegin(), ids.cend(), [&](int id) { return m_nesting.isDropAllowed(id, targetId); });
}

bool TreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                             const QModelIndex &parent)
{
    // Runs the same test as during the drag, so a refused drop never reaches the handler. The top
    // level is passed as parent 0.
    if (!m_moveHandler || !canDropMimeData(data, action, row, column, parent))
        return false;
    // Several nodes dragged at once move in the tree's order, each with its
    // subtree: a node whose ancestor is dragged too stays under it.
    return m_moveHandler(m_nesting.outermostInTreeOrder(draggedIds(data)), parent.isValid() ? idOf(parent) : 0);
}

} // namespace arvena::fw
