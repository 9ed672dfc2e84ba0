#pragma once
#include "platform/script/types.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace arvena::script {

struct Runtime;
struct Procedure;

// The parameter array a host callback receives; it may overwrite the
// elements of `var` parameters, which are then stored back into the script's
// variables.
using Params = std::vector<Value>;

// A host callback: the object the method was called on (nullptr for plain
// functions), its class name, the routine's name in upper case, the
// parameters; returns the function's result.
using HostCallback = std::function<Value(Object *self, const QString &className, const QString &name, Params &params)>;

// A routine of the engine's own library: arguments already converted to
// their declared types, `var` arguments written back after the call.
using NativeFn = Value (*)(Runtime &rt, Object *self, Value *args, int count);

// Something a script can call: a library routine, a host routine or a
// procedure of the script itself.
struct Callable {
    Signature sig;
    NativeFn native = nullptr;
    HostCallback host;
    const Procedure *script = nullptr;
    const ClassInfo *owner = nullptr;
};

struct Property {
    QString name;
    TypeRef type;
    bool indexed = false;
    Value (*get)(Object *self, const Value *index) = nullptr;
    void (*set)(Object *self, const Value *index, Value &&v) = nullptr; // nullptr: read-only
};

class ClassInfo : public std::enable_shared_from_this<ClassInfo> {
public:
    using Factory = Object *(*)(std::shared_ptr<const ClassInfo> cls);

    ClassInfo(QString name, std::shared_ptr<const ClassInfo> ancestor, Factory factory = nullptr);

    const QString &name() const { return m_name; }
    const QString &upperName() const { return m_upper; }
    const ClassInfo *ancestor() const { return m_ancestor.get(); }
    bool inheritsFrom(const ClassInfo &other) const;

    // Looks through the class and its ancestors.
    const Callable *findMethod(const QString &upper) const;
    const Property *findProperty(const QString &upper) const;
    const Property *defaultProperty() const;

    Callable &addMethod(Signature sig);
    void addProperty(Property p, bool isDefault = false);

    // A new instance (the class's own kind of object, or a plain one).
    Object *create() const;

private:
    QString m_name;
    QString m_upper;
    std::shared_ptr<const ClassInfo> m_ancestor;
    Factory m_factory;
    QHash<QString, std::shared_ptr<Callable>> m_methods;
    QHash<QString, Property> m_properties;
    QString m_defaultProperty;
};

// TObject and TStringList of the standard library.
std::shared_ptr<ClassInfo> makeObjectClass();
std::shared_ptr<ClassInfo> makeStringListClass(const std::shared_ptr<const ClassInfo> &objectClass);

} // namespace arvena::script
