#pragma once
#include "platform/script/lexer.h"
#include "platform/script/runtime.h"

#include <QHash>

namespace arvena::script {

// Names given to scripts from outside: the standard library, or what the
// host registered for one run.
struct Library {
    struct Constant {
        TypeRef type;
        Value value;
    };
    struct Variable {
        TypeRef type;
        int slot = 0;
        bool readOnly = false; // the host sets it, scripts only read it
    };
    QHash<QString, Constant> constants;
    QHash<QString, Variable> variables;
    QHash<QString, std::shared_ptr<Callable>> functions;
    QHash<QString, std::shared_ptr<ClassInfo>> classes;

    bool contains(const QString &upper) const
    {
        return constants.contains(upper) || variables.contains(upper) || functions.contains(upper)
               || classes.contains(upper);
    }
    void clear()
    {
        constants.clear();
        variables.clear();
        functions.clear();
        classes.clear();
    }
};

struct Program {
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::shared_ptr<Callable>> routines;
    std::vector<TypeRef> globalTypes; // the script's globals, after the host's slots
    std::vector<std::pair<int, Value>> globalInits;
    QHash<QString, int> globalNames;
    std::vector<StmtPtr> main;
};

struct CompileLimits {
    int maxNesting = 1000;         // nested statements and parentheses
    int maxExpressionDepth = 1000; // height of one expression's tree
    std::size_t maxStack = 1024 * 1024;
};

// Compiles a script against the host's and the standard library's names;
// `host` names come first. Throws CompileError.
std::unique_ptr<Program> compileProgram(const QString &source, const Library &host, const Library &standard,
                                        int hostSlots, const CompileLimits &limits = {});

// Reads a routine header such as "function F(A: String; var B: Integer = 0): Variant".
Signature parseSignature(const QString &text, const Library &host, const Library &standard);

// Resolves a type name against built-in types and the libraries' classes.
bool resolveType(const QString &name, const Library &host, const Library &standard, TypeRef &out);

} // namespace arvena::script
