/*
 * Tests how flat tree rows are nested, which drops are accepted and what the move handler is
 * given. Trees are written as short texts that rowsOf turns into TreeRow values; these go to
 * TreeNesting, treeText or a TreeModel, and the outcome is compared as text such as 1(2(3)),4 or
 * through model indexes. Each _data slot fills the table for the slot of the same name, streaming
 * values in the order of its addColumn calls. The move handlers record what they are given or
 * write changed rows back with setRows.
 */
#include "framework/tree/treefunctions.h"
#include "framework/tree/treemodel.h"
#include "framework/tree/treenesting.h"
#include "tests/framework/treetext.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTest>

#include <memory>

using namespace arvena::fw;

namespace {
// "id:parent:ordering" separated by blanks; a fourth part is the image index.
QVector<TreeRow> rowsOf(const QString &text)
{
    QVector<TreeRow> rows;
    // Skipping empty parts makes an empty text give no rows, which the "no rows" case relies on.
    // Each item needs at least three parts, because p[0] to p[2] are read without looking at the
    // size: 3:2:1 becomes id 3 under parent 2 with ordering 1.
    for (const QString &item : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList p = item.split(':');
        TreeRow row{p[0].toInt(), p[1].toInt(), p[2].toInt(), {QStringLiteral("Węzeł ") + p[0], p[0]}};
        if (p.size() > 3)
            row.imageIndex = p[3].toInt();
        rows << row;
    }
    return rows;
}

// The same read through the model's indexes.
QString renderModel(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    // Walks column 0 depth first, calling itself for an index that has rows below it. Parentheses
    // come only with children, so a leaf is a bare id and a model without rows gives an empty
    // string.
    QStringList parts;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        QString part = index.data(TreeModel::IdRole).toString();
        if (model.rowCount(index) > 0)
            part += '(' + renderModel(model, index) + ')';
        parts << part;
    }
    return parts.join(',');
}

const QString SampleTree = "4:0:2 3:2:1 2:1:1 1:0:1"; // 1(2(3)),4
} // namespace

