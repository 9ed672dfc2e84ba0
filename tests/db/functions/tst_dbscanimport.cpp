// The scan import's server functions: a queued scan becomes a numbered
// document, with its rows, written in the name of the rule's initiator, and
// only for a caller acting as him.
#include "platform/db/connection.h"
#include "shell/core/services/numbering.h"
#include "tests/db/functions/dbtest.h"
#include "tests/framework/otherclients.h"

using namespace arvena;
using namespace arvena::test;

namespace {

// PostgreSQL's invalid_parameter_value. The refusal tests compare the SQLSTATE of the failed
// statement with it, so rewording an error message does not break them.
const QString BadValue = QStringLiteral("22023");
// Column 0 is the document's id and column 1 its number. The fifth and seventh values are cast to
// jsonb in the statement itself, so text that is not JSON fails in the cast, with a state other
// than BadValue.
const QString Import =
    QStringLiteral("select document_id, number from dbo.scan_import_document(?, ?, ?, ?, ?::jsonb, ?, ?::jsonb)");

// A null that still carries the type int, for a call that names no contractor.
QVariant none()
{
    return QVariant(QMetaType(QMetaType::Int));
}

// The values of Import: initiator, queue row, category, contractor, fields, data set, items.
QVariantList importOf(const QString &initiator, int queueRow, const QVariant &contractor = none(),
                      const QVariant &fields = {}, const QVariant &items = {})
{
    // The data set is named even when items is left out, so a call without items differs from one
    // with items in the last value alone.
    return {initiator, queueRow, QStringLiteral(""), contractor, fields, QStringLiteral("pozycje"), items};
}

} // namespace

// Tests prepare and check data through db(), while the import runs on a MemberConnection bound to
// some user, in a transaction of its own. What the import wrote can be seen through db() only
// after that transaction commits. The exact counts expected below need document and queue tables
// that are empty when a test starts, because setUp() only adds rows to them.
class TestDbScanImport : public DbTestCase {
    Q_OBJECT

