#pragma once
#include "framework/core/editlock.h"
#include "framework/core/frameworkcontext.h"
#include "framework/core/recordbuffer.h"
#include "framework/widgets/formbuilder.h"
#include "platform/widgets/baselayoutform.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QFrame;
class QGroupBox;
class QPushButton;

namespace arvena::fw {

class AddFieldsGrid;

// The record window: one row of one table, loaded (or inserted at once when
// adding), locked while editable, shown in editors declared once, validated,
// saved in one transaction on OK, and closed through one path.
class TFormClassForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    TFormClassForm(FrameworkContext &ctx, QWidget *owner);
    ~TFormClassForm() override; // unregisters the row; releases a lock still held

    // Loads row `Id` of `TableName`, or inserts a new row when `Id` is 0.
    // False (after its message) when the row cannot be opened.
    bool SetId(int Id, int SubId, const QString &TableName, const QString &ModuleCaption = QString());
    // Fills the editors from the row and logs the view.
    virtual void SetFields();
    void SetFormEditable(bool Value);
    // Soft delete of the loaded row (a read-only window, as registers open it);
    // false when nothing was deleted.
    bool DeleteRecord();
    // Throws when the server refuses or fails.
    void AnonymizeRecord();
    // Runs the window modally through the dialog service.
    int showModal();
    // The one closing path of OK, Cancel, Esc, the close box and sign-out.
    void done(int r) final;

    // Derived windows check their own fields first, then call the base.
    virtual void OkButtonClick();
    void CancelButtonClick() { reject(); }
    void PCChange();
    // The previous or next page that can be chosen (visible and enabled).
    void PrevButtonClick() { selectPage(-1); }
    void NextButtonClick() { selectPage(+1); }
    void SetFieldFocus(QWidget *Field);
    void SetGroupBoxState(QGroupBox *grBox, bool grState, int chTag);
    bool RecordOpened(const QString &ATable, int ARecordID) const;
    bool AnotherRecordOpened() const;
    void LockRecord();
    void UnlockRecord(bool FinalUnlock);
    void ReleaseEditForm();
    bool IsFormOK();
    void FieldsClear();
    void SetFieldsEnabled(bool St);
    void DisableFields() { SetFieldsEnabled(false); }
    void EnableFields() { SetFieldsEnabled(true); }
    QString GetTrackFieldValue(const QString &SectName, const QString &FieldName) const;
    virtual QString GetRecordTitle();

    QVariant fieldValue(const QString &column) const { return LocalQuery.value(column); }
    void setFieldValue(const QString &column, const QVariant &value) { LocalQuery.setValue(column, value); }
    const EditorBindings &bindings() const { return m_bindings; }

    // Additional fields, shown by the window's grid "AddFields" (formclassaddfields.cpp).
    AddFieldsGrid *addFieldsGrid() const;
    // Adds the page "AddFieldsPage" holding the grid "AddFields" to PC.
    AddFieldsGrid *addAdditionalFieldsPage(const QString &caption);
    void SetAddFields(const QString &ASql, int ARecordID, const QString &from_table);
    void SetAddFieldValue(const QString &AName, const QVariant &AValue);
    QVariant GetAddFieldValue(const QString &AName) const;
    // The editor "DB" + AName's value, else the additional field's, as text
    // with single quotes doubled.
    QString GetFieldValue(const QString &AName) const;

    // Runs the document type's script (AddFieldsScript) on an event and gives
    // the text to show, empty when there is nothing to say (formclassscript.cpp).
    QString AdditionalFieldsRunScript(const QString &AEvent, const QString &AStage, int AStageMode, int AStepId,
                                      int AActionId, bool AIsProceeding, bool AIsEdited,
                                      const QString &ALastEditedFileName, const QString &ALastEditedFileIdentifier,
                                      const QString &ALastEditedRow, const QString &ALastEditedDatasetName,
                                      int ALastEditedDatasetRecordId);
    QString AddFieldsScript;
    QString _event; // the event of the last script run
    bool DisableScript = false;

