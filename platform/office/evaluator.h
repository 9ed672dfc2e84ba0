#pragma once
#include "platform/office/formula.h"

#include <QDateTime>

#include <functional>
#include <vector>

namespace arvena::office {

// The cells a formula reads.
class CellSource {
public:
    virtual ~CellSource() = default;
    virtual const CellValue &valueAt(int sheet, int row, int col) const = 0;
    // The rows and columns of a sheet that hold anything (row2 < row1 when
    // none), so that whole-column references read only those.
    virtual CellRange extent(int sheet) const = 0;
    // How many cells a sheet stores, and each of them in no particular order
    // (f returns false to stop): sparse sheets with distant cells are walked
    // by what they hold, not by their area.
    virtual qint64 storedCells(int sheet) const = 0;
    virtual void visitStored(int sheet, const std::function<bool(const CellValue &, int, int)> &f) const = 0;
};

// An argument or result: a value, or a reference to an area.
struct Operand {
    CellValue value;
    bool isRef = false;
    CellRange range;

    static Operand of(CellValue v) { return {std::move(v), false, {}}; }
};

// Where a formula stands and what it reads.
struct EvalContext {
    const CellSource &cells;
    int sheet;
    int row;
    int col;
    QDateTime now;
    int dateOffset = 0; // of the workbook's date system (WorkbookData::dateOffset)

    // The value of an operand where one value is wanted: a reference gives
    // its one cell, or the cell in the formula's row or column.
    CellValue scalar(const Operand &o) const;
    // The area of a reference limited to the cells the sheet holds.
    CellRange clamp(const CellRange &r) const;
    // Calls f(value, row, col) for every cell of an area that holds anything
    // (empty cells too when `withEmpty`); f returns false to stop.
    template <typename F> void forEach(const CellRange &r, bool withEmpty, F f) const;
};

template <typename F> void EvalContext::forEach(const CellRange &area, bool withEmpty, F f) const
{
    const CellRange r = withEmpty ? area : clamp(area);
    if (!withEmpty && qint64(r.rows()) * r.columns() > cells.storedCells(r.sheet)) {
        cells.visitStored(r.sheet, [&](const CellValue &v, int y, int x) {
            return !r.contains(r.sheet, y, x) || v.isEmpty() || f(v, y, x);
        });
        return;
    }
    for (int y = r.row1; y <= r.row2; ++y)
        for (int x = r.col1; x <= r.col2; ++x) {
            const CellValue &v = cells.valueAt(r.sheet, y, x);
            if ((withEmpty || !v.isEmpty()) && !f(v, y, x))
                return;
        }
}

// Evaluates a parsed formula standing at (sheet, row, col).
CellValue evaluate(const Node &root, const EvalContext &context);

// Conversions of values as the formulas make them; a failed conversion
// leaves the error in `error` and returns false.
bool toNumber(const CellValue &v, double &out, CellValue &error);
bool toBool(const CellValue &v, bool &out, CellValue &error);
QString toText(const CellValue &v);
// A text as VALUE() reads it: "12.5", "-3", "50%", "2024-01-31".
bool parseNumberText(QStringView text, double &out);
// -1, 0, 1 as the comparison operators order values (numbers before texts
// before logical values, texts without regard to case).
int compareValues(const CellValue &a, const CellValue &b);

// The declared functions: evaluated arguments in, result out.
Operand callFunction(int index, std::vector<Operand> &args, const EvalContext &context);
// The TEXT() formats.
QString formatValue(double value, const QString &format, int dateOffset = 0);

} // namespace arvena::office
