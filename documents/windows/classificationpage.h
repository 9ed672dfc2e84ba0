#pragma once
#include "documents/windows/documentpage.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace arvena::documents {

// "Klasyfikacja dokumentu": the type, the responsible person, the edit
// right with its minimal level, and the document's categories, which are
// written at once (added through the filtered category picker, removed after
// the question, or replaced by the caller's category). Rule K governs them.
class ClassificationPage : public DocumentPage {
public:
    explicit ClassificationPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::Classification; }
    QWidget *widget() override { return Page; }
    QString caption() const override;
    void newRow(fw::RecordBuffer &row, const DocumentState &state) override;
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;

    void CategoryAddButtonClick();
    void CategoryDeleteButtonClick();
    void InsertCategoryButtonClick();
    // The list read again; the row of `focusId` (else the first) focused.
    void refreshCategories(int focusId = 0);
    // The category rows' ids selected in the list.
    QList<int> selectedCategoryRows() const;
    int categoryRowCount() const;

    QWidget *Page;
    QComboBox *DBtyp_dokumentu_id;
    QComboBox *DBuzytkownik_odpowiedzialny_id;
    QGroupBox *DBprawo_do_edycji;
    QComboBox *DBminimalny_poziom_id;
    QWidget *CategoriesPanel;
    QTreeView *CategoriesView;
    QPushButton *CategoryAddButton;
    QPushButton *CategoryDeleteButton = nullptr;
    QPushButton *InsertCategoryButton;
    // Picks categories (the filtered category picker); none when cancelled.
    std::function<QList<int>()> PickCategories;

private:
    void buildEditors();
    void buildCategories();
    void fillLookups();
    void followEditRight();
    int editRight() const;
    // Runs a change of the list: the list is read again (also after a
    // failure, which then goes to the error dialog) and the window told.
    void changeCategories(const std::function<int()> &change);

    TDokumentyNowyForm &m_window;
    QStandardItemModel *m_categories;
    bool m_rightChangeable = true;
    bool m_categoriesEditable = true;
};

} // namespace arvena::documents
