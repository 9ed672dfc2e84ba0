/*
 * Runs a parsed script by walking its tree: expressions yield a Value, statements yield a Flow
 * that tells the enclosing block, loop or procedure whether to go on. Calls meet in invoke, which
 * sends script procedures to a frame of their own and passes other calls their arguments on a
 * shared stack. The Runtime holds the state all nodes share: argument stack, current frame, call
 * depth and limits. Errors travel as ScriptError, and scope objects put the stack and frame back
 * while they pass. Sub-expressions are evaluated before a pointer to their target is used, since
 * they may call procedures themselves.
 */
#include "platform/script/nodes.h"

#include <optional>

namespace arvena::script {

namespace {

// Restores the argument stack when a call ends, also by an error.
class ArgStackMark {
public:
    explicit ArgStackMark(Runtime &rt) : m_rt(rt), m_size(rt.argStack.size()) {}
    // Drops whatever lies above the mark, so nested calls must end in reverse order of their
    // start, as C++ scopes do.
    ~ArgStackMark() { m_rt.argStack.resize(m_size); }
    std::size_t base() const { return m_size; }

private:
    Runtime &m_rt;
    std::size_t m_size;
};

// Enters a script procedure's frame and leaves it again, also by an error.
class FrameScope {
public:
    // Saves the caller's frame and switches to the new one. The depth is not raised here:
    // callScript sets it just before, and the destructor takes it back.
    FrameScope(Runtime &rt, Value *frame, Value **refs) : m_rt(rt), m_frame(rt.frame), m_refs(rt.refs)
    {
        rt.frame = frame;
        rt.refs = refs;
    }
    ~FrameScope()
    {
        m_rt.frame = m_frame;
        m_rt.refs = m_refs;
        --m_rt.depth;
    }

private:
    Runtime &m_rt;
    Value *m_frame;
    Value **m_refs;
};

[[noreturn]] void tooMany()
{
    throw ScriptError(QStringLiteral("Za dużo parametrów"));
}

[[noreturn]] void notEnough()
{
    throw ScriptError(QStringLiteral("Za mało parametrów"));
}

// Evaluates the arguments onto the argument stack, converted to their
// parameters' types, defaults filled in, an open array flattened; returns how
// many values were pushed.
int pushArguments(Runtime &rt, const Signature &sig, const std::vector<ExprPtr> &args)
{
    const std::size_t n = sig.params.size();
    if (args.size() > n)
        tooMany();
    for (std::size_t i = 0; i < n; ++i) {
        const Param &p = sig.params[i];
        // The items of a bracketed list are pushed one by one and unconverted, so [1, 2] adds two
        // values and the count can exceed the number of parameters. An argument of another form is
        // pushed as a single value, and a left-out one adds nothing.
        if (p.type.kind == TypeKind::OpenArray) {
            const auto *array = i < args.size() ? dynamic_cast<const ArrayExpr *>(args[i].get()) : nullptr;
            if (array)
                for (const ExprPtr &item : array->items)
                    rt.argStack.push_back(item->eval(rt));
            else if (i < args.size())
                rt.argStack.push_back(args[i]->eval(rt));
            continue;
        }
        if (i < args.size())
            rt.argStack.push_back(convertTo(p.type, args[i]->eval(rt)));
        else if (p.hasDefault)
            rt.argStack.push_back(p.defaultValue);
        else
            notEnough();
    }
    // This is the stack's size, an end index that includes the values of outer calls; invoke
    // subtracts its mark to get the count. With 5 values below and 2 pushed it is 7.
    return int(rt.argStack.size());
}

// Copies changed by-reference values back into the caller's variables after a native or host call.
// values[i] is taken for parameter i, which holds as long as no open array before it has pushed
// more or fewer than one value. Arguments that cannot be assigned to are passed over without an
// error.
void writeBack(Runtime &rt, const Signature &sig, const std::vector<ExprPtr> &args, Value *values)
{
    const std::size_t n = std::min(sig.params.size(), args.size());
    for (std::size_t i = 0; i < n; ++i)
        if (sig.params[i].byRef && args[i]->isAssignable())
            args[i]->assign(rt, std::move(values[i]));
}

// Moves the arguments into a Params list for the host function and moves them back afterwards, so
// that writeBack sees what the host changed. The owner's name is empty for a callable without an
// owner.
Value callHost(const Callable &c, Object *self, Value *args, int count)
{
    Params params(std::make_move_iterator(args), std::make_move_iterator(args + count));
    Value result;
    try {
        result = c.host(self, c.owner ? c.owner->name() : QString(), c.sig.upperName, params);
    } catch (const ScriptError &) {
        throw;
    } catch (const std::exception &e) {
        // Other C++ exceptions are turned into ScriptError, the type that the script's own try
        // statements catch.
        throw ScriptError(QString::fromUtf8(e.what()));
    } catch (...) {
        throw ScriptError(QStringLiteral("Wyjątek zewnętrzny"));
    }
    for (int i = 0; i < count && std::size_t(i) < params.size(); ++i)
        args[i] = std::move(params[std::size_t(i)]);
    return result;
}

// Runs a script procedure in the pooled frame of the next depth. By-value arguments are evaluated
// first, then locals are reset, parameters placed and references bound, and only then does the
// frame become current. Until that point names in the arguments still resolve in the caller's
// frame.
Value callScript(Runtime &rt, const Procedure &proc, const std::vector<ExprPtr> &args)
{
    rt.checkStack();
    const Signature &sig = proc.sig;
    if (args.size() > sig.params.size())
        tooMany();
    // The pools are indexed by depth and grow on demand: entering depth 3 with three entries
    // enlarges them to four. Entries stay for later calls.
    const int depth = rt.depth + 1;
    if (std::size_t(depth) >= rt.framePool.size()) {
        rt.framePool.resize(std::size_t(depth) + 1);
        rt.refPool.resize(std::size_t(depth) + 1);
    }
    std::vector<Value> &frame = rt.framePool[std::size_t(depth)];
    std::vector<Value *> &refs = rt.refPool[std::size_t(depth)];
    {
        // Values first (they may call procedures at this same depth), then
        // the frame is filled.
        ArgStackMark mark(rt);
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            const Param &p = sig.params[i];
            if (p.byRef)
                continue;
            if (i < args.size())
                rt.argStack.push_back(args[i]->eval(rt));
            else if (p.hasDefault)
                rt.argStack.push_back(p.defaultValue);
            else
                notEnough();
        }
        frame.resize(proc.localTypes.size());
        // The frame may hold values from an earlier call at this depth, so each local starts again
        // from its type's default.
        for (std::size_t i = 0; i < proc.localTypes.size(); ++i)
            frame[i] = defaultValue(proc.localTypes[i]);
        refs.resize(std::size_t(proc.refCount));
        // Walks only the by-value arguments, in the order they were pushed. For parameters (a; var
        // b; c) the stack holds a and c, and b does not move this index.
        std::size_t next = mark.base();
        for (std::size_t i = 0; i < sig.params.size(); ++i) {
            const Param &p = sig.params[i];
            const std::size_t slot = std::size_t(proc.paramSlot[i]);
            if (!p.byRef) {
                frame[slot] = convertTo(p.type, std::move(rt.argStack[next++]));
                continue;
            }
            if (i >= args.size())
                notEnough();
            // A by-reference parameter works directly on the caller's storage, so the argument
            // must have an address. This is why script calls need no writeBack.
            Value *target = args[i]->address(rt);
            if (!target)
                throw ScriptError(QStringLiteral("Wymagana zmienna"));
            refs[slot] = target;
        }
    }
    // Set directly before the FrameScope, whose destructor lowers it again; an error thrown
    // between the two would leave the depth too high.
    rt.depth = depth;
    FrameScope scope(rt, frame.data(), refs.data());
    // The returned Flow is dropped, so an Exit inside the body ends this procedure and not its
    // caller.
    proc.body->exec(rt);
    // A negative slot marks a procedure without a result, which yields an empty Value.
    return proc.resultSlot >= 0 ? std::move(frame[std::size_t(proc.resultSlot)]) : Value();
}

Object *requireObject(const Value &v)
{
    if (!v.isObject())
        throw ScriptError(QStringLiteral("Oczekiwano obiektu, a znaleziono %1").arg(Value::typeName(v.type())));
    // Must come before the isFreed test, which uses the pointer.
    if (!v.object())
        throw ScriptError(QStringLiteral("Odwołanie do pustego obiektu (nil)"));
    if (v.object()->isFreed())
        throw ScriptError(QStringLiteral("Obiekt klasy %1 został już zwolniony").arg(v.object()->classInfo().name()));
    return v.object();
}

QChar charValue(const Value &v)
{
    const QString t = toText(v);
    if (t.size() != 1)
        conversionError(v, "Char");
    return t.at(0);
}

qsizetype textIndex(const Value &index, qsizetype length)
{
    // Script indexes start at 1: in a text of length 3, index 1 gives 0, 3 gives 2, while 0 and 4
    // are errors. An empty text has no valid index.
    const qint64 i = toInt64(index);
    if (i < 1 || i > length)
        throw ScriptError(QStringLiteral("Indeks znaku poza zakresem (%1)").arg(i));
    return qsizetype(i - 1);
}

const Property &defaultPropertyOf(const Object &obj)
{
    const Property *p = obj.classInfo().defaultProperty();
    if (!p)
        throw ScriptError(QStringLiteral("Klasa %1 nie ma właściwości domyślnej").arg(obj.classInfo().name()));
    return *p;
}

} // namespace

