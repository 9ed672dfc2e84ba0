// The schema of a fresh database: its rows, the defaults inserts rely on, and the
// values the database keeps by itself (ordering, file versions, change marks, names).
#include "tests/db/functions/dbtest.h"

#include "db/apply/schema.h"

using namespace arvena::test;

// Runs SQL against a real test database and reads back what the server itself filled in, refused
// or removed, so a failure points at the schema rather than at client code. A slot ending in _data
// supplies rows, and Qt Test runs the slot of the same name once per row. Expected ids, orderings
// and counts assume tables that start empty, so the cases depend on a database without leftovers.
// Two cases apply the schema themselves over administrator connections, and one of those builds a
// second database from nothing.
class TestDbSchema : public DbTestCase {
    Q_OBJECT

private slots:
    void freshDatabaseHasItsRows();
    void everyCheckedRightExists();
    void functionsApplyTwice();
    void upgradeFromPreviousVersion();
    void insertDefaults_data();
    void insertDefaults();
    void yesNoColumnsRefuseOtherValues_data();
    void yesNoColumnsRefuseOtherValues();
    void orderingOfRowsInsertedWithout_data();
    void orderingOfRowsInsertedWithout();
    void documentFileVersionAndMark();
    void stageFileCopiesMarkTheirStage();
    void customersNamesFollowLinksAndNames();
    void namesSortInPolishOrder();
    void deletingUnconfirmedDocumentTakesItsRows();
    void dataSetSystemNamesAreUnique();
    void namesCheckedAsUniqueAreUniqueInTheDatabase_data();
    void namesCheckedAsUniqueAreUniqueInTheDatabase();
};

void TestDbSchema::freshDatabaseHasItsRows()
{
    // The expected version comes from the same folder the schema is applied from, so a new version
    // needs no edit here.
    const auto source = arvena::schema::SchemaSource::fromFolder(sourceDbFolder());
    QCOMPARE(value(db(), "select db_version from wersja").toInt(), source.latestVersion());
    // The query above has no condition, so it names a definite version only while the table holds
    // exactly one row.
    QCOMPARE(value(db(), "select count(*) from wersja").toInt(), 1);
    // max(id) over no rows is null, which toInt() turns into 0, so this fails when there is no
    // live settings row as well as when the table is empty.
    QVERIFY(value(db(), "select max(id) from ustawienia where sys_deleted = 'no'").toInt() > 0);
    QVERIFY(value(db(), "select max(id) from dane_firmy where sys_deleted = 'no'").toInt() > 0);
    QCOMPARE(value(db(), "select count(*) from uzytkownicy").toInt(), 0);
    // The numbering templates hold a counter token.
    QVERIFY(value(db(), "select format_numeracji_dokumentow from ustawienia").toString().contains("{N"));
}

