/*
 * Builds the SQL pieces of the proceedings listing as text and runs two small reads of its own.
 * The pieces share the alias K for the document's row, and the select list also uses the aliases
 * SU, UE, R, UO, TD, SP and SZ, which only the join text introduces, so the two belong in one
 * query. Tab and external conditions are made from whole numbers written into the text. The
 * stage-kind words are put in last, over the placeholders left in the select list.
 */
#include "proceedings/core/proceedingregister.h"

#include "documents/core/documentregister.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::proceedings {

namespace {
// The users `u` acts for now (himself when nobody substitutes him), and the
// positions he holds or acts for: each read once for the whole list rather
// than asked of the server per row.
QString actedFor(const QString &u)
{
    return QStringLiteral("(select S.id from uzytkownicy S where dbo.getsubstitute(S.id) = %1)").arg(u);
}

QString heldPositions(const QString &u)
{
    return QStringLiteral("(select R.id from roles R where dbo.checkuserrole(R.id, %1) = 1)").arg(u);
}

// The current handler is `u`, a position he holds or somebody he acts for.
QString handlerIs(const QString &u)
{
    // etap_uzytkownik_id holds a user's id when positive and a position's id negated when
    // negative: -7 means position 7, so the first test negates the column before looking it up.
    // The result is a bare "or" chain; whoever joins it to an "and" must put brackets around it.
    return QStringLiteral("(-K.etap_uzytkownik_id in %1) or (K.etap_uzytkownik_id in %2)")
        .arg(heldPositions(u), actedFor(u));
}

QString myActionTab(const ProceedingViewer &v)
{
    const QString u = QString::number(v.userId);
    // A proceeding still being prepared belongs to the user who created it, whoever its handler
    // column names.
    QString condition = handlerIs(u) + QStringLiteral(" or (K.sys_user = %1 and K.postepowanie_status = 'new')").arg(u);
    if (v.editNewAsSubstitute)
        condition += QStringLiteral(" or (K.sys_user in %1 and K.postepowanie_status = 'new')").arg(actedFor(u));
    // Added by id alone, with no test of handler or creator, so the supervisor sees the proceeding
    // he was asked about even if he has no other part in it.
    if (v.supervisedId > 0)
        condition += QStringLiteral(" or (K.id = %1)").arg(v.supervisedId);
    return condition;
}

// The documents whose path or history names the user are read once each
// (hashed), not probed per listed row.
QString takingPartTab(const ProceedingViewer &v)
{
    const QString u = QString::number(v.userId);
    // The four values go into one arg() call, which replaces the markers in a single pass, so text
    // already inserted is not searched for markers again. The coalesce keeps history rows without
    // a kind: null <> 4 would be null and drop them. Rows of kind 4, the opinion kind, do not make
    // the user a participant through this test.
    return QStringLiteral("K.postepowanie_status = 'run' and (K.id in (select O.dokument_id from postepowania_osoby O "
                          "where O.uzytkownik_id = %1 or O.uzytkownik_id in %2 or O.stanowisko_id in %3 or "
                          "O.osoba_zastepowana_id = %1) or K.id in (select E.dokument_id from postepowania_etapy E "
                          "where coalesce(E.rodzaj_etapu, 0) <> 4 and E.uzytkownik_id = %1) or %4 or "
                          "K.etap_uzytkownik_id = %1 or K.uzytkownik_odpowiedzialny_id = %1 or K.notify_person_id = "
                          "%1)")
        .arg(u, actedFor(u), heldPositions(u), handlerIs(u));
}

// An empty result means that the viewer has neither right; ProceedingTabCondition turns it into a
// condition that matches nothing. The right to see everything is tested first and makes the list
// of types irrelevant.
QString allTab(const ProceedingViewer &v)
{
    if (v.seeAll)
        return QStringLiteral("K.postepowanie_status = 'run'");
    if (v.seeTypes)
        return QStringLiteral("K.postepowanie_status = 'run' and K.typ_dokumentu_id in (select T.typ_id from "
                              "uzytkownicy_uprawnienia_typy_dok T where T.sys_deleted = 'no' and T.uzytkownik_id = "
                              "%1)")
            .arg(v.userId);
    return {};
}

// `more` is appended inside the subquery's where clause, so it must be empty or begin with " and "
// and use the alias Z.
QString openTasksOf(const QString &u, const QString &more)
{
    return QStringLiteral("K.id in (select Z.dokument_id from zadania Z where Z.sys_deleted = 'no' and Z.wykonane = "
                          "'no' and Z.sys_user = %1%2)")
        .arg(u, more);
}
} // namespace

