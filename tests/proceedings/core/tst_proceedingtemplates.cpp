/*
 * Checks the statements behind proceeding templates: which templates a user's types let him see,
 * how a template's path and categories are edited, and what reaches a document when a template is
 * applied. The fixture seeds rows and reads them back over the test database's own connection,
 * while the functions under test get a second one signed in as Anna. The editing tests compare
 * both what a function returns, be it a count, a new id or 0, and the rows it left. The condition
 * on types is also checked as plain text, without a database.
 */
#include "proceedings/core/proceedingtemplates.h"
#include "tests/support/dbfixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::MemberConnection;
using arvena::test::TestDatabase;

namespace {
// A template of Anna's with the people, positions and categories its path
// and categories may name. The client's work runs on `member`, a plain
// member of arvena_users signed in as Anna.
struct Templates {
    // Anna must exist before the template that names her, and her rights are stored before her
    // session is bound. A failed statement or binding is printed as a warning and does not stop
    // the constructor.
    Templates() : member(database)
    {
        anna = user(QStringLiteral("anna"));
        bob = user(QStringLiteral("bob"));
        gone = user(QStringLiteral("gone"));
        // Marked as deleted but still in the table, which gives pathStatements an existing id that
        // must be passed over.
        exec(QStringLiteral("update uzytkownicy set sys_deleted = 'yes' where id = ?"), {gone});
        templ = insert(QStringLiteral("insert into szablony_postepowan (nazwa, sys_user) values ('Urlop', ?) "
                                      "returning id"),
                       {anna});
        // Anna uses the documents module with every flag.
        exec(QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = 'moduly_dokumenty'"));
        exec(QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                            "usuwanie, sys_user) select ?, id, 'yes', 'yes', 'yes', 0 from uprawnienia where "
                            "nazwa_systemowa = 'moduly_dokumenty'"),
             {anna});
        if (database.bindSession(member.db(), anna).isEmpty())
            qWarning("the member's session could not be bound");
    }
    QSqlDatabase db() const { return member.db(); }

    // Shared by the helpers below. After a failed statement next() is false on the returned query,
    // so insert() gives 0 and column() an empty list, with the warning as the only other trace.
    QSqlQuery run(const QString &sql, const QVariantList &values) const
    {
        QSqlQuery q(database.database());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << sql << q.lastError().text();
        return q;
    }
    void exec(const QString &sql, const QVariantList &values = {}) const { run(sql, values); }
    int insert(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q = run(sql, values);
        return q.next() ? q.value(0).toInt() : 0;
    }
    QStringList column(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q = run(sql, values);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    int user(const QString &login) const
    {
        return insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                                     "(?, ?, 'no', 0) returning id"),
                      {login, login});
    }
    // `state` goes into sys_deleted, so "yes" makes a category that is stored but counts as
    // deleted.
    int category(const QString &name, const QString &state = QStringLiteral("no")) const
    {
        return insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_deleted) "
                                     "values (?, 0, 1, ?) returning id"),
                      {name, state});
    }
    // The template's path as "<handler>" in order (-1 the initiator, "[n]" a position).
    QStringList path() const
    {
        // A NULL position fails the `> 0` test and falls to the else branch, which prints the
        // person's id. Bob as 2 followed by position 7 reads `2`, `[7]`.
        return column(QStringLiteral("select case when stanowisko_id > 0 then '[' || stanowisko_id || ']' else "
                                     "uczestnik_postepowania_id::text end from szablony_postepowan_osoby where "
                                     "szablon_id = ? order by ordering"),
                      {templ});
    }

    // Declared before `member`, which is built from it and is destroyed first.
    TestDatabase database;
    MemberConnection member;
    int anna = 0;
    int bob = 0;
    int gone = 0;
    int templ = 0;
};
} // namespace

