#pragma once
#include "documents/core/categoryselection.h"

#include <QWidget>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

// The category selection tree beside a register: the categories the user
// may use under "Wszystkie kategorie" / "Nieprzypisane", the box
// `subcategoriesCaption` ("Pokazuj szablony także z podkategorii"), and
// "Rozwiń wszystko" / "Zwiń wszystko" in its menu. A change of the
// selection or of the box gives the register a new condition.
class CategorySelectionTree : public QWidget {
    Q_OBJECT
public:
    CategorySelectionTree(fw::FrameworkContext &ctx, const QString &subcategoriesCaption, QWidget *parent = nullptr);

    // Reads the categories and rights again; rebuilt only when they changed.
    // `selectRoot` selects the special node, otherwise the node selected
    // before stays selected while it is there. Reports no change.
    void load(bool selectRoot);
    // Every node allowed whatever the user's rights (some register tabs).
    // The next load rebuilds the tree when this changes it.
    void setAllAllowed(bool all)
    {
        m_built = m_built && all == m_allAllowed;
        m_allAllowed = all;
    }
    bool subcategories() const;
    void setSubcategories(bool on);
    // The condition of the selected node, empty when none is selected.
    QString condition() const;
    // What the selected node lets through (nothing selected: no condition).
    CategorySelection selection() const;
    int selectedId() const;
    void selectId(int id);
    void ExpandAllItemClick();
    void CollapseAllItemClick();

    QTreeWidget *SelectionTree;
    QCheckBox *SumTreeCategories;

signals:
    void conditionChanged();

private:
    void rebuild();
    QTreeWidgetItem *addItem(const CategoryNode &node, QTreeWidgetItem *parent);
    QString rootName() const;

    fw::FrameworkContext &m_ctx;
    bool m_allAllowed = false;
    CategoryNode m_root;
    QList<CategoryRow> m_prevCategories; // PrevKategorie
    QSet<int> m_prevRights;              // PrevUprawnienia
    bool m_built = false;
};

} // namespace arvena::documents
