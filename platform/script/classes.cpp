/*
 * Describes script classes at run time and builds the two built-in ones. A ClassInfo keeps its
 * methods and properties in tables keyed by upper-case name, and lookups climb from the class
 * through its ancestors, so the nearest definition wins. The built-in classes fill these tables
 * with native functions and captureless lambdas that work on the object passed to them. For
 * TStringList that object must be a StringList, which the class's factory makes sure create()
 * returns.
 */
#include "platform/script/classes.h"

#include "platform/script/convert.h"

namespace arvena::script {

// The upper-case name is taken from m_name, not from the moved parameter, so m_name has to stay
// declared before m_upper.
ClassInfo::ClassInfo(QString name, std::shared_ptr<const ClassInfo> ancestor, Factory factory)
    : m_name(std::move(name)), m_upper(m_name.toUpper()), m_ancestor(std::move(ancestor)), m_factory(factory)
{}

// Compares addresses, not names: a class inherits from itself, while two ClassInfo objects of the
// same name are unrelated.
bool ClassInfo::inheritsFrom(const ClassInfo &other) const
{
    for (const ClassInfo *c = this; c; c = c->ancestor())
        if (c == &other)
            return true;
    return false;
}

// The name must already be in upper case, since the keys are. Returns null when no class in the
// chain has the method.
const Callable *ClassInfo::findMethod(const QString &upper) const
{
    for (const ClassInfo *c = this; c; c = c->ancestor())
        if (auto it = c->m_methods.constFind(upper); it != c->m_methods.constEnd())
            return it->get();
    return nullptr;
}

// The pointer leads into the hash itself, and a later addProperty() may move the values. Methods
// are held through shared pointers, so theirs stay put when others are added.
const Property *ClassInfo::findProperty(const QString &upper) const
{
    for (const ClassInfo *c = this; c; c = c->ancestor())
        if (auto it = c->m_properties.constFind(upper); it != c->m_properties.constEnd())
            return &*it;
    return nullptr;
}

const Property *ClassInfo::defaultProperty() const
{
    for (const ClassInfo *c = this; c; c = c->ancestor())
        if (!c->m_defaultProperty.isEmpty())
            return c->findProperty(c->m_defaultProperty);
    return nullptr;
}

// The caller fills in sig.upperName beforehand and sets the implementation on the returned
// reference. A second method of the same name replaces the first.
Callable &ClassInfo::addMethod(Signature sig)
{
    auto c = std::make_shared<Callable>();
    c->sig = std::move(sig);
    c->owner = this;
    Callable &ref = *c;
    // The key is read through ref because c is moved in the same call; the Callable itself does
    // not move, so the reference stays valid.
    m_methods.insert(ref.sig.upperName, std::move(c));
    return ref;
}

void ClassInfo::addProperty(Property p, bool isDefault)
{
    // Taken before p is moved into the table.
    const QString upper = p.name.toUpper();
    if (isDefault)
        m_defaultProperty = upper;
    m_properties.insert(upper, std::move(p));
}

// The nearest factory decides the kind of object, but it receives this class: a descendant of
// TStringList without its own factory becomes a StringList that knows its real class.
// shared_from_this() requires the ClassInfo to be owned by a shared_ptr.
Object *ClassInfo::create() const
{
    for (const ClassInfo *c = this; c; c = c->ancestor())
        if (c->m_factory)
            return c->m_factory(shared_from_this());
    return new Object(shared_from_this());
}

namespace {

Signature method(const char *name, std::vector<Param> params, TypeKind result, bool isFunction)
{
    Signature s;
    s.name = QString::fromLatin1(name);
    s.upperName = s.name.toUpper();
    s.params = std::move(params);
    s.isFunction = isFunction;
    s.result.kind = result;
    return s;
}

Param param(const char *name, TypeKind kind)
{
    Param p;
    p.name = QString::fromLatin1(name);
    p.type.kind = kind;
    return p;
}

class StringList : public Object {
public:
    using Object::Object;
    QStringList items;
    QChar delimiter = QLatin1Char(',');
    QChar quote = QLatin1Char('"');
    bool strict = false;

protected:
    void releaseContents() override { items.clear(); }
};

// The cast is unchecked, so these functions may be registered only for classes whose objects are
// StringList.
StringList &list(Object *o)
{
    return *static_cast<StringList *>(o);
}

qsizetype listIndex(const StringList &l, const Value *index)
{
    // Checked as a 64-bit number before narrowing, so a huge index cannot wrap into range. In an
    // empty list even 0 is out of range.
    const qint64 i = toInt64(*index);
    if (i < 0 || i >= l.items.size())
        throw ScriptError(QStringLiteral("Indeks listy poza zakresem (%1)").arg(i));
    return qsizetype(i);
}

// Outside strict mode blanks and control characters count too, because setDelimitedText() would
// split an unquoted item there.
bool needsQuotes(const StringList &l, const QString &s)
{
    for (QChar c : s)
        if (c == l.quote || c == l.delimiter || (!l.strict && c.unicode() <= ' '))
            return true;
    return false;
}

QString delimitedText(const StringList &l)
{
    // A single empty item is written as two quotes; otherwise it would look the same as an empty
    // list.
    if (l.items.size() == 1 && l.items.first().isEmpty())
        return QString(2, l.quote);
    QString out;
    for (qsizetype i = 0; i < l.items.size(); ++i) {
        if (i > 0)
            out += l.delimiter;
        const QString &s = l.items.at(i);
        if (needsQuotes(l, s)) {
            QString q = s;
            // Quotes inside an item are doubled: the items a b, c"d and e become "a b","c""d",e.
            q.replace(l.quote, QString(2, l.quote));
            out += l.quote + q + l.quote;
        } else {
            out += s;
        }
    }
    return out;
}

// Outside strict mode blanks separate items as a delimiter does and are dropped around them: a "b
// c", gives a, b c and an empty item. In strict mode only the delimiter separates, so a b,c gives
// a b and c. A quoted item without a closing quote runs to the end of the text.
void setDelimitedText(StringList &l, const QString &text)
{
    l.items.clear();
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto blank = [&](qsizetype i) { return i < n && !l.strict && text.at(i).unicode() <= ' '; };
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == l.quote) {
            ++p;
            while (p < n) {
                if (text.at(p) == l.quote) {
                    // A doubled quote stands for one quote character and does not end the item.
                    if (p + 1 < n && text.at(p + 1) == l.quote) {
                        item += l.quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p) != l.delimiter && (l.strict || text.at(p).unicode() > ' '))
                ++p;
            item = text.mid(start, p - start);
        }
        l.items << item;
        while (blank(p))
            ++p;
        if (p < n && text.at(p) == l.delimiter) {
            // The loop ends at the end of the text, so the empty item after a trailing delimiter
            // has to be added here.
            if (p + 1 == n)
                l.items << QString();
            ++p;
            while (blank(p))
                ++p;
        }
    }
}

// The last line gets a line break as well, so one empty item gives a bare break and an empty list
// gives an empty string.
QString joinedText(const StringList &l)
{
    QString out;
    for (const QString &s : l.items)
        out += s + QLatin1String("\r\n");
    return out;
}

// CR, LF and the pair CR LF each end a line. A final break adds no empty item, so text from
// joinedText() gives the same list back, provided no item holds a line break itself.
void setJoinedText(StringList &l, const QString &text)
{
    l.items.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        l.items << text.mid(start, i - start);
        // Skips the LF of a pair, which would otherwise count as a second, empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        l.items << text.mid(start);
}

Value listAdd(Runtime &, Object *self, Value *args, int)
{
    list(self).items << toText(args[0]);
    // The result is the index of the new item, counted from 0.
    return Value(qint64(list(self).items.size() - 1));
}

// Ignores letter case and returns the first match, or -1 when there is none.
Value listIndexOf(Runtime &, Object *self, Value *args, int)
{
    const QString s = toText(args[0]);
    const QStringList &items = list(self).items;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).compare(s, Qt::CaseInsensitive) == 0)
            return Value(qint64(i));
    return Value(-1);
}

