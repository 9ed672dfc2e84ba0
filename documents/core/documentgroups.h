#pragma once
#include <QSqlDatabase>
#include <QVariant>

namespace arvena::documents {

// Groups of related documents: the rows sharing one `group_id`. A group has
// at least two members; new group ids come from the database's sequence.
// Every change runs in one transaction and throws when it fails.
class DocumentGroups {
public:
    explicit DocumentGroups(QSqlDatabase db) : m_db(std::move(db)) {}

    // The document's group; null when it is in none.
    QVariant groupOf(int documentId) const;
    // The document joins the partner's group; a partner without a group
    // forms a new one with it. It leaves any group it was in (as detach does).
    void join(int documentId, int partnerId) const;
    // The document leaves its group; the last other member leaves with it.
    void detach(int documentId) const;

private:
    void leave(int documentId) const;

    QSqlDatabase m_db;
};

} // namespace arvena::documents
