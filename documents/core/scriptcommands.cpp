/*
 * Runs script commands by name from a table of handlers that change a document's planned stages,
 * its contractors or the window showing it. run finds the handler whatever the letter case, and
 * the handler reads its arguments by position from the call, executes SQL with bound values and
 * then refreshes the window if there is one. Three outcomes stay apart: no value for an unknown
 * command, Null for a procedure, and a value for a query or a failure. The document set is built
 * once and shared as a constant.
 */
#include "documents/core/scriptcommands.h"

#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::documents {

QString ScriptCommandCall::name(int i) const
{
    // QVariantList::value gives an invalid variant for an index outside the list, so an argument
    // left out reads the same as Null.
    const QVariant v = params.value(i);
    return v.isNull() ? QString() : v.toString().trimmed();
}

qint64 ScriptCommandCall::number(int i) const
{
    // A missing argument or a text that is no number gives 0, which setStageUserOrRole takes as
    // "nobody given".
    return params.value(i).toLongLong();
}

void ScriptCommands::add(const QString &name, Handler handler)
{
    // Keys are held in capitals, as contains and run look them up. Adding a name again replaces
    // its handler, so a set built on another can override a command.
    m_handlers.insert(name.toUpper(), std::move(handler));
}

bool ScriptCommands::contains(const QString &name) const
{
    return m_handlers.contains(name.toUpper());
}

std::optional<QVariant> ScriptCommands::run(const QString &name, const ScriptCommandCall &call) const
{
    // An unknown name must stay distinct from a handler's Null, so it gives nullopt and the caller
    // can tell that no command ran.
    const auto it = m_handlers.constFind(name.toUpper());
    if (it == m_handlers.cend())
        return std::nullopt;
    try {
        return (*it)(call);
    } catch (const std::exception &) {
        return QVariant(0); // a script's command never stops it
    }
}

