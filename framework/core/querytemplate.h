#pragma once
#include "shell/core/helpers/texthelpers.h"

#include <QString>
#include <QStringList>

namespace arvena::fw {

// A register's SQL as numbered lines: 0-3 the select list, 4 "from",
// 5 "<table> K", 6-7 joins, 8 "where", 9 the fixed condition, 10 the owner
// id, 11 the search, 12 free; plus a group-by slot. Lines are joined with
// line breaks, so a line may end in a "--" comment. The order is not part of
// the text: the model sorts by output columns.
class QueryTemplate {
public:
    enum Line {
        SelectLine = 0,
        FromLine = 4,
        TableLine = 5,
        JoinLine = 6,
        WhereLine = 8,
        FixedConditionLine = 9,
        SubIdLine = 10,
        SearchLine = 11,
        FreeLine = 12
    };
    static constexpr int LineCount = 13;

    QueryTemplate();

    void setLine(int line, const QString &text);
    QString line(int line) const;
    void setGroupBy(const QString &columns) { m_groupBy = columns; }
    QString groupBy() const { return m_groupBy; }
    // The statement without an order.
    QString text() const;
    // The select list, "from" and the joins: the statement up to its
    // conditions, for one row's "where K.id = ?".
    QString selectFrom() const;

    // User-defined columns: "K.<c>, " for each after the first "select" of
    // line 0 and in front of the group-by list when there is one.
    void AddAdditionalColumns(const QStringList &columns);

private:
    QStringList m_lines;
    QString m_groupBy;
};

// The parts of the search line, in their fixed order.
struct SearchParts {
    QString global;      // GlobalSearchCondition
    QString own;         // GetSearchCondition, taken as it comes (" and ...")
    QString external;    // the external filter
    QStringList filters; // the three filter buttons' conditions
    QString field;       // the search field's condition
};

// " and (<part>)" for each non-empty part, in order; the register's own
// condition as it comes.
QString BuildSearchLine(const SearchParts &parts);

// One condition of the grid's column filter: op is "=", "<", "<=", ">",
// ">=", "pasuje do", "jest pomiędzy" (two values) or "zawiera się w" (a
// list); "<>" and the "nie ..." words are the negated forms.
struct ColumnFilterTerm {
    bool negated = false;
    QString op;
    QStringList values;
};
// The typed filter: alternatives joined with " LUB ", each a run of
// conditions joined with " I ". A condition is "[NIE] <operator> <value>";
// text without an operator is a pattern ("pasuje do"). "jest pomiędzy a i b",
// "zawiera się w a; b; c"; a value may stand in double quotes.
QList<QList<ColumnFilterTerm>> ParseColumnFilter(const QString &text);

// The grid's column filter on the server. A pattern matches the whole value
// ("*" any run, "/" included, "?" one character), case-insensitive; other
// operators compare numbers and dates as such and text in its stored form.
// A value the column cannot hold makes the whole filter match nothing.
QString ColumnFilterCondition(const QString &text, const QString &column, const QString &origin, FieldKind kind);

// Three characters "*", "+" or "-" for add, edit and delete: "+" grants, "-"
// denies, anything else keeps. A mask of another length or that does not
// start with one of those characters changes nothing.
void ApplyPermissionFilter(const QString &filter, bool &add, bool &edit, bool &del);

// The failure text of a search.
QString SearchErrorText();

} // namespace arvena::fw
