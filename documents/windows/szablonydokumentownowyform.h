#pragma once
#include "documents/windows/plikinowyform.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace arvena::documents {

// The record window of one file template: its stored file (usually a text
// document with template markers), whether files made from it are filled
// with the document's data, its document type and auxiliary category, and
// the proceeding template applied to a document that takes a file from it.
class TSzablonyDokumentowNowyForm : public TPlikiNowyForm {
    Q_OBJECT
public:
    TSzablonyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // "Wybierz szablon dokumentu": the proceeding-template register the
    // proceedings side registers picks the link; without it the button is hidden.
    void WybierzSzablonBtnClick();
    void WyczyscSzablonBtnClick();
    // Sets the proceeding-template link (0: none) and shows its name.
    void setProceedingTemplate(int id);
    void SetFields() override;

    QCheckBox *DBwypelnij_dokument = nullptr;
    QLineEdit *NazwaSzablonu = nullptr;
    QToolButton *WybierzSzablonBtn = nullptr;
    QToolButton *WyczyscSzablonBtn = nullptr;
    QComboBox *DBtyp_dokumentu_id = nullptr;
    QComboBox *DBkategoria_szablonu_dok_id = nullptr;

protected:
    void AppendSQL() override;
    void RefreshForm() override;

private:
    void classificationPage();
};

} // namespace arvena::documents
