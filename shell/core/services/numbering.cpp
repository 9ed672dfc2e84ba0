/*
 * Turns a numbering format into a number, a search mask or a counter read back from a number, and
 * gives rows their next number in the database. The text functions replace counters first, then
 * dates, then free parts. Numbering builds on them: a mask finds the highest stored counter, one
 * more becomes the new counter, and the format is filled in with it. GetNextNumber proposes
 * without a lock, while AssignNumber takes a transaction lock and writes the row.
 */
#include "shell/core/services/numbering.h"

#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace arvena {

namespace {

struct DatePart {
    const char *token;
    const char *pattern; // in the extraction pattern
};
const DatePart kDateParts[] = {{"{DD}", "[0-9]{2}"}, {"{MM}", "[0-9]{2}"},   {"{RR}", "[0-9]{2}"},
                               {"{YY}", "[0-9]{2}"}, {"{RRRR}", "[0-9]{4}"}, {"{YYYY}", "[0-9]{4}"}};

// DD and MM are told apart first, because the size test after them would take them for a two-digit
// year. 2024 gives "24" for {YY} and "2024" for {YYYY}.
QString dateValue(const char *token, const QDate &date)
{
    const QLatin1StringView t(token);
    if (t == QLatin1StringView("{DD}"))
        return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    if (t == QLatin1StringView("{MM}"))
        return QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    if (t.size() == 4) // {RR}, {YY}
        return QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString counterToken(int k)
{
    return QStringLiteral("{N%1}").arg(k);
}

// The first occurrence of each counter token becomes what `replacement` gives
// for its width.
template <typename F>
void replaceCounters(QString &s, F replacement)
{
    for (int k = 1; k <= 9; ++k) {
        const QString token = counterToken(k);
        const qsizetype at = s.indexOf(token, 0, Qt::CaseInsensitive);
        if (at >= 0)
            s.replace(at, token.size(), replacement(k));
    }
}

template <typename F>
void replaceDates(QString &s, F replacement)
{
    for (const DatePart &part : kDateParts)
        s.replace(QLatin1StringView(part.token), replacement(part), Qt::CaseInsensitive);
}

// The sign stands outside the width: -5 at width 3 gives "-005". Longer numbers are not cut, so
// 1234 at width 3 stays "1234". qint64 lets the lowest int be negated without overflow.
QString padded(qint64 n, int width)
{
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(width, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

const QString kFreeStart = QStringLiteral("{*");

// Each free part "{*text}" becomes `replacement`; an unclosed one runs to the end.
void replaceFreeParts(QString &s, const QString &replacement)
{
    for (qsizetype at = s.indexOf(kFreeStart); at >= 0; at = s.indexOf(kFreeStart, at + replacement.size())) {
        const qsizetype close = s.indexOf(QLatin1Char('}'), at + 2);
        s.replace(at, (close < 0 ? s.size() : close + 1) - at, replacement);
    }
}

void checkIdentifier(const QString &name)
{
    if (!db::isSafeIdentifier(name))
        throw Exception(QStringLiteral("Niedozwolona nazwa w numeracji: \"%1\".").arg(name));
}

} // namespace

QString PrepareNumer(const QString &Str, int Nr, const QDate &Dt)
{
    QString s = Str;
    // Counters and dates go in before the free parts are opened, since a token inside a free part
    // ends in "}" too, and that brace would be taken for the end of the part. "{N4}/{MM}/{YYYY}"
    // with counter 12 in March 2024 gives "0012/03/2024".
    replaceCounters(s, [Nr](int width) { return padded(Nr, width); });
    replaceDates(s, [&Dt](const DatePart &part) { return dateValue(part.token, Dt); });
    // A free part keeps its text: the "{*" and the next "}" go.
    for (qsizetype at = s.indexOf(kFreeStart); at >= 0; at = s.indexOf(kFreeStart)) {
        s.remove(at, 2);
        const qsizetype close = s.indexOf(QLatin1Char('}'), at);
        if (close >= 0)
            s.remove(close, 1);
    }
    return s;
}

QString PrepareMaska(const QString &Str, const QDate &Dt)
{
    QString s = Str;
    // Date parts stay as fixed digits, so counting starts over when they change:
    // "{N4}/{MM}/{YYYY}" becomes "%/03/2024" in March and "%/04/2024" in April 2024.
    replaceCounters(s, [](int) { return QStringLiteral("%"); });
    replaceDates(s, [&Dt](const DatePart &part) { return dateValue(part.token, Dt); });
    replaceFreeParts(s, QStringLiteral("%"));
    return s;
}

// Builds a regular expression from the format and reads the leftmost counter with it. For
// "{*dz}/{N3}/{YYYY}" the pattern is "^(.*)/(.*)/[0-9]{4}$", the counter is group 2, and
// "HR/012/2024" gives 12.
int ExtractIndeksNumeru(const QString &Str, const QString &Numer)
{
    // The counter that is read stands in as a character no format holds until
    // the free parts before it are counted.
    const QChar counterMark(0xE000);
    qsizetype first = -1;
    int firstWidth = 0;
    for (int k = 1; k <= 9; ++k) {
        const qsizetype at = Str.indexOf(counterToken(k), 0, Qt::CaseInsensitive);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            firstWidth = k;
        }
    }
    if (first < 0)
        return -1;
    QString pattern = Str;
    replaceCounters(pattern, [&](int k) { return k == firstWidth ? QString(counterMark) : QStringLiteral("(.*)"); });
    replaceDates(pattern, [](const DatePart &part) { return QString::fromLatin1(part.pattern); });
    const qsizetype markAt = pattern.indexOf(counterMark);
    int group = 1 + int(pattern.left(markAt).count(kFreeStart));
    replaceFreeParts(pattern, QStringLiteral("(.*)"));
    pattern.replace(counterMark, QStringLiteral("(.*)"));

    // A counter inside a free part is swallowed with it, which can leave fewer groups than
    // counted: "{*a{N3}}" asks for group 2 but has one, and ends in -2.
    const QRegularExpression re(QLatin1Char('^') + pattern + QLatin1Char('$'));
    if (!re.isValid() || group > re.captureCount())
        return -2;
    const QRegularExpressionMatch m = re.match(Numer);
    if (!m.hasMatch())
        return -2;
    bool ok = false;
    // toInt fails on text that is not a number or does not fit an int. A negative value is refused
    // too, so it cannot be mixed up with the -1 for a missing counter.
    const int value = m.captured(group).toInt(&ok);
    return ok && value >= 0 ? value : -2;
}

bool PoprawnyFormatNumeracji(const QString &s)
{
    if (s.isEmpty())
        return true;
    QString t = s;
    bool counter = false;
    for (int k = 1; k <= 9 && !counter; ++k) {
        const QString token = counterToken(k);
        const qsizetype at = t.indexOf(token, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // "~" takes the place of one counter. A second one stays in braces, which the tests
            // further down refuse.
            t.replace(at, token.size(), QStringLiteral("~"));
            counter = true;
        }
    }
    if (!counter)
        return false;
    replaceDates(t, [](const DatePart &) { return QString(); });
    // A counter and a free part, or two free parts, need text between them, or ExtractIndeksNumeru
    // could not tell where one capture ends. A date part does not separate them, as it is already
    // gone from t.
    if (t.contains(QStringLiteral("~{")) || t.contains(QStringLiteral("}~")) || t.contains(QStringLiteral("}{")))
        return false;
    for (qsizetype at = t.indexOf(kFreeStart); at >= 0; at = t.indexOf(kFreeStart)) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), at + 2);
        if (close < 0 || t.mid(at + 2, close - at - 2).contains(QLatin1Char('{')))
            return false;
        t.remove(at, close + 1 - at);
    }
    // ExtractIndeksNumeru puts the plain text of a format into its pattern as it stands, where "("
    // would open a group of its own and shift that of the counter. Free text has been cut out by
    // now and may hold such signs, apart from braces.
    static const QRegularExpression forbidden(QStringLiteral("[()\\[\\\\\\]{}]"));
    return !t.contains(forbidden);
}

