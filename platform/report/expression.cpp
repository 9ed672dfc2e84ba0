/*
 * Turns memo text with bracketed expressions into plain text. evaluateText() cuts out each
 * bracketed piece, a Parser evaluates it while reading, and valueText() formats the result. An
 * expression is a literal, a variable, a data set field or a function call; there are no
 * operators. Values are those of the moment, so the caller must set page, line and data set row
 * beforehand. Errors are raised as exceptions and leave no partial text.
 */
#include "platform/report/expression.h"

namespace arvena::report {
namespace {

// A recursive descent parser in which m_pos marks the next unread character. It keeps only
// references, so the text and the context must outlive it.
class Parser {
public:
    Parser(const QString &text, const ExpressionContext &context) : m_text(text), m_context(context) {}

    QVariant parseWhole()
    {
        const QVariant value = parseExpression();
        skipBlanks();
        // Text left over is an error: 1+2 stops after the 1 and raises.
        if (m_pos < m_text.size())
            fail();
        return value;
    }

private:
    [[noreturn]] void fail() const { throw ReportError(QStringLiteral("Expression error: [%1]").arg(m_text)); }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Blanks are skipped even when the character does not match. parseExpression() relies on this
    // when it looks at m_pos directly after a failed take().
    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Expects the opening quote to be consumed already. A doubled quote stands for one, so 'it''s'
    // gives it's; a missing closing quote raises.
    QString quoted(QChar quote)
    {
        QString result;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c != quote) {
                result += c;
            } else if (m_pos < m_text.size() && m_text.at(m_pos) == quote) {
                result += c;
                ++m_pos;
            } else {
                return result;
            }
        }
        fail();
    }

    QString identifier()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
            ++m_pos;
        // A "#" is accepted only as the end of a name, as in Page#.
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'#')
            ++m_pos;
        if (m_pos == start)
            fail();
        return m_text.mid(start, m_pos - start);
    }

    QVariant number()
    {
        const qsizetype start = m_pos++;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.'))
            ++m_pos;
        bool ok = false;
        const double value = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            fail();
        return value;
    }

    QVariant parseExpression()
    {
        // Angle brackets only enclose an expression and do not change its value.
        if (take(u'<')) {
            const QVariant value = parseExpression();
            if (!take(u'>'))
                fail();
            return value;
        }
        if (take(u'\''))
            return quoted(u'\'');
        if (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'-'))
            return number();
        const QString name = identifier();
        if (take(u'('))
            return callFunction(name);
        if (take(u'.')) {
            skipBlanks();
            // A quoted field name may hold blanks and signs at which identifier() would stop.
            const QString field = take(u'"') ? quoted(u'"') : identifier();
            return fieldValue(name, field);
        }
        return variable(name);
    }

    QVariant callFunction(const QString &name)
    {
        QVariantList params;
        if (!take(u')')) {
            do {
                // Arguments are evaluated before the function is looked up, so an error in one of
                // them is raised ahead of an unknown function name.
                params.append(parseExpression());
            } while (take(u','));
            if (!take(u')'))
                fail();
        }
        const UserFunction *function = m_context.report->function(name);
        if (!function)
            throw ReportError(QStringLiteral("Unknown function: %1").arg(name));
        return (*function)(params);
    }

    QVariant fieldValue(const QString &dataSetName, const QString &field)
    {
        ReportDataSet *dataSet = m_context.report->dataSet(dataSetName);
        if (!dataSet)
            throw ReportError(QStringLiteral("Data set '%1' not found").arg(dataSetName));
        return dataSet->Value(field);
    }

    QVariant variable(const QString &name) const
    {
        const QString key = name.toLower();
        if (key == u"page#")
            return m_context.page;
        if (key == u"totalpages#")
            return m_context.totalPages;
        if (key == u"line" || key == u"line#")
            return m_context.line;
        // Date and time come from the context and not from the clock, so they agree on all pages.
        // They are returned as text already formatted.
        if (key == u"date")
            return m_context.now.date().toString(m_context.report->dateFormat);
        if (key == u"time")
            return m_context.now.time().toString(m_context.report->timeFormat);
        throw ReportError(QStringLiteral("Unknown variable: %1").arg(name));
    }

    const QString &m_text;
    const ExpressionContext &m_context;
    qsizetype m_pos = 0;
};

// The index of the "]" that closes the "[" before `from`, quotes skipped; -1 when none.
qsizetype closingBracket(const QString &text, qsizetype from)
{
    QChar quote;
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            // A doubled quote closes the quoted part and reopens it at once, so it needs no case
            // of its own.
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return -1;
}

} // namespace

QString valueText(const Report &report, const QVariant &value)
{
    // A formatter set on the report takes over completely, null values included.
    if (report.valueText)
        return report.valueText(value);
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(report.dateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(report.timeFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(report.dateFormat) + u' ' + dt.time().toString(report.timeFormat);
    }
    default:
        return value.toString();
    }
}

QString evaluateText(const QString &text, const ExpressionContext &context)
{
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'[', pos);
        const qsizetype close = open < 0 ? -1 : closingBracket(text, open + 1);
        // With no bracket left, or one that is not closed, the rest is copied as literal text.
        if (close < 0) {
            result += QStringView(text).mid(pos);
            break;
        }
        result += QStringView(text).mid(pos, open - pos);
        // In "[Page#] / [TotalPages#]" the first bracket is at 0 and closes at 6, which leaves the
        // 5 characters of Page#. On page 2 of 5 the text becomes "2 / 5".
        const QString expression = text.mid(open + 1, close - open - 1);
        result += valueText(*context.report, Parser(expression, context).parseWhole());
        pos = close + 1;
    }
    return result;
}

bool usesTotalPages(const QString &text)
{
    // A plain search that also finds the name in literal text. That costs some extra evaluation
    // but does not miss a variable in use, because the parser accepts no blank before the "#".
    return text.contains(QLatin1String("TotalPages#"), Qt::CaseInsensitive);
}

} // namespace arvena::report
