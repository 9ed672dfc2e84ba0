#pragma once
#include "framework/windows/formlistingform.h"

#include <QIcon>

#include <functional>

namespace arvena::documents {

// The register of file templates: a tab for all templates and one per
// document type the user may see; a user who is not an administrator sees
// only templates of those types.
class TSzablonyDokumentowForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TSzablonyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner);

    void DeleteButtonClick() override;

    // The type whose tab is chosen when the register is shown; 0: none.
    int DocumentTypeId = 0;
    // The type restriction of "Wszystkie szablony" for a user who is not an
    // administrator.
    QString WszystkieTabCondition;

protected:
    int RefreshTC(const QString &CurrName) override;
    QString GetSearchCondition() override;
    void AppendSQL(fw::TFormClassForm *Form) override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    void FirstShow() override;

private:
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
