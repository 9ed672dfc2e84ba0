/*
 * Keeps the file preview of a document window in step with the loaded document, the tab in front
 * and the splitter beside the additional fields. A load, an entered tab or an opened splitter can
 * end in schedule(), which hands the panel the document id and starts its delayed rebuild. Closing
 * the splitter or the document clears the panel instead.
 */
#include "documents/windows/documentpreviewpage.h"

#include "documents/windows/additionalfieldspage.h"
#include "documents/windows/documentpreview.h"
#include "documents/windows/dokumentynowyform.h"
#include "shell/core/services/usersession.h"

#include <QSplitter>
#include <QTabWidget>

namespace arvena::documents {

DocumentPreviewPage::DocumentPreviewPage(TDokumentyNowyForm &window)
    : Preview(new TPreviewPanel(window.frameworkContext())), m_window(window)
{
    m_tabChanged =
        QObject::connect(m_window.PC, &QTabWidget::currentChanged, Preview, [this] { PolaDodatkoweTabEnter(); });
    m_splitterMoved = QObject::connect(m_window.PolaDodatkowe->Splitter, &QSplitter::splitterMoved, Preview,
                                       [this] { SplitterMoved(); });
}

bool DocumentPreviewPage::open() const
{
    // Pane 1 is the preview; value(1) gives 0 when the splitter has no second pane, which then
    // counts as closed.
    return m_window.PolaDodatkowe->Splitter->sizes().value(1) > 0;
}

// Opening the splitter rebuilds the preview a second later; closing it
// clears the preview.
void DocumentPreviewPage::SplitterMoved()
{
    // One drag emits splitterMoved many times, so only a change between open and closed acts.
    const bool nowOpen = open();
    if (nowOpen == m_open)
        return;
    m_open = nowOpen;
    if (m_open)
        schedule();
    else
        Preview->clear();
}

// The window's widgets outlive its pages.
DocumentPreviewPage::~DocumentPreviewPage()
{
    QObject::disconnect(m_tabChanged);
    QObject::disconnect(m_splitterMoved);
}

QWidget *DocumentPreviewPage::widget()
{
    return Preview;
}

void DocumentPreviewPage::load(const DocumentState &state)
{
    const bool allowed = m_window.frameworkContext().session.CheckPriv(QStringLiteral("okno_dokumentu_pliki"));
    if (QWidget *host = m_window.panel(place()))
        host->setVisible(allowed && state.id > 0);
    // Stored before the call below, since schedule() passes this id to the panel.
    m_documentId = state.id;
    PolaDodatkoweTabEnter();
}

void DocumentPreviewPage::PolaDodatkoweTabEnter()
{
    if (m_window.PC->currentWidget() == m_window.PolaDodatkowe->Page && Preview->isVisibleTo(&m_window) && open())
        schedule();
}

void DocumentPreviewPage::schedule()
{
    Preview->setDocumentId(m_documentId);
    Preview->schedulePreview();
}

void DocumentPreviewPage::closed(const DocumentState &, bool)
{
    Preview->clear();
}

void installPreviewPage(DocumentHooks &hooks)
{
    hooks.pages.append([](TDokumentyNowyForm &window) { return std::make_unique<DocumentPreviewPage>(window); });
}

} // namespace arvena::documents
