/*
 * Supplies reports with their common text function and formats, with the signed-in user's name,
 * and with the customers, stages and tasks of one document. DocumentSummaryDataSets runs its three
 * read queries in the constructor, wraps each in a named data set, and addTo() hands those to a
 * report. The report gets plain pointers, so the object that owns the queries and sets must
 * outlive the report's use of them. Database errors leave the constructor as exceptions.
 */
#include "shell/reports/reportdata.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"

namespace arvena {
namespace {

// The left join keeps a link whose customer row is missing: it still gives a row, with null
// customer fields. Rows follow the order in which the links were numbered.
const QString CustomersSql =
    QStringLiteral("select dbo.UnQuotText(K.nazwa) as nazwa, K.nip, K.numer, K.miasto "
                   "from dokumenty_kontrahenci D left join kontrahenci K on K.id = D.kontrahent_id "
                   "where D.sys_deleted = 'no' and D.dokument_id = :document order by D.id");

// A stage ends when the next one starts; the last one when the proceeding
// ended (never while it runs). A substitute is shown with the person replaced,
// a stage of a position with the position's name in brackets.
const QString StagesSql = QStringLiteral(
    "select PE.id, PE.rodzaj_etapu, dbo.UnQuotText(PE.nazwa_etapu) as nazwa_etapu, dbo.UnQuotText(PE.status) as "
    "status, "
    "PE.akceptacja, PE.zmodyfikowane_pliki, PE.sys_date as poczatek_etapu, "
    "coalesce((select N.sys_date from postepowania_etapy N where N.dokument_id = PE.dokument_id "
    "and N.ordering > PE.ordering order by N.ordering limit 1), "
    "case when D.postepowanie_status = 'run' then null else D.data_etapu end) as koniec_etapu, "
    "case when PE.uzytkownik_id is null and PE.role_id is not null then '[' || dbo.UnQuotText(R.name) || ']' "
    "else dbo.UnQuotText(U.imie_nazwisko) || coalesce(' (' || dbo.UnQuotText(Z.imie_nazwisko) || ')', '') end as "
    "imie_nazwisko, "
    "dbo.UnQuotText(U.stanowisko) as stanowisko, PE.uzytkownik_id, PE.ordering, PE.komentarz, "
    "dbo.UnQuotText(DF.nazwa) as dzial_firmy "
    "from postepowania_etapy PE join dokumenty D on D.id = PE.dokument_id "
    "left join uzytkownicy U on U.id = PE.uzytkownik_id "
    "left join uzytkownicy Z on Z.id = PE.osoba_zastepowana_id "
    "left join roles R on R.id = PE.role_id "
    "left join dzialy_firmy DF on DF.id = U.dzial_id "
    "where PE.dokument_id = :document and PE.sys_deleted = 'no' order by PE.ordering");

// The %1 takes an extra condition or an empty text, see tasksQuery(). A task counts as
// zadanie_obce when giver and doer differ, and the descending sort puts those ('yes') before the
// user's own ('no') within the same wykonane value. The coalesce around nip matters because one
// null operand would turn the whole joined customer text into null.
const QString TasksSql = QStringLiteral(
    "select dbo.UnQuotText(U.imie_nazwisko) as uzytkownik_str, Z.priorytet, "
    "dbo.UnQuotText(K.nazwa) || ' (' || coalesce(K.nip, '') || ')' as kontrahent_str, Z.opis, Z.data_dodania, "
    "Z.data_sygnalizacji, Z.termin_wykonania, Z.wykonane, dbo.UnQuotText(C.imie_nazwisko) as record_user, "
    "case when Z.sys_user = Z.uzytkownik_id then 'no' else 'yes' end as zadanie_obce, Z.id "
    "from zadania Z left join uzytkownicy U on U.id = Z.uzytkownik_id "
    "left join kontrahenci K on K.id = Z.kontrahent_id left join uzytkownicy C on C.id = Z.sys_user "
    "where Z.dokument_id = :document and Z.sys_deleted = 'no' %1 "
    "order by Z.wykonane, zadanie_obce desc, Z.termin_wykonania, Z.priorytet desc");

} // namespace

void RegisterReportFunctions(report::Report &report)
{
    // value(0) gives an invalid QVariant when a template calls the function without an argument,
    // so the result is built from an empty text instead of reading past the list.
    report.registerFunction(QStringLiteral("UnQuotText"), [](const QVariantList &params) {
        return QVariant(UnQuotText(params.value(0).toString()));
    });
    report.dateFormat = CurrentFormatSettings().shortDateFormat;
    report.timeFormat = CurrentFormatSettings().longTimeFormat;
    report.valueText = [](const QVariant &value) { return VariantText(value); };
}

// The lambda keeps a reference to the session, not a copy, so the session must live as long as
// this data set. The name is read anew on each request.
UserInfoDataSet::UserInfoDataSet(const UserSession &session)
    : UserDataSet(QStringLiteral("UserInfo"), [&session](const QString &field, int) {
          return field.toLower() == u"pracownik" ? QVariant(session.FullUserName()) : QVariant();
      })
{}

namespace {

// The tasks' condition of a reader who is not an administrator.
const QString OwnTasks = QStringLiteral(
    "and (dbo.GetSubstituteP(Z.uzytkownik_id, Z.prywatne) = :user or Z.sys_user = :giver)");

// A user above 0 narrows the tasks to those he does, substitutes for or gave; 0 or less reads all
// tasks of the document. The user's id is bound under two names, and only in the branch whose text
// contains them, so text and bindings must be changed together.
QSqlQuery tasksQuery(const QSqlDatabase &db, int documentId, int user)
{
    if (user > 0)
        return db::execute(db, TasksSql.arg(OwnTasks),
                           {{QStringLiteral(":document"), documentId}, {QStringLiteral(":user"), user},
                            {QStringLiteral(":giver"), user}},
                           db::Access::Read);
    return db::execute(db, TasksSql.arg(QString()), {{QStringLiteral(":document"), documentId}}, db::Access::Read);
}

} // namespace

// Without the stages scope the query still runs, but with 0 in place of the document id. The
// DocumentStages set thus exists with its usual columns, and a template that names it needs no
// special case.
DocumentSummaryDataSets::DocumentSummaryDataSets(const QSqlDatabase &db, int documentId,
                                                 const DocumentSummaryScope &scope)
    : m_customers(db::execute(db, CustomersSql, {{QStringLiteral(":document"), documentId}}, db::Access::Read)),
      m_stages(db::execute(db, StagesSql, {{QStringLiteral(":document"), scope.stages ? documentId : 0}},
                           db::Access::Read)),
      m_tasks(tasksQuery(db, documentId, scope.tasksOfUser))
{
    // The data sets are given the addresses of the member queries. The queries are declared before
    // the sets in the class, so they are destroyed after them; keep that order.
    m_customersSet = std::make_unique<report::QueryDataSet>(QStringLiteral("DocumentCustomers"), &m_customers);
    m_stagesSet = std::make_unique<report::QueryDataSet>(QStringLiteral("DocumentStages"), &m_stages);
    m_tasksSet = std::make_unique<report::QueryDataSet>(QStringLiteral("DocumentTasks"), &m_tasks);
}

// Ownership stays here: the report receives raw pointers from get().
void DocumentSummaryDataSets::addTo(report::Report &report)
{
    report.addDataSet(m_customersSet.get());
    report.addDataSet(m_stagesSet.get());
    report.addDataSet(m_tasksSet.get());
}

} // namespace arvena
