// Server functions of users, substitutes, positions, rights and sessions.
#include "tests/db/functions/dbtest.h"

using namespace arvena::test;

// Runs the server's SQL functions against a database and compares their results with expected
// values, using small sets of users, positions and documents built by each test. Qt Test calls the
// private slots by name: a slot ending in _data fills a table, and its namesake then runs once per
// row, reading the columns with QFETCH. Setup goes through addUser, addRole, assign, insertId or
// plain SQL, and results come back through value and column. Where a refusal is expected, failure
// must return a non-empty text. Several checks count whole tables or expect user id 1, so they
// need a database without rows left by an earlier test or row.
class TestDbUsers : public DbTestCase {
    Q_OBJECT

private slots:
    void unquotText_data();
    void unquotText();
    void getSubstitute_data();
    void getSubstitute();
    void substituteOfPrivateTask();
    void allSubstitutesValid_data();
    void allSubstitutesValid();
    void positionHolders_data();
    void positionHolders();
    void handlerOfPlannedStage_data();
    void handlerOfPlannedStage();
    void stageOfNoPositionGoesToItsUser_data();
    void stageOfNoPositionGoesToItsUser();
    void positionPathsAndGroups();
    void shortenRolePath_data();
    void shortenRolePath();
    void brokenTreeDoesNotHang();
    void checkSupervisor_data();
    void checkSupervisor();
    void userDocTypes();
    void updatePrivileges();
    void updatePrivilegesKeepsRightsGrantedOneByOne();
    void loginLogout_data();
    void loginLogout();
    void firstAdministrator();
    void firstAdministratorRefusesBadInput_data();
    void firstAdministratorRefusesBadInput();
};

void TestDbUsers::unquotText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("shown");
    QTest::newRow("both quotes") << "Pan &#34;X&#34; i &#39;Y&#39;" << QVariant("Pan \"X\" i 'Y'");
    QTest::newRow("plain") << "Łódź" << QVariant("Łódź");
    QTest::newRow("other entity kept") << "a &amp; b &#35;" << QVariant("a &amp; b &#35;");
    // Neither marker is complete at the start: &#34 lacks its semicolon. Only the &#39; in the
    // middle is replaced, which leaves &#34'; and must not be read again as a quote.
    QTest::newRow("partial marker") << "&#34&#39;;" << QVariant("&#34';");
    QTest::newRow("null") << QString() << QVariant();
}

// Null is compared apart from the text, because QString treats null and empty as equal; without
// that check an empty string returned for a null input would pass.
void TestDbUsers::unquotText()
{
    QFETCH(QString, stored);
    QFETCH(QVariant, shown);
    // A QVariant made from a null QString is not itself null in Qt 6, so the null row binds a
    // typed QVariant without a value to send SQL null.
    const QVariant result =
        value(db(), "select dbo.UnQuotText(?)", {stored.isNull() ? QVariant(QMetaType(QMetaType::QString)) : stored});
    QCOMPARE(result.isNull(), shown.isNull());
    QCOMPARE(result.toString(), shown.toString());
}

void TestDbUsers::getSubstitute_data()
{
    // Users a, b, c, d; "a>b" makes b the substitute of a; "-c" makes c inactive.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("of");
    QTest::addColumn<QString>("acting");
    QTest::newRow("nobody substitutes") << QStringList() << "a"
                                        << "a";
    QTest::newRow("direct") << QStringList{"a>b"} << "a"
                            << "b";
    QTest::newRow("substitute away too") << QStringList{"a>b", "b>c"} << "a"
                                         << "c";
    QTest::newRow("inactive substitute") << QStringList{"a>c", "-c"} << "a"
                                         << "a";
    // The chain runs a, b, c, but c is inactive, so the last active user reached, b, acts for a.
    QTest::newRow("chain stops at inactive") << QStringList{"a>b", "b>c", "-c"} << "a"
                                             << "b";
    // Following a, b, c leads back to a. The walk has to end there, and the expected answer is c,
    // the last user before the start repeats.
    QTest::newRow("stored cycle ends") << QStringList{"a>b", "b>c", "c>a"} << "a"
                                       << "c";
    QTest::newRow("deleted substitute") << QStringList{"a>d", "xd"} << "a"
                                        << "a";
}

