// The record-data and file families of the script catalogue, called from
// scripts on the real database: fields of documents, contractors and users
// by name, administrators' SQL, and stored files by their identifiers.
#include "framework/core/editlock.h"
#include "scripthosttests.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/keyprofiles.h"
#include "storage/ini/meminifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace arvena;
using arvena::test::evaluate;
using arvena::test::FrameworkFixture;
using arvena::test::runScript;
using arvena::test::ScriptTestWindow;

namespace {

// A document type with one additional field, a document of it, a contractor
// and the names scripts use for them; "%doc", "%other", "%customer" and
// "%anna" stand for their ids in the tables.
struct Records : test::Placeholders {
    // The order of the steps matters: the columns must exist before rows fill them, the type and
    // field ids are needed for the link between them, and the annex needs the id of the first
    // document.
    explicit Records(FrameworkFixture &f)
    {
        // Adding columns takes the owner's rights; the user's own connection may not change the
        // schema, as sqlExecuteReportsErrors shows.
        f.execAsOwner(QStringLiteral("alter table dbo.dokumenty add column cln_t90 varchar(50); "
                                     "alter table dbo.kontrahenci add column cln_c91 dbo.yes_no"));
        const int type = f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, sys_user) values ('Umowa', 0) "
                                                 "returning id"));
        // The system name is left empty, so scripts reach this field by its display name in lower
        // case with an underscore for the blank: 'Numer umowy' becomes numer_umowy.
        const int field = f.insert(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, "
                                                  "field_name, field_type, sys_user) values ('Numer umowy', '', "
                                                  "'dokumenty', 'cln_t90', 'T', 0) returning id"));
        // The field belongs to documents of this type through this link. The second document gets
        // no type, which is why the same field name reads as Null there.
        f.exec(QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, sys_user) "
                              "values (?, ?, 0)"),
               {type, field});
        // This field has a system name that differs from its display name, and scripts find it by
        // the system name: 'Klient VIP' becomes klient_vip, not vip.
        f.exec(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_name, field_type, "
                              "sys_user) values ('VIP', 'Klient VIP', 'kontrahenci', 'cln_c91', 'C', 0)"));
        // QuotText encodes the double quotes as the application stores them, so the tests can tell
        // whether a name comes back in its stored form or decoded.
        ids[QStringLiteral("%doc")] = f.insert(
            QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, sygnatura, typ_dokumentu_id, cln_t90, "
                           "sys_user) values (?, 'RN/1', 'SYG-1', ?, 'U-7', 0) returning id"),
            {QuotText(QStringLiteral("Umowa \"najmu\"")), type});
        // The annex shares the number RN/1 with its parent document and differs by annex number 2.
        // Scripts see the two joined as 'RN/1 - 2', so a lookup by number has to use both parts.
        ids[QStringLiteral("%other")] =
            f.insert(QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, aneks_do_id, nr_aneksu, sys_user) "
                                    "values ('Aneks', 'RN/1', ?, 2, 0) returning id"),
                     {ids[QStringLiteral("%doc")]});
        ids[QStringLiteral("%customer")] =
            f.insert(QStringLiteral("insert into kontrahenci (nazwa, numer, miasto, cln_c91, sys_user) values "
                                    "('Alfa', 'K/1', 'Gdańsk', 'yes', 0) returning id"));
        ids[QStringLiteral("%anna")] = f.userId;
        // Known starting values for the user's notes and active flag, so that both reading and
        // overwriting them can be checked.
        f.exec(QStringLiteral("update uzytkownicy set uwagi = 'stare', aktywny = 'yes' where id = ?"), {f.userId});
    }
};

// The profiles come from settings in memory, so no configuration file is needed. In this class the
// files test is the one that hands them to the script host.
std::shared_ptr<const KeyProfiles> keyProfiles()
{
    TMemIniFile ini;
    ini.SetStrings({QStringLiteral("[Database]"), QStringLiteral("BinaryDataPassword=klucz-testowy")});
    return std::make_shared<KeyProfiles>(ini);
}

} // namespace

