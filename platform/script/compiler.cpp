/*
 * Translates Pascal-like script source into a Program tree in one pass over the token list,
 * checking names and arguments and folding constants as it goes. compileProgram() tokenizes the
 * text, reads declarations first and then the main block; the recursive-descent methods consume
 * tokens and hand the nodes they build to their caller. Declarations fill scopes that map
 * upper-case names to slots or callables, and expressions resolve identifiers through them, so a
 * name has to be declared before its use. Token position, current routine and loop depth are
 * shared by the parsing methods, which makes their call order significant. The first error ends
 * the compilation with an exception. parseSignature() runs the same parser on a lone routine
 * header.
 */
#include "platform/script/compiler.h"

#include "platform/script/nodes.h"

namespace arvena::script {

namespace {

// What an identifier stands for during compilation. The kind decides which other fields count: a
// constant uses type and value, a variable uses type and slot, a routine uses callable, a class
// uses cls.
struct Symbol {
    enum Kind {
        Constant,
        Global,
        Local,
        Ref,
        Routine,
        Class
    } kind = Constant;
    TypeRef type;
    // Numbering depends on kind: a program-wide number for Global, an index into the procedure's
    // localTypes for Local, an index among the by-reference parameters for Ref. Slot 0 can
    // therefore mean three different variables.
    int slot = 0;
    bool readOnly = false;
    Value value;
    // Not owned. It points into a library or into the Program's routines, and that owner has to
    // outlive the symbol.
    const Callable *callable = nullptr;
    std::shared_ptr<const ClassInfo> cls;
};

using Scope = QHash<QString, Symbol>;

// Tries constants, variables, functions and classes in that order and stops at the first hit. On a
// miss out is left untouched, so lookup() can pass the same Symbol on to the next library.
bool lookupLibrary(const Library &lib, const QString &name, Symbol &out)
{
    if (auto c = lib.constants.constFind(name); c != lib.constants.constEnd()) {
        out.kind = Symbol::Constant;
        out.type = c->type;
        out.value = c->value;
        return true;
    }
    if (auto v = lib.variables.constFind(name); v != lib.variables.constEnd()) {
        out.kind = Symbol::Global;
        out.type = v->type;
        out.slot = v->slot;
        out.readOnly = v->readOnly;
        return true;
    }
    if (auto f = lib.functions.constFind(name); f != lib.functions.constEnd()) {
        out.kind = Symbol::Routine;
        out.callable = f->get();
        return true;
    }
    if (auto k = lib.classes.constFind(name); k != lib.classes.constEnd()) {
        out.kind = Symbol::Class;
        out.cls = *k;
        return true;
    }
    return false;
}

// Resolves a member name against the class known at compile time. A property wins over a method of
// the same name: then *property is set and null is returned. Null with *property also null means
// either that no class is known or that the class lacks the name; member() tells the two apart by
// looking at the base type.
const Callable *staticMethod(const Expr &base, const QString &name, const Property **property)
{
    *property = nullptr;
    if (base.type.kind != TypeKind::Object || !base.type.cls)
        return nullptr;
    *property = base.type.cls->findProperty(name);
    return *property ? nullptr : base.type.cls->findMethod(name);
}

// Nesting guard of the recursive descent.
class NestingGuard {
public:
    // Limits recursion in two ways: by the number of open guards and by the bytes of stack used
    // since stackBase. The second test is needed because frame sizes differ, so a count alone
    // doesn't bound stack use. The subtraction relies on a stack that grows towards lower
    // addresses.
    NestingGuard(int &depth, int limit, const char *stackBase, std::size_t maxStack, Position pos) : m_depth(depth)
    {
        const char *here = static_cast<const char *>(__builtin_frame_address(0));
        if (++m_depth > limit || std::size_t(stackBase - here) > maxStack) {
            // The destructor doesn't run for an object whose constructor throws, so the increment
            // has to be undone here.
            --m_depth;
            throw CompileError(QStringLiteral("Zbyt głębokie zagnieżdżenie"), pos);
        }
    }
    ~NestingGuard() { --m_depth; }

private:
    int &m_depth;
};

// Holds the state of a single compilation: tokens, scopes and the Program being built. An instance
// serves one call of either program() or signature().
class Compiler {
public:
    Compiler(const QString &source, const Library &host, const Library &standard, int hostSlots,
             const CompileLimits &limits)
        : m_tokens(tokenize(source)),
          m_host(host),
          m_std(standard),
          m_hostSlots(hostSlots),
          m_limits(limits),
          m_stackBase(static_cast<const char *>(__builtin_frame_address(0)))
    {}

    // Parses a whole script and gives up ownership of the result, so it can be called once per
    // Compiler.
    std::unique_ptr<Program> program()
    {
        // Has to exist before declarations(), which appends global types, initial values and
        // procedures to it.
        m_program = std::make_unique<Program>();
        if (accept(Tok::Program)) {
            identifier();
            expect(Tok::Semicolon);
        }
        declarations(true);
        expect(Tok::Begin);
        m_program->main = statementList();
        expect(Tok::End_);
        expect(Tok::Dot);
        // A forward declaration without a body can be detected only now, when the whole source has
        // been read. The error is reported where the routine was first declared, which m_declared
        // remembers.
        for (const auto &proc : m_program->procedures)
            if (!proc->defined)
                throw CompileError(
                    QStringLiteral("Brak definicji zapowiedzianej procedury lub funkcji: '%1'").arg(proc->sig.name),
                    m_declared.value(proc->sig.upperName));
        return std::move(m_program);
    }

    // Parses text that holds just one routine header. The closing semicolon is optional, but the
    // input has to end after it. No Program is created on this path, so nothing called from here
    // may touch m_program.
    Signature signature()
    {
        Signature sig = routineHeader();
        accept(Tok::Semicolon);
        if (peek().kind != Tok::End)
            error(QStringLiteral("Oczekiwano ';'"));
        return sig;
    }

private:
    // ---- tokens

