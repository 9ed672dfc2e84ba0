#pragma once
#include "platform/script/classes.h"
#include "platform/script/types.h"
#include "platform/script/value.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace arvena::script {

struct Library;
struct Program;

// The interpreter of the Pascal script dialect, as the script host uses it:
// register constants, variables, functions, classes and objects; set the
// script; compile; execute; read the variables back. No C++ exception leaves
// this class: failures come back as false with error() describing them.
class Engine {
public:
    struct Error {
        QString message;
        Position position; // line 0 when the error has no place in the script
    };

    static constexpr qint64 kDefaultStepBudget = 100'000'000;
    static constexpr int kDefaultTimeLimitMs = 30'000;

    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Forgets every registration, the script and its variables; the standard
    // library stays. Refused (false) while a script runs.
    bool clear();

    // Registration. Names are case-insensitive and unique among the
    // registered names; they shadow the standard library. A script that
    // assigns a constant does not compile. `typeName` is a type of the
    // language ("String", "Integer", "TDateTime", "Variant", a class...).
    bool addConstant(const QString &name, const QString &typeName, const Value &value);
    bool addVariable(const QString &name, const QString &typeName, const Value &value = {});
    // A variable scripts may read but not assign (nor pass as a var
    // parameter); the host sets it with setVariable, also between runs of one
    // compiled script. Unlike a constant it is not folded into the program.
    bool addReadOnlyVariable(const QString &name, const QString &typeName, const Value &value = {});
    // `signature` as "function Name(A: String; var B: Integer; C: Boolean = False): Variant".
    bool addFunction(const QString &signature, HostCallback callback);
    bool addClass(const QString &name, const QString &ancestor);
    bool addMethod(const QString &className, const QString &signature, HostCallback callback);
    // A global object of a registered class, visible to scripts as a
    // read-only variable, so that it outlives every run of the script.
    bool addObject(const QString &name, const QString &className, const QVariant &hostData = {});

    // A variable's value (Empty for an unknown name); setting converts to the
    // variable's declared type and is allowed during a run (from a callback).
    Value variable(const QString &name) const;
    bool setVariable(const QString &name, const Value &value);
    bool hasVariable(const QString &name) const;

    void setScript(const QString &source);
    const QString &script() const { return m_source; }
    bool compile();
    // The script is compiled against the current registrations.
    bool isCompiled() const { return m_program != nullptr; }
    // Runs the compiled script (compiling first when needed). A run-time
    // error ends the run and is reported through error().
    bool execute();
    bool isRunning() const { return m_running; }

    const Error &error() const { return m_error; }
    // "message (line:column)", or the message alone.
    QString errorText() const;

    void setStepBudget(qint64 steps) { m_stepBudget = steps; }
    qint64 stepBudget() const { return m_stepBudget; }
    // Wall-clock limit of one run in milliseconds (0: none), next to the
    // step budget: a script stuck in slow calls ends all the same.
    void setTimeLimit(int ms) { m_timeLimitMs = std::max(ms, 0); }
    int timeLimit() const { return m_timeLimitMs; }
    // During a run with a time limit: the milliseconds left (0 once it has
    // passed), for host calls that wait; -1 otherwise.
    qint64 remainingTime() const;
    void setMaxCallDepth(int depth) { m_maxCallDepth = depth; }
    void setMaxTextLength(qsizetype length) { m_maxTextLength = length; }

private:
    bool fail(const QString &message, Position pos = {});
    bool registerName(const QString &name, QString &upper);
    bool addHostVariable(const QString &name, const QString &typeName, const Value &value, bool readOnly);
    template <class F>
    bool guarded(F &&f);
    void resetScriptGlobals();

    std::unique_ptr<Library> m_std;
    std::unique_ptr<Library> m_host;
    std::vector<Value> m_globals; // the host's variables, then the script's
    int m_hostSlots = 0;
    QString m_source;
    std::unique_ptr<Program> m_program;
    Error m_error;
    bool m_running = false;
    qint64 m_stepBudget = kDefaultStepBudget;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    std::optional<std::chrono::steady_clock::time_point> m_deadline; // of the run under way
    int m_maxCallDepth = 1000;
    qsizetype m_maxTextLength = 64 * 1024 * 1024;
};

} // namespace arvena::script
