/*
 * Carries out script commands on the planned path, history and contractors of one document. run
 * chooses the method by the command's name, takes the arguments by position and tells its caller
 * whether a path command ran. The methods bind m_document into their statements and send them
 * through exec for changes or intValue for reads, where database exceptions end. No transaction is
 * opened here, so a command does not undo an earlier one.
 */
#include "proceedings/core/stagescriptcommands.h"

#include "platform/db/connection.h"

#include <QSqlQuery>

#include <exception>

namespace arvena::proceedings {

namespace {
// value(i) past the end gives an invalid QVariant, so a missing parameter reads as an empty one.
QString text(const QVariantList &params, int i)
{
    return params.value(i).toString().trimmed();
}
} // namespace

// The caller gets no sign of failure, so nothing may depend on the statement having worked.
void StageScriptCommands::exec(const QString &sql, const QVariantList &values)
{
    try {
        db::execute(m_db, sql, values);
    } catch (const std::exception &) {
        // A command's failing statement changes nothing and says nothing.
    }
}

int StageScriptCommands::intValue(const QString &sql, const QVariantList &values)
{
    try {
        QSqlQuery q = db::execute(m_db, sql, values, db::Access::Read);
        // No row, NULL and a failed read all come out as 0, and callers cannot tell them apart.
        return q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

std::optional<QVariant> StageScriptCommands::run(const QString &command, const QVariantList &params,
                                                 const QString &event, bool *pathChanged)
{
    const QString name = text(params, 0);
    // Says that a path command ran, not that a row changed: DELETESTAGE with an empty name still
    // reports true.
    bool changed = true;
    // Stays invalid for commands without a result; that differs from std::nullopt, which tells the
    // caller the command is unknown here.
    QVariant result;
    if (command == QLatin1String("ENABLESTAGES") || command == QLatin1String("DISABLESTAGES"))
        EnableStages(name, command == QLatin1String("ENABLESTAGES"), event);
    else if (command == QLatin1String("SETSTAGEUSERORROLE"))
        SetStageUserOrRole(name, params.value(1).toInt());
    else if (command == QLatin1String("DELETESTAGE"))
        DeleteStage(name);
    else if (command == QLatin1String("DELETEDISABLEDSTAGES"))
        DeleteDisabledStages();
    else {
        changed = false;
        if (command == QLatin1String("GETSTAGEID"))
            result = GetStageId(name);
        else if (command == QLatin1String("GETINITIATOR"))
            result = GetInitiator();
        else if (command == QLatin1String("GETSTAGEUSERORROLE"))
            result = GetStageUserOrRole(name);
        else if (command == QLatin1String("GETUSERORROLEFROMHISTORY"))
            result = GetUserOrRoleFromHistory(name);
        else if (command == QLatin1String("ADDCUSTOMERTODOCUMENT"))
            AddCustomerToDocument(name);
        else if (command == QLatin1String("DELETECUSTOMERFROMDOCUMENT"))
            DeleteCustomerFromDocument(name);
        else if (command == QLatin1String("DELETECUSTOMERSFROMDOCUMENT"))
            DeleteCustomersFromDocument();
        else
            return std::nullopt;
    }
    // An unknown command has returned before this point and leaves `*pathChanged` as it was.
    if (pathChanged)
        *pathChanged = changed;
    return result;
}

void StageScriptCommands::EnableStages(const QString &stage, bool enable, const QString &event)
{
    if (stage.isEmpty())
        return;
    // Outside the action and the start only stages after the first unaccepted one change.
    const bool every = event == QLatin1String("OnAction") || event == QLatin1String("OnStartProceeding");
    // With stage 1 accepted and stages 2 and 3 not, the limit is ordering 2, so only stage 3 can
    // change. Once no stage is unaccepted the subquery gives NULL, the comparison fails and no row
    // changes unless `every` is set.
    exec(QStringLiteral("update postepowania_osoby O set etap_aktywny = ? where O.dokument_id = ? and "
                        "coalesce(O.systemowa_nazwa_etapu, '') = ? and (? or O.ordering > (select F.ordering from "
                        "postepowania_osoby F where F.dokument_id = O.dokument_id and F.akceptacja = 'no' order by "
                        "F.ordering, F.id limit 1))"),
         {enable ? QStringLiteral("yes") : QStringLiteral("no"), m_document, stage, every});
}

// When several stages share the name, the one with the lowest ordering counts, then the lowest id.
int StageScriptCommands::GetStageId(const QString &stage)
{
    return intValue(QStringLiteral("select id from postepowania_osoby where dokument_id = ? and sys_deleted = 'no' "
                                   "and systemowa_nazwa_etapu = ? order by ordering, id limit 1"),
                    {m_document, stage});
}

int StageScriptCommands::GetInitiator()
{
    return intValue(QStringLiteral("select coalesce(sys_user, 0) from dokumenty where id = ?"), {m_document});
}

int StageScriptCommands::GetStageUserOrRole(const QString &stage)
{
    // Reads only the first stage of that name, whereas SetStageUserOrRole writes to all of them.
    return intValue(QStringLiteral("select dbo.GetUser(stanowisko_id, uzytkownik_id) from postepowania_osoby where "
                                   "dokument_id = ? and sys_deleted = 'no' and systemowa_nazwa_etapu = ? order by "
                                   "ordering, id limit 1"),
                    {m_document, stage});
}

void StageScriptCommands::SetStageUserOrRole(const QString &stage, int handler)
{
    if (stage.isEmpty() || handler == 0)
        return;
    // A NULL typed as int, so the parameter keeps the column's type when there is no value.
    const QVariant none(QMetaType(QMetaType::Int));
    // The sign picks the column: -5 stores stanowisko_id 5 and clears uzytkownik_id, 12 stores
    // user 12 and clears stanowisko_id. Writing both keeps a stage from having two handlers.
    exec(QStringLiteral("update postepowania_osoby set stanowisko_id = ?, uzytkownik_id = ? where dokument_id = ? "
                        "and sys_deleted = 'no' and systemowa_nazwa_etapu = ?"),
         {handler < 0 ? QVariant(-handler) : none, handler > 0 ? QVariant(handler) : none, m_document, stage});
}

// Removes the rows for good, accepted ones included, and every stage of that name.
void StageScriptCommands::DeleteStage(const QString &stage)
{
    if (!stage.isEmpty())
        exec(QStringLiteral("delete from postepowania_osoby where dokument_id = ? and systemowa_nazwa_etapu = ?"),
             {m_document, stage});
}

void StageScriptCommands::DeleteDisabledStages()
{
    // Rows with a NULL etap_aktywny stay, in line with ReadPath, which treats them as active.
    exec(QStringLiteral("delete from postepowania_osoby where dokument_id = ? and etap_aktywny = 'no'"), {m_document});
}

int StageScriptCommands::GetUserOrRoleFromHistory(const QString &stage)
{
    if (stage.isEmpty())
        return 0;
    // Gives the earliest visit: a stage handled by user 4 and later again by user 9 returns 4. A
    // stage held by a role returns its negative number.
    return intValue(QStringLiteral("select uzytkownik_id from postepowania_etapy where dokument_id = ? and "
                                   "sys_deleted = 'no' and systemowa_nazwa_etapu = ? order by ordering, id limit 1"),
                    {m_document, stage});
}

void StageScriptCommands::AddCustomerToDocument(const QString &number)
{
    if (number.isEmpty())
        return;
    // The not exists test makes a repeated call harmless. A link marked deleted does not count, so
    // the contractor can be added again; an unknown number selects nothing.
    exec(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) select ?, K.id from "
                        "kontrahenci K where K.numer = ? and not exists (select 1 from dokumenty_kontrahenci L where "
                        "L.dokument_id = ? and L.kontrahent_id = K.id and L.sys_deleted = 'no')"),
         {m_document, number, m_document});
}

void StageScriptCommands::DeleteCustomerFromDocument(const QString &number)
{
    if (number.isEmpty())
        return;
    // An unknown number turns the subquery into NULL, which matches no link.
    exec(QStringLiteral("delete from dokumenty_kontrahenci where dokument_id = ? and kontrahent_id = (select id from "
                        "kontrahenci where numer = ? limit 1)"),
         {m_document, number});
}

void StageScriptCommands::DeleteCustomersFromDocument()
{
    // Links already marked deleted are removed as well.
    exec(QStringLiteral("delete from dokumenty_kontrahenci where dokument_id = ?"), {m_document});
}

} // namespace arvena::proceedings
