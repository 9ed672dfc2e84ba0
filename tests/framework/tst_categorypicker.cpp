/*
 * Tests the category picker on two levels. The table-driven part feeds a fixed in-memory tree to
 * usableCategoryRows and checks both the shape of the rows that remain and which of them are
 * marked usable. The second part signs in an ordinary user against a fixture database, grants one
 * subcategory and drives the real window in select mode. Data has to be in place before the window
 * is shown, because the expected row count depends on the grant. Both parts check the same
 * distinction: a category shown only as the way to another can be seen but not taken.
 */
#include "tests/support/frameworkfixture.h"
#include "treetext.h"

#include "framework/tree/treemodel.h"
#include "framework/windows/kategoriedokumentowfilteredform.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using arvena::test::treeText;

namespace {

// 1(2(3),4), 5(6), 7, and 8 whose parent 99 is not a category.
QVector<TreeRow> categories()
{
    // The pairs are (id, parent), with parent 0 for a top node. Parents that exist come before
    // their children, and the ordering simply counts 1 to 8 through the list, so siblings keep the
    // order written here.
    const QList<QPair<int, int>> idAndParent{{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 0}, {6, 5}, {7, 0}, {8, 99}};
    QVector<TreeRow> rows;
    int ordering = 0;
    for (const auto &[id, parent] : idAndParent)
        rows << TreeRow{id, parent, ++ordering, {QString::number(id)}};
    return rows;
}

// Lists the ids marked usable, in row order, and leaves out those marked as path only. A row with
// any other image is added negated: row 5 without an image would give -5, so the comparison fails
// and names the row.
QList<int> usableIds(const QVector<TreeRow> &rows)
{
    QList<int> ids;
    for (const TreeRow &row : rows)
        if (row.imageIndex == UsableCategoryImage)
            ids << row.id;
        else if (row.imageIndex != PathCategoryImage)
            ids << -row.id; // neither image: shows up as a fault
    return ids;
}

int addCategory(FrameworkFixture &f, const QString &name, int parentId, int ordering)
{
    // Returns the new id, which later serves as the parent of subcategories and as the category in
    // the grant.
    return f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                   "values (?, ?, ?, 0) returning id"),
                    {name, parentId, ordering});
}

} // namespace

class TestCategoryPicker : public QObject {
    Q_OBJECT
private slots:
    // Granted categories and all below them are usable; the categories above
    // them stay as the way to them; anything else is not shown.
    void usableRows_data()
    {
        QTest::addColumn<QList<int>>("granted");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("usable");
        // Granting 3 keeps 1 and 2 as the way down, while 4 disappears although it is a child of
        // 1. Only 3 is usable.
        QTest::newRow("a leaf deep down") << QList<int>{3} << false << "1(2(3))" << QList<int>{3};
        QTest::newRow("a middle node") << QList<int>{2} << false << "1(2(3))" << QList<int>{2, 3};
        QTest::newRow("a top node") << QList<int>{1} << false << "1(2(3),4)" << QList<int>{1, 2, 3, 4};
        // The usable ids follow the tree, not the grant: {6, 4} is granted and {4, 6} comes back.
        QTest::newRow("two branches") << QList<int>{6, 4} << false << "1(4),5(6)" << QList<int>{4, 6};
        // Category 8 names parent 99, which has no row. It must still appear, as a top node, or a
        // granted category would be lost.
        QTest::newRow("parent not a category") << QList<int>{8} << false << "8" << QList<int>{8};
        QTest::newRow("nothing granted") << QList<int>{} << false << "" << QList<int>{};
        QTest::newRow("unknown category") << QList<int>{42} << false << "" << QList<int>{};
        // With the flag set the empty grant list does not matter: the eight rows stay, 8 included,
        // and all are usable.
        QTest::newRow("every category") << QList<int>{} << true << "1(2(3),4),5(6),7,8"
                                        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    }
    void usableRows()
    {
        QFETCH(QList<int>, granted);
        QFETCH(bool, all);
        QFETCH(QString, shown);
        QFETCH(QList<int>, usable);
        const QVector<TreeRow> rows =
            usableCategoryRows(categories(), QSet<int>(granted.cbegin(), granted.cend()), all);
        QCOMPARE(treeText(rows), shown);
        QCOMPARE(usableIds(rows), usable);
    }

    // A user granted only a subcategory sees its parent on the way to it, and
    // can take the subcategory alone; other categories are not there.
    void pickerOfUser()
    {
        FrameworkFixture f(QStringLiteral("ustawienia_kategorie_dokumentow"));
        // Not the first user: he may use every category.
        const int user = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        // Stops early if the added user did get id 1, since the picker would then list all four
        // categories instead of two.
        QVERIFY(user != 1);
        f.signIn(user);
        const int umowy = addCategory(f, QStringLiteral("Umowy"), 0, 1);
        const int najmu = addCategory(f, QStringLiteral("Umowy najmu"), umowy, 1);
        // The sibling and the separate top category are there to be filtered out. Without them the
        // row count below would prove nothing.
        addCategory(f, QStringLiteral("Umowy zlecenia"), umowy, 2);
        addCategory(f, QStringLiteral("Faktury"), 0, 2);
        f.insert(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                                "values (?, ?) returning id"),
                 {user, najmu});

        TKategorieDokumentowFilteredForm form(f.ctx, nullptr);
        ListingConfig config;
        config.TableName = QStringLiteral("kategorie_dokumentow");
        config.SelectMode = true;
        form.SetListing(config);
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return form.FormActivated; }));
        // The two rows are "Umowy", as the way, and "Umowy najmu", the granted one.
        QTRY_COMPARE(form.DBTreeModel->rows().size(), 2);
        QCOMPARE(form.windowTitle(), QStringLiteral("Kategorie dokumentów"));
        QCOMPARE(form.OkButton->text(), QStringLiteral("Wybierz"));
        QVERIFY(!form.MovePanel->isVisible());

        form.DBTree->setCurrentIndex(form.GetNode(umowy));
        QVERIFY(!form.OkButton->isEnabled());
        // Calling the handler directly gets past the disabled button, so this shows that the
        // handler itself refuses a path category and leaves the window open.
        form.OkButtonClick();
        QVERIFY(form.isVisible());
        // A double click is the other way to choose. It is sent to the viewport, because that is
        // the widget of an item view that receives mouse events, at the centre of the row's
        // rectangle.
        QTest::mouseDClick(form.DBTree->viewport(), Qt::LeftButton, {},
                           form.DBTree->visualRect(form.GetNode(umowy)).center());
        QVERIFY(form.isVisible());

        form.DBTree->setCurrentIndex(form.GetNode(najmu));
        QVERIFY(form.OkButton->isEnabled());
        form.OkButton->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.SelectedID, najmu);
    }
};

// QTEST_MAIN supplies main with a widget application. The moc include has to follow because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCategoryPicker)
#include "tst_categorypicker.moc"
