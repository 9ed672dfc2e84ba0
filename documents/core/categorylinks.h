#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::documents {

// A table that links rows of one owner table to document categories
// (`kategorie_dokumentow`): its name and the column of the owner's id.
struct CategoryLinkTable {
    QString table;
    QString ownerColumn;
};

inline const CategoryLinkTable kDocumentCategoryLinks{QStringLiteral("dokumenty_kategorie"),
                                                      QStringLiteral("dokument_id")};
inline const CategoryLinkTable kFileTemplateCategoryLinks{QStringLiteral("szablony_dokumentow_kategorie"),
                                                          QStringLiteral("szablon_id")};

// The categories of owner rows in a link table. Every change is one
// statement, written at once, and throws when it fails; links are removed
// from the table, not marked deleted.
class CategoryLinks {
public:
    CategoryLinks(QSqlDatabase db, CategoryLinkTable table, int userId)
        : m_db(std::move(db)), m_table(std::move(table)), m_userId(userId)
    {}

    // The links of one owner (bound as its only value): id, kategoria_id,
    // nazwa (the category's path), created_by (who linked it), by the
    // category's own name.
    static QString listQuery(const CategoryLinkTable &table);
    QString listQuery() const { return listQuery(m_table); }

    // Links the live categories among `categoryIds` that the owner does not
    // have yet; the id of the last row inserted, 0 when there was nothing to add.
    int add(int ownerId, const QList<int> &categoryIds) const;
    // Removes the links `rowIds` of the owner.
    void remove(int ownerId, const QList<int> &rowIds) const;

private:
    QSqlDatabase m_db;
    CategoryLinkTable m_table;
    int m_userId;
};

} // namespace arvena::documents
