#pragma once
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVector>

namespace arvena::fw {

// One row of a tree dictionary as the register reads it.
struct TreeRow {
    int id = 0;
    int parentId = 0; // 0: top level, -1: the trash
    int ordering = 0;
    QVariantList values; // the shown columns
    int imageIndex = 1;  // 1 or 3 for a node that counts in GetNodeIds
};

// Rows in any order nested by parent: a row whose parent is not among the rows
// (a deleted or unknown one, 0, or itself) is at the top; siblings follow
// `ordering`, then the order of the rows. Rows whose parents form a cycle are
// never lost: the first of them in row order goes to the top.
// Positions are indexes into the rows given.
class TreeNesting {
public:
    TreeNesting() = default;
    explicit TreeNesting(const QVector<TreeRow> &rows);

    const QVector<int> &topLevel() const { return m_top; }
    const QVector<int> &children(int position) const;
    // The parent's position, -1 at the top.
    int parent(int position) const { return m_parent.value(position, -1); }
    // The position of a row id, -1 when it is not there.
    int positionOf(int id) const { return m_positionOfId.value(id, -1); }
    int size() const { return int(m_parent.size()); }

    // Whether `ancestorId` is `id` itself or one of its ancestors.
    bool isSelfOrAncestor(int ancestorId, int id) const;
    // A drop of `draggedId` on `targetId` may make it the target's child: both
    // are rows, and the target is neither the dragged row nor below it.
    bool isDropAllowed(int draggedId, int targetId) const;
    // The rows of `ids` that have no ancestor among them, in the tree's order
    // (depth first): what moves when several nodes are dragged at once, each
    // taking its subtree along. Ids that are not rows are left out.
    QVector<int> outermostInTreeOrder(const QVector<int> &ids) const;

private:
    QVector<int> m_top;
    QVector<QVector<int>> m_children;
    QVector<int> m_parent;
    QHash<int, int> m_positionOfId;
    QVector<int> m_ids; // the row id at each position
};

} // namespace arvena::fw
