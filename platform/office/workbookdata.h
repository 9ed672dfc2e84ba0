#pragma once
// The inside of a Workbook, shared by the model, the readers and the writers.
#include "platform/office/evaluator.h"
#include "platform/office/workbook.h"

#include <QLoggingCategory>

#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcOffice)

namespace arvena::office {

struct Cell {
    CellValue value;
    int formula = -1; // index in WorkbookData::formulas
    int style = 0;    // index of the cell format of the file
    bool changed = false;
};

inline quint64 cellKey(int row, int col)
{
    return (quint64(row) << 14) | quint64(col);
}

struct Sheet {
    QString name;
    QString part; // the package part it was read from
    std::unordered_map<quint64, Cell> cells;
    int rows = 0;    // one past the last row that holds a cell
    int columns = 0; // one past the last column

    Cell *find(int row, int col);
    const Cell *find(int row, int col) const;
    Cell &at(int row, int col);
};

struct Formula {
    int sheet = 0, row = 0, col = 0;
    QString text;          // as read or written; empty for a copy of a shared formula
    int sharedMaster = -1; // a copy: index of the formula it copies
    int sharedIndex = -1;  // "si" of a shared formula in the file
    bool alive = true;
    bool parsed = false;
    bool valid = false; // parsed, and every function is declared
    bool hasCachedValue = true;
    Node ast;
    std::vector<CellRange> refs;
};

struct WorkbookData : CellSource {
    std::vector<Sheet> sheets;
    int active = 0;
    // Days from this workbook's serial dates to those of the 1900 date
    // system: 1462 in a workbook of the 1904 system, else 0.
    int dateOffset = 0;
    QList<DefinedName> names;
    std::vector<Formula> formulas;
    std::vector<bool> dateStyles; // by cell format index
    int dateStyle = -1;           // a format that shows dates, for dates written into the workbook
    QStringList unsupported;
    OfficeLimits limits;
    QByteArray package; // the .xlsx this workbook was read from, for saving in place
    int loadedFormulas = 0; // formulas before this index came from the file

    std::unordered_map<quint64, std::vector<int>> cellDependents; // sheet cell -> formulas
    std::vector<std::pair<CellRange, int>> areaDependents;

    const CellValue &valueAt(int sheet, int row, int col) const override;
    CellRange extent(int sheet) const override;
    qint64 storedCells(int sheet) const override;
    void visitStored(int sheet, const std::function<bool(const CellValue &, int, int)> &f) const override;

    Sheet &sheet(int index);
    const Sheet &sheet(int index) const;
    bool isDateStyle(int style) const { return style >= 0 && size_t(style) < dateStyles.size() && dateStyles[style]; }
    QString formulaText(const Formula &f) const;
    QString displayText(const Cell &c) const;
    // The name as a formula of `sheet` sees it; nothing when unknown.
    const DefinedName *definedName(const QString &name, int sheet) const;
    FormulaContext formulaContext(int sheet) const;

    // Adds a formula of a cell as read (not yet parsed); returns its index.
    int addFormula(int sheet, int row, int col, const QString &text, bool hasCachedValue);
    // After reading: parses every formula, links them and computes those
    // the file gave no value for.
    void finishLoading();
    // Parses and links one formula.
    void link(int index);
    void unlink(int index);
    // Computes again every formula that depends, directly or not, on the
    // given cells (in an order where each comes after what it reads).
    void recalculate(const std::vector<std::pair<int, quint64>> &written);
    void evaluate(int index);
    // The cell formats of a workbook we create: 0 plain, 1 a date.
    void useOwnStyles();

private:
    void collectDependents(int sheet, quint64 key, std::vector<int> &out) const;
};

} // namespace arvena::office