// Looks up each name exactly as spelled and then checks the rules that keep the list of rights in
// a stable order.
void TestDbSchema::everyCheckedRightExists()
{
    // A right that is renamed or removed in the schema has to change here too, since the names are
    // matched by plain equality.
    const QStringList names = {"moduly_dokumenty",
                               "moduly_kontrahenci",
                               "moduly_postepowania",
                               "moduly_zadania",
                               "moduly_raporty",
                               "moduly_historia_zmian",
                               "modules_mails",
                               "modules_datasets",
                               "ustawienia_uzytkownicy",
                               "ustawienia_poziomy_uprawnien",
                               "ustawienia_dzialy_firmy",
                               "ustawienia_typy_dokumentow",
                               "ustawienia_kategorie_dokumentow",
                               "ustawienia_kategorie_kontrahentow",
                               "ustawienia_kategorie_szablonow_dok",
                               "ustawienia_szablony_dokumentow",
                               "ustawienia_szablony_postepowan",
                               "ustawienia_rodzaje_dokumentow_kontrahenta",
                               "ustawienia_statusy_postepowan",
                               "ustawienia_pola_dodatkowe",
                               "ustawienia_dane_firmy",
                               "ustawienia_ustawienia_programu",
                               "settings_datasets",
                               "settings_datasheets",
                               "system_zarzadzanie_stanowiskami",
                               "system_data_audits",
                               "system_logs",
                               "system_anonymization",
                               "okno_dokumentu_pliki",
                               "okno_dokumentu_zmiana_prawa_do_edycji",
                               "okno_dokumentu_zmiana_ograniczenia_widocznosci",
                               "okno_dokumentu_zmiana_klasyfikacji_dokumentu",
                               "okno_dokumentu_zmiana_domyslnego_numeru",
                               "okno_dokumentu_edycja_numeru_rejestracyjnego",
                               "okno_kontrahenta_zmiana_domyslnego_numeru",
                               "okno_kontrahenta_edycja_numeru_klienta",
                               "okno_kontrahenta_dokumenty_kontrahenta",
                               "dokument_dane_uzupelniajace",
                               "dokument_wczytywanie_szablonu",
                               "dokument_grupowanie",
                               "dokument_edycja_metryczki_dokumentu",
                               "kontrahent_dane_uzupelniajace",
                               "zadanie_dane_uzupelniajace",
                               "postepowanie_pliki_dokumentu",
                               "postepowanie_modyfikacja_szablonu",
                               "postepowanie_podglad_wszystkich_postepowan",
                               "postepowanie_podglad_postepowan_widzianych_typow",
                               "postepowanie_wybor_uczestnikow",
                               "postepowanie_akceptacja_kilku_postepowan_naraz",
                               "postepowanie_wczytywanie_szablonu",
                               "postepowanie_prawo_do_anulowania_postepowan",
                               "postepowanie_nie_wymagaj_szablonu",
                               "postepowanie_edycja_nowych_postepowan_w_zastepstwie",
                               "postepowanie_edycja_metryczki_na_dowolnym_etapie",
                               "show_proceedings_from_the_same_group"};
    // A missing or deleted right gives a null value, hence an empty string, and fails just like
    // one that is not available. The name is the failure message, because the loop would otherwise
    // not tell which right it was.
    for (const QString &name : names)
        QVERIFY2(
            value(db(), "select dostepne from uprawnienia where nazwa_systemowa = ? and sys_deleted = 'no'", {name})
                    .toString()
                == "yes",
            qPrintable(name));
    // Groups order by their "n: " prefix, rights within a group by ordering from 1.
    QCOMPARE(value(db(), "select count(*) from uprawnienia where nazwa_grupy !~ '^[0-9]+: '").toInt(), 0);
    // Two rights sharing both group and ordering would have no defined order between them. The
    // inner query keeps such pairs and the outer one counts them, so 0 means there are no ties.
    QCOMPARE(value(db(), "select count(*) from (select nazwa_grupy, ordering from uprawnienia "
                         "group by 1, 2 having count(*) > 1) d")
                 .toInt(),
             0);
    // The name is known to exist from the loop above, so the insert has to be refused as a
    // duplicate.
    QVERIFY(!failure(db(), "insert into uprawnienia (nazwa_systemowa) values ('moduly_dokumenty')").isEmpty());
}

// Applies the schema twice to a database that is already at the latest version, then uses a
// trigger to show that the repeated runs left its behaviour unchanged.
void TestDbSchema::functionsApplyTwice()
{
    QSqlDatabase database = adminDb();
    QString error;
    const auto source = arvena::schema::SchemaSource::fromFolder(sourceDbFolder());
    QVERIFY2(arvena::schema::applySchema(database, source, error), qPrintable(error));
    // The second run meets whatever the first one created, so a statement that cannot cope with an
    // existing object shows up here.
    QVERIFY2(arvena::schema::applySchema(database, source, error), qPrintable(error));
    // Triggers are replaced, not doubled: two stages still get 1 and 2.
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    // No ordering is given, so the values read below come from the database. Both rows share one
    // document and therefore one numbering group.
    QVERIFY(run(db(), "insert into postepowania_osoby (dokument_id, uzytkownik_id) values (?, 1), (?, 2)", {doc, doc}));
    QCOMPARE(column(db(), "select ordering from postepowania_osoby order by id"), QVariantList({1, 2}));
    QCOMPARE(value(db(), "select db_version from wersja").toInt(), source.latestVersion());
}

