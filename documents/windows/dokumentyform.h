#pragma once
#include "documents/core/documentregister.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/registerdocumentitems.h"
#include "framework/windows/formlistingform.h"

#include <QHash>
#include <QIcon>

#include <functional>
#include <memory>

class QAction;
class QSplitter;

namespace arvena::fw {
class RegisterCell;
}

namespace arvena::report {
class Report;
}

namespace arvena::documents {

class CategorySelectionTree;
class EditorLauncher;
class TPreviewPanel;
class TDokumentyForm;

// What the proceedings module adds to the document register; empty until it
// installs itself (a running proceeding then opens nowhere).
struct DocumentRegisterHooks {
    // Opens a running proceeding in the stage window.
    std::function<void(TDokumentyForm *form, int documentId)> openRunningProceeding;
    // Adds the stage and proceeding commands to the register (its popups).
    std::function<void(TDokumentyForm *form)> addProceedingCommands;
};
DocumentRegisterHooks &installedDocumentRegisterHooks();

// "Dokumenty": the document register. The category tree on the left, one tab
// per document type the user may see, the visibility rule of documents in
// its query, the delete rules, and a panel on the right for the preview of
// the focused document's files.
class TDokumentyForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TDokumentyForm(fw::FrameworkContext &ctx, QWidget *owner,
                   const DocumentRegisterHooks &hooks = installedDocumentRegisterHooks());
    ~TDokumentyForm() override; // stores the tree's width and tick

    void EditButtonClick() override;
    void DeleteButtonClick() override;
    void RefreshAll() override;
    // How a new document starts from here: the type of the tab and the
    // category selected in the tree.
    DocumentOpening newDocumentOpening() const;
    // The type of the current tab, 0 on "Wszystkie dokumenty".
    int currentTypeId() const;
    // Places the preview beside the list (the panel owns it).
    void setPreviewWidget(QWidget *preview);
    void setPreviewShown(bool shown);
    // "Wyślij wiadomość": a mail about the focused document (none without a row).
    void SendMailClick();
    // The subject of a mail about the focused document.
    QString mailSubject() const;

    // What the summary printout needs of the program; the documents module sets it.
    void setSummaryPrinting(SummaryPrinting printing) { m_summaryPrinting = std::move(printing); }
    // "Drukuj informacje o dokumencie": the focused document's summary in the print preview.
    void PrintSummaryClick();
    // The file items of the grid's popup, made anew for the focused row on
    // every popup (when "Pokazuj listę plików" is ticked).
    void GridPopupFiles();
    // Opens one of the document's stored files, read-only.
    void openFile(int fileId);
    // The desktop's opener of files, replaceable in tests (not owned).
    void setEditorLauncher(EditorLauncher *launcher);
    // The grid layout's name for a type tab (0: "Wszystkie dokumenty").
    QString layoutName(int typeId) const;

    CategorySelectionTree *Tree;
    QSplitter *TreeSplitter;
    QSplitter *PreviewSplitter;
    QWidget *PreviewPanel;
    QAction *PreviewItem;      // "Pokazuj podgląd plików"
    QAction *GroupAnnexesItem; // "Grupuj dokumenty z aneksami"
    QAction *GroupLinkedItem;  // "Grupuj dokumenty powiązane"
    QAction *RunningItem;      // "Postępowania w toku"
    QAction *SendMailItem;     // "Wyślij wiadomość"
    QAction *ShowFilesItem;    // "Pokazuj listę plików"
    QAction *PrintSummaryItem; // "Drukuj informacje o dokumencie"

signals:
    // The focused document, 0 when none (a group row, no rows, a running proceeding).
    void currentDocumentChanged(qint64 documentId);

protected:
    int RefreshTC(const QString &name) override;
    void AfterFiltrClick() override;
    QString GetSearchCondition() override;
    bool GetFilterQuery(int Tag, QString &Query) override;
    void FirstShow() override;
    void FirstActivation() override;
    bool RefreshSQL(fw::TFormClassForm *form, int info) override;
    void LoadViewLayout() override;
    void SaveViewLayout() override;

private:
    void ensurePreview();
    void declareQuery();
    void declareFilters();
    void buildPanels();
    void treeChanged();
    void styleCell(fw::RegisterCell &cell) const;
    void focusedRowChanged();
    QString userValueName(const QString &suffix) const;
    QVariant focusedValue(const char *field) const;
    bool refused(const QString &text) const;
    // The grid of a tab: its stored layout, and of the additional-field
    // columns only the type's own offered (all of them on the first tab).
    void showTypeLayout(int typeId);
    void tabChanged();
    QIcon statusIcon(const QVariant &status) const;

    DocumentRegisterHooks m_hooks;
    DocumentViewer m_viewer;
    QString m_allTypesCondition;   // WszystkieTabCondition
    QString m_treeFilterCondition; // TreeFilterCondition
    QList<DocumentTypeTab> m_tabs; // PrevTypyStr, PrevTypyID
    bool m_tabsBuilt = false;
    qint64 m_shownDocument = -1;
    TPreviewPanel *m_preview = nullptr;
    SummaryPrinting m_summaryPrinting;
    int m_layoutType = -1; // the tab type whose layout the grid shows; -1 before the first
    PopupFileItems *m_fileItems;
    mutable QHash<QString, QIcon> m_statusIcons;
};

} // namespace arvena::documents
