/*
 * Converts between zero-based row and column numbers and spreadsheet addresses such as B3 or
 * A1:C4. The area functions are built on the cell ones, and both parsers write their output only
 * once the whole text has proved valid.
 */
#include "platform/office/cellref.h"

#include <utility>

namespace arvena::office {

QString columnName(int col)
{
    QString name;
    // Letters are base 26 without a zero digit, hence the c - 1 in each step: column 27 starts as
    // 28, gives B, goes on with 1, gives A, and ends as AB.
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString cellName(int row, int col)
{
    return columnName(col) + QString::number(row + 1);
}

bool parseCell(QStringView text, int &row, int &col)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text[i] == u'$')
        ++i;
    int c = 0, letters = 0;
    while (i < n && text[i].isLetter() && text[i].unicode() < 128) {
        c = c * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        ++i;
        // Three letters reach 18278, already past MaxColumns, so a longer run is refused before c
        // can overflow.
        if (++letters > 3)
            return false;
    }
    if (letters == 0)
        return false;
    if (i < n && text[i] == u'$')
        ++i;
    int r = 0, digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        r = r * 10 + (text[i].unicode() - u'0');
        ++i;
        if (++digits > 7)
            return false;
    }
    if (digits == 0 || i != n || r < 1 || r > MaxRows || c > MaxColumns)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

bool parseArea(QStringView text, CellRange &range)
{
    const qsizetype colon = text.indexOf(u':');
    const QStringView first = colon < 0 ? text : text.left(colon);
    const QStringView second = colon < 0 ? text : text.mid(colon + 1);
    int r1, c1, r2, c2;
    if (!parseCell(first.trimmed(), r1, c1) || !parseCell(second.trimmed(), r2, c2))
        return false;
    // C4:A1 becomes rows 0 to 3 and columns 0 to 2; range.sheet stays as the caller set it.
    range.row1 = std::min(r1, r2);
    range.row2 = std::max(r1, r2);
    range.col1 = std::min(c1, c2);
    range.col2 = std::max(c1, c2);
    return true;
}

QString areaName(const CellRange &range)
{
    const QString first = cellName(range.row1, range.col1);
    if (range.row1 == range.row2 && range.col1 == range.col2)
        return first;
    return first + u':' + cellName(range.row2, range.col2);
}

} // namespace arvena::office
