#pragma once
#include "documents/core/registrationnumbers.h"
#include "documents/windows/documentpage.h"

namespace arvena::documents {

// The registration number of a main document: reserved in the new row as
// soon as it exists, replaced after a type change when it no longer fits,
// checked when typed and on OK, and handed to the annexes when the main
// document is saved. Its editor sits on "Metryczka dokumentu".
class NumberPage : public DocumentPage {
public:
    explicit NumberPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::None; }
    void load(const DocumentState &state) override;
    void typeChanged(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;
    void save(const DocumentState &state) override;

    // The number in the editor checked; a refusal is shown unless `silent`.
    bool CheckRegistrationNumber(bool silent);
    // A fresh number of the template, written into the row at once.
    void proposeNumber();

private:
    RegistrationNumbers numbers() const;
    // A main document: no main document set and "Aneks" not chosen.
    bool mainDocument() const;
    QDate GetNumberingDate() const;
    QString GetNumberTemplate() const;
    bool numberEdited() const;
    void refuse(const QString &refusal, bool silent);

    TDokumentyNowyForm &m_window;
};

} // namespace arvena::documents