class TestScriptRecords : public QObject {
    Q_OBJECT
private slots:
    void readFields_data()
    {
        // Both columns go through resolve, so an expected value can itself be a placeholder: the
        // lookup by number expects %customer, which becomes the id given to that row in this run.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // The field name is matched without regard to case or to blanks around it. The value is
        // not decoded, so the quotes come back as character entities.
        QTest::newRow("document name as stored") << "GetDocumentData(%doc, ' Document@Name ')"
                                                 << "Umowa &#34;najmu&#34;";
        QTest::newRow("document number") << "GetDocumentData(%other, 'document@number')"
                                         << "RN/1 - 2";
        QTest::newRow("document additional field") << "GetDocumentData(%doc, 'numer_umowy')"
                                                   << "U-7";
        // The second document has no type and so no such field. The answer is Null, the same as
        // for a missing id or an unknown name, and not an error.
        QTest::newRow("field of another type") << "GetDocumentData(%other, 'numer_umowy')"
                                               << "Null";
        QTest::newRow("no id") << "GetDocumentData(0, 'document@name')"
                               << "Null";
        QTest::newRow("blank name") << "GetDocumentData(%doc, '  ')"
                                    << "Null";
        QTest::newRow("unknown name") << "GetDocumentData(%doc, 'document@nic')"
                                      << "Null";
        QTest::newRow("contractor city") << "GetCustomerData(%customer, 'customer@city')"
                                         << "Gdańsk";
        // A check field is stored as yes or no, but a script gets a Boolean, hence True and not
        // the stored text.
        QTest::newRow("contractor check field") << "GetCustomerData(%customer, 'klient_vip')"
                                                << "True";
        QTest::newRow("user active") << "GetUserData(%anna, 'user@active')"
                                     << "True";
        QTest::newRow("user notes") << "GetUserData(%anna, 'user@notes')"
                                    << "stare";
        // Blanks around the number are ignored in the lookup.
        QTest::newRow("contractor by number") << "GetCustomerIdFromNumber(' K/1 ')"
                                              << "%customer";
        // The full number picks the annex, although its parent document holds the same RN/1 in its
        // own number column.
        QTest::newRow("document by number") << "GetDocumentIdFromNumber('RN/1 - 2')"
                                            << "%other";
        QTest::newRow("document by signature") << "GetDocumentIdFromSignature('SYG-1')"
                                               << "%doc";
        // A failed lookup answers 0 and not Null, so a script can compare the result as an
        // integer.
        QTest::newRow("document by unknown signature") << "GetDocumentIdFromSignature('X')"
                                                       << "0";
        // The name in braces stands for a table; here {customers} is replaced by kontrahenci
        // before the statement runs.
        QTest::newRow("SQL value") << "SQLGetValue('select nazwa from {customers} where id = %customer')"
                                   << "Alfa";
        QTest::newRow("SQL value of nothing") << "SQLGetValue('select 1 where false')"
                                              << "Null";
        QTest::newRow("blank SQL") << "SQLGetValue('  ')"
                                   << "Null";
        // A failing statement gives the same Null as one that finds no row, so from the value
        // alone a script cannot tell the two apart.
        QTest::newRow("SQL error") << "SQLGetValue('select from nowhere')"
                                   << "Null";
    }
    void readFields()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        // The rows have to exist before either text is resolved, since the placeholders take their
        // ids from this object.
        const Records r(f);
        ScriptTestWindow w;
        QCOMPARE(evaluate(f, w, r.resolve(expression)), r.resolve(expected));
    }

    // The document open in the running window: its editors' unsaved values,
    // and its grid for additional fields.
    void openDocumentIsReadFromTheWindow()
    {
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        // This makes the first document the open one; without it the reads below would go to the
        // database.
        w.documentId = r.ids[QStringLiteral("%doc")];
        // Editors are keyed by the column name, nazwa, while the script asks for document@name, so
        // the read has to map one to the other.
        w.editors.insert(QStringLiteral("nazwa"), QStringLiteral("Nie zapisana"));
        w.setValue(QStringLiteral("fText"), QStringLiteral("z okna"));
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentData(%doc, 'document@name')"))),
                 QStringLiteral("Nie zapisana"));
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentData(%doc, 'ftext')"))), QStringLiteral("z okna"));
        // The database holds U-7 for this field, but the window's grid has no such row. For the
        // open document the grid decides, so the answer is Null.
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentData(%doc, 'numer_umowy')"))),
                 QStringLiteral("Null"));
        // A document other than the open one is still read from the database, even while the
        // window has an editor for the same column.
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentData(%other, 'document@name')"))),
                 QStringLiteral("Aneks"));
    }

    void writeFields_data()
    {
        // The query reads the column back from the database after the statement, so an ignored
        // write shows as the old value and a stored one as the new.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("document name") << "SetDocumentData(%doc, 'document@name', 'Nowa')"
                                       << "select nazwa from dokumenty where id = %doc"
                                       << "Nowa";
        // A write to a read-only name is dropped silently: the column keeps RN/1, and writeFields
        // also requires that the script ends without a message.
        QTest::newRow("document number is read-only") << "SetDocumentData(%doc, 'document@number', 'X')"
                                                      << "select nr_rejestracyjny from dokumenty where id = %doc"
                                                      << "RN/1";
        QTest::newRow("document additional field") << "SetDocumentData(%doc, 'numer_umowy', 'U-8')"
                                                   << "select cln_t90 from dokumenty where id = %doc"
                                                   << "U-8";
        QTest::newRow("contractor city") << "SetCustomerData(%customer, 'customer@city', 'Sopot')"
                                         << "select miasto from kontrahenci where id = %customer"
                                         << "Sopot";
        QTest::newRow("contractor number is read-only") << "SetCustomerData(%customer, 'customer@number', 'K/9')"
                                                        << "select numer from kontrahenci where id = %customer"
                                                        << "K/1";
        // The Boolean is turned back into the stored form, so False becomes no.
        QTest::newRow("contractor check field") << "SetCustomerData(%customer, 'klient_vip', False)"
                                                << "select cln_c91 from kontrahenci where id = %customer"
                                                << "no";
        QTest::newRow("user notes") << "SetUserData(%anna, 'user@notes', 'nowe')"
                                    << "select uwagi from uzytkownicy where id = %anna"
                                    << "nowe";
        QTest::newRow("user name is read-only") << "SetUserData(%anna, 'user@name', 'Ktoś')"
                                                << "select imie_nazwisko from uzytkownicy where id = %anna"
                                                << "Jan anna";
        // An unknown name touches nothing; the city stands in as a column that must keep its first
        // value.
        QTest::newRow("unknown name") << "SetCustomerData(%customer, 'nic', 'x')"
                                      << "select miasto from kontrahenci where id = %customer"
                                      << "Gdańsk";
        // SQLExecute returns its error text, so assigning it to ErrorMessage makes a failed update
        // visible in the script's answer. The doubled quotes give the statement a quoted 'PL'.
        QTest::newRow("SQL statement") << "ErrorMessage := SQLExecute('update {customers} set kraj = ''PL''')"
                                       << "select kraj from kontrahenci where id = %customer"
                                       << "PL";
    }
    void writeFields()
    {
        QFETCH(QString, statement);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        // The statement is put into the frame first and resolved after that, so its placeholders
        // are replaced as well. The empty answer is required of each row, including those whose
        // write is ignored.
        QCOMPARE(runScript(f, w, r.resolve(QStringLiteral("begin %1; end.").arg(statement))), QString());
        QCOMPARE(f.value(r.resolve(query)).toString(), expected);
    }

    // A standard field of another record: history for documents, the log for
    // personal data, and nothing while a window holds the row.
    void standardFieldWritesLeaveTraces()
    {
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        runScript(f, w,
                  r.resolve(QStringLiteral("begin SetDocumentData(%doc, 'document@notes', 'uwaga'); "
                                           "SetCustomerData(%customer, 'customer@city', 'Sopot'); end.")));
        // The change of a document is recorded with its new value, under the column's description
        // and not its database name.
        QCOMPARE(f.count(r.resolve(QStringLiteral("select count(*) from data_changes where table_name = 'dokumenty' "
                                                  "and record_id = %doc and change_type = 'M' and "
                                                  "column_description = 'Uwagi' and new_value = 'uwaga'"))),
                 1);
        // The log for the contractor keeps the value that was overwritten: the city is now Sopot,
        // and the entry looked for holds Gdańsk.
        QCOMPARE(f.count(r.resolve(QStringLiteral(
                     "select count(*) from sys_logs L join sys_logs_fields F on F.sys_log_id = L.id where "
                     "L.module = 'moduly_kontrahenci' and L.record_id = %customer and F.sys_value = 'Gdańsk'"))),
                 1);
        // The write must not leave the row marked as being edited by someone, or later edits would
        // find it taken.
        QCOMPARE(f.count(r.resolve(QStringLiteral("select count(*) from kontrahenci where id = %customer and "
                                                  "sys_edit_user = 0"))),
                 1);
    }

    // A row held for editing by a window, of this client or of another
    // workstation, is left alone until the window lets it go.
    void lockedRowIsLeftAlone_data()
    {
        QTest::addColumn<bool>("otherWorkstation");
        QTest::newRow("window of this client") << false;
        QTest::newRow("another workstation") << true;
    }
    void lockedRowIsLeftAlone()
    {
        QFETCH(bool, otherWorkstation);
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        const int customer = r.ids[QStringLiteral("%customer")];
        // Declared before the lock and so destroyed after it, which keeps the other connection
        // alive for as long as the lock may use it.
        const auto other = f.otherWorkstation();
        fw::EditLock held;
        int holder = 0;
        // The lock is taken on the connection and for the user that the row describes: the
        // administrator on the other workstation, or the script's own user on this one. The test
        // means nothing unless it is really taken.
        QCOMPARE(held.acquire(otherWorkstation ? other->database() : f.db(), QStringLiteral("kontrahenci"), customer,
                              QStringLiteral("no"), otherWorkstation ? f.adminId : f.userId, &holder),
                 fw::EditLock::Outcome::Taken);
        // A window of this client also enters its record in the list of open records. For the
        // other workstation that list has no entry, so there the database lock alone has to stop
        // the write.
        if (!otherWorkstation)
            f.openRecords.AddRecordOpened(QStringLiteral("kontrahenci"), customer);
        const QString script =
            r.resolve(QStringLiteral("begin SetCustomerData(%customer, 'customer@city', 'Sopot'); end."));
        const QString city = QStringLiteral("select miasto from kontrahenci where id = ?");
        runScript(f, w, script);
        QCOMPARE(f.value(city, {customer}).toString(), QStringLiteral("Gdańsk"));
        // Both marks have to go before the second run: the lock here and the entry in the list
        // below.
        QVERIFY(held.release(false, false, false));
        f.openRecords.DeleteRecordOpened(QStringLiteral("kontrahenci"), customer);
        // The same script now succeeds, which shows that the held row stopped the first run and
        // not a mistake in the statement.
        runScript(f, w, script);
        QCOMPARE(f.value(city, {customer}).toString(), QStringLiteral("Sopot"));
    }

    // An additional field of the document open in the window: the grid and
    // the script's variable both take the value at once.
    void openDocumentFieldUpdatesGridAndVariable()
    {
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        w.documentId = r.ids[QStringLiteral("%doc")];
        w.editors.insert(QStringLiteral("nazwa"), QStringLiteral("w oknie"));
        // The last statement reads fText after SetDocumentData has changed it, so the answer abc
        // proves that the variable was updated during the run and not when the script ended.
        QCOMPARE(runScript(f, w,
                           r.resolve(QStringLiteral("begin SetDocumentData(%doc, 'fText', 'abc'); "
                                                    "SetDocumentData(%doc, 'fDate', 0); "
                                                    "SetDocumentData(%doc, 'document@name', 'edytor'); "
                                                    "ErrorMessage := fText; end."))),
                 QStringLiteral("abc"));
        QCOMPARE(w.value(QStringLiteral("fText")).toString(), QStringLiteral("abc"));
        // The value 0 written to a date field clears it and does not store a date.
        QVERIFY(w.value(QStringLiteral("fDate")).isNull());
        // A standard field of the open document goes to its editor. The row in the database keeps
        // its old name, as the next check shows, until the window itself saves.
        QCOMPARE(w.editors.value(QStringLiteral("nazwa")).toString(), QStringLiteral("edytor"));
        QCOMPARE(f.value(r.resolve(QStringLiteral("select nazwa from dokumenty where id = %doc"))).toString(),
                 QStringLiteral("Umowa &#34;najmu&#34;"));
    }

    // Administrators' SQL runs on the user's own connection, which may not
    // change the schema.
    void sqlExecuteReportsErrors()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        // The refused statement does not stop the script; its error text is returned by the
        // function and becomes the answer.
        QVERIFY(!runScript(f, w, QStringLiteral("begin ErrorMessage := SQLExecute('create table dbo.x (a int)'); end."))
                     .isEmpty());
        // Blank SQL counts as nothing to do and gives no error text.
        QCOMPARE(runScript(f, w, QStringLiteral("begin ErrorMessage := SQLExecute(' '); end.")), QString());
    }

    // The steps build on each other: the identifier returned by the first attachment is then
    // listed, described and saved to disk.
    void files()
    {
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        // Set before the first script call, because attaching and saving files go through the
        // host's key profiles.
        scripthost::scriptHostOf(f.ctx).context().keyProfiles = keyProfiles();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("umowa.pdf"));
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 treść");
        // Closing writes the buffered bytes to disk, so that the script attaches the complete
        // file.
        out.close();

        // The description is left empty on purpose of a later check. The result is the file's
        // identifier, the letter D for documents followed by a hash and the number.
        const QString id = evaluate(f, w, r.resolve(QStringLiteral("AttachFileToDocument('%1', '', %doc)").arg(pdf)));
        QVERIFY2(id.startsWith(QStringLiteral("D#")), qPrintable(id));
        // Attaching to a document asks the window once to refresh its file list.
        QCOMPARE(w.actions, QStringList{QStringLiteral("REFRESHFILELIST|||")});
        QCOMPARE(
            evaluate(f, w, r.resolve(QStringLiteral("AttachFileToCustomer('%1', 'opis', %customer)").arg(pdf))).left(2),
            QStringLiteral("C#"));
        QCOMPARE(w.actions.size(), 1); // contractors' files are shown by no script window
        // A source file that does not exist gives an empty identifier.
        QCOMPARE(
            evaluate(f, w, r.resolve(QStringLiteral("AttachFileToDocument('%1/brak.pdf', '', %doc)").arg(dir.path()))),
            QString());

        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentAttachments(%doc)"))), id);
        // The stored name is umowa.pdf, so the mask matches without regard to case.
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentAttachments(%doc, '*.PDF')"))), id);
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentAttachments(%doc, '*.txt')"))), QString());
        QCOMPARE(evaluate(f, w, r.resolve(QStringLiteral("GetDocumentAttachments(%other)"))), QString());

        // The three variables are filled by the call. As no description was given, the full source
        // path stands in for it, and the time holds the bare date, since it equals Date.
        QCOMPARE(runScript(f, w,
                           QStringLiteral("var n, d: String; t: TDateTime; begin "
                                          "if GetAttachmentDetails('%1', n, d, t) then ErrorMessage := n + '|' + "
                                          "d + '|' + VarToStr(t = Date); end.")
                               .arg(id)),
                 QStringLiteral("umowa.pdf|%1|True").arg(pdf));
        // X is not a known table letter, so the function answers False without ending the script.
        QCOMPARE(runScript(f, w,
                           QStringLiteral("var n, d: String; t: TDateTime; begin ErrorMessage := "
                                          "VarToStr(GetAttachmentDetails('X#1', n, d, t)); end.")),
                 QStringLiteral("False"));

        // The target's extension has to agree with the stored file's, ignoring case: kopia.PDF is
        // accepted for umowa.pdf, and kopia.txt further down is refused.
        const QString copy = dir.filePath(QStringLiteral("kopia.PDF"));
        QCOMPARE(evaluate(f, w, QStringLiteral("SaveAttachmentToFile('%1', '%2')").arg(id, copy)),
                 QStringLiteral("True"));
        QFile saved(copy);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved copy must match the source byte for byte, including the multi-byte letters.
        QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 treść"));
        QCOMPARE(
            evaluate(
                f, w,
                QStringLiteral("SaveAttachmentToFile('%1', '%2')").arg(id, dir.filePath(QStringLiteral("kopia.txt")))),
            QStringLiteral("False"));
    }

    void deleteAttachment_data()
    {
        // The transfer flag goes into the file's row; the last column is the sys_deleted value
        // expected afterwards. Deleting marks the row and keeps it in the table.
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("deleted");
        QTest::newRow("stored") << "no"
                                << "True"
                                << "yes";
        // A file in transfer is refused and its row stays unmarked.
        QTest::newRow("in transfer") << "yes"
                                     << "False"
                                     << "no";
    }
    void deleteAttachment()
    {
        QFETCH(QString, transfer);
        QFETCH(QString, result);
        QFETCH(QString, deleted);
        FrameworkFixture f;
        const Records r(f);
        ScriptTestWindow w;
        // The row is inserted directly, without stored content, because deleting looks at the row
        // and not at the bytes.
        const int file = f.insert(QStringLiteral("insert into pliki (dokument_id, nazwa_pliku, nazwa, transfer, "
                                                 "sys_user) values (?, 'a.txt', 'a', ?, 0) returning id"),
                                  {r.ids[QStringLiteral("%doc")], transfer});
        // Blanks around the identifier are ignored.
        QCOMPARE(evaluate(f, w, QStringLiteral("DeleteAttachment(' D#%1 ')").arg(file)), result);
        QCOMPARE(f.value(QStringLiteral("select sys_deleted from pliki where id = ?"), {file}).toString(), deleted);
        // The window gets its one action when the file was really deleted; a refused deletion
        // leaves it alone.
        QCOMPARE(w.actions.size(), deleted == QLatin1String("yes") ? 1 : 0);
    }

    void malformedIdentifiers_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // An identifier needs a known table letter, a hash and a number. Each row breaks one of
        // these, and the answer is a plain False.
        QTest::newRow("delete, no hash") << "DeleteAttachment('D1')"
                                         << "False";
        QTest::newRow("delete, unknown table") << "DeleteAttachment('X#1')"
                                               << "False";
        QTest::newRow("delete, not a number") << "DeleteAttachment('D#x')"
                                              << "False";
        // The letter and the hash are right, but no number follows.
        QTest::newRow("save, short") << "SaveAttachmentToFile('D#', '/tmp/a.txt')"
                                     << "False";
    }
    void malformedIdentifiers()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow w;
        QCOMPARE(evaluate(f, w, expression), expected);
    }
};

QTEST_MAIN(TestScriptRecords)
#include "tst_scriptrecords.moc"
