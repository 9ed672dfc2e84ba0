/*
 * These tests drive the positions tree, the assignments register, the assignment window and the
 * deputies window against a database filled by addRole() and assign(). Most start from Structure,
 * a small fixed tree of six nodes, and then compare either the widgets or the stored rows. Both
 * registers also go through the shared suite by way of rolesSpec() and assignmentsSpec(). Dialog
 * answers and picker callbacks are handed to the fixture's answerer before the action that needs
 * them, since the dialogs are answered while that action runs.
 */
#include "tests/support/registercontract.h"

#include "framework/tree/treemodel.h"
#include "shell/positions/core/rolebranch.h"
#include "shell/positions/roleseditform.h"
#include "shell/positions/rolesform.h"
#include "shell/positions/stanowiskaform.h"
#include "shell/positions/stanowiskanoweform.h"
#include "shell/positions/zastepstwadlastanowiskform.h"
#include "shell/users/pickers.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace arvena;
using arvena::test::FrameworkFixture;
using namespace arvena::test::registers;

namespace {

const QString kRight = QStringLiteral("system_zarzadzanie_stanowiskami");

// Returns the new node's id. A parentId of 0 makes a top-level node, and `kind` is stored in the
// icon column, which is where the tree keeps the difference between a position and a group.
int addRole(FrameworkFixture &f, const QString &name, int parentId, int kind, int ordering,
            const QString &deleted = "no")
{
    return f.insert(QStringLiteral("insert into roles (name, parent_id, icon, ordering, sub_id, sys_deleted, sys_user) "
                                   "values (?, ?, ?, ?, 0, ?, ?) returning id"),
                    {name, parentId, kind, ordering, deleted, f.userId});
}

// Returns the assignment's id. No superior is stored as 0, but no deputy is stored as null: an
// empty `deputy` is turned into a typed null integer before binding.
int assign(FrameworkFixture &f, int role, int user, int superior = 0, const QVariant &deputy = {})
{
    return f.insert(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id, "
                                   "stanowisko_przelozonego_id, zastepca_id, sys_user) values (?, ?, ?, ?, 0) "
                                   "returning id"),
                    {role, user, superior, deputy.isNull() ? QVariant(QMetaType(QMetaType::Int)) : deputy});
}

// The nodes under `root` (itself included) as "name[kind,deleted,author]<parent's name:ordering", depth first.
QStringList branch(FrameworkFixture &f, int root)
{
    // The recursive part gives each node a path of names, and sorting by it puts a parent before
    // its children: G, G/D, G/D/P3, G/P1, G/P2. Ids are left out and parents appear by name, so a
    // copied branch yields the same strings as its source. A top-level node has an empty parent
    // name.
    QSqlQuery q(f.db());
    q.prepare(
        QStringLiteral("with recursive b(id, path) as (select id, name::text from roles where id = ? union all "
                       "select r.id, b.path || '/' || r.name from roles r join b on r.parent_id = b.id) "
                       "select r.name, r.icon, r.sys_deleted, coalesce(p.name, ''), r.ordering, r.sys_user from b "
                       "join roles r on r.id = b.id left join roles p on p.id = r.parent_id order by b.path"));
    q.addBindValue(root);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1[%2,%3,%6]<%4:%5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toString());
    return rows;
}

// Rows added by the suite are top-level positions without users.
RegisterSpec rolesSpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("roles");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TRolesForm>(ctx, nullptr); };
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TRolesEditForm(owner->frameworkContext(), owner);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return addRole(f, name, 0, TRolesForm::Position, 1); };
    return spec;
}

// The assignments register; a row is the signed-in user on a new position `name`.
RegisterSpec assignmentsSpec()
{
    RegisterSpec spec;
    spec.table = QStringLiteral("stanowiska_uzytkownicy");
    spec.module = kRight;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TStanowiskaForm>(ctx, nullptr); };
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TStanowiskaNoweForm(owner->frameworkContext(), owner);
    };
    // Each row needs a position of its own first, so adding one assignment also adds one node to
    // roles. The returned id is the assignment's, not the position's.
    spec.addRow = [](FrameworkFixture &f, const QString &name) {
        return assign(f, addRole(f, name, 0, TRolesForm::Position, 1), f.userId);
    };
    return spec;
}

// The pointer is borrowed; the unique_ptr keeps ownership. It is null for any other form type, so
// pass only forms opened from rolesSpec().
TRolesForm *roles(const std::unique_ptr<fw::TFormListingForm> &form)
{
    return qobject_cast<TRolesForm *>(form.get());
}