// Builds the substitutes from the row's steps, then asks who acts for the given user. With nobody
// able to replace him the answer is the user himself, not 0 or null.
void TestDbUsers::getSubstitute()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, of);
    QFETCH(QString, acting);
    QHash<QString, int> ids;
    for (const char *login : {"a", "b", "c", "d"})
        ids[login] = addUser(db(), login);
    // Steps run in order, after all four users exist, so a step can name any of them. The first
    // character picks the update: "-c" and "xd" take the login from position 1, while "a>b" is
    // split at the arrow. QHash gives 0 for a login it does not hold, so a misspelt step would
    // write or match id 0 without an error.
    for (const QString &step : setup) {
        if (step.startsWith('-'))
            QVERIFY(run(db(), "update uzytkownicy set aktywny = 'no' where id = ?", {ids[step.mid(1)]}));
        else if (step.startsWith('x'))
            QVERIFY(run(db(), "update uzytkownicy set sys_deleted = 'yes' where id = ?", {ids[step.mid(1)]}));
        else
            QVERIFY(run(db(), "update uzytkownicy set zastepca_id = ? where id = ?",
                        {ids[step.section('>', 1)], ids[step.section('>', 0, 0)]}));
    }
    QCOMPARE(value(db(), "select dbo.GetSubstitute(?)", {ids[of]}).toInt(), ids[acting]);
    // With zeros as its other arguments GetSubstituteInt must agree with GetSubstitute on the same
    // chain.
    QCOMPARE(value(db(), "select dbo.GetSubstituteInt(?, 0, 0, 0)", {ids[of]}).toInt(), ids[acting]);
}

// A private task stays with its owner even when he has a substitute; any other task goes to the
// substitute, and null counts as not private.
void TestDbUsers::substituteOfPrivateTask()
{
    // b is created first because his id is passed as the substitute when a is added.
    const int b = addUser(db(), "b");
    const int a = addUser(db(), "a", b);
    QCOMPARE(value(db(), "select dbo.GetSubstituteP(?, 'yes')", {a}).toInt(), a);
    QCOMPARE(value(db(), "select dbo.GetSubstituteP(?, 'no')", {a}).toInt(), b);
    QVERIFY(value(db(), "select dbo.GetSubstituteP(?, null)", {a}).toInt() == b);
    // Position handlers and nobody pass through unchanged.
    QCOMPARE(value(db(), "select dbo.GetSubstitute(-7)").toInt(), -7);
    QCOMPARE(value(db(), "select dbo.GetSubstitute(0)").toInt(), 0);
    // The tasks update of the substitute command runs with the function in its condition.
    QVERIFY(run(db(), "insert into zadania (uzytkownik_id, opis, prywatne) values (?, 'T', 'no')", {a}));
    // Only the success of the statement is checked, not how many rows it changed. The task belongs
    // to a and is not private, so the function gives b for it, matching the bound id.
    QVERIFY(run(db(),
                "update zadania set nastepne_przypomnienie = null where sys_edit_user = 0 and sys_deleted = 'no' "
                "and wykonane = 'no' and dbo.GetSubstituteP(uzytkownik_id, prywatne) = ?",
                {b}));
}

// Each row asks whether the substitute may be set for the user, given the links already stored.
// The proposed link itself is not among the setup steps.
void TestDbUsers::allSubstitutesValid_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("substitute");
    QTest::addColumn<bool>("valid");
    QTest::newRow("free") << QStringList() << "a"
                          << "b" << true;
    QTest::newRow("himself") << QStringList() << "a"
                             << "a" << false;
    QTest::newRow("direct cycle") << QStringList{"b>a"} << "a"
                                  << "b" << false;
    QTest::newRow("cycle through others") << QStringList{"b>c", "c>a"} << "a"
                                          << "b" << false;
    // The proposed a>b would close the loop a, b, c, a. It is refused although c is inactive,
    // unlike in GetSubstitute, where an inactive user ends the chain: once c became active again,
    // the loop would be live.
    QTest::newRow("cycle through inactive") << QStringList{"b>c", "c>a", "-c"} << "a"
                                            << "b" << false;
    // Adding a>b gives a, b, c, d, which ends at d without coming back to a, so a long chain alone
    // is no reason to refuse.
    QTest::newRow("chain without a") << QStringList{"b>c", "c>d"} << "a"
                                     << "b" << true;
    QTest::newRow("unknown substitute") << QStringList() << "a"
                                        << "none" << false;
}

