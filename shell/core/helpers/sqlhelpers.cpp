/*
 * Runs short SQL commands for the rest of the program and returns plain values, lists or a success
 * flag. Every call goes through a HelperQuery, which turns a database error into false, so callers
 * see defaults such as 0 or an empty list; a lost connection still throws, and so does a value
 * that cannot be converted. On top of this sit the ordering functions, which keep records in a
 * user-defined sequence through their ordering column. Table and field names are put into the SQL
 * text, so they are checked with IsSafeSqlName, while conditions are inserted as they are and must
 * come from the program.
 */
#include "shell/core/helpers/sqlhelpers.h"

#include "platform/db/connection.h"
#include "platform/db/sqlscript.h"
#include "platform/system/exception.h"
#include "shell/core/helpers/formatsettings.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>

namespace arvena {

namespace {

// Only the name is kept. A static QSqlDatabase would be one more handle on the connection and
// would get in the way of removing it.
QString &mainDbName()
{
    static QString name;
    return name;
}

// The statements of the text one by one (several only without values); the
// query of the last.
QSqlQuery runStatements(const QSqlDatabase &db, const SqlCommand &c, db::Access access)
{
    // Text with values is passed on whole, because values could not be matched to the separate
    // statements.
    if (!c.params.isEmpty())
        return db::execute(db, c.sql, c.params, access);
    const QStringList statements = db::splitSqlStatements(c.sql);
    if (statements.size() <= 1)
        return db::execute(db, c.sql, {}, access);
    // Each statement replaces the result of the one before, so only the last can return rows. A
    // statement that throws stops those after it.
    QSqlQuery last;
    for (const QString &s : statements)
        last = db::execute(db, s, {}, access);
    return last;
}

// One helper call. Its failures are the caller's defaults, except a lost
// connection, which no default can hide. Inside the caller's transaction a
// savepoint keeps a failing statement from aborting that transaction, which
// in PostgreSQL would make every later statement of it fail.
class HelperQuery {
public:
    explicit HelperQuery(const QSqlDatabase &db) : m_db(db) {}