    // 'ewa' (password Ewa#2024x) initiates the imports; 'olek' is another
    // user; 'stary' is inactive. The type "Faktura" numbers {N4}/{RRRR}, the
    // settings have no format; one queued scan waits.
    struct Setup {
        int ewa = 0;
        int olek = 0;
        // The id of the waiting scan's row in sys_imported_files.
        int queued = 0;
        QByteArray blob;
    };
    // Tests call this first and then change single settings, types or queue rows to reach their
    // own case.
    Setup setUp()
    {
        Setup s;
        s.ewa = addUser(db(), "ewa");
        s.olek = addUser(db(), "olek");
        addUser(db(), "stary", {}, "no");
        // The digest is made from the user's id as well as the password, so it can be stored only
        // once addUser() has returned the id.
        run(db(), "update uzytkownicy set pass = ? where id = ?", {digestOf(s.ewa, "Ewa#2024x"), s.ewa});
        // With the settings' format empty, the type's format is the only source of numbers until a
        // test sets another.
        run(db(), "update ustawienia set format_numeracji_dokumentow = ''");
        run(db(), "insert into typy_dokumentow (nazwa, format_numeracji) values ('Faktura', '{N4}/{RRRR}')");
        // The length is given because of the zero byte inside: 9 letters, the zero and 5 letters
        // make 15. Without it the array would end after "container", and a scan cut at the zero
        // byte would go unnoticed.
        s.blob = QByteArray("container\0bytes", 15);
        s.queued = queue(s.blob, "Faktura");
        return s;
    }
    // Queues a scan and returns its row id. The status is left to the table's default, which the
    // tests read back as "new". The blanks around ' Skan ' are deliberate: the document is
    // expected to be called "Skan".
    int queue(const QByteArray &blob, const QString &type, const QString &templateName = {})
    {
        return insertId(db(),
                        "insert into sys_imported_files (file_blob, file_name, file_type, ocr, device_name, "
                        "document_type, document_name, proceeding_template, rule_number) "
                        "values (?, 'skan.pdf', '', 'no', 'PC', ?, ' Skan ', ?, 1)",
                        {blob, type, templateName});
    }
    // Sums up everything an import may touch in one string, so one comparison shows that nothing
    // changed. One waiting scan and no documents give "0/0/0/0:new"; a second scan would make the
    // end "new,new", in order of id. With an empty queue string_agg yields null, which turns the
    // whole text into null.
    QString rowsWritten()
    {
        return value(db(), "select (select count(*) from dokumenty) || '/' || (select count(*) from pliki) || '/' || "
                           "(select count(*) from dokumenty_kategorie) || '/' || "
                           "(select count(*) from dokumenty_kontrahenci) || ':' || "
                           "(select string_agg(status, ',' order by id) from sys_imported_files)")
            .toString();
    }
    // A connection of its own signed in as ewa the way the client signs in.
    QSqlDatabase signedInEwa(MemberConnection &member)
    {
        // The caller owns the MemberConnection and keeps it for as long as it uses the returned
        // handle, which refers to the same connection.
        signIn(member.db(), "ewa", "Ewa#2024x");
        return member.db();
    }

private slots:
    // The server builds numbers and masks exactly as the client does.
    void numbersAreTheClients_data()
    {
        // The rows gather formats where two implementations could easily part: padding, signs,
        // letter case, unclosed or nested braces and repeated tokens.
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("counter");
        QTest::newRow("counter, month, year") << "{N4}/{MM}/{RRRR}" << 42;
        QTest::newRow("free part, short year") << "DOK{*-DZ}/{N3}/{YY}" << 7;
        // The counter has five digits for a width of three, so this row shows whether both sides
        // treat the width alike when the number does not fit.
        QTest::newRow("longer than its width") << "{N3}" << 12345;
        // The sign competes with the zero padding here, a place where padding functions of
        // different languages differ.
        QTest::newRow("negative") << "{n2}-{dd}{rr}" << -3;
        QTest::newRow("tokens in lower case") << "{n4}/{rrrr}/{yyyy}/{Mm}" << 1;
        QTest::newRow("unclosed free part") << "{N2}/{*abc" << 9;
        QTest::newRow("free part inside a free part") << "{*a{*b}}{N1}" << 5;
        QTest::newRow("second counter stays") << "{N2}{N2}" << 4;
        // Both _ and % are wildcards of SQL's LIKE, so as plain text of a format they have to come
        // out of the mask the same way on both sides.
        QTest::newRow("wildcards of the mask") << "A_%{N1}" << 2;
    }
    // The expected text comes from the client's own functions and not from literals. A change to
    // the number format therefore has to be made in both places, or this test fails.
    void numbersAreTheClients()
    {
        QFETCH(QString, format);
        QFETCH(int, counter);
        // A fixed day keeps the result independent of the calendar, and a month and day of one
        // digit bring their padding into play.
        const QDate date(2024, 3, 5);
        QCOMPARE(value(db(), "select dbo.numbering_number(?, ?, ?)", {format, counter, date}).toString(),
                 PrepareNumer(format, counter, date));
        // The mask is built from the format and the date alone, without a counter.
        QCOMPARE(value(db(), "select dbo.numbering_mask(?, ?)", {format, date}).toString(), PrepareMaska(format, date));
    }

