#pragma once
#include "framework/tree/treenesting.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <functional>

namespace arvena::fw {

// The rows of a tree dictionary under a tree view: read once per refresh and
// nested by parent. Dragging a node onto another asks the move handler, and
// only when the target is neither the node itself nor one of its descendants;
// the handler writes the move and gives the model its new rows.
class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ParentIdRole,
        OrderingRole,
        ImageIndexRole
    };
    // Moves the rows of `ids` under `newParentId`; false when nothing moved.
    using MoveHandler = std::function<bool(const QVector<int> &ids, int newParentId)>;

    explicit TreeModel(QStringList headers, QObject *parent = nullptr);

    void setRows(QVector<TreeRow> rows);
    // The captions of the columns, one per shown value of a row.
    void setHeaders(QStringList headers);
    const QVector<TreeRow> &rows() const { return m_rows; }
    const TreeNesting &nesting() const { return m_nesting; }
    // GetNode: the node of a row id (column 0), invalid when there is none.
    QModelIndex indexOfId(int id) const;
    int idOf(const QModelIndex &index) const;
    void setMoveHandler(MoveHandler handler) { m_moveHandler = std::move(handler); }
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    QVector<int> draggedIds(const QMimeData *data) const;
    int positionOf(const QModelIndex &index) const;

    QStringList m_headers;
    QVector<TreeRow> m_rows;
    TreeNesting m_nesting;
    QVector<int> m_rowInParent; // each position's row among its siblings
    MoveHandler m_moveHandler;
    bool m_dragEnabled = true;
};

} // namespace arvena::fw
