/*
 * Declares the tree a script runs as: an expression returns a Value from eval, a statement returns
 * a Flow from exec, and both reach variables through slots in the shared Runtime. Nodes own their
 * children through unique pointers, so destroying the root frees the tree. Plain variables hand
 * out their storage through address, while elements and members offer only assign. Errors rise as
 * ScriptError and collect a position from locate on the way.
 */
#pragma once
#include "platform/script/convert.h"
#include "platform/script/runtime.h"

namespace arvena::script {

// Runs `f`; an error without a position gets `pos`, the innermost place.
template <class F>
Value locate(const Position &pos, F &&f)
{
    try {
        return f();
    } catch (ScriptError &e) {
        // An error raised at 3:7 keeps that place when an outer node at 3:1 catches it as well.
        if (!e.hasPosition())
            e.setPosition(pos);
        // The bare throw passes on the same object, so the position just set and the fatal flag
        // both survive.
        throw;
    }
}

// ---- expressions

struct ConstExpr : Expr {
    Value value;
    explicit ConstExpr(Value v) : value(std::move(v)) {}
    Value eval(Runtime &) const override { return value; }
    const Value *constant() const override { return &value; }
};

struct GlobalVarExpr : Expr {
    int slot;
    bool readOnly; // a host's read-only variable has no address for scripts
    GlobalVarExpr(int s, bool ro) : slot(s), readOnly(ro) {}
    Value eval(Runtime &rt) const override { return rt.globals[slot]; }
    Value *address(Runtime &rt) const override { return readOnly ? nullptr : &rt.globals[slot]; }
    // Expr::isAssignable falls back to this, so false also rules the variable out as an assignment
    // target.
    bool isAddressable() const override { return !readOnly; }
};

struct LocalVarExpr : Expr {
    int slot;
    explicit LocalVarExpr(int s) : slot(s) {}
    Value eval(Runtime &rt) const override { return rt.frame[slot]; }
    // The slot counts from rt.frame, the running procedure's locals, so one node serves every
    // depth of a recursion.
    Value *address(Runtime &rt) const override { return &rt.frame[slot]; }
    bool isAddressable() const override { return true; }
};

// A `var` parameter: refs holds pointers to the caller's variables, so a write through address
// changes the caller's value at once. The pointer must be set before the body runs, as eval
// dereferences it unchecked.
struct RefVarExpr : Expr {
    int index;
    explicit RefVarExpr(int i) : index(i) {}
    Value eval(Runtime &rt) const override { return *rt.refs[index]; }
    Value *address(Runtime &rt) const override { return rt.refs[index]; }
    bool isAddressable() const override { return true; }
};

using BinaryFn = Value (*)(const Value &, const Value &);

struct BinaryExpr : Expr {
    ExprPtr left, right;
    // Gets two finished values and no Runtime, so it cannot skip an operand; "and"/"or" that may
    // do so need ShortCircuitExpr.
    BinaryFn fn;
    BinaryExpr(ExprPtr l, ExprPtr r, BinaryFn f) : left(std::move(l)), right(std::move(r)), fn(f) {}
    Value eval(Runtime &rt) const override;
};

// "+" with the integer and text cases inline.
struct AddExpr : BinaryExpr {
    using BinaryExpr::BinaryExpr;
    Value eval(Runtime &rt) const override;
};

enum class Compare {
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};

struct CompareExpr : Expr {
    ExprPtr left, right;
    Compare op;
    CompareExpr(ExprPtr l, ExprPtr r, Compare o) : left(std::move(l)), right(std::move(r)), op(o) {}
    Value eval(Runtime &rt) const override;
    Value compare(const Value &a, const Value &b) const;
};

// "and"/"or" that skip the right operand once a Boolean left one decides.
struct ShortCircuitExpr : Expr {
    ExprPtr left, right;
    bool isOr;
    ShortCircuitExpr(ExprPtr l, ExprPtr r, bool o) : left(std::move(l)), right(std::move(r)), isOr(o) {}
    Value eval(Runtime &rt) const override;
};

struct UnaryExpr : Expr {
    ExprPtr operand;
    Value (*fn)(const Value &);
    UnaryExpr(ExprPtr e, Value (*f)(const Value &)) : operand(std::move(e)), fn(f) {}
    Value eval(Runtime &rt) const override
    {
        // Evaluated outside locate, so only an error from fn itself gets this operator's position.
        Value v = operand->eval(rt);
        return locate(pos, [&] { return fn(v); });
    }
};

struct SetElement {
    ExprPtr low, high; // high is null for a single value
};

struct InExpr : Expr {
    ExprPtr value;
    std::vector<SetElement> elements;
    Value eval(Runtime &rt) const override;
};

// "[a, b, ...]" passed to an open array parameter (Format).
struct ArrayExpr : Expr {
    std::vector<ExprPtr> items;
    Value eval(Runtime &) const override;
};

struct CallExpr : Expr {
    const Callable *callable;
    std::vector<ExprPtr> args;
    explicit CallExpr(const Callable *c) : callable(c) {}
    Value eval(Runtime &rt) const override
    {
        // The arguments go over as expressions, not values, so that invoke can take the address of
        // a `var` argument. The null self marks a call without an object.
        return locate(pos, [&] { return invoke(rt, *callable, nullptr, args); });
    }
};

struct ConstructExpr : Expr {
    std::shared_ptr<const ClassInfo> cls;
    Value eval(Runtime &) const override { return Value(cls->create()); }
};

// s[i] on text, obj[i] on an object's default property.
struct IndexExpr : Expr {
    ExprPtr base;
    ExprPtr index;
    Value eval(Runtime &rt) const override;
    Value element(const Value &b, const Value &i) const;
    // isAddressable stays false: an element has no Value of its own to point to, so it can be
    // assigned but not passed as a `var` argument.
    bool isAssignable() const override { return true; }
    void assign(Runtime &rt, Value &&v) const override;
};

// obj.Name, obj.Name(args), obj.Name[index]: a property or a method,
// looked up by the object's class when the call runs.
struct MemberExpr : Expr {
    ExprPtr base;
    QString name; // upper case
    std::vector<ExprPtr> args;
    std::vector<ExprPtr> index;
    Value eval(Runtime &rt) const override;
    bool isAssignable() const override { return true; }
    void assign(Runtime &rt, Value &&v) const override;

private:
    Value call(Runtime &rt, const Value &holder) const;
    Object *target(Runtime &rt, Value &holder) const;
    // Mutable so that const methods such as lookup can fill the cache during a run. These are
    // plain pointers without a lock, so two threads must not run the same tree at once.
    mutable const ClassInfo *m_cachedClass = nullptr;
    mutable const Callable *m_cachedMethod = nullptr;
    mutable const Property *m_cachedProperty = nullptr;
    void lookup(const ClassInfo &cls) const;
};

// ---- statements

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow exec(Runtime &rt) const override
    {
        expr->eval(rt);
        return Flow::Normal;
    }
};