// Builds a database one version behind and upgrades it, so the newest step is tested on an
// existing schema and not just as part of a full build.
void TestDbSchema::upgradeFromPreviousVersion()
{
    // This database is separate from the one behind db(), which stays available as the freshly
    // built reference for the last comparison.
    TestDatabase empty(TestDatabase::Empty);
    QVERIFY2(empty.isValid(), qPrintable(empty.error()));
    QSqlDatabase database = empty.adminDatabase();
    QString error;
    const auto source = arvena::schema::SchemaSource::fromFolder(sourceDbFolder());
    const int latest = source.latestVersion();
    // With a latest version of 1 the limit below would be 0 and there would be no earlier schema
    // to upgrade from. With 2, the first call stops at 1 and the second applies step 2.
    QVERIFY(latest >= 2);
    // The last argument caps the version; the later call leaves it out and goes on to the newest
    // one.
    QVERIFY2(arvena::schema::applySchema(database, source, error, latest - 1), qPrintable(error));
    // Queries on this connection name the dbo schema explicitly, unlike those sent through db().
    QCOMPARE(value(database, "select db_version from dbo.wersja").toInt(), latest - 1);
    QVERIFY2(arvena::schema::applySchema(database, source, error), qPrintable(error));
    QCOMPARE(value(database, "select db_version from dbo.wersja").toInt(), latest);
    // Calling a function that writes a row shows that the functions work against the upgraded
    // tables, not merely that the version number moved.
    QVERIFY(run(database, "select dbo.LoginLogout(1, 'I', 'PC')"));
    QCOMPARE(value(database, "select count(*) from dbo.sys_login_events").toInt(), 1);
    // An upgraded database must end up with as many rights as a fresh one, so a right added to
    // just one of the two paths is noticed.
    QCOMPARE(value(database, "select count(*) from dbo.uprawnienia").toInt(),
             value(db(), "select count(*) from uprawnienia").toInt());
}

// Each row holds an insert that leaves columns out, a query that joins the resulting values into
// one text, and the text expected.
void TestDbSchema::insertDefaults_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QVariant>("expected");
    // Joining with || gives null as soon as one part is null, so a single missing default spoils
    // the whole text. A boolean joins as 'true' or 'false', which is where the last part of
    // "no/0/true" comes from.
    QTest::newRow("document live and unlocked")
        << "insert into dokumenty (nazwa) values ('D')"
        << "select sys_deleted || '/' || sys_edit_user || '/' || (sys_date is not null) from dokumenty"
        << QVariant("no/0/true");
    QTest::newRow("hand-added stage shows in the participant list")
        << "insert into postepowania_osoby (uzytkownik_id) values (5)"
        << "select tryb_dodania || '/' || akceptacja || '/' || etap_aktywny from postepowania_osoby"
        << QVariant("4/no/yes");
    QTest::newRow("template stage active")
        << "insert into szablony_postepowan_osoby (uczestnik_postepowania_id) values (-1)"
        << "select etap_aktywny from szablony_postepowan_osoby" << QVariant("yes");
    // Selecting min(id) ties the row to an existing right without fixing its number. The four
    // flags are joined without a separator, so four times "no" reads "nononono".
    QTest::newRow("user right flags")
        << "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id) "
           "select null, min(id) from uprawnienia"
        << "select dodawanie || edycja || usuwanie || sys_deleted from uzytkownicy_uprawnienia" << QVariant("nononono");
    QTest::newRow("file available") << "insert into kontrahenci_pliki (nazwa) values ('F')"
                                    << "select transfer from kontrahenci_pliki" << QVariant("no");
    // A column default applies when the column is left out, not when null is written to it. This
    // row therefore needs the database to replace the null by other means.
    QTest::newRow("explicit null transfer")
        << "insert into szablony_postepowan_pliki (nazwa, transfer) values ('F', null)"
        << "select transfer from szablony_postepowan_pliki" << QVariant("no");
    // "notrue" is "no" followed by "true": the mail is live and its date has been filled in.
    QTest::newRow("mail queued now") << "insert into mails (subject) values ('S')"
                                     << "select sys_deleted || (date_add is not null) from mails" << QVariant("notrue");
    QTest::newRow("import queue") << "insert into sys_imported_files (file_name) values ('a.pdf')"
                                  << "select status || (creation_date is not null) from sys_imported_files"
                                  << QVariant("newtrue");
    QTest::newRow("category link") << "insert into dokumenty_kategorie (kategoria_id) values (3)"
                                   << "select sys_deleted || (sys_date is not null) from dokumenty_kategorie"
                                   << QVariant("notrue");
    // The previous id of 0 is what separates this row from an ordinary insert. coalesce turns the
    // expected null date into the word 'null', so it cannot be mistaken for a query that found no
    // row.
    QTest::newRow("carried-over stage copy has no date")
        << "insert into postepowania_etapy_pliki (nazwa, poprzednie_id) values ('F', 0)"
        << "select coalesce(sys_date::text, 'null') from postepowania_etapy_pliki" << QVariant("null");
}

