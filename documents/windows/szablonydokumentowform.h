#pragma once
#include "framework/windows/formlistingform.h"

#include <QIcon>

#include <functional>

class QSplitter;

namespace arvena::documents {

class CategorySelectionTree;

// The register of file templates: a tab for all templates and one per
// document type the user may see (a user who is not an administrator sees
// only templates of those types), and at the left the tree of the document
// categories the user may use, which limits the list to the templates of
// the selected category.
class TSzablonyDokumentowForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TSzablonyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TSzablonyDokumentowForm() override; // FormDestroy

    void DeleteButtonClick() override;
    void RefreshAll() override;

    // The type whose tab is chosen when the register is shown; 0: none.
    int DocumentTypeId = 0;
    // The type restriction of "Wszystkie szablony" for a user who is not an
    // administrator.
    QString WszystkieTabCondition;
    // The category part of the search, from the selected node of the tree.
    QString TreeFilterCondition;

    CategorySelectionTree *Tree;
    QSplitter *Splitter;

protected:
    int RefreshTC(const QString &CurrName) override;
    QString GetSearchCondition() override;
    void AppendSQL(fw::TFormClassForm *Form) override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    void FirstShow() override;
    void FirstActivation() override;

private:
    void SelectionTreeChange();
    int selectedType() const;
    void selectType(int typeId);

    QString PrevTypyStr;
    QString PrevTypyID;
    QList<int> m_tabTypes; // the type of each tab, 0 for "Wszystkie szablony"
};

// The register set up as the ribbon's "Szablony plików" opens it.
fw::ListingConfig fileTemplatesListing();
// Opens the register of file templates modally.
void openFileTemplates(fw::FrameworkContext &ctx, QWidget *owner, const QIcon &header);
// Picks a file template, the tab of `documentTypeId` chosen first; 0 when none.
int pickFileTemplate(fw::FrameworkContext &ctx, QWidget *owner, int documentTypeId);
// The choice a file window offers with "Wczytaj plik z szablonu".
std::function<int(QWidget *window)> fileTemplateChooser(fw::FrameworkContext &ctx);

} // namespace arvena::documents