QString ProceedingStageKindSql()
{
    // The newest history row, by ordering and then id, decides the kind. Kind 2 is split by the
    // count of active stages not yet accepted: with three active stages and two accepted one is
    // left, giving "#zamykanie#"; with one accepted two are left, giving "#akceptacja#". Another
    // kind, or no history row, gives an empty text.
    return QStringLiteral("(case (select E.rodzaj_etapu from postepowania_etapy E where E.dokument_id = K.id order "
                          "by E.ordering desc, E.id desc limit 1) when 2 then (case when (select count(*) from "
                          "postepowania_osoby O where O.dokument_id = K.id and O.sys_deleted = 'no' and "
                          "O.etap_aktywny = 'yes' and O.akceptacja = 'no') = 1 then '#zamykanie#' else "
                          "'#akceptacja#' end) when 3 then '#akceptacja#' when 4 then '#opiniowanie#' else '' end)");
}

QString ReplaceStageKindWords(QString sql, const QString &acceptance, const QString &opinion, const QString &closing)
{
    // The placeholders stand inside quoted SQL literals, so a quote in a translated word is
    // doubled: d'accord goes in as d''accord. Undoubled, it would end the literal early and break
    // the query.
    const auto literal = [](QString word) { return word.replace(QLatin1Char('\''), QStringLiteral("''")); };
    return sql.replace(QStringLiteral("#akceptacja#"), literal(acceptance))
        .replace(QStringLiteral("#opiniowanie#"), literal(opinion))
        .replace(QStringLiteral("#zamykanie#"), literal(closing));
}

QString ProceedingSelectSql()
{
    // The order of the icon's cases matters: a running proceeding whose stage is not being edited
    // gets '2' even when its validity date has passed, and '4' is reached only after that test.
    // priorytet_kolejnosc is the priority negated, null counting as 0, so an ascending sort puts
    // priority 3 (-3) before 1 (-1). wymaga_dzialania turns 'yes' as soon as the signal date is
    // reached or the validity date is past.
    return QStringLiteral(
               "select 0 as lp, (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as record_user, K.id, "
               "(case when K.postepowanie_status = 'new' then '1' when K.etap_edytowany = 'no' then '2' when "
               "K.data_waznosci is not null and K.data_waznosci < localtimestamp then '4' else '3' end) as ikona, "
               "K.nazwa, ")
           + documents::DocumentNumberExpression()
           + QStringLiteral(" as numer, K.sygnatura, K.customers_names, TD.nazwa as typ_str, dbo.UnQuotText(SZ.nazwa) as szablon_dokumentu_str, "
               "K.data_dodania, K.data_dokumentu, K.data_sygnalizacji, K.data_waznosci, (case when "
               "K.postepowanie_status = 'run' then 'yes' else 'no' end) as postepowanie_uruchomione, "
               "K.procent_postepu, K.data_etapu, SP.nazwa as status_dodatkowy, ")
           + ProceedingStageKindSql()
           + QStringLiteral(
               " as rodzaj_etapu_str, (case when K.postepowanie_status = 'run' then (select O.nazwa_etapu from "
               "postepowania_osoby O where O.dokument_id = K.id and O.sys_deleted = 'no' and O.akceptacja = 'no' "
               "order by O.ordering, O.id limit 1) end) as etap_postepowania, (case when K.etap_uzytkownik_id < 0 "
               "then '[' || coalesce(R.name, '') || ']' else coalesce(UE.imie_nazwisko, '') end) as "
               "uzytkownik_str, coalesce(UO.imie_nazwisko, '') as uzytkownik_odpowiedzialny_str, cast(null as text) "
               "as opis, cast(null as text) as uwagi, K.postepowanie_priorytet, -coalesce(K.postepowanie_priorytet, "
               "0) as priorytet_kolejnosc, K.postepowanie_status, K.typ_dokumentu_id, K.sys_user, K.group_id, "
               "K.aneks_do_id, (case when dbo.GetSubstituteInt(K.etap_uzytkownik_id, 0, 0, 0) <> "
               "K.etap_uzytkownik_id then 'yes' else 'no' end) as czy_zastepstwo, (case when (K.data_sygnalizacji "
               "is not null and K.data_sygnalizacji <= localtimestamp) or (K.data_waznosci is not null and "
               "K.data_waznosci < localtimestamp) then 'yes' else 'no' end) as wymaga_dzialania");
}

