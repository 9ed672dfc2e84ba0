#pragma once
#include <QString>

namespace arvena::office {

// A rectangle of cells of one sheet, rows and columns counted from 0.
struct CellRange {
    int sheet = -1; // -1: the sheet of the formula or of the caller
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;

    bool contains(int sheet_, int row, int col) const
    {
        return sheet_ == sheet && row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
    int rows() const { return row2 - row1 + 1; }
    int columns() const { return col2 - col1 + 1; }
};

constexpr int MaxRows = 1'048'576;
constexpr int MaxColumns = 16'384;

// "A" for 0, "AA" for 26.
QString columnName(int col);
// "B3" for (2, 1).
QString cellName(int row, int col);
// Reads "B3" or "$B$3"; false when the text is not one cell within the
// sheet's bounds.
bool parseCell(QStringView text, int &row, int &col);
// Reads "A1", "A1:C4" or "$A$1:$C$4" (the corners in any order); no sheet.
bool parseArea(QStringView text, CellRange &range);
// "A1:C4", or "A1" for one cell.
QString areaName(const CellRange &range);

} // namespace arvena::office