    // The initiator himself, signed in or through his monitor, gets the
    // document with the next number; its rows name the user acting for him.
    void importWritesTheDocumentAndItsRows_data()
    {
        // The substituted case also goes through the monitor: the token is ewa's, but the rows are
        // expected to carry olek's id.
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<bool>("substituted");
        QTest::newRow("signed-in client") << false << false;
        QTest::newRow("monitor token") << true << false;
        QTest::newRow("initiator substituted") << true << true;
    }
    void importWritesTheDocumentAndItsRows()
    {
        QFETCH(bool, monitor);
        QFETCH(bool, substituted);
        Setup s = setUp();
        // The user whose id is expected in sys_user of each row written, and as the one
        // responsible for the document.
        const int writer = substituted ? s.olek : s.ewa;
        if (substituted)
            QVERIFY(run(db(), "update uzytkownicy set zastepca_id = ? where id = ?", {s.olek, s.ewa}));
        const QString year = QString::number(QDate::currentDate().year());
        // An earlier document of the same year with index 41 makes the next number 42, so
        // {N4}/{RRRR} must give "0042/" and the year. The current year is needed because the
        // import numbers by today's date.
        QVERIFY(run(db(), "insert into dokumenty (nr_rejestracyjny, nr_rej_indeks) values (?, 41)", {"0041/" + year}));
        // This category is both named in the call and attached to the template below. The document
        // must still get it once, so two category rows are expected, not three.
        const int category = insertId(db(), "insert into kategorie_dokumentow (nazwa) values ('Księgowość')");
        const int other = insertId(db(), "insert into kategorie_dokumentow (nazwa) values ('Zakupy')");
        // The description holds HTML entities, and the document is expected to have them decoded:
        // Opis 'obiegu'.
        const int templ = insertId(db(), "insert into szablony_postepowan (nazwa, opis, uzyj_klasyfikacji) "
                                         "values ('Obieg', 'Opis &#39;obiegu&#39;', 'yes')");
        for (int c : {category, other})
            QVERIFY(run(db(), "insert into szablony_postepowan_kategorie (szablon_id, kategoria_id) values (?, ?)",
                        {templ, c}));
        QVERIFY(run(db(),
                    "insert into szablony_postepowan_pliki (szablon_id, nazwa, nazwa_pliku, plik, cert_id) "
                    "values (?, 'Wzór', 'wzor.docx', 'wzor', 0)",
                    {templ}));
        const int contractor = insertId(db(), "insert into kontrahenci (nazwa, nip) values ('Firma', '123-456-78-90')");
        // These columns are not part of the basic table, so they have to be added before
        // app_fields can map names to them and before the import runs.
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'nr_faktury', 'T', 20)").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'brutto', 'R', 0)").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('dokumenty', 'zaplacona', 'C', 0)").isActive());
        // Maps the keys of the JSON fields to columns. 'Dane' points at the system column sys_user
        // on purpose: the value sent for it must not replace the writer.
        QVERIFY(run(db(), "insert into app_fields (nazwa_systemowa, table_name, field_name) values "
                          "('NrFaktury', 'dokumenty', 'nr_faktury'), ('Brutto', 'dokumenty', 'brutto'), "
                          "('Dane', 'dokumenty', 'sys_user'), ('Zaplacona', 'dokumenty', 'zaplacona')"));
        QVERIFY(run(db(), "insert into datasets (name, system_name) values ('Pozycje', 'pozycje')"));
        // The data set's table has to exist before its fields can be added.
        QVERIFY(db::execute(db(), "select dbo.create_dataset_table('pozycje')").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('datasets_ext_pozycje', 'towar', 'T', 50)").isActive());
        QVERIFY(db::execute(db(), "select dbo.add_field('datasets_ext_pozycje', 'ilosc', 'R', 0)").isActive());
        QVERIFY(run(db(), "insert into app_fields (nazwa_systemowa, table_name, field_name) values "
                          "('Towar', 'datasets_ext_pozycje', 'towar'), ('Ilosc', 'datasets_ext_pozycje', 'ilosc')"));
        // The type is written in lower case though it is stored as 'Faktura', and the template is
        // given by name. The scan queued by setUp() stays beside this one to show that only the
        // requested row is processed.
        const int queued = queue(s.blob, "faktura", "Obieg");

        MemberConnection member(*database());
        if (monitor) {
            MemberConnection client(*database());
            const QString token = value(client.db(), "select monitor_token from dbo.app_sign_in('ewa', ?, 'PC')",
                                        {digestOf(s.ewa, "Ewa#2024x")})
                                      .toString();
            // Binding returns ewa's id even when olek substitutes for her: the token decides who
            // is bound, and the substitute shows up only in the rows written.
            QCOMPARE(value(member.db(), "select dbo.app_bind(?)", {token}).toInt(), s.ewa);
        } else {
            QCOMPARE(signIn(member.db(), "ewa", "Ewa#2024x"), s.ewa);
        }
        // The isolation level is spelled out because the import refuses a stricter one, as
        // numberingNeedsReadCommitted() shows.
        QVERIFY(run(member.db(), "begin isolation level read committed"));
        QSqlQuery q(member.db());
        // The values are untidy on purpose. " EWA" and "Pozycje" must be found despite the blank
        // and the case. "nie liczba" cannot go into a number column and leaves it null, "tak"
        // leaves zaplacona at "no", and "Brak", which has no mapping, is passed over without an
        // error.
        QVERIFY2(
            runQuery(
                q, Import,
                {" EWA", queued, "Księgowość", contractor,
                 R"({"NrFaktury": "FV 1/2024", "Brutto": "nie liczba", "Dane": "7", "Brak": "x", "Zaplacona": "tak"})",
                 "Pozycje", R"([{"Towar": "Papier", "Ilosc": 2.5}, {"Towar": "Toner", "Ilosc": "x"}])"}),
            qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        const int document = q.value(0).toInt();
        QCOMPARE(q.value(1).toString(), "0042/" + year);
        // The checks below read through another connection, which sees the document only from here
        // on.
        QVERIFY(run(member.db(), "commit"));

        QSqlQuery d(db());
        QVERIFY(runQuery(d,
                         "select nr_rejestracyjny, nr_rej_indeks, typ_dokumentu_id, sys_user, "
                         "uzytkownik_odpowiedzialny_id, szablon_dokumentu_id, template_load_mode, postepowanie_status, "
                         "postepowanie_priorytet, nazwa, opis, data_dodania = current_date, "
                         "data_dokumentu = current_date, sys_deleted, nr_faktury, brutto is null, zaplacona from "
                         "dokumenty where id = ?",
                         {document}));
        QVERIFY(d.next());
        // In the order of the select above. Both sides are compared as text, so it does not matter
        // whether the driver returns a number or a string.
        const QVariantList expected{"0042/" + year,
                                    42,
                                    value(db(), "select id from typy_dokumentow"),
                                    writer,
                                    writer,
                                    templ,
                                    1,
                                    "new",
                                    0,
                                    "Skan",
                                    "Opis 'obiegu'",
                                    true,
                                    true,
                                    "no",
                                    "FV 1/2024",
                                    true,
                                    "no"};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(d.value(i).toString(), expected.at(i).toString());
        QCOMPARE(column(db(), "select kategoria_id || ':' || sys_user from dokumenty_kategorie order by id"),
                 (QVariantList{QString("%1:%2").arg(category).arg(writer), QString("%1:%2").arg(other).arg(writer)}));
        // The template's file comes first and the scan last, under its file name in both columns.
        // The final next() makes sure there is no third file.
        QSqlQuery f(db());
        QVERIFY(runQuery(f, "select nazwa, nazwa_pliku, plik, sys_user from pliki where dokument_id = ? order by id",
                         {document}));
        QVERIFY(f.next());
        QCOMPARE(f.value(0).toString() + "/" + f.value(1).toString(), QString("Wzór/wzor.docx"));
        QVERIFY(f.next());
        QCOMPARE(f.value(0).toString() + "/" + f.value(1).toString(), QString("skan.pdf/skan.pdf"));
        QCOMPARE(f.value(2).toByteArray(), s.blob);
        QCOMPARE(f.value(3).toInt(), writer);
        QVERIFY(!f.next());
        QCOMPARE(value(db(), "select kontrahent_id || ':' || sys_user from dokumenty_kontrahenci where dokument_id = ?",
                       {document})
                     .toString(),
                 QString("%1:%2").arg(contractor).arg(writer));
        // The coalesce keeps the row readable when ilosc is null, since a null would blank the
        // whole concatenation. 2.5 reads back as 2.50, and "x" ends as null while its row is still
        // written.
        QCOMPARE(column(db(),
                        "select towar || ':' || coalesce(ilosc::text, '-') || ':' || document_id || ':' || sys_user "
                        "from datasets_ext_pozycje order by id"),
                 (QVariantList{QString("Papier:2.50:%1:%2").arg(document).arg(writer),
                               QString("Toner:-:%1:%2").arg(document).arg(writer)}));
        QCOMPARE(value(db(), "select status from sys_imported_files where id = ?", {queued}).toString(), "processed");
        QCOMPARE(value(db(), "select status from sys_imported_files where id = ?", {s.queued}).toString(), "new");
    }

    // Only a caller acting as the initiator may import in his name.
    void callersNotActingForTheInitiatorAreRefused_data()
    {
        QTest::addColumn<QString>("binding"); // how the caller's session is bound
        QTest::newRow("never signed in") << "";
        QTest::newRow("signed in as another user") << "olek";
        QTest::newRow("monitor of another user") << "monitor olek";
        QTest::newRow("maintenance session") << "maintenance";
    }
    // The caller's session differs from row to row, but the call is always the same valid import
    // for ewa. A refusal can thus come only from who is calling.
    void callersNotActingForTheInitiatorAreRefused()
    {
        QFETCH(QString, binding);
        const Setup s = setUp();
        MemberConnection member(*database());
        if (binding == "olek") {
            database()->bindSession(member.db(), s.olek);
        } else if (binding == "monitor olek") {
            // setUp() gives a password to ewa alone, so olek needs one before he can sign in and
            // get a token.
            QVERIFY(run(db(), "update uzytkownicy set pass = ? where id = ?", {digestOf(s.olek, "Olek#2024"), s.olek}));
            MemberConnection client(*database());
            const QString token = value(client.db(), "select monitor_token from dbo.app_sign_in('olek', ?, 'PC')",
                                        {digestOf(s.olek, "Olek#2024")})
                                      .toString();
            // The binding itself succeeds, as olek; it is the import for ewa that has to fail.
            QCOMPARE(value(member.db(), "select dbo.app_bind(?)", {token}).toInt(), s.olek);
        } else if (binding == "maintenance") {
            database()->bindSession(member.db(), 0);
        }
        QVERIFY(run(member.db(), "begin isolation level read committed"));
        QCOMPARE(failureState(member.db(), Import, importOf("ewa", s.queued)), NoRight);
        // A failed statement leaves a PostgreSQL transaction aborted, and it accepts no further
        // work until it is rolled back.
        QVERIFY(run(member.db(), "rollback"));
        QCOMPARE(rowsWritten(), "0/0/0/0:new");
    }

    // Bad input is refused with a clear error, and nothing is written.
    void badInputWritesNothing_data()
    {
        // Each row spoils one value and keeps the others usable, so the expected state can be
        // traced to that value.
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<int>("queueRow"); // -1: the queued scan, -2: a processed one
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("contractor");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("items"); // empty: none
        QTest::addColumn<QString>("state");
        QTest::newRow("unknown type") << "ewa" << -1 << "Umowa" << 0 << "{}"
                                      << "" << BadValue;
        // The session belongs to ewa, yet BadValue is expected and not NoRight: an initiator who
        // cannot be used counts as bad input before the caller's right to act for him matters.
        QTest::newRow("inactive initiator") << "stary" << -1 << "Faktura" << 0 << "{}"
                                            << "" << BadValue;
        QTest::newRow("unknown initiator") << "nikt" << -1 << "Faktura" << 0 << "{}"
                                           << "" << BadValue;
        QTest::newRow("no initiator") << "" << -1 << "Faktura" << 0 << "{}"
                                      << "" << BadValue;
        QTest::newRow("unknown queue row") << "ewa" << 999 << "Faktura" << 0 << "{}"
                                           << "" << BadValue;
        QTest::newRow("processed queue row") << "ewa" << -2 << "Faktura" << 0 << "{}"
                                             << "" << BadValue;
        QTest::newRow("unknown contractor") << "ewa" << -1 << "Faktura" << 999 << "{}"
                                            << "" << BadValue;
        QTest::newRow("fields not an object") << "ewa" << -1 << "Faktura" << 0 << "[1, 2]"
                                              << "" << BadValue;
        // This never reaches the checks on the fields' shape. The jsonb cast fails first, with
        // PostgreSQL's invalid_text_representation.
        QTest::newRow("malformed fields") << "ewa" << -1 << "Faktura" << 0 << "{nie"
                                          << ""
                                          << "22P02";
        QTest::newRow("items not an array") << "ewa" << -1 << "Faktura" << 0 << "{}"
                                            << "{}" << BadValue;
        // The first item is acceptable and the second is not, so an import that had begun with the
        // first must leave no trace of it.
        QTest::newRow("item not an object") << "ewa" << -1 << "Faktura" << 0 << "{}"
                                            << "[{}, 3]" << BadValue;
    }
    void badInputWritesNothing()
    {
        QFETCH(QString, initiator);
        QFETCH(int, queueRow);
        QFETCH(QString, type);
        QFETCH(int, contractor);
        QFETCH(QString, fields);
        QFETCH(QString, items);
        QFETCH(QString, state);
        const Setup s = setUp();
        QVERIFY(run(db(), "update sys_imported_files set document_type = ?", {type}));
        if (queueRow == -2)
            QVERIFY(run(db(), "update sys_imported_files set status = 'processed'"));
        // Taken after the changes above because the starting point differs: "0/0/0/0:processed"
        // for the processed row, "0/0/0/0:new" for the others.
        const QString before = rowsWritten();
        MemberConnection member(*database());
        const QSqlDatabase conn = signedInEwa(member);
        QVERIFY(run(conn, "begin isolation level read committed"));
        // Both negative markers stand for the queued scan's real id, while 999 is passed as it is.
        // Empty items become a null, not an empty text, which would fail as JSON.
        QCOMPARE(failureState(conn, Import,
                              importOf(initiator, queueRow < 0 ? s.queued : queueRow, contractor, fields,
                                       items.isEmpty() ? QVariant() : items)),
                 state);
        QVERIFY(run(conn, "rollback"));
        QCOMPARE(rowsWritten(), before);
    }

    // Without a numbering format the import ends without writing, and the
    // scan stays queued for the next run.
    void withoutANumberingFormatNothingIsWritten()
    {
        const Setup s = setUp();
        // setUp() has already emptied the settings' format, so now neither source offers one.
        QVERIFY(run(db(), "update typy_dokumentow set format_numeracji = ''"));
        MemberConnection member(*database());
        const QSqlDatabase conn = signedInEwa(member);
        QVERIFY(run(conn, "begin isolation level read committed"));
        // No row comes back and no error is raised. The commit that follows is part of the check:
        // a rollback would hide anything the import had written.
        QCOMPARE(column(conn, Import, importOf("ewa", s.queued)), QVariantList());
        QVERIFY(run(conn, "commit"));
        QCOMPARE(rowsWritten(), "0/0/0/0:new");
    }

    // A scan of no type is numbered with the settings' format.
    void untypedScanTakesTheSettingsFormat()
    {
        const Setup s = setUp();
        QVERIFY(run(db(), "update ustawienia set format_numeracji_dokumentow = 'S{N2}'"));
        // A type made of a blank counts as no type.
        const int untyped = queue(s.blob, " ");
        MemberConnection member(*database());
        const QSqlDatabase conn = signedInEwa(member);
        QVERIFY(run(conn, "begin isolation level read committed"));
        const int document = value(conn, Import, importOf("ewa", untyped)).toInt();
        QVERIFY(run(conn, "commit"));
        // The first document takes counter 1, which S{N2} turns into S01, and the type's id is
        // stored as 0.
        QCOMPARE(
            value(db(), "select nr_rejestracyjny || ':' || typ_dokumentu_id from dokumenty where id = ?", {document})
                .toString(),
            "S01:0");
    }

    // Inside a snapshot older than the numbering lock the number could repeat
    // one saved meanwhile: refused, as the client's numbering refuses it.
    void numberingNeedsReadCommitted()
    {
        const Setup s = setUp();
        MemberConnection member(*database());
        const QSqlDatabase conn = signedInEwa(member);
        QVERIFY(run(conn, "begin isolation level repeatable read"));
        // PostgreSQL's invalid_transaction_state: the transaction's isolation is refused, not the
        // values.
        QCOMPARE(failureState(conn, Import, importOf("ewa", s.queued)), "25000");
        QVERIFY(run(conn, "rollback"));
        QCOMPARE(rowsWritten(), "0/0/0/0:new");
    }

    // An import waits for the numbering lock of a client or of another
    // import, and takes the next number once the first has committed.
    void concurrentNumberingsGetDistinctNumbers_data()
    {
        QTest::addColumn<bool>("clientFirst");
        QTest::newRow("client, then import") << true;
        QTest::newRow("import, then import") << false;
    }
    void concurrentNumberingsGetDistinctNumbers()
    {
        QFETCH(bool, clientFirst);
        const Setup s = setUp();
        // The other import needs a scan of its own, because a processed one is refused.
        const int second = queue(s.blob, "Faktura");
        const QString year = QString::number(QDate::currentDate().year());
        MemberConnection member(*database());
        const QSqlDatabase conn = signedInEwa(member);
        QVERIFY(run(conn, "begin isolation level read committed"));
        if (clientFirst) {
            // A client registers documents with the documents right.
            run(db(), "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja) "
                      "select ?, id, 'yes', 'yes' from uprawnienia where nazwa_systemowa = 'moduly_dokumenty'",
                {s.ewa});
            // The document is saved without a number first, since AssignNumber() is given the id
            // of an existing row.
            const int mine = insertId(conn, "insert into dokumenty (nazwa) values ('Ręczny')");
            int idx = 0;
            QCOMPARE(Numbering(conn).AssignNumber(NumberedTable::documents(), "{N4}/{RRRR}",
                                                  QDateTime::currentDateTime(), mine, idx),
                     "0001/" + year);
        } else {
            // The remaining parameters are left to the function's defaults.
            QCOMPARE(value(conn, "select number from dbo.scan_import_document('ewa', ?, '')", {s.queued}).toString(),
                     "0001/" + year);
        }
        // The token lets the other connection act as ewa without signing in again.
        const QString token = database()->issueToken(s.ewa);
        // The thread hands its results back through these two strings. They are read only after
        // the join, when nothing can still be writing to them.
        QString theirNumber;
        QString theirError;
        // The import in here blocks on the lock held by conn, so this thread cannot finish until
        // the main one commits.
        std::thread other = asOtherClient(*database(), [&](QSqlDatabase otherDb) {
            QSqlQuery q(otherDb);
            // Any failing step ends the chain. If it leaves no error text, theirNumber stays empty
            // and the last comparison fails instead.
            if (!runQuery(q, "select dbo.app_bind(?)", {token}) || !q.exec("begin isolation level read committed")
                || !runQuery(q, "select number from dbo.scan_import_document('ewa', ?, '')", {second}) || !q.next()) {
                theirError = q.lastError().text();
                return;
            }
            theirNumber = q.value(0).toString();
            if (!q.exec("commit"))
                theirError = q.lastError().text();
        });
        // Counted while conn still holds its transaction open. A count of 1 shows that the second
        // import really waited and did not merely run later. It is compared after the join,
        // because a failed check before the commit would leave the other session blocked.
        const int waiting = waitForWaitingSessions(conn, 1);
        QVERIFY(run(conn, "commit"));
        other.join();
        QCOMPARE(waiting, 1);
        QCOMPARE(theirError, QString());
        QCOMPARE(theirNumber, "0002/" + year);
    }

    // The contractor of a recognised tax id: its text without blanks and
    // dashes, else its digits alone.
    void contractorOfATaxId_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("contractor"); // name, empty: none
        // Without dashes this is 1234567890, exactly the stored text.
        QTest::newRow("as stored") << "123-456-78-90"
                                   << "Cyfry";
        // PL1234567890 matches nothing, so the digits alone are tried, and 1234567890 is found.
        QTest::newRow("with country prefix, only by digits") << "PL 123-456-78-90"
                                                             << "Cyfry";
        // The stored DE-98765 loses its dash as well, and the case of the letters does not count.
        QTest::newRow("with prefix stored") << "de 98765"
                                            << "Niemcy";
        // 4567 occurs within 1234567890, but only a whole id may match. The next row tests the
        // same rule the other way round.
        QTest::newRow("part of a stored id") << "4567"
                                             << "";
        QTest::newRow("a stored id inside a longer one") << "01234567890"
                                                         << "";
        QTest::newRow("unknown") << "555"
                                 << "";
        // Nothing is left once blanks and dashes are removed, and an empty id must match no one.
        QTest::newRow("blank") << " - "
                               << "";
        QTest::newRow("deleted contractor") << "111"
                                            << "";
    }
    void contractorOfATaxId()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, contractor);
        QVERIFY(run(db(), "insert into kontrahenci (nazwa, nip, sys_deleted) values ('Cyfry', '1234567890', 'no'), "
                          "('Niemcy', 'DE-98765', 'no'), ('Usunięty', '111', 'yes')"));
        // A null result becomes 0 here.
        const int found = value(db(), "select dbo.scan_import_contractor(?)", {taxId}).toInt();
        // The lookup does not leave out deleted contractors, so one found by mistake would show up
        // by name. An id without a row gives the empty text the data rows use for none.
        QCOMPARE(value(db(), "select coalesce((select nazwa from kontrahenci where id = ?), '')", {found}).toString(),
                 contractor);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDbScanImport)
#include "tst_dbscanimport.moc"
