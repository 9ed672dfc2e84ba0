#pragma once
#include "platform/office/cellref.h"
#include "platform/office/cellvalue.h"
#include "platform/office/officeerror.h"

#include <QRect>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace arvena::office {

struct WorkbookData;

// A name the workbook defines for an area ("Stawki" = Arkusz1!$A$1:$B$9).
struct DefinedName {
    QString name;
    QString definition; // the formula text, without "="
    int localSheet = -1; // -1: the whole workbook
};

// A workbook in memory: sheets of typed cells, formulas computed by our own
// evaluator (only what depends on a written cell is computed again), and the
// package it was read from, so that an .xlsx is saved by rewriting only the
// cells that changed.
class Workbook {
public:
    Workbook(); // one empty sheet, "Arkusz1"
    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    ~Workbook();

    // Reads .xlsx, .ods, .xls (values) or .csv bytes (the extension with or without the
    // dot, any case); an OfficeError with a Polish message otherwise.
    static Workbook open(const QByteArray &bytes, const QString &extension, const OfficeLimits &limits = {});
    static bool canOpen(const QString &extension);

    QStringList sheetNames() const;
    int sheetCount() const;
    int sheetIndex(const QString &name) const; // case-insensitive; -1 when none
    int activeSheet() const;
    void setActiveSheet(int sheet);
    int addSheet(const QString &name);

    // The value after recalculation: double, QString, bool, QDateTime for
    // numbers with a date format; Null for empty cells and errors.
    QVariant cell(int sheet, int row, int col) const;
    const CellValue &value(int sheet, int row, int col) const;
    // The text a cell shows: dates as "dd.MM.yyyy" (with the time when it
    // has one), numbers in the General format, TRUE/FALSE, errors.
    QString displayText(int sheet, int row, int col) const;
    // The formula text without "=", empty for a cell without one.
    QString formula(int sheet, int row, int col) const;
    // Writes a value (number, text, Boolean, date; Null empties the cell,
    // removing a formula that stood there) and computes again what depends
    // on the cell.
    void setCell(int sheet, int row, int col, const QVariant &value);
    // Writes a formula (text with or without "=") and computes it.
    void setFormula(int sheet, int row, int col, const QString &formula);
    // Empties every cell of a sheet.
    void clearSheet(int sheet);

    // The smallest rectangle holding every non-empty cell (left = first
    // column, top = first row); a null rectangle for an empty sheet.
    QRect usedRange(int sheet) const;
    // The same within `area`.
    QRect usedRange(int sheet, const QRect &area) const;

    QList<DefinedName> definedNames() const;
    // The area a defined name stands for, as formulas of `sheet` see it
    // (a name of that sheet before a name of the workbook); nothing for an
    // unknown name or one that is not an area.
    std::optional<CellRange> namedRange(const QString &name, int sheet = -1) const;

    // Saves as .xlsx, .csv (the active sheet), .html (every sheet) or .xls
    // (values and sheet names). An .xlsx read from a package keeps every
    // part it did not change.
    QByteArray save(const QString &extension) const;

    // Functions outside the declared set met in formulas (upper case).
    QStringList unsupportedFunctions() const;

private:
    explicit Workbook(std::unique_ptr<WorkbookData> d);
    std::unique_ptr<WorkbookData> d;
};

// A date format code ("dd.mm.yyyy", "[$-415]d mmmm yyyy") shows dates.
bool isDateFormatCode(const QString &code);

} // namespace arvena::office
