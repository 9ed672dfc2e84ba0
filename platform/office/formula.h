#pragma once
#include "platform/office/cellref.h"
#include "platform/office/cellvalue.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace arvena::office {

enum class Op : quint8 { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, Neg, Plus, Percent };

// A parsed formula: a tree of these nodes.
struct Node {
    enum class Kind : quint8 { Value, Ref, Unary, Binary, Call, Paren, Missing };

    Kind kind = Kind::Value;
    Op op = Op::Add;
    bool isArea = false;           // Ref: written as "A1:B2" (or a name of an area)
    bool abs[4] = {};              // Ref: $ before row1, col1, row2, col2
    int function = -1;             // Call: index in the function table, -1 unknown
    CellValue value;               // Value
    CellRange ref;                 // Ref: sheet -1 is the formula's own sheet
    QString name;                  // Call: the function as written; Ref: the defined name used, if any
    std::vector<Node> args;
};

// What the parser needs to know of the workbook.
struct FormulaContext {
    QStringList sheets;
    // The definition of a defined name (its formula text), or nothing.
    std::function<std::optional<QString>(const QString &)> definedName;
};

struct ParsedFormula {
    Node root;
    QStringList unsupported; // functions outside the declared set, upper case
};

// Parses a formula as stored in .xlsx (without the leading "="). An
// OfficeError with a Polish message for a text that is not a formula.
ParsedFormula parseFormula(const QString &text, const FormulaContext &context, int maxLength = 8192);
// The formula text of a tree (without "=").
QString formulaText(const Node &node, const QStringList &sheets);
// The tree moved by (rows, cols) as a copied formula moves: relative
// references move, absolute ones stay; a reference pushed off the sheet
// becomes #REF!.
Node shiftFormula(const Node &node, int rows, int cols);
// Calls `f` with every reference of the tree.
void forEachRef(const Node &node, const std::function<void(const Node &)> &f);

// The declared function set, by upper-case name; -1 for any other name.
int functionIndex(QStringView name);
QStringList functionNames();

} // namespace arvena::office