// The general way to assign, for nodes that have an address; the value takes on the node's
// declared type. Index and member expressions override it, since a property is written through its
// setter.
void Expr::assign(Runtime &rt, Value &&v) const
{
    Value *p = address(rt);
    if (!p)
        throw ScriptError(QStringLiteral("Lewej stronie nie można przypisać wartości"));
    *p = convertTo(type, std::move(v));
}

// The common entry for calls. Script procedures take the unevaluated arguments and handle them
// alone; native and host functions get converted values on the argument stack, and their
// by-reference changes are copied back afterwards.
Value invoke(Runtime &rt, const Callable &c, Object *self, const std::vector<ExprPtr> &args)
{
    rt.step();
    if (c.script)
        return callScript(rt, *c.script, args);
    ArgStackMark mark(rt);
    const int end = pushArguments(rt, c.sig, args);
    // Taken only after the last argument is pushed, because pushing can move the stack's storage.
    Value *values = rt.argStack.data() + mark.base();
    const int count = end - int(mark.base());
    Value result = c.native ? c.native(rt, self, values, count) : callHost(c, self, values, count);
    if (!c.native)
        rt.checkClock(); // a host call may have blocked past the time limit
    rt.checkText(result);
    // The callee may have changed its arguments, so their texts are checked too before they reach
    // the caller's variables.
    for (int i = 0; i < count; ++i)
        rt.checkText(values[i]);
    writeBack(rt, c.sig, args, values);
    if (!c.sig.isFunction)
        return {};
    return convertTo(c.sig.result, std::move(result));
}

