/*
 * Drives the tree listing and its record window against a test database: adding, dropping,
 * reordering, deleting and changing a node's parent. Each test makes its own FrameworkFixture, so
 * none sees another's nodes, and then works the widgets, the tree model or a record window
 * directly. Results are read from the table, usually with treeRows, and often from the tree's
 * current index as well. A record window is worked during the button click that opens it, so
 * answerRecordWindow has to be called before that click.
 */
#include "registercontract.h"

#include "framework/tree/treemodel.h"
#include "framework/windows/treeformclassform.h"
#include "framework/windows/treeformlistingform.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

const QString kTable = QStringLiteral("kategorie_dokumentow");

// Describes the register under test, with one function to build the listing and one to build its
// record window. The record window takes its context from the listing that owns it, so both work
// in the same FrameworkContext.
RegisterSpec treeSpec()
{
    RegisterSpec spec;
    spec.table = kTable;
    spec.module = QStringLiteral("ustawienia_kategorie_dokumentow");
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TTreeFormListingForm>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TTreeFormClassForm(owner->frameworkContext(), owner);
    };
    return spec;
}

// Writes the row directly, past the forms, so parent and ordering are exactly those given; 0 as
// parent is the top level and -1 the trash. Returns the new id.
int addNode(FrameworkFixture &f, const QString &name, int parentId, int ordering)
{
    return f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                   "values (?, ?, ?, 0) returning id"),
                    {name, parentId, ordering});
}

