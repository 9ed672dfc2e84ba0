#pragma once
#include "platform/script/convert.h"
#include "platform/script/engine.h"

#include <QString>

namespace arvena::script::test {

// "Type:text" of a value, so that a table row can state both.
inline QString describe(const Value &v)
{
    switch (v.type()) {
    case ValueType::Empty:
        return QStringLiteral("Empty");
    case ValueType::Null:
        return QStringLiteral("Null");
    case ValueType::Object:
        return v.object() ? QStringLiteral("Object:") + v.object()->classInfo().name() : QStringLiteral("Object:nil");
    default:
        return Value::typeName(v.type()) + QLatin1Char(':') + toText(v);
    }
}

// Runs a script and returns "name=Type:text; ..." for the listed global
// variables, or "compile: <error>" / "runtime: <error>".
inline QString runAndDescribe(Engine &engine, const QString &script, const QStringList &variables)
{
    engine.setScript(script);
    if (!engine.compile())
        return QStringLiteral("compile: ") + engine.errorText();
    if (!engine.execute())
        return QStringLiteral("runtime: ") + engine.errorText();
    QStringList parts;
    for (const QString &name : variables)
        parts << name + QLatin1Char('=') + describe(engine.variable(name));
    return parts.join(QStringLiteral("; "));
}

} // namespace arvena::script::test