NumberedTable NumberedTable::documents()
{
    return {QStringLiteral("dokumenty"), QStringLiteral("nr_rejestracyjny"), QStringLiteral("nr_rej_indeks"),
            QStringLiteral("document_highest_counter")};
}

NumberedTable NumberedTable::contractors()
{
    return {QStringLiteral("kontrahenci"), QStringLiteral("numer"), QStringLiteral("numer_indeks"), QString()};
}

// Names cannot be bound as parameters, so they are checked and quoted before they become part of
// the statement; the mask and the id are bound.
int Numbering::highestCounter(const NumberedTable &target, const QString &mask, int exceptId) const
{
    checkIdentifier(target.table);
    checkIdentifier(target.numberField);
    checkIdentifier(target.indexField);
    if (!target.highestCounterFunction.isEmpty()) {
        // Counters of rows hidden from this user count as well.
        checkIdentifier(target.highestCounterFunction);
        QSqlQuery q = db::execute(
            m_db, QStringLiteral("select dbo.%1(?, ?)").arg(db::quoteIdentifier(target.highestCounterFunction)),
            {mask, exceptId}, db::Access::Read);
        return q.next() ? q.value(0).toInt() : 0;
    }
    // ilike ignores case, so "FV/%" and "fv/%" share one sequence. max over no rows is null, which
    // coalesce turns into 0, so the first counter of a mask is 1.
    const QString idx = db::quoteIdentifier(target.indexField);
    // Rows still being added ('new') count, so a saved number is never offered again.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select coalesce(max(%1), 0) from dbo.%2 where sys_deleted <> 'yes' and "
                                             "%3 ilike ? and %1 is not null and id <> ?")
                                  .arg(idx, db::quoteIdentifier(target.table), db::quoteIdentifier(target.numberField)),
                              {mask, exceptId}, db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

