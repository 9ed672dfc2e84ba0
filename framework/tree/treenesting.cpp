/*
 * Builds a tree over a flat list of rows and answers questions about it for the model and its
 * drops. The constructor works in a fixed order: index the ids, link rows to parents, walk from
 * the roots, then sort the siblings. The walk alone fills m_parent and m_children and so keeps
 * them free of cycles, which lets the later upward and downward walks end.
 */
#include "framework/tree/treenesting.h"

#include <algorithm>

namespace arvena::fw {

TreeNesting::TreeNesting(const QVector<TreeRow> &rows) : m_children(rows.size()), m_parent(rows.size(), -1)
{
    for (int i = 0; i < rows.size(); ++i) {
        m_positionOfId.insert(rows[i].id, i); // the last of equal ids wins
        m_ids << rows[i].id;
    }
    QVector<int> linked(rows.size(), -1);
    for (int i = 0; i < rows.size(); ++i) {
        // -1 is the trash, a node of its own where the window shows one.
        const int p = rows[i].parentId != 0 ? positionOf(rows[i].parentId) : -1;
        if (p >= 0 && p != i)
            linked[i] = p;
    }
    // Follow the links from every root; what stays unreached hangs in a cycle.
    QVector<bool> reached(rows.size(), false);
    QVector<QVector<int>> linkedChildren(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        if (linked[i] >= 0)
            linkedChildren[linked[i]].append(i);
    // Each row has at most one link, so it is pushed once although it is marked only when taken
    // off the stack.
    auto reach = [&](int root) {
        QVector<int> stack{root};
        while (!stack.isEmpty()) {
            const int n = stack.takeLast();
            reached[n] = true;
            for (int c : linkedChildren[n])
                if (!reached[c]) {
                    m_parent[c] = n;
                    m_children[n].append(c);
                    stack.append(c);
                }
        }
    };
    for (int i = 0; i < rows.size(); ++i)
        if (linked[i] < 0) {
            m_top.append(i);
            reach(i);
        }
    // Rows 1 and 2 naming each other as parent: row 1 goes to the top, the walk hangs row 2 under
    // it, and the link back to 1 is skipped as already reached.
    for (int i = 0; i < rows.size(); ++i)
        if (!reached[i]) {
            m_top.append(i);
            reach(i);
        }
    const auto byOrdering = [&rows](int a, int b) {
        return rows[a].ordering != rows[b].ordering ? rows[a].ordering < rows[b].ordering : a < b;
    };
    std::sort(m_top.begin(), m_top.end(), byOrdering);
    for (QVector<int> &list : m_children)
        std::sort(list.begin(), list.end(), byOrdering);
}

const QVector<int> &TreeNesting::children(int position) const
{
    static const QVector<int> none;
    return position >= 0 && position < m_children.size() ? m_children[position] : none;
}

bool TreeNesting::isSelfOrAncestor(int ancestorId, int id) const
{
    // An unknown ancestorId gives -1, which no p in the loop equals; an unknown id skips the loop.
    // Both answer false.
    const int ancestor = positionOf(ancestorId);
    for (int p = positionOf(id); p >= 0; p = parent(p))
        if (p == ancestor)
            return true;
    return false;
}

bool TreeNesting::isDropAllowed(int draggedId, int targetId) const
{
    return positionOf(draggedId) >= 0 && positionOf(targetId) >= 0 && !isSelfOrAncestor(draggedId, targetId);
}

QVector<int> TreeNesting::outermostInTreeOrder(const QVector<int> &ids) const
{
    QVector<bool> chosen(size(), false);
    for (int id : ids)
        if (const int p = positionOf(id); p >= 0)
            chosen[p] = true;
    QVector<int> result;
    // Depth first; a chosen node's subtree is not entered.
    QVector<int> stack(m_top.crbegin(), m_top.crend());
    while (!stack.isEmpty()) {
        const int p = stack.takeLast();
        if (chosen[p]) {
            result << m_ids.value(p);
            continue;
        }
        // Pushed in reverse, so the first child is taken off the stack first.
        const QVector<int> &below = children(p);
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            stack << *it;
    }
    return result;
}

} // namespace arvena::fw
