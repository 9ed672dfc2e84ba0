/*
 * Connects the script engine to the C++ bodies behind its functions, and converts values between
 * scripts, field editors and database reads. Registration wraps each body in a callback together
 * with a failure value, taken from the signature unless the family gives its own. When a script
 * calls it, the callback builds a HostCall over the engine's parameters, runs the body, and turns
 * an exception into a log line and that failure value. The callbacks share one ScriptHostContext
 * by reference, so they see the window and services as they are at the time of the call.
 */
#include "framework/scripthost/hostcontext.h"

#include "framework/core/frameworkcontext.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "platform/db/connection.h"
#include "platform/script/convert.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedfiles.h"

#include <QDebug>
#include <QSqlQuery>

namespace arvena::scripthost {

using script::Value;

const QSqlDatabase &ScriptHostContext::db() const
{
    return fw.db;
}

UserSession &ScriptHostContext::session() const
{
    return fw.session;
}

// Built anew on each call, so it carries the user id of that moment. Callers must test the
// optional before using it.
std::optional<StoredFiles> ScriptHostContext::storedFiles() const
{
    if (!keyProfiles)
        return std::nullopt;
    return StoredFiles(fw.db, *keyProfiles, fw.userId());
}

// An index past the end gives an empty value. It is static because a reference is returned, and a
// local one would be gone by the time the caller reads it.
const Value &HostCall::value(std::size_t i) const
{
    static const Value empty;
    return i < params.size() ? params[i] : empty;
}

QString HostCall::text(std::size_t i) const
{
    const Value &v = value(i);
    return v.isNull() || v.isEmpty() ? QString() : script::toText(v);
}

qint64 HostCall::integer(std::size_t i) const
{
    const Value &v = value(i);
    // Null and Empty are caught before the conversion; a missing argument takes this path too,
    // since value() gives an empty one for it.
    return v.isNull() || v.isEmpty() ? 0 : script::toInt64(v);
}

double HostCall::number(std::size_t i) const
{
    const Value &v = value(i);
    return v.isNull() || v.isEmpty() ? 0.0 : script::toDouble(v);
}

bool HostCall::boolean(std::size_t i) const
{
    const Value &v = value(i);
    return !v.isNull() && !v.isEmpty() && script::toBoolean(v);
}

void HostCall::set(std::size_t i, Value v)
{
    if (i < params.size())
        params[i] = std::move(v);
}

QString fieldColumn(const ScriptWindow *window, const QString &internalName)
{
    const fw::AddFieldsGrid *grid = window ? window->scriptGrid() : nullptr;
    if (!grid)
        return {};
    // Rows with id 0 or an empty parameter line are passed over. Only the name asked for is
    // trimmed, so " Amount " finds "amount"; with duplicates the first row wins.
    for (const fw::UserFieldDef &def : grid->fieldDefs())
        if (def.id != 0 && !def.paramsLine().isEmpty()
            && def.internalName.compare(internalName.trimmed(), Qt::CaseInsensitive) == 0)
            return def.fieldName;
    return {};
}

Value fieldValue(const fw::EditorBinding &binding)
{
    const QVariant v = binding.value();
    // A check box holds text, and only exactly "yes" is True. An unset one therefore reads as
    // False, never as Null.
    if (binding.kind() == fw::EditorKind::Check)
        return Value(v.toString() == QLatin1String("yes"));
    return v.isValid() ? Value::fromQVariant(v) : Value::null();
}

void setFieldValue(fw::EditorBinding &binding, const Value &v, bool nullClears)
{
    // Handled first, so the conversions below never meet Null or Empty.
    if (v.isNull() || v.isEmpty()) {
        if (nullClears)
            binding.setValue(binding.kind() == fw::EditorKind::Check ? QVariant(QStringLiteral("no")) : QVariant());
        return;
    }
    switch (binding.kind()) {
    case fw::EditorKind::Date:
    case fw::EditorKind::DateTime:
        // A zero date is how a script clears a date field.
        binding.setValue(script::toDouble(v) == 0 ? QVariant() : v.toQVariant());
        break;
    case fw::EditorKind::Check:
        // These spellings must match the one fieldValue compares with, or a ticked box would read
        // back as False.
        binding.setValue(script::toBoolean(v) ? QStringLiteral("yes") : QStringLiteral("no"));
        break;
    default:
        binding.setValue(v.toQVariant());
    }
}

QVariant queryValue(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    // A missing row and an SQL NULL both give a QVariant whose isNull() is true.
    return q.next() ? q.value(0) : QVariant();
}

namespace {

// The one callback of a family's function: the body, kept from raising into
// the script.
script::HostCallback serve(script::Engine &engine, ScriptHostContext &host, Value (*body)(HostCall &),
                           const Value &failure)
{
    // The failure value is captured by copy because callers pass temporaries; host and engine are
    // captured by reference and must outlive the callback.
    return [&host, &engine, body, failure](script::Object *, const QString &, const QString &name,
                                           script::Params &params) -> Value {
        HostCall call{host, engine, name, params};
        try {
            return body(call);
        } catch (const std::exception &e) {
            qWarning().noquote() << "script function" << name << "failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "script function" << name << "failed";
        }
        return failure;
    };
}

} // namespace

// What a function gives when its body fails: the default of its result type
// (0, empty text, False; Null for variants and dates), nothing for a procedure.
Value failureOf(const char *signature)
{
    const QString sig = QString::fromLatin1(signature);
    const qsizetype close = sig.lastIndexOf(QLatin1Char(')'));
    // Searching from the last bracket skips the colons of the parameter list: "function F(A:
    // String): Integer" yields "INTEGER" and so 0. Without brackets the search starts at the
    // beginning.
    const qsizetype colon = sig.indexOf(QLatin1Char(':'), close < 0 ? 0 : close);
    if (!sig.startsWith(QLatin1String("function")) || colon < 0)
        return {};
    const QString type = sig.mid(colon + 1).trimmed().toUpper();
    if (type == QLatin1String("INTEGER"))
        return Value(0);
    if (type == QLatin1String("EXTENDED"))
        return Value(0.0);
    if (type == QLatin1String("STRING"))
        return Value(QString());
    if (type == QLatin1String("BOOLEAN"))
        return Value(false);
    return Value::null();
}

bool addHostFunctions(script::Engine &engine, ScriptHostContext &host, std::span<const HostFunction> functions,
                      const std::optional<Value> &failure)
{
    // Stops at the first signature refused; those before it stay registered.
    for (const HostFunction &f : functions)
        if (!engine.addFunction(QString::fromLatin1(f.signature),
                                serve(engine, host, f.body, failure.value_or(failureOf(f.signature)))))
            return false;
    return true;
}

bool addHostMethods(script::Engine &engine, ScriptHostContext &host, const QString &className,
                    std::span<const HostFunction> methods)
{
    for (const HostFunction &f : methods)
        if (!engine.addMethod(className, QString::fromLatin1(f.signature),
                              serve(engine, host, f.body, failureOf(f.signature))))
            return false;
    return true;
}

} // namespace arvena::scripthost
