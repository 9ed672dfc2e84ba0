/*
 * Checks the rules for editing a user as plain functions, with values in and a value out, without
 * a database or a window. The data slots list the cases, and the slot of the same name passes them
 * to the function and compares the answer. The functions that refuse something return a message,
 * and an empty one means the input is accepted. The password cases compare the exact message,
 * which also fixes the order in which the checks are made.
 */
#include "shell/users/userrules.h"

#include <QRegularExpression>
#include <QTest>

// QTest::addColumn and QFETCH carry values in a QVariant, which needs these types declared. The
// macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(arvena::users::GuardedChange)
Q_DECLARE_METATYPE(arvena::users::EditedUser)

using namespace arvena::users;

class TestUserRules : public QObject {
    Q_OBJECT
private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("initials");
        // Capitals and digits are kept in their order: Ł, Ż and 2. Polish capitals count like the
        // others, so a test for A to Z alone would fail.
        QTest::newRow("Polish capitals and a digit") << QStringLiteral("Łukasz Żak 2") << QStringLiteral("ŁŻ2");
        // Without a capital or digit the result is empty; the first letters are not raised to
        // capitals instead.
        QTest::newRow("no capitals") << QStringLiteral("anna nowak") << QString();
        // Five capitals are cut to the first four.
        QTest::newRow("at most four") << QStringLiteral("Anna Barbara Celina Dorota Ewa") << QStringLiteral("ABCD");
        QTest::newRow("lower-case Polish letters skipped") << QStringLiteral("Ćma ćma Śliwa") << QStringLiteral("ĆŚ");
    }
    void initials()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, initials);
        QCOMPARE(MakeInitials(fullName), initials);
    }

    void password_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        const QString weak = QStringLiteral(
            "Podane hasło nie jest wystarczająco silne (musi zawierać litery, cyfry i znaki specjalne).");
        QTest::newRow("new user without a password")
            << true << QString() << QString() << QStringLiteral("Podaj hasło użytkownika.");
        // For a new user blanks count as no password. The text is five characters long, yet the
        // message asks for a password and does not call it too short, so this check comes first.
        QTest::newRow("new user with blanks only")
            << true << QStringLiteral("     ") << QStringLiteral("     ") << QStringLiteral("Podaj hasło użytkownika.");
        // For an existing user an empty password means no change, so it passes without the length
        // and strength checks.
        QTest::newRow("existing user keeps his password") << false << QString() << QString() << QString();
        // Eight blanks are not the same as an empty field for an existing user. They are long
        // enough but hold no letter, digit or special character.
        QTest::newRow("blanks only fail the strength rules")
            << false << QStringLiteral("        ") << QStringLiteral("        ") << weak;
        QTest::newRow("5 characters") << false << QStringLiteral("Ab#12") << QStringLiteral("Ab#12")
                                      << QStringLiteral("Podane hasło jest zbyt krótkie.");
        // Six characters pass the length check that five fail, but are still too weak. The same
        // holds for seven, although both have letters, digits and a special character, so the
        // strength rule asks for more length than the first check.
        QTest::newRow("6 characters") << false << QStringLiteral("Ab#123") << QStringLiteral("Ab#123") << weak;
        QTest::newRow("7 characters") << false << QStringLiteral("Ab#1234") << QStringLiteral("Ab#1234") << weak;
        QTest::newRow("no digit") << false << QStringLiteral("Abcdefg#") << QStringLiteral("Abcdefg#") << weak;
        // The login used by the test is jan.k#2024. The password differs only in the case of three
        // letters, so the comparison must ignore case.
        QTest::newRow("same as the login") << false << QStringLiteral("JAN.k#2024") << QStringLiteral("JAN.k#2024")
                                           << QStringLiteral("Hasło nie może być takie samo jak login.");
        // Both texts would be strong enough and differ in the last digit alone, so only the
        // comparison of the two can refuse them.
        QTest::newRow("repeated differently") << true << QStringLiteral("Dobre#123") << QStringLiteral("Dobre#124")
                                              << QStringLiteral("Podane hasła nie są zgodne.");
        QTest::newRow("strong") << true << QStringLiteral("Dobre#123") << QStringLiteral("Dobre#123") << QString();
    }
    void password()
    {
        QFETCH(bool, newRow);
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        QCOMPARE(checkUserPassword(newRow, QStringLiteral("jan.k#2024"), password, repeated), message);
    }

    void email_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // The accepted endings have two, four, six and ten letters, so the pattern must not set a
        // short upper limit; one letter is too few.
        QTest::newRow("two letters") << QStringLiteral("jan@firma.pl") << true;
        QTest::newRow("four letters") << QStringLiteral("jan@firma.info") << true;
        QTest::newRow("six letters") << QStringLiteral("jan.kowalski@biuro.travel") << true;
        QTest::newRow("long domain name") << QStringLiteral("a_b%c@poczta.example.technology") << true;
        QTest::newRow("one letter") << QStringLiteral("jan@firma.p") << false;
        QTest::newRow("no at sign") << QStringLiteral("jan.firma.pl") << false;
    }
    void email()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        // Anchoring makes the pattern cover the whole address. Otherwise a valid piece inside a
        // longer text would be enough for a match.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(emailPattern()));
        QCOMPARE(pattern.match(address).hasMatch(), accepted);
    }

    // Who edits, whom, what he changes: allowed or refused.
    void guardedChanges_data()
    {
        QTest::addColumn<bool>("editorIsAdmin");
        QTest::addColumn<EditedUser>("user");
        QTest::addColumn<GuardedChange>("change");
        QTest::addColumn<bool>("allowed");
        // Every change but the last gets exactly one flag, so a refusal can be traced to a single
        // guard. The one called nothing keeps its defaults and stands for an edit of unguarded
        // fields.
        GuardedChange admin, level, rights, password, deactivated, renamed, nothing;
        admin.administrator = true;
        level.level = true;
        rights.rights = true;
        password.password = true;
        deactivated.deactivated = true;
        renamed.renamed = true;
        // The values are given by position: the edited user is the editor himself, is an
        // administrator, is the last one. All three are bool, so reordering the fields would still
        // compile and silently change the cases.
        const EditedUser himself{true, false, false};
        const EditedUser other{false, false, false};
        const EditedUser otherAdmin{false, true, false};
        const EditedUser lastAdmin{false, true, true};
        const EditedUser himselfLastAdmin{true, true, true};
        QTest::newRow("user makes himself administrator") << false << himself << admin << false;
        QTest::newRow("user makes another administrator") << false << other << admin << false;
        QTest::newRow("user changes his level") << false << himself << level << false;
        QTest::newRow("user grants himself a right") << false << himself << rights << false;
        // Level and rights may be changed for others but not for oneself. With the password it is
        // the other way round: one's own is allowed, another's is refused.
        QTest::newRow("user changes another's level") << false << other << level << true;
        QTest::newRow("user changes another's rights") << false << other << rights << true;
        QTest::newRow("user resets another's password") << false << other << password << false;
        QTest::newRow("user changes his own password") << false << himself << password << true;
        QTest::newRow("user edits the other fields") << false << other << nothing << true;
        QTest::newRow("user deactivates another") << false << other << deactivated << true;
        // A non-administrator may deactivate an ordinary user but not an administrator, and may
        // not rename one or take his flag. The administrator's other fields stay open to him.
        QTest::newRow("user deactivates an administrator") << false << otherAdmin << deactivated << false;
        QTest::newRow("user renames an administrator") << false << otherAdmin << renamed << false;
        QTest::newRow("user takes the flag of an administrator") << false << otherAdmin << admin << false;
        QTest::newRow("user edits an administrator's other fields") << false << otherAdmin << nothing << true;
        QTest::newRow("administrator makes another administrator") << true << other << admin << true;
        QTest::newRow("administrator grants rights") << true << other << rights << true;
        QTest::newRow("administrator resets another's password") << true << other << password << true;
        QTest::newRow("administrator deactivates an administrator") << true << otherAdmin << deactivated << true;
        // Being an administrator does not help here: taking the flag or deactivating would leave
        // no administrator. Renaming is allowed below because the last one remains in place.
        QTest::newRow("administrator takes the last administrator's flag") << true << lastAdmin << admin << false;
        QTest::newRow("administrator deactivates the last administrator") << true << lastAdmin << deactivated << false;
        QTest::newRow("last administrator drops his own flag") << true << himselfLastAdmin << admin << false;
        QTest::newRow("administrator renames the last administrator") << true << lastAdmin << renamed << true;
    }
    void guardedChanges()
    {
        QFETCH(bool, editorIsAdmin);
        QFETCH(EditedUser, user);
        QFETCH(GuardedChange, change);
        QFETCH(bool, allowed);
        // Only whether there is a message is compared, so its wording can change without touching
        // these cases.
        QCOMPARE(refusedChange(editorIsAdmin, user, change).isEmpty(), allowed);
    }

    // Deleting a user: an administrator only by an administrator, the last
    // active one by nobody.
    void removal_data()
    {
        QTest::addColumn<bool>("editorIsAdmin");
        QTest::addColumn<EditedUser>("user");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("user deletes a user") << false << EditedUser{false, false, false} << true;
        QTest::newRow("user deletes an administrator") << false << EditedUser{false, true, false} << false;
        QTest::newRow("administrator deletes an administrator") << true << EditedUser{false, true, false} << true;
        // The third value alone turns the allowed case above into a refusal, for an administrator
        // too.
        QTest::newRow("administrator deletes the last administrator") << true << EditedUser{false, true, true} << false;
    }
    void removal()
    {
        QFETCH(bool, editorIsAdmin);
        QFETCH(EditedUser, user);
        QFETCH(bool, allowed);
        QCOMPARE(refusedRemoval(editorIsAdmin, user).isEmpty(), allowed);
    }
};

// The rules need no window, so this main creates only a QCoreApplication and the tests run without
// a display.
QTEST_GUILESS_MAIN(TestUserRules)
#include "tst_userrules.moc"