    bool exec(const SqlCommand &c, db::Access access = db::Access::Read)
    {
        // Checked once, before anything runs, so the savepoint commands below match the state in
        // which the call began. Outside a transaction no savepoint is possible or needed.
        const bool guarded = db::isInTransaction(m_db);
        if (guarded)
            db::execute(m_db, QStringLiteral("savepoint arvena_helper"));
        bool ok = true;
        try {
            m_query = runStatements(m_db, c, access);
        } catch (const db::ConnectionLost &) {
            // Leaves without touching the savepoint, since there is no connection left on which to
            // undo it.
            throw;
        } catch (const db::DatabaseError &e) {
            m_error = e.message();
            ok = false;
        }
        // Brings the transaction back to a usable state, undoing only what this call did; the
        // caller's earlier work stays.
        if (guarded && !ok)
            db::execute(m_db, QStringLiteral("rollback to savepoint arvena_helper"));
        // Needed after a failure as well: in PostgreSQL, rolling back to a savepoint leaves it in
        // place, and repeated calls would pile them up in one transaction.
        if (guarded)
            db::execute(m_db, QStringLiteral("release savepoint arvena_helper"));
        return ok;
    }
    // Holds a result only after exec has returned true.
    QSqlQuery &query() { return m_query; }
    const QString &error() const { return m_error; }

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_error;
};

// Not a database error, so HelperQuery does not turn it into a default: the exception reaches
// whoever asked for the typed value.
[[noreturn]] void conversionError(const QVariant &v, const char *target)
{
    throw Exception(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                        .arg(QString::fromLatin1(v.typeName()), QString::fromLatin1(target)));
}

QVariant toInteger(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    const QString text = v.toString().trimmed();
    bool ok = false;
    // Whole numbers are read as integers first, so they do not pass through a double.
    qlonglong n = text.toLongLong(&ok);
    if (!ok) {
        // Reached for text such as 2.5, which becomes 2, or 3.5, which becomes 4. The bound of
        // 1e18 comes before the cast, since casting a double outside the range of the integer type
        // is undefined.
        const double d = text.toDouble(&ok);
        // Rounded half to even, as the platform's variant conversion did.
        n = ok && std::isfinite(d) && std::abs(d) < 1e18 ? qlonglong(std::nearbyint(d)) : 0;
        ok = ok && std::isfinite(d) && std::abs(d) < 1e18;
    }
    // A number that does not fit a 32-bit int, such as 3000000000, raises the error instead of
    // wrapping round.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        conversionError(v, "Integer");
    return int(n);
}

QVariant toDouble(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    QString text = v.toString().trimmed();
    bool ok = false;
    // A decimal point is tried first and the regional separator second, so both 1.5 and 1,5 are
    // accepted.
    double d = text.toDouble(&ok);
    if (!ok)
        d = text.replace(CurrentFormatSettings().decimalSeparator, QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        conversionError(v, "Double");
    return d;
}

// Currency keeps four decimal places, rounded half away from zero on the
// decimal text itself, so that no amount passes through a double.
QVariant toCurrency(const QVariant &v)
{
    // A value that is already a double is written out with six decimals, which also avoids an
    // exponent that the pattern below would refuse.
    QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 6) : v.toString().trimmed();
    text.replace(CurrentFormatSettings().decimalSeparator, QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("\\A([+-]?)(\\d*)(?:\\.(\\d*))?\\z"));
    const QRegularExpressionMatch m = number.match(text);
    // The pattern alone would accept an empty text or a lone point, so at least one digit is
    // required on either side of it.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        conversionError(v, "Currency");
    const bool negative = m.captured(1) == QLatin1String("-");
    // Joins the whole part and exactly five decimals without the point; the fifth serves only for
    // rounding. 12.34567 becomes 1234567, loses its 7 and is rounded up to 123457, which is
    // returned as 12.3457.
    QString digits = (m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2))
                     + (m.captured(3) + QStringLiteral("00000")).left(5);
    const bool roundUp = digits.back() >= QLatin1Char('5');
    digits.chop(1);
    // Carries the one through trailing nines. 9.99995 leaves 99999 after the chop, turns into
    // 00000, gets a 1 in front and ends as 10.0000.
    for (qsizetype i = digits.size() - 1; roundUp && i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            if (i == 0)
                digits.prepend(QLatin1Char('1'));
            continue;
        }
        digits[i] = QChar(digits[i].unicode() + 1);
        break;
    }
    // Removes leading zeros but keeps five digits, one before the point and four after it, so
    // 007.5 gives 7.5000 and .5 gives 0.5000.
    while (digits.size() > 5 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    // Prevents a negative zero: -0.00001 rounds to 0.0000 and loses its sign.
    const bool zero = digits.count(QLatin1Char('0')) == digits.size();
    return QString((negative && !zero) ? QStringLiteral("-") : QString()) + digits.left(digits.size() - 4)
           + QLatin1Char('.') + digits.right(4);
}

QVariant toDate(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v;
    // The result is a QDateTime in every branch, so a plain date becomes the start of that day.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    // Text is read in ISO form only; dates in the regional format are not accepted here.
    const QDateTime dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
    if (!dt.isValid())
        conversionError(v, "Date");
    return dt;
}

QVariant toBoolean(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v;
    const QString text = v.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // After the two words any number will do: 0 is false and everything else is true. Other text
    // raises the conversion error.
    const double d = text.toDouble(&ok);
    if (!ok)
        conversionError(v, "Boolean");
    return d != 0;
}

QVariant convert(const QSqlField &field, int type)
{
    switch (type) {
    case varInteger:
        return toInteger(field.value());
    case varDouble:
        return toDouble(field.value());
    case varCurrency:
        return toCurrency(field.value());
    case varDate:
        return toDate(field.value());
    case varBoolean:
        return toBoolean(field.value());
    case varString:
        // Text is the one target that follows the regional settings, so a numeric 1.50 arrives as
        // 1,50. It needs the field itself, not just its value, because the column type decides.
        return FieldText(field);
    default:
        return field.value();
    }
}

QVariant firstValue(const SqlCommand &sql, int type, bool keepNull, const QSqlDatabase &db, db::Access access)
{
    // The default for a failed query, no row or NULL. Dates, booleans and plain variants have no
    // default of their own and give an invalid QVariant even without keepNull.
    QVariant value;
    if (!keepNull && type == varInteger)
        value = 0;
    else if (!keepNull && type == varDouble)
        value = 0.0;
    else if (!keepNull && type == varCurrency)
        value = QStringLiteral("0.0000");
    else if (!keepNull && type == varString)
        value = QString();
    HelperQuery h(db);
    // The three causes of a default cannot be told apart by the caller; SQLExecErr is the function
    // that reports the error text.
    if (!h.exec(sql, access) || !h.query().next())
        return value;
    const QSqlField field = h.query().record().field(0);
    if (h.query().record().isEmpty() || field.isNull())
        return value;
    return type == varVariant ? field.value() : convert(field, type);
}

int intValue(const SqlCommand &sql, const QSqlDatabase &db)
{
    // Zero may therefore mean a stored 0, a NULL, no row or a failure.
    return firstValue(sql, varInteger, false, db, db::Access::Read).toInt();
}

QString orderingSql(const QString &aggregate, const QString &table, const QString &condition)
{
    // The condition is placed directly before the next test, so it must be empty or end with "and
    // ". The same holds for the other ordering functions.
    return QStringLiteral("select %1(ordering) from %2 where %3sys_deleted = 'no';").arg(aggregate, table, condition);
}

// Finds the nearest row on one side. With orderings 1, 2 and 5, the next after 2 is 5 and the
// previous is 1; past either end the result is 0.
int neighbourOrdering(const QString &table, const QString &condition, int ordering, bool next, const QSqlDatabase &db)
{
    if (!IsSafeSqlName(table))
        return 0;
    // One pass of arg(): a later pass would also replace a "%1" inside the condition's text.
    return intValue(QStringLiteral("select ordering from %1 where %2ordering %3 %4 and sys_deleted = 'no' "
                                   "order by ordering %5 limit 1;")
                        .arg(table, condition, next ? QStringLiteral(">") : QStringLiteral("<"),
                             QString::number(ordering), next ? QStringLiteral("asc") : QStringLiteral("desc")),
                    db);
}

QString setOrdering(const QString &table, const QString &condition, const QString &assignment, int where)
{
    // Rows are found by their ordering, not by id, so the moves rely on each ordering occurring
    // once among the undeleted rows of the condition.
    return QStringLiteral("update %1 set ordering = %2 where %3ordering = %4 and sys_deleted = 'no';")
        .arg(table, assignment, condition, QString::number(where));
}

// The shared body of the two moves: `down` moves towards higher ordering.
void moveRecord(const QString &table, const QString &condition, int id, bool down, const QSqlDatabase &db)
{
    if (!IsSafeSqlName(table))
        return;
    const int c = intValue(QStringLiteral("select ordering from %1 where id = %2").arg(table, QString::number(id)), db);
    // The edge is the end the record is moving towards; standing on it already means there is no
    // neighbour to swap with.
    const int edge = down ? GetMaxOrdering(table, condition, db) : GetMinOrdering(table, condition, db);
    if (c == edge) {
        // Wrap round: shift every row, then the row that went past the edge takes the other end.
        const int otherEnd = down ? GetMinOrdering(table, condition, db) : GetMaxOrdering(table, condition, db);
        // With A, B, C at 1, 2, 3 and C moving down, the shift gives 2, 3, 4. C at 4 then takes 1,
        // which leaves C, A, B at 1, 2, 3. The other end has to be read before this update, as the
        // shift changes it too.
        ExecSQLText(QStringLiteral("update %1 set ordering = ordering %2 1 where %3sys_deleted = 'no';")
                        .arg(table, down ? QStringLiteral("+") : QStringLiteral("-"), condition),
                    db);
        const int moved = down ? GetMaxOrdering(table, condition, db) : GetMinOrdering(table, condition, db);
        ExecSQLText(setOrdering(table, condition, QString::number(otherEnd), moved), db);
        return;
    }
    // Swaps two rows through the free value 0: for 2 and 5, the first goes to 0, the second to 2,
    // and the first from 0 to 5. Without the detour both would hold 2 for a moment and the last
    // update would move them together. Zero must therefore not be used as an ordering within the
    // condition.
    const int n = neighbourOrdering(table, condition, c, down, db);
    ExecSQLText(setOrdering(table, condition, QStringLiteral("0"), c), db);
    ExecSQLText(setOrdering(table, condition, QString::number(c), n), db);
    ExecSQLText(setOrdering(table, condition, QString::number(n), 0), db);
}

} // namespace

