/*
 * Drives a tree register over the roles table through its own widgets and model, then reads the
 * table back with SQL to check what was written. Each test fills the same five-node tree through
 * the fixture's database, opens the register from a spec, acts on it by dropping, clicking or
 * resizing, and compares rows or widget state. The nodes have to be inserted before the register
 * is opened. Where a dialog or record window will appear, its answer is set up before the click
 * that raises it.
 */
#include "tests/support/registercontract.h"

#include "framework/tree/treemodel.h"
#include "framework/windows/treeclassform.h"
#include "framework/windows/treelistingform.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace arvena;
using namespace arvena::fw;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

// The create and recordWindow callbacks decide which classes the shared register helpers open, so
// a test can swap one of them and keep the rest. Tests also take the fixture's module from here,
// which keeps the two names equal.
RegisterSpec rolesSpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("roles");
    spec.module = QStringLiteral("system_zarzadzanie_stanowiskami");
    spec.create = [](FrameworkContext &ctx) { return std::make_unique<TTreeListingForm>(ctx, nullptr); };
    spec.recordWindow = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TTreeClassForm(owner->frameworkContext(), owner);
    };
    return spec;
}

// A parentId of 0 makes a top-level node. The id comes back from the insert itself through
// "returning id", so it can serve as the parentId of a later call.
int addNode(FrameworkFixture &f, const QString &name, int parentId, int ordering, const QString &deleted = "no")
{
    return f.insert(QStringLiteral("insert into roles (name, parent_id, ordering, sys_deleted, sys_user) "
                                   "values (?, ?, ?, ?, 0) returning id"),
                    {name, parentId, ordering, deleted});
}