void TestDbUsers::allSubstitutesValid()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, user);
    QFETCH(QString, substitute);
    QFETCH(bool, valid);
    // 999 stands for an id that no user has, so the setup must not create that many users.
    QHash<QString, int> ids{{"none", 999}};
    for (const char *login : {"a", "b", "c", "d"})
        ids[login] = addUser(db(), login);
    for (const QString &step : setup) {
        if (step.startsWith('-'))
            QVERIFY(run(db(), "update uzytkownicy set aktywny = 'no' where id = ?", {ids[step.mid(1)]}));
        else
            QVERIFY(run(db(), "update uzytkownicy set zastepca_id = ? where id = ?",
                        {ids[step.section('>', 1)], ids[step.section('>', 0, 0)]}));
    }
    // Only the sign of the result carries the verdict: zero or more means the substitute is
    // allowed, a negative number means he is not.
    const int result = value(db(), "select dbo.AllSubstitutesValid(?, ?)", {ids[user], ids[substitute]}).toInt();
    QCOMPARE(result >= 0, valid);
}

void TestDbUsers::positionHolders_data()
{
    // Position P held by h1 (with user-wide substitute s1) and by h2 (deputy d2 for this
    // position; h2's own substitute s2, d2's substitute e).
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("holds");
    QTest::newRow("holder") << "h1" << 1;
    QTest::newRow("other holder") << "h2" << 1;
    QTest::newRow("holder's substitute") << "s1" << 1;
    QTest::newRow("position deputy") << "d2" << 1;
    // Substitution goes on from the deputy: d2 stands in for h2 on this position, and e is the
    // substitute of d2, so e counts as well.
    QTest::newRow("deputy's substitute") << "e" << 1;
    // A deputy named for the position takes the place of the holder's own substitute. h2 has d2
    // here, so s2 gets nothing, while s1 counts because h1 has no deputy.
    QTest::newRow("substitute of a holder with a deputy") << "s2" << 0;
    QTest::newRow("outsider") << "x" << 0;
}

// Checks one user against the position per row; the list of holders is the same in all rows.
void TestDbUsers::positionHolders()
{
    QFETCH(QString, user);
    QFETCH(int, holds);
    QHash<QString, int> ids;
    // Users who stand in for others are created first, since their ids are needed when d2, h1 and
    // h2 are added.
    for (const char *login : {"s1", "s2", "e", "x"})
        ids[login] = addUser(db(), login);
    ids["d2"] = addUser(db(), "d2", ids["e"]);
    ids["h1"] = addUser(db(), "h1", ids["s1"]);
    ids["h2"] = addUser(db(), "h2", ids["s2"]);
    const int role = addRole(db(), "P");
    QVERIFY(assign(db(), role, ids["h1"]) > 0);
    QVERIFY(assign(db(), role, ids["h2"], {}, ids["d2"]) > 0);
    QCOMPARE(value(db(), "select dbo.CheckUserRole(?, ?)", {role, ids[user]}).toInt(), holds);
    // The list names the two assigned holders only; the deputy and the substitutes pass
    // CheckUserRole but do not appear here.
    QCOMPARE(value(db(), "select dbo.GetUsersFromRole(?)", {role}).toString(), QString("Pan h1, Pan h2"));
}

void TestDbUsers::handlerOfPlannedStage_data()
{
    QTest::addColumn<int>("holders");
    QTest::addColumn<bool>("deputy");
    QTest::addColumn<bool>("positionStage");
    QTest::addColumn<QString>("handler"); // "user", "holder", "position", "nobody"
    QTest::newRow("user stage") << 0 << false << false << "user";
    QTest::newRow("single holder") << 1 << false << true << "holder";
    // The deputy is a second person who can act for the position, so the stage is not tied to the
    // one holder and stays with the position.
    QTest::newRow("single holder with deputy") << 1 << true << true << "position";
    QTest::newRow("two holders") << 2 << false << true << "position";
    QTest::newRow("no holder") << 0 << false << true << "position";
}

