/*
 * Builds the SQL fragments of the document register and reads the small data sets shown around it.
 * The conditions are plain text written for fixed aliases, K for dokumenty and TD for
 * typy_dokumentow, so they only fit a query that uses the same aliases, as DocumentListingJoins
 * does. A DocumentViewer read by ReadDocumentViewer feeds the visibility condition, and the tabs
 * from ReadDocumentTypeTabs feed AllTypesCondition. The popup, summary and delete functions query
 * the database themselves, one document at a time.
 */
#include "documents/core/documentregister.h"

#include "framework/core/registermodel.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

#include <cmath>

namespace arvena::documents {

namespace {
// Takes the first column of every row, in the query's order; a NULL would come out as 0.
QList<int> readIds(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = db::execute(db, sql, params, db::Access::Read);
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

QString joined(const QStringList &ids)
{
    return ids.join(QLatin1Char(','));
}
} // namespace

DocumentViewer ReadDocumentViewer(const QSqlDatabase &db, int userId, bool runningListed, bool sameGroupRight)
{
    DocumentViewer viewer;
    viewer.userId = userId;
    viewer.runningListed = runningListed;
    viewer.positions = readIds(db,
                               QStringLiteral("select stanowisko_id from stanowiska_uzytkownicy where uzytkownik_id = "
                                              "? and sys_deleted = 'no' order by stanowisko_id"),
                               {userId});
    // Two positions can bring in the same role twice; the repeats stay in the list and drop out in
    // DocumentParticipantCondition.
    if (sameGroupRight)
        for (int position : viewer.positions)
            viewer.sameGroupRoles << readIds(
                db, QStringLiteral("select roleid from dbo.GetRolesFromTheSameGroup(?) order by roleid"), {position});
    return viewer;
}

// For user 7 with position 12 the result is K.lista_uczestnikow like any
// (array['%;7;%','%;-12;%']). The semicolons on both sides keep 7 from matching 17 or 71, and the
// minus sign keeps position 12 apart from user 12.
QString DocumentParticipantCondition(const DocumentViewer &viewer)
{
    // Every entry is an integer: the pattern list is built from numbers only.
    QStringList patterns{QStringLiteral("'%;%1;%'").arg(viewer.userId)};
    for (int id : viewer.positions + viewer.sameGroupRoles)
        patterns << QStringLiteral("'%;-%1;%'").arg(id);
    patterns.removeDuplicates();
    // The array is never empty, since the user's own pattern is there from the start. A NULL
    // participant list makes the comparison NULL, which does not count as a match.
    return QStringLiteral("K.lista_uczestnikow like any (array[%1])").arg(joined(patterns));
}

QString DocumentVisibilityCondition(const DocumentViewer &viewer)
{
    // Only a NULL status or one named here passes, so a proceeding with the status 'new' is not
    // listed.
    const QString statuses = viewer.runningListed ? QStringLiteral("'run', 'can', 'fin'") : QStringLiteral("'can', 'fin'");
    QString condition = QStringLiteral("K.sys_deleted = 'no' and (K.postepowanie_status is null or "
                                       "K.postepowanie_status in (%1))")
                            .arg(statuses);
    // User 1 skips the participant part alone; deleted rows and unlisted statuses stay out for him
    // too. For the others, the 'run' exception below matters only when runningListed has let
    // running proceedings through the status list above.
    if (viewer.userId == 1)
        return condition;
    // An unset restriction restricts nothing.
    return condition
           + QStringLiteral(" and (coalesce(K.widoczny_tylko_dla_uczestnikow, 'no') = 'no' or "
                            "K.postepowanie_status = 'run' or %1)")
                 .arg(DocumentParticipantCondition(viewer));
}

QString DocumentCategoryCondition(const CategorySelection &selection)
{
    // Empty text means no restriction, so a caller has to test for it before joining it to other
    // conditions.
    if (!selection.any)
        return QString();
    // Semi-joins on the links: a document is listed once, and the server
    // hashes the categories' documents once instead of probing per row.
    const QString live = QStringLiteral("select DK.dokument_id from dokumenty_kategorie DK where DK.sys_deleted = "
                                        "'no' and DK.dokument_id is not null");
    // With ids 4 and 9 and the uncategorised entry selected, the result reads "K.id in (... in
    // (4,9)) or K.id not in (...)". The "or" stands without outer brackets, so the caller must add
    // them when combining it with "and".
    QStringList parts;
    if (!selection.ids.isEmpty())
        parts << QStringLiteral("K.id in (%1 and DK.kategoria_id in (%2))").arg(live, joined(selection.ids));
    // This is why the link query filters out NULL document ids: "not in" over a list that contains
    // a NULL is never true, and a single such row would hide every uncategorised document.
    if (selection.uncategorised)
        parts << QStringLiteral("K.id not in (%1)").arg(live);
    return parts.join(QStringLiteral(" or "));
}

QList<DocumentTypeTab> ReadDocumentTypeTabs(const QSqlDatabase &db, int userId, bool administrator)
{
    // A user may hold several live grants for one type; the grouping folds them into one tab.
    // Types that are deleted drop out in the join even when the grant is still live.
    const QString sql = administrator
                            ? QStringLiteral("select id, dbo.UnQuotText(nazwa) from typy_dokumentow where "
                                             "sys_deleted = 'no' order by ordering, id")
                            : QStringLiteral("select T.id, dbo.UnQuotText(T.nazwa) from uzytkownicy_uprawnienia_typy_dok "
                                             "U join typy_dokumentow T on T.id = U.typ_id and T.sys_deleted = 'no' "
                                             "where U.sys_deleted = 'no' and U.uzytkownik_id = ? group by T.id, "
                                             "T.nazwa, T.ordering order by T.ordering, T.id");
    // The administrator's query has no placeholder, so its parameter list has to be empty.
    const QVariantList params = administrator ? QVariantList{} : QVariantList{userId};
    QSqlQuery q = db::execute(db, sql, params, db::Access::Read);
    QList<DocumentTypeTab> tabs;
    while (q.next())
        tabs.append({q.value(0).toInt(), q.value(1).toString()});
    return tabs;
}

// Tabs 3 and 5 give " and TD.id in (3,5)"; the leading " and " means the text is appended to a
// condition that already exists. A document without a type has a NULL TD.id and fails this test,
// while an administrator, who gets no condition here, still sees it.
QString AllTypesCondition(bool administrator, const QList<DocumentTypeTab> &tabs)
{
    if (administrator)
        return QString();
    QStringList ids;
    for (const DocumentTypeTab &tab : tabs)
        ids << QString::number(tab.id);
    // An empty "in ()" is a syntax error, so a user without tabs gets a list holding -1.
    if (ids.isEmpty())
        ids << QStringLiteral("-1");
    return QStringLiteral(" and TD.id in (%1)").arg(joined(ids));
}

QString TypeTabCondition(int typeId)
{
    return QStringLiteral(" and (TD.id = %1)").arg(typeId);
}

// The first reason found wins, so the order decides which text the user reads. A running
// proceeding is refused to everybody, while the block set on the type does not hold for
// administrators.
QString DocumentDeleteRefusal(const QSqlDatabase &db, int documentId, const EditRightCase &user)
{
    // The type is left-joined: a document without one still yields a row, and its NULL block flag
    // reads as not blocked. Which flag applies depends on whether the document has a proceeding
    // status.
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select coalesce(D.postepowanie_status, ''), case when D.postepowanie_status is null then "
                       "T.dokument_brak_usuwania else T.postepowanie_brak_usuwania end, coalesce(D.aneks_do_id, 0), "
                       "dbo.document_annex_count(D.id) "
                       "from dokumenty D left join typy_dokumentow T on T.id = D.typ_dokumentu_id where D.id = ?"),
        {documentId}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie odnaleziono dokumentu."));
    const QString status = q.value(0).toString();
    if (status == QLatin1String("run"))
        return QStringLiteral("Nie możesz usunąć uruchomionego postępowania.");
    if (q.value(1).toString() == QLatin1String("yes") && !user.administrator)
        return QStringLiteral("Możliwość usuwania dokumentów danego typu jest zablokowana.");
    // mayEdit lets a running document through at once, so the check for "run" has to stand before
    // this one.
    if (!mayEdit(readEditRightCase(db, documentId, user)))
        return QStringLiteral("Nie masz uprawnień do usunięcia tego dokumentu.");
    // Only a main document is held back by its annexes; one that is itself an annex has a non-zero
    // aneks_do_id and passes.
    if (q.value(2).toInt() == 0 && q.value(3).toInt() > 0)
        return QStringLiteral("Dokument nie może zostać usunięty, ponieważ posiada aneksy.");
    return QString();
}

// "Umowa", "12/A" and 3 give "Umowa (12/A-3)"; with 0 the result is "Umowa (12/A)".
QString DocumentDescription(const QString &name, const QString &number, int annexNumber)
{
    return annexNumber > 0 ? QStringLiteral("%1 (%2-%3)").arg(name, number).arg(annexNumber)
                           : QStringLiteral("%1 (%2)").arg(name, number);
}

QString DocumentNumberExpression()
{
    // Joining text with a NULL gives NULL in SQL, so the annex number is coalesced: an annex
    // without one still shows its registration number, followed by " - ".
    return QStringLiteral("(case when coalesce(K.aneks_do_id, 0) > 0 then K.nr_rejestracyjny || ' - ' || "
                          "coalesce(K.nr_aneksu::text, '') else K.nr_rejestracyjny end)");
}

// Each piece ends with a comma except the last, so the pieces form one select list when joined
// with blanks or line breaks. A column added at the end needs the comma moved.
QStringList DocumentListingColumns()
{
    // wymaga_dzialania compares the stored timestamps, not the dates cast to days: an expiry
    // stored as midnight of the 10th already counts as passed during the 10th. The NULL columns
    // for opis and uwagi keep those names present in the result.
    return {QStringLiteral("select 0 as lp, (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                           "record_user, K.id, K.sygnatura, K.prawo_do_edycji, K.uzytkownik_odpowiedzialny_id, "
                           "coalesce(UO.imie_nazwisko, '') as uzytkownik_odpowiedzialny_str, K.minimalny_poziom_id, "
                           "K.nazwa, K.customers_names, K.group_id, K.typ_dokumentu_id,"),
            // The three dates are days: their times are not shown.
            QStringLiteral("K.data_dodania, cast(K.data_sygnalizacji as date) as data_sygnalizacji, "
                           "cast(K.data_waznosci as date) as data_waznosci, cast(K.data_dokumentu as date) as "
                           "data_dokumentu, K.nr_rejestracyjny, K.aneks_do_id, K.nr_aneksu, ")
                + DocumentNumberExpression() + QStringLiteral(" as numer, TD.nazwa as typ_str, K.postepowanie_status,"),
            QStringLiteral("(case when (K.data_sygnalizacji is not null and K.data_sygnalizacji <= localtimestamp) or "
                           "(K.data_waznosci is not null and K.data_waznosci < localtimestamp) then 'yes' else 'no' "
                           "end) as wymaga_dzialania, SP.nazwa as status_dodatkowy, K.szablon_dokumentu_id, "
                           "dbo.UnQuotText(SZ.nazwa) as szablon_dokumentu_str,"),
            // opis and uwagi are only searched, never read.
            QStringLiteral("cast(null as text) as opis, cast(null as text) as uwagi")};
}

// Left joins keep a document in the listing when its person, status, type or template is missing.
// Each join goes by id, so it does not multiply rows.
QStringList DocumentListingJoins()
{
    return {QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user left join uzytkownicy UO on UO.id = "
                           "K.uzytkownik_odpowiedzialny_id"),
            QStringLiteral("left join statusy_postepowan SP on SP.id = K.status_dodatkowy_id left join "
                           "typy_dokumentow TD on TD.id = K.typ_dokumentu_id left join szablony_postepowan SZ on "
                           "SZ.id = K.szablon_dokumentu_id")};
}

