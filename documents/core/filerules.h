#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace arvena::documents {

// The name a file row takes from a file chosen on disk when none is typed:
// the plain file name without its extension, every "_" a blank. Empty for a
// name that reduces to no plain name ("../", control characters).
QString fileDisplayName(const QString &fileName);

// How many rows of the file table `table` (a name of the code, never of
// input) satisfying `condition` ("?" bound to `params` in order) have their
// content in transfer. A failing query counts 0, so that a broken check never
// blocks the user.
int filesInTransfer(const QSqlDatabase &db, const QString &table, const QString &condition,
                    const QVariantList &params);

} // namespace arvena::documents
