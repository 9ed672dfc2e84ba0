#pragma once
#include "platform/script/value.h"

#include <QString>

#include <memory>
#include <vector>

namespace arvena::script {

// Declared types of variables, parameters and results. Every storage place
// holds a Value; the declared type decides the conversion on assignment.
enum class TypeKind : quint8 {
    Variant,
    Integer,
    Int64,
    Double,
    String,
    Char,
    Boolean,
    DateTime,
    Object,
    OpenArray
};

struct TypeRef {
    TypeKind kind = TypeKind::Variant;
    std::shared_ptr<const ClassInfo> cls; // for Object: the declared class, if known
};

// Resolves a type name ("Integer", "string", "TDateTime", ...); false when the
// name is no built-in type (the caller then tries class names).
bool builtinType(const QString &upperName, TypeKind &kind);

// The initial value of a variable of this type.
Value defaultValue(const TypeRef &type);

struct Position {
    int line = 0;
    int column = 0;
    QString text() const { return QString::number(line) + QLatin1Char(':') + QString::number(column); }
};

// A run-time error inside the engine. Fatal errors (step budget, stack
// exhaustion) cannot be caught by the script's try...except.
class ScriptError {
public:
    explicit ScriptError(QString message, bool fatal = false) : m_message(std::move(message)), m_fatal(fatal) {}
    const QString &message() const { return m_message; }
    bool isFatal() const { return m_fatal; }
    bool hasPosition() const { return m_position.line > 0; }
    const Position &position() const { return m_position; }
    void setPosition(Position p) { m_position = p; }

private:
    QString m_message;
    Position m_position;
    bool m_fatal;
};

struct Param {
    QString name;
    TypeRef type;
    bool byRef = false;
    bool hasDefault = false;
    Value defaultValue;
};

// The header of a function, procedure or method.
struct Signature {
    QString name;      // as written
    QString upperName; // as callbacks receive it
    bool isFunction = false;
    std::vector<Param> params;
    TypeRef result;
    int requiredCount() const
    {
        int n = 0;
        for (const Param &p : params)
            if (!p.hasDefault && p.type.kind != TypeKind::OpenArray)
                ++n;
        return n;
    }
};

} // namespace arvena::script
