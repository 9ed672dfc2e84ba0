#pragma once
#include "documents/windows/plikiform.h"

namespace arvena::documents {

// The files of one proceeding template, inside the proceeding template
// window: besides what every file list does, files are copied from documents
// and from other proceeding templates, and duplicated.
class TPlikiSzablonuForm : public TPlikiForm {
    Q_OBJECT
public:
    TPlikiSzablonuForm(fw::FrameworkContext &ctx, QWidget *owner);

    // "Wczytaj pliki z dowolnego dokumentu...".
    void WczytajZDowolnegoDokumentuClick();
    // "Wczytaj pliki z aktualnie zaznaczonego dokumentu".
    void WczytajZZaznaczonegoDokumentuClick();
    // "Wczytaj pliki z dowolnego szablonu...".
    void WczytajZDowolnegoSzablonuClick();
    // "Wczytaj pliki z aktualnie zaznaczonego szablonu".
    void WczytajZZaznaczonegoSzablonuClick();
    // Copies the files of document `documentId` here; false when refused.
    bool copyFromDocument(int documentId);
    // Copies the files of proceeding template `templateId` here; false when refused.
    bool copyFromTemplate(int templateId);

    // The proceeding template chosen in the register this template's window
    // was opened from; 0 when none.
    std::function<int()> SelectedTemplate;

    QAction *WczytajZDowolnegoDokumentuItem = nullptr;
    QAction *WczytajZZaznaczonegoDokumentuItem = nullptr;
    QAction *WczytajZDowolnegoSzablonuItem = nullptr;
    QAction *WczytajZZaznaczonegoSzablonuItem = nullptr;
    QAction *PowielPlikItem = nullptr;

protected:
    void AddPopupPopup();

private:
    bool copyFrom(const FileOwner &source);
    int pickTemplate();
};

} // namespace arvena::documents
