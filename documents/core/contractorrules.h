#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace arvena::documents {

// The input masks of the contractor window's editors.
QString contractorTaxNumberMask();   // nip
QString contractorStatisticalMask(); // regon
QString contractorEmailMask();       // every e-mail editor

// The letter a contractor is filed under: the first character of the name
// without blanks and stored quotes, upper-cased; empty for an empty name.
QString contractorNameLetter(const QString &storedName);
// The same letter as an SQL expression over the name column `column`.
QString contractorNameLetterSql(const QString &column);

// The category part of the register's search: `nodeId` -1 is the root,
// `subtreeIds` the ids of the node and its subcategories ("1,2,3", may be
// empty), `isCategory` whether the node is a category at all.
QString contractorCategoryCondition(bool withSubcategories, int nodeId, bool isCategory, const QString &subtreeIds);

// The outcome of checking a contractor number.
struct ContractorNumberCheck {
    QString error; // empty: the number may be stored
    // The counter to store: the number's counter, -1 for a template without
    // one; nothing (NULL) with an empty template or a refusal.
    QVariant counter;
};

// Checks `number` against the numbering template and the other live
// contractors (row `ownId` left out). Throws on a database error.
ContractorNumberCheck checkContractorNumber(const QSqlDatabase &db, const QString &numberTemplate,
                                            const QString &number, int ownId);

// Links the live contractors of `ids` not yet linked to the document, in one
// statement; the id of the last link written, 0 when none was.
int linkDocumentCustomers(const QSqlDatabase &db, int documentId, const QList<int> &ids, int userId);
// Removes the links of `linkIds`.
void unlinkDocumentCustomers(const QSqlDatabase &db, const QList<int> &linkIds);

// Links the live categories of `ids` not yet linked to the contractor; the id
// of the last link written, 0 when none was.
int linkContractorCategories(const QSqlDatabase &db, int contractorId, const QList<int> &ids, int userId);
void unlinkContractorCategories(const QSqlDatabase &db, const QList<int> &linkIds);
// Gives `toId` the live categories of `fromId` in place of its own, in one statement.
void copyContractorCategories(const QSqlDatabase &db, int fromId, int toId, int userId);

} // namespace arvena::documents

namespace arvena::documents {
// Copies the live files of `fromId` to `toId` as added today by `userId`.
void copyContractorFiles(const QSqlDatabase &db, int fromId, int toId, int userId);
// Inside the caller's read-committed transaction (the save of the row): waits
// for other sessions storing a contractor number, then checks that no other
// live contractor holds `number`; the refusal's text, empty when it may be
// stored. The lock lasts until the transaction ends.
QString claimContractorNumber(const QSqlDatabase &db, const QString &number, int ownId);

// Whether a file of the contractor is being sent to the server; `liveOnly`
// counts only files not deleted.
bool contractorFilesInTransfer(const QSqlDatabase &db, int contractorId, bool liveOnly = false);
} // namespace arvena::documents