namespace {

// Reads the first column of the first row as a number. No row and a null column both give 0, the
// same value run returns after a failure.
QVariant intOrZero(const ScriptCommandCall &c, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db::execute(c.db, sql, values, db::Access::Read);
    return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
}

void exec(const ScriptCommandCall &c, const QString &sql, const QVariantList &values)
{
    db::execute(c.db, sql, values);
}

// ENABLESTAGES and DISABLESTAGES: outside the start of a proceeding and its
// actions only the stages after the first one not yet accepted change.
QVariant setStagesActive(const ScriptCommandCall &c, const QString &active)
{
    // The empty name has to stop here: the where clause turns a null stage name into '', so an
    // empty argument would match all unnamed stages of the document.
    const QString stage = c.name(0);
    if (stage.isEmpty())
        return {};
    QString sql = QStringLiteral("update postepowania_osoby set etap_aktywny = ? where dokument_id = ? "
                                 "and coalesce(systemowa_nazwa_etapu, '') = ?");
    QVariantList values{active, c.documentId, stage};
    // With stages ordered 1, 2 and 3 and stage 2 the first with akceptacja = 'no', only stage 3
    // can change; stage 2 itself stays. If no stage is left with 'no', the subquery is null, the
    // comparison matches nothing and no row changes.
    if (c.event != QLatin1String("OnAction") && c.event != QLatin1String("OnStartProceeding")) {
        sql += QStringLiteral(" and ordering > (select P.ordering from postepowania_osoby P where P.dokument_id = ? "
                              "and P.akceptacja = 'no' order by P.ordering, P.id limit 1)");
        // The added condition ends the statement, so its value goes last.
        values << c.documentId;
    }
    exec(c, sql, values);
    return {};
}

// The document's first live planned stage of that name, by order.
const QString kFirstPlanned = QStringLiteral(" from postepowania_osoby where dokument_id = ? and sys_deleted = 'no' "
                                             "and systemowa_nazwa_etapu = ? order by ordering, id limit 1");

QVariant firstPlanned(const ScriptCommandCall &c, const QString &columns)
{
    const QString stage = c.name(0);
    if (stage.isEmpty())
        return 0;
    // `columns` goes into the SQL as text and must be a literal of this code, as it is in the
    // table below; the script's stage name is bound.
    return intOrZero(c, QStringLiteral("select ") + columns + kFirstPlanned, {c.documentId, stage});
}

QVariant setStageUserOrRole(const ScriptCommandCall &c)
{
    const QString stage = c.name(0);
    // The sign tells the kind: 7 sets uzytkownik_id to 7, -7 sets stanowisko_id to 7. The other
    // column is cleared in the same update, so a stage never keeps both.
    const qint64 who = c.number(1);
    if (stage.isEmpty() || who == 0)
        return {};
    const QString set = who < 0 ? QStringLiteral("stanowisko_id = ?, uzytkownik_id = null")
                                : QStringLiteral("uzytkownik_id = ?, stanowisko_id = null");
    exec(c,
         QStringLiteral("update postepowania_osoby set ") + set
             + QStringLiteral(" where dokument_id = ? and sys_deleted = 'no' and systemowa_nazwa_etapu = ?"),
         {qAbs(who), c.documentId, stage});
    return {};
}

QVariant deleteStage(const ScriptCommandCall &c)
{
    // The rows go physically, including those already marked sys_deleted, unlike the updates above
    // that touch live rows only.
    const QString stage = c.name(0);
    if (!stage.isEmpty())
        exec(c, QStringLiteral("delete from postepowania_osoby where dokument_id = ? and systemowa_nazwa_etapu = ?"),
             {c.documentId, stage});
    return {};
}

QVariant initiator(const ScriptCommandCall &c)
{
    // For a row still being added the current user is taken as the initiator and sys_user is not
    // read.
    if (c.documentAdded)
        return c.userId;
    return intOrZero(c, QStringLiteral("select sys_user from dokumenty where id = ?"), {c.documentId});
}

// The window's contractor list shows what a command changed.
QVariant customersChanged(const ScriptCommandCall &c)
{
    // Reached only when the statement before it did not throw. A call without a window changes
    // just the database.
    if (c.window)
        c.window->refreshCustomers();
    return {};
}

// Contractor numbers are unique among live contractors: a number names one.
QVariant addCustomer(const ScriptCommandCall &c)
{
    const QString number = c.name(0);
    if (number.isEmpty())
        return {};
    // An unknown or deleted contractor number selects no row, and the not exists part makes a
    // repeated call add nothing. In both cases no error arises and the list is still refreshed.
    exec(c,
         QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_date, sys_user) "
                        "select ?, K.id, localtimestamp, ? from kontrahenci K where K.numer = ? and "
                        "K.sys_deleted = 'no' and not exists (select 1 from dokumenty_kontrahenci L where "
                        "L.dokument_id = ? and L.kontrahent_id = K.id and L.sys_deleted = 'no')"),
         {c.documentId, c.userId, number, c.documentId});
    return customersChanged(c);
}

QVariant deleteCustomer(const ScriptCommandCall &c)
{
    const QString number = c.name(0);
    if (number.isEmpty())
        return {};
    exec(c,
         QStringLiteral("delete from dokumenty_kontrahenci where dokument_id = ? and kontrahent_id in "
                        "(select id from kontrahenci where numer = ? and sys_deleted = 'no')"),
         {c.documentId, number});
    return customersChanged(c);
}

QVariant deleteCustomers(const ScriptCommandCall &c)
{
    exec(c, QStringLiteral("delete from dokumenty_kontrahenci where dokument_id = ?"), {c.documentId});
    return customersChanged(c);
}

// A command that only reaches the window.
ScriptCommands::Handler toWindow(void (ScriptCommandWindow::*part)())
{
    // The member pointer names a virtual method, so the call reaches the window's own override.
    return [part](const ScriptCommandCall &c) {
        if (c.window)
            (c.window->*part)();
        return QVariant();
    };
}

