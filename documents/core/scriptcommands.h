#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace arvena::documents {

// What the commands of a running script change in the window it runs for;
// a window without such a part leaves the call alone.
class ScriptCommandWindow {
public:
    virtual ~ScriptCommandWindow() = default;
    virtual void refreshCustomers() {}
    virtual void refreshFiles() {}
    virtual void refreshCategories() {}
    // A command changed the planned path of the proceeding.
    virtual void refreshPath() {}
    // Hides a page or section by its key, then shows the first visible page.
    virtual void disableControl(const QString & /*key*/) {}
    virtual void setControlCaption(const QString & /*key*/, const QString & /*caption*/) {}
};

// One command of a script: the document the window shows and the script's
// arguments.
struct ScriptCommandCall {
    QSqlDatabase db;
    int documentId = 0;
    int userId = 0;
    bool documentAdded = false; // a new row, not yet confirmed
    QString event;              // the event of the run in progress
    QVariantList params;
    ScriptCommandWindow *window = nullptr;

    // Argument `i` as text, trimmed of blanks (Null gives "").
    QString name(int i) const;
    qint64 number(int i) const;
};

// The commands scripts send to a window (ExternalScriptAction), as a table
// of name → handler. The document window uses the shared set; the stage
// window takes the same set and adds its own commands.
class ScriptCommands {
public:
    using Handler = std::function<QVariant(const ScriptCommandCall &)>;

    // The commands of the document window, which the stage window shares.
    static const ScriptCommands &documentCommands();

    void add(const QString &name, Handler handler);
    bool contains(const QString &name) const;
    // The command's result (Null for a procedure); none when the set has no
    // such command. A statement or read that fails changes nothing and
    // gives 0.
    std::optional<QVariant> run(const QString &name, const ScriptCommandCall &call) const;

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace arvena::documents
