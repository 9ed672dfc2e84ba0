// Who may do what in a database, tried as the plain member of arvena_users
// that the client's work runs as.
#include "tests/db/functions/dbtest.h"

#include <QRegularExpression>

using namespace arvena::test;

// Runs SQL over the test connection and checks both what the member can do and what the server
// refuses. The member works on rows directly, while columns and data set tables change only
// through server functions such as add_field and create_dataset_table. Refusals are matched by
// their message text, so a statement failing for another reason does not pass. The last tests read
// the system catalogs to check ownership, search paths and collation, on which the rights and the
// sorting rest.
class TestDbAccess : public DbTestCase {
    Q_OBJECT

private slots:
    void memberReadsAndWrites();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void memberChangesNoSchema_data();
    void memberChangesNoSchema();
    void fieldsAreAddedThroughTheFunction_data();
    void fieldsAreAddedThroughTheFunction();
    void badFieldRequestsAreRefused_data();
    void badFieldRequestsAreRefused();
    void dataSetTables();
    void fieldsStopShortOfTheColumnLimit();
    void everythingBelongsToTheOwner();
    void definerFunctionsFixTheirSearchPath();
    void textSortsInPolish();
};

void TestDbAccess::memberReadsAndWrites()
{
    // These two checks carry the refusals tested elsewhere: a superuser bypasses permission
    // checks, so under such a role they would prove nothing.
    QCOMPARE(value(db(), "select current_user").toString(), TesterRole);
    QCOMPARE(value(db(), "select rolsuper from pg_roles where rolname = current_user").toBool(), false);
    const int id = insertId(db(), "insert into dane_firmy (nazwa) values (?)", {"Firma"});
    QVERIFY(id > 0);
    QVERIFY(run(db(), "update dane_firmy set miasto = ? where id = ?", {"Kraków", id}));
    // Written without a schema and read back with one, which shows that the plain name resolves to
    // the table in dbo.
    QCOMPARE(value(db(), "select miasto from dbo.dane_firmy where id = ?", {id}).toString(), QString("Kraków"));
    QVERIFY(run(db(), "delete from dane_firmy where id = ?", {id}));
    QVERIFY(value(db(), "select dbo.getdate()").isValid());
    // A temporary table lives in the session's own schema, so it needs no right to create in dbo
    // or public.
    QVERIFY(run(db(), "create temp table scratch (x int)"));
}

void TestDbAccess::memberChangesNoSchema_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("create a table") << "create table dbo.notes (id int)";
    QTest::newRow("create a table in public") << "create table public.notes (id int)";
    QTest::newRow("add a column") << "alter table dokumenty add column extra int";
    QTest::newRow("drop a table") << "drop table wersja";
    // TRUNCATE has a privilege of its own; being allowed to delete rows does not include it.
    QTest::newRow("truncate") << "truncate dane_firmy";
    QTest::newRow("create a function") << "create function dbo.f() returns int language sql as 'select 1'";
    // Replacing a function takes ownership of it, while calling it, as memberReadsAndWrites does,
    // takes only the right to execute.
    QTest::newRow("replace a server function")
        << "create or replace function dbo.getdate() returns timestamp language sql as 'select null::timestamp'";
    QTest::newRow("become the owner") << "grant arvena_owner to arvena_tester";
    QTest::newRow("set role to the owner") << "set role arvena_owner";
    // The refusal has to come from the rights on the function: a complaint by its body about the
    // arguments would not match the expected texts.
    QTest::newRow("make the first administrator")
        << QStringLiteral("select dbo.create_first_administrator('ja', '%1')").arg(QString(40, 'a'));
}

void TestDbAccess::memberChangesNoSchema()
{
    QFETCH(QString, sql);
    const QString error = failure(db(), sql);
    // PostgreSQL words the refusal differently for a missing privilege, a missing ownership and a
    // role grant. A syntax error or an unknown table matches none of them, so a mistyped row fails
    // instead of passing.
    static const QRegularExpression refused(QStringLiteral("permission denied|must be owner|must have admin option"));
    QVERIFY2(refused.match(error).hasMatch(), qPrintable(error.isEmpty() ? QString("accepted") : error));
}

