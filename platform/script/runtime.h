#pragma once
#include "platform/script/classes.h"

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace arvena::script {

// State of one run. Variables are resolved to slots at compile time:
// `globals` for the host's and the script's global variables, `frame` for
// the locals of the running procedure and `refs` for its `var` parameters.
struct Runtime {
    Value *globals = nullptr;
    Value *frame = nullptr;
    Value **refs = nullptr;
    qint64 stepsLeft = 0;
    // The wall-clock end of the run; the clock is read every kClockSteps
    // steps and after every call of the host, whose calls may block.
    using Clock = std::chrono::steady_clock;
    static constexpr int kClockSteps = 1024;
    bool hasDeadline = false;
    Clock::time_point deadline;
    int clockCountdown = kClockSteps;
    int depth = 0;
    int maxDepth = 0;
    const char *stackBase = nullptr;
    std::size_t stackLimit = 0;
    qsizetype maxTextLength = 64 * 1024 * 1024;
    std::vector<Value> argStack;
    // One frame per call depth, reused; a deque never moves its elements, so
    // frames stay put while deeper calls add more, and `var` parameters may
    // point into the caller's frame.
    std::deque<std::vector<Value>> framePool;
    std::deque<std::vector<Value *>> refPool;

    void step()
    {
        if (--stepsLeft < 0)
            throw ScriptError(QStringLiteral("Przekroczono limit kroków wykonania skryptu"), true);
        if (hasDeadline && --clockCountdown <= 0)
            checkClock();
    }
    void checkClock()
    {
        clockCountdown = kClockSteps;
        if (hasDeadline && Clock::now() >= deadline)
            throw ScriptError(QStringLiteral("Przekroczono limit czasu wykonania skryptu"), true);
    }
    // Texts grow only by concatenation and library routines; a run that
    // builds a text beyond the limit ends instead of exhausting memory.
    const Value &checkText(const Value &v) const
    {
        if (v.isString() && v.string().size() > maxTextLength)
            throw ScriptError(QStringLiteral("Tekst jest zbyt długi (ponad %1 znaków)").arg(maxTextLength), true);
        return v;
    }
    void checkStack() const
    {
        const char *here = static_cast<const char *>(__builtin_frame_address(0));
        if (depth > maxDepth || std::size_t(stackBase - here) > stackLimit)
            throw ScriptError(QStringLiteral("Przepełnienie stosu"), true);
    }
};

enum class Flow {
    Normal,
    Break,
    Continue,
    Exit
};

struct Expr {
    Position pos;
    int depth = 1; // height of the tree below, bounded by the compiler
    TypeRef type;  // static type; Variant when unknown
    virtual ~Expr() = default;
    virtual Value eval(Runtime &rt) const = 0;
    // A variable: its storage place, stable for the duration of a call.
    virtual Value *address(Runtime &) const { return nullptr; }
    virtual bool isAddressable() const { return false; }
    virtual bool isAssignable() const { return isAddressable(); }
    virtual void assign(Runtime &rt, Value &&v) const;
    virtual const Value *constant() const { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
    Position pos;
    virtual ~Stmt() = default;
    virtual Flow exec(Runtime &rt) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

// A compiled procedure or function of the script.
struct Procedure {
    Signature sig;
    std::vector<TypeRef> localTypes; // slots: value parameters, Result, locals
    std::vector<int> paramSlot;      // per parameter: its local slot, or its ref index
    int refCount = 0;
    int resultSlot = -1;
    StmtPtr body;
    bool defined = false;
};

// Calls a routine with argument expressions (fewer than parameters where
// defaults apply); `var` arguments must be variables.
Value invoke(Runtime &rt, const Callable &c, Object *self, const std::vector<ExprPtr> &args);

// Runs one statement (none for nullptr), giving its position to an error
// that has none yet.
Flow execStatement(Runtime &rt, const Stmt *s);

// Runs a statement list with the step count and error positions.
Flow execBlock(Runtime &rt, const std::vector<StmtPtr> &statements);

} // namespace arvena::script
