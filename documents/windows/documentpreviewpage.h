#pragma once
#include "documents/windows/documentpage.h"

#include <QObject>

namespace arvena::documents {

class TPreviewPanel;

// The preview of the document's files beside its additional fields, for a
// user with the right to the document's files. It starts collapsed; it is
// built a second after it is dragged open or the tab "Dane uzupełniające" is
// entered while it is open, and cleared when it is closed.
class DocumentPreviewPage : public DocumentPage {
public:
    explicit DocumentPreviewPage(TDokumentyNowyForm &window);
    ~DocumentPreviewPage() override;

    PagePlace place() const override { return PagePlace::PreviewPanel; }
    QWidget *widget() override;
    void load(const DocumentState &state) override;
    void closed(const DocumentState &state, bool confirmed) override;

    TPreviewPanel *Preview;

private:
    void PolaDodatkoweTabEnter();
    void SplitterMoved();
    bool open() const;
    void schedule();

    TDokumentyNowyForm &m_window;
    QMetaObject::Connection m_tabChanged;
    QMetaObject::Connection m_splitterMoved;
    bool m_open = false;
    qint64 m_documentId = 0;
};

// Adds the preview to the hooks every document window is given.
void installPreviewPage(DocumentHooks &hooks);

} // namespace arvena::documents
