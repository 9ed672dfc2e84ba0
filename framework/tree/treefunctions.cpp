/*
 * Gathers the ids of a tree's marked nodes into comma-ended text by recursion.
 */
#include "framework/tree/treefunctions.h"

#include "framework/tree/treemodel.h"

namespace arvena::fw {

QString GetNodeIds(const QModelIndex &node)
{
    if (!node.isValid())
        return {};
    const int id = node.data(TreeModel::IdRole).toInt();
    const int image = node.data(TreeModel::ImageIndexRole).toInt();
    QString ids = id >= 0 && (image == 1 || image == 3) ? QString::number(id) + QLatin1Char(',') : QString();
    // TreeModel gives children to column 0 only, so an index from another column would count no
    // rows.
    const QModelIndex first = node.siblingAtColumn(0);
    for (int row = 0; row < node.model()->rowCount(first); ++row)
        ids += GetNodeIds(node.model()->index(row, 0, first));
    return ids;
}

} // namespace arvena::fw
