/*
 * Lets a host program register names, compile a script against them and run it, with failures
 * reported as false plus a stored error. Values of host variables and script globals share one
 * array: the host's slots come first and the script's follow. Registering anything discards the
 * compiled program, because its slots and resolved names depend on the host library; the next run
 * compiles again. Host values survive from run to run, while script globals are set afresh each
 * time. During a run, operations that would alter these tables are refused, so the running code
 * can keep a plain pointer to the array.
 */
#include "platform/script/engine.h"

#include "platform/script/compiler.h"
#include "platform/script/nodes.h"
#include "platform/script/stdlib.h"

#include <QScopeGuard>

namespace arvena::script {

namespace {

constexpr std::size_t kRunStackLimit = 2 * 1024 * 1024;

// Clears a flag when the scope ends, also by an error.
class RunningFlag {
public:
    // Expects the flag to be false on entry, which the check in guarded() ensures; the destructor
    // clears it and does not restore an earlier value.
    explicit RunningFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

Engine::Engine() : m_std(std::make_unique<Library>()), m_host(std::make_unique<Library>())
{
    // Filled once for the engine's lifetime; clear() empties only the host's names.
    installStandardLibrary(*m_std);
}

// Defined here, where Library and Program are complete types, as unique_ptr needs in order to
// delete them.
Engine::~Engine() = default;

// Common frame of the public operations: refuses to work during a run, clears the last error, and
// turns every exception into a stored error and false. When the passed function itself returns
// false, it has already stored its message through fail().
template <class F>
bool Engine::guarded(F &&f)
{
    if (m_running)
        return fail(QStringLiteral("Skrypt jest już wykonywany"));
    try {
        m_error = {};
        return f();
    } catch (const CompileError &e) {
        return fail(e.message(), e.position());
    } catch (const ScriptError &e) {
        return fail(e.message(), e.position());
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    } catch (...) {
        return fail(QStringLiteral("Nieznany błąd"));
    }
}

// Always returns false, so that callers can report and leave in one statement.
bool Engine::fail(const QString &message, Position pos)
{
    m_error = {message, pos};
    return false;
}

QString Engine::errorText() const
{
    if (m_error.position.line <= 0)
        return m_error.message;
    return m_error.message + QStringLiteral(" (") + m_error.position.text() + QLatin1Char(')');
}

bool Engine::clear()
{
    return guarded([&] {
        // Program, values and slot count go together: a program left behind would index slots that
        // no longer exist.
        m_program.reset();
        m_host->clear();
        m_globals.clear();
        m_hostSlots = 0;
        m_source.clear();
        return true;
    });
}

// Checks a new host name and makes room for it. On success the caller must add the entry at once,
// and for a variable also push its value.
bool Engine::registerName(const QString &name, QString &upper)
{
    const std::vector<Token> tokens = tokenize(name);
    // Using the script's own lexer ensures that a script can write the name. A lone identifier has
    // to come out as exactly two tokens, so names with extra words or signs are refused.
    if (tokens.size() != 2 || tokens.front().kind != Tok::Identifier)
        return fail(QStringLiteral("'%1' nie jest prawidłowym identyfikatorem").arg(name));
    upper = tokens.front().text;
    // Only host names are checked, so the host may reuse a standard name; its own then takes
    // precedence in compilation.
    if (m_host->contains(upper))
        return fail(QStringLiteral("Identyfikator zadeklarowany ponownie: '%1'").arg(name));
    // A new host name changes what scripts compile to.
    m_program.reset();
    // Cuts off the script's globals, so that the next value pushed gets index m_hostSlots.
    m_globals.resize(std::size_t(m_hostSlots));
    return true;
}

bool Engine::addConstant(const QString &name, const QString &typeName, const Value &value)
{
    return guarded([&] {
        TypeRef type;
        if (!resolveType(typeName, *m_host, *m_std, type))
            return fail(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(typeName));
        // Converted before the name is registered, so a value that does not fit leaves the
        // compiled program in place.
        Value v = convertTo(type, Value(value));
        QString upper;
        if (!registerName(name, upper))
            return false;
        m_host->constants.insert(upper, {type, std::move(v)});
        return true;
    });
}

bool Engine::addVariable(const QString &name, const QString &typeName, const Value &value)
{
    return addHostVariable(name, typeName, value, false);
}

bool Engine::addReadOnlyVariable(const QString &name, const QString &typeName, const Value &value)
{
    return addHostVariable(name, typeName, value, true);
}

bool Engine::addHostVariable(const QString &name, const QString &typeName, const Value &value, bool readOnly)
{
    return guarded([&] {
        TypeRef type;
        if (!resolveType(typeName, *m_host, *m_std, type))
            return fail(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(typeName));
        Value v = value.isEmpty() ? defaultValue(type) : convertTo(type, Value(value));
        QString upper;
        if (!registerName(name, upper))
            return false;
        // The slot number and the pushed value must stay in step: with two host variables present,
        // the new one gets slot 2 and its value lands in m_globals[2].
        m_host->variables.insert(upper, {type, m_hostSlots++, readOnly});
        m_globals.push_back(std::move(v));
        return true;
    });
}

bool Engine::addFunction(const QString &signature, HostCallback callback)
{
    return guarded([&] {
        auto c = std::make_shared<Callable>();
        c->sig = parseSignature(signature, *m_host, *m_std);
        c->host = std::move(callback);
        QString upper;
        if (!registerName(c->sig.name, upper))
            return false;
        m_host->functions.insert(upper, std::move(c));
        return true;
    });
}

bool Engine::addClass(const QString &name, const QString &ancestor)
{
    return guarded([&] {
        TypeRef base;
        // The ancestor must already be known, so classes have to be registered from the base
        // downwards.
        if (!resolveType(ancestor, *m_host, *m_std, base) || base.kind != TypeKind::Object)
            return fail(QStringLiteral("Niezadeklarowana klasa: '%1'").arg(ancestor));
        QString upper;
        if (!registerName(name, upper))
            return false;
        m_host->classes.insert(upper, std::make_shared<ClassInfo>(name, base.cls));
        return true;
    });
}

bool Engine::addMethod(const QString &className, const QString &signature, HostCallback callback)
{
    return guarded([&] {
        // Looks only among the host's classes; those of the standard library cannot be extended
        // this way.
        const auto cls = m_host->classes.value(className.toUpper());
        if (!cls)
            return fail(QStringLiteral("Niezadeklarowana klasa: '%1'").arg(className));
        Signature sig = parseSignature(signature, *m_host, *m_std);
        if (cls->findMethod(sig.upperName) || cls->findProperty(sig.upperName))
            return fail(QStringLiteral("Identyfikator zadeklarowany ponownie: '%1'").arg(sig.name));
        // No top-level name is added, so registerName() is not involved and the program has to be
        // discarded here.
        m_program.reset();
        cls->addMethod(std::move(sig)).host = std::move(callback);
        return true;
    });
}

bool Engine::addObject(const QString &name, const QString &className, const QVariant &hostData)
{
    return guarded([&] {
        TypeRef type;
        if (!resolveType(className, *m_host, *m_std, type) || type.kind != TypeKind::Object)
            return fail(QStringLiteral("Niezadeklarowana klasa: '%1'").arg(className));
        QString upper;
        if (!registerName(name, upper))
            return false;
        Value object(type.cls->create());
        object.object()->hostData = hostData;
        // Read-only applies to the variable: a script can use the object but not assign another
        // one to the name.
        m_host->variables.insert(upper, {type, m_hostSlots++, true});
        m_globals.push_back(std::move(object));
        return true;
    });
}

// Host names win over script globals, as in compilation. An unknown name gives Empty, the same as
// a variable holding Empty; hasVariable() tells them apart.
Value Engine::variable(const QString &name) const
{
    const QString upper = name.toUpper();
    if (auto v = m_host->variables.constFind(upper); v != m_host->variables.constEnd())
        return m_globals[std::size_t(v->slot)];
    if (m_program)
        if (auto g = m_program->globalNames.constFind(upper);
            g != m_program->globalNames.constEnd() && std::size_t(*g) < m_globals.size())
            return m_globals[std::size_t(*g)];
    return {};
}

bool Engine::hasVariable(const QString &name) const
{
    const QString upper = name.toUpper();
    return m_host->variables.contains(upper) || (m_program && m_program->globalNames.contains(upper));
}

// Does not go through guarded(), so a host callback can set variables during a run. That is sound
// for the array because the value is replaced in place and nothing is resized. The read-only mark
// binds scripts, not this call, and script globals cannot be set because each run resets them.
bool Engine::setVariable(const QString &name, const Value &value)
{
    const QString upper = name.toUpper();
    const auto v = m_host->variables.constFind(upper);
    if (v == m_host->variables.constEnd())
        return fail(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(name));
    try {
        m_globals[std::size_t(v->slot)] = convertTo(v->type, Value(value));
        return true;
    } catch (const ScriptError &e) {
        return fail(e.message());
    }
}

void Engine::setScript(const QString &source)
{
    // Dropping the program now would destroy the statements being executed, so the call is
    // ignored.
    if (m_running)
        return;
    m_source = source;
    m_program.reset();
}

bool Engine::compile()
{
    return guarded([&] {
        // Dropped first, so a failed compilation leaves no program and only the host's values.
        m_program.reset();
        m_globals.resize(std::size_t(m_hostSlots));
        m_program = compileProgram(m_source, *m_host, *m_std, m_hostSlots);
        m_globals.resize(std::size_t(m_hostSlots) + m_program->globalTypes.size());
        return true;
    });
}

void Engine::resetScriptGlobals()
{
    // Defaults go in first and declared initial values over them. With three host slots, the
    // script's first global is slot 3; slots in globalInits already include that offset.
    for (std::size_t i = 0; i < m_program->globalTypes.size(); ++i)
        m_globals[std::size_t(m_hostSlots) + i] = defaultValue(m_program->globalTypes[i]);
    for (const auto &[slot, value] : m_program->globalInits)
        m_globals[std::size_t(slot)] = value;
}

bool Engine::execute()
{
    // During a run the compile step is skipped and guarded() below reports the error. Otherwise a
    // missing program is compiled here, so the body can rely on having one.
    if (!m_running && !m_program && !compile())
        return false;
    return guarded([&] {
        resetScriptGlobals();
        RunningFlag running(m_running);
        Runtime rt;
        // Stays valid for the whole run because the operations that resize the array are refused
        // while the running flag is set.
        rt.globals = m_globals.data();
        rt.stepsLeft = m_stepBudget;
        // A limit of zero or less means no deadline.
        if (m_timeLimitMs > 0) {
            rt.hasDeadline = true;
            rt.deadline = Runtime::Clock::now() + std::chrono::milliseconds(m_timeLimitMs);
            m_deadline = rt.deadline;
        }
        // Clears the deadline on errors too, so that it never outlives its run.
        const auto over = qScopeGuard([this] { m_deadline.reset(); });
        rt.maxDepth = m_maxCallDepth;
        // Taken anew for each run, since execute() may be called from a different stack depth each
        // time.
        rt.stackBase = static_cast<const char *>(__builtin_frame_address(0));
        rt.stackLimit = kRunStackLimit;
        rt.maxTextLength = m_maxTextLength;
        execBlock(rt, m_program->main);
        return true;
    });
}

qint64 Engine::remainingTime() const
{
    // -1 means that there is nothing to wait for: no run, or a run without a time limit.
    if (!m_running || !m_deadline)
        return -1;
    // Rounded up: a host call that waits this long finds the limit passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Runtime::Clock::now());
    // A passed deadline gives 0; a negative count could be mistaken for the -1 above.
    return std::max<qint64>(left.count(), 0);
}

} // namespace arvena::script
