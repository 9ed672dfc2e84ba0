/*
 * Turns a tree nesting into one compact string, recursing from the top-level positions down to the
 * leaves, so that a whole tree can be compared as a single text.
 */
#pragma once
#include "framework/tree/treenesting.h"

#include <QStringList>

namespace arvena::test {

// A nesting written as "1(2,3(4)),5": row ids, children in brackets.
inline QString treeText(const QVector<fw::TreeRow> &rows, const fw::TreeNesting &nesting, const QVector<int> &positions)
{
    QStringList parts;
    // A position is an index into rows; the text shows the id found there, which may be a
    // different number.
    for (int p : positions) {
        QString part = QString::number(rows[p].id);
        if (!nesting.children(p).isEmpty())
            part += QLatin1Char('(') + treeText(rows, nesting, nesting.children(p)) + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

inline QString treeText(const QVector<fw::TreeRow> &rows)
{
    const fw::TreeNesting nesting(rows);
    return treeText(rows, nesting, nesting.topLevel());
}

} // namespace arvena::test
