#pragma once
#include "documents/core/documentregister.h"
#include "documents/core/filetransfer.h"
#include "documents/summary/documentsummary.h"
#include "documents/windows/storedfileview.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace arvena::report {
class Report;
}
namespace arvena::fw {
struct FrameworkContext;
class ModuleHost;
}

// What the registers of documents (the documents' and the proceedings')
// offer alike for their focused row: the summary printout and the stored
// files in the grid's menu.
namespace arvena::documents {

// How a register prints a document's summary: the folder of the report
// templates, the interface language and what every printout of the client
// adds. The modules set it.
struct SummaryPrinting {
    QString reportsFolder; // empty: the program's own
    QString languageCode = QStringLiteral("pl");
    std::function<void(report::Report &)> prepareReport;

    // The program's: its report templates, language and printouts' additions.
    static SummaryPrinting of(fw::ModuleHost &host);
    // The summary's source for the signed-in user of `ctx`.
    SummarySource source(fw::FrameworkContext &ctx) const;
};

// Prepares the summary of `documentId` and shows it in the print preview;
// a failure reaches the application error dialog.
void PreviewDocumentSummary(fw::FrameworkContext &ctx, const SummarySource &source, int documentId, SummaryUse use);

// The focused row's stored files as bold items at the end of a register's
// grid menu, made anew on every popup; an item opens its file read-only
// (the files of `member`'s table).
class PopupFileItems : public QObject {
    Q_OBJECT
public:
    PopupFileItems(fw::FrameworkContext &ctx, QMenu *menu, QWidget *owner, TransferMember member);

    // Removes the items of the last popup.
    void clear();
    // Appends one item per file, after a separator.
    void add(const QList<PopupFile> &files);
    QList<QAction *> items() const;
    // Reads the file and shows it (refusals and failures in warning boxes).
    void open(int fileId);
    StoredFileView &view() { return m_view; }

private:
    fw::FrameworkContext &m_ctx;
    QMenu *m_menu;
    TransferMember m_member;
    StoredFileView m_view;
};

} // namespace arvena::documents
