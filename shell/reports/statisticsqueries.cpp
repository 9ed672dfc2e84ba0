/*
 * Turns a report choice and a filter into PostgreSQL text and the values to bind, without running
 * anything. Each report builder calls conditions() for the join and where parts and places them in
 * its queries, while labelColumns() repeats the chosen filter as text columns of the summary.
 * Placeholders are positional, so values must be appended in the order in which their question
 * marks appear in the finished SQL. Table aliases such as D and DK are shared between the
 * fragments and the queries around them, so they must be renamed together.
 */
#include "shell/reports/statisticsqueries.h"

#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/texthelpers.h"

#include <QStringList>

namespace arvena {
namespace {

// Start of a document's proceeding: its first stage with a date.
const QString ProceedingStart = QStringLiteral(
    "(select PE.sys_date from postepowania_etapy PE where PE.dokument_id = D.id and PE.sys_date is not null "
    "order by PE.ordering limit 1)");

QString hours(const QString &from, const QString &to)
{
    // The result is an SQL expression, not a number: 08:00 to 14:30 is 23400 seconds, divided by
    // 3600 gives 6.5. A null on either side makes it null. The parentheses allow whole subqueries
    // as arguments.
    return QStringLiteral("extract(epoch from (%2) - (%1)) / 3600.0").arg(from, to);
}

// The filter's conditions on a query, with their values in order.
struct Conditions {
    // Goes after the from clause and before where. It holds no placeholder, so it doesn't shift
    // the order of the values.
    QString join;
    QStringList where;
    QVariantList values;

