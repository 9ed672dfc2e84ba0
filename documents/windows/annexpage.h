#pragma once
#include "documents/core/registrationnumbers.h"
#include "documents/windows/documentpage.h"

#include <QSqlRecord>

class QLabel;
class QPushButton;
class QRadioButton;

namespace arvena::fw {
class NullableSpinBox;
}

namespace arvena::documents {

// Main document or annex: the kind of a new row, the annex number of an
// annex, its main document (picked from the documents, taken from the open
// register, or opened for editing) and the data an annex copies from it.
// The controls sit in the number's row of "Metryczka dokumentu".
class AnnexPage : public DocumentPage {
public:
    explicit AnnexPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::None; }
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;

    // "Aneks" is chosen (a new row's choice, or a stored annex).
    bool annexChosen() const;
    // The layout of the chosen kind; `clicked`: the user switched, so the
    // number and the main document start anew.
    void AneksRBClick(bool clicked);
    void DBnr_aneksuExit();
    bool CheckAnnexNumber();
    int GetNextAnnexNumber() const;
    // The main document's data the type's flags name, into this annex.
    void KopiujDaneDoAneksu(int dokument_glowny_id);
    void WybierzDokumentGlownyBtnClick();
    void WstawDokumentGlownyBtnClick();
    void EdycjaDokumentuGlownegoBtnClick();
    // The main document's id (0: none).
    int mainDocument() const;

    QRadioButton *DokumentGlownyRB;
    QRadioButton *AneksRB;
    QLabel *Label1;
    fw::NullableSpinBox *DBnr_aneksu;
    QPushButton *WybierzDokumentGlownyBtn;
    QPushButton *WstawDokumentGlownyBtn;
    QPushButton *EdycjaDokumentuGlownegoBtn;
    // Picks a main document from the register (0: none); the register
    // window by default.
    std::function<int()> PickMainDocument;
    // Opens the main document for editing; true when it was confirmed. The
    // document window by default.
    std::function<bool(int mainId)> EditMainDocument;

private:
    RegistrationNumbers numbers() const;
    void setMainDocument(int mainId);
    void clearKind();
    bool confirmed(const QString &question) const;
    void layoutKind();
    QPushButton *button(const QString &name, const QString &hint, int picture, void (AnnexPage::*handler)());

    TDokumentyNowyForm &m_window;
};

// A document's row as stored, whole; empty when there is none.
QSqlRecord storedDocument(const QSqlDatabase &db, int documentId);

} // namespace arvena::documents