QStringList ReadTypeFieldNames(const QSqlDatabase &db, int typeId)
{
    // Sorted by the field's own ordering, whereas ReadSummaryFields sorts by the ordering of the
    // link to the type, so the two may list the same fields differently.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select F.field_name from typy_dokumentow_pola_dodatkowe P join "
                                             "app_fields F on F.id = P.pole_dodatkowe_id where P.typ_id = ? and "
                                             "P.sys_deleted = 'no' and P.pole_dodatkowe_id > 0 order by F.ordering"),
                              {typeId}, db::Access::Read);
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString DocumentStatusIcon(const QVariant &status)
{
    // Only NULL marks a plain document; an empty string is looked up below and finds no icon.
    if (status.isNull())
        return QStringLiteral("text-x-generic");
    static const QHash<QString, QString> icons{{QStringLiteral("can"), QStringLiteral("dialog-cancel")},
                                               {QStringLiteral("fin"), QStringLiteral("dialog-ok-apply")},
                                               {QStringLiteral("run"), QStringLiteral("media-playback-start")}};
    return icons.value(status.toString());
}

QList<PopupFile> ReadPopupFiles(const QSqlDatabase &db, int documentId, int limit)
{
    // An unset transfer flag counts as not being sent. The id breaks ties between equal names, so
    // the limit cuts the list at the same place each time.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select id, nazwa, nazwa_pliku from pliki where dokument_id = ? and "
                                             "sys_deleted = 'no' and coalesce(transfer, 'no') = 'no' order by "
                                             "nazwa, id limit ?"),
                              {documentId, limit}, db::Access::Read);
    QList<PopupFile> files;
    while (q.next()) {
        // suffix() is the part after the last dot: "umowa.pdf" gives PDF and "dane.tar.gz" gives
        // GZ. A file name without a dot leaves the brackets empty.
        const QString extension = QFileInfo(q.value(2).toString()).suffix().toUpper();
        files.append({q.value(0).toInt(),
                      UnQuotText(q.value(1).toString() + QStringLiteral(" (") + extension + QLatin1Char(')'))});
    }
    return files;
}