struct AssignStmt : Stmt {
    ExprPtr target, value;
    Flow exec(Runtime &rt) const override;
};

// v := v + x on a text variable: appends in place.
struct AppendStmt : Stmt {
    ExprPtr target, value; // value is the right operand x
    Flow exec(Runtime &rt) const override;
};

struct BlockStmt : Stmt {
    std::vector<StmtPtr> statements;
    // The Flow is handed on unchanged, so a Break or Exit inside the block reaches the enclosing
    // loop or procedure.
    Flow exec(Runtime &rt) const override { return execBlock(rt, statements); }
};

struct IfStmt : Stmt {
    ExprPtr condition;
    // execStatement takes nullptr as no statement, so an absent part can stay null.
    StmtPtr thenPart, elsePart;
    Flow exec(Runtime &rt) const override;
};

struct WhileStmt : Stmt {
    ExprPtr condition;
    StmtPtr body;
    Flow exec(Runtime &rt) const override;
};

struct RepeatStmt : Stmt {
    std::vector<StmtPtr> body;
    ExprPtr condition;
    Flow exec(Runtime &rt) const override;
};

struct ForStmt : Stmt {
    ExprPtr variable, from, to;
    bool down = false;
    StmtPtr body;
    Flow exec(Runtime &rt) const override;
};

// Labels are finished Values, whereas a SetElement holds expressions. A Value cannot be a null
// pointer, so `range` has to tell 1..5 from a single 1.
struct CaseLabel {
    Value low, high;
    bool range = false;
};

struct CaseBranch {
    std::vector<CaseLabel> labels;
    StmtPtr body;
};

struct CaseStmt : Stmt {
    ExprPtr selector;
    std::vector<CaseBranch> branches;
    StmtPtr elsePart;
    Flow exec(Runtime &rt) const override;
};

// Fatal errors must pass the handler, or a script could catch its own step limit and run on.
struct TryExceptStmt : Stmt {
    std::vector<StmtPtr> body, handler;
    Flow exec(Runtime &rt) const override;
};

struct TryFinallyStmt : Stmt {
    std::vector<StmtPtr> body, finally;
    Flow exec(Runtime &rt) const override;
};

struct FlowStmt : Stmt {
    Flow flow;
    ExprPtr value; // Exit(value)
    // -1 means no slot, because 0 is a valid one.
    int resultSlot = -1;
    TypeRef resultType;
    explicit FlowStmt(Flow f) : flow(f) {}
    Flow exec(Runtime &rt) const override;
};

struct EmptyStmt : Stmt {
    Flow exec(Runtime &) const override { return Flow::Normal; }
};

// Evaluates a condition: Null and non-Boolean values convert as Booleans do.
bool isTrue(const Value &v);

} // namespace arvena::script
