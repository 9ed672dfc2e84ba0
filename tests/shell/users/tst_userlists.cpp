/*
 * Runs UserLists against a real database and checks which rows of rights, document types,
 * categories, data sets and path entries it adds, changes, moves or refuses. A test builds its own
 * fixture, seeds rows with plain SQL, calls UserLists either as the administrator or as the
 * ordinary user, and reads the tables back with SQL again, so the class under test does not vouch
 * for itself. Rights are written and read in one short notation such as "R1:ynn", which lets
 * expected values stand beside the seeded ones. Seeding has to come before the call, and before
 * failInserts where that is used.
 */
#include "shell/core/services/apperror.h"
#include "shell/users/core/userlists.h"
#include "tests/support/frameworkfixture.h"

#include <QTest>

using namespace arvena;
using namespace arvena::users;
using namespace arvena::test;

namespace {
// Rights of the seeded catalogue, by a short name.
const QHash<QString, QString> kRights = {{QStringLiteral("R1"), QStringLiteral("moduly_dokumenty")},
                                         {QStringLiteral("R2"), QStringLiteral("moduly_kontrahenci")},
                                         {QStringLiteral("R3"), QStringLiteral("moduly_zadania")}};

// Finds live rights only. Once a test marks a right as deleted, this lookup no longer sees it, and
// the test has to read the id with a query of its own.
int rightId(const FrameworkFixture &f, const QString &shortName)
{
    // The fixture's count() reads one integer from the query, here an id and not a number of rows.
    // Several tests below use it the same way.
    return f.count("select id from uprawnienia where nazwa_systemowa = ? and sys_deleted = 'no'",
                   {kRights.value(shortName)});
}

// Anything but "y" becomes "no", the empty string included, so a row written with fewer than three
// letters has its remaining flags off.
QString flags(const QString &code)
{
    return code == QLatin1String("y") ? QStringLiteral("yes") : QStringLiteral("no");
}

// Rows written as "R1:ynn,R2:yyy"; a "-" after the name marks a deleted row.
void insertRows(FrameworkFixture &f, const QString &table, const QString &owner, int ownerId, const QString &rows)
{
    // Skipping empty parts makes an empty string insert no rows. Without it, "" would still give
    // one part, and the loop would try to insert a row for a right without a name.
    for (const QString &row : rows.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // For "R2-:yyy" the name is "R2-" and the bits are "yyy". The trailing dash sets deleted,
        // chopped(1) gives back "R2" for the lookup, and the row is stored with sys_deleted =
        // 'yes'.
        const QString name = row.section(QLatin1Char(':'), 0, 0);
        const QString bits = row.section(QLatin1Char(':'), 1);
        const bool deleted = name.endsWith(QLatin1Char('-'));
        // Table and column names cannot be bound as parameters, so they are put into the text; the
        // values are bound. The three letters go to dodawanie, edycja and usuwanie in that order,
        // and userRights must read them in the same order.
        f.exec(QStringLiteral("insert into %1 (%2, uprawnienie_id, dodawanie, edycja, usuwanie, sys_deleted) "
                              "values (?, ?, ?, ?, ?, ?)")
                   .arg(table, owner),
               {ownerId, rightId(f, deleted ? name.chopped(1) : name), flags(bits.mid(0, 1)), flags(bits.mid(1, 1)),
                flags(bits.mid(2, 1)), deleted ? QStringLiteral("yes") : QStringLiteral("no")});
    }
}

// Turns a user's live rows back into the notation of insertRows. Deleted rows are left out, so no
// dash appears in the result, and a user without live rows gives "". Sorting by system name puts
// the three seeded rights in the order R1, R2, R3, which the expected strings rely on.
QString userRights(const FrameworkFixture &f, int userId)
{
    QSqlQuery q(f.db());
    q.prepare("select R.nazwa_systemowa, UU.dodawanie, UU.edycja, UU.usuwanie from uzytkownicy_uprawnienia UU "
              "join uprawnienia R on R.id = UU.uprawnienie_id where UU.uzytkownik_id = ? and UU.sys_deleted = 'no' "
              "order by R.nazwa_systemowa");
    q.addBindValue(userId);
    q.exec();
    QStringList rows;
    while (q.next()) {
        // Looks the short name up by its value. A right outside kRights falls back to its full
        // system name, so an unexpected row shows up in the comparison instead of having an empty
        // name.
        const QString name = kRights.key(q.value(0).toString(), q.value(0).toString());
        QString bits;
        // Column 0 is the name, so the flags are columns 1 to 3 of the select.
        for (int i = 1; i <= 3; ++i)
            bits += q.value(i).toString() == QLatin1String("yes") ? QLatin1Char('y') : QLatin1Char('n');
        rows << name + QLatin1Char(':') + bits;
    }
    return rows.join(QLatin1Char(','));
}

int addLevel(FrameworkFixture &f, const QString &name)
{
    return f.insert("insert into poziomy (nazwa, ordering, sys_user) values (?, 1, 0) returning id", {name});
}

// The fixture's users without the rights it grants, so each test sees only its own rows.
struct Fixture : FrameworkFixture {
    // The base constructor has already run here, so its grants exist and can be deleted. The
    // delete has no condition and clears the administrator's rows as well; tests that read the
    // whole table depend on that.
    Fixture() { exec(QStringLiteral("delete from uzytkownicy_uprawnienia")); }
};

// The last two arguments say who is acting and that he is an administrator. Tests of an ordinary
// user build UserLists themselves with f.userId and false.
UserLists adminLists(FrameworkFixture &f)
{
    return UserLists(f.db(), f.adminId, true);
}

// Makes every insert into the table fail, as a broken server would.
void failInserts(FrameworkFixture &f, const QString &table)
{
    // The function must exist before the trigger that names it. The trigger fires on insert and
    // update but not on delete, so an operation that first deletes and then inserts fails halfway,
    // with its deletes already done. Rows needed by the test must be inserted before this call.
    f.execAsOwner("create function dbo.t_refuse() returns trigger language plpgsql as $$ begin raise exception "
                  "'refused by the test'; end $$");
    f.execAsOwner(QStringLiteral("create trigger t_refuse before insert or update on dbo.%1 for each row execute "
                                 "function dbo.t_refuse()")
                      .arg(table));
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row, here with a new Fixture every time.
class TestUserLists : public QObject {
    Q_OBJECT
private slots:
    void copyLevelDefaults_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("defaults");
        QTest::addColumn<QString>("after");
        // R1 takes the level's flags (nnn becomes ynn), R2 arrives and R3 goes away. A merge of
        // both lists would have kept R3:yyy.
        QTest::newRow("the level's rights replace the user's") << "R1:nnn,R3:yyy"
                                                               << "R1:ynn,R2:yyy"
                                                               << "R1:ynn,R2:yyy";
        QTest::newRow("deleted defaults are not copied") << ""
                                                         << "R1:nyn,R2-:yyy"
                                                         << "R1:nyn";
        // An empty list of defaults is copied like any other, so the user ends with nothing rather
        // than keeping his old rights.
        QTest::newRow("a level without defaults leaves no rights") << "R1:yyy,R2:nnn"
                                                                   << ""
                                                                   << "";
    }
    void copyLevelDefaults()
    {
        QFETCH(QString, before);
        QFETCH(QString, defaults);
        QFETCH(QString, after);
        Fixture f;
        const int level = addLevel(f, "Kierownicy");
        // The second level and the administrator's row are there to catch a copy that is too wide.
        // Defaults taken from the wrong level would bring R3:yyy to the user, and a delete that
        // ignored the user would remove the administrator's R3:nnn.
        const int other = addLevel(f, "Inni");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, before);
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", level, defaults);
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", other, "R3:yyy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.adminId, "R3:nnn");
        adminLists(f).copyLevelDefaults(f.userId, level);
        QCOMPARE(userRights(f, f.userId), after);
        QCOMPARE(userRights(f, f.adminId), QStringLiteral("R3:nnn"));
    }

    void copyLevelDefaultsIsWholeOrNothing()
    {
        Fixture f;
        const int level = addLevel(f, "Kierownicy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, "R1:nnn,R3:yyy");
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", level, "R2:yyy");
        // Comes after both insertRows calls, because the trigger would refuse the seeding too.
        failInserts(f, "uzytkownicy_uprawnienia");
        // Accepts any standard exception, since the failure starts in the database and only has to
        // reach the caller.
        QVERIFY_THROWS_EXCEPTION(std::exception, adminLists(f).copyLevelDefaults(f.userId, level));
        // The old rights must be back in full. If the delete and the inserts did not share one
        // transaction, the user would be left with no rights at all.
        QCOMPARE(userRights(f, f.userId), QStringLiteral("R1:nnn,R3:yyy"));
    }

    void addLinksOnlyNewLiveItems()
    {
        Fixture f;
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, "R1:yyy");
        // rightId runs before the update does, while R3 is still live. The next line needs a query
        // without the sys_deleted condition to get the same id.
        f.exec("update uprawnienia set sys_deleted = 'yes' where id = ?", {rightId(f, "R3")});
        const int r3 = f.count("select id from uprawnienia where nazwa_systemowa = ?", {kRights.value("R3")});
        // Of the three picks R1 is already granted, R3 is deleted and only R2 is new, so one row
        // is inserted and its id is returned.
        const int last = adminLists(f).add(kUserRights, f.userId, {rightId(f, "R1"), rightId(f, "R2"), r3});
        // R1 keeps yyy, so picking a granted right again does not reset its flags. The new R2
        // starts with all flags off.
        QCOMPARE(userRights(f, f.userId), QStringLiteral("R1:yyy,R2:nnn"));
        QCOMPARE(last, f.count("select id from uzytkownicy_uprawnienia where uzytkownik_id = ? and uprawnienie_id = ?",
                               {f.userId, rightId(f, "R2")}));
        // The new row records the acting administrator in sys_user, not the user who receives the
        // right.
        QCOMPARE(f.count("select sys_user from uzytkownicy_uprawnienia where id = ?", {last}), f.adminId);
        // Picking only rights already granted inserts and selects nothing.
        QCOMPARE(adminLists(f).add(kUserRights, f.userId, {rightId(f, "R1"), rightId(f, "R2")}), 0);
        // Counts the user's rows whether deleted or not, so a surplus row would be noticed even if
        // userRights would hide it. The two are R1 and R2.
        QCOMPARE(f.count("select count(*) from uzytkownicy_uprawnienia where uzytkownik_id = ?", {f.userId}), 2);
    }

    // Rights skip an item that is already linked, but a path may name the same person at several
    // stages. Both calls must therefore insert a row.
    void pathTakesAUserTwiceInOrder()
    {
        Fixture f;
        const int first = adminLists(f).add(kPathUsers, f.userId, {f.adminId});
        const int second = adminLists(f).add(kPathUsers, f.userId, {f.adminId});
        QVERIFY(first > 0 && second > first);
        QCOMPARE(f.count("select count(*) from uzytkownicy_domyslni_uczestnicy_postepowania where uzytkownik_id = ? "
                         "and sys_deleted = 'no'",
                         {f.userId}),
                 2);
        // The later entry must get the higher ordering, which places it at the end of the path.
        QVERIFY(f.count("select ordering from uzytkownicy_domyslni_uczestnicy_postepowania where id = ?", {second})
                > f.count("select ordering from uzytkownicy_domyslni_uczestnicy_postepowania where id = ?", {first}));
    }

    // Nobody changes his own rights, visible types or categories; the
    // service refuses it even when a window would not.
    void guardedListsRefuseOthers_data()
    {
        // The number is an index into the lists array of the test below. Both must keep the same
        // order, or a row would check a different list than its name says.
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("rights") << 0 << true;
        QTest::newRow("document types") << 1 << true;
        QTest::newRow("document categories") << 2 << true;
        QTest::newRow("proceeding path") << 3 << false;
        QTest::newRow("data sets") << 4 << false;
    }
    void guardedListsRefuseOthers()
    {
        QFETCH(int, list);
        QFETCH(bool, guarded);
        Fixture f;
        const LinkList *lists[] = {&kUserRights, &kUserDocTypes, &kUserCategories, &kPathUsers, &kUserDatasets};
        const LinkList &l = *lists[list];
        const QString source = QString::fromLatin1(l.source);
        // An item must come from the table the list links to. A right and a user are already in
        // the fixture, while the other sources get a new row; datasets needs its own insert
        // because its columns differ.
        int item = 0;
        if (source == QLatin1String("uprawnienia"))
            item = rightId(f, "R1");
        else if (source == QLatin1String("uzytkownicy"))
            item = f.adminId;
        else if (source == QLatin1String("datasets"))
            item =
                f.insert("insert into datasets (name, system_name, sys_user) values ('Auta', 'auta', 0) returning id");
        else
            item = f.insert(
                QStringLiteral("insert into %1 (nazwa, sys_user) values ('Pozycja', 0) returning id").arg(source));
        // The ordinary user acts here on his own lists, with the same id as actor and as owner.
        const UserLists plain(f.db(), f.userId, false);
        const QString count = QStringLiteral("select count(*) from %1 where %2 = ?").arg(l.table, l.owner);
        bool refused = false;
        try {
            plain.add(l, f.userId, {item});
        } catch (const AppError &) {
            // Only AppError counts as a refusal. Any other exception leaves the test and fails it,
            // so a broken query is not taken for a guard.
            refused = true;
        }
        QCOMPARE(refused, guarded);
        // A refused add must leave no row behind, and an allowed one exactly one.
        QCOMPARE(f.count(count, {f.userId}), guarded ? 0 : 1);
        if (guarded) {
            // The user cannot create the row he is to be stopped from removing, so the
            // administrator adds it first.
            adminLists(f).add(l, f.userId, {item});
            const int row = f.count(QStringLiteral("select id from %1 where %2 = ?").arg(l.table, l.owner), {f.userId});
            QVERIFY_THROWS_EXCEPTION(AppError, plain.remove(l, f.userId, {row}));
            QCOMPARE(f.count(count, {f.userId}), 1);
        }
    }

    void copyAndToggleRefusedToOthers()
    {
        Fixture f;
        const int level = addLevel(f, "Kierownicy");
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", level, "R2:yyy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, "R1:nnn");
        const UserLists plain(f.db(), f.userId, false);
        // Fixture emptied the table and one row was seeded for this user, so the query has a
        // single match.
        const int row = f.count("select id from uzytkownicy_uprawnienia where uzytkownik_id = ?", {f.userId});
        QVERIFY_THROWS_EXCEPTION(AppError, plain.copyLevelDefaults(f.userId, level));
        QVERIFY_THROWS_EXCEPTION(AppError, plain.toggle(kUserRights, f.userId, RightFlag::Add, {row}));
        // A copy that went through would show R2:yyy here, and a toggle R1:ynn.
        QCOMPARE(userRights(f, f.userId), QStringLiteral("R1:nnn"));
    }

    // A non-administrator holding the users' and levels' rights hands out
    // only what he holds himself (R1 with the add flag, the type "Umowa"),
    // to other users and to levels, and never to himself; what he is refused
    // changes nothing.
    void nonAdministratorGrantsOnlyWhatHeHolds_data()
    {
        // The text selects the operation from the hash in the test, so it must match a key there
        // letter for letter. The refused column also says whether the data must stay unchanged.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("refused");
        QTest::newRow("gives another a right he holds") << "add R1 to ewa" << false;
        QTest::newRow("gives another a right he lacks") << "add R2 to ewa" << true;
        QTest::newRow("sets a flag he holds") << "flag add on piotr's R1" << false;
        QTest::newRow("sets a flag he lacks") << "flag edit on piotr's R1" << true;
        // Turning a flag on needs the same flag in his own rights, but turning it off does not. R3
        // goes from yyy to yny although he does not hold R3 at all.
        QTest::newRow("clears a flag he lacks") << "flag edit on ewa's R3" << false;
        QTest::newRow("takes a right from another") << "remove ewa's R3" << false;
        QTest::newRow("gives himself a right") << "add R2 to himself" << true;
        QTest::newRow("takes a right from himself") << "remove his R1" << true;
        QTest::newRow("gives himself a flag") << "flag edit on his R1" << true;
        QTest::newRow("puts a right he holds into a level") << "add R1 to the level" << false;
        QTest::newRow("puts a right he lacks into a level") << "add R2 to the level" << true;
        // The small level holds R1:ynn, exactly what he has. The large one holds R1:yyn, and the
        // single edit flag he lacks is enough to refuse the whole copy.
        QTest::newRow("copies defaults within his rights") << "copy the small level to ewa" << false;
        QTest::newRow("copies defaults beyond his rights") << "copy the large level to ewa" << true;
        QTest::newRow("copies defaults to himself") << "copy the small level to himself" << true;
        QTest::newRow("pushes defaults within his rights") << "push the small level" << false;
        QTest::newRow("pushes defaults beyond his rights") << "push the large level" << true;
        QTest::newRow("pushes his own level") << "push his own level" << true;
        QTest::newRow("gives another a type he sees") << "add Umowa to ewa" << false;
        QTest::newRow("gives another a type he does not see") << "add Faktura to ewa" << true;
        // Taking one right from another user is allowed above, yet this call is refused, so the
        // two are guarded separately.
        QTest::newRow("drops another's rights as for an administrator") << "drop ewa's rights" << true;
    }
    void nonAdministratorGrantsOnlyWhatHeHolds()
    {
        QFETCH(QString, operation);
        QFETCH(bool, refused);
        Fixture f;
        const int ewa = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        const int piotr = f.addUser(QStringLiteral("piotr"), QStringLiteral("no"));
        const int empty = addLevel(f, "Pusty");
        const int small = addLevel(f, "Mały");
        const int large = addLevel(f, "Duży");
        const int own = addLevel(f, "Własny");
        // Membership decides whom a push reaches: the other user belongs to the small level and
        // the acting user to his own. Nobody is in the large level, so its push must be refused
        // for what the level contains.
        f.exec("update uzytkownicy set poziom_id = ? where id = ?", {own, f.userId});
        f.exec("update uzytkownicy set poziom_id = ? where id = ?", {small, ewa});
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", small, "R1:ynn");
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", large, "R1:yyn");
        insertRows(f, "poziomy_uprawnienia_domyslne", "poziom_id", own, "R1:ynn,R2:yyy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, "R1:ynn");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", ewa, "R3:yyy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", piotr, "R1:nnn");
        const int umowa = f.insert("insert into typy_dokumentow (nazwa) values ('Umowa') returning id");
        const int faktura = f.insert("insert into typy_dokumentow (nazwa) values ('Faktura') returning id");
        // Gives him the type Umowa directly in the table. Faktura stays outside what he sees.
        f.exec("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)",
               {f.userId, umowa});
        // Called inside the operations, so the id is looked up only for the one that runs.
        const auto row = [&f](int user, const QString &right) {
            return f.count("select id from uzytkownicy_uprawnienia where uzytkownik_id = ? and uprawnienie_id = ?",
                           {user, rightId(f, right)});
        };
        // Joins user rights, level defaults and document types into one string for comparing
        // before and after. In SQL a null part makes the whole concatenation null, and string_agg
        // gives null for no rows, so each of the three tables must keep at least one row.
        // sys_deleted is not included, so a removal shows only when the row itself goes.
        const auto state = [&f] {
            return f.value("select (select string_agg(concat_ws(':', uzytkownik_id, uprawnienie_id, dodawanie, "
                           "edycja, usuwanie), ',' order by uzytkownik_id, uprawnienie_id) from uzytkownicy_uprawnienia) "
                           "|| '/' || (select string_agg(concat_ws(':', poziom_id, uprawnienie_id), ',' order by id) "
                           "from poziomy_uprawnienia_domyslne) || '/' || (select string_agg(concat_ws(':', "
                           "uzytkownik_id, typ_id), ',' order by id) from uzytkownicy_uprawnienia_typy_dok)")
                .toString();
        };
        const UserLists plain(f.db(), f.userId, false);
        // The lambdas hold references to the locals above and to plain, which is fine as long as
        // they are called within this function.
        const QHash<QString, std::function<void()>> operations = {
            {"add R1 to ewa", [&] { plain.add(kUserRights, ewa, {rightId(f, "R1")}); }},
            {"add R2 to ewa", [&] { plain.add(kUserRights, ewa, {rightId(f, "R2")}); }},
            {"flag add on piotr's R1", [&] { plain.toggle(kUserRights, piotr, RightFlag::Add, {row(piotr, "R1")}); }},
            {"flag edit on piotr's R1",
             [&] { plain.toggle(kUserRights, piotr, RightFlag::Edit, {row(piotr, "R1")}); }},
            {"flag edit on ewa's R3", [&] { plain.toggle(kUserRights, ewa, RightFlag::Edit, {row(ewa, "R3")}); }},
            {"remove ewa's R3", [&] { plain.remove(kUserRights, ewa, {row(ewa, "R3")}); }},
            {"add R2 to himself", [&] { plain.add(kUserRights, f.userId, {rightId(f, "R2")}); }},
            {"remove his R1", [&] { plain.remove(kUserRights, f.userId, {row(f.userId, "R1")}); }},
            {"flag edit on his R1",
             [&] { plain.toggle(kUserRights, f.userId, RightFlag::Edit, {row(f.userId, "R1")}); }},
            {"add R1 to the level", [&] { plain.add(kLevelRights, empty, {rightId(f, "R1")}); }},
            {"add R2 to the level", [&] { plain.add(kLevelRights, empty, {rightId(f, "R2")}); }},
            {"copy the small level to ewa", [&] { plain.copyLevelDefaults(ewa, small); }},
            {"copy the large level to ewa", [&] { plain.copyLevelDefaults(ewa, large); }},
            {"copy the small level to himself", [&] { plain.copyLevelDefaults(f.userId, small); }},
            {"push the small level", [&] { plain.pushLevelDefaults(small); }},
            {"push the large level", [&] { plain.pushLevelDefaults(large); }},
            {"push his own level", [&] { plain.pushLevelDefaults(own); }},
            {"add Umowa to ewa", [&] { plain.add(kUserDocTypes, ewa, {umowa}); }},
            {"add Faktura to ewa", [&] { plain.add(kUserDocTypes, ewa, {faktura}); }},
            {"drop ewa's rights", [&] { plain.dropRightsOfAdministrator(ewa); }},
        };
        // Catches a data row whose text has no matching key. Otherwise value() would return an
        // empty std::function, and calling it would throw std::bad_function_call.
        QVERIFY(operations.contains(operation));
        const QString before = state();
        bool thrown = false;
        try {
            operations.value(operation)();
        } catch (const AppError &) {
            thrown = true;
        }
        QCOMPARE(thrown, refused);
        // Works in both directions: a refused operation must leave the string identical, and an
        // allowed one must change it, so doing nothing without an error fails too.
        QCOMPARE(state() == before, refused);
    }

    void toggleFlipsOneColumnOfTheOwnersRows()
    {
        Fixture f;
        // The two rows start with opposite reasons to change: edit is on in both but the other
        // flags differ, which shows whether only the middle letter moves.
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.userId, "R1:nyn,R2:yyy");
        insertRows(f, "uzytkownicy_uprawnienia", "uzytkownik_id", f.adminId, "R1:nnn");
        QList<int> rows;
        QSqlQuery q(f.db());
        // Reads every row of the table, which after the seeding means the user's two and the
        // administrator's one.
        q.exec("select id from uzytkownicy_uprawnienia order by id");
        while (q.next())
            rows << q.value(0).toInt();
        // The admin's row is passed too, under the wrong owner: it stays.
        adminLists(f).toggle(kUserRights, f.userId, RightFlag::Edit, rows);
        // Edit goes off in both rows: nyn becomes nnn and yyy becomes yny, with add and delete
        // untouched.
        QCOMPARE(userRights(f, f.userId), QStringLiteral("R1:nnn,R2:yny"));
        QCOMPARE(userRights(f, f.adminId), QStringLiteral("R1:nnn"));
    }

    void move_data()
    {
        // The row is an index into the ids of a, b and c in the order they were inserted.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("order");
        QTest::newRow("first up") << 0 << true << false << "a,b,c";
        // The other user's entry is inserted after c, so a search for the next row that ignored
        // the owner would find it here and report a move.
        QTest::newRow("last down") << 2 << false << false << "a,b,c";
        QTest::newRow("middle up") << 1 << true << true << "b,a,c";
        QTest::newRow("middle down") << 1 << false << true << "a,c,b";
    }
    void move()
    {
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(bool, moved);
        QFETCH(QString, order);
        Fixture f;
        QList<int> ids;
        // The insert gives no ordering, so the expected a,b,c relies on the table numbering new
        // entries upwards by itself.
        for (const char *name : {"a", "b", "c"})
            ids << f.insert("insert into uzytkownicy_domyslni_uczestnicy_postepowania (uzytkownik_id, "
                            "uczestnik_postepowania_id, nazwa_etapu) values (?, ?, ?) returning id",
                            {f.userId, f.adminId, QString::fromLatin1(name)});
        // Another user's path in between does not count as a neighbour.
        f.insert("insert into uzytkownicy_domyslni_uczestnicy_postepowania (uzytkownik_id, nazwa_etapu) values (?, "
                 "'x') returning id",
                 {f.adminId});
        // The return value tells whether a neighbour was found to swap with; at either end it is
        // false and the order stays.
        QCOMPARE(adminLists(f).move(kPathUsers, f.userId, ids[row], up), moved);
        QSqlQuery q(f.db());
        q.prepare("select string_agg(nazwa_etapu, ',' order by ordering) from "
                  "uzytkownicy_domyslni_uczestnicy_postepowania where uzytkownik_id = ?");
        q.addBindValue(f.userId);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), order);
    }
};

QTEST_MAIN(TestUserLists)
#include "tst_userlists.moc"