    QFrame *LeftPanel;
    QPushButton *ImportujDaneBtn;
    RecordBuffer LocalQuery;
    EditLock Lock;
    QString WindowIdentifier;
    TFormClassForm *ParentFormClass = nullptr;
    // The row's id (0 before SetId); Qt's generated code reserves the name _id.
    int id() const { return m_id; }
    int _sub_id = 0;
    QString _table;
    QString _caption;
    QString _ModuleName;
    bool _append = false;
    bool _record_locked = false;
    bool CloseOK = false;
    // Whether the window may change its data; SetFormEditable sets it.
    bool FormEditable() const { return m_formEditable; }
    // Whether the window shows its table's additional fields.
    bool AdditionalFields() const { return m_additionalFields; }
    bool FormShowed = false;
    bool CheckRecordOpened = true;
    bool Call_ReleaseEditForm = true;
    bool PreloadAdditionalFields = true;
    bool SkipCheckAddFieldsFilled = false;
    // The opening register's AppendSQL(Form): fills the columns the register
    // owns in a new row (e.g. `ordering`) before it is inserted.
    std::function<void(TFormClassForm *)> ListingAppendSQL;

protected:
    // Hooks, in the order of the window's slots; the base does nothing unless said.
    virtual bool SaveFields() { return true; }
    virtual bool CheckField(EditorBinding &) { return true; }
    virtual void BeforeUpdateFields() {}
    virtual void AppendSQL() {}
    virtual void EditSQL() {}
    virtual void DeleteSQL() {}
    virtual void OpenFormQuery() {}
    virtual void SetFormElements() {}
    virtual bool CanDeleteRecord() { return true; }
    virtual void RefreshForm() {}
    virtual bool CheckAdditionalFields();
    virtual bool CheckAddFieldReadOnly(const QString &) { return false; }
    // A hyperlink row clicked open; windows with scripts of their own run
    // them here, the base ignores it.
    virtual void HyperlinkClick(const QString &) {}
    virtual void SetAdditionalFields(int ARecordID, const QString &AScriptEvent, const QString &ATable);
    virtual void ImportDataFromRecord() {}
    virtual QVariant ExternalScriptAction(const QString &, const QVariant &, const QVariant &, const QVariant &)
    {
        return {};
    }
    // The document shown, for scripts: the document and stage windows give their id.
    virtual int ScriptDocumentId() const { return 0; }
    virtual void FormActivation() { FormShowed = true; }
    virtual void AfterAppendCancelled() {}
    virtual void RecordAdded() {}
    virtual void RecordModified() {}
    virtual void RecordDeleted() {}
    virtual bool CanAnonymizeRecord() { return true; }
    // A derived window may refuse to close (e.g. files still in transfer).
    virtual bool CanClose() { return true; }
    // Whether OK has more to save than the row's columns (work that SaveFields
    // does elsewhere): without it, an OK that changed no column writes nothing.
    virtual bool HasOwnChanges() const { return false; }
    // Writes the row's changes inside OK's transaction (the base: one update
    // of the row, see RecordBuffer::post); false when the row's lock is not
    // the window's. A window whose changes its writer may not read back
    // writes them another way here.
    virtual bool PostRecord();
    // Additional fields: all filled, and written into the row.
    virtual bool CheckAddFieldsFilled(bool ACheckOnly);
    virtual void SaveAddFields(bool MakePost);

    // The user the window edits as: the signed-in user (the password window
    // at sign-in acts as the user signing in).
    virtual int EditingUserID() const { return m_ctx.userId(); }
    // Lets scripts see the grid "AddFields" as the window's additional
    // fields (a test run in a window whose table has none).
    void setAdditionalFieldsMode(bool on) { m_additionalFields = on; }
    // Declares "DB" editors on a page, in order.
    FormBuilder fields(QWidget *page) { return FormBuilder(page, m_bindings); }
    // Translates with the section "FormClass", then the window's own.
    void translateForm(const QString &section);
    FrameworkContext &context() const { return m_ctx; }
    // The window's own message boxes: caption = the window's caption.
    void warning(const QString &text) const;

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QPushButton *enterButton() const override { return OkButton; }

private:
    friend class FormClassScriptWindow;
    bool m_formEditable = true;      // FFormEditable
    bool m_additionalFields = false; // FAdditionalFields
    enum class SaveOutcome {
        Saved,
        BadValue,
        Refused, // SaveFields said no
        LockLost,
        Unchanged // nothing to write
    };
    SaveOutcome saveRow(EditorBinding **badValue);
    void ActivateForm();
    void selectPage(int step);
    bool pageSelectable(int index) const;
    void FormCloseQuery();
    // Section labels (tag 999 or -999) get a line below them.
    void underlineSectionLabels();
    bool UpdateFields(EditorBinding **badValue);
    void SubmitDataAudits();
    void LogRecordView();
    bool insertNewRow();
    bool lockOnOpen();
    bool loggedModule() const;
    bool loggable(const EditorBinding &binding) const;
    int ordering(const EditorBinding &binding) const;
    bool isUniqueValueTaken(const EditorBinding &binding, const QString &value);
    void setSaveButtonsEnabled(bool enabled);
    // The first editor of the current page that can take the focus.
    QWidget *firstEditor() const;
    // The editors' values by column (additional fields in their stored form).
    QHash<QString, QVariant> editorValues() const;
    // Whether OK has a column to write: one whose value changed, unless it is
    // an editor's and the editor still shows what it showed when filled (its
    // value may differ from the row's only in form).
    bool rowChanged() const;
    void restoreAfterFailedSave();
    std::shared_ptr<const TableSchema> schema() const;

    FrameworkContext &m_ctx;
    int m_id = 0; // _id
    EditorBindings m_bindings;
    QHash<QString, QHash<QString, QString>> m_trackInfo; // _track_info
    QHash<QString, QVariant> m_shownValues; // the editors' values once filled
    bool m_closing = false;
    bool m_scriptRunning = false;
    std::optional<int> m_closeAfterScript; // a close asked for while the script ran
    bool m_shown = false;
    bool m_registered = false;
};

// Sign-out: rejects every open record window, innermost first. False when
// one refused to close (the sign-out then stops).
bool rejectRecordWindows(FrameworkContext &ctx);

} // namespace arvena::fw