QString ProceedingJoinSql()
{
    // Left joins keep a proceeding in the list when it has no template, extra status or
    // responsible person. Roles are joined on the negated handler, so -7 finds position 7, which
    // the select list shows in square brackets.
    return QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user left join uzytkownicy UE on UE.id = "
                          "K.etap_uzytkownik_id left join roles R on R.id = -K.etap_uzytkownik_id left join uzytkownicy "
                          "UO on UO.id = K.uzytkownik_odpowiedzialny_id left join typy_dokumentow TD on TD.id = "
                          "K.typ_dokumentu_id left join statusy_postepowan SP on SP.id = K.status_dodatkowy_id left "
                          "join szablony_postepowan SZ on SZ.id = K.szablon_dokumentu_id");
}

QString ProceedingFixedCondition()
{
    return QStringLiteral("K.sys_deleted = 'no' and K.postepowanie_status in ('new', 'run')");
}

QString ProceedingTabCondition(int tab, const ProceedingViewer &viewer)
{
    // Stays empty for a viewer without a user id, for an unknown tab and for a refused third tab;
    // all three end in the same condition below.
    QString condition;
    if (viewer.userId > 0) {
        switch (tab) {
        case MyActionTab:
            condition = myActionTab(viewer);
            break;
        case TakingPartTab:
            condition = takingPartTab(viewer);
            break;
        case AllProceedingsTab:
            condition = allTab(viewer);
            break;
        default:
            break;
        }
    }
    // The brackets hold the tab's "or" chain together. Without them its later alternatives would
    // escape the conditions put before it, and deleted proceedings could appear.
    return QStringLiteral(" and (%1)").arg(condition.isEmpty() ? QStringLiteral("K.id = 0") : condition);
}

QString ProceedingExternalFilter(int tag, int userId, int focusedValue)
{
    const QString u = QString::number(userId);
    const QString v = QString::number(focusedValue);
    switch (tag) {
    case 100:
        return QStringLiteral("K.sys_user = %1").arg(u);
    case 101:
        return QStringLiteral("K.uzytkownik_odpowiedzialny_id = %1").arg(u);
    case 102:
        return focusedValue > 0 ? QStringLiteral("K.group_id = %1").arg(v) : QString();
    case 103:
        return focusedValue > 0 ? QStringLiteral("K.id in (select DK.dokument_id from dokumenty_kontrahenci DK where "
                                                 "DK.sys_deleted = 'no' and DK.kontrahent_id = %1)")
                                      .arg(v)
                                : QString();
    case 110:
        return openTasksOf(u, QString());
    case 111:
        return openTasksOf(u, QStringLiteral(" and Z.data_sygnalizacji < localtimestamp"));
    // The deadline's own day still counts as in time: a task due on 10 May at 00:00 becomes
    // overdue just after 00:00 on 11 May.
    case 112:
        return openTasksOf(u, QStringLiteral(" and Z.termin_wykonania + interval '1 day' < localtimestamp"));
    case 113:
        return focusedValue > 0 ? QStringLiteral("K.id = %1").arg(v) : QString();
    default:
        return {};
    }
}

QList<documents::PopupFile> ReadStagePopupFiles(const QSqlDatabase &db, int documentId, int limit)
{
    // The inner select picks one history row. A proceeding without any makes it null, which equals
    // no stage id, so the list is empty.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select F.id, F.nazwa, F.nazwa_pliku from postepowania_etapy_pliki F "
                                             "where F.postepowanie_etap_id = (select E.id from postepowania_etapy E "
                                             "where E.dokument_id = ? and E.sys_deleted = 'no' order by E.ordering "
                                             "desc, E.id desc limit 1) and F.sys_deleted = 'no' and "
                                             "coalesce(F.transfer, 'no') = 'no' order by F.nazwa, F.id limit ?"),
                              {documentId, limit}, db::Access::Read);
    return documents::PopupFilesOf(q);
}

bool BulkAcceptanceTakes(int documentId, const QSqlDatabase &db)
{
    // count(*) gives a row even for an unknown id, so a missing document yields 0 and false, like
    // one that fails a test. The handler test > 0 leaves out positions, stored negated, as well as
    // 0.
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select count(*) from dokumenty where id = ? and sys_deleted = 'no' and "
                                             "postepowanie_status = 'run' and etap_uzytkownik_id > 0 and "
                                             "coalesce(sys_edit_user, 0) = 0"),
                              {documentId}, db::Access::Read);
    return q.next() && q.value(0).toInt() > 0;
}

} // namespace arvena::proceedings
