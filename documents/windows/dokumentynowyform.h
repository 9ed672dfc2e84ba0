#pragma once
#include "documents/core/changehistory.h"
#include "documents/core/scriptcommands.h"
#include "documents/windows/documentpage.h"
#include "framework/windows/formclassform.h"
#include "shell/core/services/datachanges.h"

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTreeWidgetItem;
#include <vector>

namespace arvena::documents {

class AdditionalFieldsPage;
class AnnexPage;
class ClassificationPage;
class DatasetsPage;
class DescriptionPage;
class DocumentCustomersPage;
class DocumentLayout;
class GroupPage;
class NumberPage;

// The arguments of a script event beyond those every event of the window
// passes (its stage, whether it is a proceeding, whether the fields were edited).
struct DocumentScriptArgs {
    QString row;            // the grid row's internal name
    QString fileName;       // the file loaded
    QString fileIdentifier; // "D#" + its id
    QString datasetName;    // the data set's system name
    int datasetRecordId = 0;
    bool edited = true;     // false: the event passes "not edited" whatever the grid says
    bool proceeding = false; // the event passes "a proceeding" whatever the row says
};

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
    // A warning box titled with the window's caption.
    using fw::TFormClassForm::warning;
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

    // Runs the type's script on an event of the window; its message (empty:
    // go on).
    QString RunScriptEvent(const QString &AEvent, const DocumentScriptArgs &args = {});
    // The same, a message shown as a warning.
    void RaiseScriptEvent(const QString &AEvent, const DocumentScriptArgs &args = {});
    // Files of the document added, loaded or edited: "OnLoadFile" for the
    // file, or (no file, ASubId the document) for every modified file.
    void FileLoadedEvent(const QString &AFileName, int AFileId, int ASubId);
    // Applies proceeding template `templateId` through the page that does it
    // (the proceedings module's); false when no page does.
    bool ApplyProceedingTemplate(int templateId);
    // A row of a data set of the window was added, changed or deleted.
    void ExecuteScript(const QString &AEventName, const QString &ATableName, int ARecordId);
    // The user changed the additional fields since they were loaded.
    bool IsAddFieldsEdited = false;

    // The layout scripts change (see DocumentLayout).
    void DisableWindowControl(const QString &AControl);
    void SetControlCaption(const QString &AControl, const QString &ACaption);
    void ResetWindowLayout();
    // A proceeding's caption: "Postępowanie", cancelled, its template's name.
    void AdjustWindowCaption(int ATemplateId);
    // The current page changed: the additional fields' page raises "OnEnter".
    void PCChange();

    // A document's categories, files, contractors, data and fields copied into this one.
    void CopyAllData(int FromID, int ToID);
    void ImportDataFromRecord() override;
    // The additional fields' menu: its items enabled as the grid and the register allow.
    void FormularzPopupMenuPopup();
    void ImportFormData1ItemClick();
    void ImportFormData2ItemClick();
    void ImportFormData3ItemClick();
    void ClearDataItemClick();
    void RunScriptItemClick();
    QMenu *FormularzPopupMenu;
    QAction *ImportFormData1Item;
    QAction *ImportFormData2Item;
    QAction *ImportFormData3Item;
    QAction *ClearDataItem;
    QAction *RunScriptItem;
    // Picks the document to copy from (0: none); the register by default.
    std::function<int()> PickDocumentToCopy;

    // The lists of the window read again, when they are there.
    void refreshCustomers();
    void refreshCategories();
    void refreshFiles();
    // A bound editor ("DB" + column) takes the value.
    void setEditorValue(const QString &column, const QVariant &value);
    // The files of another document added to this one (the files module's hook).
    void CopyDocumentFiles(int fromId);

    DescriptionPage *Metryczka;
    AdditionalFieldsPage *PolaDodatkowe;
    DatasetsPage *Zbiory;
    ClassificationPage *Klasyfikacja;
    GroupPage *Grupy;
    NumberPage *Numery = nullptr;
    AnnexPage *Aneks = nullptr;
    DocumentCustomersPage *Kontrahenci = nullptr;
    std::unique_ptr<DocumentLayout> Layout;
    // The document register open in the main window (none: not open).
    std::function<fw::TFormListingForm *()> FindDocumentRegister;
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
    // The document's edit right lets the user edit it (else the window is read-only).
    bool mayEditStored() const;
    void FormClose(bool confirmed);
    void insertCallerRows();
    // The type's script, when it is switched on, is the one the window's events run.
    void loadTypeScript(int typeId);
    // Runs `work` on every page, in order.
    void forPages(const std::function<void(DocumentPage &)> &work);
    DocumentTexts editedTexts() const;
    QList<AdditionalFieldTexts> additionalTexts() const;
    DocumentChangeHistory history() const;

    // The current register row of the open document register (0: none or not open).
    int focusedRegisterDocument() const;
    // The grid has no field the user may not write.
    bool addFieldsWritable() const;
    void connectGridEvents();
    void RunOnLoadFileScript(int AFileId, const QString &AFileName);

    DocumentOpening m_opening;
    std::function<void(TDokumentyNowyForm &, int fromId)> m_copyFiles;
    bool m_buildingFields = false;
    QString m_pendingEvent; // the fields' script event of a window not shown yet
    std::vector<std::unique_ptr<DocumentPage>> m_pages;
    DataChanges m_changes;
    std::optional<RelatedLists> m_snapshot;
    bool m_loaded = false;
};

} // namespace arvena::documents