    const Token &peek(int ahead = 0) const
    {
        // Looking past the end yields the last token instead of reading out of range: with 10
        // tokens and m_pos 9, peek(1) gives index min(10, 9) = 9. This needs a token list that
        // isn't empty.
        const std::size_t i = std::min(m_pos + std::size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }
    // Stays on the last token once it is reached, so repeated calls at the end of input don't run
    // off the list. The returned reference stays valid while parsing goes on, because m_tokens
    // isn't changed after construction; many callers rely on that.
    const Token &next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    bool accept(Tok k)
    {
        if (peek().kind != k)
            return false;
        next();
        return true;
    }
    [[noreturn]] void error(const QString &message) const { throw CompileError(message, peek().pos); }
    [[noreturn]] void error(const QString &message, Position pos) const { throw CompileError(message, pos); }
    const Token &expect(Tok k)
    {
        if (peek().kind != k)
            error(QStringLiteral("Oczekiwano '%1'").arg(tokenName(k)));
        return next();
    }
    const Token &identifier()
    {
        if (peek().kind != Tok::Identifier)
            error(QStringLiteral("Oczekiwano identyfikatora"));
        return next();
    }
    // Matches words such as OUT, FORWARD or EXIT that arrive as plain identifiers and so remain
    // usable as script names. The argument has to be in upper case, since it is compared with the
    // token's normalized text.
    bool isIdentifier(const char *upper, int ahead = 0) const
    {
        return peek(ahead).kind == Tok::Identifier && peek(ahead).text == QLatin1String(upper);
    }
    // The guard is built directly in the caller's variable through guaranteed copy elision. A real
    // copy would decrement the counter twice.
    NestingGuard nest()
    {
        return NestingGuard(m_nesting, m_limits.maxNesting, m_stackBase, m_limits.maxStack, peek().pos);
    }

    // ---- names

    bool lookup(const QString &name, Symbol &out) const
    {
        // Innermost scope first: locals of the routine being compiled, then script globals, then
        // the host library, then the standard one. m_locals is null while the main block is
        // compiled.
        if (m_locals)
            if (auto it = m_locals->constFind(name); it != m_locals->constEnd()) {
                out = *it;
                return true;
            }
        if (auto it = m_globals.constFind(name); it != m_globals.constEnd()) {
            out = *it;
            return true;
        }
        return lookupLibrary(m_host, name, out) || lookupLibrary(m_std, name, out);
    }

    // Script names may shadow the standard library, not each other or the
    // host's names.
    void declare(Scope &scope, const Token &name, Symbol sym)
    {
        // Three clashes are refused: a name already in this scope, a global that equals a host
        // name, and a local that equals the routine's own name. The last rule keeps the routine's
        // name usable inside its body, where a function assigns its result through it.
        if (scope.contains(name.text) || (&scope == &m_globals && m_host.contains(name.text))
            || (&scope != &m_globals && m_current && name.text == m_current->sig.upperName))
            error(QStringLiteral("Identyfikator zadeklarowany ponownie: '%1'").arg(name.raw), name.pos);
        scope.insert(name.text, std::move(sym));
    }

    // Reads a type name or 'array of const'. The open array is accepted here for any caller;
    // varSection() and routineHeader() restrict where it may appear.
    TypeRef type()
    {
        if (accept(Tok::Array)) {
            expect(Tok::Of);
            if (accept(Tok::Const))
                return {TypeKind::OpenArray, nullptr};
            error(QStringLiteral("Obsługiwana jest tylko tablica 'array of const'"));
        }
        const Token &t = identifier();
        TypeRef out;
        if (!resolveType(t.text, m_host, m_std, out))
            error(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(t.raw), t.pos);
        return out;
    }

    // Accepts any expression that fold() has reduced to a single constant. For '2 * 3', term()
    // builds the product, fold() evaluates it to 6, and 6 is returned here; 'x * 3' with a
    // variable x stays an operator node and is refused.
    Value constantValue()
    {
        const Position pos = peek().pos;
        ExprPtr e = expression();
        if (!e->constant())
            error(QStringLiteral("Oczekiwano wyrażenia stałego"), pos);
        return *e->constant();
    }

    // ---- declarations

    void declarations(bool global)
    {
        // Sections may come in any order and may repeat. Routines are recognized only at global
        // level, so a nested one ends this loop and then fails on the 'begin' that body() expects.
        for (;;) {
            if (accept(Tok::Var))
                varSection(global);
            else if (accept(Tok::Const))
                constSection(global ? m_globals : *m_locals);
            else if (global && (peek().kind == Tok::Procedure || peek().kind == Tok::Function))
                routine();
            else
                return;
        }
    }

    void varSection(bool global)
    {
        while (peek().kind == Tok::Identifier) {
            // Tokens are copied because the type comes after the whole name list, and the symbols
            // can be created only once it is known.
            std::vector<Token> names{identifier()};
            while (accept(Tok::Comma))
                names.push_back(identifier());
            expect(Tok::Colon);
            const TypeRef t = type();
            if (t.kind == TypeKind::OpenArray)
                error(QStringLiteral("Tablica otwarta może być tylko parametrem"));
            Value init;
            // Only globals take an initial value. For a local the '=' isn't consumed, so the
            // semicolon check below reports it.
            const bool hasInit = global && accept(Tok::Equal);
            if (hasInit)
                init = convertConstant(t, constantValue());
            expect(Tok::Semicolon);
            for (const Token &n : names) {
                Symbol s;
                s.type = t;
                if (global) {
                    s.kind = Symbol::Global;
                    // Script globals are numbered after the host's slots. With 5 host slots and 2
                    // script globals already declared, the next one gets 5 + 2 = 7. The type has
                    // to be appended after this line, or the number would be one too high.
                    s.slot = m_hostSlots + int(m_program->globalTypes.size());
                    m_program->globalTypes.push_back(t);
                    if (hasInit)
                        m_program->globalInits.emplace_back(s.slot, init);
                    m_program->globalNames.insert(n.text, s.slot);
                    declare(m_globals, n, s);
                } else {
                    s.kind = Symbol::Local;
                    // Parameters and the result already occupy the first entries of localTypes, so
                    // locals continue the same numbering.
                    s.slot = int(m_current->localTypes.size());
                    m_current->localTypes.push_back(t);
                    declare(*m_locals, n, s);
                }
            }
        }
    }

    // Converts a constant to the declared type while compiling, and turns a failed conversion into
    // a compile error at the current token.
    Value convertConstant(const TypeRef &t, Value v)
    {
        try {
            return convertTo(t, std::move(v));
        } catch (const ScriptError &e) {
            error(e.message());
        }
    }

    void constSection(Scope &scope)
    {
        while (peek().kind == Tok::Identifier) {
            const Token &name = identifier();
            TypeRef t;
            if (accept(Tok::Colon))
                t = type();
            expect(Tok::Equal);
            Symbol s;
            s.kind = Symbol::Constant;
            // The value is evaluated before the name is declared, so a constant can't refer to
            // itself.
            s.value = convertConstant(t, constantValue());
            s.type = t;
            expect(Tok::Semicolon);
            declare(scope, name, s);
        }
    }

    // Parses an optional parameter list into sig. Missing parentheses and empty ones both mean no
    // parameters.
    void parameters(Signature &sig)
    {
        if (!accept(Tok::LParen))
            return;
        if (accept(Tok::RParen))
            return;
        do {
            bool byRef = false;
            if (accept(Tok::Var)) {
                byRef = true;
            } else if (isIdentifier("OUT") && peek(1).kind == Tok::Identifier) {
                // OUT counts as a modifier only when another identifier follows. In '(out x:
                // Integer)' it marks x as by-reference, while in '(out: Integer)' it is itself the
                // parameter name.
                next();
                byRef = true;
            } else {
                accept(Tok::Const);
            }
            std::vector<Token> names{identifier()};
            while (accept(Tok::Comma))
                names.push_back(identifier());
            // By-reference parameters may omit the type, in which case t keeps its default value;
            // by-value ones must state it.
            TypeRef t;
            if (accept(Tok::Colon))
                t = type();
            else if (!byRef)
                error(QStringLiteral("Oczekiwano ':'"));
            Value def;
            const bool hasDefault = accept(Tok::Equal);
            if (hasDefault) {
                // A default needs a single by-value name: a by-reference parameter must be given a
                // variable, and a name list such as 'a, b: Integer = 1' is refused.
                if (byRef || names.size() > 1)
                    error(QStringLiteral("Wartość domyślna nie jest tu dozwolona"));
                def = convertConstant(t, constantValue());
            } else if (!sig.params.empty() && sig.params.back().hasDefault) {
                // After the first default the later parameters need one too, since arguments are
                // matched by position. '(a: Integer = 1; b: Integer)' fails here. Looking at the
                // last parameter is enough, because the rule held for those before it.
                error(QStringLiteral("Wymagana wartość domyślna parametru '%1'").arg(names.front().raw),
                      names.front().pos);
            }
            for (const Token &n : names) {
                // Compared without regard to case, since params keep the spelling of the source.
                // Names from the current group are in sig.params already, so 'a, A: Integer' is
                // caught as well.
                for (const Param &p : sig.params)
                    if (p.name.compare(n.raw, Qt::CaseInsensitive) == 0)
                        error(QStringLiteral("Identyfikator zadeklarowany ponownie: '%1'").arg(n.raw), n.pos);
                Param p;
                p.name = n.raw;
                p.type = t;
                p.byRef = byRef;
                p.hasDefault = hasDefault;
                p.defaultValue = def;
                sig.params.push_back(std::move(p));
            }
        } while (accept(Tok::Semicolon));
        expect(Tok::RParen);
    }

    // Reads a header up to its result type and leaves the semicolon to the caller, because
    // routine() requires it and signature() doesn't.
    Signature routineHeader()
    {
        Signature sig;
        if (accept(Tok::Function))
            sig.isFunction = true;
        else
            expect(Tok::Procedure);
        const Token &name = identifier();
        sig.name = name.raw;
        sig.upperName = name.text;
        parameters(sig);
        if (sig.isFunction) {
            expect(Tok::Colon);
            sig.result = type();
        }
        // An open array has to come last. 'a, b: array of const' is refused too, since it makes
        // two such parameters and the first isn't the last.
        for (std::size_t i = 0; i < sig.params.size(); ++i)
            if (sig.params[i].type.kind == TypeKind::OpenArray && i + 1 != sig.params.size())
                error(QStringLiteral("Tablica otwarta musi być ostatnim parametrem"));
        return sig;
    }

    void routine()
    {
        // The current token is still 'procedure' or 'function', so the name is one token ahead.
        const Position pos = peek(1).pos;
        Signature sig = routineHeader();
        expect(Tok::Semicolon);
        Procedure *proc = nullptr;
        Symbol existing;
        if (auto it = m_globals.constFind(sig.upperName); it != m_globals.constEnd() && it->kind == Symbol::Routine
                                                          && it->callable->script && !it->callable->script->defined) {
            // Completes the Procedure made by the forward declaration instead of creating another.
            // Calls compiled in the meantime hold its Callable, which points to this same object,
            // and so they reach the body filled in below.
            proc = const_cast<Procedure *>(it->callable->script);
            if (proc->sig.params.size() != sig.params.size() || proc->sig.isFunction != sig.isFunction)
                error(QStringLiteral("Deklaracja '%1' różni się od poprzedniej deklaracji").arg(sig.name), pos);
        } else {
            auto owned = std::make_unique<Procedure>();
            // The raw pointer stays valid after the move: the vector takes over the unique_ptr,
            // but the Procedure itself keeps its address.
            proc = owned.get();
            proc->sig = sig;
            m_program->procedures.push_back(std::move(owned));
            auto callable = std::make_shared<Callable>();
            callable->sig = sig;
            callable->script = proc;
            Symbol s;
            s.kind = Symbol::Routine;
            // The symbol keeps a plain pointer, and the Program takes ownership on the next line.
            s.callable = callable.get();
            m_program->routines.push_back(std::move(callable));
            // declare() works on tokens, so one is put together from the header for its duplicate
            // check and error position.
            Token name;
            name.text = sig.upperName;
            name.raw = sig.name;
            name.pos = pos;
            // Done before the body is parsed, which is what lets a routine call itself.
            declare(m_globals, name, s);
            m_declared.insert(sig.upperName, pos);
        }
        if (isIdentifier("FORWARD")) {
            next();
            expect(Tok::Semicolon);
            return;
        }
        body(*proc);
    }

    // Compiles the local declarations and the block of one routine. m_locals and m_current are set
    // for that time only; other methods test them to tell a routine from the main block.
    void body(Procedure &proc)
    {
        Scope locals;
        // Points to a variable on this stack frame, so it has to be reset before the method
        // returns.
        m_locals = &locals;
        m_current = &proc;
        proc.localTypes.clear();
        proc.paramSlot.clear();
        proc.refCount = 0;
        // By-value parameters share the numbering of locals, by-reference ones have their own. For
        // '(a: Integer; var b: Integer; c: String)' a gets local 0, b gets reference 0 and c gets
        // local 1, so paramSlot is {0, 0, 1}. An entry has to be read together with the
        // parameter's byRef flag.
        for (const Param &p : proc.sig.params) {
            Symbol s;
            s.type = p.type;
            if (p.byRef) {
                s.kind = Symbol::Ref;
                s.slot = proc.refCount++;
            } else {
                s.kind = Symbol::Local;
                s.slot = int(proc.localTypes.size());
                proc.localTypes.push_back(p.type);
            }
            proc.paramSlot.push_back(s.slot);
            // Scope keys are upper case while p.name has the source spelling.
            locals.insert(p.name.toUpper(), s);
        }
        if (proc.sig.isFunction) {
            Symbol r;
            r.kind = Symbol::Local;
            r.type = proc.sig.result;
            // The result is an ordinary local placed right after the by-value parameters, at slot
            // 2 in a function with two of them. RESULT, the function's own name and Exit(value)
            // all write to it.
            r.slot = proc.resultSlot = int(proc.localTypes.size());
            proc.localTypes.push_back(proc.sig.result);
            locals.insert(QStringLiteral("RESULT"), r);
        }
        declarations(false);
        auto block = std::make_unique<BlockStmt>();
        block->pos = peek().pos;
        expect(Tok::Begin);
        block->statements = statementList();
        expect(Tok::End_);
        expect(Tok::Semicolon);
        proc.body = std::move(block);
        // Marks a forward declaration as fulfilled. Without it program() would report the routine
        // as undefined, and a second body would be accepted.
        proc.defined = true;
        m_locals = nullptr;
        m_current = nullptr;
    }

    // ---- statements

    static bool endsList(Tok k)
    {
        // Tokens at which a statement list stops without consuming them; the caller checks whether
        // it is the one it needs. End is the end of input, as opposed to the keyword End_, and
        // stopping there lets the caller name the token that is missing.
        return k == Tok::End_ || k == Tok::Until || k == Tok::Except || k == Tok::Finally || k == Tok::End;
    }

    std::vector<StmtPtr> statementList()
    {
        std::vector<StmtPtr> list;
        for (;;) {
            // Empty statements come back as null and are dropped, so 'a;; b;' yields two entries.
            if (StmtPtr s = statement())
                list.push_back(std::move(s));
            if (accept(Tok::Semicolon))
                continue;
            if (endsList(peek().kind))
                return list;
            error(QStringLiteral("Oczekiwano ';'"));
        }
    }

    StmtPtr statement()
    {
        // Nested blocks, loops and conditions all pass through here, so this one guard bounds
        // their recursion.
        auto guard = nest();
        const Position pos = peek().pos;
        StmtPtr s;
        switch (peek().kind) {
        case Tok::Begin: {
            next();
            auto b = std::make_unique<BlockStmt>();
            b->statements = statementList();
            expect(Tok::End_);
            s = std::move(b);
            break;
        }
        case Tok::If:
            s = ifStatement();
            break;
        case Tok::Case:
            s = caseStatement();
            break;
        case Tok::For:
            s = forStatement();
            break;
        case Tok::While:
            s = whileStatement();
            break;
        case Tok::Repeat:
            s = repeatStatement();
            break;
        case Tok::Try:
            s = tryStatement();
            break;
        case Tok::With:
            // error() doesn't return, so control can't fall into the next case.
            error(QStringLiteral("Instrukcja 'with' nie jest obsługiwana"));
        case Tok::Identifier:
            s = simpleStatement();
            break;
        case Tok::Semicolon:
        case Tok::End_:
        case Tok::Until:
        case Tok::Except:
        case Tok::Finally:
        case Tok::Else:
            // An empty statement: the token belongs to the enclosing construct and isn't consumed.
            // Callers other than statementList() store the null, so a loop body, a branch or a
            // 'then' part may be null in the tree.
            return nullptr;
        default:
            error(QStringLiteral("Oczekiwano instrukcji"));
        }
        s->pos = pos;
        return s;
    }

    StmtPtr ifStatement()
    {
        next();
        auto s = std::make_unique<IfStmt>();
        s->condition = expression();
        expect(Tok::Then);
        // An inner 'if' is parsed completely here, including its 'else'. In 'if a then if b then x
        // else y' the 'else' therefore belongs to 'if b'.
        s->thenPart = statement();
        if (accept(Tok::Else))
            s->elsePart = statement();
        return s;
    }

    StmtPtr whileStatement()
    {
        next();
        auto s = std::make_unique<WhileStmt>();
        s->condition = expression();
        expect(Tok::Do);
        s->body = loopBody();
        return s;
    }

    StmtPtr loopBody()
    {
        // The count lets flowStatement() accept Break and Continue. An exception skips the
        // decrement, which does no harm because it ends the compilation.
        ++m_loops;
        StmtPtr b = statement();
        --m_loops;
        return b;
    }

    StmtPtr repeatStatement()
    {
        next();
        auto s = std::make_unique<RepeatStmt>();
        ++m_loops;
        // Takes a statement list up to 'until' without begin and end, so loopBody(), which reads a
        // single statement, doesn't fit and the counter is kept by hand.
        s->body = statementList();
        --m_loops;
        expect(Tok::Until);
        s->condition = expression();
        return s;
    }

    StmtPtr forStatement()
    {
        next();
        auto s = std::make_unique<ForStmt>();
        const Token &name = identifier();
        Symbol sym;
        if (!lookup(name.text, sym))
            error(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(name.raw), name.pos);
        s->variable = variableNode(sym);
        // variableNode() gives null for constants, routines and classes. Other kinds must be
        // addressable as well.
        if (!s->variable || !s->variable->isAddressable())
            error(QStringLiteral("Zmienna sterująca pętli for musi być zmienną"), name.pos);
        expect(Tok::Assign);
        s->from = expression();
        if (accept(Tok::Downto))
            s->down = true;
        else
            expect(Tok::To);
        s->to = expression();
        expect(Tok::Do);
        s->body = loopBody();
        return s;
    }

    StmtPtr caseStatement()
    {
        next();
        auto s = std::make_unique<CaseStmt>();
        s->selector = expression();
        expect(Tok::Of);
        // Also ends the loop after a branch closed by a semicolon, as in '1: a; end'.
        while (peek().kind != Tok::Else && peek().kind != Tok::End_) {
            CaseBranch branch;
            do {
                CaseLabel label;
                label.low = caseLabel();
                if (accept(Tok::DotDot)) {
                    label.range = true;
                    label.high = caseLabel();
                }
                branch.labels.push_back(std::move(label));
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            branch.body = statement();
            s->branches.push_back(std::move(branch));
            // Without a semicolon no further branch can follow. In 'case n of 1: a else b end' the
            // loop stops here and the 'else' is taken below.
            if (!accept(Tok::Semicolon))
                break;
        }
        if (accept(Tok::Else)) {
            auto b = std::make_unique<BlockStmt>();
            b->pos = peek().pos;
            b->statements = statementList();
            s->elsePart = std::move(b);
        }
        expect(Tok::End_);
        return s;
    }

    // Labels must be integer, string or Boolean constants; floating-point values are refused.
    // Range ends go through the same check.
    Value caseLabel()
    {
        const Position pos = peek().pos;
        Value v = constantValue();
        if (!v.isInteger() && !v.isString() && v.type() != ValueType::Boolean)
            error(QStringLiteral("Oczekiwano stałej porządkowej lub tekstowej"), pos);
        return v;
    }

    StmtPtr tryStatement()
    {
        next();
        // The body is parsed before it is known which kind of 'try' this is; the token that stops
        // the list decides.
        std::vector<StmtPtr> body = statementList();
        if (accept(Tok::Except)) {
            auto s = std::make_unique<TryExceptStmt>();
            s->body = std::move(body);
            s->handler = statementList();
            expect(Tok::End_);
            return s;
        }
        expect(Tok::Finally);
        auto s = std::make_unique<TryFinallyStmt>();
        s->body = std::move(body);
        s->finally = statementList();
        expect(Tok::End_);
        return s;
    }

    // Handles Exit, Break and Continue. simpleStatement() calls it only when the word isn't
    // declared as a name, so a script's own symbol takes precedence.
    StmtPtr flowStatement()
    {
        const Token &t = next();
        if (t.text == QLatin1String("EXIT")) {
            auto s = std::make_unique<FlowStmt>(Flow::Exit);
            if (accept(Tok::LParen)) {
                // Exit with a value needs a function's result slot, which neither a procedure nor
                // the main block has.
                if (!m_current || !m_current->sig.isFunction)
                    error(QStringLiteral("Exit z wartością jest dozwolone tylko w funkcji"), t.pos);
                s->value = expression();
                s->resultSlot = m_current->resultSlot;
                s->resultType = m_current->sig.result;
                expect(Tok::RParen);
            }
            return s;
        }
        // Exit has returned by now, so this concerns Break and Continue only.
        if (m_loops == 0)
            error(QStringLiteral("BREAK lub CONTINUE poza pętlą"), t.pos);
        return std::make_unique<FlowStmt>(t.text == QLatin1String("BREAK") ? Flow::Break : Flow::Continue);
    }

    StmtPtr simpleStatement()
    {
        // Handles statements that begin with an identifier: assignments, calls and the flow words.
        // A miss in this first lookup isn't reported at once, because the name may be a flow word;
        // designator() raises the error otherwise.
        const Token &first = peek();
        Symbol sym;
        const bool known = lookup(first.text, sym);
        if (!known && (isIdentifier("EXIT") || isIdentifier("BREAK") || isIdentifier("CONTINUE")))
            return flowStatement();
        // Assigning to the function's own name sets its result.
        if (m_current && m_current->sig.isFunction && first.text == m_current->sig.upperName
            && peek(1).kind == Tok::Assign) {
            // Skips the name and ':='. This has to be settled before designator() runs, which
            // would parse the name as a call; without ':=' behind it the name still means a
            // recursive call.
            next();
            next();
            auto s = std::make_unique<AssignStmt>();
            auto r = std::make_unique<LocalVarExpr>(m_current->resultSlot);
            r->type = m_current->sig.result;
            s->target = std::move(r);
            s->value = expression();
            return s;
        }
        const Position pos = first.pos;
        bool hasValue = true;
        ExprPtr target = designator(hasValue);
        if (accept(Tok::Assign)) {
            if (!target->isAssignable()) {
                // Picks the more precise message when the name itself is a constant or a read-only
                // variable.
                if (known && (sym.kind == Symbol::Constant || sym.readOnly))
                    error(QStringLiteral("Nie można przypisać wartości stałej '%1'").arg(first.raw), pos);
                error(QStringLiteral("Lewej stronie nie można przypisać wartości"), pos);
            }
            ExprPtr value = expression();
            return assignment(std::move(target), std::move(value));
        }
        // As a statement, only a call, a member access or a construction is accepted. Something
        // like 'x;' or 'a[1];' is refused.
        if (!dynamic_cast<CallExpr *>(target.get()) && !dynamic_cast<MemberExpr *>(target.get())
            && !dynamic_cast<ConstructExpr *>(target.get()))
            error(QStringLiteral("Oczekiwano instrukcji, a znaleziono wyrażenie"), pos);
        auto s = std::make_unique<ExprStmt>();
        s->expr = std::move(target);
        return s;
    }

    // Recognizes two plain references to one variable. Numbers are compared only within the same
    // node class, since local 0 and global 0 are unrelated. Members and indexed elements give
    // false.
    static bool sameVariable(const Expr &a, const Expr &b)
    {
        if (auto *x = dynamic_cast<const GlobalVarExpr *>(&a))
            if (auto *y = dynamic_cast<const GlobalVarExpr *>(&b))
                return x->slot == y->slot;
        if (auto *x = dynamic_cast<const LocalVarExpr *>(&a))
            if (auto *y = dynamic_cast<const LocalVarExpr *>(&b))
                return x->slot == y->slot;
        if (auto *x = dynamic_cast<const RefVarExpr *>(&a))
            if (auto *y = dynamic_cast<const RefVarExpr *>(&b))
                return x->index == y->index;
        return false;
    }

    StmtPtr assignment(ExprPtr target, ExprPtr value)
    {
        // Turns 's := s + x' into an append when s is an addressable variable of static type
        // String. '+' groups to the left, so 's := s + a + b' is (s + a) + b; its left side isn't
        // s itself, and it stays an ordinary assignment.
        auto *add = dynamic_cast<AddExpr *>(value.get());
        if (add && target->isAddressable() && target->type.kind == TypeKind::String
            && sameVariable(*target, *add->left)) {
            auto s = std::make_unique<AppendStmt>();
            s->target = std::move(target);
            // Only the right operand is kept; the rest of the '+' node is freed together with
            // value.
            s->value = std::move(add->right);
            return s;
        }
        auto s = std::make_unique<AssignStmt>();
        s->target = std::move(target);
        s->value = std::move(value);
        return s;
    }

    // ---- expressions

    template <class Node, class... A>
    ExprPtr node(Position pos, A &&...args)
    {
        auto n = std::make_unique<Node>(std::forward<A>(args)...);
        n->pos = pos;
        return n;
    }

    ExprPtr checkDepth(ExprPtr e, std::initializer_list<const Expr *> children)
    {
        // Tracks the height of the tree, which the nesting guard can't see: 'a + b + c' is built
        // in a loop, without recursion, yet adds a level per operator. Callers that pass no
        // children have set depth themselves and need only the limit test.
        for (const Expr *c : children)
            e->depth = std::max(e->depth, c->depth + 1);
        if (e->depth > m_limits.maxExpressionDepth)
            error(QStringLiteral("Wyrażenie jest zbyt złożone"), e->pos);
        return e;
    }

    // Folds operators on constants at compile time.
    ExprPtr fold(ExprPtr e)
    {
        // b stays null for a unary operator, and a stays null for nodes that aren't folded.
        const Expr *a = nullptr, *b = nullptr;
        if (auto *bin = dynamic_cast<BinaryExpr *>(e.get()))
            a = bin->left.get(), b = bin->right.get();
        else if (auto *cmp = dynamic_cast<CompareExpr *>(e.get()))
            a = cmp->left.get(), b = cmp->right.get();
        else if (auto *sc = dynamic_cast<ShortCircuitExpr *>(e.get()))
            a = sc->left.get(), b = sc->right.get();
        else if (auto *un = dynamic_cast<UnaryExpr *>(e.get()))
            a = un->operand.get();
        // One operand that isn't constant leaves the node as it is, even for 'and' and 'or'.
        if (!a || !a->constant() || (b && !b->constant()))
            return e;
        try {
            // Constants need no variables, so a temporary, empty Runtime is enough. A failing
            // operation becomes a compile error at the operator, even if that code would not run.
            Runtime rt;
            return node<ConstExpr>(e->pos, e->eval(rt));
        } catch (const ScriptError &err) {
            error(err.message(), e->pos);
        }
    }

    ExprPtr binary(Tok op, Position pos, ExprPtr l, ExprPtr r)
    {
        ExprPtr e;
        switch (op) {
        case Tok::Plus:
            // '+' has its own node class, which is what assignment() looks for when it detects an
            // append.
            e = node<AddExpr>(pos, std::move(l), std::move(r), opAdd);
            break;
        case Tok::Minus:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opSub);
            break;
        case Tok::Star:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opMul);
            break;
        case Tok::Slash:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opDivide);
            break;
        case Tok::Div:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opIntDiv);
            break;
        case Tok::Mod:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opMod);
            break;
        case Tok::Shl:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opShl);
            break;
        case Tok::Shr:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opShr);
            break;
        case Tok::Xor:
            e = node<BinaryExpr>(pos, std::move(l), std::move(r), opXor);
            break;
        case Tok::And:
            e = node<ShortCircuitExpr>(pos, std::move(l), std::move(r), false);
            break;
        case Tok::Or:
            e = node<ShortCircuitExpr>(pos, std::move(l), std::move(r), true);
            break;
        case Tok::Equal:
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Eq);
            break;
        case Tok::NotEqual:
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Ne);
            break;
        case Tok::Less:
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Lt);
            break;
        case Tok::LessEqual:
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Le);
            break;
        case Tok::Greater:
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Gt);
            break;
        default:
            // Reached for GreaterEqual only, given the operators that expression(),
            // simpleExpression() and term() pass in.
            e = node<CompareExpr>(pos, std::move(l), std::move(r), Compare::Ge);
            break;
        }
        // l and r have been moved from, so the operands are fetched back from the node. One of the
        // three casts has to match, because checkDepth() dereferences both pointers; an operator
        // with a new node class needs its own branch here.
        const Expr *left = nullptr, *right = nullptr;
        if (auto *b = dynamic_cast<BinaryExpr *>(e.get()))
            left = b->left.get(), right = b->right.get();
        else if (auto *c = dynamic_cast<CompareExpr *>(e.get()))
            left = c->left.get(), right = c->right.get();
        else if (auto *s = dynamic_cast<ShortCircuitExpr *>(e.get()))
            left = s->left.get(), right = s->right.get();
        return fold(checkDepth(std::move(e), {left, right}));
    }

    // Lowest precedence: at most one comparison or 'in' between two simple expressions. 'a = 1 and
    // b = 2' reads as a = (1 and b), because 'and' binds tighter, and the second '=' is left for
    // the caller to reject. Such conditions need parentheses.
    ExprPtr expression()
    {
        auto guard = nest();
        ExprPtr left = simpleExpression();
        const Tok k = peek().kind;
        if (k == Tok::In) {
            const Position pos = next().pos;
            if (peek().kind != Tok::LBracket)
                error(QStringLiteral("Oczekiwano konstruktora zbioru '[...]'"));
            auto in = std::make_unique<InExpr>();
            in->pos = pos;
            in->value = std::move(left);
            const Expr *value = in->value.get();
            setElements(in->elements, true);
            // The number of elements varies, so the depth is worked out here and checkDepth() gets
            // no children. An element without a range has no high part.
            int depth = value->depth;
            for (const SetElement &e : in->elements)
                depth = std::max({depth, e.low->depth, e.high ? e.high->depth : 0});
            in->depth = depth + 1;
            return checkDepth(std::move(in), {});
        }
        if (k == Tok::Equal || k == Tok::NotEqual || k == Tok::Less || k == Tok::LessEqual || k == Tok::Greater
            || k == Tok::GreaterEqual) {
            const Position pos = next().pos;
            return binary(k, pos, std::move(left), simpleExpression());
        }
        return left;
    }

    ExprPtr simpleExpression()
    {
        // Middle precedence: '+', '-', 'or' and 'xor'. The loop makes them group to the left, so
        // 'a - b - c' is (a - b) - c.
        ExprPtr left = term();
        for (;;) {
            const Tok k = peek().kind;
            if (k != Tok::Plus && k != Tok::Minus && k != Tok::Or && k != Tok::Xor)
                return left;
            const Position pos = next().pos;
            left = binary(k, pos, std::move(left), term());
        }
    }

    ExprPtr term()
    {
        // Highest binary precedence, with 'and' and the shifts on the same level as
        // multiplication. It groups to the left as well.
        ExprPtr left = factor();
        for (;;) {
            const Tok k = peek().kind;
            if (k != Tok::Star && k != Tok::Slash && k != Tok::Div && k != Tok::Mod && k != Tok::And && k != Tok::Shl
                && k != Tok::Shr)
                return left;
            const Position pos = next().pos;
            left = binary(k, pos, std::move(left), factor());
        }
    }

    ExprPtr unary(Position pos, Value (*fn)(const Value &))
    {
        // The operand is a single factor, so the sign binds tighter than any binary operator: '-2
        // * 3' is (-2) * 3. Folding makes '-1' a constant, which lets it serve as a case label or
        // a default value.
        ExprPtr operand = factor();
        // Taken before the move; the node keeps its address when ownership passes on.
        const Expr *o = operand.get();
        return fold(checkDepth(node<UnaryExpr>(pos, std::move(operand), fn), {o}));
    }

    ExprPtr factor()
    {
        // Needed in addition to the guard in expression(), since chains such as 'not not x'
        // recurse through unary() without going there.
        auto guard = nest();
        const Token &t = peek();
        const Position pos = t.pos;
        switch (t.kind) {
        case Tok::Integer:
            return node<ConstExpr>(pos, Value(next().integer));
        case Tok::Float:
            return node<ConstExpr>(pos, Value(next().number));
        case Tok::String: {
            ExprPtr e = node<ConstExpr>(pos, Value(next().text));
            // The static type makes postfix() give a Char when a literal is indexed.
            e->type.kind = TypeKind::String;
            bool hasValue = true;
            return postfix(std::move(e), hasValue);
        }
        case Tok::Nil:
            next();
            return node<ConstExpr>(pos, Value::nil());
        case Tok::LParen: {
            next();
            ExprPtr e = expression();
            expect(Tok::RParen);
            bool hasValue = true;
            return postfix(std::move(e), hasValue);
        }
        case Tok::Not:
            next();
            return unary(pos, opNot);
        case Tok::Minus:
            next();
            return unary(pos, opNeg);
        case Tok::Plus:
            // Unary plus leaves no node behind.
            next();
            return factor();
        case Tok::LBracket: {
            auto a = std::make_unique<ArrayExpr>();
            a->pos = pos;
            std::vector<SetElement> elements;
            setElements(elements, false);
            // The depth has to be read before e.low is moved out. There are no range ends to keep,
            // because setElements() was told to refuse them.
            for (SetElement &e : elements) {
                a->depth = std::max(a->depth, e.low->depth + 1);
                a->items.push_back(std::move(e.low));
            }
            return checkDepth(std::move(a), {});
        }
        case Tok::Identifier: {
            bool hasValue = true;
            ExprPtr e = designator(hasValue);
            // Set to false by a call to something that isn't a function, which is allowed as a
            // statement but not inside an expression.
            if (!hasValue)
                error(QStringLiteral("'%1' jest procedurą i nie ma wartości").arg(t.raw), pos);
            return e;
        }
        default:
            error(QStringLiteral("Oczekiwano wyrażenia"));
        }
    }

    void setElements(std::vector<SetElement> &out, bool ranges)
    {
        // Reads a bracketed list for both 'in' sets and array constructors; ranges such as 1..5
        // pass only for the former. '[]' gives an empty list.
        expect(Tok::LBracket);
        if (accept(Tok::RBracket))
            return;
        do {
            SetElement e;
            e.low = expression();
            if (accept(Tok::DotDot)) {
                if (!ranges)
                    error(QStringLiteral("Zakres jest dozwolony tylko w zbiorze"));
                e.high = expression();
            }
            out.push_back(std::move(e));
        } while (accept(Tok::Comma));
        expect(Tok::RBracket);
    }

    ExprPtr variableNode(const Symbol &s)
    {
        // Builds the node for a variable symbol and returns null for the other kinds.
        ExprPtr e;
        if (s.kind == Symbol::Global)
            e = std::make_unique<GlobalVarExpr>(s.slot, s.readOnly);
        else if (s.kind == Symbol::Local)
            e = std::make_unique<LocalVarExpr>(s.slot);
        else if (s.kind == Symbol::Ref)
            e = std::make_unique<RefVarExpr>(s.slot);
        else
            return nullptr;
        e->type = s.type;
        // This is the token after the name by now; designator() replaces it with the name's own
        // position.
        e->pos = peek().pos;
        return e;
    }

    std::vector<ExprPtr> arguments()
    {
        // Missing and empty parentheses give the same empty list, so a routine without parameters
        // can be called either way.
        std::vector<ExprPtr> args;
        if (!accept(Tok::LParen))
            return args;
        if (accept(Tok::RParen))
            return args;
        do
            args.push_back(expression());
        while (accept(Tok::Comma));
        expect(Tok::RParen);
        return args;
    }

    void checkArguments(const Signature &sig, const std::vector<ExprPtr> &args, bool script, Position pos)
    {
        // Trailing parameters with defaults may be left out. The upper limit is tested before the
        // loop, which keeps sig.params[i] in range.
        if (int(args.size()) < sig.requiredCount())
            error(QStringLiteral("Za mało parametrów"), pos);
        if (args.size() > sig.params.size())
            error(QStringLiteral("Za dużo parametrów"), pos);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Param &p = sig.params[i];
            // A by-reference argument for a script routine must be addressable; for other
            // callables it is enough that it can be assigned to.
            if (p.byRef && !(script ? args[i]->isAddressable() : args[i]->isAssignable()))
                error(QStringLiteral("Wymagana zmienna"), args[i]->pos);
            if (p.type.kind != TypeKind::OpenArray && dynamic_cast<const ArrayExpr *>(args[i].get()))
                error(QStringLiteral("Niezgodne typy: konstruktor tablicy"), args[i]->pos);
        }
    }

    int maxDepth(const std::vector<ExprPtr> &list, int depth = 0)
    {
        for (const ExprPtr &e : list)
            depth = std::max(depth, e->depth);
        return depth;
    }

    ExprPtr call(const Callable &c, Position pos)
    {
        // The node is given the address of the Callable, not ownership, so a call may refer to a
        // routine whose body hasn't been parsed yet.
        auto e = std::make_unique<CallExpr>(&c);
        e->pos = pos;
        e->args = arguments();
        checkArguments(c.sig, e->args, c.script != nullptr, pos);
        if (c.sig.isFunction)
            e->type = c.sig.result;
        // Arguments are counted here, and checkDepth() then just applies the limit.
        e->depth = maxDepth(e->args) + 1;
        return checkDepth(std::move(e), {});
    }

    ExprPtr designator(bool &hasValue)
    {
        // Resolves a leading identifier and then any chain of members and indexes behind it.
        // hasValue tells the caller whether the last step yields something usable in an
        // expression.
        const Token &t = identifier();
        Symbol s;
        if (!lookup(t.text, s))
            error(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(t.raw), t.pos);
        ExprPtr e;
        switch (s.kind) {
        case Symbol::Constant:
            e = node<ConstExpr>(t.pos, s.value);
            e->type = s.type;
            break;
        case Symbol::Routine:
            e = call(*s.callable, t.pos);
            hasValue = s.callable->sig.isFunction;
            break;
        case Symbol::Class: {
            // A class name can be used only as 'Name.Create', with empty parentheses or none.
            expect(Tok::Dot);
            const Token &m = identifier();
            if (m.text != QLatin1String("CREATE"))
                error(QStringLiteral("Na klasie można wywołać tylko Create"), m.pos);
            if (accept(Tok::LParen))
                expect(Tok::RParen);
            auto c = std::make_unique<ConstructExpr>();
            c->pos = t.pos;
            c->cls = s.cls;
            // Recording the class lets later member accesses be checked at compile time.
            c->type = {TypeKind::Object, s.cls};
            e = std::move(c);
            break;
        }
        default:
            // Not null here, as the kinds left are Global, Local and Ref.
            e = variableNode(s);
            e->pos = t.pos;
        }
        return postfix(std::move(e), hasValue);
    }

    ExprPtr postfix(ExprPtr e, bool &hasValue)
    {
        // Wraps e in one node per '.name' or '[index]', so 'a.b[1].c' grows from the inside out.
        // An index always yields a value; a member decides for itself.
        for (;;) {
            if (peek().kind == Tok::Dot) {
                next();
                e = member(std::move(e), hasValue);
            } else if (peek().kind == Tok::LBracket) {
                const Position pos = next().pos;
                auto ix = std::make_unique<IndexExpr>();
                ix->pos = pos;
                ix->base = std::move(e);
                ix->index = expression();
                expect(Tok::RBracket);
                if (ix->base->type.kind == TypeKind::String || ix->base->type.kind == TypeKind::Char)
                    ix->type.kind = TypeKind::Char;
                const Expr *b = ix->base.get(), *i = ix->index.get();
                e = checkDepth(std::move(ix), {b, i});
                hasValue = true;
            } else {
                return e;
            }
        }
    }

    ExprPtr member(ExprPtr base, bool &hasValue)
    {
        const Token &name = identifier();
        auto m = std::make_unique<MemberExpr>();
        m->pos = name.pos;
        m->name = name.text;
        const Property *prop = nullptr;
        // Must come before base is moved into the node further down. With a known class the name
        // has to be a property, a method or FREE; with any other base it is accepted without a
        // check here.
        const Callable *method = staticMethod(*base, name.text, &prop);
        if (base->type.kind == TypeKind::Object && base->type.cls && !prop && !method
            && name.text != QLatin1String("FREE"))
            error(QStringLiteral("Niezadeklarowany identyfikator: '%1'").arg(name.raw), name.pos);
        m->base = std::move(base);
        if (peek().kind == Tok::LParen)
            m->args = arguments();
        // A bracket right after a member belongs to the member itself, for indexed properties. In
        // 'a.Items[3][1]' the 3 is stored here and the 1 becomes an IndexExpr in postfix().
        if (accept(Tok::LBracket)) {
            m->index.push_back(expression());
            expect(Tok::RBracket);
        }
        // Assumed for properties and for members that can't be resolved while compiling; a known
        // method corrects it below.
        hasValue = true;
        if (method) {
            checkArguments(method->sig, m->args, false, name.pos);
            hasValue = method->sig.isFunction;
            if (method->sig.isFunction)
                m->type = method->sig.result;
        } else if (prop) {
            m->type = prop->type;
            if (prop->indexed && m->index.size() != 1)
                error(QStringLiteral("Właściwość %1 wymaga indeksu").arg(prop->name), name.pos);
        }
        const Expr *b = m->base.get();
        // Covers arguments and index; the base is added through checkDepth().
        m->depth = std::max(maxDepth(m->args), maxDepth(m->index)) + 1;
        return checkDepth(std::move(m), {b});
    }

    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    const Library &m_host;
    const Library &m_std;
    // First slot number available to script globals.
    int m_hostSlots;
    CompileLimits m_limits;
    const char *m_stackBase;
    std::unique_ptr<Program> m_program;
    Scope m_globals;
    // Null outside body(), like m_current.
    Scope *m_locals = nullptr;
    Procedure *m_current = nullptr;
    // Position of the first declaration of each script routine, keyed by upper-case name.
    QHash<QString, Position> m_declared;
    int m_nesting = 0;
    // Number of loops open around the current statement. Routine bodies are parsed before the main
    // block and never inside a loop, so it is zero when one starts.
    int m_loops = 0;
};

} // namespace

bool resolveType(const QString &name, const Library &host, const Library &standard, TypeRef &out)
{
    // Accepts any letter case. Built-in types take precedence over classes, and a host class hides
    // a standard one of the same name.
    const QString upper = name.toUpper();
    if (builtinType(upper, out.kind)) {
        out.cls = nullptr;
        return true;
    }
    auto cls = host.classes.value(upper);
    if (!cls)
        cls = standard.classes.value(upper);
    if (!cls)
        return false;
    out.kind = TypeKind::Object;
    out.cls = cls;
    return true;
}

std::unique_ptr<Program> compileProgram(const QString &source, const Library &host, const Library &standard,
                                        int hostSlots, const CompileLimits &limits)
{
    // The Compiler is a temporary that keeps references to both libraries. The returned tree can
    // hold pointers to their callables, so the libraries should outlive it.
    return Compiler(source, host, standard, hostSlots, limits).program();
}

Signature parseSignature(const QString &text, const Library &host, const Library &standard)
{
    // No variables are declared in a header, so 0 host slots will do. The libraries are still
    // needed for parameter types and constants used as defaults.
    return Compiler(text, host, standard, 0, {}).signature();
}

} // namespace arvena::script
