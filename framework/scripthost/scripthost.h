#pragma once
#include "framework/scripthost/hostcontext.h"
#include "platform/script/engine.h"

#include <QString>

#include <vector>

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::scripthost {

// The moment a window raises an event: the system values of the run.
struct ScriptEvent {
    QString event;                     // sysEvent
    QString stage;                     // sysStage
    int stageMode = 0;                 // sysStageMode
    int stepId = 0;                    // sysProceedingStepId
    int actionId = 0;                  // sysActionId
    bool isProceeding = false;         // sysIsProceeding
    bool isEdited = false;             // sysIsEdited
    QString lastEditedFileName;        // sysLastEditedFileName
    QString lastEditedFileIdentifier;  // sysLastEditedFileIdentifier
    QString lastEditedRow;             // sysLastEditedRow
    QString lastEditedDatasetName;     // sysLastEditedDatasetName
    int lastEditedDatasetRecordId = 0; // sysLastEditedDatasetRecordId
};

// The client's one script engine with the catalogue of functions, run for
// whichever window raises an event. GUI thread only.
class ScriptHost {
public:
    explicit ScriptHost(fw::FrameworkContext &fw);
    ScriptHost(const ScriptHost &) = delete;
    ScriptHost &operator=(const ScriptHost &) = delete;

    // Runs `script` for the window: the window's additional fields become
    // variables, written back into the grid after the run. Returns what the
    // script left in ErrorMessage, or the compile error followed by its
    // position; empty without a script or while a script runs (an event
    // raised by a running script is dropped).
    QString run(ScriptWindow &window, const QString &script, const ScriptEvent &event);
    // The wall-clock limit of one run in milliseconds (the step budget
    // applies as well); the configuration may set another.
    void setTimeLimit(int ms) { m_engine.setTimeLimit(ms); }
    int timeLimit() const { return m_engine.timeLimit(); }
    // A run is under way, write-back included.
    bool isRunning() const { return m_running; }

    script::Engine &engine() { return m_engine; }
    ScriptHostContext &context() { return m_context; }
    // How many times a script was compiled: a run of the text and field set
    // compiled last reuses that program.
    int compileCount() const { return m_compileCount; }

private:
    bool registerCatalogue();
    bool registerNames();
    void setSystemValues(const ScriptEvent &event);

    script::Engine m_engine; // fsScript
    ScriptHostContext m_context;
    bool m_running = false;
    QString m_compiledKey;              // the script text and field set of the compiled program
    std::vector<bool> m_fieldsAccepted; // by field, whether it became a variable
    int m_compileCount = 0;
};

// The host of the context, made at its first use.
ScriptHost &scriptHostOf(fw::FrameworkContext &fw);

} // namespace arvena::scripthost
