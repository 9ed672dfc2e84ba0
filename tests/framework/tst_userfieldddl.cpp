/*
 * Runs the column changes behind user-defined fields on a real PostgreSQL database and checks what
 * is left in the catalog, in app_fields and in the saved layouts. A test writes a definition with
 * addDefinition, hands its id to UserFieldDdl and reads the resulting column back through
 * columnOf. Deleting takes a definition already marked sys_deleted = 'yes', so the tests set that
 * mark before they call FieldDeleted. The failure tests check that a refused change leaves the
 * column and the definition in step with each other. Each test that touches the database builds
 * its own FrameworkFixture.
 */
#include "framework/core/tableschema.h"
#include "framework/core/userfieldddl.h"
#include "shell/core/services/apperror.h"
#include "tests/support/frameworkfixture.h"

#include <QTest>

using namespace arvena;
using arvena::fw::UserFieldDdl;
using arvena::test::FrameworkFixture;

namespace {
// "type default" of a column of dbo, empty when there is no such column.
QString columnOf(const FrameworkFixture &f, const QString &table, const QString &column)
{
    // The left join and the '-' keep a column without a default visible: a null default would turn
    // the whole concatenation into null, and the column would look missing. An integer column
    // without a default reads "integer -".
    return f
        .value(QStringLiteral("select format_type(a.atttypid, a.atttypmod) || ' ' || "
                              "coalesce(pg_get_expr(d.adbin, d.adrelid), '-') from pg_attribute a "
                              "left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
                              "where a.attrelid = ('dbo.' || ?)::regclass and a.attname = ? and not a.attisdropped"),
               {table, column})
        .toString();
}

int addDefinition(const FrameworkFixture &f, const QString &table, const QString &type, int size)
{
    // The column's name contains the id, which exists only after the insert, so the row is written
    // first and named by a second statement. For type T and id 12 the tests expect cln_t12. The
    // type must not be empty, as its first character goes into the name.
    const int id = f.insert(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, table_name, field_type, "
                                           "field_size, sys_deleted) values ('Pole', 'pole', ?, ?, ?, 'no') "
                                           "returning id"),
                            {table, type, size});
    f.exec(QStringLiteral("update app_fields set field_name = ? where id = ?"),
           {UserFieldDdl::FieldName(type.at(0), id), id});
    return id;
}
} // namespace