// GetUser turns a planned stage, given as a position or a user, into one handler number: a
// positive user id, a negated position id, or 0 for nobody.
void TestDbUsers::handlerOfPlannedStage()
{
    QFETCH(int, holders);
    QFETCH(bool, deputy);
    QFETCH(bool, positionStage);
    QFETCH(QString, handler);
    const int user = addUser(db(), "u");
    const int role = addRole(db(), "P");
    // Keeps the last holder added, which is meaningful only in rows with exactly one holder, where
    // the expected handler can be "holder". In the deputy row the user u serves as the deputy.
    int holder = 0;
    for (int i = 0; i < holders; ++i) {
        holder = addUser(db(), QString("h%1").arg(i));
        QVERIFY(assign(db(), role, holder, {}, deputy ? QVariant(user) : QVariant()) > 0);
    }
    // The side of the stage that is not used is sent as a typed SQL null; the last check of this
    // test passes 0 for both sides instead.
    const QVariant none(QMetaType(QMetaType::Int));
    const int result = value(db(), "select dbo.GetUser(?, ?)",
                             {positionStage ? QVariant(role) : none, positionStage ? none : QVariant(user)})
                           .toInt();
    // A position is written as a negative handler: with position id 5, "position" expects -5. Any
    // word other than "user" and "holder" ends in this branch, "nobody" included.
    const int expected = handler == "user" ? user : handler == "holder" ? holder : -role;
    QCOMPARE(result, expected);
    // The position recorded with the history row.
    const int recorded = value(db(), "select dbo.GetUserRole(?, ?)", {result, positionStage ? role : 0}).toInt();
    // The position must be recovered from either form of handler: a holder's own id together with
    // the position, or the negated position id. A user stage gives 0.
    QCOMPARE(recorded, positionStage ? role : 0);
    QCOMPARE(value(db(), "select dbo.GetUser(0, 0)").toInt(), 0);
}

void TestDbUsers::stageOfNoPositionGoesToItsUser_data()
{
    QTest::addColumn<QString>("position"); // "unknown", "group", "deleted"
    QTest::addColumn<bool>("withUser");
    QTest::newRow("unknown id, user") << "unknown" << true;
    QTest::newRow("unknown id, nobody") << "unknown" << false;
    QTest::newRow("group of positions, user") << "group" << true;
    QTest::newRow("group of positions, nobody") << "group" << false;
    QTest::newRow("deleted position, user") << "deleted" << true;
}

// Only a live position (icon 0) can hold a stage; its holders do not matter here.
void TestDbUsers::stageOfNoPositionGoesToItsUser()
{
    QFETCH(QString, position);
    QFETCH(bool, withUser);
    const int user = addUser(db(), "u");
    int role = 999;
    if (position != "unknown") {
        // The last argument is the icon: 1 makes a group of positions, 0 a position.
        role = addRole(db(), "P", 0, position == "group" ? 1 : 0);
        // One holder without a deputy is the case in which a live position would hand the stage to
        // that holder. Getting u or 0 instead shows that the position was ignored, not merely
        // found empty.
        QVERIFY(assign(db(), role, addUser(db(), "holder")) > 0);
    }
    if (position == "deleted")
        QVERIFY(run(db(), "update roles set sys_deleted = 'yes' where id = ?", {role}));
    QCOMPARE(value(db(), "select dbo.GetUser(?, ?)", {role, withUser ? user : 0}).toInt(), withUser ? user : 0);
}

void TestDbUsers::positionPathsAndGroups()
{
    // The name is stored with its apostrophe as &#39;, so the path check below also proves that
    // GetRolePath turns the marker back into a quote.
    const int group = addRole(db(), "Zarz&#39;ąd", 0, 1);
    const int boss = addRole(db(), "Prezes", group);
    const int clerk = addRole(db(), "Sekretarka", group);
    const int alone = addRole(db(), "Portier");
    // This subgroup has the same parent as boss and clerk but is a group, so it must be missing
    // from the positions of the same group.
    addRole(db(), "Podgrupa", group, 1);
    QCOMPARE(value(db(), "select dbo.GetRolePath(?)", {clerk}).toString(), QString("Zarz'ąd / Sekretarka"));
    QCOMPARE(value(db(), "select dbo.GetRolePath(0)").toString(), QString());
    // The position asked about is part of its own group's list. Ordering by id makes the
    // comparison stable, and boss was created before clerk.
    QCOMPARE(column(db(), "select roleid from dbo.GetRolesFromTheSameGroup(?) order by 1", {clerk}),
             QVariantList({boss, clerk}));
    QCOMPARE(column(db(), "select roleid from dbo.GetRolesFromTheSameGroup(?)", {alone}), QVariantList({alone}));

    const int u = addUser(db(), "u");
    const int v = addUser(db(), "v");
    // Without any holder there is no assignment to take a superior position from, so the result is
    // 0.
    QCOMPARE(value(db(), "select dbo.GetManagerRoleFromRole(?)", {clerk}).toInt(), 0);
    assign(db(), clerk, u, boss);
    assign(db(), clerk, v, boss);
    // The superior position is stored with each assignment, so holders of one position can
    // disagree: u and v have boss, w has alone. A single answer is still expected, and it is boss.
    assign(db(), clerk, addUser(db(), "w"), alone);
    QCOMPARE(value(db(), "select dbo.GetManagerRoleFromRole(?)", {clerk}).toInt(), boss);
    QCOMPARE(value(db(), "select dbo.GetUserRole(?, 0)", {u}).toInt(), clerk);
    // A negative handler already names a position, so GetUserRole only has to drop the sign; for u
    // it has to look up the position he holds.
    QCOMPARE(value(db(), "select dbo.GetUserRole(?, 0)", {-boss}).toInt(), boss);
    QCOMPARE(value(db(), "select dbo.GetUsersFromRole(?)", {alone}).toString(), QString());
}

