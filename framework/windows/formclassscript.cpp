// The record window as scripts see it: the run of the document type's script
// on the window's events.
#include "framework/scripthost/scripthost.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "framework/windows/formclassform.h"

#include <QPointer>

namespace arvena::fw {

// The script's view of one record window for the length of one run. It holds only a reference, so
// the window must outlive it. It is a friend of TFormClassForm because scripts need the protected
// ScriptDocumentId and ExternalScriptAction and the private, writable bindings.
class FormClassScriptWindow : public scripthost::ScriptWindow {
public:
    explicit FormClassScriptWindow(TFormClassForm &form) : m_form(form) {}

    // Null unless the window is in additional-fields mode, even when it has a grid "AddFields";
    // setAdditionalFieldsMode switches this for a test run.
    AddFieldsGrid *scriptGrid() const override { return m_form.AdditionalFields() ? m_form.addFieldsGrid() : nullptr; }
    QString scriptTable() const override { return m_form._table; }
    int scriptRecordId() const override { return m_form.id(); }
    int scriptDocumentId() const override { return m_form.ScriptDocumentId(); }
    // A document id alone is not enough: a stage window gives one too, while its editors show a
    // row of another table.
    bool showsDocumentEditors() const override
    {
        return m_form.ScriptDocumentId() > 0
               && m_form._table.compare(QLatin1String("dokumenty"), Qt::CaseInsensitive) == 0;
    }
    // An empty optional means that the column has no editor; an editor left empty still gives a
    // value.
    std::optional<QVariant> editorValue(const QString &column) const override
    {
        const EditorBinding *b = m_form.bindings().find(column);
        return b ? std::optional<QVariant>(b->value()) : std::nullopt;
    }
    bool setEditorValue(const QString &column, const QVariant &value) override
    {
        // Taken from m_bindings directly, since bindings() is const and would not allow setValue.
        EditorBinding *b = m_form.m_bindings.find(column);
        if (!b)
            return false;
        b->setValue(value);
        return true;
    }
    QVariant scriptAction(const QString &action, const QVariant &p1, const QVariant &p2, const QVariant &p3) override
    {
        return m_form.ExternalScriptAction(action, p1, p2, p3);
    }

private:
    TFormClassForm &m_form;
};

QString TFormClassForm::AdditionalFieldsRunScript(const QString &AEvent, const QString &AStage, int AStageMode,
                                                  int AStepId, int AActionId, bool AIsProceeding, bool AIsEdited,
                                                  const QString &ALastEditedFileName,
                                                  const QString &ALastEditedFileIdentifier,
                                                  const QString &ALastEditedRow, const QString &ALastEditedDatasetName,
                                                  int ALastEditedDatasetRecordId)
{
    scripthost::ScriptHost &host = scripthost::scriptHostOf(m_ctx);
    // An event raised while a script is running ends here with an empty answer instead of starting
    // a nested run, and _event keeps the name of the outer event.
    if (DisableScript || host.isRunning() || AddFieldsScript.trimmed().isEmpty())
        return {};
    _event = AEvent;
    const scripthost::ScriptEvent event{AEvent,
                                        AStage,
                                        AStageMode,
                                        AStepId,
                                        AActionId,
                                        AIsProceeding,
                                        AIsEdited,
                                        ALastEditedFileName,
                                        ALastEditedFileIdentifier,
                                        ALastEditedRow,
                                        ALastEditedDatasetName,
                                        ALastEditedDatasetRecordId};
    FormClassScriptWindow window(*this);
    // While this is set, a request to close is kept in m_closeAfterScript, so the window is not
    // closed under the script that uses it.
    m_scriptRunning = true;
    const QString answer = host.run(window, AddFieldsScript, event);
    m_scriptRunning = false;
    // The exchange empties the request before done() runs, so it is carried out once, and the
    // running flag is already down. The answer is a local copy, so nothing of the window is read
    // after done().
    if (const std::optional<int> close = std::exchange(m_closeAfterScript, std::nullopt))
        done(*close);
    return answer;
}

} // namespace arvena::fw