class TestTreeModel : public QObject {
    Q_OBJECT
private slots:
    void nesting_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("tree");
        QTest::newRow("top level by ordering") << "1:0:2 2:0:1"
                                               << "2,1";
        QTest::newRow("children before their parent") << "3:1:2 2:1:1 1:0:1"
                                                      << "1(2,3)";
        QTest::newRow("deep") << "4:3:0 3:2:0 2:1:0 1:0:0"
                              << "1(2(3(4)))";
        // Parent 99 is in no row, yet 4 is kept: it joins the top level and sorts there by its own
        // ordering, 1 before 2.
        QTest::newRow("unknown or deleted parent at the top") << "4:99:1 1:0:2"
                                                              << "4,1";
        QTest::newRow("own parent at the top") << "1:1:0"
                                               << "1";
        QTest::newRow("trash parent at the top") << "1:-1:0 2:0:1"
                                                 << "1,2";
        QTest::newRow("equal orderings keep row order") << "5:0:1 3:0:1"
                                                        << "5,3";
        // Neither node can be reached from parent 0, so one must be lifted to the top for both to
        // show. The first row goes up, and 2, whose parent is 1, stays below it.
        QTest::newRow("two in a cycle: the first at the top") << "1:2:0 2:1:0"
                                                              << "1(2)";
        QTest::newRow("cycle beside a tree") << "1:0:0 2:3:0 3:2:0 4:1:0"
                                             << "1(4),2(3)";
        QTest::newRow("no rows") << ""
                                 << "";
    }
    void nesting()
    {
        QFETCH(QString, rows);
        QFETCH(QString, tree);
        QCOMPARE(arvena::test::treeText(rowsOf(rows)), tree);
    }

    void dropCheck_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("on itself") << 2 << 2 << false;
        QTest::newRow("on its child") << 1 << 2 << false;
        QTest::newRow("on a grandchild") << 1 << 3 << false;
        QTest::newRow("on its parent") << 3 << 2 << true;
        QTest::newRow("on an ancestor") << 3 << 1 << true;
        QTest::newRow("on another branch") << 2 << 4 << true;
        QTest::newRow("a leaf into another branch") << 4 << 3 << true;
        QTest::newRow("unknown node") << 9 << 1 << false;
        QTest::newRow("unknown target") << 1 << 9 << false;
    }
    void dropCheck()
    {
        QFETCH(int, dragged);
        QFETCH(int, target);
        QFETCH(bool, allowed);
        const TreeNesting nesting(rowsOf(SampleTree));
        QCOMPARE(nesting.isDropAllowed(dragged, target), allowed);

        // The model refuses the same drops before its handler hears of them.
        TreeModel model({"Nazwa", "Id"});
        model.setRows(rowsOf(SampleTree));
        QVector<int> movedIds;
        // A refused drop must leave the list empty and this at -1, which is no target used in the
        // table.
        int movedTo = -1;
        model.setMoveHandler([&](const QVector<int> &ids, int parent) {
            movedIds = ids;
            movedTo = parent;
            return true;
        });
        QMimeData data;
        // Builds the drag by hand as the id in decimal text. This also lets the unknown id 9 be
        // dragged, for which there is no index to pass to mimeData.
        data.setData(model.mimeTypes().value(0), QByteArray::number(dragged));
        const QModelIndex on = model.indexOfId(target);
        if (!on.isValid())
            return; // no node under the drop point is empty space, the top level
        QCOMPARE(model.canDropMimeData(&data, Qt::MoveAction, -1, -1, on), allowed);
        QCOMPARE(model.dropMimeData(&data, Qt::MoveAction, -1, -1, on), allowed);
        QCOMPARE(movedTo, allowed ? target : -1);
        QCOMPARE(movedIds, allowed ? QVector<int>{dragged} : QVector<int>());
    }

    void dragAndDropThroughTheModel()
    {
        TreeModel model({"Nazwa", "Id"});
        // Attached before any rows are set, the tester also checks the model's signals and indexes
        // through the later setRows calls and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(SampleTree));
        QCOMPARE(renderModel(model), QStringLiteral("1(2(3)),4"));
        QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("Węzeł 2"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));

        int calls = 0;
        model.setMoveHandler([&](const QVector<int> &ids, int parent) {
            ++calls;
            // What a handler does after writing: the rows as they now are.
            QVector<TreeRow> rows = model.rows();
            for (TreeRow &row : rows)
                if (ids.contains(row.id))
                    row.parentId = parent;
            // Replaces the rows while dropMimeData is still running, so indexes taken before the
            // drop can't be relied on after it; the checks below look nodes up again by id.
            model.setRows(rows);
            return true;
        });
        // Two columns of one row, as a full-row selection gives; both stand for node 2. The same
        // data serves both drops, although the rows are replaced in between.
        std::unique_ptr<QMimeData> two(model.mimeData({model.indexOfId(2), model.indexOfId(2).siblingAtColumn(1)}));
        const QModelIndex four = model.indexOfId(4);
        QVERIFY(!model.canDropMimeData(two.get(), Qt::MoveAction, 0, 0, four)); // between rows
        QVERIFY(!model.canDropMimeData(two.get(), Qt::MoveAction, 0, 0, {}));   // below the last row
        QVERIFY(!model.canDropMimeData(two.get(), Qt::CopyAction, -1, -1, four));
        QVERIFY(model.dropMimeData(two.get(), Qt::MoveAction, -1, -1, four));
        QCOMPARE(calls, 1);
        QCOMPARE(renderModel(model), QStringLiteral("1,4(2(3))"));
        QCOMPARE(model.parent(model.indexOfId(3)), model.indexOfId(2));
        // Onto empty space: the top level.
        QVERIFY(model.dropMimeData(two.get(), Qt::MoveAction, -1, -1, {}));
        QCOMPARE(calls, 2);
        // Only parents are compared: the handler left 2 with ordering 1, the same as node 1, so
        // their order at the top depends on the order of the rows.
        QCOMPARE(model.parent(model.indexOfId(2)), QModelIndex());
        QCOMPARE(model.parent(model.indexOfId(3)), model.indexOfId(2));

        model.setDragEnabled(false);
        QVERIFY(!model.flags(model.indexOfId(1)).testFlag(Qt::ItemIsDragEnabled));
        // Node 2 onto 1 would otherwise be a legal drop, so the refusal comes from the disabled
        // dragging.
        QVERIFY(!model.dropMimeData(two.get(), Qt::MoveAction, -1, -1, model.indexOfId(1)));
        QCOMPARE(calls, 2);
    }

    void nodeIds_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("ids");
        // 1(2(3),5),4 with 2 shown in another image.
        const QString tree = "1:0:0:3 2:1:0:0 3:2:0:1 5:1:1:1 4:0:1:1";
        // A comma follows each id, the last included. Node 2 has image 0 and is left out, while
        // its child 3 is still reached; 1 with image 3 and the nodes with image 1 are listed.
        QTest::newRow("whole branch, depth first") << tree << 1 << "1,3,5,";
        QTest::newRow("a node of another image still gives its children") << tree << 2 << "3,";
        QTest::newRow("leaf") << tree << 4 << "4,";
        // Node -1 has image 1 like 7, yet its own id is left out and only the node below it is
        // given.
        QTest::newRow("trash node") << "-1:0:0:1 7:-1:0:1" << -1 << "7,";
        QTest::newRow("image 2 and 0") << "1:0:0:2 2:1:0:0" << 1 << "";
    }
    void severalDragged_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QVector<int>>("dragged");
        QTest::addColumn<QVector<int>>("moved");
        // 1(2(3),5),4
        const QString tree = "1:0:1 2:1:1 3:2:1 5:1:2 4:0:2";
        QTest::newRow("tree order, not the order chosen") << tree << QVector<int>{4, 5, 2} << QVector<int>{2, 5, 4};
        QTest::newRow("a descendant goes with its ancestor") << tree << QVector<int>{3, 1} << QVector<int>{1};
        QTest::newRow("a grandchild with its parent's sibling") << tree << QVector<int>{3, 5} << QVector<int>{3, 5};
        QTest::newRow("unknown ids left out") << tree << QVector<int>{99, 4} << QVector<int>{4};
        // By parent id each node is the other's ancestor, so a plain ancestor test would drop
        // both. Nested as 1(2), only 2 is left out, as a descendant of 1.
        QTest::newRow("a cycle stays movable") << "1:2:0 2:1:0" << QVector<int>{2, 1} << QVector<int>{1};
    }
    // Several nodes dragged at once reach the move handler in the tree's
    // order, without those whose ancestor is dragged along.
    void severalDragged()
    {
        QFETCH(QString, rows);
        QFETCH(QVector<int>, dragged);
        QFETCH(QVector<int>, moved);
        const QVector<TreeRow> tree = rowsOf(rows);
        QCOMPARE(TreeNesting(tree).outermostInTreeOrder(dragged), moved);

        TreeModel model({"Nazwa"});
        model.setRows(tree);
        QVector<int> handed;
        model.setMoveHandler([&](const QVector<int> &ids, int) {
            handed = ids;
            return true;
        });
        const QVector<int> known = TreeNesting(tree).outermostInTreeOrder(dragged);
        QModelIndexList indexes;
        for (int id : dragged)
            if (model.indexOfId(id).isValid())
                indexes << model.indexOfId(id);
        // Made before the target row is added: the mime data carries ids, so it outlives the
        // change of rows, unlike the indexes it was built from.
        std::unique_ptr<QMimeData> data(model.mimeData(indexes));
        // A target outside every dragged subtree: a new top-level row.
        QVector<TreeRow> withTarget = tree;
        // Id 1000 is used by no case and sits at the top level, so no dragged node can be its
        // ancestor and the drop is legal in each case.
        withTarget << TreeRow{1000, 0, 99, {QStringLiteral("Cel"), 1000}};
        model.setRows(withTarget);
        QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, model.indexOfId(1000)));
        QCOMPARE(handed, known);
    }

    void nodeIds()
    {
        QFETCH(QString, rows);
        QFETCH(int, node);
        QFETCH(QString, ids);
        TreeModel model({"Nazwa", "Id"});
        model.setRows(rowsOf(rows));
        QCOMPARE(GetNodeIds(model.indexOfId(node)), ids);
        QCOMPARE(GetNodeIds(model.indexOfId(node).siblingAtColumn(1)), ids);
        QCOMPARE(GetNodeIds(QModelIndex()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
