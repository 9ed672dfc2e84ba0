// What a member reads of the documents and of what hangs on them, kept by
// the server: the registers' own queries show each user the same rows with
// and without the policies, a plain select shows him no more than the
// registers together, and numbers stay unique across rows he cannot see.
#include "documents/core/documentgroups.h"
#include "documents/core/documentregister.h"
#include "documents/core/registrationnumbers.h"
#include "proceedings/core/proceedingregister.h"
#include "shell/core/services/numbering.h"
#include "tests/db/functions/dbtest.h"

#include <QMap>

using namespace arvena;
using namespace arvena::test;

namespace {

// Users, positions, substitutes, a superior, categories with a subcategory,
// types, a level and documents in every state, each named after what makes
// it visible or not.
struct Fixture {
    // Ids by login, and below by document name. The names serve as expected values in the tests,
    // so they must stay unique.
    QMap<QString, int> users;
    QMap<QString, int> docs;
    // Where a column can hold a user or a position, the position is stored as its negated id, as
    // in the handler and the list of participants.
    int position = 0;
    int categoryC1 = 0;
    int categoryC1a = 0;
    int categoryC2 = 0;
    int typeT1 = 0;
    int typeT2 = 0;
    int level = 0;
};

// Looks the name up by id. An id that is not in the map comes back as digits, so an unexpected row
// shows up in the failure message instead of vanishing.
QString name(const QMap<QString, int> &ids, int id)
{
    return ids.key(id, QString::number(id));
}

// Makes query results comparable whatever their order. Several rows of one document count once, so
// a test that cares about the number of rows must count them separately. Expected lists have to be
// in sorted order too.
QStringList sortedNames(const QMap<QString, int> &ids, const QVariantList &values)
{
    QStringList names;
    for (const QVariant &v : values)
        names << name(ids, v.toInt());
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace

// makeFixture builds the users and documents through the maintenance session, userSession opens a
// connection bound to one of them, and listed runs a window's query on either. The expected rows
// are given per user and window, and a plain select on the user's connection shows what the
// server's policies let through by themselves. The tests about hidden documents first make sure
// that Ewa cannot see the document, and then that a number or check still takes it into account.
class TestDbRowSecurity : public DbTestCase {
    Q_OBJECT

private slots:
    void registersShowTheSameRows_data();
    void registersShowTheSameRows();
    void rowsOnADocumentFollowIt_data();
    void rowsOnADocumentFollowIt();
    void unboundSessionsSeeNoDocument();
    void numbersCountHiddenDocuments();
    void hiddenAnnexesAndGroupMembersAreKept();
    void checksCountHiddenDocuments();

private:
    Fixture makeFixture();
    // A connection of its own bound to the user (0: a maintenance session).
    QSqlDatabase userSession(int userId);
    // What the path's window lists for the user, read on `conn`.
    QVariantList listed(const QSqlDatabase &conn, const QSqlDatabase &userConn, int userId, const QString &path,
                        int startRequest);

    // Owns the connections behind the handles that userSession returns. They last until the next
    // makeFixture, so call that first in a test and take sessions afterwards.
    std::vector<std::unique_ptr<db::ScopedConnection>> m_sessions;
};

Fixture TestDbRowSecurity::makeFixture()
{
    // Drops the sessions of the previous data row, which also lets the connection names start
    // again from 0.
    m_sessions.clear();
    Fixture f;
    const QSqlDatabase d = db();
    // Root has to be added first: the rules for the first administrator go by id 1, which
    // registersShowTheSameRows checks.
    f.users["root"] = addUser(d, "root");
    run(d, "update uzytkownicy set administrator = 'yes' where id = ?", {f.users["root"]});
    // Adam is an administrator like root but has another id, which is the only difference between
    // the two.
    f.users["adam"] = addUser(d, "adam");
    run(d, "update uzytkownicy set administrator = 'yes' where id = ?", {f.users["adam"]});
    f.users["ewa"] = addUser(d, "ewa");
    f.users["jan"] = addUser(d, "jan");
    f.users["piotr"] = addUser(d, "piotr");
    // Jan stands in for Ola; Piotr is her superior.
    f.users["ola"] = addUser(d, "ola", f.users["jan"]);
    run(d, "update uzytkownicy set przelozony_id = ? where id = ?", {f.users["piotr"], f.users["ola"]});

    f.position = addRole(d, "Księgowa");
    assign(d, f.position, f.users["ewa"]);
    f.typeT1 = insertId(d, "insert into typy_dokumentow (nazwa) values ('Umowa')");
    f.typeT2 = insertId(d, "insert into typy_dokumentow (nazwa) values ('Faktura')");
    // Urlopy lies below Kadry, so a right to Kadry reaches its documents as well; Zarząd stands
    // apart.
    f.categoryC1 = insertId(d, "insert into kategorie_dokumentow (nazwa) values ('Kadry')");
    f.categoryC1a = insertId(d, "insert into kategorie_dokumentow (nazwa, parent_id) values ('Urlopy', ?)", {f.categoryC1});
    f.categoryC2 = insertId(d, "insert into kategorie_dokumentow (nazwa) values ('Zarząd')");
    f.level = insertId(d, "insert into poziomy (nazwa, ordering) values ('Dyrekcja', 0)");
    const auto grantTypes = [&](const QString &user, QList<int> types) {
        for (int t : types)
            run(d, "insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {f.users[user], t});
    };
    const auto grantCategories = [&](const QString &user, QList<int> categories) {
        for (int c : categories)
            run(d, "insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values (?, ?)",
                {f.users[user], c});
    };
    // Ewa gets one type and one category, so a document can be hidden from her by its type
    // (plain-t2) or by its category (plain-c2). Jan and Piotr are granted nothing here: what they
    // see comes to them through Ola.
    grantTypes("ewa", {f.typeT1});
    grantCategories("ewa", {f.categoryC1});
    grantTypes("ola", {f.typeT1, f.typeT2});
    grantCategories("ola", {f.categoryC1, f.categoryC2});
    // Lets Ewa see the running proceedings of the types she has a right to, which the "all" window
    // then lists.
    run(d,
        "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id) select ?, id from uprawnienia where "
        "nazwa_systemowa = 'postepowanie_podglad_postepowan_widzianych_typow'",
        {f.users["ewa"]});
    run(d,
        "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie) select ?, id, "
        "'yes', 'yes', 'yes' from uprawnienia where nazwa_systemowa = 'moduly_dokumenty'",
        {f.users["ewa"]});

    // A null that carries the integer type, so that it is bound as NULL and isNull() is true for
    // it.
    const QVariant none(QMetaType(QMetaType::Int));
    // Adds one document and records its id under its name. What is not given stays open: no
    // handler, no creator, not restricted to participants.
    const auto doc = [&](const QString &docName, const QVariant &status, int type, const QVariant &category,
                         const QVariant &handler = QVariant(QMetaType(QMetaType::Int)),
                         const QString &restricted = QStringLiteral("no"), const QString &participants = QString(),
                         const QVariant &creator = QVariant(QMetaType(QMetaType::Int))) {
        const int id = insertId(d,
                                "insert into dokumenty (nazwa, postepowanie_status, typ_dokumentu_id, "
                                "etap_uzytkownik_id, widoczny_tylko_dla_uczestnikow, lista_uczestnikow, sys_user) "
                                "values (?, ?, ?, ?, ?, ?, ?)",
                                {docName, status, type, handler, restricted, participants, creator});
        // Without a category no link row is written at all. A link holding a null category would
        // be something else: it hides the document, while plain-none is to be seen by anyone with
        // a right to its type.
        if (!category.isNull())
            run(d, "insert into dokumenty_kategorie (dokument_id, kategoria_id) values (?, ?)", {id, category});
        f.docs[docName] = id;
        return id;
    };
    // A null status marks a document that is not a proceeding; the others are 'new', 'run' or
    // 'fin'.
    const QVariant plain(QMetaType(QMetaType::QString));
    doc("plain-c1", plain, f.typeT1, f.categoryC1);
    // The document asks for a minimal level that no user here is given. The expected lists show it
    // to Ewa and Ola all the same, so the level must not affect reading.
    run(d, "update dokumenty set prawo_do_edycji = 5, minimalny_poziom_id = ? where id = ?", {f.level, f.docs["plain-c1"]});
    doc("plain-c1a", plain, f.typeT1, f.categoryC1a);
    doc("plain-none", plain, f.typeT1, none);
    doc("plain-c2", plain, f.typeT1, f.categoryC2);
    doc("plain-t2", plain, f.typeT2, f.categoryC1);
    // The list of participants has a semicolon on both sides of each id. For an Ola with id 6 it
    // is ";6;", which cannot be mistaken for a part of ";16;".
    doc("fin-ola", "fin", f.typeT1, f.categoryC1, 0, "yes", QStringLiteral(";%1;").arg(f.users["ola"]));
    // Ewa is a participant only through her position, written with a minus sign.
    doc("fin-position", "fin", f.typeT1, f.categoryC1, 0, "yes", QStringLiteral(";-%1;").arg(f.position));
    doc("run-ola", "run", f.typeT2, none, f.users["ola"]);
    // The category is one Ewa has no right to. She sees the document as holder of the position
    // that handles it, and through the type in the "all" window.
    doc("run-position", "run", f.typeT1, f.categoryC2, -f.position);
    // Ewa has no right to this type and does not handle the document; the row in
    // postepowania_osoby is her only way to it.
    const int pathEwa = doc("run-path-ewa", "run", f.typeT2, none, f.users["ola"]);
    run(d, "insert into postepowania_osoby (dokument_id, uzytkownik_id) values (?, ?)", {pathEwa, f.users["ewa"]});
    // The two new proceedings differ in their creator only. Not even root's lists contain them.
    doc("new-ewa", "new", f.typeT1, f.categoryC1, 0, "no", QString(), f.users["ewa"]);
    doc("new-ola", "new", f.typeT1, f.categoryC1, 0, "no", QString(), f.users["ola"]);
    return f;
}

QSqlDatabase TestDbRowSecurity::userSession(int userId)
{
    // The name is built from the number of sessions already held. It stays unique because the list
    // only grows between two calls of makeFixture.
    m_sessions.push_back(
        std::make_unique<db::ScopedConnection>(QStringLiteral("arvena-rls-%1").arg(m_sessions.size())));
    QSqlDatabase conn = m_sessions.back()->database();
    db::openDatabase(conn, database()->settings(), database()->name());
    bindSession(conn, userId);
    return conn;
}

// Rights are asked on userConn and rows are read on conn. With the maintenance session as conn,
// only the window's own conditions limit the rows; with the user's session the server's policies
// apply on top. Equal results from both mean that the policies take nothing away from the window.
QVariantList TestDbRowSecurity::listed(const QSqlDatabase &conn, const QSqlDatabase &userConn, int userId,
                                       const QString &path, int startRequest)
{
    // Must run on the bound connection, because the function answers for the user of the session
    // and takes no user id.
    const auto right = [&](const QString &r) {
        return value(userConn, "select dbo.app_has_right(?, null)", {r}).toBool();
    };
    const bool admin = value(userConn, "select dbo.app_is_admin()").toBool();
    if (path == "documents") {
        const documents::DocumentViewer viewer = documents::ReadDocumentViewer(
            conn, userId, right(proceedings::kSeeAllProceedingsRight) || right(proceedings::kSeeTypesProceedingsRight),
            right("show_proceedings_from_the_same_group"));
        const QList<documents::DocumentTypeTab> tabs = documents::ReadDocumentTypeTabs(conn, userId, admin);
        const documents::CategoryNode root = documents::BuildCategorySelectionTree(
            documents::ReadCategoryRows(conn), documents::ReadAllowedCategories(userId, conn), admin, "*");
        const QString categories = documents::DocumentCategoryCondition(
            documents::SelectedCategories(root, documents::AllCategoriesNode, true));
        // An empty category condition means no restriction. It is left out altogether, since "and
        // ()" would be a syntax error.
        return column(conn, QStringLiteral("select K.id from dokumenty K left join typy_dokumentow TD on TD.id = "
                                           "K.typ_dokumentu_id where %1%2%3")
                                .arg(documents::DocumentVisibilityCondition(viewer),
                                     documents::AllTypesCondition(admin, tabs),
                                     categories.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(categories)));
    }
    // No condition at all: what comes back is decided by the session alone.
    if (path == "direct")
        return column(conn, "select id from dokumenty");
    proceedings::ProceedingViewer viewer;
    viewer.userId = userId;
    viewer.editNewAsSubstitute = right("postepowanie_edycja_nowych_postepowan_w_zastepstwie");
    viewer.seeAll = right(proceedings::kSeeAllProceedingsRight);
    viewer.seeTypes = right(proceedings::kSeeTypesProceedingsRight);
    // The proceeding that a superior opens through a start request, or 0 when there is none.
    viewer.supervisedId = startRequest;
    // Any path not named before ends up in the "all" tab.
    const int tab = path == "waiting" ? proceedings::MyActionTab
                    : path == "taking part" ? proceedings::TakingPartTab
                                            : proceedings::AllProceedingsTab;
    // The two conditions are put together without a separator, so the tab's condition has to join
    // on to the fixed one by itself.
    return column(conn, QStringLiteral("select K.id from dokumenty K where %1%2")
                            .arg(proceedings::ProceedingFixedCondition(),
                                 proceedings::ProceedingTabCondition(tab, viewer)));
}

void TestDbRowSecurity::registersShowTheSameRows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("startRequest"); // a supervisor's start request for this proceeding
    QTest::addColumn<QStringList>("expected");
    const QStringList plainAll{"plain-c1", "plain-c1a", "plain-c2", "plain-none", "plain-t2"};
    const QStringList running{"run-ola", "run-path-ewa", "run-position"};
    const QStringList restricted{"fin-ola", "fin-position"};
    // Needed where lists are added together, because the comparison is with sorted names; lists
    // written out below must already be in order.
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // User 1 sees the documents restricted to participants; another administrator does not.
    QTest::newRow("first administrator, documents") << "root" << "documents" << "" << sorted(plainAll + restricted + running);
    // Root may see every running proceeding, but none is handled by him, so nothing waits for him.
    QTest::newRow("first administrator, waiting") << "root" << "waiting" << "" << QStringList();
    QTest::newRow("first administrator, all proceedings") << "root" << "all" << "" << running;
    QTest::newRow("first administrator, plain select") << "root" << "direct" << "" << sorted(plainAll + restricted + running);
    QTest::newRow("administrator, documents") << "adam" << "documents" << "" << sorted(plainAll + running);
    QTest::newRow("administrator, plain select") << "adam" << "direct" << "" << sorted(plainAll + running);
    // Ewa: one type, one category with its subcategory, a position; running ones of her type.
    QTest::newRow("types and categories, documents")
        << "ewa" << "documents" << "" << QStringList{"fin-position", "plain-c1", "plain-c1a", "plain-none"};
    // new-ewa waits for her as its creator, run-position through the position she holds.
    QTest::newRow("position handles, waiting") << "ewa" << "waiting" << "" << QStringList{"new-ewa", "run-position"};
    QTest::newRow("on the path, taking part")
        << "ewa" << "taking part" << "" << QStringList{"run-path-ewa", "run-position"};
    // run-path-ewa is missing here although she takes part in it: its type is not one of hers.
    QTest::newRow("running of her types") << "ewa" << "all" << "" << QStringList{"run-position"};
    // The union of the four windows above: four documents, plus new-ewa, run-path-ewa and
    // run-position, seven in all. A policy that let through more would fail here.
    QTest::newRow("types and categories, plain select")
        << "ewa" << "direct" << ""
        << QStringList{"fin-position", "new-ewa", "plain-c1", "plain-c1a", "plain-none", "run-path-ewa", "run-position"};
    // Ola: both types and categories, a participant, the handler.
    QTest::newRow("participant, documents")
        << "ola" << "documents" << "" << QStringList{"fin-ola", "plain-c1", "plain-c1a", "plain-c2", "plain-none", "plain-t2"};
    // While Jan stands in for her, what she handles waits for him; she still takes part.
    QTest::newRow("substituted handler, waiting") << "ola" << "waiting" << "" << QStringList{"new-ola"};
    // She is the handler of both, although only one is named after her.
    QTest::newRow("substituted handler, taking part")
        << "ola" << "taking part" << "" << QStringList{"run-ola", "run-path-ewa"};
    // Ola holds neither of the rights to see others' proceedings, so this tab stays empty even for
    // those she handles.
    QTest::newRow("substituted handler, all proceedings") << "ola" << "all" << "" << QStringList();
    QTest::newRow("participant and substituted handler, plain select")
        << "ola" << "direct" << ""
        << QStringList{"fin-ola", "new-ola", "plain-c1", "plain-c1a", "plain-c2", "plain-none", "plain-t2", "run-ola",
                       "run-path-ewa"};
    // Jan stands in for Ola: her waiting proceedings, whatever their type, and nothing else.
    QTest::newRow("substitute, documents") << "jan" << "documents" << "" << QStringList();
    QTest::newRow("substitute, waiting") << "jan" << "waiting" << "" << QStringList{"run-ola", "run-path-ewa"};
    QTest::newRow("substitute, taking part") << "jan" << "taking part" << "" << QStringList{"run-ola", "run-path-ewa"};
    QTest::newRow("substitute, plain select") << "jan" << "direct" << "" << QStringList{"run-ola", "run-path-ewa"};
    // Piotr is Ola's superior: her proceedings, through a start request.
    QTest::newRow("superior, start request") << "piotr" << "waiting" << "run-ola" << QStringList{"run-ola"};
    // A superior also reaches new-ola, which Jan as substitute does not. The finished fin-ola,
    // where Ola is only a participant, stays hidden from both.
    QTest::newRow("superior, plain select")
        << "piotr" << "direct" << "" << QStringList{"new-ola", "run-ola", "run-path-ewa"};
}

void TestDbRowSecurity::registersShowTheSameRows()
{
    QFETCH(QString, user);
    QFETCH(QString, path);
    QFETCH(QString, startRequest);
    QFETCH(QStringList, expected);
    const Fixture f = makeFixture();
    // Guards the rows for the first administrator, which would mean something else if root had
    // another id.
    QCOMPARE(f.users["root"], 1);
    const int userId = f.users[user];
    const QSqlDatabase mine = userSession(userId);
    // An empty name is not in the map and gives 0, that is, no start request.
    const int request = f.docs.value(startRequest);
    // The window's own rule, read where every row is seen, and again as the user.
    if (path != "direct")
        QCOMPARE(sortedNames(f.docs, listed(db(), mine, userId, path, request)), expected);
    // The same query under the policies. A row that a policy hides although the window should list
    // it is missing only here; the plain select is read only this way, as the maintenance session
    // would return every document.
    QCOMPARE(sortedNames(f.docs, listed(mine, mine, userId, path, request)), expected);
}

void TestDbRowSecurity::rowsOnADocumentFollowIt_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("first administrator") << "root";
    QTest::newRow("types and categories") << "ewa";
    QTest::newRow("substitute") << "jan";
    QTest::newRow("superior") << "piotr";
}

// Files, contractor links, the path, the stage history and its file copies
// are read with their document only.
void TestDbRowSecurity::rowsOnADocumentFollowIt()
{
    QFETCH(QString, user);
    const Fixture f = makeFixture();
    const QSqlDatabase d = db();
    const int contractor = insertId(d, "insert into kontrahenci (nazwa) values ('Firma')");
    for (int id : f.docs) {
        run(d, "insert into pliki (dokument_id, nazwa) values (?, 'Plik')", {id});
        run(d, "insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {id, contractor});
        // User 0 is nobody in the fixture, so these rows do not make anyone a participant and
        // leave the visibility of the documents as it was.
        run(d, "insert into postepowania_osoby (dokument_id, uzytkownik_id) values (?, 0)", {id});
        // File copies refer to a stage and not to a document, so the stage's id is needed for the
        // row below.
        const int stage = insertId(d, "insert into postepowania_etapy (dokument_id, uzytkownik_id) values (?, 0)", {id});
        run(d, "insert into postepowania_etapy_pliki (postepowanie_etap_id, nazwa) values (?, 'Kopia')", {stage});
    }
    const QSqlDatabase mine = userSession(f.users[user]);
    // The documents the user can read are the measure for everything that hangs on them;
    // registersShowTheSameRows checks that set itself.
    const QStringList seen = sortedNames(f.docs, column(mine, "select id from dokumenty"));
    // Without at least one visible and one hidden document the comparisons below would prove
    // little. Even root misses the two new proceedings and sees ten of twelve.
    QVERIFY(!seen.isEmpty() && seen.size() < f.docs.size());
    for (const char *table : {"pliki", "dokumenty_kontrahenci", "postepowania_osoby", "postepowania_etapy"})
        QCOMPARE(sortedNames(f.docs, column(mine, QStringLiteral("select dokument_id from %1").arg(table))), seen);
    // This join drops copies whose stage is hidden, whatever the policy on the copies does. The
    // count that follows therefore reads the copies by themselves; there is one per document, so
    // it must equal the number of documents seen.
    QCOMPARE(sortedNames(f.docs, column(mine, "select E.dokument_id from postepowania_etapy_pliki P join "
                                               "postepowania_etapy E on E.id = P.postepowanie_etap_id")),
             seen);
    QCOMPARE(value(mine, "select count(*) from postepowania_etapy_pliki").toInt(), seen.size());
    // Nothing of a hidden document is changed or deleted.
    for (auto it = f.docs.cbegin(); it != f.docs.cend(); ++it) {
        if (seen.contains(it.key()))
            continue;
        // The statements succeed: a hidden row is simply not found, and no error tells the user
        // that it exists. Whether anything changed is read on the maintenance session.
        QVERIFY(run(mine, "update pliki set nazwa = 'X' where dokument_id = ?", {it.value()}));
        QVERIFY(run(mine, "delete from dokumenty_kontrahenci where dokument_id = ?", {it.value()}));
        QVERIFY(run(mine, "update dokumenty set nazwa = 'X' where id = ?", {it.value()}));
        QCOMPARE(value(d, "select count(*) from pliki where dokument_id = ? and nazwa = 'Plik'", {it.value()}).toInt(), 1);
        QCOMPARE(value(d, "select count(*) from dokumenty_kontrahenci where dokument_id = ?", {it.value()}).toInt(), 1);
        // The document's name is also its key in the map, so an overwritten name would differ from
        // it.
        QCOMPARE(value(d, "select nazwa from dokumenty where id = ?", {it.value()}).toString(), it.key());
    }
}

void TestDbRowSecurity::unboundSessionsSeeNoDocument()
{
    const Fixture f = makeFixture();
    MemberConnection member(*database());
    QCOMPARE(value(member.db(), "select count(*) from dokumenty").toInt(), 0);
    // Shows that the documents are there, so the 0 above comes from the missing sign-in and not
    // from an empty table.
    QCOMPARE(value(db(), "select count(*) from dokumenty").toInt(), f.docs.size());
}

// Counters, registration and annex numbers are taken over every document,
// the user's hidden ones too.
void TestDbRowSecurity::numbersCountHiddenDocuments()
{
    const Fixture f = makeFixture();
    const QSqlDatabase d = db();
    // The highest number is put on a document whose category Ewa has no right to; the select on
    // her session below confirms that it is hidden from her.
    run(d, "update dokumenty set nr_rejestracyjny = 'A/0007', nr_rej_indeks = 7 where id = ?", {f.docs["plain-c2"]});
    const QSqlDatabase ewa = userSession(f.users["ewa"]);
    QCOMPARE(value(ewa, "select count(*) from dokumenty where nr_rejestracyjny = 'A/0007'").toInt(), 0);

    int index = 0;
    // The hidden document's index 7 gives 8, filled up to four digits by {N4}: "A/0008". Counting
    // only what Ewa sees would hand out a lower number. The index comes back through the last
    // argument.
    QCOMPARE(Numbering(ewa).GetNextNumber(NumberedTable::documents(), "A/{N4}", QDateTime(QDate(2026, 3, 2), {}), index),
             QString("A/0008"));
    QCOMPARE(index, 8);
    const documents::RegistrationNumbers numbers(ewa, f.users["ewa"]);
    // The leading space and the small letter do not make it a different number: it still collides
    // with the hidden A/0007. A/0009, used by no document, passes for the same document.
    QVERIFY(!numbers.check(" a/0007", "A/{N4}", f.docs["plain-c1"], true).refusal.isEmpty());
    QVERIFY(numbers.check("A/0009", "A/{N4}", f.docs["plain-c1"], true).refusal.isEmpty());

    // An annex of Ewa's document that she cannot see (a type she has no right to).
    const int annex = insertId(d,
                               "insert into dokumenty (nazwa, typ_dokumentu_id, aneks_do_id, nr_aneksu, "
                               "nr_rejestracyjny) values ('aneks', ?, ?, 1, 'M/1')",
                               {f.typeT2, f.docs["plain-c1"]});
    QCOMPARE(value(ewa, "select count(*) from dokumenty where id = ?", {annex}).toInt(), 0);
    // The hidden annex holds number 1, so the next one is 2, and asking for 1 again is refused.
    QCOMPARE(numbers.nextAnnexNumber(f.docs["plain-c1"], 0), 2);
    QVERIFY(!numbers.annexNumberRefusal(f.docs["plain-c1"], 1, 0).isEmpty());
    documents::EditRightCase who;
    who.userId = f.users["ewa"];
    // Asked once before the annex is moved to this document and once after, so that the refusal
    // can only come from the annex, which Ewa still cannot see.
    QCOMPARE(documents::DocumentDeleteRefusal(ewa, f.docs["plain-none"], who), QString());
    QVERIFY(run(d, "update dokumenty set aneks_do_id = ? where id = ?", {f.docs["plain-none"], annex}));
    QCOMPARE(documents::DocumentDeleteRefusal(ewa, f.docs["plain-none"], who),
             QString("Dokument nie może zostać usunięty, ponieważ posiada aneksy."));
}

// Renumbering a main document reaches its hidden annexes (for the holder of
// its edit lock), and a group left with only a hidden member is dissolved.
void TestDbRowSecurity::hiddenAnnexesAndGroupMembersAreKept()
{
    const Fixture f = makeFixture();
    const QSqlDatabase d = db();
    // Ewa sees this main document but not its annex, which is of the other type.
    const int main = f.docs["plain-none"];
    const int annex = insertId(d,
                               "insert into dokumenty (nazwa, typ_dokumentu_id, aneks_do_id, nr_aneksu, "
                               "nr_rejestracyjny) values ('aneks', ?, ?, 1, 'M/1')",
                               {f.typeT2, main});
    const QSqlDatabase ewa = userSession(f.users["ewa"]);
    const documents::RegistrationNumbers numbers(ewa, f.users["ewa"]);
    // Without the edit lock only what she sees follows.
    numbers.renumberAnnexes(main, "M/2");
    // The annex keeps its number and the call raises no error, so the result is visible only on
    // the maintenance session.
    QCOMPARE(value(d, "select nr_rejestracyjny from dokumenty where id = ?", {annex}).toString(), QString("M/1"));
    // Ewa takes the lock herself, on the main document; the annex needs none of its own.
    QVERIFY(run(ewa, "update dokumenty set sys_edit_user = ? where id = ?", {f.users["ewa"], main}));
    numbers.renumberAnnexes(main, "M/3");
    QCOMPARE(value(d, "select nr_rejestracyjny from dokumenty where id = ?", {annex}).toString(), QString("M/3"));

    // The group has one member Ewa sees and one she does not. Once plain-c1 is detached, plain-c2
    // would be alone in it.
    run(d, "update dokumenty set group_id = 41 where id in (?, ?)", {f.docs["plain-c1"], f.docs["plain-c2"]});
    documents::DocumentGroups(ewa).detach(f.docs["plain-c1"]);
    // Counted on the maintenance session: Ewa would get 0 even if the hidden document had stayed
    // in the group.
    QCOMPARE(value(d, "select count(*) from dokumenty where group_id = 41").toInt(), 0);
}

// A user responsible for a document, or a value in an additional field,
// counts where the one who asks cannot see the document.
void TestDbRowSecurity::checksCountHiddenDocuments()
{
    const Fixture f = makeFixture();
    const QSqlDatabase d = db();
    // Changing the table is left to its owner. The column has to exist before the update below
    // fills it.
    QVERIFY(execAsOwner("alter table dbo.dokumenty add column cln_t9 varchar(20)"));
    run(d, "update dokumenty set uzytkownik_odpowiedzialny_id = ?, cln_t9 = 'Tajne' where id = ?",
        {f.users["jan"], f.docs["plain-c2"]});
    // Turns a plain document into a running proceeding handled by Piotr. Its type is not one of
    // Ewa's, so it stays hidden from her.
    run(d, "update dokumenty set postepowanie_status = 'run', etap_uzytkownik_id = ? where id = ?",
        {f.users["piotr"], f.docs["plain-t2"]});
    const QSqlDatabase ewa = userSession(f.users["ewa"]);
    QCOMPARE(value(ewa, "select count(*) from dokumenty where id in (?, ?)", {f.docs["plain-c2"], f.docs["plain-t2"]})
                 .toInt(),
             0);
    QCOMPARE(value(ewa, "select dbo.user_responsible_documents(?)", {f.users["jan"]}).toInt(), 1);
    // Exactly one: the proceedings handled by Ola do not count for Piotr, although he is her
    // superior.
    QCOMPARE(value(ewa, "select dbo.user_active_proceedings(?)", {f.users["piotr"]}).toInt(), 1);
    // The value is found in spite of the leading space. Only the count is returned, so Ewa does
    // not learn which document holds it.
    QCOMPARE(value(ewa, "select dbo.document_field_value_count('cln_t9', 0, ' Tajne')").toInt(), 1);
    // Only an additional field's column is counted.
    QVERIFY(value(ewa, "select dbo.document_field_value_count('nazwa', 0, 'plain-c2')").isNull());
}

QTEST_GUILESS_MAIN(TestDbRowSecurity)
#include "tst_dbrowsecurity.moc"