void TestDbUsers::shortenRolePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("fits") << "A / B" << 80 << "A / B";
    QTest::newRow("exactly") << "A / B" << 5 << "A / B";
    // The limit includes the dots: 3 for "..." and 10 for "Sekretarka" make 13. The end of the
    // path is kept because it names the position itself.
    QTest::newRow("keeps the end") << "Zarząd / Dział / Sekretarka" << 13 << "...Sekretarka";
    // A limit of 2 leaves no room even for the three dots, so the text is plainly cut to its first
    // two characters.
    QTest::newRow("tiny") << "Zarząd" << 2 << "Za";
    QTest::newRow("null path") << QString() << 10 << "";
}

void TestDbUsers::shortenRolePath()
{
    QFETCH(QString, path);
    QFETCH(int, max);
    QFETCH(QString, shortened);
    // Calling toString turns a null result into an empty string, so the null row accepts either
    // from the function.
    const QString result = value(db(), "select dbo.ShortenRolePath(?, ?)",
                                 {path.isNull() ? QVariant(QMetaType(QMetaType::QString)) : path, max})
                               .toString();
    QCOMPARE(result, shortened);
    QVERIFY(result.size() <= max);
}

// Loops in the parent links must not keep the path functions running. Only a non-empty result is
// required, since a loop has no single right path.
void TestDbUsers::brokenTreeDoesNotHang()
{
    const int a = addRole(db(), "A");
    const int b = addRole(db(), "B", a);
    // The loop is closed by an update because B needs the id of A before it can be added: A's
    // parent becomes B, whose parent is A.
    QVERIFY(run(db(), "update roles set parent_id = ? where id = ?", {b, a}));
    QVERIFY(!value(db(), "select dbo.GetRolePath(?)", {b}).toString().isEmpty());
    // Makes each category its own parent, the shortest possible loop. Category 1, asked for below,
    // is one of these, or else it is the row inserted next, which also has parent 1.
    QVERIFY(run(db(), "update kategorie_dokumentow set parent_id = id"));
    QVERIFY(run(db(), "insert into kategorie_dokumentow (nazwa, parent_id) values ('K', 1)"));
    QVERIFY(!value(db(), "select dbo.GetDocumentCategoryPath(1)").toString().isEmpty());
}

void TestDbUsers::checkSupervisor_data()
{
    // The proceeding's handler h has a superior user b (whose superior is t) and holds
    // position P whose superior position Q is held by q.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("handlerIsPosition");
    QTest::addColumn<int>("expected");
    QTest::newRow("superior user") << "b"
                                   << "run" << false << 1;
    QTest::newRow("superior's superior") << "t"
                                         << "run" << false << 1;
    QTest::newRow("holder of superior position") << "q"
                                                 << "run" << false << 1;
    // The handler is the position P itself, not a user, so the superior can be found only through
    // P's superior position Q, held by q.
    QTest::newRow("superior of the position") << "q"
                                              << "run" << true << 1;
    QTest::newRow("handler himself") << "h"
                                     << "run" << false << 0;
    QTest::newRow("outsider") << "x"
                              << "run" << false << 0;
    // An ended proceeding has no handler, so the superiors are looked up from the user who started
    // it, stored in sys_user; that is h, whose superior is b.
    QTest::newRow("ended: initiator's superior") << "b"
                                                 << "fin" << false << 1;
    // The document has the same handler h as the running rows, but without a proceeding status it
    // gives b no rights as a superior.
    QTest::newRow("plain document") << "b"
                                    << "" << false << 0;
}

