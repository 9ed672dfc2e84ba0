#pragma once
#include "documents/windows/plikinowyform.h"
#include "framework/widgets/editorbinding.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace arvena::documents {

class CategoryLinksView;
class TemplateMarkerSource;

// The record window of one file template: its stored file (usually a text
// document with template markers), whether files made from it are filled
// with the document's data, its document type, auxiliary category and
// document categories, and the proceeding template applied to a document
// that takes a file from it.
class TSzablonyDokumentowNowyForm : public TPlikiNowyForm {
    Q_OBJECT
public:
    TSzablonyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // "Wybierz szablon dokumentu": the proceeding-template register the
    // proceedings side registers picks the link; without it the link's
    // buttons to choose and open are hidden.
    void WybierzSzablonBtnClick();
    // "Edytuj szablon dokumentu": the linked proceeding template's window.
    void EdytujSzablonBtnClick();
    void WyczyscSzablonBtnClick();
    // "Lista kategorii szablonów" and "Lista typów": the dictionaries, after
    // which their lists are read again.
    void BTListaKategoriiClick();
    void BTListaTypowClick();
    // Sets the proceeding-template link (0: none) and shows its name.
    void setProceedingTemplate(int id);
    void SetFields() override;

    QCheckBox *DBwypelnij_dokument = nullptr;
    QLineEdit *NazwaSzablonu = nullptr;
    QToolButton *WybierzSzablonBtn = nullptr;
    QToolButton *EdytujSzablonBtn = nullptr;
    QToolButton *WyczyscSzablonBtn = nullptr;
    QComboBox *DBtyp_dokumentu_id = nullptr;
    QToolButton *BTListaTypow = nullptr;
    QComboBox *DBkategoria_szablonu_dok_id = nullptr;
    QToolButton *BTListaKategorii = nullptr;
    CategoryLinksView *Categories = nullptr;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    // "Edytuj pola szablonu" offers the markers of a document of the template's type.
    std::unique_ptr<TemplateMarkerSource> templateFieldMarkers() override;

private:
    void linkRow();
    void classificationPage();
    fw::EditorItems typeItems() const;
    fw::EditorItems auxiliaryCategoryItems() const;
    // Whether the user may use `right`; tells him when not.
    bool mayUse(const QString &right);
};

} // namespace arvena::documents
