#pragma once
#include <QString>
#include <QVariant>

#include <memory>

namespace arvena::script {

class ClassInfo;

enum class ValueType : quint8 {
    Empty,
    Null,
    Boolean,
    Integer,
    Int64,
    Double,
    DateTime,
    String,
    Object
};

// An instance of a script class. Shared by reference counting (one engine, one
// thread); Free() releases what it owns and leaves a shell that reports
// itself freed, so a stale reference is an error instead of a crash.
class Object {
public:
    explicit Object(std::shared_ptr<const ClassInfo> cls) : m_class(std::move(cls)) {}
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    const ClassInfo &classInfo() const { return *m_class; }
    bool isFreed() const { return m_freed; }
    void free()
    {
        if (!m_freed) {
            m_freed = true;
            releaseContents();
        }
    }

    // What the host attached to a registered object (for example its service).
    QVariant hostData;

    void ref() { ++m_refs; }
    void deref()
    {
        if (--m_refs == 0)
            delete this;
    }

protected:
    virtual void releaseContents() {}

private:
    std::shared_ptr<const ClassInfo> m_class;
    int m_refs = 0;
    bool m_freed = false;
};

// The variant of the script language. Integer holds values in the 32-bit
// range, Int64 wider ones; TDateTime is a Double counted in days from
// 1899-12-30 and tagged so that it converts to text as a date.
class Value {
public:
    Value() noexcept : m_int(0) {}
    Value(bool b) noexcept : m_bool(b), m_type(ValueType::Boolean) {}
    Value(int i) noexcept : m_int(i), m_type(ValueType::Integer) {}
    Value(qint64 i) noexcept : m_int(i), m_type(fitsInt32(i) ? ValueType::Integer : ValueType::Int64) {}
    Value(double d) noexcept : m_double(d), m_type(ValueType::Double) {}
    Value(const QString &s) : m_string(s), m_type(ValueType::String) {}
    Value(QString &&s) noexcept : m_string(std::move(s)), m_type(ValueType::String) {}
    Value(const char *s) : m_string(QString::fromUtf8(s)), m_type(ValueType::String) {}
    Value(Object *o) noexcept : m_object(o), m_type(ValueType::Object)
    {
        if (o)
            o->ref();
    }
    Value(const Value &o) { copyFrom(o); }
    Value(Value &&o) noexcept { moveFrom(o); }
    ~Value() { destroy(); }
    Value &operator=(const Value &o)
    {
        if (this != &o) {
            if (m_type == ValueType::String && o.m_type == ValueType::String) {
                m_string = o.m_string;
                return *this;
            }
            destroy();
            copyFrom(o);
        }
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            destroy();
            moveFrom(o);
        }
        return *this;
    }

    static Value null()
    {
        Value v;
        v.m_type = ValueType::Null;
        return v;
    }
    static Value dateTime(double days)
    {
        Value v(days);
        v.m_type = ValueType::DateTime;
        return v;
    }
    static Value nil() { return Value(static_cast<Object *>(nullptr)); }
    static bool fitsInt32(qint64 i) { return i >= INT32_MIN && i <= INT32_MAX; }

    ValueType type() const { return m_type; }
    bool isEmpty() const { return m_type == ValueType::Empty; }
    bool isNull() const { return m_type == ValueType::Null; }
    bool isInteger() const { return m_type == ValueType::Integer || m_type == ValueType::Int64; }
    bool isFloat() const { return m_type == ValueType::Double || m_type == ValueType::DateTime; }
    bool isNumber() const { return isInteger() || isFloat(); }
    bool isString() const { return m_type == ValueType::String; }
    bool isObject() const { return m_type == ValueType::Object; }

    // Raw access: only for the matching type.
    bool boolean() const { return m_bool; }
    qint64 integer() const { return m_int; }
    double number() const { return isInteger() ? double(m_int) : m_double; }
    const QString &string() const { return m_string; }
    QString &string() { return m_string; }
    Object *object() const { return m_object; }

    // Exchange with the host's QVariant: Empty is an invalid QVariant, Null a
    // QVariant holding nullptr, TDateTime a local QDateTime.
    QVariant toQVariant() const;
    static Value fromQVariant(const QVariant &v);

    // Name of the type as run-time messages show it.
    static QString typeName(ValueType t);

private:
    void destroy() noexcept
    {
        if (m_type == ValueType::String)
            m_string.~QString();
        else if (m_type == ValueType::Object && m_object)
            m_object->deref();
        m_type = ValueType::Empty;
    }
    void copyFrom(const Value &o)
    {
        switch (o.m_type) {
        case ValueType::String:
            new (&m_string) QString(o.m_string);
            break;
        case ValueType::Object:
            m_object = o.m_object;
            if (m_object)
                m_object->ref();
            break;
        default:
            copyRaw(o);
        }
        m_type = o.m_type;
    }
    void moveFrom(Value &o) noexcept
    {
        if (o.m_type == ValueType::String) {
            new (&m_string) QString(std::move(o.m_string));
            o.m_string.~QString();
        } else {
            copyRaw(o);
        }
        m_type = o.m_type;
        o.m_type = ValueType::Empty;
    }
    void copyRaw(const Value &o) noexcept
    {
        switch (o.m_type) {
        case ValueType::Boolean:
            m_bool = o.m_bool;
            break;
        case ValueType::Double:
        case ValueType::DateTime:
            m_double = o.m_double;
            break;
        case ValueType::Object:
            m_object = o.m_object;
            break;
        default:
            m_int = o.m_int;
        }
    }

    union {
        bool m_bool;
        qint64 m_int;
        double m_double;
        Object *m_object;
        QString m_string;
    };
    ValueType m_type = ValueType::Empty;
};

} // namespace arvena::script