QString SummaryFieldValue(const QString &fieldType, const QVariant &value)
{
    if (value.isNull())
        return QString();
    // The type must be exactly one character; an empty or longer code becomes 0 and reaches the
    // default, and at(0) is not called on an empty string.
    switch (fieldType.size() == 1 ? fieldType.at(0).unicode() : 0) {
    case 'C':
        // Any value other than "yes" prints as NIE.
        return TranslateText(value.toString() == QLatin1String("yes") ? QStringLiteral("TAK") : QStringLiteral("NIE"));
    case 'D':
        return value.toDateTime().toString(CurrentFormatSettings().shortDateFormat + QLatin1Char(' ')
                                           + CurrentFormatSettings().longTimeFormat);
    case 'N':
        return fw::RegisterModel::formatNumber(value.toString(), QStringLiteral(",0"));
    // 1234.567 is scaled to 123456.7, rounded to 123457 and handed on as "1234.57".
    case 'R':
        // Rounded to the cent, then grouped as the register shows amounts.
        return fw::RegisterModel::formatNumber(QString::number(std::round(value.toString().toDouble() * 100) / 100, 'f', 2),
                                               QStringLiteral(",0.00"));
    case 'L':
    case 'T':
        return value.toString();
    default:
        return QString();
    }
}

// Works in two queries: the first collects the fields of the document's type, the second reads all
// their columns from the document's row in one go. Value i belongs to field i, so both lists must
// grow together; that is why an unusable name adds a "null" column instead of being left out.
QList<SummaryField> ReadSummaryFields(const QSqlDatabase &db, int documentId, bool hiddenToo)
{
    QSqlQuery q = db::execute(
        db,
        QStringLiteral("select F.description, F.field_name, F.field_type from typy_dokumentow_pola_dodatkowe P "
                       "join app_fields F on F.id = P.pole_dodatkowe_id where P.typ_id = (select typ_dokumentu_id "
                       "from dokumenty where id = ?) and P.sys_deleted = 'no' and P.pole_dodatkowe_id > 0 and (?::boolean or "
                       "F.field_visible = 'yes') order by P.ordering, P.id"),
        {documentId, hiddenToo}, db::Access::Read);
    QList<SummaryField> fields;
    QStringList columns;
    while (q.next()) {
        fields.append({q.value(0).toString(), q.value(2).toString(), QString()});
        // The name becomes part of the second query's text, as a column name cannot be bound as a
        // parameter.
        const QString name = q.value(1).toString();
        // A name that is not a plain identifier reads nothing.
        columns << (db::isSafeIdentifier(name) ? db::quoteIdentifier(name) : QStringLiteral("null"));
    }
    // Reached with an empty list when the document is not found, has no type, or its type has no
    // matching fields; there is then no column to select.
    if (fields.isEmpty())
        return fields;
    QSqlQuery values = db::execute(
        db, QStringLiteral("select %1 from dokumenty where id = ?").arg(columns.join(QStringLiteral(", "))),
        {documentId}, db::Access::Read);
    if (values.next())
        for (int i = 0; i < fields.size(); ++i)
            fields[i].wartosc = SummaryFieldValue(fields[i].typ_pola, values.value(i));
    return fields;
}

DocumentExtValues ReadDocumentExt(const QSqlDatabase &db, int documentId)
{
    // The test for a live user belongs to the join: in the where clause it would drop the whole
    // document row once the responsible person is deleted, instead of just leaving the name empty.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select D.opis, D.uwagi, coalesce(U.imie_nazwisko, '') from dokumenty D "
                                             "left join uzytkownicy U on U.id = D.uzytkownik_odpowiedzialny_id and "
                                             "U.sys_deleted = 'no' where D.id = ?"),
                              {documentId}, db::Access::Read);
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

} // namespace arvena::documents
