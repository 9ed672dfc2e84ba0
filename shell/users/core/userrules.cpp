/*
 * Decides what the user window accepts and refuses, without touching the database or the screen.
 * The checking functions return an untranslated message, empty when there is no objection, and the
 * first rule that applies decides, so the order of the tests is part of the result. UserLists
 * draws its refusals from here, and the flag columns named here are used both in its SQL and in
 * the link panel.
 */
#include "shell/users/core/userrules.h"

#include "shell/core/helpers/passwords.h"

namespace arvena::users {

QString MakeInitials(const QString &fullName)
{
    static const QString polishCapitals = QStringLiteral("ĄĆĘŁŃÓŚŹŻ");
    QString initials;
    for (QChar c : fullName) {
        // Stops at four: "Anna Maria Kowalska-Żak Nowak" gives "AMKŻ".
        if (initials.size() == 4)
            break;
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool capital = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (digit || capital || polishCapitals.contains(c))
            initials += c;
    }
    return initials;
}

// The pattern has no anchors, so the caller has to match it against the whole text.
QString emailPattern()
{
    // Top-level domains are not limited to four letters (".travel", ".museum").
    return QStringLiteral("[A-Za-z0-9._%-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
}

QString checkUserPassword(bool newRow, const QString &login, const QString &password, const QString &repeated)
{
    const QString trimmed = password.trimmed();
    // An existing user may leave both fields empty; every test below then passes.
    if (newRow && trimmed.isEmpty())
        return QStringLiteral("Podaj hasło użytkownika.");
    // Blanks alone are a password no stronger than none.
    if (!password.isEmpty() && trimmed.isEmpty())
        return QStringLiteral("Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki "
                              "specjalne).");
    // Length is tested before strength so that a short password gets the more exact message; five
    // characters fail, six pass.
    if (!trimmed.isEmpty() && trimmed.size() < 6)
        return QStringLiteral("Podane hasło jest zbyt krótkie.");
    if (!trimmed.isEmpty() && !IsStrongPassword(trimmed))
        return QStringLiteral("Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki "
                              "specjalne).");
    if (!trimmed.isEmpty() && trimmed.toLower() == login.toLower())
        return QStringLiteral("Hasło nie może być takie samo jak login.");
    // Compares the untrimmed texts, so a blank typed at the end of only one of them is a mismatch.
    if (password != repeated)
        return QStringLiteral("Podane hasła nie są zgodne.");
    return {};
}

QString rightFlagColumn(RightFlag flag)
{
    switch (flag) {
    case RightFlag::Add:
        return QStringLiteral("dodawanie");
    case RightFlag::Edit:
        return QStringLiteral("edycja");
    case RightFlag::Delete:
        return QStringLiteral("usuwanie");
    }
    // Reached only with a value outside the enum.
    return {};
}

QString refusedChange(bool editorIsAdmin, const EditedUser &user, const GuardedChange &change)
{
    // Stands before the administrator's exit below, because this rule binds administrators too.
    if (user.lastActiveAdministrator && (change.administrator || change.deactivated))
        return QStringLiteral("Ostatniego aktywnego administratora nie można usunąć, dezaktywować ani odebrać mu "
                              "statusu administratora.");
    if (editorIsAdmin)
        return {};
    if (change.administrator)
        return QStringLiteral("Tylko administrator może nadać lub odebrać status administratora.");
    // Own rights and level are closed to the editor, while his own password passes the last test.
    if (user.ownRow && (change.level || change.rights))
        return QStringLiteral("Nie możesz zmienić własnych uprawnień ani poziomu uprawnień.");
    if (user.administrator && (change.deactivated || change.renamed))
        return QStringLiteral("Tylko administrator może dezaktywować, usunąć lub zmienić login administratora.");
    if (change.password && !user.ownRow)
        return QStringLiteral("Tylko administrator może zmienić hasło innego użytkownika.");
    // What is left is allowed, such as a non-administrator deactivating a user who is no
    // administrator.
    return {};
}

QString refusedRemoval(bool editorIsAdmin, const EditedUser &user)
{
    // Removal counts as deactivation, so the rules for the last active administrator and for
    // administrators' accounts cover it.
    GuardedChange removal;
    removal.deactivated = true;
    return refusedChange(editorIsAdmin, user, removal);
}

QString englishRightNames(const QString &query)
{
    QString sql = query;
    // Matches this exact text; a query spelled otherwise comes back unchanged. The aliases keep
    // the Polish field names, so code reading the result needs no change.
    return sql.replace(QStringLiteral("U.nazwa_grupy, U.nazwa_uprawnienia"),
                       QStringLiteral("U.group_name_en as nazwa_grupy, U.right_name_en as nazwa_uprawnienia"));
}

} // namespace arvena::users