QSqlDatabase MainDB()
{
    // The false argument keeps Qt from opening the connection as a side effect of looking it up.
    // Before SetMainDB the result is an invalid QSqlDatabase.
    return mainDbName().isEmpty() ? QSqlDatabase() : QSqlDatabase::database(mainDbName(), false);
}

void SetMainDB(const QSqlDatabase &db)
{
    mainDbName() = db.connectionName();
}

void ResetMainDB()
{
    mainDbName().clear();
}

QVariant GetSQLValue(const SqlCommand &sql, int type, bool keepNull, const QSqlDatabase &db)
{
    return firstValue(sql, type, keepNull, db, db::Access::Read);
}

int GetSQLRowValues(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db)
{
    HelperQuery h(db);
    if (h.exec(sql) && h.query().next()) {
        const QSqlRecord r = h.query().record();
        for (int i = 0; i < r.count(); ++i)
            list << FieldText(r.field(i));
    }
    // Rows are appended, so this is the length of the whole list, including what the caller had in
    // it. The list functions below count the same way.
    return int(list.size());
}

int SQLColumnToStrings(const SqlCommand &sql, QStringList &list, const QSqlDatabase &db)
{
    HelperQuery h(db);
    // Only the first column is used. A NULL adds an empty text, so positions still match the rows.
    if (h.exec(sql))
        while (h.query().next())
            list << FieldText(h.query().record().field(0));
    return int(list.size());
}