// Gaps are not filled: with 1 and 3 stored, the next counter is 4.
QString Numbering::GetNextNumber(const NumberedTable &target, const QString &numberTemplate, const QDateTime &date,
                                 int &idx, int exceptId) const
{
    const int n = highestCounter(target, PrepareMaska(numberTemplate, date.date()), exceptId) + 1;
    idx = n;
    return PrepareNumer(numberTemplate, n, date.date());
}

QString Numbering::AssignNumber(const NumberedTable &target, const QString &numberTemplate, const QDateTime &date,
                                int recordId, int &idx) const
{
    checkIdentifier(target.table);
    // Under repeatable read the snapshot would predate the lock and miss the
    // number the previous holder saved; outside a transaction the lock would
    // end with its statement.
    QSqlQuery level =
        db::execute(m_db, QStringLiteral("select current_setting('transaction_isolation')"), {}, db::Access::Read);
    if (!db::isInTransaction(m_db) || !level.next() || level.value(0).toString() != QLatin1String("read committed"))
        throw Exception(QStringLiteral("Numerowanie wymaga otwartej transakcji w trybie read committed."));
    // The key comes from the table name, so clients wait for those numbering the same table.
    // PostgreSQL frees the lock at commit or rollback.
    db::execute(m_db, QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
                {QStringLiteral("numbering:dbo.") + target.table});
    // The row itself is left out of the search: if it already holds the highest counter 13, it
    // gets 13 again instead of 14. The call also checks the two column names that the update below
    // puts into its statement.
    const QString number = GetNextNumber(target, numberTemplate, date, idx, recordId);
    db::execute(m_db,
                QStringLiteral("update dbo.%1 set %2 = ?, %3 = ? where id = ?")
                    .arg(db::quoteIdentifier(target.table), db::quoteIdentifier(target.numberField),
                         db::quoteIdentifier(target.indexField)),
                {number, idx, recordId});
    return number;
}

} // namespace arvena