// The read queries have no condition, so they rely on the inserted row being the only one in its
// table.
void TestDbSchema::insertDefaults()
{
    QFETCH(QString, insert);
    QFETCH(QString, read);
    QFETCH(QVariant, expected);
    QVERIFY(run(db(), insert));
    // Both sides are compared as text, so a row's expected value must be written the way the
    // database prints it.
    QCOMPARE(value(db(), read).toString(), expected.toString());
}

// The value 'new' is left out on purpose of these rows: sys_deleted accepts it on documents, as
// the deletion case further down shows, so it would not give one answer for both columns tested.
void TestDbSchema::yesNoColumnsRefuseOtherValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("no") << "no" << true;
    // A column of a blank-padded character type would ignore the trailing space and let this
    // through.
    QTest::newRow("padded") << "no " << false;
    QTest::newRow("Polish") << "tak" << false;
    QTest::newRow("upper case") << "YES" << false;
    QTest::newRow("empty") << "" << false;
}

// Tries the same text on a plain flag and on sys_deleted. failure() gives an empty text when the
// statement ran, so isEmpty() means the value was accepted.
void TestDbSchema::yesNoColumnsRefuseOtherValues()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(failure(db(), "insert into uzytkownicy (login, aktywny) values ('a', ?)", {text}).isEmpty(), accepted);
    QCOMPARE(failure(db(), "insert into dokumenty (nazwa, sys_deleted) values ('d', ?)", {text}).isEmpty(), accepted);
}

void TestDbSchema::orderingOfRowsInsertedWithout_data()
{
    // The shared helper supplies the table and group columns that the test fetches, one row for
    // each table to be checked.
    addOrderedTableRows();
}

// Numbering runs per group, starts at 1 and continues from the highest ordering among rows that
// are not deleted.
void TestDbSchema::orderingOfRowsInsertedWithout()
{
    QFETCH(QString, table);
    QFETCH(QString, group);
    // The group column references a parent on some tables: make two parents of each kind.
    QVERIFY(addOrderingParents(db()));
    // Table and column names cannot be bound as parameters, so they are put into the text; the
    // group value stays a bound parameter.
    const QString insert = QString("insert into %1 (%2) values (?)").arg(table, group);
    QVERIFY(run(db(), insert, {1}));
    QVERIFY(run(db(), insert, {1}));
    QVERIFY(run(db(), insert, {2}));
    QVERIFY(run(db(), QString("insert into %1 (%2, ordering) values (1, 10)").arg(table, group)));
    // Row 4 is the one given ordering 10 by hand. The fixed id holds because the table starts
    // empty and the three inserts before it took ids 1 to 3.
    QVERIFY(run(db(), QString("update %1 set sys_deleted = 'yes' where id = 4").arg(table)));
    // With the 10 deleted, the highest live ordering in group 1 is 2, so this row gets 3. Counting
    // the deleted row would give 11.
    QVERIFY(run(db(), insert, {1}));
    // Read in order of insertion: group 1 gets 1 and 2, group 2 starts again at 1, the explicit 10
    // is kept, and the last row gets 3.
    QCOMPARE(column(db(), QString("select ordering from %1 order by id").arg(table)), QVariantList({1, 2, 1, 10, 3}));
}

