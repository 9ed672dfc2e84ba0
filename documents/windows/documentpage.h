#pragma once
#include "documents/core/documentrules.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace arvena::fw {
class RecordBuffer;
}

namespace arvena::documents {

class TDokumentyNowyForm;

// Where a page of the document window goes: its own tab, in the window's
// order of tabs, or a panel of a built-in page, or nowhere (behaviour only).
enum class PagePlace {
    Proceeding,       // "Postępowanie", before the description
    Description,      // "Metryczka dokumentu"
    AdditionalFields, // "Dane uzupełniające"
    Datasets,         // "Zbiory danych"
    Classification,   // "Klasyfikacja dokumentu"
    Files,            // "Pliki składowe dokumentu"
    Tasks,            // "Zadania"
    ContractorsPanel, // the contractor list inside "Metryczka dokumentu"
    PreviewPanel,     // the preview beside the additional fields
    None
};

// A part of the document window: it owns its widgets and its share of the
// window's work, which the window asks of it at fixed moments, every page in
// the order of its place. Later modules add pages through DocumentHooks.
class DocumentPage {
public:
    virtual ~DocumentPage() = default;

    virtual PagePlace place() const = 0;
    // The tab (with `caption`) or the panel's content; none for PagePlace::None.
    virtual QWidget *widget() { return nullptr; }
    virtual QString caption() const { return {}; }

    // A new row, before it is inserted (the window's AppendSQL).
    virtual void newRow(fw::RecordBuffer &, const DocumentState &) {}
    // After the row is read, as the window is shown (also layout and caption).
    virtual void load(const DocumentState &) {}
    // Once the window is shown (its deferred activation).
    virtual void activated(const DocumentState &) {}
    // The enabling rules (the window's RefreshForm).
    virtual void refresh(const DocumentState &) {}
    // The type changed in the window (after the window's own rebuild).
    virtual void typeChanged(const DocumentState &) {}
    // The responsible person or the categories changed.
    virtual void classificationChanged(const DocumentState &) {}
    // OK's checks this page adds (see OkCheck for their order).
    virtual QList<OkCheck> okChecks(const DocumentState &) { return {}; }
    // Inside the window's save transaction, before the row is posted.
    virtual void save(const DocumentState &) {}
    // A new row discarded by Cancel (after its row was deleted).
    virtual void cancelled(const DocumentState &) {}
    // The window closes, confirmed or not.
    virtual void closed(const DocumentState &, bool /*confirmed*/) {}
    // A proceeding template applied to the document (a new file made from a
    // file template linked to one); false when the page does not do that.
    virtual bool applyProceedingTemplate(int /*templateId*/) { return false; }
    // A script command the window does not know itself; nothing when the
    // page does not know it either.
    virtual std::optional<QVariant> scriptAction(const QString & /*action*/, const QVariantList & /*params*/)
    {
        return std::nullopt;
    }
};

// The extension points of the document window: pages the later modules
// (proceedings, files, tasks, contractors, numbering, participants, preview,
// scripts, layout) install. A window takes the hooks it is given; the client
// installs its modules' pages into `installedDocumentHooks()` once at start.
struct DocumentHooks {
    using PageFactory = std::function<std::unique_ptr<DocumentPage>(TDokumentyNowyForm &)>;
    QList<PageFactory> pages;
    // Adds the files of document `fromId` to the window's document (the
    // files module); none: files are not copied.
    std::function<void(TDokumentyNowyForm &window, int fromId)> copyFiles;
};

DocumentHooks &installedDocumentHooks();

} // namespace arvena::documents
