#pragma once
#include "documents/core/categorylinks.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

// The categories grid of a record window: the document categories linked to
// its row, each with its path and who linked it, with "Dodaj" (through the
// category picker limited to the categories the user may use) and "Usuń"
// (after a question). Links are written at once.
class CategoryLinksView : public QWidget {
    Q_OBJECT
public:
    CategoryLinksView(fw::FrameworkContext &ctx, CategoryLinkTable table, QWidget *parent);

    // The row whose links are shown; reads them.
    void setOwner(int ownerId);
    // Reads the links again; `selectId` (else the first) becomes current.
    void refresh(int selectId = 0);
    void setEditable(bool editable);
    // The link ids, in the order shown.
    QList<int> linkIds() const;

    void CategoryAddButtonClick();
    void CategoryDeleteButtonClick();

    // The categories chosen to be linked; the filtered category picker
    // unless set (tests).
    std::function<QList<int>()> PickCategories;

    QTreeWidget *CategoriesView;
    QPushButton *CategoryAddButton;
    QPushButton *CategoryDeleteButton;

private:
    QList<int> pickCategories();
    // "Usuń" only with a chosen link, so it never does nothing.
    void updateButtons();
    CategoryLinks links() const;

    fw::FrameworkContext &m_ctx;
    CategoryLinkTable m_table;
    int m_ownerId = 0;
    bool m_editable = true;
};

} // namespace arvena::documents