// Group G holding position P1, a deleted group D with position P3, and P2.
struct Structure {
    // Makes six nodes: five in the branch under G, and X, a separate top-level position that
    // serves as an outsider or as somebody's superior. The counts in the duplicating tests rely on
    // these numbers.
    explicit Structure(FrameworkFixture &f)
        : g(addRole(f, "G", 0, TRolesForm::PositionGroup, 1)),
          p1(addRole(f, "P1", g, TRolesForm::Position, 1)),
          d(addRole(f, "D", g, TRolesForm::PositionGroup, 2, "yes")),
          p3(addRole(f, "P3", d, TRolesForm::Position, 1, "yes")),
          p2(addRole(f, "P2", g, TRolesForm::Position, 3)),
          other(addRole(f, "X", 0, TRolesForm::Position, 2))
    {}
    // The declaration order matters: members are initialised in this order, and p1, d and p2 need
    // g's id while p3 needs d's. Moving one ahead of its parent would insert it under an
    // uninitialised id.
    int g, p1, d, p3, p2, other;
};

} // namespace

class TestPositions : public QObject {
    Q_OBJECT
private slots:
    // The register suite for the positions tree and the assignments.
    void rolesDeleteLock_data() { deleteLock_data(); }
    // Qt Test pairs a slot with its data by the "_data" suffix, so running one shared test for two
    // registers takes a separately named pair of slots for each.
    void rolesDeleteLock() { deleteLock(rolesSpec()); }
    void rolesRights_data() { rights_data(); }
    void rolesRights() { rights(rolesSpec()); }
    void assignmentsDeleteLock_data() { deleteLock_data(); }
    void assignmentsDeleteLock() { deleteLock(assignmentsSpec()); }
    void assignmentsRights_data() { rights_data(); }
    void assignmentsRights() { rights(assignmentsSpec()); }

    void duplicatingBranch_data()
    {
        QTest::addColumn<int>("answer");
        // The button is carried as an int and cast back to DialogService::Button when it is queued
        // as the answer.
        QTest::newRow("yes") << int(DialogService::Yes);
        QTest::newRow("no") << int(DialogService::No);
    }
    // The whole branch, its deleted nodes too (still marked), is copied as a
    // new top-level branch; the source and the assignments stay as they were.
    void duplicatingBranch()
    {
        QFETCH(int, answer);
        FrameworkFixture f(kRight);
        const Structure s(f);
        // P1 gets a user so that the later count of 1 proves that the assignment was not copied
        // along with its position.
        assign(f, s.p1, f.userId);
        const QStringList source = branch(f, s.g);
        // G, P1, D, P3 and P2: the deleted nodes are part of the source.
        QCOMPARE(source.size(), 5);
        auto form = openRegister(rolesSpec(), f);
        QVERIFY(form);
        roles(form)->DBTree->setCurrentIndex(roles(form)->GetNode(s.g));
        // The popup's handler decides whether the item is visible for the current node, so it runs
        // after the node is selected.
        roles(form)->treePopupPopup();
        QVERIFY(roles(form)->DuplicateTreeItem->isVisible());
        // Earlier messages are dropped so that the comparison below sees only this question, and
        // the answer is queued before the trigger because the question appears during it.
        f.answerer.clear();
        f.answerer.answer(DialogService::Button(answer));
        roles(form)->DuplicateTreeItem->trigger();
        QCOMPARE(boxTexts(f.answerer),
                 QStringList{QStringLiteral(
                     "Czy chcesz zduplikować fragment struktury stanowisk począwszy od zaznaczonej pozycji?")});
        // Ids grow, so the newest node named G is the copy if one was made; after "no" the highest
        // id is still the source's own.
        const int copy = f.count(QStringLiteral("select max(id) from roles where name = 'G'"));
        QCOMPARE(branch(f, s.g), source);
        QCOMPARE(f.count(QStringLiteral("select count(*) from stanowiska_uzytkownicy")), 1);
        if (answer == DialogService::No) {
            QCOMPARE(copy, s.g);
            return;
        }
        QVERIFY(copy != s.g);
        QCOMPARE(f.count(QStringLiteral("select parent_id from roles where id = ?"), {copy}), 0);
        // Equality covers names, kinds, deleted marks, authors, parents and ordering in one
        // comparison, including the "yes" marks on D and P3.
        QCOMPARE(branch(f, copy), source);
        // Six nodes from Structure plus five copied ones.
        QCOMPARE(f.count(QStringLiteral("select count(*) from roles")), 11);
        // The tree may reload after the trigger has returned, so the new node is waited for.
        QTRY_VERIFY(roles(form)->GetNode(copy).isValid());
    }