// Live nodes as "name<parent's name:ordering" in parent and ordering order.
QStringList treeRows(FrameworkFixture &f)
{
    // The left join keeps top-level nodes, whose parent_id 0 matches no row; coalesce turns their
    // missing parent name into an empty string, giving "A<:1". Groups sort by the parent's id, not
    // its name, so the expected lists rely on A having been inserted before B and C.
    QSqlQuery q(f.db());
    q.exec(QStringLiteral("select k.name, coalesce(p.name, ''), k.ordering from roles k left join roles p on "
                          "p.id = k.parent_id where k.sys_deleted = 'no' order by k.parent_id, k.ordering"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('<') + q.value(1).toString() + QLatin1Char(':')
                    + q.value(2).toString();
    return rows;
}

TTreeListingForm *tree(const std::unique_ptr<TFormListingForm> &form)
{
    // The pointer is borrowed: the unique_ptr still owns the form. The cast gives null for a form
    // of any other class.
    return qobject_cast<TTreeListingForm *>(form.get());
}

// The names and the orderings side by side.
class TwoColumnTree : public TTreeListingForm {
public:
    TwoColumnTree(FrameworkContext &ctx, QWidget *owner) : TTreeListingForm(ctx, owner)
    {
        // With a second column, column 0 is no longer the last one, which a QTreeView header
        // stretches by default, so a width set on it can hold.
        setTreeColumns({{"name", "Nazwa"}, {"ordering", "Kolejność"}});
    }
};

// A (A1, A2), B, C.
struct SmallTree {
    // The object holds just the ids; the rows live in the database, so a temporary
    // SmallTree(f).ids() is enough to fill the table.
    explicit SmallTree(FrameworkFixture &f)
        : a(addNode(f, "A", 0, 1)),
          b(addNode(f, "B", 0, 2)),
          c(addNode(f, "C", 0, 3)),
          a1(addNode(f, "A1", a, 1)),
          a2(addNode(f, "A2", a, 2))
    {}
    QHash<QString, int> ids() const { return {{"A", a}, {"B", b}, {"C", c}, {"A1", a1}, {"A2", a2}}; }
    // Members are initialised in this order, whatever the initialiser list says. Since a1 and a2
    // are inserted under a, a must stay declared before them.
    int a, b, c, a1, a2;
};

} // namespace

// In every test the fixture is declared before the form, so the form is destroyed first, while its
// context and database still exist. A failed QVERIFY returns from the test at once, which is why
// form is checked before it is used.
class TestTreeListing : public QObject {
    Q_OBJECT
private slots:
    void droppingSeveral_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QStringList>("rows");
        const QStringList unchanged{"A<:1", "B<:2", "C<:3", "A1<A:1", "A2<A:2"};
        // Dragged as B, A2 but written as A2<C:1, B<C:2, because A2 lies under A and so comes
        // before B in the tree. C keeps ordering 3: the gap left by B is not closed.
        QTest::newRow("two nodes appended in the tree's order")
            << QStringList{"B", "A2"} << "C" << true << QStringList{"A<:1", "C<:3", "A1<A:1", "A2<C:1", "B<C:2"};
        // A1 is selected too, yet it keeps parent A and ordering 1; only A gets a new parent and
        // ordering.
        QTest::newRow("a node with its child: the child stays under it")
            << QStringList{"A1", "A"} << "B" << true << QStringList{"B<:2", "C<:3", "A1<A:1", "A2<A:2", "A<B:1"};
        // B alone could go under C, but the drop is refused as a whole, so B stays at the top
        // level as well.
        QTest::newRow("one of them onto itself") << QStringList{"B", "C"} << "C" << false << unchanged;
        QTest::newRow("onto a descendant of one of them") << QStringList{"A", "B"} << "A2" << false << unchanged;
    }
    // Several selected nodes dragged onto another come last among its
    // children in the tree's order, parents and orderings written together;
    // a drop on one of them or below one of them writes nothing.
    void droppingSeveral()
    {
        QFETCH(QStringList, dragged);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QFETCH(QStringList, rows);
        FrameworkFixture f(rolesSpec().module);
        const QHash<QString, int> ids = SmallTree(f).ids();
        auto form = openRegister(rolesSpec(), f);
        QVERIFY(form);
        TTreeListingForm *register_ = tree(form);
        QCOMPARE(register_->DBTree->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(register_->DBTreeModel->flags(register_->GetNode(ids["A"])) & Qt::ItemIsDragEnabled);
        // Any selection left from opening would be added to the dragged nodes and break the count
        // below.
        register_->DBTree->clearSelection();
        QModelIndexList nodes;
        for (const QString &name : dragged) {
            nodes << register_->GetNode(ids[name]);
            register_->DBTree->selectionModel()->select(nodes.last(),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QCOMPARE(register_->GetSelectedCount(), dragged.size());
        // QAbstractItemModel::mimeData hands its result to the caller, so the unique_ptr frees it.
        std::unique_ptr<QMimeData> mime(register_->DBTreeModel->mimeData(nodes));
        const QModelIndex on = register_->GetNode(ids[target]);
        // Row -1 with a valid parent index is Qt's way of saying "dropped on the item itself", not
        // between two of its children.
        QCOMPARE(register_->DBTreeModel->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, on), allowed);
        QCOMPARE(treeRows(f), rows);
        // The node is looked up again by id, as indexes taken before the move may no longer hold;
        // QTRY_COMPARE runs the event loop while it waits.
        if (allowed)
            QTRY_COMPARE(register_->GetNode(ids[dragged.first()]).isValid(), true);
    }

    // A read-only register cannot be dragged.
    void readOnlyDoesNotDrag()
    {
        FrameworkFixture f(rolesSpec().module);
        const SmallTree t(f);
        auto form = openRegister(rolesSpec(), f);
        QVERIFY(form);
        form->SetFormEditable(false);
        QVERIFY(!tree(form)->DBTree->dragEnabled());
        QVERIFY(!(tree(form)->DBTreeModel->flags(tree(form)->GetNode(t.b)) & Qt::ItemIsDragEnabled));
        // Calling moveNodes directly shows that the refusal does not rest on the view's drag
        // setting or the item flags alone; parent_id must still be 0 afterwards.
        QVERIFY(!tree(form)->moveNodes({t.b}, t.c));
        QCOMPARE(f.count(QStringLiteral("select parent_id from roles where id = ?"), {t.b}), 0);
    }

    // The tree's column widths are the user's layout, kept from one opening
    // to the next under the register's layout name.
    void layoutKept()
    {
        FrameworkFixture f(rolesSpec().module);
        const SmallTree t(f);
        RegisterSpec spec = rolesSpec();
        spec.create = [](FrameworkContext &ctx) { return std::make_unique<TwoColumnTree>(ctx, nullptr); };
        {
            // The inner block destroys the first form before the second one opens, so the width
            // can only come from what was stored, not from a live widget.
            auto form = openRegister(spec, f);
            QVERIFY(form);
            QCOMPARE(tree(form)->DBTreeModel->columnCount(), 2);
            tree(form)->DBTree->setColumnWidth(0, 222);
        }
        auto form = openRegister(spec, f);
        QVERIFY(form);
        QCOMPARE(tree(form)->DBTree->columnWidth(0), 222);
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("childState"); // of A2, the second child of A
        QTest::addColumn<bool>("refused");
        QTest::newRow("live children") << "no" << true;
        QTest::newRow("only deleted children") << "yes" << false;
    }
    // A node with live children is refused with a warning and stays; one
    // whose children are all deleted is marked deleted itself.
    void deleting()
    {
        QFETCH(QString, childState);
        QFETCH(bool, refused);
        FrameworkFixture f(rolesSpec().module);
        const SmallTree t(f);
        // The state is written to both A1 and A2, so in the "yes" row A has no live child left.
        f.exec(QStringLiteral("update roles set sys_deleted = ? where id in (?, ?)"), {childState, t.a1, t.a2});
        auto form = openRegister(rolesSpec(), f);
        QVERIFY(form);
        TTreeListingForm *register_ = tree(form);
        register_->DBTree->setCurrentIndex(register_->GetNode(t.a));
        // The button is checked only after RefreshTimer has run out following the change of
        // current node.
        QTRY_VERIFY(!register_->RefreshTimer->isActive());
        QVERIFY(register_->DeleteButton->isEnabled());
        // Clearing first leaves only the texts raised by the click in the answerer. The Yes must
        // be queued beforehand, because the result is checked right after click() returns.
        f.answerer.clear();
        f.answerer.answer(DialogService::Yes);
        register_->DeleteButton->click();
        const QStringList warned = boxTexts(f.answerer);
        if (refused)
            QCOMPARE(warned,
                     QStringList{QStringLiteral("Nie możesz usunąć danego elementu, ponieważ zawiera podpozycje.")});
        QCOMPARE(f.value(QStringLiteral("select sys_deleted from roles where id = ?"), {t.a}).toString(),
                 refused ? QStringLiteral("no") : QStringLiteral("yes"));
        // The row must still exist in both cases: deleting sets sys_deleted to "yes" and does not
        // remove it.
        QCOMPARE(f.count(QStringLiteral("select count(*) from roles where id = ?"), {t.a}), 1);
    }

    void parentChoice_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("adding under a focused node") << "A" << true << QStringList{"Główny poziom", "A"};
        QTest::newRow("editing a child") << "A1" << false << QStringList{"Główny poziom", "A"};
        QTest::newRow("editing a top-level node") << "B" << false << QStringList{"Główny poziom"};
    }
    // The node window offers the top level and the focused node (adding) or
    // the node's parent (editing); only the top level for a top-level node.
    void parentChoice()
    {
        QFETCH(QString, focused);
        QFETCH(bool, add);
        QFETCH(QStringList, offered);
        FrameworkFixture f(rolesSpec().module);
        const QHash<QString, int> ids = SmallTree(f).ids();
        auto form = openRegister(rolesSpec(), f);
        QVERIFY(form);
        tree(form)->DBTree->setCurrentIndex(tree(form)->GetNode(ids[focused]));
        QStringList seen;
        bool choiceEnabled = false;
        // The callback is registered before the click and fills seen and choiceEnabled by
        // reference while the window is open; both are read as soon as click() returns.
        answerRecordWindow(f, [&](TFormClassForm *w) {
            auto *window = qobject_cast<TTreeClassForm *>(w);
            for (QRadioButton *b : window->DBParent_ID->findChildren<QRadioButton *>())
                seen << b->text();
            choiceEnabled = window->DBParent_ID->isEnabled();
            window->DBname->setText(QStringLiteral("N"));
            window->OkButton->click();
        });
        (add ? form->AddButton : form->EditButton)->click();
        QCOMPARE(seen, offered);
        // The choice is enabled only when there are two places to pick from; for B the top level
        // is the sole entry, so the group is disabled.
        QCOMPARE(choiceEnabled, offered.size() == 2);
        // A1 and A2 hold orderings 1 and 2, so the new node gets 3. It is the last row because A's
        // children sort after the top-level nodes, whose parent_id is 0.
        if (add)
            QCOMPARE(treeRows(f).last(), QStringLiteral("N<A:3"));
    }
};

// QTEST_MAIN supplies main() with an application object, which widgets need. The moc include has
// to follow the class, as its Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestTreeListing)
#include "tst_treelisting.moc"
