/*
 * Runs the category tree against the fixture's database and checks three things: the nodes it
 * shows, the SQL condition its selection yields, and how the selected node is painted. category()
 * writes the rows, load() reads them into the tree, and clicks or selectId() then change the
 * selection. What the tests compare comes back through condition(), selectedId() and the tree
 * widget's own items. Rows written after a load() need another load() before the tree is asked
 * about them.
 */
#include "proceedings/windows/categoryselectiontree.h"
#include "tests/support/frameworkfixture.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;

namespace {
// Returns the new id, so a test can nest categories by passing it on as `parent`; 0 makes a
// top-level one. `allowed` writes a permission row for this category alone, not for those below
// it.
int category(FrameworkFixture &f, const QString &name, int parent, bool allowed)
{
    const int id = f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                           "values (?, ?, 1, 0) returning id"),
                            {name, parent});
    if (allowed)
        f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                              "values (?, ?)"),
               {f.userId, id});
    return id;
}

// Walks depth first, a parent before its children, adding two spaces per level, so one list
// comparison checks names, order and nesting together.
QStringList shown(QTreeWidgetItem *item, const QString &indent = {})
{
    QStringList out{indent + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        out << shown(item->child(i), indent + QStringLiteral("  "));
    return out;
}
} // namespace

class TestCategorySelectionTree : public QObject {
    Q_OBJECT
private slots:
    // The user's categories under the special node; the box switches the
    // node's name and the condition; the selection survives a reload that
    // brings a new category.
    void selectionAndCondition()
    {
        FrameworkFixture f;
        const int contracts = category(f, QStringLiteral("Umowy"), 0, true);
        // No permission row of its own: it has to show up because its parent is permitted. The
        // top-level category below has none either and no permitted parent, so it must stay out.
        const int lease = category(f, QStringLiteral("Najem"), contracts, false);
        category(f, QStringLiteral("Faktury"), 0, false);
        CategorySelectionTree tree(f.ctx, QStringLiteral("Pokazuj szablony także z podkategorii"));
        QSignalSpy changed(&tree, &CategorySelectionTree::conditionChanged);
        tree.load(true);
        QCOMPARE(shown(tree.SelectionTree->topLevelItem(0)),
                 (QStringList{"Wszystkie kategorie", "  Umowy", "    Najem"}));
        // While the box still sums subcategories, the special node stands for the listed
        // categories and for rows without one, hence the null branch beside the id list.
        QCOMPARE(tree.condition(), QStringLiteral("SPK.kategoria_id in (%1,%2) or SPK.kategoria_id is null")
                                       .arg(contracts)
                                       .arg(lease));

        // Turning the box off narrows the special node to rows without a category: the id list
        // leaves the condition. One click must give one signal, not one per changed part.
        tree.SumTreeCategories->click();
        QCOMPARE(tree.SelectionTree->topLevelItem(0)->text(0), QStringLiteral("Nieprzypisane"));
        QCOMPARE(tree.condition(), QStringLiteral("SPK.kategoria_id is null"));
        QCOMPARE(changed.count(), 1);

        tree.selectId(lease);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(tree.condition(), QStringLiteral("SPK.kategoria_id in (%1)").arg(lease));

        // Written after the first load, so the reload has to bring it in while keeping the
        // selected id.
        const int invoices2 = category(f, QStringLiteral("Aneksy"), contracts, false);
        tree.load(false);
        QCOMPARE(tree.selectedId(), lease);
        tree.SumTreeCategories->click();
        // The box sums again, but a leaf has nothing below it, so its condition stays a single id.
        // The parent selected next gives three: itself, the old child and the new one.
        QCOMPARE(tree.condition(), QStringLiteral("SPK.kategoria_id in (%1)").arg(lease));
        tree.selectId(contracts);
        QCOMPARE(tree.condition(),
                 QStringLiteral("SPK.kategoria_id in (%1,%2,%3)").arg(contracts).arg(lease).arg(invoices2));
    }

    // The selected node keeps a white background and black text; its open
    // folder shows that it is the selected one.
    void selectedNodeIsPlain()
    {
        FrameworkFixture f;
        const int contracts = category(f, QStringLiteral("Umowy"), 0, true);
        CategorySelectionTree tree(f.ctx, QStringLiteral("Pokazuj szablony także z podkategorii"));
        tree.resize(300, 200);
        tree.load(true);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.selectId(contracts);
        QTreeWidgetItem *item = tree.SelectionTree->currentItem();
        QVERIFY(item && item->isSelected());
        const QRect rect = tree.SelectionTree->visualItemRect(item);
        const QImage shot = tree.SelectionTree->viewport()->grab().toImage();
        const QColor base = tree.SelectionTree->palette().color(QPalette::Base);
        QCOMPARE(base, QColor(Qt::white));
        // The style may shade a selected row by a few steps, never in the highlight colour.
        const QColor behind = shot.pixelColor(rect.right() - 2, rect.center().y());
        // The pixel sits at mid-height near the right edge, away from icon and text. Brightness
        // alone would let a vivid highlight through: #3399ff has value 255, but its saturation of
        // 204 fails the second test.
        QVERIFY2(behind.value() >= 240 && behind.saturation() < 16, qPrintable(behind.name()));
        const QIcon icon = item->icon(0);
        QVERIFY(icon.pixmap(16, QIcon::Selected).toImage() != icon.pixmap(16, QIcon::Normal).toImage());
    }
};

QTEST_MAIN(TestCategorySelectionTree)
#include "tst_categoryselectiontree.moc"