// Nodes as "name<parent's name" in parent and ordering order.
QStringList treeRows(FrameworkFixture &f)
{
    // The left join keeps nodes without a parent row, which show as "A<". Sorting by parent id
    // puts the trash, -1, before the top level, 0, and then groups children by their parent's id,
    // so SmallTree reads A<, B<, A1<A, A2<A. Rows marked deleted are left out.
    QSqlQuery q(f.db());
    q.exec(QStringLiteral("select k.nazwa, coalesce(p.nazwa, '') from kategorie_dokumentow k left join "
                          "kategorie_dokumentow p on p.id = k.parent_id where k.sys_deleted = 'no' "
                          "order by k.parent_id, k.ordering"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('<') + q.value(1).toString();
    return rows;
}

TTreeFormListingForm *tree(const std::unique_ptr<TFormListingForm> &form)
{
    // The form stays owned by the unique_ptr, so the result is valid only as long as that holds
    // it; it is null for another kind of listing.
    return qobject_cast<TTreeFormListingForm *>(form.get());
}

// A tree A (A1, A2), B.
struct SmallTree {
    explicit SmallTree(FrameworkFixture &f)
        : a(addNode(f, "A", 0, 1)), b(addNode(f, "B", 0, 2)), a1(addNode(f, "A1", a, 1)), a2(addNode(f, "A2", a, 2))
    {}
    // Members are initialised in this order, whatever the order of the constructor's list. a must
    // stay ahead of a1 and a2, which use it as their parent.
    int a, b, a1, a2;
};

} // namespace

class TestTreeRegister : public QObject {
    Q_OBJECT
private slots:
    void adding_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("underFocused");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("under the focused node") << "A" << true << QStringList{"A<", "B<", "A1<A", "A2<A", "N<A"};
        QTest::newRow("top level chosen") << "A" << false << QStringList{"A<", "B<", "N<", "A1<A", "A2<A"};
        QTest::newRow("focused leaf") << "A2" << true << QStringList{"A<", "B<", "A1<A", "A2<A", "N<A2"};
    }
    // A new node goes under the focused node or to the top level, last among
    // its new siblings, and is selected in the tree.
    void adding()
    {
        QFETCH(QString, focused);
        QFETCH(bool, underFocused);
        QFETCH(QStringList, rows);
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        // Set before Add is clicked, because the window offers the focused node as its second
        // choice. Only "A" is told apart; another name in the table means A2.
        tree(form)->DBTree->setCurrentIndex(tree(form)->GetNode(focused == "A" ? t.a : t.a2));
        QStringList offered;
        answerRecordWindow(f, [&](TFormClassForm *w) {
            auto *window = qobject_cast<TTreeFormClassForm *>(w);
            for (QRadioButton *b : window->DBParent_ID->findChildren<QRadioButton *>())
                offered << b->text();
            // Button 0 is the top level and button 1 the focused node, the order that the check of
            // offered confirms below.
            window->DBParent_ID->findChildren<QRadioButton *>().value(underFocused ? 1 : 0)->setChecked(true);
            window->DBNazwa->setText(QStringLiteral("N"));
            window->OkButton->click();
        });
        form->AddButton->click();
        QCOMPARE(offered, (QStringList{"Główny poziom", focused}));
        QCOMPARE(treeRows(f), rows);
        const int added = f.count(QStringLiteral("select id from kategorie_dokumentow where nazwa = 'N'"));
        // The selection may follow only once the event loop has run, so this waits for it.
        QTRY_COMPARE(tree(form)->DBTreeModel->idOf(tree(form)->DBTree->currentIndex()), added);
    }

    // With nothing focused only the top level is offered.
    void addingToEmptyTree()
    {
        FrameworkFixture f(treeSpec().module);
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        int choices = -1;
        answerRecordWindow(f, [&](TFormClassForm *w) {
            auto *window = qobject_cast<TTreeFormClassForm *>(w);
            choices = int(window->DBParent_ID->findChildren<QRadioButton *>().size());
            // The parent choice is left alone, so N can reach the top level only if that single
            // choice is already in force when the window opens.
            window->DBNazwa->setText(QStringLiteral("N"));
            window->OkButton->click();
        });
        form->AddButton->click();
        QCOMPARE(choices, 1);
        QCOMPARE(treeRows(f), QStringList{"N<"});
    }

    void dropping_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QStringList>("rows");
        const QStringList unchanged{"A<", "B<", "A1<A", "A2<A"};
        QTest::newRow("on itself") << "A"
                                   << "A" << false << unchanged;
        QTest::newRow("on a child") << "A"
                                    << "A1" << false << unchanged;
        QTest::newRow("top node under another") << "B"
                                                << "A" << true << QStringList{"A<", "A1<A", "A2<A", "B<A"};
        QTest::newRow("child under a top node") << "A1"
                                                << "B" << true << QStringList{"A<", "B<", "A2<A", "A1<B"};
        QTest::newRow("child onto empty space: the top level")
            << "A1"
            << "" << true << QStringList{"A<", "B<", "A1<", "A2<A"};
    }
    // A drop makes the node the target's last child, except on itself or
    // below itself; the moved node stays selected.
    void dropping()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QFETCH(QStringList, rows);
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        const QHash<QString, int> ids{{"A", t.a}, {"B", t.b}, {"A1", t.a1}, {"A2", t.a2}};
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        TreeModel *model = tree(form)->DBTreeModel;
        std::unique_ptr<QMimeData> mime(model->mimeData({tree(form)->GetNode(ids[dragged])}));
        // An empty target is not in ids, so the lookup in the const hash gives 0, and the drop
        // then goes to the top level.
        const QModelIndex on = tree(form)->GetNode(ids[target]);
        QCOMPARE(model->canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, on), allowed);
        QCOMPARE(model->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, on), allowed);
        QCOMPARE(treeRows(f), rows);
        if (allowed) {
            QTRY_COMPARE(model->idOf(tree(form)->DBTree->currentIndex()), ids[dragged]);
            // Both nodes are looked up again, as indexes taken before the drop may be stale. For a
            // drop onto empty space both sides are the invalid index.
            QCOMPARE(tree(form)->GetNode(ids[dragged]).parent(), tree(form)->GetNode(ids[target]));
        }
    }

    // Up and down move a node among its siblings only.
    void movingAmongSiblings()
    {
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        tree(form)->DBTree->setCurrentIndex(tree(form)->GetNode(t.a2));
        // A click on a disabled button does nothing, so the test waits until the focus change has
        // enabled Up.
        QTRY_VERIFY(tree(form)->UpBtn->isEnabled());
        tree(form)->UpBtn->click();
        QCOMPARE(treeRows(f), (QStringList{"A<", "B<", "A2<A", "A1<A"}));
        QTRY_COMPARE(tree(form)->DBTreeModel->idOf(tree(form)->DBTree->currentIndex()), t.a2);
    }

    // A leaf is deleted for good and its parent selected; a node with
    // children cannot be deleted.
    void deleting()
    {
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        auto *register_ = tree(form);
        register_->DBTree->setCurrentIndex(register_->GetNode(t.a));
        // The button state is read only once the refresh timer has stopped; before that it could
        // still belong to the earlier focus.
        QTRY_VERIFY(!register_->RefreshTimer->isActive());
        QVERIFY(!register_->DeleteButton->isEnabled());
        // Calls the handler directly, since click() on a disabled button would do nothing; the
        // handler has to refuse by itself.
        register_->DeleteButtonClick();
        QCOMPARE(f.count(QStringLiteral("select count(*) from kategorie_dokumentow")), 4);

        register_->DBTree->setCurrentIndex(register_->GetNode(t.a2));
        QTRY_VERIFY(register_->DeleteButton->isEnabled());
        // The answer to the confirmation must be ready before the click that asks for it.
        f.answerer.answer(DialogService::Yes);
        register_->DeleteButton->click();
        // Counts without looking at sys_deleted, so a row merely marked as deleted would fail
        // here.
        QCOMPARE(f.count(QStringLiteral("select count(*) from kategorie_dokumentow where id = ?"), {t.a2}), 0);
        QVERIFY(!register_->GetNode(t.a2).isValid());
        QCOMPARE(register_->DBTreeModel->idOf(register_->DBTree->currentIndex()), t.a);
    }

    // A node deleted through its record window leaves its live children at
    // the end of the top level, in their order.
    void deletingReleasesChildren()
    {
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        const int a3 = addNode(f, "A3", t.a, 3);
        f.exec(QStringLiteral("update kategorie_dokumentow set sys_deleted = 'yes' where id = ?"), {a3});
        TTreeFormClassForm window(f.ctx, nullptr);
        window.SetFormEditable(false); // as a register opens it for deleting
        QVERIFY(window.SetId(t.a, 0, kTable));
        QVERIFY(window.DeleteRecord());
        QCOMPARE(treeRows(f), (QStringList{"B<", "A1<", "A2<"}));
        // B holds ordering 2 at the top level, so A1 is given 3 and A2 4. With their old values, 1
        // and 2, A1 would have come ahead of B.
        QCOMPARE(f.count(QStringLiteral("select ordering from kategorie_dokumentow where id = ?"), {t.a2}), 4);
    }

    // Editing offers the node's parent, "Kosz" for a node in the trash;
    // choosing the top level puts the node last there.
    void editingParent()
    {
        FrameworkFixture f(treeSpec().module);
        const SmallTree t(f);
        const int trashed = addNode(f, "T", -1, 1);
        {
            TTreeFormClassForm window(f.ctx, nullptr);
            QVERIFY(window.SetId(trashed, 0, kTable));
            // The trash is only the parent id -1, with no row in the table to take a name from.
            QCOMPARE(window.DBParent_ID->findChildren<QRadioButton *>().value(1)->text(), QStringLiteral("Kosz"));
        }
        auto form = openRegister(treeSpec(), f);
        QVERIFY(form);
        tree(form)->DBTree->setCurrentIndex(tree(form)->GetNode(t.a1));
        QStringList offered;
        answerRecordWindow(f, [&](TFormClassForm *w) {
            auto *window = qobject_cast<TTreeFormClassForm *>(w);
            for (QRadioButton *b : window->DBParent_ID->findChildren<QRadioButton *>())
                offered << b->text();
            window->DBParent_ID->findChildren<QRadioButton *>().value(0)->setChecked(true);
            window->OkButton->click();
        });
        form->EditButton->click();
        QCOMPARE(offered, (QStringList{"Główny poziom", "A"}));
        // T leads because its parent -1 sorts before 0, and it shows no parent name as no row has
        // that id. A1 now follows B, until then the last node of the top level.
        QCOMPARE(treeRows(f), (QStringList{"T<", "A<", "B<", "A1<", "A2<A"}));
    }
};

QTEST_MAIN(TestTreeRegister)
#include "tst_treeregister.moc"
