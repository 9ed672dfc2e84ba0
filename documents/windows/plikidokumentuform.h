#pragma once
#include "documents/windows/plikiform.h"

#include <functional>
#include <optional>

class QPushButton;

namespace arvena::documents {

class TemplateMarkerSource;

// The files of one document, inside the document window: besides what every
// file list does, files are copied from other documents, duplicated, and the
// files taken from templates are filled with the document's data, one by one
// or all marked ones at once (shown red until then).
class TPlikiDokumentuForm : public TPlikiForm {
    Q_OBJECT
public:
    TPlikiDokumentuForm(fw::FrameworkContext &ctx, QWidget *owner);

    // The list of document `documentId`'s files, docked in `panel`;
    // read-only unless `editable`.
    static TPlikiDokumentuForm *embed(fw::FrameworkContext &ctx, QWidget *panel, int documentId, bool editable,
                                      const QString &windowIdentifier);

    // "Wczytaj pliki z dowolnego dokumentu...".
    void WczytajZDowolnegoDokumentuClick();
    // "Wczytaj pliki z aktualnie zaznaczonego dokumentu".
    void WczytajZZaznaczonegoDokumentuClick();
    // "Wczytaj pliki z dokumentu głównego".
    void WczytajZDokumentuGlownegoClick();
    // Copies the files of document `sourceId` here; false when refused.
    bool copyFrom(int sourceId);
    // "Wypełnij pliki danymi z metryczki": the number of files filled.
    int FillDocumentsButtonClick();
    void EditButtonClick() override;

    // The document behind the markers (not owned), for the file windows.
    TemplateMarkerSource *MarkerSource = nullptr;
    // Applies a proceeding template to the owning document, for the file
    // windows (see TPlikiDokumentuNowyForm); none outside a document window.
    std::function<void(int proceedingTemplateId)> ApplyProceedingTemplate;
    // The main document of this annex; 0 when there is none.
    std::function<int()> MainDocument;
    // Picks any document but this one and running proceedings; 0 when none.
    std::function<int(TPlikiDokumentuForm *list)> PickDocument;

    QPushButton *FillDocumentsButton = nullptr;
    QAction *WczytajZDowolnegoDokumentuItem = nullptr;
    QAction *WczytajZZaznaczonegoDokumentuItem = nullptr;
    QAction *WczytajZDokumentuGlownegoItem = nullptr;
    QAction *PowielPlikItem = nullptr;

protected:
    void AddPopupPopup();

private:
    // Whether document `id` can give its files: another one, not a running proceeding.
    bool copiesFrom(int id) const;
};

} // namespace arvena::documents