void TestDbAccess::fieldsAreAddedThroughTheFunction_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QVariant>("defaultValue");
    // A valid but empty QVariant expects an empty string as the default; the QVariant() of the
    // later rows expects null. Size is 0 where the column type takes no length from the field.
    QTest::newRow("text") << "T" << 50 << "character varying(50)" << QVariant("");
    QTest::newRow("list") << "L" << 20 << "character varying(20)" << QVariant("");
    QTest::newRow("external list") << "X" << 30 << "character varying(30)" << QVariant("");
    QTest::newRow("link") << "H" << 200 << "character varying(200)" << QVariant("");
    QTest::newRow("check box") << "C" << 0 << "yes_no" << QVariant("no");
    QTest::newRow("date") << "D" << 0 << "timestamp without time zone" << QVariant();
    QTest::newRow("number") << "N" << 0 << "integer" << QVariant();
    QTest::newRow("currency") << "R" << 0 << "numeric(17,2)" << QVariant();
}

// The column gets the field type's own type and default, the member uses it
// like any other, and it goes again with the field.
void TestDbAccess::fieldsAreAddedThroughTheFunction()
{
    QFETCH(QString, type);
    QFETCH(int, size);
    QFETCH(QString, columnType);
    QFETCH(QVariant, defaultValue);
    // format_type puts the length or precision into the text, so a varchar of the wrong size fails
    // the comparison. The name is looked up in lower case although the field is added as Pole_1,
    // which also checks that the function folds it.
    const QString columnTypeSql = "select format_type(atttypid, atttypmod) from pg_attribute "
                                  "where attrelid = 'dbo.kontrahenci'::regclass and attname = 'pole_1' "
                                  "and not attisdropped";
    QVERIFY(run(db(), "select add_field('kontrahenci', 'Pole_1', ?, ?)", {type, size}));
    QCOMPARE(value(db(), columnTypeSql).toString(), columnType);
    const int id = insertId(db(), "insert into kontrahenci (nazwa) values ('K')");
    // The insert leaves the new field out, so what is read here is the default of the column.
    const QVariant stored = value(db(), "select pole_1 from kontrahenci where id = ?", {id});
    if (defaultValue.isValid())
        QCOMPARE(stored, defaultValue);
    else
        QVERIFY(stored.isNull());
    // Fields with a default must accept null as well, so the column may carry no not-null
    // constraint.
    QVERIFY(run(db(), "update kontrahenci set pole_1 = null where id = ?", {id}));

    QVERIFY(run(db(), "select drop_field('kontrahenci', 'pole_1')"));
    // The catalog query finds no row once the column is dropped, and the value is then invalid.
    QVERIFY(!value(db(), columnTypeSql).isValid());
}

void TestDbAccess::badFieldRequestsAreRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // The size stands outside quotes, so a row can pass the word null as an SQL null.
    const QString add = "select add_field('%1', '%2', '%3', %4)";
    QTest::newRow("blank in the name") << add.arg("dokumenty", "pole 1", "T", "10") << "Nieprawidłowy identyfikator";
    // The double quote would close a quoted identifier if the name were pasted into a statement
    // unchecked, and the rest would run as SQL of its own.
    QTest::newRow("statement in the name")
        << add.arg("dokumenty", "x\" int; drop table wersja; --", "T", "10") << "Nieprawidłowy identyfikator";
    QTest::newRow("Polish letter in the name")
        << add.arg("dokumenty", "pole_ą", "T", "10") << "Nieprawidłowy identyfikator";
    // PostgreSQL keeps 63 bytes of an identifier by default and cuts the rest, so a name of 64
    // would end up different from the one asked for.
    QTest::newRow("name too long") << add.arg("dokumenty", QString(64, 'p'), "T", "10")
                                   << "Nieprawidłowy identyfikator";
    QTest::newRow("empty name") << add.arg("dokumenty", "", "T", "10") << "Nieprawidłowy identyfikator";
    QTest::newRow("schema in the table") << add.arg("dbo.dokumenty", "pole", "T", "10")
                                         << "Nieprawidłowy identyfikator";
    QTest::newRow("table without fields") << add.arg("wersja", "pole", "T", "10") << "nie przyjmuje pól dodatkowych";
    QTest::newRow("system table") << add.arg("pg_class", "pole", "T", "10") << "nie przyjmuje pól dodatkowych";
    QTest::newRow("missing data set") << add.arg("datasets_ext_brak", "pole", "T", "10")
                                      << "nie przyjmuje pól dodatkowych";
    QTest::newRow("unknown type") << add.arg("dokumenty", "pole", "Q", "10") << "Nieznany typ pola";
    QTest::newRow("SQL as the type") << add.arg("dokumenty", "pole", "int; drop table wersja", "10")
                                     << "Nieznany typ pola";
    QTest::newRow("text without a size") << add.arg("dokumenty", "pole", "T", "null") << "Nieprawidłowy rozmiar";
    QTest::newRow("text too long") << add.arg("dokumenty", "pole", "T", "4001") << "Nieprawidłowy rozmiar";
    // The column exists but belongs to the schema itself, so the function has to tell added fields
    // from built-in ones; the next row names a column that is not there at all.
    QTest::newRow("dropping a column of the schema") << "select drop_field('dokumenty', 'nazwa')"
                                                     << "nie jest polem dodatkowym";
    QTest::newRow("dropping a missing column") << "select drop_field('dokumenty', 'brak')"
                                               << "nie jest polem dodatkowym";
    QTest::newRow("data set name with a blank") << "select create_dataset_table('a b')"
                                                << "Nieprawidłowy identyfikator";
    QTest::newRow("dropping a table that is no data set") << "select drop_dataset_table('x; drop table wersja')"
                                                          << "Nieprawidłowy identyfikator";
}

