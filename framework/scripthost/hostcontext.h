#pragma once
#include "platform/script/engine.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <span>

namespace arvena {
class KeyProfiles;
class StoredFiles;
class UserSession;
} // namespace arvena

namespace arvena::fw {
class AddFieldsGrid;
class EditorBinding;
struct FrameworkContext;
} // namespace arvena::fw

namespace arvena::scripthost {

// The record window a script runs for, as the script functions reach it.
// The record window implements it; tests implement it with a bare grid.
class ScriptWindow {
public:
    virtual ~ScriptWindow() = default;

    // The additional-fields grid; null when the window shows no additional
    // fields (no grid, or FAdditionalFields off).
    virtual fw::AddFieldsGrid *scriptGrid() const = 0;
    virtual QString scriptTable() const = 0;
    virtual int scriptRecordId() const = 0;
    // The document the window shows when it is the document or the stage
    // window, else 0.
    virtual int scriptDocumentId() const { return 0; }
    // The window shows the document's own editors ("DB" + column): only the
    // document window.
    virtual bool showsDocumentEditors() const { return false; }
    // The current, unsaved value of the editor "DB" + column; none without
    // such an editor.
    virtual std::optional<QVariant> editorValue(const QString &) const { return std::nullopt; }
    // Sets that editor; false without one.
    virtual bool setEditorValue(const QString &, const QVariant &) { return false; }
    // ExternalScriptAction of the window.
    virtual QVariant scriptAction(const QString &action, const QVariant &param1, const QVariant &param2,
                                  const QVariant &param3) = 0;
};

// What every script function reaches: the client's services and the window
// the script runs for. The host keeps one; the functions registered with it
// refer to it, so it outlives them.
struct ScriptHostContext {
    explicit ScriptHostContext(fw::FrameworkContext &framework) : fw(framework) {}

    fw::FrameworkContext &fw;       // connection, session, open records
    ScriptWindow *window = nullptr; // set for the length of a run
    // The workstation's key profiles; without them stored files can be
    // neither read nor written and the file functions give their failure
    // values.
    std::shared_ptr<const KeyProfiles> keyProfiles;

    const QSqlDatabase &db() const;
    UserSession &session() const;
    // The stored-files service as the signed-in user; none without profiles.
    std::optional<StoredFiles> storedFiles() const;
};

// One call of a host function: its context and its arguments, already of
// their declared types. A `var` argument is returned by assigning to it.
struct HostCall {
    ScriptHostContext &host;
    script::Engine &engine;
    const QString &name; // upper case, as scripts call it
    script::Params &params;

    const script::Value &value(std::size_t i) const;
    QString text(std::size_t i) const; // Null and Empty give ""
    QString trimmed(std::size_t i) const { return text(i).trimmed(); }
    qint64 integer(std::size_t i) const; // Null gives 0
    double number(std::size_t i) const;
    bool boolean(std::size_t i) const;
    QVariant variant(std::size_t i) const { return value(i).toQVariant(); }
    void set(std::size_t i, script::Value v);
};

// The column of the window's additional field with that internal name
// (letter case ignored); empty when the window has no such field.
QString fieldColumn(const ScriptWindow *window, const QString &internalName);

// A field editor's value as its script variable holds it: check boxes as
// Boolean, an empty editor as Null.
script::Value fieldValue(const fw::EditorBinding &binding);
// A script's value into a field editor: a zero date clears a date editor;
// Null leaves the editor as it is unless `nullClears`.
void setFieldValue(fw::EditorBinding &binding, const script::Value &v, bool nullClears);

// The first column of the first row a read gives; an invalid QVariant when
// there is no row. Throws the connection layer's errors.
QVariant queryValue(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// One function of a family: its signature as scripts see it, and its body.
struct HostFunction {
    const char *signature;
    script::Value (*body)(HostCall &call);
};

// Registers a family. Every function of it is served by one callback that
// never lets an error into the script: a body that throws gives `failure`,
// by default its result type's default (0, empty text, False; Null for
// variants and dates). False, with the engine's error, when a signature does
// not register.
bool addHostFunctions(script::Engine &engine, ScriptHostContext &host, std::span<const HostFunction> functions,
                      const std::optional<script::Value> &failure = std::nullopt);
// The same for the methods of a class registered with the engine.
bool addHostMethods(script::Engine &engine, ScriptHostContext &host, const QString &className,
                    std::span<const HostFunction> methods);

// A family's registration function; the host calls every one of them.
using RegisterFamily = bool (*)(script::Engine &engine, ScriptHostContext &host);

} // namespace arvena::scripthost