Flow execStatement(Runtime &rt, const Stmt *s)
{
    if (!s)
        return Flow::Normal;
    // The position is set only when none is present, so the innermost statement that saw the error
    // names the place and outer statements leave it as it is. A null statement, such as an absent
    // else part, does nothing.
    try {
        return s->exec(rt);
    } catch (ScriptError &e) {
        if (!e.hasPosition())
            e.setPosition(s->pos);
        throw;
    }
}

Flow execBlock(Runtime &rt, const std::vector<StmtPtr> &statements)
{
    for (const StmtPtr &s : statements) {
        rt.step();
        const Flow f = execStatement(rt, s.get());
        // Break, Exit and the like skip the rest of the block and go up to the loop or procedure
        // that handles them.
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

bool isTrue(const Value &v)
{
    return v.type() == ValueType::Boolean ? v.boolean() : toBoolean(v);
}

Value BinaryExpr::eval(Runtime &rt) const
{
    const Value a = left->eval(rt);
    const Value b = right->eval(rt);
    // The operands are evaluated before this, so just the operation itself runs under this node's
    // position.
    return locate(pos, [&] { return fn(a, b); });
}

Value AddExpr::eval(Runtime &rt) const
{
    Value a = left->eval(rt);
    const Value b = right->eval(rt);
    if (a.isInteger() && b.isInteger()) {
        qint64 r;
        // On overflow, as with 9223372036854775807 + 1, r is not used and the sum is left to opAdd
        // below.
        if (!__builtin_add_overflow(a.integer(), b.integer(), &r))
            return Value(r);
    } else if (a.isString() && b.isString()) {
        a.string().append(b.string());
        rt.checkText(a);
        return a;
    }
    return locate(pos, [&] { return Value(rt.checkText(opAdd(a, b))); });
}

Value CompareExpr::eval(Runtime &rt) const
{
    const Value a = left->eval(rt);
    const Value b = right->eval(rt);
    return locate(pos, [&] { return compare(a, b); });
}

Value CompareExpr::compare(const Value &a, const Value &b) const
{
    if (op == Compare::Eq)
        return Value(equalValues(a, b));
    if (op == Compare::Ne)
        return Value(!equalValues(a, b));
    // Equality is settled above with equalValues; the ordering operators need only the sign of
    // this result. The default branch is greater-or-equal.
    const int c = compareValues(a, b);
    switch (op) {
    case Compare::Lt:
        return Value(c < 0);
    case Compare::Le:
        return Value(c <= 0);
    case Compare::Gt:
        return Value(c > 0);
    default:
        return Value(c >= 0);
    }
}

Value ShortCircuitExpr::eval(Runtime &rt) const
{
    const Value a = left->eval(rt);
    // True settles an "or" and False settles an "and", so the right side is not evaluated then. A
    // left side that is not Boolean needs both operands.
    if (a.type() == ValueType::Boolean && a.boolean() == isOr)
        return a;
    const Value b = right->eval(rt);
    return locate(pos, [&] { return isOr ? opOr(a, b) : opAnd(a, b); });
}

Value InExpr::eval(Runtime &rt) const
{
    const Value v = value->eval(rt);
    // Null is in no set, and no element is evaluated for it.
    if (v.isNull())
        return Value(false);
    for (const SetElement &e : elements) {
        const Value low = e.low->eval(rt);
        if (!e.high) {
            if (equalValues(v, low))
                return Value(true);
            continue;
        }
        const Value high = e.high->eval(rt);
        // Both ends belong to the range: 5 is in [1..5], while [5..1] contains nothing. A hit ends
        // the search, so later elements are not evaluated.
        if (compareValues(v, low) >= 0 && compareValues(v, high) <= 0)
            return Value(true);
    }
    return Value(false);
}

Value ArrayExpr::eval(Runtime &) const
{
    // A bracketed list has no value of its own. pushArguments reads its items directly for an open
    // array parameter and does not come here.
    throw ScriptError(QStringLiteral("Tablica może być tylko argumentem typu tablica otwarta"));
}

Value IndexExpr::eval(Runtime &rt) const
{
    const Value b = base->eval(rt);
    const Value i = index->eval(rt);
    return locate(pos, [&] { return element(b, i); });
}

Value IndexExpr::element(const Value &b, const Value &i) const
{
    if (b.isString())
        return Value(QString(b.string().at(textIndex(i, b.string().size()))));
    if (b.isObject()) {
        Object *obj = requireObject(b);
        return defaultPropertyOf(*obj).get(obj, &i);
    }
    throw ScriptError(QStringLiteral("Wymagany typ tablicowy"));
}

void IndexExpr::assign(Runtime &rt, Value &&v) const
{
    // A variable that does not hold an object is changed in place, character by character;
    // anything else goes through the object's default property further down.
    if (Value *text = base->address(rt); text && !text->isObject()) {
        const Value i = index->eval(rt);
        if (!text->isString())
            *text = Value(toText(*text));
        // The new character and the index are both checked before the write, so an error in either
        // leaves the characters as they were.
        const QChar c = charValue(v);
        const qsizetype at = textIndex(i, text->string().size());
        text->string()[at] = c;
        return;
    }
    const Value b = base->eval(rt);
    Object *obj = requireObject(b);
    const Property &p = defaultPropertyOf(*obj);
    if (!p.set)
        throw ScriptError(QStringLiteral("Właściwość jest tylko do odczytu"));
    const Value i = index->eval(rt);
    p.set(obj, &i, convertTo(p.type, std::move(v)));
}

// Finds the name in the object's class and keeps the result in the node, so that a loop over
// objects of one class searches once. A property hides a method of the same name.
void MemberExpr::lookup(const ClassInfo &cls) const
{
    if (m_cachedClass == &cls)
        return;
    m_cachedProperty = cls.findProperty(name);
    m_cachedMethod = m_cachedProperty ? nullptr : cls.findMethod(name);
    if (!m_cachedProperty && !m_cachedMethod)
        throw ScriptError(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(name));
    m_cachedClass = &cls;
}

// The caller supplies the holder, so the value that the returned pointer came from lives on after
// this method returns.
Object *MemberExpr::target(Runtime &rt, Value &holder) const
{
    holder = base->eval(rt);
    return requireObject(holder);
}

Value MemberExpr::eval(Runtime &rt) const
{
    Value holder = base->eval(rt);
    return locate(pos, [&] { return call(rt, holder); });
}

Value MemberExpr::call(Runtime &rt, const Value &holder) const
{
    // Free is harmless on nil and on a freed object, as the language has it.
    if (name == QLatin1String("FREE") && holder.isObject() && (!holder.object() || holder.object()->isFreed()))
        return {};
    Object *obj = requireObject(holder);
    lookup(obj->classInfo());
    // The base has been evaluated once by now, and that same object is passed as self. A method's
    // arguments are evaluated in invoke.
    if (m_cachedMethod)
        return invoke(rt, *m_cachedMethod, obj, args);
    if (!args.empty())
        throw ScriptError(QStringLiteral("'%1' jest właściwością, a nie metodą").arg(name));
    if (m_cachedProperty->indexed) {
        if (index.size() != 1)
            throw ScriptError(QStringLiteral("Właściwość %1 wymaga indeksu").arg(m_cachedProperty->name));
        const Value i = index.front()->eval(rt);
        return m_cachedProperty->get(obj, &i);
    }
    return rt.checkText(m_cachedProperty->get(obj, nullptr));
}

void MemberExpr::assign(Runtime &rt, Value &&v) const
{
    Value holder;
    Object *obj = target(rt, holder);
    lookup(obj->classInfo());
    if (!m_cachedProperty)
        throw ScriptError(QStringLiteral("Lewej stronie nie można przypisać wartości"));
    if (!m_cachedProperty->set)
        throw ScriptError(QStringLiteral("Właściwość %1 jest tylko do odczytu").arg(m_cachedProperty->name));
    // Stays empty for a plain property, whose setter gets a null index pointer instead.
    Value i;
    if (m_cachedProperty->indexed) {
        if (index.size() != 1)
            throw ScriptError(QStringLiteral("Właściwość %1 wymaga indeksu").arg(m_cachedProperty->name));
        i = index.front()->eval(rt);
    }
    m_cachedProperty->set(obj, m_cachedProperty->indexed ? &i : nullptr,
                          convertTo(m_cachedProperty->type, std::move(v)));
}

Flow AssignStmt::exec(Runtime &rt) const
{
    // The value is evaluated before the target is resolved, so side effects on the right come
    // first.
    target->assign(rt, value->eval(rt));
    return Flow::Normal;
}

Flow AppendStmt::exec(Runtime &rt) const
{
    Value x = value->eval(rt);
    // Fetched after the value is evaluated, because a call in that expression may change where
    // variables are stored. The target must have an address, as the pointer is used untested.
    Value *v = target->address(rt);
    if (v->isString() && x.isString()) {
        // Extends the variable's own text, which spares a copy of it each time a loop builds up a
        // long string.
        v->string().append(x.string());
        rt.checkText(*v);
        return Flow::Normal;
    }
    *v = convertTo(target->type, opAdd(*v, x));
    rt.checkText(*v);
    return Flow::Normal;
}

Flow IfStmt::exec(Runtime &rt) const
{
    if (isTrue(condition->eval(rt)))
        return execStatement(rt, thenPart.get());
    return execStatement(rt, elsePart.get());
}

namespace {
// The flow after one pass of a loop body: true when the loop ends.
bool loopEnds(Flow f, Flow &result)
{
    // Break ends here and leaves result at Normal, so the code after the loop goes on. Exit is
    // handed up to leave the procedure. Other flows, Continue among them, lead to the next pass.
    if (f == Flow::Break)
        return true;
    if (f == Flow::Exit) {
        result = Flow::Exit;
        return true;
    }
    return false;
}
} // namespace

Flow WhileStmt::exec(Runtime &rt) const
{
    Flow result = Flow::Normal;
    while (isTrue(condition->eval(rt))) {
        // Counted per pass, so that a loop with an empty body also uses up steps.
        rt.step();
        if (loopEnds(execStatement(rt, body.get()), result))
            break;
    }
    return result;
}

Flow RepeatStmt::exec(Runtime &rt) const
{
    Flow result = Flow::Normal;
    do {
        rt.step();
        if (loopEnds(execBlock(rt, body), result))
            break;
    } while (!isTrue(condition->eval(rt)));
    return result;
}

Flow ForStmt::exec(Runtime &rt) const
{
    const qint64 first = toInt64(from->eval(rt));
    const qint64 last = toInt64(to->eval(rt));
    Flow result = Flow::Normal;
    // An empty range such as 3 to 1 returns before the loop variable is touched.
    if (down ? first < last : first > last)
        return result;
    // These kinds can hold the counter directly; for others each value is converted to the
    // variable's type.
    const bool plain = variable->type.kind == TypeKind::Integer || variable->type.kind == TypeKind::Int64
                       || variable->type.kind == TypeKind::Variant;
    // The counter is separate from the script's variable, so an assignment to that variable in the
    // body does not change the number of passes.
    for (qint64 i = first;; down ? --i : ++i) {
        Value *v = variable->address(rt);
        *v = plain ? Value(i) : convertTo(variable->type, Value(i));
        rt.step();
        if (loopEnds(execStatement(rt, body.get()), result))
            break;
        // Tested before the counter moves, because a bound at the end of the 64-bit range would
        // otherwise overflow it. After a full run from 1 to 3 the variable still holds 3, unless
        // the body changed it.
        if (i == last)
            break;
    }
    return result;
}

Flow CaseStmt::exec(Runtime &rt) const
{
    const Value v = selector->eval(rt);
    for (const CaseBranch &b : branches)
        for (const CaseLabel &l : b.labels) {
            // Labels are tried in source order and the first match wins, so an overlapping later
            // branch is not reached. Ranges include both ends.
            const bool hit =
                l.range ? compareValues(v, l.low) >= 0 && compareValues(v, l.high) <= 0 : equalValues(v, l.low);
            if (hit)
                return execStatement(rt, b.body.get());
        }
    return execStatement(rt, elsePart.get());
}

Flow TryExceptStmt::exec(Runtime &rt) const
{
    const std::size_t args = rt.argStack.size();
    try {
        return execBlock(rt, body);
    } catch (const ScriptError &e) {
        // Fatal errors pass through, so a script cannot catch them and carry on.
        if (e.isFatal())
            throw;
    }
    // Removes values that the failed body left above the level noted at entry. The handler then
    // runs outside the try, so its own errors go to the next outer statement.
    rt.argStack.resize(args);
    return execBlock(rt, handler);
}

Flow TryFinallyStmt::exec(Runtime &rt) const
{
    const std::size_t args = rt.argStack.size();
    Flow f = Flow::Normal;
    std::optional<ScriptError> pending;
    try {
        f = execBlock(rt, body);
    } catch (const ScriptError &e) {
        if (e.isFatal())
            throw;
        // Kept aside so that the finally part runs first. That part also runs after a Break or
        // Exit in the body, but not after a fatal error.
        pending = e;
    }
    if (pending)
        rt.argStack.resize(args);
    const Flow g = execBlock(rt, finally);
    // A Break or Exit in the finally part wins over the body's flow and discards a pending error.
    if (g != Flow::Normal)
        return g;
    if (pending)
        throw *pending;
    return f;
}

Flow FlowStmt::exec(Runtime &rt) const
{
    // The result is stored in the current frame before the flow is returned, since callScript
    // reads that slot once the body has ended.
    if (value)
        rt.frame[resultSlot] = convertTo(resultType, value->eval(rt));
    return flow;
}

} // namespace arvena::script