// A command that changes the planned path; the window shows the new path.
ScriptCommands::Handler changingPath(ScriptCommands::Handler handler)
{
    return [handler = std::move(handler)](const ScriptCommandCall &c) {
        // The handler runs first so that the refresh reads the changed rows. If it throws, the
        // refresh is skipped; if it returns early for an empty name, the refresh still happens.
        QVariant result = handler(c);
        if (c.window)
            c.window->refreshPath();
        return result;
    };
}

ScriptCommands makeDocumentCommands()
{
    // Handlers that write the planned stages are wrapped in changingPath; those that only read are
    // added bare.
    ScriptCommands s;
    s.add(QStringLiteral("ENABLESTAGES"), changingPath([](const ScriptCommandCall &c) { return setStagesActive(c, QStringLiteral("yes")); }));
    s.add(QStringLiteral("DISABLESTAGES"), changingPath([](const ScriptCommandCall &c) { return setStagesActive(c, QStringLiteral("no")); }));
    s.add(QStringLiteral("GETSTAGEID"), [](const ScriptCommandCall &c) { return firstPlanned(c, QStringLiteral("id")); });
    s.add(QStringLiteral("GETINITIATOR"), initiator);
    s.add(QStringLiteral("GETSTAGEUSERORROLE"),
          [](const ScriptCommandCall &c) { return firstPlanned(c, QStringLiteral("dbo.GetUser(stanowisko_id, uzytkownik_id)")); });
    s.add(QStringLiteral("SETSTAGEUSERORROLE"), changingPath(setStageUserOrRole));
    // Removes what DISABLESTAGES has marked; a stage whose etap_aktywny is null stays.
    s.add(QStringLiteral("DELETEDISABLEDSTAGES"), changingPath([](const ScriptCommandCall &c) {
        exec(c, QStringLiteral("delete from postepowania_osoby where dokument_id = ? and etap_aktywny = 'no'"),
             {c.documentId});
        return QVariant();
    }));
    s.add(QStringLiteral("DELETESTAGE"), changingPath(deleteStage));
    // Reads postepowania_etapy, not the planned postepowania_osoby. The return type is spelled out
    // because one branch gives an int and the other a QVariant.
    s.add(QStringLiteral("GETUSERORROLEFROMHISTORY"), [](const ScriptCommandCall &c) -> QVariant {
        const QString stage = c.name(0);
        if (stage.isEmpty())
            return 0;
        return intOrZero(c,
                         QStringLiteral("select uzytkownik_id from postepowania_etapy where dokument_id = ? and "
                                        "sys_deleted = 'no' and systemowa_nazwa_etapu = ? order by ordering, id "
                                        "limit 1"),
                         {c.documentId, stage});
    });
    s.add(QStringLiteral("ADDCUSTOMERTODOCUMENT"), addCustomer);
    s.add(QStringLiteral("DELETECUSTOMERFROMDOCUMENT"), deleteCustomer);
    s.add(QStringLiteral("DELETECUSTOMERSFROMDOCUMENT"), deleteCustomers);
    s.add(QStringLiteral("DISABLEWINDOWCONTROL"), [](const ScriptCommandCall &c) {
        if (c.window)
            c.window->disableControl(c.name(0));
        return QVariant();
    });
    // The key is trimmed by name(), but the caption keeps its blanks; a missing caption becomes an
    // empty one.
    s.add(QStringLiteral("SETCONTROLCAPTION"), [](const ScriptCommandCall &c) {
        if (c.window)
            c.window->setControlCaption(c.name(0), c.params.value(1).toString());
        return QVariant();
    });
    s.add(QStringLiteral("REFRESHFILELIST"), toWindow(&ScriptCommandWindow::refreshFiles));
    s.add(QStringLiteral("REFRESHDOCUMENTCATEGORIES"), toWindow(&ScriptCommandWindow::refreshCategories));
    return s;
}

} // namespace

const ScriptCommands &ScriptCommands::documentCommands()
{
    // Built on the first call and kept until the program ends. The reference is const, so a window
    // that adds commands must work on a copy.
    static const ScriptCommands commands = makeDocumentCommands();
    return commands;
}

} // namespace arvena::documents