    // A node that does not exist copies nothing.
    void duplicatingNothing()
    {
        FrameworkFixture f(kRight);
        const Structure s(f);
        // X has the highest id of the six, so adding 100 gives an id that no node has. The
        // function reports this with 0.
        QCOMPARE(duplicateRoleBranch(f.db(), s.other + 100), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from roles")), 6);
    }

    // Picking mode offers no duplicating.
    void noDuplicatingWhilePicking()
    {
        FrameworkFixture f(kRight);
        const Structure s(f);
        auto form = openRegister(rolesSpec(), f, true);
        QVERIFY(form);
        roles(form)->DBTree->setCurrentIndex(roles(form)->GetNode(s.g));
        roles(form)->treePopupPopup();
        QVERIFY(!roles(form)->DuplicateTreeItem->isVisible());
        f.answerer.clear();
        // Calls the handler directly, past the hidden menu item, to show that the handler itself
        // asks nothing in picking mode.
        roles(form)->DuplicateTreeItemClick();
        QCOMPARE(boxTexts(f.answerer), QStringList());
    }

    void picking_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("checkUsersExist");
        QTest::addColumn<bool>("choosable");
        // P1 and P2 differ only in the assignment made in the test, so the first three rows
        // isolate the effect of CheckUsersExist. The group is refused even with the check off.
        QTest::newRow("position with users") << "P1" << true << true;
        QTest::newRow("position without users") << "P2" << true << false;
        QTest::newRow("position without users, any position") << "P2" << false << true;
        QTest::newRow("group") << "G" << false << false;
    }
    // The picker chooses only positions, and while CheckUsersExist only those
    // that have users; the OK button and the double click agree.
    void picking()
    {
        QFETCH(QString, node);
        QFETCH(bool, checkUsersExist);
        QFETCH(bool, choosable);
        FrameworkFixture f(kRight);
        const Structure s(f);
        assign(f, s.p1, f.userId);
        // Data rows are built before the database nodes exist, so they name the nodes and the
        // names are turned into ids here.
        const QHash<QString, int> ids{{"P1", s.p1}, {"P2", s.p2}, {"G", s.g}};
        auto form = openRegister(rolesSpec(), f, true);
        QVERIFY(form);
        TRolesForm *picker = roles(form);
        // Set before a node becomes current, so that the OK button's state is worked out with the
        // wanted rule.
        picker->CheckUsersExist = checkUsersExist;
        QCOMPARE(picker->DBTreeModel->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral(" Użytkownicy przypisani do stanowiska"));
        const QModelIndex at = picker->GetNode(ids[node]);
        QVERIFY(at.isValid());
        picker->DBTree->setCurrentIndex(at);
        QCOMPARE(picker->OkButton->isEnabled(), choosable);
        // The signal is emitted even when OK is disabled, because the double click must refuse the
        // node by itself. A refused node leaves the dialog unaccepted and SelectedID at 0.
        emit picker->DBTree->doubleClicked(at);
        QCOMPARE(picker->result() == QDialog::Accepted, choosable);
        QCOMPARE(picker->SelectedID, choosable ? ids[node] : 0);
    }

