#pragma once
#include "framework/windows/formlistingform.h"

class QCheckBox;
class QTreeView;

namespace arvena::fw {
class TreeModel;
}

namespace arvena::documents {

// "Czy na pewno chcesz usunąć zaznaczone pozycje?": whether the user said yes.
bool confirmRemovingSelected();

// The register of contractors: a category tree at the left (with or without
// subcategories), one tab per first letter of the names, filters of suppliers,
// customers, files and tasks.
class TKontrahenciForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TKontrahenciForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TKontrahenciForm() override; // FormDestroy

    void RefreshAll() override;
    void DeleteButtonClick() override;
    void ExpandAllItemClick();
    void CollapseAllItemClick();
    // The id of the selected tree node: -1 the root, -2 none.
    int selectedCategory() const;
    void selectCategory(int id);

    QWidget *LeftPanel;
    QCheckBox *SumTreeCategories;
    QTreeView *SelectionTree;
    fw::TreeModel *SelectionTreeModel;
    QString TreeFilterCondition;
    QString PrevKategorie;
    QString PrevTabNames;

protected:
    int RefreshTC(const QString &CurrName) override;
    bool GetFilterQuery(int Tag, QString &Query) override;
    void FirstShow() override;
    QString GetSearchCondition() override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;

private:
    void buildLeftPanel();
    void buildFilters();
    void BuildCategoryTree(bool ASelectRoot);
    void BuildTreeFilterCondition();
    QModelIndex FindRootCategoryNode() const;
    void SelectionTreeChange();
    void SumTreeCategoriesClick();
    QString userValueName(const QString &suffix) const;

    bool m_tabsBuilt = false;
};

} // namespace arvena::documents
