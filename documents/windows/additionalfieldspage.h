#pragma once
#include "documents/windows/documentpage.h"

class QSplitter;

namespace arvena::fw {
class AddFieldsGrid;
}

namespace arvena::documents {

// "Dane uzupełniające": the additional fields of the document's type in the
// framework's grid, and the panel for the preview beside them. OK runs the
// type script's "OnSave" here.
class AdditionalFieldsPage : public DocumentPage {
public:
    explicit AdditionalFieldsPage(TDokumentyNowyForm &window);

    PagePlace place() const override { return PagePlace::AdditionalFields; }
    QWidget *widget() override { return Page; }
    QString caption() const override;
    void load(const DocumentState &state) override;
    void refresh(const DocumentState &state) override;
    void typeChanged(const DocumentState &state) override;
    QList<OkCheck> okChecks(const DocumentState &state) override;
    void closed(const DocumentState &state, bool confirmed) override;

    // Whether the page is shown: the type has fields, the user the right,
    // and no script hid it.
    bool shown() const;

    QWidget *Page;
    fw::AddFieldsGrid *AddFields;
    QWidget *PreviewPanel;
    QSplitter *Splitter;

private:
    void showOrHide();
    TDokumentyNowyForm &m_window;
    int m_shownWidth = -1; // the captions' width as the user's setting gave it
};

} // namespace arvena::documents