    void assignment_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("superiorFilled");
        QTest::newRow("new assignment takes the known superior") << true << true;
        QTest::newRow("existing assignment keeps its superior") << false << false;
    }
    // Choosing the position of a new assignment fills the superior position
    // the database knows for it; an existing one keeps its own. Choosing
    // another user empties the deputy, and nobody is offered as his own deputy.
    void assignment()
    {
        QFETCH(bool, adding);
        QFETCH(bool, superiorFilled);
        FrameworkFixture f(kRight);
        const Structure s(f);
        const int ewa = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        assign(f, s.p1, f.adminId, s.other); // P1's superior is X
        // This assignment has no superior and has ewa as deputy: the empty superior shows whether
        // choosing a position fills it, and the deputy shows whether loading keeps it.
        const int existing = assign(f, s.p2, f.userId, 0, ewa);
        TStanowiskaNoweForm window(f.ctx, nullptr);
        // An id of 0 opens the window for a new assignment; any other id loads that row.
        QVERIFY(window.SetId(adding ? 0 : existing, 0, QStringLiteral("stanowiska_uzytkownicy")));
        window.SetFields();
        if (!adding) {
            // Setting the user empties the deputy, so loading has to set the deputy after the user
            // or the stored one would be lost.
            QCOMPARE(window.DBuzytkownik_id->currentData().toInt(), f.userId);
            QCOMPARE(window.DBzastepca_id->currentData().toInt(), ewa); // set after the user
        }
        // P1's superior is known from the admin's assignment. A new assignment therefore gets X,
        // while the existing one still reads 0, which is also what toInt() gives for a box with
        // nothing chosen.
        window.DBstanowisko_id->setCurrentIndex(window.DBstanowisko_id->findData(s.p1));
        QCOMPARE(window.DBstanowisko_przelozonego_id->currentData().toInt(), superiorFilled ? s.other : 0);

        // With ewa as the user she must vanish from the deputies, while the signed-in user becomes
        // available, having been left out as long as the assignment was his own.
        window.DBuzytkownik_id->setCurrentIndex(window.DBuzytkownik_id->findData(ewa));
        QCOMPARE(window.DBzastepca_id->currentIndex(), -1);
        QCOMPARE(window.DBzastepca_id->findData(ewa), -1);
        QVERIFY(window.DBzastepca_id->findData(f.userId) >= 0);
        // A deputy is chosen first so that the removing button has something to clear.
        window.DBzastepca_id->setCurrentIndex(window.DBzastepca_id->findData(f.userId));
        window.BTUsunZastepstwoBtn->click();
        window.BTUsunPrzelozonegoBtn->click();
        QCOMPARE(window.DBzastepca_id->currentIndex(), -1);
        QCOMPARE(window.DBstanowisko_przelozonego_id->currentIndex(), -1);
        // Only positions are offered, as paths.
        QCOMPARE(window.DBstanowisko_id->findData(s.g), -1);
        QCOMPARE(window.DBstanowisko_id->itemText(window.DBstanowisko_id->findData(s.p1)), QStringLiteral("G / P1"));
    }

    void choosingFromTheTree_data()
    {
        QTest::addColumn<bool>("superior"); // the superior's button, else the position's
        QTest::addColumn<bool>("checkUsersExist");
        QTest::newRow("position: any position") << false << false;
        QTest::newRow("superior: only positions with users") << true << true;
    }
    // The list buttons open the positions tree as a picker on the box's
    // value, and the chosen position goes into the box.
    void choosingFromTheTree()
    {
        QFETCH(bool, superior);
        QFETCH(bool, checkUsersExist);
        FrameworkFixture f(kRight);
        const Structure s(f);
        assign(f, s.p1, f.adminId);
        // The two boxes start on different positions, P2 for the assignment and P1 for the
        // superior, so the focus check shows that each button passes on its own box's value.
        const int existing = assign(f, s.p2, f.userId, s.p1);
        TStanowiskaNoweForm window(f.ctx, nullptr);
        QVERIFY(window.SetId(existing, 0, QStringLiteral("stanowiska_uzytkownicy")));
        window.SetFields();
        QComboBox *box = superior ? window.DBstanowisko_przelozonego_id : window.DBstanowisko_id;
        const int before = box->currentData().toInt();
        // Both start with values that cannot match the expected ones, so the test fails if the
        // picker never opens.
        int focused = -1;
        bool checked = !checkUsersExist;
        // The returned value stands for the dialog's result; 0 leaves the picker unaccepted when
        // it is of the wrong type or does not get ready in time.
        f.answerer.answerWindow([&](QObject *w) {
            auto *picker = qobject_cast<TRolesForm *>(w);
            if (!picker)
                return 0;
            picker->show();
            if (!QTest::qWaitFor([picker] { return picker->FormActivated; }))
                return 0;
            // Activation alone is not enough: the nodes have to be in the tree before one can be
            // selected.
            if (!QTest::qWaitFor([&] { return picker->GetNode(s.other).isValid(); }))
                return 0;
            // Read before the selection moves to X, since this is the node the picker opened on.
            focused = picker->GetSelectedID();
            checked = picker->CheckUsersExist;
            picker->DBTree->setCurrentIndex(picker->GetNode(s.other));
            // Clicking a disabled button does nothing, so with CheckUsersExist on the result stays
            // unaccepted and the box keeps its value.
            picker->OkButton->click();
            return picker->result();
        });
        (superior ? window.BTRoles2Btn : window.BTRolesBtn)->click();
        QCOMPARE(focused, before);
        QCOMPARE(checked, checkUsersExist);
        // X has no users: the superior's picker cannot take it.
        QCOMPARE(box->currentData().toInt(), checkUsersExist ? before : s.other);
    }

    // The deputies window lists the signed-in user's own assignments; the
    // chosen deputy is written to the selected ones, and taken away again.
    void deputies()
    {
        FrameworkFixture f(kRight);
        const Structure s(f);
        const int ewa = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        const int olek = f.addUser(QStringLiteral("olek"), QStringLiteral("no"));
        // An inactive user is needed to show that the deputy picker leaves such users out.
        f.exec(QStringLiteral("update uzytkownicy set aktywny = 'no' where id = ?"), {olek});
        const int mine1 = assign(f, s.p1, f.userId);
        const int mine2 = assign(f, s.p2, f.userId);
        const int others = assign(f, s.p1, f.adminId);
        RegisterSpec spec;
        spec.table = QStringLiteral("stanowiska_uzytkownicy");
        spec.create = [](fw::FrameworkContext &ctx) {
            return std::make_unique<TZastepstwaDlaStanowiskForm>(ctx, nullptr);
        };
        auto form = openRegister(spec, f, false, true);
        QVERIFY(form);
        auto *window = qobject_cast<TZastepstwaDlaStanowiskForm *>(form.get());
        // The window gets its picker through this callback. It holds the fixture by reference,
        // which works because `f` is declared before the form and so destroyed after it.
        window->PickDeputy = [&f](QWidget *owner) { return users::pickDeputy(f.ctx, owner); };
        QCOMPARE(window->GetRecordsCount(), 2);
        // The admin's assignment on the same position P1 is not listed: rows are chosen by user,
        // not by position.
        QVERIFY(!window->DBView->locate(others));

        // Both the selection and the current row are cleared, so that neither can count as a
        // chosen position and the button has to answer with the message.
        window->DBView->clearSelection();
        window->DBView->setCurrentIndex({});
        f.answerer.clear();
        window->UstawZastepstwaButton->click();
        QCOMPARE(boxTexts(f.answerer), QStringList{QStringLiteral("Wybierz przynajmniej jedną pozycję.")});

        QStringList offered;
        f.answerer.answerWindow([&](QObject *picker) {
            auto *list = qobject_cast<fw::TFormListingForm *>(picker);
            list->show();
            if (!QTest::qWaitFor([list] { return list->FormActivated; }))
                return 0;
            // ViewGetField() reads from the current row, so the current index is moved along to
            // collect every offered login. Afterwards the list is put on ewa, whose row
            // OkButtonClick() takes.
            for (int row = 0; row < list->GetRecordsCount(); ++row) {
                list->DBView->setCurrentIndex(list->LocalDS->index(row, 0));
                offered << list->ViewGetField(QStringLiteral("login")).toString();
            }
            list->DBView->locate(ewa);
            list->OkButtonClick();
            return list->result();
        });
        window->DBView->locate(mine1);
        // Both own assignments are selected, and one choice of deputy must reach both rows; the
        // count of 2 below checks that.
        window->DBView->selectAll();
        window->UstawZastepstwaButton->click();
        QCOMPARE(offered, (QStringList{"ewa", "szef"})); // neither himself nor anyone inactive
        QCOMPARE(f.count(QStringLiteral("select count(*) from stanowiska_uzytkownicy where zastepca_id = ?"), {ewa}),
                 2);

        window->DBView->locate(mine1);
        // ClearAndSelect narrows the earlier full selection to the row of mine1, so the removal
        // can be seen to touch only the selected assignment.
        window->DBView->selectionModel()->select(window->DBView->currentIndex(),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f.answerer.answer(DialogService::Yes);
        window->AnulujZastepstwaButton->click();
        // The deputy must be null again and not 0, the same state assign() gives a row without a
        // deputy; mine2 still holds ewa.
        QVERIFY(
            f.value(QStringLiteral("select zastepca_id from stanowiska_uzytkownicy where id = ?"), {mine1}).isNull());
        QCOMPARE(f.count(QStringLiteral("select zastepca_id from stanowiska_uzytkownicy where id = ?"), {mine2}), ewa);
    }
};

QTEST_MAIN(TestPositions)
#include "tst_positions.moc"
