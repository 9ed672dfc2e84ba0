#pragma once
#include "documents/windows/documentpage.h"

namespace arvena::documents {

class TPlikiDokumentuForm;

// "Pliki składowe dokumentu": the document's file list, made once the row is
// known and editable as the document window is.
class PlikiDokumentuPage : public DocumentPage {
public:
    explicit PlikiDokumentuPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::Files; }
    QWidget *widget() override { return FilesPanel; }
    QString caption() const override;
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;

    QWidget *FilesPanel;
    TPlikiDokumentuForm *Files = nullptr;

private:
    TDokumentyNowyForm &m_window;
};

// Adds the files page to the hooks every document window is given.
void installFilesPage(DocumentHooks &hooks);

} // namespace arvena::documents
