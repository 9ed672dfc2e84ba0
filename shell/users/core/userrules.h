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

// What an edit of a user row changes that only an administrator may change.
struct GuardedChange {
    bool administrator = false; // the administrator flag
    bool level = false;         // the permission level
    bool rights = false;        // rights, visible document types or categories
    bool password = false;      // the stored digest
};

// Empty when `editorIsAdmin` may make the change to the row (`ownRow`: the
// editor's own row); else the refusal's text, not yet translated. Anyone with
// the window may set his own password; the rest is the administrators'.
QString refusedChange(bool editorIsAdmin, bool ownRow, const GuardedChange &change);

// A rights query reading the English group and right names in place of the
// Polish ones.
QString englishRightNames(const QString &query);

} // namespace arvena::users