class TestProceedingTemplates : public QObject {
    Q_OBJECT
private slots:
    // The "all" tab: an administrator sees every template, any other user
    // those of his types; without a type only type -1, i.e. nothing typed
    // and nothing without a type.
    void typesCondition_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("condition");
        // The administrator has a type here and still gets no condition, so the flag outweighs the
        // list.
        QTest::newRow("administrator") << QList<int>{3} << true << "";
        // The text is made to be appended: it starts with a space and `and`, so the query needs a
        // where clause before it and a table under the alias TD.
        QTest::newRow("two types") << QList<int>{3, 7} << false << " and TD.id in (3,7)";
        // An empty `in ()` is a syntax error in PostgreSQL; -1 keeps the condition valid.
        QTest::newRow("no type") << QList<int>{} << false << " and TD.id in (-1)";
    }
    void typesCondition()
    {
        QFETCH(QList<int>, ids);
        QFETCH(bool, admin);
        QTEST(TemplateTypesCondition(ids, admin), "condition");
    }

    // A user's tabs: his live types in their order, each once.
    void readTypes()
    {
        Templates t;
        const int letter = t.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering) values ('Pismo', 2) "
                                                   "returning id"));
        const int contract = t.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering) values ('Umowa', "
                                                     "1) returning id"));
        // With ordering 0 this type would come first if deleted types were let through.
        const int deleted = t.insert(QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_deleted) values "
                                                    "('Stary', 0, 'yes') returning id"));
        // The letter type is linked twice, so a repeat that is not dropped would show in the
        // lists.
        for (const int type : {letter, contract, deleted, letter})
            t.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
                   {t.anna, type});
        // Four links shrink to two types, the contract with ordering 1 before the letter with 2.
        // Ids and names must match index by index, and the condition lists the ids in the same
        // order.
        const TemplateTypes types = ReadTemplateTypes(t.anna, false, t.db());
        QCOMPARE(types.ids, (QList<int>{contract, letter}));
        QCOMPARE(types.names, (QStringList{"Umowa", "Pismo"}));
        QCOMPARE(types.allCondition, QStringLiteral(" and TD.id in (%1,%2)").arg(contract).arg(letter));
        QCOMPARE(ReadTemplateTypes(t.bob, false, t.db()).allCondition, QStringLiteral(" and TD.id in (-1)"));
    }

    // The path grows at its end: deleted users and positions add nothing,
    // the initiator is -1, and a deletion touches only this template.
    void pathStatements()
    {
        Templates t;
        const int board = t.insert(QStringLiteral("insert into roles (name, icon, parent_id) values ('Zarząd', 0, 0) "
                                                  "returning id"));
        const int closed = t.insert(QStringLiteral("insert into roles (name, icon, parent_id, sys_deleted) values "
                                                   "('Stare', 0, 0, 'yes') returning id"));
        // Three users are passed and two stages written: the deleted one is skipped without
        // failing the call. The result is a count.
        QCOMPARE(AddTemplateUserStages(t.templ, {t.bob, t.gone, t.anna}, t.anna, t.db()), 2);
        // Here the result is the id of the new stage, not a count, and 0 means that nothing was
        // added.
        QVERIFY(AddTemplatePositionStage(t.templ, board, t.anna, t.db()) > 0);
        QCOMPARE(AddTemplatePositionStage(t.templ, closed, t.anna, t.db()), 0);
        const int initiator = AddTemplateInitiatorStage(t.templ, t.anna, t.db());
        QVERIFY(initiator > 0);
        // Separate calls built this path, so each has to continue the ordering where the one
        // before ended. Within the call for users the order of the list is kept.
        QCOMPARE(t.path(), (QStringList{QString::number(t.bob), QString::number(t.anna),
                                        QStringLiteral("[%1]").arg(board), "-1"}));
        // `distinct` leaves this single value only if every stage is active and carries Anna's id.
        QCOMPARE(t.column(QStringLiteral("select distinct etap_aktywny || '/' || sys_user from szablony_postepowan_osoby "
                                         "where szablon_id = ?"),
                          {t.templ}),
                 (QStringList{QStringLiteral("yes/%1").arg(t.anna)}));

        const int other = t.insert(QStringLiteral("insert into szablony_postepowan (nazwa) values ('Inny') returning id"));
        const int foreign = t.insert(QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, "
                                                    "uczestnik_postepowania_id) values (?, ?) returning id"),
                                     {other, t.bob});
        // The list mixes a stage of this template with one of another. Only the first is deleted
        // and counted, which leaves three of the four stages here and the foreign one in place.
        QCOMPARE(DeleteTemplateStages(t.templ, {initiator, foreign}, t.db()), 1);
        QCOMPARE(t.path().size(), 3);
        QCOMPARE(t.column(QStringLiteral("select count(*) from szablony_postepowan_osoby where id = ?"), {foreign}),
                 QStringList{"1"});
    }

    // Categories: a live one is added once; a second pick of it, or of a
    // deleted category, adds nothing and locates nothing.
    void categories()
    {
        Templates t;
        const int contracts = t.category(QStringLiteral("Umowy"));
        const int leases = t.category(QStringLiteral("Najem"));
        const int old = t.category(QStringLiteral("Stare"), QStringLiteral("yes"));
        // The result is the id of an added link row, the kind of id DeleteTemplateCategories takes
        // below, and not a category's id. The repeated category at the end of the list must not
        // turn it into 0.
        const int last = AddTemplateCategories(t.templ, {contracts, leases, contracts}, t.anna, t.db());
        QVERIFY(last > 0);
        // One of these is already linked and the other is deleted, so no row is added and there is
        // no id to return.
        QCOMPARE(AddTemplateCategories(t.templ, {leases, old}, t.anna, t.db()), 0);
        QCOMPARE(t.column(QStringLiteral("select kategoria_id from szablony_postepowan_kategorie where szablon_id = ? "
                                         "order by kategoria_id"),
                          {t.templ}),
                 (QStringList{QString::number(contracts), QString::number(leases)}));
        QCOMPARE(DeleteTemplateCategories(t.templ, {last}, t.db()), 1);
        QCOMPARE(t.column(QStringLiteral("select count(*) from szablony_postepowan_kategorie where szablon_id = ?"),
                          {t.templ}),
                 QStringList{"1"});
    }

    // Applying a template's categories and files to a document: categories
    // replace the document's only when the template has some; files are not
    // copied at all while one of them is still being sent.
    void applyToDocument_data()
    {
        QTest::addColumn<bool>("templateCategories");
        QTest::addColumn<bool>("inTransfer");
        QTest::addColumn<QStringList>("categoriesAfter");
        QTest::addColumn<int>("copied");
        // The document starts out with "Pisma". Categories are read back sorted by name, so
        // "Najem" stands before "Umowy" although it is added second.
        QTest::newRow("template with categories") << true << false << QStringList{"Najem", "Umowy"} << 2;
        QTest::newRow("template without categories") << false << false << QStringList{"Pisma"} << 2;
        // -1 marks a blocked copy and so differs from a count of copied files. The categories are
        // replaced all the same, as that call does not depend on the state of the files.
        QTest::newRow("a file in transfer") << true << true << QStringList{"Najem", "Umowy"} << -1;
    }
    void applyToDocument()
    {
        QFETCH(bool, templateCategories);
        QFETCH(bool, inTransfer);
        QFETCH(QStringList, categoriesAfter);
        QFETCH(int, copied);
        Templates t;
        const int document =
            // Open in Anna's document window, where a template is applied.
            t.insert(QStringLiteral("insert into dokumenty (nazwa, sys_user, sys_edit_user) values ('Wniosek', ?, ?) "
                                    "returning id"),
                     {t.anna, t.anna});
        t.exec(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id) values (?, ?)"),
               {document, t.category(QStringLiteral("Pisma"))});
        if (templateCategories)
            for (const QString &name : {QStringLiteral("Umowy"), QStringLiteral("Najem")})
                t.exec(QStringLiteral("insert into szablony_postepowan_kategorie (szablon_id, kategoria_id) values (?, ?)"),
                       {t.templ, t.category(name)});
        for (const QString &name : {QStringLiteral("wzor.docx"), QStringLiteral("zgoda.pdf")})
            t.exec(QStringLiteral("insert into szablony_postepowan_pliki (szablon_id, nazwa, nazwa_pliku, plik, "
                                  "wypelnij_dokument) values (?, ?, ?, '\\x0a0b', 'yes')"),
                   {t.templ, name, name});
        // One file in transfer is enough: wzor.docx is not being sent, yet it must not be copied
        // either.
        if (inTransfer)
            t.exec(QStringLiteral("update szablony_postepowan_pliki set transfer = 'yes' where nazwa = 'zgoda.pdf'"));

        // The result tells whether the document's categories were replaced, which happens exactly
        // when the template has some.
        QCOMPARE(ReplaceDocumentCategories(document, t.templ, t.anna, t.db()), templateCategories);
        QCOMPARE(CopyTemplateFiles(document, t.templ, t.anna, t.db()), copied);
        QCOMPARE(t.column(QStringLiteral("select K.nazwa from dokumenty_kategorie D join kategorie_dokumentow K on K.id "
                                         "= D.kategoria_id where D.dokument_id = ? order by K.nazwa"),
                          {document}),
                 categoriesAfter);
        // Joins name, bytes, fill flag and user into one string, such as `wzor.docx:0a0b:yes:5`,
        // so a single comparison covers every copied part and the order of the files.
        const QStringList files = t.column(
            QStringLiteral("select nazwa_pliku || ':' || encode(plik, 'hex') || ':' || wypelnij_dokument || ':' || "
                           "sys_user from pliki where dokument_id = ? order by id"),
            {document});
        const QStringList expected{QStringLiteral("wzor.docx:0a0b:yes:%1").arg(t.anna),
                                   QStringLiteral("zgoda.pdf:0a0b:yes:%1").arg(t.anna)};
        QCOMPARE(files, copied < 0 ? QStringList() : expected);
    }

    // What a template gives: texts unquoted, only an explicit 'no' keeps it from a module.
    void values()
    {
        Templates t;
        // Sets one module flag to 'no' and the other to 'yes', so the two results must differ.
        // Nothing is set for copyFields, which is expected to come back false.
        t.exec(QStringLiteral("update szablony_postepowan set opis = 'Wniosek o \"urlop\"', postepowanie_priorytet = -1, "
                              "szablon_dokumentu = 'no', szablon_postepowania = 'yes', uzyj_klasyfikacji = 'yes' "
                              "where id = ?"),
               {t.templ});
        const TemplateValues v = ReadTemplateValues(t.templ, t.db());
        QVERIFY(v.found);
        QCOMPARE(v.name, QStringLiteral("Urlop"));
        // The negative priority has to come through as it is, not as 0 or as a missing value.
        QCOMPARE(v.priority, -1);
        QVERIFY(!v.forDocuments);
        QVERIFY(v.forProceedings);
        QVERIFY(v.useClassification);
        QVERIFY(!v.copyFields);
        // An id without a template is reported through `found`. The offset relies on no template
        // having that id.
        QVERIFY(!ReadTemplateValues(t.templ + 100, t.db()).found);
    }
};

QTEST_MAIN(TestProceedingTemplates)
#include "tst_proceedingtemplates.moc"