// Follows one file through a series of updates. The version and the change mark move when the
// content really differs, and stay put otherwise.
void TestDbSchema::documentFileVersionAndMark()
{
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    const int file = insertId(db(), "insert into pliki (dokument_id, nazwa, wersja) values (?, 'F', 0)", {doc});
    // The mark starts as null, and joining a null would blank the version as well, so it is shown
    // as the word 'null'.
    const QString state = "select wersja || '/' || coalesce(zmodyfikowany, 'null') from pliki where id = ?";
    QCOMPARE(value(db(), state, {file}).toString(), QString("0/null"));
    // Going from no content to some content counts as a change, which takes 0/null to 1/yes.
    QVERIFY(run(db(), "update pliki set plik = ?, transfer = 'no' where id = ?", {QByteArray("one"), file}));
    QCOMPARE(value(db(), state, {file}).toString(), QString("1/yes"));
    // Clearing the mark together with another column must stick, otherwise the mark could never be
    // reset. It also prepares the next step, where a wrongly set mark would show.
    QVERIFY(run(db(), "update pliki set zmodyfikowany = 'no', opis = 'x' where id = ?", {file}));
    // Writing the same bytes again is not a change, so the state below stays at 1/no although the
    // content column was part of the update.
    QVERIFY(run(db(), "update pliki set plik = ? where id = ?", {QByteArray("one"), file}));
    QCOMPARE(value(db(), state, {file}).toString(), QString("1/no"));
    QVERIFY(run(db(), "update pliki set plik = ? where id = ?", {QByteArray("two"), file}));
    QCOMPARE(value(db(), state, {file}).toString(), QString("2/yes"));
    // A copy inserted with its content counts as its first version.
    const int copy = insertId(db(),
                              "insert into pliki (dokument_id, nazwa, plik) select dokument_id, nazwa, plik "
                              "from pliki where id = ?",
                              {file});
    // The source is at version 2 by now, but the copy does not name a version and starts at 1,
    // already marked as changed.
    QCOMPARE(value(db(), state, {copy}).toString(), QString("1/yes"));
}

// Checks that a stage is marked when its files are edited, added or deleted, but not when a file
// is merely carried over.
void TestDbSchema::stageFileCopiesMarkTheirStage()
{
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    const int stage = insertId(db(), "insert into postepowania_etapy (dokument_id) values (?)", {doc});
    const QString mark = "select zmodyfikowane_pliki from postepowania_etapy where id = ?";
    // poprzednie_id 0 makes this a carried-over copy: it leaves the stage unmarked and has no date
    // until its content is edited.
    const int carried = insertId(db(),
                                 "insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa, plik, "
                                 "poprzednie_id) values (?, 'F', 'abc', 0)",
                                 {stage});
    QCOMPARE(value(db(), mark, {stage}).toString(), QString("no"));
    QVERIFY(value(db(), "select sys_date from postepowania_etapy_pliki where id = ?", {carried}).isNull());

    // One changed letter is enough. The edit marks the stage and the file, and gives the file the
    // date it lacked.
    QVERIFY(run(db(), "update postepowania_etapy_pliki set plik = 'abd' where id = ?", {carried}));
    QCOMPARE(value(db(), mark, {stage}).toString(), QString("yes"));
    QCOMPARE(value(db(), "select zmodyfikowany from postepowania_etapy_pliki where id = ?", {carried}).toString(),
             QString("yes"));
    QVERIFY(!value(db(), "select sys_date from postepowania_etapy_pliki where id = ?", {carried}).isNull());

    // The mark has to be cleared before the next step, or the 'yes' left by the edit would hide an
    // insert that marks nothing.
    QVERIFY(run(db(), "update postepowania_etapy set zmodyfikowane_pliki = 'no' where id = ?", {stage}));
    QVERIFY(
        insertId(db(), "insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa) values (?, 'N')", {stage})
        > 0);
    QCOMPARE(value(db(), mark, {stage}).toString(), QString("yes"));

    QVERIFY(run(db(), "update postepowania_etapy set zmodyfikowane_pliki = 'no' where id = ?", {stage}));
    // The row is gone afterwards, so the stage's mark is the remaining trace that its files have
    // changed.
    QVERIFY(run(db(), "delete from postepowania_etapy_pliki where id = ?", {carried}));
    QCOMPARE(value(db(), mark, {stage}).toString(), QString("yes"));
}

