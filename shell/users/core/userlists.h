#pragma once
#include "shell/users/core/userrules.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::users {

// A child list of a user (or of a permission level): link rows from an owner
// to items of a source table, deleted for real.
struct LinkList {
    const char *table;  // the link rows
    const char *owner;  // the owner's column
    const char *item;   // the item's column
    const char *source; // the items' table
    bool unique;        // an item is listed once
    bool ordered;       // rows carry `ordering` and move up and down
    bool guarded;       // rights of a user: never the editor's own
};

extern const LinkList kUserRights;
extern const LinkList kUserDocTypes;
extern const LinkList kUserCategories;
extern const LinkList kPathUsers;
extern const LinkList kPathPositions;
extern const LinkList kUserDatasets;
extern const LinkList kLevelRights;

// The list operations of the user and level windows. Each writes at once and
// throws when it fails (a refused change throws AppError with the refusal).
// A non-administrator changes no rights of his own and grants (to a user or
// a level) only rights, flags, document types and categories he holds.
class UserLists {
public:
    UserLists(QSqlDatabase db, int editorId, bool editorIsAdmin)
        : m_db(std::move(db)), m_editorId(editorId), m_editorIsAdmin(editorIsAdmin)
    {}

    // Links the live items among `itemIds` (not yet listed, for a unique list);
    // the id of the last row inserted, 0 when none was.
    int add(const LinkList &list, int ownerId, const QList<int> &itemIds) const;
    void remove(const LinkList &list, int ownerId, const QList<int> &rowIds) const;
    // Flips one flag of the rights rows `rowIds`.
    void toggle(const LinkList &list, int ownerId, RightFlag flag, const QList<int> &rowIds) const;
    // Swaps the row with its neighbour in `ordering` in one transaction; false
    // when there is no neighbour.
    bool move(const LinkList &list, int ownerId, int rowId, bool up) const;
    // Replaces the user's rights by the level's defaults, as a whole or not at all.
    void copyLevelDefaults(int userId, int levelId) const;
    // An administrator needs no rights rows: his rights, types and categories
    // go. Runs in the caller's transaction.
    void dropRightsOfAdministrator(int userId) const;
    // Brings the rights of the level's users in line with its defaults.
    void pushLevelDefaults(int levelId) const;

    // The user as the rules of the user window see him.
    EditedUser editedUser(int userId) const;

private:
    void checkAllowed(const LinkList &list, int ownerId) const;
    // Refuses when `candidates` (a query of right id, add, edit and delete
    // flags, with `params`) asks for more than the editor holds.
    void checkWithinEditorsRights(const QString &candidates, const QVariantList &params) const;
    // Refuses items of a user's list that the editor does not have himself.
    void checkHeldItems(const LinkList &list, const QList<int> &itemIds) const;

    QSqlDatabase m_db;
    int m_editorId;
    bool m_editorIsAdmin;
};

} // namespace arvena::users