// Nothing changes: every column and table is still there, none was added.
void TestDbAccess::badFieldRequestsAreRefused()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    // Counts live columns over the whole schema, so a table that was added or dropped shifts the
    // number as well as a single column does. Positive attnum leaves out the system columns.
    const QString columns = "select count(*) from pg_attribute a join pg_class c on c.oid = a.attrelid "
                            "where c.relnamespace = 'dbo'::regnamespace and a.attnum > 0 and not a.attisdropped";
    const int before = value(db(), columns).toInt();
    const QString error = failure(db(), sql);
    QVERIFY2(error.contains(message), qPrintable(error.isEmpty() ? QString("accepted") : error));
    QCOMPARE(value(db(), columns).toInt(), before);
    // This is the table the injected statements try to drop. to_regclass gives null for a missing
    // name instead of raising an error.
    QVERIFY(value(db(), "select to_regclass('dbo.wersja') is not null").toBool());
}

// A data set's table is made, filled, given fields and dropped by the member,
// only through the functions.
void TestDbAccess::dataSetTables()
{
    // Given as Auta, the data set gets the table datasets_ext_auta: the name is folded to lower
    // case behind a fixed prefix.
    QVERIFY(run(db(), "select create_dataset_table('Auta')"));
    const int id = insertId(db(), "insert into datasets_ext_auta (document_id, sys_user) values (1, 1)");
    QVERIFY(id > 0);
    // The insert named neither sys_deleted nor creation_date, so both reads look at what the table
    // filled in by itself.
    QCOMPARE(value(db(), "select sys_deleted from datasets_ext_auta where id = ?", {id}).toString(), QString("no"));
    QVERIFY(value(db(), "select creation_date from datasets_ext_auta where id = ?", {id}).isValid());
    QVERIFY(run(db(), "select add_field('datasets_ext_auta', 'marka', 'T', 40)"));
    QVERIFY(run(db(), "update datasets_ext_auta set marka = 'Fiat' where id = ?", {id}));
    QCOMPARE(value(db(), "select marka from datasets_ext_auta").toString(), QString("Fiat"));
    // Creating the table through the function does not make the member its owner, so a direct drop
    // fails; the next check names the real owner.
    QVERIFY(!failure(db(), "drop table datasets_ext_auta").isEmpty());
    QCOMPARE(value(db(), "select relowner::regrole::text from pg_class where oid = 'dbo.datasets_ext_auta'::regclass")
                 .toString(),
             QString("arvena_owner"));
    // Differs from the first name only in case, so it folds to the same table and must be refused.
    QVERIFY(!failure(db(), "select create_dataset_table('auta')").isEmpty());

    QVERIFY(run(db(), "select drop_dataset_table('auta')"));
    QVERIFY(value(db(), "select to_regclass('dbo.datasets_ext_auta') is null").toBool());
}

