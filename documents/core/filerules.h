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
int filesInTransfer(const QSqlDatabase &db, const QString &table, const QString &condition, const QVariantList &params);

// A file table and the column naming its owner row.
struct FileOwner {
    QString table; // a name of the code, never of input
    QString ownerColumn;
    int ownerId = 0;
};

// Copies every live file of `source` to `target`, in order of id: name,
// file name, stored container (byte for byte, with its key profile) and
// description; dated today, added by `userId`; every other column takes the
// table's default. Nothing when both are the same owner. The number copied;
// a database error is thrown.
int copyFiles(const QSqlDatabase &db, const FileOwner &source, const FileOwner &target, int userId);

// Adds a copy of file `id` of `table` under the same owner, as copyFiles
// copies a file; the new row's id (0 when there is no such file).
int duplicateFile(const QSqlDatabase &db, const QString &table, const QString &ownerColumn, int id, int userId);

} // namespace arvena::documents
