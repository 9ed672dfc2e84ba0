// The window-side families of the script catalogue, called from scripts:
// math, headers, fields, proceedings (users, positions, contractors and the
// window's commands) and utilities.
#include "framework/widgets/editorbinding.h"
#include "scripthosttests.h"
#include "shell/core/helpers/texthelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using arvena::test::evaluate;
using arvena::test::FrameworkFixture;
using arvena::test::runScript;
using arvena::test::ScriptTestWindow;

namespace {

// Positions and their holders: "Kierownik" held by two users, "Księgowa" by
// one (whose name has a quote), "Pusty" by nobody, and a group that is no
// position. Placeholders of the expected texts name their ids.
struct Staff : test::Placeholders {
    // Users and roles are inserted before the assignments because each assignment stores their
    // ids, which the inserts return into `ids`. No key is the beginning of another key, so
    // `resolve` gives the same text in whatever order the hash yields its entries; a new key has
    // to keep that.
    explicit Staff(FrameworkFixture &f)
    {
        ids[QStringLiteral("%anna")] = f.userId;
        ids[QStringLiteral("%szef")] = f.adminId;
        // Ewa's own row names anna as substitute, which is what GetUserSubstitute(%ewa) is
        // expected to give; the substitute stored with an assignment is a separate value. The name
        // is stored through QuotText, while the rows of people_data look it up and read it back as
        // plain text.
        ids[QStringLiteral("%ewa")] =
            f.insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, sys_user, zastepca_id) "
                                    "values ('ewa', ?, 0, ?) returning id"),
                     {QuotText(QStringLiteral("Ewa O'Brien")), f.userId});
        // The icon separates the two kinds of role: with 0 the role is a position that GetRoleId
        // finds, with 1 it is a group, for which GetRoleId('Grupa') must give 0.
        const auto role = [&f](const QString &name, int icon) {
            return f.insert(QStringLiteral("insert into roles (name, icon, sys_user) values (?, ?, 0) returning id"),
                            {name, icon});
        };
        ids[QStringLiteral("%kier")] = role(QStringLiteral("Kierownik"), 0);
        ids[QStringLiteral("%ksieg")] = role(QStringLiteral("Księgowa"), 0);
        ids[QStringLiteral("%pusty")] = role(QStringLiteral("Pusty"), 0);
        ids[QStringLiteral("%grupa")] = role(QStringLiteral("Grupa"), 1);
        const auto assign = [&f](int roleId, int user, QVariant manager, QVariant substitute) {
            f.exec(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id, "
                                  "stanowisko_przelozonego_id, zastepca_id, sys_user) values (?, ?, ?, ?, 0)"),
                   {roleId, user, manager, substitute});
        };
        // A QVariant holding nullptr counts as null and is bound as SQL NULL. An integer 0 here
        // would be stored as an id instead.
        const QVariant none = QVariant::fromValue(nullptr);
        // Kierownik has two assignments and only the first carries a substitute, so
        // GetSubstituteFromRole(%kier) has to give 0 although one substitute exists. Neither has a
        // manager, which is the "no manager" case.
        assign(ids[QStringLiteral("%kier")], f.userId, none, f.adminId);
        assign(ids[QStringLiteral("%kier")], f.adminId, none, none);
        // The only assignment of Księgowa fills every column, so each lookup through this position
        // has one answer: the user is ewa, the manager's position is Kierownik and the substitute
        // is anna.
        assign(ids[QStringLiteral("%ksieg")], ids[QStringLiteral("%ewa")], ids[QStringLiteral("%kier")], f.userId);
        f.exec(QStringLiteral("insert into kontrahenci (nazwa, numer, sys_user) values (?, 'K/1', 0)"),
               {QuotText(QStringLiteral("Firma \"Alfa\""))});
    }
};

} // namespace