    QString text() const
    {
        // The text starts with " and ", so it can only follow an existing where condition. Entries
        // a and b give " and a and b".
        return where.isEmpty() ? QString() : QStringLiteral(" and ") + where.join(QStringLiteral(" and "));
    }
};

// `document` is the column that holds the document's id, `typeColumn` the one
// with its type, `dated` the column the period applies to.
Conditions conditions(const StatisticsFilter &f, const QString &document, const QString &typeColumn,
                      const QString &dated)
{
    Conditions c;
    if (f.typeId > 0) {
        c.where.append(typeColumn + QStringLiteral(" = ?"));
        c.values.append(f.typeId);
    }
    // The condition on DK makes this left join work as a filter: a document without the category
    // has no matching row and drops out.
    if (f.categoryId > 0) {
        c.join = QStringLiteral(" left join dokumenty_kategorie DK on DK.dokument_id = ") + document;
        c.where.append(QStringLiteral("DK.kategoria_id = ?"));
        c.values.append(f.categoryId);
    }
    // Set userId or documentId only for dataChanges(), where D is data_changes; the other builders
    // give the alias D to dokumenty.
    if (f.userId > 0) {
        c.where.append(QStringLiteral("D.user_id = ?"));
        c.values.append(f.userId);
    }
    if (f.documentId) {
        c.where.append(QStringLiteral("D.record_id = ?"));
        c.values.append(*f.documentId);
    }
    // Both days are needed; one alone sets no period. The cast drops the time of day, so an entry
    // of 31 January at 17:00 still counts when the period ends on 31 January. One argument fills
    // both uses of %1, while the two question marks take two values.
    if (f.from && f.to) {
        c.where.append(QStringLiteral("cast(%1 as date) >= ? and cast(%1 as date) <= ?").arg(dated));
        c.values.append(*f.from);
        c.values.append(*f.to);
    }
    return c;
}

// The label columns of a summary row, in stored form.
QString labelColumns(const StatisticsFilter &f, QVariantList &values)
{
    // Four values are appended here in the order of the returned columns: category, type, first
    // day, last day. The caller must already have added the values that stand earlier in its SQL,
    // and add later ones afterwards.
    const QString category = f.categoryId > 0 ? f.categoryPath.trimmed() : f.allLabel;
    const QString type = f.typeId > 0 ? f.typeName : f.allLabel;
    values << QuotText(category) << QuotText(type);
    // Without a period both days are empty texts; shown in the program's date format.
    const bool period = f.from && f.to;
    const QString format = CurrentFormatSettings().shortDateFormat;
    values << (period ? f.from->toString(format) : QStringLiteral(""))
           << (period ? f.to->toString(format) : QStringLiteral(""));
    // The casts fix the placeholders' type as text, which nothing else in a plain select list
    // would do.
    return QStringLiteral("cast(? as text) as kategoria_dok, cast(? as text) as typ_dok, cast(? as text) as data_od, "
                          "cast(? as text) as data_do");
}

// In both queries distinct keeps a document single when the category join yields it more than
// once. The detail rows run from longest to shortest, and "nulls last" is needed because
// PostgreSQL puts nulls first in descending order.
StatisticsQueries proceedingsLength(const StatisticsFilter &f)
{
    const Conditions c =
        conditions(f, QStringLiteral("D.id"), QStringLiteral("D.typ_dokumentu_id"), QStringLiteral("D.data_dodania"));
    // The start is the first dated stage by ordering, not the earliest date. A document without a
    // dated stage has a null start and therefore a null length.
    const QString length = hours(ProceedingStart, QStringLiteral("D.data_etapu"));
    StatisticsQueries q{QStringLiteral("ProceedingsLength"),
                        QStringLiteral("ProceedingsLengths"),
                        QStringLiteral("ProceedingsAvgLength"),
                        {},
                        {}};
    // The initiator is the document's creator.
    q.detail.sql =
        QStringLiteral("select distinct D.id, D.data_dodania, dbo.UnQuotText(D.nazwa) as nazwa, D.nr_rejestracyjny, "
                       "D.sygnatura, U.login as inicjator, dbo.UnQuotText(TD.nazwa) as typ_dokumentu, %1 as "
                       "poczatek_postepowania, "
                       "D.data_etapu as koniec_postepowania, round((%2)::numeric, 2) as dlugosc_postepowania "
                       "from dokumenty D left join uzytkownicy U on U.id = D.sys_user "
                       "left join typy_dokumentow TD on TD.id = D.typ_dokumentu_id%3 "
                       "where D.postepowanie_status = 'fin' and D.sys_deleted = 'no'%4 "
                       "order by dlugosc_postepowania desc nulls last, D.id")
            .arg(ProceedingStart, length, c.join, c.text());
    q.detail.values = c.values;
    // The filter's values come first because the with part stands before the outer select, where
    // the label placeholders are.
    q.summary.values = c.values;
    const QString labels = labelColumns(f, q.summary.values);
    // Lengths of 10, 20 and null give a count of 3 and an average of 15.00, since count(*)
    // includes the null row and avg skips it. D.id stays in buf so that two documents of equal
    // length aren't merged by distinct.
    q.summary.sql =
        QStringLiteral(
            "with buf as (select distinct D.id, %1 as godziny from dokumenty D%2 "
            "where D.postepowanie_status = 'fin' and D.sys_deleted = 'no'%3) "
            "select count(*) as liczba_postepowan, round(avg(godziny)::numeric, 2) as sredni_czas, %4 from buf")
            .arg(length, c.join, c.text(), labels);
    return q;
}

StatisticsQueries stagesLength(const StatisticsFilter &f)
{
    const Conditions c =
        conditions(f, QStringLiteral("D.id"), QStringLiteral("D.typ_dokumentu_id"), QStringLiteral("D.data_dodania"));
    // A stage ends when the next one starts, else when the proceeding ended.
    const QString end =
        QStringLiteral("coalesce((select N.sys_date from postepowania_etapy N where N.dokument_id = PE.dokument_id "
                       "and N.ordering > PE.ordering order by N.ordering limit 1), "
                       "case when D.postepowanie_status = 'run' then null else D.data_etapu end)");
    // For stages dated 09:00 and 12:00 the first lasts 3 hours. If the second is the last one and
    // the proceeding ended at 13:00, it lasts 1 hour; while the status is "run" its end is null,
    // and so are its hours.
    const QString stages = QStringLiteral("with t as (select PE.id, PE.uzytkownik_id as usr, %1 as hours "
                                          "from postepowania_etapy PE left join dokumenty D on D.id = PE.dokument_id%2 "
                                          "where PE.sys_deleted = 'no' and PE.sys_date is not null%3) ")
                               .arg(hours(QStringLiteral("PE.sys_date"), end), c.join, c.text());
    StatisticsQueries q{
        QStringLiteral("StagesLength"), QStringLiteral("StagesLengths"), QStringLiteral("StagesAvgLength"), {}, {}};
    // Grouping by t.usr as well as by the names keeps two users with the same name apart. Stages
    // with null hours are left out of both the count and the average.
    q.detail.sql =
        stages
        + QStringLiteral(
            "select dbo.UnQuotText(U.imie_nazwisko) as imie_nazwisko, dbo.UnQuotText(U.stanowisko) as stanowisko, "
            "dbo.UnQuotText(DF.nazwa) as dzial, count(*) as liczba, round(avg(hours)::numeric, 2) as _srednia from t "
            "left join uzytkownicy U on U.id = t.usr left join dzialy_firmy DF on DF.id = U.dzial_id "
            "where hours is not null group by t.usr, U.imie_nazwisko, U.stanowisko, DF.nazwa "
            "order by _srednia desc, t.usr");
    q.detail.values = c.values;
    q.summary.values = c.values;
    const QString labels = labelColumns(f, q.summary.values);
    // The arg call applies to the second literal only; the text in stages is already filled in.
    q.summary.sql =
        stages
        + QStringLiteral("select count(*) as liczba_etapow, round(avg(hours)::numeric, 2) as sredni_czas, %1 from t "
                         "where hours is not null")
              .arg(labels);
    return q;
}

StatisticsQueries openedProceedings(const StatisticsFilter &f)
{
    const Conditions c =
        conditions(f, QStringLiteral("D.id"), QStringLiteral("D.typ_dokumentu_id"), QStringLiteral("D.data_dodania"));
    StatisticsQueries q{QStringLiteral("OpenedProceedings"),
                        QStringLiteral("OpenedProceedings"),
                        QStringLiteral("OpenedProceedingsStatistics"),
                        {},
                        {}};
    // The last stage is measured from data_etapu to the database's current time, so its length
    // grows between runs, while the proceeding is measured only up to data_etapu. trunc keeps
    // whole hours: 5.9 becomes 5, where the integer cast alone would round to 6. nazwa_etapu comes
    // from the first entry by ordering that is not deleted and has akceptacja "no", and is null if
    // there is none.
    q.detail.sql =
        QStringLiteral(
            "select distinct D.id, D.data_dodania, dbo.UnQuotText(D.nazwa) as nazwa, D.nr_rejestracyjny, D.sygnatura, "
            "dbo.UnQuotText(SP.nazwa) as status_postepowania, U.login as inicjator, UU.login as zadanie_dla, "
            "dbo.UnQuotText(TD.nazwa) as typ_dokumentu, %1 as poczatek_postepowania, D.data_etapu as "
            "koniec_postepowania, "
            "cast(trunc(%2) as integer) as dlugosc_ostatniego_etapu, "
            "(select PO.nazwa_etapu from postepowania_osoby PO where PO.dokument_id = D.id and PO.sys_deleted = 'no' "
            "and PO.akceptacja = 'no' order by PO.ordering limit 1) as nazwa_etapu, "
            "cast(trunc(%3) as integer) as dlugosc_postepowania "
            "from dokumenty D left join uzytkownicy U on U.id = D.sys_user "
            "left join uzytkownicy UU on UU.id = D.etap_uzytkownik_id "
            "left join typy_dokumentow TD on TD.id = D.typ_dokumentu_id "
            "left join statusy_postepowan SP on SP.id = D.status_dodatkowy_id%4 "
            "where D.postepowanie_status = 'run' and D.sys_deleted = 'no'%5 "
            "order by dlugosc_ostatniego_etapu desc nulls last, D.id")
            .arg(ProceedingStart, hours(QStringLiteral("D.data_etapu"), QStringLiteral("localtimestamp")),
                 hours(ProceedingStart, QStringLiteral("D.data_etapu")), c.join, c.text());
    q.detail.values = c.values;
    // Without a from clause this yields exactly one row of labels. It has no filter placeholders,
    // so the filter's values must not be added.
    q.summary.sql = QStringLiteral("select ") + labelColumns(f, q.summary.values);
    return q;
}

StatisticsQueries dataChanges(const StatisticsFilter &f)
{
    // Here D is the change and DOK its document, which is why the id and type columns differ from
    // the other reports. A change whose document row is gone is kept by the left join, but a type
    // filter drops it because its type is null.
    const Conditions c = conditions(f, QStringLiteral("D.record_id"), QStringLiteral("DOK.typ_dokumentu_id"),
                                    QStringLiteral("D.change_date"));
    const QString from = QStringLiteral(" from data_changes D left join dokumenty DOK on DOK.id = D.record_id%1 "
                                        "where D.table_name = 'dokumenty'%2")
                             .arg(c.join, c.text());
    StatisticsQueries q{
        QStringLiteral("DataChanges"), QStringLiteral("ChangedDocuments"), QStringLiteral("DocumentsCount"), {}, {}};
    // Changes of additional fields name the field after "###:".
    q.detail.sql =
        QStringLiteral(
            "select D.id, D.record_id, D.change_date, dbo.UnQuotText(D.record_description) as record_description, "
            "D.change_type, dbo.UnQuotText(replace(D.column_description, '###:', cast(? as text))) as "
            "column_description, "
            "U.login, D.old_value, D.new_value from data_changes D left join uzytkownicy U on U.id = D.user_id "
            "left join dokumenty DOK on DOK.id = D.record_id%1 where D.table_name = 'dokumenty'%2 "
            "order by D.change_date, D.id")
            .arg(c.join, c.text());
    // The label's placeholder is in the select list, ahead of the where part, so its value goes
    // first. With the default label "###:Kolor" is shown as "Pole dodatkowe:Kolor".
    q.detail.values = QVariantList{QuotText(f.additionalFieldLabel) + u':'} + c.values;
    const QString labels = labelColumns(f, q.summary.values);
    // The labels stand before the conditions in this query, so the order is the reverse of that in
    // the two length reports.
    q.summary.values += c.values;
    // Five changes spread over two documents give a count of 2.
    q.summary.sql = QStringLiteral("select count(distinct D.record_id) as liczba_dokumentow, %1%2").arg(labels, from);
    return q;
}

} // namespace

StatisticsQueries BuildStatisticsQueries(StatisticsReport report, const StatisticsFilter &filter)
{
    // DataChanges leaves the switch for the final return, which also takes a value outside the
    // enumeration, so every path returns a query set.
    switch (report) {
    case StatisticsReport::ProceedingsLength:
        return proceedingsLength(filter);
    case StatisticsReport::StagesLength:
        return stagesLength(filter);
    case StatisticsReport::OpenedProceedings:
        return openedProceedings(filter);
    case StatisticsReport::DataChanges:
        break;
    }
    return dataChanges(filter);
}

QDate LastDayOfMonth(const QDate &day)
{
    // 10 February 2024 gives 29 February 2024. An invalid day gives an invalid date.
    return QDate(day.year(), day.month(), day.daysInMonth());
}

} // namespace arvena
