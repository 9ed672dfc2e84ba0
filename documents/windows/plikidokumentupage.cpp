/*
 * Puts the file list of a document into the document window and connects the two. The constructor
 * makes an empty panel; the list itself is built by the first load that has a stored document,
 * with callbacks that ask the window and signals passed on to FileLoadedEvent. installFilesPage
 * registers the page and the hook that copies files from another document.
 */
#include "documents/windows/plikidokumentupage.h"

#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/plikidokumentuform.h"
#include "shell/core/translation/translation.h"

#include <QVBoxLayout>

namespace arvena::documents {

PlikiDokumentuPage::PlikiDokumentuPage(TDokumentyNowyForm &window) : m_window(window)
{
    FilesPanel = new QWidget;
    FilesPanel->setObjectName(QStringLiteral("FilesPanel"));
    auto *rows = new QVBoxLayout(FilesPanel);
    rows->setContentsMargins(0, 0, 0, 0);
}

QString PlikiDokumentuPage::caption() const
{
    return TranslateText(QStringLiteral("Pliki składowe dokumentu"));
}

void PlikiDokumentuPage::load(const DocumentState &state)
{
    // A document without an id has no list yet, so a later load can still build it. An existing
    // list is kept, which also keeps its signals from being connected twice.
    if (Files || state.id <= 0)
        return;
    Files = TPlikiDokumentuForm::embed(m_window.frameworkContext(), FilesPanel, state.id, state.editable,
                                       m_window.WindowIdentifier);
    Files->SelectedDocument = [this]() -> std::optional<int> {
        fw::TFormListingForm *documents = m_window.FindDocumentRegister ? m_window.FindDocumentRegister() : nullptr;
        if (!documents)
            return std::nullopt;
        // An empty register gives 0, unlike the missing register above, which gives no value.
        return documents->GetRecordsCount() > 0 ? documents->GetSelectedID() : 0;
    };
    Files->ApplyProceedingTemplate = [this](int templateId) { m_window.ApplyProceedingTemplate(templateId); };
    // An annex names its main document; 0 for any other document.
    Files->MainDocument = [this] { return m_window.fieldValue(QStringLiteral("aneks_do_id")).toInt(); };
    // The type's script hears of each new file, and of the changed ones after copies and edits.
    QObject::connect(Files, &TPlikiForm::fileAdded, &m_window, [this](const QString &fileName, int fileId) {
        m_window.FileLoadedEvent(fileName, fileId, m_window.id());
    });
    // The empty name and file id 0 mark a change that names no single file.
    QObject::connect(Files, &TPlikiForm::filesChanged, &m_window,
                     [this] { m_window.FileLoadedEvent(QString(), 0, m_window.id()); });
}

void PlikiDokumentuPage::refresh(const DocumentState &state)
{
    // The list is switched only when its state differs, and not before load has made it.
    if (Files && Files->FormEditable() != state.editable)
        Files->SetFormEditable(state.editable);
}

QList<OkCheck> PlikiDokumentuPage::okChecks(const DocumentState &state)
{
    // Files made from templates whose fields are still empty: the user may go on.
    OkCheck unfilled{OkCheck::Files, caption(),
                     [this, id = state.id] { return DocumentChecks(m_window.frameworkContext().db).unfilledFilesQuestion(id); },
                     true};
    // The check holds its own copy of the id, so it does not depend on `state` after this call
    // returns.
    return {unfilled};
}

void installFilesPage(DocumentHooks &hooks)
{
    hooks.pages.append([](TDokumentyNowyForm &window) { return std::make_unique<PlikiDokumentuPage>(window); });
    // An annex and "Skopiuj dane..." take the other document's files.
    hooks.copyFiles = [](TDokumentyNowyForm &window, int fromId) {
        // Both documents need an id, so nothing is copied into a document that has no row yet.
        if (fromId <= 0 || window.id() <= 0 || !CopyDocumentFiles(window.frameworkContext(), fromId, window.id()))
            return;
        // The list exists only once the page was loaded; without it there are no shown rows to
        // bring up to date.
        if (auto *files = window.findChild<TPlikiDokumentuForm *>())
            files->LocalQueryRefresh();
    };
}

} // namespace arvena::documents