class TestUserFieldDdl : public QObject {
    Q_OBJECT
private slots:
    // Define a field, then delete its definition: the column (and the
    // proceeding templates' twin of a document field) comes and goes, the
    // definition is removed for good and the table's layouts are gone.
    void defineAndDelete_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("column");
        // The last value is the exact text columnOf must return, type and default together. The
        // size 120 comes back as the length of the varchar.
        QTest::newRow("T") << "kontrahenci"
                           << "T" << 120 << "character varying(120) ''::character varying";
        QTest::newRow("C") << "kontrahenci"
                           << "C" << 0 << "yes_no 'no'::character varying";
        QTest::newRow("D") << "zadania"
                           << "D" << 0 << "timestamp without time zone -";
        QTest::newRow("N") << "uzytkownicy"
                           << "N" << 0 << "integer -";
        // Size 0 goes with the types that take no length from the definition; 17 and 2 do not come
        // from the row.
        QTest::newRow("R") << "kontrahenci"
                           << "R" << 0 << "numeric(17,2) -";
        QTest::newRow("L") << "dokumenty"
                           << "L" << 255 << "character varying(255) ''::character varying";
        QTest::newRow("X") << "dokumenty"
                           << "X" << 50 << "character varying(50) ''::character varying";
        QTest::newRow("H") << "dokumenty"
                           << "H" << 1000 << "character varying(1000) ''::character varying";
    }
    void defineAndDelete()
    {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(QString, column);
        FrameworkFixture f;
        const int id = addDefinition(f, table, type, size);
        // Spelled out here rather than taken from FieldName, so that a change of the naming rule
        // shows up as a failure.
        const QString field = QStringLiteral("cln_") + type.toLower() + QString::number(id);
        // Empty for a table without a twin; it decides below whether the templates' table must
        // have the column too.
        const QString twin = UserFieldDdl::TwinTable(table);
        fw::SchemaCache schemas;
        // Looks the table up before the column exists. The look-up after FieldDefined then shows
        // that the same cache object does not go on serving the old column list.
        QVERIFY(schemas.get(f.db(), table)->column(QStringLiteral("id")));
        UserFieldDdl ddl(f.db(), &schemas);

        ddl.FieldDefined(id);
        QCOMPARE(columnOf(f, table, field), column);
        QVERIFY(schemas.get(f.db(), table)->column(field));
        QCOMPARE(columnOf(f, QStringLiteral("szablony_postepowan"), field), twin.isEmpty() ? QString() : column);

        // Saves one layout that belongs to the table under test. The users' table has its layout
        // under the ustawienia_ prefix, the others under moduly_, for example moduly_kontrahenci.
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, ?)"),
               {f.adminId, table == QLatin1String("zadania")       ? QStringLiteral("moduly_zadania")
                           : table == QLatin1String("uzytkownicy") ? QStringLiteral("ustawienia_uzytkownicy")
                                                                   : QStringLiteral("moduly_") + table});
        f.exec(QStringLiteral("update app_fields set sys_deleted = 'yes' where id = ?"), {id});
        QVERIFY(ddl.FieldDeleted(id));
        ddl.DeleteLayouts(table);
        QCOMPARE(columnOf(f, table, field), QString());
        QCOMPARE(columnOf(f, QStringLiteral("szablony_postepowan"), field), QString());
        QCOMPARE(f.count(QStringLiteral("select count(*) from app_fields where id = ?"), {id}), 0);
        // Counts the whole table, so it also relies on the fixture starting without saved layouts.
        QCOMPARE(f.count(QStringLiteral("select count(*) from uzytkownicy_uklady")), 0);
    }

    // The twin column cannot be added: no column is left and the definition
    // is gone.
    void failingTwinLeavesNeither()
    {
        FrameworkFixture f;
        const int id = addDefinition(f, QStringLiteral("dokumenty"), QStringLiteral("T"), 20);
        const QString field = QStringLiteral("cln_t") + QString::number(id);
        // Takes the twin's name in advance, so adding the same column there must fail. It needs
        // the owner's connection, because the client's own role may not alter tables.
        f.execAsOwner(QStringLiteral("alter table dbo.szablony_postepowan add column %1 integer").arg(field));
        try {
            UserFieldDdl(f.db()).FieldDefined(id);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.InfoMessage(), QStringLiteral("Wystąpił błąd podczas dodawania nowego pola."));
        }
        QCOMPARE(columnOf(f, QStringLiteral("dokumenty"), field), QString());
        // Still the integer column made above, not a varchar(20): undoing the failed change must
        // not drop a column it did not add.
        QCOMPARE(columnOf(f, QStringLiteral("szablony_postepowan"), field), QStringLiteral("integer -"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from app_fields where id = ?"), {id}), 0);
    }

    // A column that cannot be dropped (a column of the schema named by a
    // definition) stays, and the definition is live again.
    void failingDropRestoresTheDefinition()
    {
        FrameworkFixture f;
        const int id = addDefinition(f, QStringLiteral("kontrahenci"), QStringLiteral("T"), 20);
        // Points the definition at nazwa, a column the schema itself owns, and marks it deleted,
        // which is the state FieldDeleted acts on.
        f.exec(QStringLiteral("update app_fields set field_name = 'nazwa', sys_deleted = 'yes' where id = ?"), {id});
        try {
            UserFieldDdl(f.db()).FieldDeleted(id);
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.InfoMessage(), QStringLiteral("Wystąpił błąd podczas usuwania pola."));
        }
        QVERIFY(!columnOf(f, QStringLiteral("kontrahenci"), QStringLiteral("nazwa")).isEmpty());
        QCOMPARE(f.value(QStringLiteral("select sys_deleted from app_fields where id = ?"), {id}).toString(),
                 QStringLiteral("no"));
        // The definition is live again, so the same call now returns false instead of trying the
        // drop and throwing.
        QVERIFY(!UserFieldDdl(f.db()).FieldDeleted(id));
    }

    // The client works as a plain member: the checked functions change the
    // schema for a user holding the right, direct DDL and other tables are
    // refused.
    void plainMemberRunsNoDdl()
    {
        FrameworkFixture f;
        // Without this the refusals below would prove nothing: a superuser passes every privilege
        // check, and pg_has_role is true for one as well, hence the second condition.
        QVERIFY(f.value(QStringLiteral("select pg_has_role(current_user, 'arvena_users', 'member') and not "
                                       "rolsuper from pg_roles where rolname = current_user"))
                    .toBool());
        // Must be set before the statement runs. QtTest also fails the test if the expected
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("exec failed")));
        QVERIFY(!f.exec(QStringLiteral("alter table dbo.kontrahenci add column cln_t1 varchar(10)")));
        UserFieldDdl ddl(f.db());
        // Signed in, the user needs the field definitions' right.
        QVERIFY(!f.database.bindSession(f.db(), f.userId).isEmpty());
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 ddl.AddField(QStringLiteral("kontrahenci"), QChar('t'), QStringLiteral("cln_t1"), 10));
        // The grant is made with the session bound to 0, not to the user who receives it; then the
        // user is bound again. The AddField call that threw above is repeated unchanged, so only
        // the right makes the difference.
        QVERIFY(!f.database.bindSession(f.db(), 0).isEmpty());
        f.grant(f.userId, QStringLiteral("ustawienia_pola_dodatkowe"));
        QVERIFY(!f.database.bindSession(f.db(), f.userId).isEmpty());
        ddl.AddField(QStringLiteral("kontrahenci"), QChar('t'), QStringLiteral("cln_t1"), 10);
        QCOMPARE(columnOf(f, QStringLiteral("kontrahenci"), QStringLiteral("cln_t1")),
                 QStringLiteral("character varying(10) ''::character varying"));
        // The user holds the right from here on, so these three refusals are caused by the
        // arguments: another table, a column of the schema itself, and a name that is no plain
        // identifier.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 ddl.AddField(QStringLiteral("uprawnienia"), QChar('T'), QStringLiteral("x"), 10));
        QVERIFY_THROWS_EXCEPTION(std::exception, ddl.DeleteField(QStringLiteral("kontrahenci"), QStringLiteral("nip")));
        QVERIFY_THROWS_EXCEPTION(
            std::exception, ddl.AddField(QStringLiteral("kontrahenci"), QChar('T'), QStringLiteral("a; drop"), 10));
        ddl.DeleteField(QStringLiteral("kontrahenci"), QStringLiteral("cln_t1"));
        QCOMPARE(columnOf(f, QStringLiteral("kontrahenci"), QStringLiteral("cln_t1")), QString());
    }

    // Which saved layouts go after a field of a table changed; "_" and "%"
    // of a table's name match only themselves.
    void deletesTheTablesLayouts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("kept");
        // Same names in the same order as the rows inserted by the test. The comparison there is
        // ordered, so a new name has to go into both lists at the same place.
        const QStringList all = {"moduly_dokumenty",
                                 "moduly_dokumenty_archiwum",
                                 "moduly_dokumentyx",
                                 "dokumenty_view",
                                 "moduly_postepowania",
                                 "moduly_kontrahenci",
                                 "kontrahenci_view",
                                 "moduly_zadania",
                                 "zadania",
                                 "ustawienia_uzytkownicy",
                                 "uzytkownicy",
                                 "datasets_ext_a_b_view",
                                 "datasets_ext_aXb_view",
                                 "modules_datasets_ext_A",
                                 "datasets_ext_a_view",
                                 "modules_datasets_ext_ab"};
        auto without = [all](const QStringList &gone) {
            QStringList kept = all;
            for (const QString &g : gone)
                kept.removeAll(g);
            return kept;
        };
        // moduly_dokumenty_archiwum goes but moduly_dokumentyx stays, so a longer name counts only
        // when an underscore follows the table's name.
        QTest::newRow("dokumenty") << "dokumenty"
                                   << without({"moduly_dokumenty", "moduly_dokumenty_archiwum", "dokumenty_view",
                                               "moduly_postepowania"});
        QTest::newRow("kontrahenci") << "kontrahenci" << without({"moduly_kontrahenci"});
        QTest::newRow("zadania") << "zadania" << without({"moduly_zadania", "zadania"});
        QTest::newRow("uzytkownicy") << "uzytkownicy" << without({"ustawienia_uzytkownicy", "uzytkownicy"});
        // Used as a bare LIKE pattern, the name would also match datasets_ext_aXb_view, because
        // "_" stands for any character there. That layout must stay.
        QTest::newRow("data set") << "datasets_ext_a_b" << without({"datasets_ext_a_b_view"});
        // The capital A in modules_datasets_ext_A shows that case is ignored. The layouts of
        // datasets_ext_a_b and modules_datasets_ext_ab stay although their names begin the same
        // way.
        QTest::newRow("data set another one's name extends")
            << "datasets_ext_a" << without({"modules_datasets_ext_A", "datasets_ext_a_view"});
    }
    void deletesTheTablesLayouts()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, kept);
        FrameworkFixture f;
        // One insert splits the list into rows, all owned by the plain user. DeleteLayouts gets
        // only the table's name, so it has to find them without being told whose they are.
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) select ?, n from "
                              "unnest(string_to_array('moduly_dokumenty,moduly_dokumenty_archiwum,moduly_dokumentyx,"
                              "dokumenty_view,moduly_postepowania,moduly_kontrahenci,kontrahenci_view,moduly_zadania,"
                              "zadania,ustawienia_uzytkownicy,uzytkownicy,datasets_ext_a_b_view,"
                              "datasets_ext_aXb_view,modules_datasets_ext_A,datasets_ext_a_view,"
                              "modules_datasets_ext_ab', ',')) n"),
               {f.userId});
        UserFieldDdl(f.db()).DeleteLayouts(table);
        QStringList rest;
        QSqlQuery q(f.db());
        QVERIFY(q.exec(QStringLiteral("select nazwa_ukladu from uzytkownicy_uklady order by id")));
        while (q.next())
            rest << q.value(0).toString();
        QCOMPARE(rest, kept);
    }
};

QTEST_GUILESS_MAIN(TestUserFieldDdl)
#include "tst_userfieldddl.moc"