// The server takes at most 1600 columns a table, dropped ones counted: the
// function refuses a field before that, with its own message.
void TestDbAccess::fieldsStopShortOfTheColumnLimit()
{
    QVERIFY(run(db(), "select create_dataset_table('Szerokie')"));
    // Without a test of attisdropped this counts dropped columns too, just as the server's limit
    // does.
    const QString used = "select count(*) from pg_attribute where attrelid = 'dbo.datasets_ext_szerokie'::regclass "
                         "and attnum > 0";
    // Fills the table to one column short of the 1580 at which the function refuses. With 10
    // columns at the start, for example, 1569 are added.
    const int free = 1579 - value(db(), used).toInt();
    // Columns added and dropped again by the owner: gone, and still counted.
    QString error;
    // Each execute builds a single ALTER TABLE with one clause per column. The member may not
    // alter the table, hence the owner. QString::arg replaces both %1 and leaves the %s for
    // format() alone.
    QVERIFY2(execAsOwner(QStringLiteral(
                 "do $$ begin "
                 "execute (select 'alter table dbo.datasets_ext_szerokie ' || string_agg(format('add column k%s int', i), ', ') "
                 "from generate_series(1, %1) i); "
                 "execute (select 'alter table dbo.datasets_ext_szerokie ' || string_agg(format('drop column k%s', i), ', ') "
                 "from generate_series(1, %1) i); end $$").arg(free), &error),
             qPrintable(error));
    QCOMPARE(value(db(), used).toInt(), 1579);
    // Takes the last free place, 1580; the following request has to be refused.
    QVERIFY(run(db(), "select add_field('datasets_ext_szerokie', 'ostatnie', 'N', 0)"));
    const QString refused = failure(db(), "select add_field('datasets_ext_szerokie', 'za_duzo', 'N', 0)");
    QVERIFY2(refused.contains("ma już 1580 kolumn"), qPrintable(refused));
    // The refused request used up no column number.
    QCOMPARE(value(db(), used).toInt(), 1580);
}

void TestDbAccess::everythingBelongsToTheOwner()
{
    QCOMPARE(value(db(), "select nspowner::regrole::text from pg_namespace where nspname = 'dbo'").toString(),
             QString("arvena_owner"));
    // The queries below also pass when they find nothing to look at; this makes sure the schema
    // really holds objects.
    QVERIFY(value(db(), "select count(*) from pg_class where relnamespace = 'dbo'::regnamespace").toInt() > 100);
    // The catalogs name their columns alike apart from a prefix: relname, relnamespace and
    // relowner in pg_class, proname and so on in pg_proc.
    const QString others = "select string_agg(%1name, ', ') from pg_%2 where %1namespace = 'dbo'::regnamespace "
                           "and %1owner <> 'arvena_owner'::regrole";
    // string_agg over no rows is null, so a null string means no object has another owner.
    // Otherwise the comparison fails and shows the names of the offenders.
    for (const auto &[prefix, catalog] : {std::pair{"rel", "class"}, {"pro", "proc"}, {"typ", "type"}})
        QCOMPARE(value(db(), others.arg(prefix, catalog)), QVariant(QMetaType(QMetaType::QString)));
}

// A security definer function runs as the owner; with the caller's
// search_path a temporary object could stand in for one of the schema.
void TestDbAccess::definerFunctionsFixTheirSearchPath()
{
    // Guards the next query against passing because there were no such functions to examine.
    QVERIFY(value(db(), "select count(*) from pg_proc where pronamespace = 'dbo'::regnamespace and prosecdef").toInt()
            >= 4);
    // A function without settings has a null proconfig, which unnest turns into no rows, so it is
    // listed as well. pg_temp is named last on purpose: left out of the path, the temporary schema
    // would be searched first.
    QCOMPARE(value(db(), "select string_agg(proname, ', ') from pg_proc where pronamespace = 'dbo'::regnamespace "
                         "and prosecdef and not exists (select from unnest(proconfig) c "
                         "where c = 'search_path=dbo, pg_temp')"),
             QVariant(QMetaType(QMetaType::QString)));
}

// A text column without a collation of its own sorts by the database's: Ł
// after L, Ź and Ż after Z; lower() folds Polish capitals.
void TestDbAccess::textSortsInPolish()
{
    // 100 is the oid of the collation named default, which stands for that of the database.
    QCOMPARE(value(db(), "select attcollation = 100 from pg_attribute "
                         "where attrelid = 'dbo.dane_firmy'::regclass and attname = 'miasto'")
                 .toBool(),
             true);
    // Inserted out of order, so that a correct result cannot come from the order of the rows.
    for (const char *city : {"Żary", "Lublin", "Zabrze", "Łódź", "Opole", "Źródła", "Mielec"})
        QVERIFY(run(db(), "insert into dane_firmy (miasto) values (?)", {QString::fromUtf8(city)}));
    // Plain code point order would put Łódź after Zabrze. An order that ignored the accents would
    // put Żary before Źródła.
    QCOMPARE(value(db(), "select string_agg(miasto, ' ' order by miasto) from dane_firmy where miasto is not null")
                 .toString(),
             QString::fromUtf8("Lublin Łódź Mielec Opole Zabrze Źródła Żary"));
    // With a character type that knows only ASCII, lower() would leave the Ł as it is and the
    // count would be 0.
    QCOMPARE(value(db(), "select count(*) from dane_firmy where lower(miasto) = 'łódź'").toInt(), 1);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDbAccess)
#include "tst_dbaccess.moc"
