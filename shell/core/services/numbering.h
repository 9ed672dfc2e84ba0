#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace arvena {

// Numbering formats: free text with one counter {N1}..{N9} (zero-padded to
// the digit's width), the date parts {DD}, {MM}, {RR}/{YY}, {RRRR}/{YYYY} and
// free parts "{*text}", tokens in any case.

// The number for counter `Nr` on date `Dt`.
QString PrepareNumer(const QString &Str, int Nr, const QDate &Dt);
// The `like` mask matching every number of the format on date `Dt`: the
// counter and each free part become "%".
QString PrepareMaska(const QString &Str, const QDate &Dt);
// The counter contained in `Numer`: -1 when the format has no counter, -2 when
// the number does not fit the format.
int ExtractIndeksNumeru(const QString &Str, const QString &Numer);
// Whether `s` is a usable format (empty is: no automatic numbering).
bool PoprawnyFormatNumeracji(const QString &s);

// Where a kind of record keeps its number: the table, the number's text
// column and the integer column holding its counter.
struct NumberedTable {
    QString table;
    QString numberField;
    QString indexField;
    // The server function giving the highest counter of a mask, when the
    // table holds rows a user may not see (empty: read the table).
    QString highestCounterFunction;

    static NumberedTable documents();   // dokumenty.nr_rejestracyjny, nr_rej_indeks
    static NumberedTable contractors(); // kontrahenci.numer, numer_indeks
};

// The next free numbers of documents and contractors, read from the highest
// stored counter among the numbers of the same mask (live and still-new rows).
class Numbering {
public:
    explicit Numbering(QSqlDatabase db) : m_db(std::move(db)) {}

    // The next number of the format on `date`, the row `exceptId` left out
    // (0: none); `idx` receives its counter. Takes no lock: what a window
    // proposes while its row is being edited.
    QString GetNextNumber(const NumberedTable &target, const QString &numberTemplate, const QDateTime &date, int &idx,
                          int exceptId = 0) const;

    // Gives row `recordId` the next number of the format and writes it with
    // its counter. Runs inside the caller's read-committed transaction (the
    // save of the row) and holds the table's numbering lock until it ends, so
    // clients numbering at the same time get distinct numbers. Throws
    // arvena::Exception outside such a transaction or on a database error.
    QString AssignNumber(const NumberedTable &target, const QString &numberTemplate, const QDateTime &date,
                         int recordId, int &idx) const;

private:
    int highestCounter(const NumberedTable &target, const QString &mask, int exceptId) const;

    QSqlDatabase m_db;
};

} // namespace arvena