// Two lines of superiors are set up side by side, h to b to t among users and P to Q among
// positions, and a person on either line counts.
void TestDbUsers::checkSupervisor()
{
    QFETCH(QString, user);
    QFETCH(QString, status);
    QFETCH(bool, handlerIsPosition);
    QFETCH(int, expected);
    QHash<QString, int> ids;
    for (const char *login : {"t", "q", "x"})
        ids[login] = addUser(db(), login);
    ids["b"] = addUser(db(), "b");
    ids["h"] = addUser(db(), "h");
    QVERIFY(run(db(), "update uzytkownicy set przelozony_id = ? where id = ?", {ids["t"], ids["b"]}));
    QVERIFY(run(db(), "update uzytkownicy set przelozony_id = ? where id = ?", {ids["b"], ids["h"]}));
    const int superior = addRole(db(), "Q");
    const int position = addRole(db(), "P");
    assign(db(), superior, ids["q"]);
    assign(db(), position, ids["h"], superior);
    const bool ended = status == "fin";
    // Written the way GetUser returns it: 0 for nobody, a negated id for a position, otherwise the
    // user's id.
    const int handler = ended ? 0 : handlerIsPosition ? -position : ids["h"];
    // The empty status of the plain document becomes null through nullif, so that row has no
    // status at all rather than an empty one.
    const int doc = insertId(db(),
                             "insert into dokumenty (nazwa, sys_user, postepowanie_status, etap_uzytkownik_id) "
                             "values ('P', ?, nullif(?, ''), ?)",
                             {ids["h"], status, handler});
    QCOMPARE(value(db(), "select dbo.CheckSupervisor(?, ?)", {ids[user], doc}).toInt(), expected);
    QCOMPARE(value(db(), "select dbo.CheckSupervisor(?, 999)", {ids[user]}).toInt(), 0);
}

