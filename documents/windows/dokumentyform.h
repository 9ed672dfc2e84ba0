#pragma once
#include "documents/core/documentregister.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/windows/formlistingform.h"

#include <functional>

class QAction;
class QSplitter;

namespace arvena::documents {

class CategorySelectionTree;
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

    CategorySelectionTree *Tree;
    QSplitter *TreeSplitter;
    QSplitter *PreviewSplitter;
    QWidget *PreviewPanel;
    QAction *PreviewItem;      // "Pokazuj podgląd plików"
    QAction *GroupAnnexesItem; // "Grupuj dokumenty z aneksami"
    QAction *GroupLinkedItem;  // "Grupuj dokumenty powiązane"
    QAction *RunningItem;      // "Postępowania w toku"
    QAction *SendMailItem;     // "Wyślij wiadomość"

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

private:
    void ensurePreview();
    void declareQuery();
    void declareFilters();
    void buildPanels();
    void treeChanged();
    void drawCell(QStyleOptionViewItem &option, const QModelIndex &index) const;
    void focusedRowChanged();
    QString userValueName(const QString &suffix) const;
    QVariant focusedValue(const char *field) const;
    bool refused(const QString &text) const;

    DocumentRegisterHooks m_hooks;
    DocumentViewer m_viewer;
    QString m_allTypesCondition;   // WszystkieTabCondition
    QString m_treeFilterCondition; // TreeFilterCondition
    QList<DocumentTypeTab> m_tabs; // PrevTypyStr, PrevTypyID
    bool m_tabsBuilt = false;
    qint64 m_shownDocument = -1;
    TPreviewPanel *m_preview = nullptr;
};

} // namespace arvena::documents
