#pragma once
#include "documents/core/changehistory.h"
#include "documents/windows/documentpage.h"
#include "framework/windows/formclassform.h"
#include "shell/core/services/datachanges.h"

#include <optional>
#include <vector>

namespace arvena::documents {

class AdditionalFieldsPage;
class ClassificationPage;
class DatasetsPage;
class DescriptionPage;

// What the caller of the document window gives it.
struct DocumentOpening {
    // From the proceedings register: a new row is a proceeding being
    // prepared ('new'). Otherwise (the document register, any other caller)
    // the window is a plain document's.
    bool asProceeding = false;
    // The type a new row starts with (the caller's chosen type; 0: the
    // user's default type).
    int typeId = 0;
    // The category selected in the caller's category tree (> 0 offers
    // "Wstaw kategorię" for a new row, and is put in at once).
    int categoryId = 0;
    // A contractor a new row is linked to at once.
    int contractorId = 0;
};

// The record window of a document (a row of `dokumenty`), also of a
// proceeding being prepared: a record window of the framework made of pages
// (DocumentPage), each asked at fixed moments; later modules add pages
// through DocumentHooks.
class TDokumentyNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TDokumentyNowyForm(fw::FrameworkContext &ctx, QWidget *owner, DocumentOpening opening = {},
                       const DocumentHooks &hooks = installedDocumentHooks());
    ~TDokumentyNowyForm() override;

    void OkButtonClick() override;
    // The type chosen in the window (0: none).
    int GetDocumentTypeId() const;
    void UpdateDocumentDateAlias(int ADocType);
    // The checks of OK in the order they run.
    QList<OkCheck> okChecks();
    DocumentState state() const;
    const DocumentOpening &opening() const { return m_opening; }
    // The panel of a built-in page where an embedded page goes.
    QWidget *panel(PagePlace place) const;
    // Shows a page (after a refusal of OK), when it is there and visible.
    void showPage(QWidget *page);
    // The pages, built-in and installed, in the order they are asked.
    const std::vector<std::unique_ptr<DocumentPage>> &pages() const { return m_pages; }
    // Declares editors on a page of the window.
    fw::FormBuilder pageFields(QWidget *page) { return fields(page); }
    fw::FrameworkContext &frameworkContext() const { return context(); }
    // The type or the responsible person changed (their editors' OnChange).
    void DBuzytkownik_odpowiedzialny_idPropertiesChange(QObject *sender);
    // The categories changed: the pages re-run their checks.
    void categoriesChanged();
    // A command of the type's script: the pages answer what they know.
    QVariant ExternalScriptAction(const QString &AAction, const QVariant &Param1, const QVariant &Param2,
                                  const QVariant &Param3) override;

    DescriptionPage *Metryczka;
    AdditionalFieldsPage *PolaDodatkowe;
    DatasetsPage *Zbiory;
    ClassificationPage *Klasyfikacja;
    // The type editor stays disabled (the stage window's opening for a user
    // who is not an administrator).
    bool LockDocumentTypeChange = false;
    // Set by script commands: the pages of additional fields and data sets stay hidden.
    bool _hide_additional_info_tab = false;
    bool _hide_datasets_tab = false;
    // The stage passed to every script event.
    QString _status;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    void BeforeUpdateFields() override;
    bool SaveFields() override;
    bool CheckAdditionalFields() override;
    void SetAdditionalFields(int ARecordID, const QString &AScriptEvent, const QString &ATable) override;
    int ScriptDocumentId() const override { return id(); }
    void FormActivation() override;
    void AfterAppendCancelled() override;
    void showEvent(QShowEvent *event) override;

private:
    void addPage(std::unique_ptr<DocumentPage> page);
    void placePages();
    void FormShow();
    // A cancelled proceeding stays read-only for all but administrators when the settings say so.
    bool cancelledAndLocked() const;
    void FormClose(bool confirmed);
    void insertCallerRows();
    // The type's script, when it is switched on, is the one the window's events run.
    void loadTypeScript(int typeId);
    // Runs `work` on every page, in order.
    void forPages(const std::function<void(DocumentPage &)> &work);
    DocumentTexts editedTexts() const;
    QList<AdditionalFieldTexts> additionalTexts() const;
    DocumentChangeHistory history() const;

    DocumentOpening m_opening;
    std::vector<std::unique_ptr<DocumentPage>> m_pages;
    DataChanges m_changes;
    std::optional<RelatedLists> m_snapshot;
    bool m_loaded = false;
};

} // namespace arvena::documents
