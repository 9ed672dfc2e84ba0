#pragma once
#include "framework/tree/treenesting.h"
#include "framework/windows/treeformlistingform.h"

#include <QSet>

namespace arvena::fw {

// Images of the picker's nodes: a category on the way to usable ones, and a
// usable one (with those below it).
constexpr int PathCategoryImage = 0;
constexpr int UsableCategoryImage = 3;

// The category rows as the picker shows them to a user: categories granted
// to him (every one when `allGranted`) and all below them get
// UsableCategoryImage, the others PathCategoryImage; a category without a
// usable one in its subtree is left out. The rows keep their order.
QVector<TreeRow> usableCategoryRows(const QVector<TreeRow> &rows, const QSet<int> &granted, bool allGranted);

// The document-category picker that offers only the categories a user may
// use: the others are shown only on the way to usable ones, and OK takes a
// usable one alone.
class TKategorieDokumentowFilteredForm : public TTreeFormListingForm {
    Q_OBJECT
public:
    TKategorieDokumentowFilteredForm(FrameworkContext &ctx, QWidget *owner);

    // Rebuilds the tree for that user's category rights (user 1: every
    // category), fully expanded.
    void ConvertTree(int _user_id);
    void OkButtonClick();
    // Whether the focused node is a usable category.
    bool isSelectedUsable() const;

protected:
    void showEvent(QShowEvent *event) override;
    QVector<TreeRow> readTreeRows() override;
    // A category on the way to usable ones only opens or closes its branch.
    void DBTreeDblClick(const QModelIndex &index) override;
    void DBTreeChange() override;

private:
    QSet<int> grantedCategories(int userId) const;

    int m_userId = 0; // the user of the last ConvertTree
};

} // namespace arvena::fw