Value objectFree(Runtime &, Object *self, Value *, int)
{
    self->free();
    return {};
}

// The accessors are plain function pointers, so lambdas passed here cannot capture anything. A
// null setter makes the property read-only.
Property property(const char *name, TypeKind kind, Value (*get)(Object *, const Value *),
                  void (*set)(Object *, const Value *, Value &&), bool indexed = false)
{
    Property p;
    p.name = QString::fromLatin1(name);
    p.type.kind = kind;
    p.get = get;
    p.set = set;
    p.indexed = indexed;
    return p;
}

} // namespace

std::shared_ptr<ClassInfo> makeObjectClass()
{
    // With no ancestor, lookups end here; with no factory, create() makes a plain Object.
    auto cls = std::make_shared<ClassInfo>(QStringLiteral("TObject"), nullptr);
    cls->addMethod(method("Free", {}, TypeKind::Variant, false)).native = objectFree;
    return cls;
}

std::shared_ptr<ClassInfo> makeStringListClass(const std::shared_ptr<const ClassInfo> &objectClass)
{
    // Free is not registered again: findMethod() reaches it through objectClass.
    auto cls = std::make_shared<ClassInfo>(
        QStringLiteral("TStringList"), objectClass,
        [](std::shared_ptr<const ClassInfo> c) -> Object * { return new StringList(std::move(c)); });
    cls->addMethod(method("Add", {param("S", TypeKind::String)}, TypeKind::Integer, true)).native = listAdd;
    cls->addMethod(method("IndexOf", {param("S", TypeKind::String)}, TypeKind::Integer, true)).native = listIndexOf;
    cls->addProperty(property(
        "Count", TypeKind::Integer, [](Object *o, const Value *) { return Value(qint64(list(o).items.size())); },
        nullptr));
    // As the default property this is the one defaultProperty() returns. Writing replaces an
    // existing item only; an index equal to the count raises an error instead of appending.
    cls->addProperty(property(
                         "Strings", TypeKind::String,
                         [](Object *o, const Value *i) { return Value(list(o).items.at(listIndex(list(o), i))); },
                         [](Object *o, const Value *i, Value &&v) { list(o).items[listIndex(list(o), i)] = toText(v); },
                         true),
                     true);
    cls->addProperty(property(
        "Delimiter", TypeKind::Char, [](Object *o, const Value *) { return Value(QString(list(o).delimiter)); },
        [](Object *o, const Value *, Value &&v) { list(o).delimiter = v.isString() ? v.string().at(0) : QChar(); }));
    // Null counts as false and is tested before boolean() is called.
    cls->addProperty(property(
        "StrictDelimiter", TypeKind::Boolean, [](Object *o, const Value *) { return Value(list(o).strict); },
        [](Object *o, const Value *, Value &&v) { list(o).strict = !v.isNull() && v.boolean(); }));
    // Both directions use the delimiter and strictness in force at that moment, so a script must
    // set those before assigning the text. The quote character has no property and stays a double
    // quote.
    cls->addProperty(property(
        "DelimitedText", TypeKind::String, [](Object *o, const Value *) { return Value(delimitedText(list(o))); },
        [](Object *o, const Value *, Value &&v) { setDelimitedText(list(o), toText(v)); }));
    cls->addProperty(property(
        "Text", TypeKind::String, [](Object *o, const Value *) { return Value(joinedText(list(o))); },
        [](Object *o, const Value *, Value &&v) { setJoinedText(list(o), toText(v)); }));
    return cls;
}

} // namespace arvena::script