int SQLPairsToStrings(const SqlCommand &sql, QStringList &list1, QStringList &list2, const QSqlDatabase &db)
{
    HelperQuery h(db);
    // Any other number of columns adds nothing. Both lists grow together, so equal positions
    // belong together if the lists started out equally long.
    if (h.exec(sql) && h.query().record().count() == 2) {
        while (h.query().next()) {
            const QSqlRecord r = h.query().record();
            list1 << FieldText(r.field(0));
            list2 << FieldText(r.field(1));
        }
    }
    return int(list1.size());
}

QVariant SQLToVarArray(const SqlCommand &sql, const QSqlDatabase &db)
{
    HelperQuery h(db);
    QVariantList rows;
    if (h.exec(sql)) {
        while (h.query().next()) {
            const QSqlRecord r = h.query().record();
            QVariantList row;
            for (int i = 0; i < r.count(); ++i)
                row << r.value(i);
            rows << QVariant(row);
        }
    }
    // No rows and a failed query both give an invalid QVariant, whose toList() is empty, so a
    // caller can loop over it without a test.
    return rows.isEmpty() ? QVariant() : QVariant(rows);
}

int GetLastIdentity(const QSqlDatabase &db)
{
    // lastval() belongs to the database session and names the last sequence value drawn in it, a
    // trigger's included. It fails in a session that has drawn none, which gives 0 here.
    return intValue(QStringLiteral("select lastval();"), db);
}

int InsertReturningId(const SqlCommand &sql, const QSqlDatabase &db)
{
    // For an insert with a returning clause: the id comes back as the first column of the same
    // statement. It differs from intValue by asking for write access.
    return firstValue(sql, varInteger, false, db, db::Access::Write).toInt();
}

QDate GetServerDate(const QSqlDatabase &db)
{
    const QVariant v = GetSQLValue(QStringLiteral("select localtimestamp"), varDate, false, db);
    // When the server gives no answer the result is a fixed valid date, so callers cannot detect a
    // failure with isValid().
    return v.isNull() ? QDate(1899, 12, 30) : v.toDateTime().date();
}