// The document keeps its contractors' names as one text, and this case changes each thing that
// text depends on: links, names and deletion marks.
void TestDbSchema::customersNamesFollowLinksAndNames()
{
    const int doc = insertId(db(), "insert into dokumenty (nazwa) values ('D')");
    // The name holds character entities, and the text built from it must carry them unchanged. It
    // is linked first but sorts last, which tells sorting by name from sorting by link.
    const int acme = insertId(db(), "insert into kontrahenci (nazwa) values ('Zeta &#34;Z&#34;')");
    const int beta = insertId(db(), "insert into kontrahenci (nazwa) values ('Beta')");
    const QString names = "select coalesce(customers_names, 'null') from dokumenty where id = ?";
    const int link =
        insertId(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, acme});
    QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, beta}));
    QCOMPARE(value(db(), names, {doc}).toString(), QString("Beta, Zeta &#34;Z&#34;"));
    // Only the contractor is updated here, so the change has to travel through the link to the
    // document.
    QVERIFY(run(db(), "update kontrahenci set nazwa = 'Alfa' where id = ?", {acme}));
    QCOMPARE(value(db(), names, {doc}).toString(), QString("Alfa, Beta"));
    // The link row stays in place; the name disappears because its contractor is marked deleted.
    QVERIFY(run(db(), "update kontrahenci set sys_deleted = 'yes' where id = ?", {beta}));
    QCOMPARE(value(db(), names, {doc}).toString(), QString("Alfa"));
    // No live contractor is linked any more, and the text goes back to null rather than to an
    // empty string.
    QVERIFY(run(db(), "delete from dokumenty_kontrahenci where id = ?", {link}));
    QCOMPARE(value(db(), names, {doc}).toString(), QString("null"));
    // Many contractors: the text stops at the column's width instead of failing the link.
    for (int i = 0; i < 40; ++i) {
        // Forty names of 20 letters with two-character separators come to 40 * 20 + 39 * 2 = 878
        // characters. Letters repeat after 26 names, but even the distinct ones alone would need
        // 570, well over the width.
        const int k = insertId(db(), "insert into kontrahenci (nazwa) values (?)", {QString(20, QChar('a' + i % 26))});
        QVERIFY(run(db(), "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, k}));
    }
    QCOMPARE(value(db(), "select length(customers_names) from dokumenty where id = ?", {doc}).toInt(), 400);
}

// Polish treats Ć, Ł, Ź and Ż as letters of their own, placed after the plain letter. Sorting by
// code value would put them behind Z.
void TestDbSchema::namesSortInPolishOrder()
{
    for (const char *name : {"Malbork", "Łódź", "Lublin", "Ćmielów", "Cyców", "Zabrze", "Żory", "Źródła"})
        QVERIFY(run(db(), "insert into kontrahenci (nazwa) values (?)", {QString::fromUtf8(name)}));
    QStringList sorted;
    // The query asks for no particular collation, so the order comes from the database's own
    // settings.
    for (const QVariant &v : column(db(), "select nazwa from kontrahenci order by nazwa"))
        sorted << v.toString();
    // Cyców before Ćmielów is the telling pair: if Ć counted as C, the second letter would decide
    // and m would come before y.
    QCOMPARE(sorted.join(","), QString::fromUtf8("Cyców,Ćmielów,Lublin,Łódź,Malbork,Zabrze,Źródła,Żory"));
    // The pattern has no wildcards, so a match requires upper and lower case to be paired for the
    // accented letters too.
    QCOMPARE(value(db(), "select count(*) from kontrahenci where nazwa ilike 'łÓdŹ'").toInt(), 1);
}

// Deleting the document row must also clear rows that hang on it directly and, through its stage,
// rows one step further away.
void TestDbSchema::deletingUnconfirmedDocumentTakesItsRows()
{
    const int doc = insertId(db(), "insert into dokumenty (nazwa, sys_deleted) values ('D', 'new')");
    QVERIFY(run(db(), "insert into dokumenty_kategorie (dokument_id, kategoria_id) values (?, 1)", {doc}));
    QVERIFY(run(db(), "insert into pliki (dokument_id, nazwa) values (?, 'F')", {doc}));
    const int stage = insertId(db(), "insert into postepowania_etapy (dokument_id) values (?)", {doc});
    // This file refers to the stage and not to the document, so it tests the second step of the
    // removal.
    QVERIFY(run(db(), "insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa) values (?, 'F')", {stage}));
    QVERIFY(run(db(), "delete from dokumenty where id = ?", {doc}));
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    QCOMPARE(value(db(), "select (select count(*) from dokumenty_kategorie) + (select count(*) from pliki) "
                         "+ (select count(*) from postepowania_etapy_pliki)")
                 .toInt(),
             0);
}

// Takes a system name, tries it in another case, then frees it by marking its holder deleted.
void TestDbSchema::dataSetSystemNamesAreUnique()
{
    const int first = insertId(db(), "insert into datasets (name, system_name) values ('Faktury', 'faktury')");
    // The display name differs, so the refusal must come from the system name, which differs from
    // the first one in case alone.
    QVERIFY(!failure(db(), "insert into datasets (name, system_name) values ('Inne', 'Faktury')").isEmpty());
    // Unconfirmed rows without a name yet do not collide.
    QVERIFY(run(db(), "insert into datasets (sys_deleted, system_name) values ('new', ''), ('new', '')"));
    // Marking the row deleted is enough to release the name, although the row itself remains in
    // the table.
    QVERIFY(run(db(), "update datasets set sys_deleted = 'yes' where id = ?", {first}));
    QVERIFY(run(db(), "insert into datasets (name, system_name) values ('Faktury', 'faktury')"));
}

// The names a window checks as unique over the whole table: a second row may
// not take one in another case while the first is not deleted (an unconfirmed
// row holds its name too, except a contractor's number); rows without a value
// yet do not collide, and a deleted row's name is free again.
void TestDbSchema::namesCheckedAsUniqueAreUniqueInTheDatabase_data()
{
    // Table and column together also give the name of the rule expected to refuse the duplicate,
    // for example "datasets_name_key", so these values must match the schema's spelling.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("holderState"); // the state of the row that holds the name first
    QTest::newRow("data set name") << "datasets"
                                   << "name"
                                   << "new";
    QTest::newRow("datasheet name") << "datasheets"
                                    << "name"
                                    << "new";
    QTest::newRow("datasheet identifier") << "datasheets"
                                          << "internal_name"
                                          << "new";
    QTest::newRow("document type") << "typy_dokumentow"
                                   << "nazwa"
                                   << "new";
    QTest::newRow("contractor number") << "kontrahenci"
                                       << "numer"
                                       << "no";
}

// The sample name ends in an accented letter, so the comparison has to ignore case beyond plain
// ASCII.
void TestDbSchema::namesCheckedAsUniqueAreUniqueInTheDatabase()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, holderState);
    const QString insert = QStringLiteral("insert into %1 (%2, sys_deleted) values (?, ?)").arg(table, column);
    const int first = insertId(db(), insert, {"Umowa Ś", holderState});
    QVERIFY(first > 0);
    // Looking for the rule's name in the message makes sure that this rule refused the row and not
    // some other constraint on the table.
    QVERIFY(failure(db(), insert, {"umowa ś", "no"}).contains(table + "_" + column + "_key"));
    // Empty values are inserted twice, as are the nulls below, because a single row would have
    // nothing to collide with.
    QVERIFY(run(db(), insert, {"", "no"}));
    QVERIFY(run(db(), insert, {"", "no"}));
    // A variant built from the type alone is a null text, so this binds an SQL null, a separate
    // case from the empty string above.
    QVERIFY(run(db(), insert, {QVariant(QMetaType::fromType<QString>()), "no"}));
    QVERIFY(run(db(), insert, {QVariant(QMetaType::fromType<QString>()), "no"}));
    QVERIFY(run(db(), "update " + table + " set sys_deleted = 'yes' where id = ?", {first}));
    // The lower-case attempt was refused and left no row, so the deleted first row was the name's
    // sole holder and the name can be taken again.
    QVERIFY(run(db(), insert, {"UMOWA Ś", "no"}));
}

// Runs the tests without a GUI application object. The moc output is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDbSchema)
#include "tst_dbschema.moc"
