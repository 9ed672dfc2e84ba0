#pragma once
#include <QString>

namespace arvena::users {

// The initials made of a full name: its digits, capital letters A-Z and Polish
// capitals, in order, at most four.
QString MakeInitials(const QString &fullName);

// The e-mail addresses the user window accepts.
QString emailPattern();

// The password checks of the user window, in order; an empty message means the
// password may be saved. Every new user gets a password here: an empty one
// would let anyone sign in as him until his first change.
QString checkUserPassword(bool newRow, const QString &login, const QString &password, const QString &repeated);

// The add, edit and delete flags of a right, each button bound to its column.
enum class RightFlag {
    Add,
    Edit,
    Delete
};
QString rightFlagColumn(RightFlag flag);

// What an edit of a user row changes that is guarded: nobody raises his own
// rights, and administrators are changed only by administrators.
struct GuardedChange {
    bool administrator = false; // the administrator flag
    bool level = false;         // the permission level
    bool rights = false;        // rights, visible document types or categories
    bool password = false;      // the stored digest
    bool deactivated = false;   // the active flag taken away
    bool renamed = false;       // the login
};

// The edited user as the database holds him.
struct EditedUser {
    bool ownRow = false;        // the editor's own row
    bool administrator = false; // an administrator now
    bool lastActiveAdministrator = false;
};

// Empty when the editor may make the change; else the refusal's text, not
// yet translated. Others' levels and rights may be changed by whoever holds
// the users' right (what he may grant the lists check); one's own level and
// rights by nobody, the administrator flag and other users' passwords by
// administrators, an administrator's activity and login by administrators,
// and the last active administrator keeps his flag and activity.
QString refusedChange(bool editorIsAdmin, const EditedUser &user, const GuardedChange &change);
// The same for deleting the user.
QString refusedRemoval(bool editorIsAdmin, const EditedUser &user);

// A rights query reading the English group and right names in place of the
// Polish ones.
QString englishRightNames(const QString &query);

} // namespace arvena::users