// QTest calls the private slots in order and runs a slot once for each row of the slot with the
// same name plus "_data". Every test body builds its own fixture and window, so a hidden header or
// a changed list never reaches the next row. The fixture is declared before the window and
// therefore outlives it.
class TestScriptFunctions : public QObject {
    Q_OBJECT
private slots:
    // Header and field rows of the grid, found by caption and internal name.
    void gridRows_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // The window gives the grid the caption "HEADER_C:Dodatkowe"; scripts name only the part
        // after the prefix, and letter case does not matter. The header has not been touched yet,
        // so the row also fixes the starting state as closed.
        QTest::newRow("closed at first") << "ErrorMessage := VarToStr(GetHeaderExpanded('dodatkowe'))"
                                         << "False";
        QTest::newRow("expand") << "SetHeaderExpanded('Dodatkowe', True); "
                                   "ErrorMessage := VarToStr(GetHeaderExpanded('Dodatkowe'))"
                                << "True";
        QTest::newRow("hide header") << "SetHeaderVisible('DODATKOWE', False); "
                                        "ErrorMessage := VarToStr(GetHeaderVisible('Dodatkowe'))"
                                     << "False";
        // The call aims at a caption that no row has, then reads the header that does exist. True
        // shows that an unknown name is ignored without an error and does not fall on another
        // header.
        QTest::newRow("no such header") << "SetHeaderVisible('Brak', False); "
                                           "ErrorMessage := VarToStr(GetHeaderVisible('Dodatkowe'))"
                                        << "True";
        QTest::newRow("visible") << "ErrorMessage := VarToStr(GetFieldVisible('ftext'))"
                                 << "True";
        QTest::newRow("hide") << "SetFieldVisible('fText', False); ErrorMessage := VarToStr(GetFieldVisible('fText'))"
                              << "False";
        QTest::newRow("editable") << "ErrorMessage := VarToStr(GetFieldEditable('fLink'))"
                                  << "True";
        QTest::newRow("read-only") << "SetFieldEditable('fLink', False); "
                                      "ErrorMessage := VarToStr(GetFieldEditable('fLink'))"
                                   << "False";
        // Nothing has written a required flag for fNum at this point, so the row fixes the
        // default.
        QTest::newRow("required never set") << "ErrorMessage := VarToStr(GetFieldRequired('fNum'))"
                                            << "False";
        QTest::newRow("required") << "SetFieldRequired('fNum', True); "
                                     "ErrorMessage := VarToStr(GetFieldRequired('fNum'))"
                                  << "True";
        QTest::newRow("field under a header") << "SetFieldVisible('fUnder', False); "
                                                 "ErrorMessage := VarToStr(GetFieldVisible('fUnder'))"
                                              << "False";
        QTest::newRow("field without internal name")
            << "SetFieldVisible('', False); ErrorMessage := VarToStr(GetFieldVisible('fText'))"
            << "True";
    }
    void gridRows()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow w;
        // The final semicolon is added here, so a row holds one or more statements without it. The
        // value compared is what the script left in ErrorMessage.
        QCOMPARE(runScript(f, w, QStringLiteral("begin %1; end.").arg(script)), expected);
    }

    void requiredReachesTheSaveCheck()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        runScript(f, w, QStringLiteral("begin SetFieldRequired('fText', True); end."));
        // The flag is stored under the column name, not the internal name: fText is the first
        // field, so its key is cln_t1. The default passed is false, so the check fails if the
        // script wrote nothing.
        QVERIFY(w.grid.extData().ReadBool(QStringLiteral("Required"), w.column(QStringLiteral("fText")), false));
        // The same save check must fail while fText is empty and pass once it is filled. No other
        // field is filled in between, so the result depends on fText alone.
        QVERIFY(!w.grid.CheckAddFieldsFilled(true, QStringLiteral("Dokument")));
        w.setValue(QStringLiteral("fText"), QStringLiteral("jest"));
        QVERIFY(w.grid.CheckAddFieldsFilled(true, QStringLiteral("Dokument")));
    }

    void listItems_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("editable");
        // The text is split at semicolons and empty parts are kept, so 'x;;y' gives three items.
        // The "a" and "b" of the other rows come from the field options "a;b" that the window
        // sets.
        QTest::newRow("items") << "SetListItems('fList', 'x;;y')" << QStringList{"x", "", "y"} << true;
        QTest::newRow("fixed") << "SetListFixed('fList', True)" << QStringList{"a", "b"} << false;
        QTest::newRow("free again") << "SetListFixed('fList', True); SetListFixed('fList', False)"
                                    << QStringList{"a", "b"} << true;
        // The test body reads fList in every row. Here that shows that a call aimed at a text
        // field leaves no message and does not change the list next to it.
        QTest::newRow("not a list") << "SetListItems('fText', 'x;y')" << QStringList{"a", "b"} << true;
        QTest::newRow("range not resolved") << "RefreshListItems('fList')" << QStringList{"a", "b"} << true;
    }
    void listItems()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, items);
        QFETCH(bool, editable);
        FrameworkFixture f;
        ScriptTestWindow w;
        QCOMPARE(runScript(f, w, QStringLiteral("begin %1; end.").arg(script)), QString());
        // The binding is looked up by column and returns a general widget. The cast gives null
        // when the field's editor is no combo box, so it is checked before the items are read.
        auto *list = qobject_cast<QComboBox *>(w.grid.fieldBinding(w.column(QStringLiteral("fList")))->widget());
        QVERIFY(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(list->isEditable(), editable);
    }

    // A read-only button editor stops its buttons; editable again, they work.
    void pickerEditableAgain()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        // The picker's text editor and its buttons share one parent, so the search for the button
        // starts there. Its object name is the column plus "_clear"; fPick is the third field,
        // which makes it cln_x3_clear.
        QWidget *cell = w.grid.fieldBinding(w.column(QStringLiteral("fPick")))->widget()->parentWidget();
        auto *clear = cell->findChild<QToolButton *>(w.column(QStringLiteral("fPick")) + QStringLiteral("_clear"));
        QVERIFY(clear);
        runScript(f, w, QStringLiteral("begin SetFieldEditable('fPick', False); end."));
        QVERIFY(!clear->isEnabled());
        QCOMPARE(evaluate(f, w, QStringLiteral("GetFieldEditable('fPick')")), QStringLiteral("False"));
        runScript(f, w, QStringLiteral("begin SetFieldEditable('fPick', True); end."));
        QVERIFY(clear->isEnabled());
        // The line edit stays read-only even when the field is editable, so its read-only state
        // says nothing about the field. That is why the test judges editability by the clear
        // button and by GetFieldEditable.
        auto *text = qobject_cast<QLineEdit *>(w.grid.fieldBinding(w.column(QStringLiteral("fPick")))->widget());
        QVERIFY(text && text->isReadOnly()); // the picker's text still comes from the picker only
    }

    void uniqueField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The stored value is "Alfa" without blanks, so the expected False also requires that
        // blanks around the window's value are ignored.
        QTest::newRow("taken by another document") << "fText"
                                                   << " Alfa "
                                                   << "False";
        // "Beta" does stand in the table, but in the row marked with sys_deleted = 'yes'. Deleted
        // rows do not take a value.
        QTest::newRow("free") << "fText"
                              << "Beta"
                              << "True";
        QTest::newRow("own row does not count") << "fText"
                                                << "Własny"
                                                << "True";
        // Row 'a' already holds 7 in this column, yet the answer is True: a number field is
        // reported as unique without regard to the stored values.
        QTest::newRow("number fields are not checked") << "fNum"
                                                       << "7"
                                                       << "True";
    }
    void uniqueField()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow w;
        // These names must match the ones the window derives from type and position: fText is
        // field 1 of type T, giving cln_t1, and fNum is field 5 of type N, giving cln_n5.
        // Reordering the window's fields means changing them here. PostgreSQL lets only the owner
        // alter a table, hence the separate call.
        f.execAsOwner(QStringLiteral("alter table dbo.dokumenty add column cln_t1 varchar(50), "
                                     "add column cln_n5 integer"));
        f.exec(QStringLiteral("insert into dokumenty (nazwa, cln_t1, cln_n5, sys_user) values ('a', 'Alfa', 7, 0)"));
        f.exec(QStringLiteral("insert into dokumenty (nazwa, cln_t1, sys_user, sys_deleted) "
                              "values ('b', 'Beta', 0, 'yes')"));
        // The window's record id is set to this row, so the "Własny" it finds is its own value and
        // not a duplicate.
        w.recordId = f.insert(
            QStringLiteral("insert into dokumenty (nazwa, cln_t1, sys_user) values ('c', 'Własny', 0) returning id"));
        w.setValue(field, field == QLatin1String("fNum") ? QVariant(value.toInt()) : QVariant(value));
        QCOMPARE(evaluate(f, w, QStringLiteral("CheckIsFieldUnique('%1')").arg(field)), expected);
    }

    void people_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // Positions come back as negative ids and users as positive ones, so one number can stand
        // for either: if %kier is 5, the answer is -5. As an argument a position is accepted with
        // both signs, as the rows with %kier and -%kier show.
        QTest::newRow("role id") << "GetRoleId(' Kierownik ')"
                                 << "-%kier";
        QTest::newRow("role unknown") << "GetRoleId('Brak')"
                                      << "0";
        // A blank name gives Null, whereas a name that is given but not found gives 0. The user
        // lookups below follow the same rule.
        QTest::newRow("role blank") << "GetRoleId('  ')"
                                    << "Null";
        QTest::newRow("a group is no position") << "GetRoleId('Grupa')"
                                                << "0";
        // The doubled quote is how a Pascal string literal writes a single one, so the function
        // receives Ewa O'Brien.
        QTest::newRow("user by name with a quote") << "GetUserFromName('Ewa O''Brien')"
                                                   << "%ewa";
        QTest::newRow("user by name blank") << "GetUserFromName('')"
                                            << "Null";
        QTest::newRow("user by login") << "GetUserFromLogin('anna')"
                                       << "%anna";
        QTest::newRow("user unknown") << "GetUserFromLogin('nikt')"
                                      << "0";
        QTest::newRow("name is plain text") << "GetNameOfUser(%ewa)"
                                            << "Ewa O'Brien";
        QTest::newRow("login") << "GetLoginOfUser(%szef)"
                               << "szef";
        QTest::newRow("name of nobody") << "GetNameOfUser(999999)"
                                        << "";
        QTest::newRow("substitute") << "GetUserSubstitute(%ewa)"
                                    << "%anna";
        QTest::newRow("two users") << "GetNumberOfUsersFromRole(%kier)"
                                   << "2";
        QTest::newRow("user ids") << "GetUsersFromRole(-%kier)"
                                  << "%anna;%szef";
        QTest::newRow("names in name order") << "GetNamesOfUsersFromRole(%kier)"
                                             << "Jan anna;Jan szef";
        QTest::newRow("logins") << "GetLoginsOfUsersFromRole(%ksieg)"
                                << "ewa";
        // The answer depends on the number of holders: two for Kierownik give back the position
        // itself as a negative id, one for Księgowa gives that user, and none for Pusty gives 0.
        QTest::newRow("held by two: the position") << "GetUserFromRole(%kier)"
                                                   << "-%kier";
        QTest::newRow("held by one: the user") << "GetUserFromRole(-%ksieg)"
                                               << "%ewa";
        QTest::newRow("held by nobody") << "GetUserFromRole(%pusty)"
                                        << "0";
        QTest::newRow("position by mask") << "GetUserRole(%ewa, 'Księg*')"
                                          << "-%ksieg";
        QTest::newRow("mask matches no held position") << "GetUserRole(%anna, 'Księg*')"
                                                       << "0";
        // The wildcard of a mask is the asterisk. In an SQL LIKE a lone percent sign would match
        // every name, so 0 shows that it is taken literally. The placeholder replacement leaves it
        // alone too, because no key is just "%".
        QTest::newRow("a mask's percent is literal") << "GetUserRole(%ewa, '%')"
                                                     << "0";
        QTest::newRow("manager") << "GetManagerRoleFromRole(%ksieg)"
                                 << "-%kier";
        QTest::newRow("no manager") << "GetManagerRoleFromRole(%kier)"
                                    << "0";
        QTest::newRow("substitute of one assignment") << "GetSubstituteFromRole(%ksieg)"
                                                      << "%anna";
        QTest::newRow("two assignments: none") << "GetSubstituteFromRole(%kier)"
                                               << "0";
        QTest::newRow("contractor name is plain text") << "GetCustomerName(' K/1 ')"
                                                       << "Firma \"Alfa\"";
        QTest::newRow("contractor unknown") << "GetCustomerName('K/2')"
                                            << "";
    }
    void people()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        const Staff staff(f);
        ScriptTestWindow w;
        // Both texts are resolved, since the ids exist only after `staff` has inserted its rows.
        QCOMPARE(evaluate(f, w, staff.resolve(expression)), staff.resolve(expected));
    }

    void windowCommands_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        // The window records a command as its name and three parameters joined by bars. Parameters
        // that the script function does not pass are empty, so one argument gives
        // "ENABLESTAGES|akceptacja||".
        QTest::newRow("stages") << "EnableStages('akceptacja')" << QVariant() << "ENABLESTAGES|akceptacja||"
                                << "";
        QTest::newRow("change action") << "ChangeAction(3, 'Zatwierdź', -4)" << QVariant()
                                       << "CHANGEACTION|3|Zatwierdź|-4"
                                       << "";
        QTest::newRow("getter answered") << "ErrorMessage := GetExtStatus" << QVariant(QStringLiteral("w toku"))
                                         << "GETEXTSTATUS|||"
                                         << "w toku";
        // The window answers with an invalid QVariant, which the script must see as Null.
        // VarIsNull turns that into True, so the row can tell it from an empty text.
        QTest::newRow("getter unanswered is Null")
            << "ErrorMessage := VarToStr(VarIsNull(GetStageId('etap')))" << QVariant() << "GETSTAGEID|etap||"
            << "True";
        QTest::newRow("contractors") << "DeleteCustomersFromDocument" << QVariant() << "DELETECUSTOMERSFROMDOCUMENT|||"
                                     << "";
    }
    void windowCommands()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, answer);
        QFETCH(QString, action);
        QFETCH(QString, result);
        FrameworkFixture f;
        ScriptTestWindow w;
        w.actionResult = answer;
        QCOMPARE(runScript(f, w, QStringLiteral("begin %1; end.").arg(script)), result);
        // The whole list is compared, so the script must have caused exactly one action, with no
        // repeated or additional call.
        QCOMPARE(w.actions, QStringList{action});
    }

    // Math and utility functions, as expressions.
    void expressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // Halves move away from zero: -2.5 gives -3. Rounding halves to the even neighbour would
        // give -2, and 2 instead of 3 in the next row.
        QTest::newRow("half away from zero, negative") << "CurrencyRound(-2.5, 0)"
                                                       << "-3";
        QTest::newRow("half away from zero") << "CurrencyRound(2.5, 0)"
                                             << "3";
        // Negative digits round to the left of the decimal point: -2 means hundreds, so 1234.5
        // becomes 1200.
        QTest::newRow("negative digits") << "CurrencyRound(1234.5, -2)"
                                         << "1200";
        // 10.125 has an exact binary form, so this is a true half and must go up. The text of a
        // number uses a decimal comma.
        QTest::newRow("two digits") << "CurrencyRound(10.125, 2)"
                                    << "10,13";
        QTest::newRow("power") << "IntPower(2, 10)"
                               << "1024";
        QTest::newRow("negative power") << "IntPower(2, -2)"
                                        << "0,25";
        QTest::newRow("zero power") << "IntPower(7.5, 0)"
                                    << "1";
        QTest::newRow("replace") << "StringReplace('a-b-a', 'a', 'x')"
                                 << "x-b-x";
        QTest::newRow("replace keeps case") << "StringReplace('a-A', 'A', 'x')"
                                            << "a-x";
        QTest::newRow("replace nothing") << "StringReplace('abc', '', 'x')"
                                         << "abc";
        // The C++ literal doubles the backslashes; the script sees C:\dir\plik.txt. Backslashes
        // have to work as separators as well as slashes.
        QTest::newRow("file name of a Windows path") << "ExtractFileName('C:\\dir\\plik.txt')"
                                                     << "plik.txt";
        QTest::newRow("file name") << "ExtractFileName(' /tmp/a/plik.tar.gz ')"
                                   << "plik.tar.gz";
        QTest::newRow("extension") << "ExtractFileExt('/tmp/plik.tar.gz')"
                                   << ".gz";
        // Only a dot in the last part of the path starts an extension, so the one in the folder
        // name a.b does not count.
        QTest::newRow("no extension") << "ExtractFileExt('/tmp/a.b/plik')"
                                      << "";
        QTest::newRow("year") << "GetYear(EncodeDate(2026, 3, 4))"
                              << "2026";
        QTest::newRow("month") << "GetMonth(EncodeDate(2026, 3, 4))"
                               << "3";
        QTest::newRow("day") << "GetDay(EncodeDate(2026, 3, 4))"
                             << "4";
        QTest::newRow("blank file does not exist") << "FileExists('  ')"
                                                   << "False";
        QTest::newRow("blank file is not deleted") << "DeleteFile('')"
                                                   << "False";
        QTest::newRow("size of a missing file") << "GetFileSize('/nonexistent/plik')"
                                                << "-1";
        // A GUID has 32 hexadecimal digits; the length leaves no room for dashes or braces.
        QTest::newRow("GUID") << "Length(GetGUID)"
                              << "32";
        QTest::newRow("server date") << "GetDate = Date"
                                     << "True";
        // Pascal date-times count in days, so 1 / 24 is one hour. The two clocks are read one
        // after the other and need only agree within that margin.
        QTest::newRow("server time") << "Abs(GetDateTime - Now) < 1 / 24"
                                     << "True";
        // Copy counts from 1, so starting at Length - 15 and taking 16 characters gives the end of
        // the path. The expected text is 16 characters long, including the closing slash.
        QTest::newRow("temp folder") << "Copy(GetTempFilePath('', ''), Length(GetTempFilePath('', '')) - 15, 16)"
                                     << "Vantorel/Arvena/";
        QTest::newRow("extension with or without dot")
            << "GetTempFilePath('raport', '.pdf') = GetTempFilePath('raport', 'pdf')"
            << "True";
        QTest::newRow("name alone") << "ExtractFileName(GetTempFilePath('raport', ''))"
                                    << "raport";
        // The extension ".xlsx" takes 5 of the 37 characters. The other 32 are a generated name,
        // as long as the text GetGUID gives.
        QTest::newRow("extension alone") << "Length(ExtractFileName(GetTempFilePath('', 'xlsx')))"
                                         << "37";
        QTest::newRow("cache folder") << "Pos('Vantorel/Arvena/Cache/', GetCacheFilePath('a', 'b')) > 0"
                                      << "True";
        QTest::newRow("parameters") << "ParamCount >= 0"
                                    << "True";
    }
    void expressions()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow w;
        QCOMPARE(evaluate(f, w, expression), expected);
    }

    // Files and folders of the workstation, and a taken name made free.
    void filesOfTheWorkstation()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        // Neither "a" nor "b" exists yet, so the call has to create both levels.
        QCOMPARE(evaluate(f, w, QStringLiteral("ForceDirectories('%1')").arg(folder)), QStringLiteral("True"));
        QVERIFY(QDir(folder).exists());
        const QString file = folder + QStringLiteral("/x.txt");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("12345");
        // Closing writes out the buffered bytes; before that GetFileSize could report less than 5.
        out.close();
        QCOMPARE(evaluate(f, w, QStringLiteral("FileExists('%1')").arg(file)), QStringLiteral("True"));
        QCOMPARE(evaluate(f, w, QStringLiteral("GetFileSize('%1')").arg(file)), QStringLiteral("5"));
        QCOMPARE(evaluate(f, w, QStringLiteral("DeleteFile('%1')").arg(file)), QStringLiteral("True"));
        QVERIFY(!QFile::exists(file));

        // The function only picks a path. The name becomes taken when the file is created below,
        // and the second call must then put [1] before the extension.
        const QString taken = evaluate(f, w, QStringLiteral("GetTempFilePath('zajety', 'txt')"));
        QFile first(taken);
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.close();
        QCOMPARE(QFileInfo(evaluate(f, w, QStringLiteral("GetTempFilePath('zajety', 'txt')"))).fileName(),
                 QStringLiteral("zajety[1].txt"));
        // This file lies in the folder the script function chose, not under `dir`, so it is not
        // removed with the temporary folder and would keep the name taken.
        QFile::remove(taken);
    }

    // ShellExecute answers what happened: a file of the workstation opens
    // only from a private copy that cannot run, and never a program or a
    // script whatever its name; other names only as web or e-mail addresses.
    void shellExecute_data()
    {
        QTest::addColumn<QString>("name"); // a file of the fixture, or an address
        // Empty content means that no file is made and the name is passed on as it stands. The
        // content "program" is a marker for a copy of a real executable.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("desktopTakes");
        QTest::addColumn<bool>("opened");
        QTest::newRow("document") << "umowa.txt" << QByteArray("Umowa nr 1") << true << true;
        // The file itself is acceptable and reaches the desktop, which declines it. The script
        // gets False, but the test body still expects one recorded URL, unlike the rows refused
        // before the desktop is asked.
        QTest::newRow("desktop refuses it") << "umowa.txt" << QByteArray("Umowa nr 1") << false << false;
        QTest::newRow("leading dash in the name") << "-umowa.txt" << QByteArray("Umowa") << true << true;
        QTest::newRow("shell script") << "run.sh" << QByteArray("echo x\n") << true << false;
        QTest::newRow("script behind a document's name") << "notatka.txt" << QByteArray("#!/bin/sh\necho x\n")
                                                         << true << false;
        QTest::newRow("desktop entry") << "start.desktop"
                                       << QByteArray("[Desktop Entry]\nType=Application\nExec=xterm\n") << true
                                       << false;
        QTest::newRow("program behind a document's name") << "raport.pdf" << QByteArray("program") << true << false;
        QTest::newRow("type outside the document and image types") << "dane.xml" << QByteArray("<a/>") << true
                                                                    << false;
        QTest::newRow("missing file") << "/nonexistent/umowa.txt" << QByteArray() << true << false;
        QTest::newRow("folder") << "/tmp" << QByteArray() << true << false;
        QTest::newRow("web address") << "https://example.com/a" << QByteArray() << true << true;
        QTest::newRow("e-mail address") << "mailto:biuro@example.com" << QByteArray() << true << true;
        QTest::newRow("other address") << "javascript:alert(1)" << QByteArray() << true << false;
        QTest::newRow("blank") << "  " << QByteArray() << true << false;
    }
    void shellExecute()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, desktopTakes);
        QFETCH(bool, opened);
        FrameworkFixture f;
        ScriptTestWindow w;
        QTemporaryDir dir;
        QString target = name;
        if (!content.isEmpty()) {
            target = dir.filePath(name);
            // QFile::copy does not overwrite, so this branch must run while the target does not
            // exist yet.
            if (content == "program")
                QVERIFY(QFile::copy(QStringLiteral("/bin/true"), target));
            QFile file(target);
            if (content != "program") {
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
                file.close();
            }
            // Every created file is made executable, the plain documents too. The permission check
            // on the copy at the end therefore proves that the bit was dropped, not merely absent
            // from the start.
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        // The desktop's answer has to be set before the script runs, because ShellExecute returns
        // it.
        f.answerer.setOpenResult(desktopTakes);
        QCOMPARE(evaluate(f, w, QStringLiteral("ShellExecute('%1')").arg(target)),
                 opened ? QStringLiteral("True") : QStringLiteral("False"));
        const QList<QUrl> urls = f.answerer.openedUrls();
        if (content.isEmpty()) {
            // An accepted address must reach the desktop unchanged and once; a refused one must
            // not reach it at all.
            QCOMPARE(urls, opened ? QList<QUrl>{QUrl(name)} : QList<QUrl>{});
            return;
        }
        // This condition picks out the rows whose file is refused before the desktop is asked. It
        // works because the files that do get through are all .txt files without "#!"; a new row
        // with, say, a PDF that should open would need it changed.
        if (content.startsWith("#!") || !name.endsWith(".txt")) {
            QVERIFY(urls.isEmpty());
            return;
        }
        // The desktop gets a private, non-executable copy, never the file.
        QCOMPARE(urls.size(), 1);
        const QFileInfo copy(urls.first().toLocalFile());
        QVERIFY(copy.absoluteFilePath() != QFileInfo(target).absoluteFilePath());
        // A program can take a name that begins with a dash for an option, so the copy of
        // "-umowa.txt" is called "_umowa.txt". Other names are kept.
        QCOMPARE(copy.fileName(), name.startsWith('-') ? "_" + name.mid(1) : name);
        // Qt reports the current user's rights in separate User flags beside the Owner ones, so
        // those are masked out first. What remains must be read and write for the owner, with
        // nothing for group or others and no execute bit.
        QCOMPARE(copy.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The folder of the copy is closed to other users as well. Its execute bit is expected,
        // since on a folder it is the right to enter.
        QCOMPARE(QFileInfo(copy.path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile read(copy.filePath());
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), content);
    }
};

// The macro supplies main with the application object that the grid's widgets need. The class is
// declared in this source file, so its moc output is included after it.
QTEST_MAIN(TestScriptFunctions)
#include "tst_scriptfunctions.moc"
