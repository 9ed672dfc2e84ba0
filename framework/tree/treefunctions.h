#pragma once
#include <QModelIndex>
#include <QString>

namespace arvena::fw {

// "<id>," for the node when its id is 0 or more and its image index
// (TreeModel::ImageIndexRole) is 1 or 3, then the same for each child in
// order, depth first. Callers drop the last comma and use the list in an SQL
// "in" condition.
QString GetNodeIds(const QModelIndex &node);

} // namespace arvena::fw