bool ExecSQLText(const SqlCommand &sql, const QSqlDatabase &db)
{
    // True means the statements ran, not that they changed a row.
    return HelperQuery(db).exec(sql, db::Access::Write);
}

bool SQLExecErr(const SqlCommand &sql, QString &error, const QSqlDatabase &db)
{
    // Cleared first, so text left from an earlier call is not mistaken for a new failure.
    error.clear();
    HelperQuery h(db);
    if (h.exec(sql, db::Access::Write))
        return true;
    error = h.error();
    return false;
}

bool RecordExists(const QString &table, const QString &field, const QVariant &value, int excludedId,
                  const QSqlDatabase &db)
{
    if (!IsSafeSqlName(table) || !IsSafeSqlName(field))
        return false;
    QString comparison = QStringLiteral(" is null");
    QVariantList params;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        comparison = QStringLiteral(" = ?");
        params << value;
        break;
    default:
        break;
    }
    // Comes after the compared value because the placeholders are filled in order. Excluding an id
    // lets a record being edited ignore itself in a check for duplicates.
    params << excludedId;
    return intValue({QStringLiteral("select count(*) as cnt from %1 where %2%3 and sys_deleted = 'no' and id <> ?")
                         .arg(table, field, comparison),
                     params},
                    db)
           > 0;
}

int ReplaceSQLLine(QStringList &sqlLines, const QString &identifier, const QString &value, bool raiseIfMissing,
                   bool replaceWhole)
{
    const QString marker = QStringLiteral("--") + identifier;
    // The marker is matched as plain text, so an identifier must not be the beginning of another
    // one used in the same script.
    if (!sqlLines.join(QLatin1Char('\n')).contains(marker)) {
        if (raiseIfMissing)
            throw Exception(QStringLiteral("SQL Error: Identifier '%1' not found.").arg(identifier));
        return 0;
    }
    int changed = 0;
    for (qsizetype i = sqlLines.size() - 1; i >= 0; --i) {
        const qsizetype at = sqlLines[i].indexOf(marker);
        if (at < 0)
            continue;
        const QString kept = replaceWhole ? QString() : sqlLines[i].left(at);
        // Text before the marker is kept unless the whole line is replaced; anything after it is
        // dropped. The marker is written back, so the same line can be replaced again later.
        sqlLines[i] = kept + value + QStringLiteral(" ") + marker;
        ++changed;
    }
    return changed;
}

int GetMinOrdering(const QString &table, const QString &condition, const QSqlDatabase &db)
{
    // A refused table name and an empty set both give 0, as in the maximum below.
    return IsSafeSqlName(table) ? intValue(orderingSql(QStringLiteral("min"), table, condition), db) : 0;
}

int GetMaxOrdering(const QString &table, const QString &condition, const QSqlDatabase &db)
{
    return IsSafeSqlName(table) ? intValue(orderingSql(QStringLiteral("max"), table, condition), db) : 0;
}

int GetPrevOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db)
{
    return neighbourOrdering(table, condition, ordering, false, db);
}

int GetNextOrdering(const QString &table, const QString &condition, int ordering, const QSqlDatabase &db)
{
    return neighbourOrdering(table, condition, ordering, true, db);
}

void MoveRecordUp(const QString &table, const QString &condition, int id, const QSqlDatabase &db)
{
    // Up means towards lower ordering. The first record wraps round to the last place, and
    // MoveRecordDown does the reverse.
    moveRecord(table, condition, id, false, db);
}

void MoveRecordDown(const QString &table, const QString &condition, int id, const QSqlDatabase &db)
{
    moveRecord(table, condition, id, true, db);
}

bool IsSafeSqlName(const QString &name)
{
    // An optional schema, then the name; each part a plain identifier.
    const QStringList parts = name.split(QLatin1Char('.'));
    // For example public.users passes when both parts do, while a name with two dots is refused
    // whatever its parts. An empty part is left to isSafeIdentifier to judge.
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), db::isSafeIdentifier);
}

} // namespace arvena