// The list follows the ordering column, not the order of the grants: "Pismo" with 1 comes before
// "Faktura" with 2. Stored quote markers are shown as quotes.
void TestDbUsers::userDocTypes()
{
    const int u = addUser(db(), "u");
    const int invoice = insertId(db(), "insert into typy_dokumentow (nazwa, ordering) values ('Faktura', 2)");
    const int letter = insertId(db(), "insert into typy_dokumentow (nazwa, ordering) values ('Pismo &#34;A&#34;', 1)");
    const int gone =
        insertId(db(), "insert into typy_dokumentow (nazwa, ordering, sys_deleted) values ('Stary', 3, 'yes')");
    QCOMPARE(value(db(), "select dbo.GetUserDocTypes(?)", {u}).toString(), QString());
    // The invoice type is granted twice and one granted type is deleted, so four rows must shrink
    // to two names.
    for (int type : {invoice, letter, gone, invoice})
        QVERIFY(
            run(db(), "insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {u, type}));
    QCOMPARE(value(db(), "select dbo.GetUserDocTypes(?)", {u}).toString(), QString("Pismo \"A\", Faktura"));
}

// Brings the rights of a level's users in line with the level's defaults: missing rights are
// added, existing ones take the default flags and others are removed. Users outside the level keep
// theirs.
void TestDbUsers::updatePrivileges()
{
    const int level = insertId(db(), "insert into poziomy (nazwa, ordering) values ('Pracownik', 1)");
    const int otherLevel = insertId(db(), "insert into poziomy (nazwa, ordering) values ('Kierownik', 2)");
    const int u = addUser(db(), "u");
    const int other = addUser(db(), "o");
    const int admin = addUser(db(), "admin");
    QVERIFY(run(db(), "update uzytkownicy set poziom_id = ? where id = ?", {level, u}));
    QVERIFY(run(db(), "update uzytkownicy set poziom_id = ? where id = ?", {otherLevel, other}));
    QVERIFY(run(db(), "update uzytkownicy set administrator = 'yes' where id = ?", {admin}));
    // Looks a right up by its system name, so these rights must already be in the table; the test
    // does not insert them.
    auto right = [&](const char *name) {
        return value(db(), "select id from uprawnienia where nazwa_systemowa = ?", {name}).toInt();
    };
    const int docs = right("moduly_dokumenty"), tasks = right("moduly_zadania"),
              users = right("ustawienia_uzytkownicy");
    QVERIFY(run(db(),
                "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id, dodawanie) values "
                "(?, ?, 'yes'), (?, ?, 'no')",
                {level, docs, level, tasks}));
    const QString grant =
        "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, edycja) values (?, ?, 'yes')";
    // These grants name no granting user in sys_user, so they count as rights from the level and
    // may be overwritten or removed.
    QVERIFY(run(db(), grant, {u, docs}));
    QVERIFY(run(db(), grant, {u, users}));
    QVERIFY(run(db(), grant, {other, users}));
    QVERIFY(run(db(), grant, {admin, users}));

    QVERIFY(run(db(), "select dbo.UpdatePrivileges(?)", {level}));
    // Joins each right with its three flags in the order adding, editing, deleting, sorted by
    // system name, so that one string shows the user's whole state.
    const QString rights =
        "select string_agg(U.nazwa_systemowa || ':' || UU.dodawanie || UU.edycja || UU.usuwanie, ' ' "
        "order by U.nazwa_systemowa) from uzytkownicy_uprawnienia UU "
        "join uprawnienia U on U.id = UU.uprawnienie_id where UU.uzytkownik_id = ?";
    // The documents right had editing set and now has only adding, as in the default. The tasks
    // right was added with all flags off, and the users right is gone because the level does not
    // have it.
    QCOMPARE(value(db(), rights, {u}).toString(), QString("moduly_dokumenty:yesnono moduly_zadania:nonono"));
    QCOMPARE(value(db(), rights, {other}).toString(), QString("ustawienia_uzytkownicy:noyesno"));
    QCOMPARE(value(db(), rights, {admin}).toString(), QString("ustawienia_uzytkownicy:noyesno"));
    // Running it again changes nothing; an unknown level touches nobody.
    QVERIFY(run(db(), "select dbo.UpdatePrivileges(?)", {level}));
    QVERIFY(run(db(), "select dbo.UpdatePrivileges(999)"));
    // Two rights of u and one each of the other two users make 4; a repeated run that inserted
    // duplicates would raise the count.
    QCOMPARE(value(db(), "select count(*) from uzytkownicy_uprawnienia").toInt(), 4);
}

// A right the administrator gave one user by hand carries his id; the level's rights
// come without one.
void TestDbUsers::updatePrivilegesKeepsRightsGrantedOneByOne()
{
    const int level = insertId(db(), "insert into poziomy (nazwa, ordering) values ('Pracownik', 1)");
    const int u = addUser(db(), "u");
    QVERIFY(run(db(), "update uzytkownicy set poziom_id = ? where id = ?", {level, u}));
    auto right = [&](const char *name) {
        return value(db(), "select id from uprawnienia where nazwa_systemowa = ?", {name}).toInt();
    };
    QVERIFY(run(db(), "insert into poziomy_uprawnienia_domyslne (poziom_id, uprawnienie_id) values (?, ?)",
                {level, right("moduly_dokumenty")}));
    // sys_user 1 marks this right as granted by hand, so it survives although the level's defaults
    // do not include it.
    QVERIFY(run(db(), "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, sys_user) values (?, ?, 1)",
                {u, right("moduly_zadania")}));
    // The same kind of right without sys_user is treated as coming from the level and is removed,
    // which shows that the mark alone decides.
    QVERIFY(run(db(), "insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id) values (?, ?)",
                {u, right("moduly_kontrahenci")}));

    QVERIFY(run(db(), "select dbo.UpdatePrivileges(?)", {level}));
    QCOMPARE(
        value(db(),
              "select string_agg(U.nazwa_systemowa, ' ' order by U.nazwa_systemowa) from uzytkownicy_uprawnienia UU "
              "join uprawnienia U on U.id = UU.uprawnienie_id where UU.uzytkownik_id = ?",
              {u})
            .toString(),
        QString("moduly_dokumenty moduly_zadania"));
}

void TestDbUsers::loginLogout_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("sign-in") << "I"
                             << "BIURO-1" << true;
    QTest::newRow("failed") << "F"
                            << "BIURO-1" << true;
    QTest::newRow("sign-out") << "O"
                              << "BIURO-1" << true;
    QTest::newRow("monitor") << "M"
                             << "BIURO-1" << true;
    QTest::newRow("monitor end") << "X"
                                 << "BIURO-1" << true;
    // The computer name is bound as a parameter and must be stored letter for letter. The later
    // count of users also shows that its text was not run as SQL.
    QTest::newRow("quote in computer name") << "I"
                                            << "O'BRIEN; drop table uzytkownicy; --" << true;
    QTest::newRow("unknown kind") << "Z"
                                  << "BIURO-1" << false;
    // Kinds are case-sensitive: "I" is accepted, "i" is refused like an unknown letter.
    QTest::newRow("lower case kind") << "i"
                                     << "BIURO-1" << false;
}

void TestDbUsers::loginLogout()
{
    QFETCH(QString, kind);
    QFETCH(QString, computer);
    QFETCH(bool, recorded);
    const int u = addUser(db(), "jan");
    // An empty failure text means that the call succeeded, so this must equal recorded: unknown
    // kinds have to raise an error rather than be skipped in silence.
    QCOMPARE(failure(db(), "select dbo.LoginLogout(?, ?, ?)", {u, kind, computer}).isEmpty(), recorded);
    QCOMPARE(value(db(), "select count(*) from sys_login_events where user_id = ? and kind = ? and computer_name = ?",
                   {u, kind, computer})
                 .toInt(),
             recorded ? 1 : 0);
    // The event keeps the login next to the user id. This query has no condition, so it must run
    // while there is one event, before the call for user 0 adds another.
    if (recorded)
        QCOMPARE(value(db(), "select user_login from sys_login_events").toString(), QString("jan"));
    // A failed sign-in of an unknown login is recorded for user 0.
    QVERIFY(run(db(), "select dbo.LoginLogout(0, 'F', 'PC')"));
    QCOMPARE(value(db(), "select count(*) from uzytkownicy").toInt(), 1);
}

// Creation goes through adminDb(), while the results are read and the sign-in is done through
// db().
void TestDbUsers::firstAdministrator()
{
    // Forty lower-case characters satisfy the digest format; the refused forms are in the
    // bad-input rows below.
    const QString digest = QString(40, 'a');
    QCOMPARE(value(adminDb(), "select dbo.create_first_administrator(?, ?, ?)", {"admin", digest, "Jan \"Szef\""}).toInt(),
             1);
    // The digest is kept by the server only: it signs him in.
    QCOMPARE(value(db(),
                   "select login || '/' || coalesce(pass, '-') || '/' || administrator || '/' || aktywny from "
                   "uzytkownicy where id = 1")
                 .toString(),
             QString("admin/-/yes/yes"));
    QCOMPARE(value(db(), "select user_id from dbo.app_sign_in('admin', ?, 'PC')", {digest}).toInt(), 1);
    QCOMPARE(value(db(), "select dbo.UnQuotText(imie_nazwisko) from uzytkownicy").toString(), QString("Jan \"Szef\""));
    // Creating the administrator must leave the numbering ready for the next user; if id 1 were
    // given out again, this insert would collide with his.
    QCOMPARE(addUser(db(), "next"), 2);
    // Once an administrator exists a second call must fail, even with another login. The name is
    // left out here, so the third argument is optional.
    QVERIFY(!failure(adminDb(), "select dbo.create_first_administrator(?, ?)", {"other", digest}).isEmpty());
    QCOMPARE(value(db(), "select count(*) from uzytkownicy where administrator = 'yes'").toInt(), 1);
}

// Each row spoils one argument and keeps the other valid, so a refusal can come only from the
// spoilt one: 51 characters are too many for a login, and 39 too few for a digest.
void TestDbUsers::firstAdministratorRefusesBadInput_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty login") << "" << QString(40, 'a');
    QTest::newRow("quote in login") << "ad'min" << QString(40, 'a');
    QTest::newRow("long login") << QString(51, 'a') << QString(40, 'a');
    QTest::newRow("short digest") << "admin" << QString(39, 'a');
    QTest::newRow("upper-case digest") << "admin" << QString(40, 'A');
    QTest::newRow("clear password") << "admin"
                                    << "Tajne!123";
}

void TestDbUsers::firstAdministratorRefusesBadInput()
{
    QFETCH(QString, login);
    QFETCH(QString, digest);
    QVERIFY(!failure(adminDb(), "select dbo.create_first_administrator(?, ?)", {login, digest}).isEmpty());
    // A refused call must leave no user behind, not just report an error.
    QCOMPARE(value(db(), "select count(*) from uzytkownicy").toInt(), 0);
}

// Starts the tests with QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestDbUsers)
#include "tst_dbusers.moc"
