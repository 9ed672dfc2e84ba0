/*
 * Tests who may edit a document, first as a pure rule and then on a case read from the database.
 * mayEdit decides from a filled EditRightCase alone, so its table needs no database.
 * readEditRightCase takes a case that holds the user's side and returns it with the document's
 * side added; the second test passes that result on to mayEdit, which ties the two together. In
 * level orderings a smaller number means a higher level, and -1 means that the document asks for
 * none.
 */
#include "documents/core/documentrules.h"
#include "platform/db/connection.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::documents::EditRightCase;

class TestEditRight : public QObject {
    Q_OBJECT
private slots:
    // The user is 7 of department 3 with level ordering 20; the responsible
    // person is 8 of department `responsibleDepartment`.
    void mayEdit_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<int>("userDepartment");
        QTest::addColumn<int>("responsibleDepartment");
        QTest::addColumn<int>("responsibleId");
        QTest::addColumn<int>("levelOrdering");
        QTest::addColumn<QString>("participants");
        QTest::addColumn<bool>("may");
        // Qt Test matches values to columns by position and type, so the order here must follow
        // the addColumn calls. The four integers in a row are easy to swap without any error, and
        // the texts must become QString before they are streamed.
        auto row = [](const char *name, QVariant value, const char *status, bool admin, int userDepartment,
                      int responsibleDepartment, int responsibleId, int level, const char *list, bool may) {
            QTest::newRow(name) << value << QString::fromLatin1(status) << admin << userDepartment
                                << responsibleDepartment << responsibleId << level << QString::fromLatin1(list) << may;
        };
        row("1: everybody", 1, "", false, 3, 4, 8, -1, "", true);
        row("no rule", QVariant(), "", false, 3, 4, 8, -1, "", true);
        // A value outside the known rules grants the right, even for a finished document and a
        // user who is not listed.
        row("unknown value", 9, "fin", false, 3, 4, 8, -1, "", true);
        row("2: plain document", 2, "", false, 3, 4, 8, -1, "", true);
        row("2: finished, listed", 2, "fin", false, 3, 4, 8, -1, ";5;7;", true);
        // Ids in the list are enclosed by semicolons. User 7 is found in ";5;7;" but not in
        // ";17;-7;", where a bare search for "7" would wrongly match.
        row("2: cancelled, not listed", 2, "can", false, 3, 4, 8, -1, ";17;-7;", false);
        // The participants list counts only for finished or cancelled documents; here it is empty
        // and the right is still given.
        row("2: running follows its stages", 2, "run", false, 3, 4, 8, -1, "", true);
        row("2: prepared follows its stages", 2, "new", false, 3, 4, 8, -1, "", true);
        row("3: same department", 3, "", false, 3, 3, 8, -1, "", true);
        row("3: other department", 3, "", false, 3, 4, 8, -1, "", false);
        // Departments are compared as plain numbers, so 0 equals 0 and two people without a
        // department count as sharing one.
        row("3: both without department", 3, "", false, 0, 0, 8, -1, "", true);
        row("4: responsible person", 4, "", false, 3, 4, 7, -1, "", true);
        row("4: someone else", 4, "", false, 3, 3, 8, -1, "", false);
        // The user's ordering is 20 and must not exceed the document's: 20 against 10 is refused,
        // against 20 or 30 allowed.
        row("5: higher level needed", 5, "", false, 3, 4, 8, 10, "", false);
        row("5: same level", 5, "", false, 3, 4, 8, 20, "", true);
        row("5: lower level needed", 5, "", false, 3, 4, 8, 30, "", true);
        // -1 has to be recognised before the comparison, since 20 exceeds -1 and would be refused.
        row("5: level missing or deleted", 5, "", false, 3, 4, 8, -1, "", true);
        // Rule 4 alone would refuse user 7, as person 8 is responsible; being an administrator
        // overrides it.
        row("administrator", 4, "fin", true, 3, 4, 8, 10, "", true);
    }
    void mayEdit()
    {
        EditRightCase c;
        QFETCH(QVariant, value);
        c.value = value;
        QFETCH(QString, status);
        c.status = status;
        QFETCH(bool, administrator);
        c.administrator = administrator;
        QFETCH(int, userDepartment);
        c.userDepartment = userDepartment;
        QFETCH(int, responsibleDepartment);
        c.responsibleDepartment = responsibleDepartment;
        QFETCH(int, responsibleId);
        c.responsibleId = responsibleId;
        QFETCH(int, levelOrdering);
        c.levelOrdering = levelOrdering;
        QFETCH(QString, participants);
        c.participants = participants;
        // Must agree with the rows above, which are written for user 7 with ordering 20.
        c.userId = 7;
        c.userLevelOrdering = 20;
        QFETCH(bool, may);
        QCOMPARE(documents::mayEdit(c), may);
    }

    // The stored document's side of the rule: its responsible person's
    // department and its level, a deleted level reading as none.
    void readStoredCase_data()
    {
        // The level is always stored with ordering 10; this column is what the read must give
        // back, so a deleted level has to come out as -1.
        QTest::addColumn<QString>("levelState");
        QTest::addColumn<int>("levelOrdering");
        QTest::newRow("live level") << "no" << 10;
        QTest::newRow("deleted level") << "yes" << -1;
    }
    void readStoredCase()
    {
        QFETCH(QString, levelState);
        QFETCH(int, levelOrdering);
        test::TestDatabase database;
        QVERIFY2(database.isValid(), qPrintable(database.error()));
        const QSqlDatabase db = database.database();
        auto insert = [&](const QString &sql, const QVariantList &values) {
            QSqlQuery q = db::execute(db, sql + QStringLiteral(" returning id"), values);
            return q.next() ? q.value(0).toInt() : 0;
        };
        const int level = insert(QStringLiteral("insert into poziomy (nazwa, ordering, sys_deleted, sys_user) "
                                                "values ('Kierownik', 10, ?, 0)"),
                                 {levelState});
        const int responsible = insert(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, dzial_id, "
                                                      "sys_user) values ('ewa', 'Ewa', 4, 0)"),
                                       {});
        // Value 5 selects the level rule. The status and the list play no part in that decision
        // and are set only to check that they are read.
        const int document = insert(QStringLiteral("insert into dokumenty (prawo_do_edycji, minimalny_poziom_id, "
                                                   "uzytkownik_odpowiedzialny_id, postepowanie_status, "
                                                   "lista_uczestnikow, sys_deleted, sys_user) values (5, ?, ?, 'fin', "
                                                   "';3;', 'no', 0)"),
                                    {level, responsible});
        EditRightCase user;
        user.userId = 3;
        user.userDepartment = 4;
        user.userLevelOrdering = 20;
        // The user's fields are filled in beforehand and must survive the read, as the check of
        // userLevelOrdering below confirms.
        const EditRightCase c = documents::readEditRightCase(db, document, user);
        QCOMPARE(c.value.toInt(), 5);
        QCOMPARE(c.status, QStringLiteral("fin"));
        QCOMPARE(c.responsibleId, responsible);
        QCOMPARE(c.responsibleDepartment, 4);
        QCOMPARE(c.levelOrdering, levelOrdering);
        QCOMPARE(c.participants, QStringLiteral(";3;"));
        QCOMPARE(c.isNew, false);
        QCOMPARE(c.userLevelOrdering, 20);
        // A live level gives 20 against 10 and refuses; the deleted one reads as -1 and grants, so
        // the expected right is simply whether no level was found.
        QCOMPARE(documents::mayEdit(c), levelOrdering < 0);
    }
};

QTEST_GUILESS_MAIN(TestEditRight)
#include "tst_editright.moc"
