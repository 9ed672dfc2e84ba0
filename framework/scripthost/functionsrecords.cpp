// Record-data functions of scripts: fields of documents, contractors and
// users read and written by name, look-ups of ids, and administrators' SQL.
#include "framework/scripthost/functions.h"

#include "framework/core/editlock.h"
#include "framework/core/frameworkcontext.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "platform/db/connection.h"
#include "platform/script/convert.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/datachanges.h"
#include "shell/core/services/sqlvariables.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/usersession.h"

#include <QScopeGuard>
#include <QSqlQuery>

namespace arvena::scripthost {

namespace {

using script::Value;

// One of the three kinds of record whose fields scripts reach by name.
struct RecordKind {
    // Kept in lower case, because getData and setData lower the script's field name before it is
    // compared with this.
    const char *prefix; // of standard field names
    const char *table;
    const QList<SqlFieldName> &(*catalogue)();
    // Takes the name without its prefix, such as "notes" for "document@notes".
    bool (*writable)(const QString &origin);
    // Empty for documents, whose changes go to the change history instead of this log.
    const char *module;     // of the operation log, for personal data
    const char *titleField; // the record's title in logs and the change history
};

// A list of what is allowed: a field added to the document catalogue stays read-only until it is
// named here. The document's number, which may be an SQL expression instead of a column, is not
// listed and so never reaches an update.
bool documentWritable(const QString &origin)
{
    static const QStringList names = {QStringLiteral("name"),
                                      QStringLiteral("signature"),
                                      QStringLiteral("creation_date"),
                                      QStringLiteral("date"),
                                      QStringLiteral("notification_date"),
                                      QStringLiteral("expiration_date"),
                                      QStringLiteral("description"),
                                      QStringLiteral("notes")};
    return names.contains(origin);
}
// The opposite of the document rule: only the listed identifiers are closed, and a field added to
// the contractor catalogue can be written at once unless it is named here.
bool customerWritable(const QString &origin)
{
    static const QStringList fixed = {QStringLiteral("id"), QStringLiteral("number"), QStringLiteral("supplier_number"),
                                      QStringLiteral("recipient_number")};
    return !fixed.contains(origin);
}
bool userWritable(const QString &origin)
{
    return origin == QLatin1String("notes");
}

// The code tells the kinds apart by the address of these constants, as in &kind == &kDocument.
// Pass them by reference; a copy would not be recognised as a document or a user.
const RecordKind kDocument{"document@", "dokumenty", DocumentFields, documentWritable, "", "nazwa"};
const RecordKind kCustomer{"customer@",      "kontrahenci",        KontrahentFields,
                           customerWritable, "moduly_kontrahenci", "nazwa"};
const RecordKind kUser{"user@", "uzytkownicy", UserFields, userWritable, "ustawienia_uzytkownicy", "imie_nazwisko"};

// The captions of the document fields scripts may change, as the change
// history shows them.
QString documentCaption(const QString &origin)
{
    // An origin without an entry is shown by its own name, so a newly writable field needs a
    // caption here to appear properly in the history.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("name"), QStringLiteral("Nazwa")},
        {QStringLiteral("signature"), QStringLiteral("Sygnatura")},
        {QStringLiteral("creation_date"), QStringLiteral("Data dodania")},
        {QStringLiteral("date"), QStringLiteral("Data dokumentu")},
        {QStringLiteral("notification_date"), QStringLiteral("Data sygnalizacji")},
        {QStringLiteral("expiration_date"), QStringLiteral("Data ważności")},
        {QStringLiteral("description"), QStringLiteral("Opis")},
        {QStringLiteral("notes"), QStringLiteral("Uwagi")}};
    return captions.value(origin, origin);
}

// A standard field of a catalogue: its column, or the SQL expression of
// the document's number as shown.
struct StandardField {
    QString origin;
    QString column;
    // An SQL expression is no identifier, so this tells a real column from a computed one. It
    // decides both the quoting and whether an editor of the window can be asked for the value.
    bool plainColumn() const { return db::isSafeIdentifier(column); }
    // Quoting an expression would turn it into the name of a column that does not exist, so only
    // plain columns are quoted.
    QString sql() const { return plainColumn() ? db::quoteIdentifier(column) : column; }
};

// Matches "document@date" to the catalogue entry with the origin "date". A name with another
// prefix, or with an origin not in the catalogue, gives nothing, and the callers then try it as a
// user-defined field. The comparison is case-sensitive, so the name must arrive in lower case.
std::optional<StandardField> standardField(const RecordKind &kind, const QString &name)
{
    const QString prefix = QString::fromLatin1(kind.prefix);
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QString origin = name.mid(prefix.size());
    for (const SqlFieldName &f : kind.catalogue())
        if (f.origin == origin)
            return StandardField{origin, f.column};
    return std::nullopt;
}

// A user-defined field of the record's table: its column and type.
struct UserField {
    QString column;
    // A null character when the database has no type; "C" marks a field stored as "yes" or "no".
    QChar type;
};

// Finds a user-defined field by the name scripts use. A document has only the fields attached to
// its type, so its id is needed; for the other kinds the table's fields apply to every record and
// the id plays no part.
std::optional<UserField> userField(const HostCall &c, const RecordKind &kind, int id, const QString &name)
{
    // Both statements have a single placeholder, but it stands for the document's id in one and
    // for the table name in the other.
    const bool document = &kind == &kDocument;
    QSqlQuery q = db::execute(
        c.host.db(),
        document ? QStringLiteral("select F.nazwa_systemowa, F.nazwa, F.field_name, F.field_type from app_fields F "
                                  "where F.sys_deleted = 'no' and F.table_name = 'dokumenty' and F.id in "
                                  "(select T.pole_dodatkowe_id from typy_dokumentow_pola_dodatkowe T join dokumenty D "
                                  "on D.typ_dokumentu_id = T.typ_id where D.id = ?) order by F.id")
                 : QStringLiteral("select nazwa_systemowa, nazwa, field_name, field_type from app_fields "
                                  "where sys_deleted = 'no' and table_name = ? order by id"),
        {document ? QVariant(id) : QVariant(QString::fromLatin1(kind.table))}, db::Access::Read);
    while (q.next()) {
        const QString systemName = UnQuotText(q.value(0).toString()).trimmed();
        // The script name is not stored as such but derived from each row: from the system name,
        // or from the displayed name where the system name is blank. That is why the rows are
        // compared here and not in the query.
        const QString fieldName = MakeSystemName(systemName.isEmpty() ? UnQuotText(q.value(1).toString()) : systemName);
        const QString column = q.value(2).toString();
        // The column name later becomes part of SQL text, so a row whose name is no plain
        // identifier is passed over and the search goes on. If two fields yield the same name, the
        // lower id wins.
        if (fieldName == name && db::isSafeIdentifier(column))
            return UserField{column, q.value(3).toString().left(1).isEmpty() ? QChar() : q.value(3).toString().at(0)};
    }
    return std::nullopt;
}

// The window that shows this very document with its grid, if it runs the script.
bool windowShowsDocument(const HostCall &c, const RecordKind &kind, int id)
{
    return &kind == &kDocument && c.host.window && c.host.window->scriptDocumentId() == id;
}

// The expression is pasted into the statement, so it must come from a catalogue or be a quoted,
// checked column. Deleted records are filtered out.
QVariant liveValue(const HostCall &c, const RecordKind &kind, int id, const QString &sql)
{
    return queryValue(
        c.host.db(),
        QStringLiteral("select %1 from %2 where id = ? and sys_deleted = 'no'").arg(sql, QLatin1String(kind.table)),
        {id});
}

Value fromColumn(const QVariant &v)
{
    return v.isValid() ? Value::fromQVariant(v) : Value::null();
}

// Looks in three places in turn: the catalogue of standard fields, the grid of the running window,
// and the stored user-defined fields. For the document on screen the window is asked before the
// database, so that a script sees what the user has typed but not yet saved.
Value getData(HostCall &c, const RecordKind &kind)
{
    const int id = int(c.integer(0));
    const QString name = c.trimmed(1).toLower();
    if (id <= 0 || name.isEmpty())
        return Value::null();
    if (const std::optional<StandardField> f = standardField(kind, name)) {
        // A window without an editor for the column returns nothing, and the stored value is read
        // instead. Computed columns skip the window.
        if (windowShowsDocument(c, kind, id) && c.host.window->showsDocumentEditors() && f->plainColumn())
            if (const std::optional<QVariant> v = c.host.window->editorValue(f->column.toLower()))
                return fromColumn(*v);
        const QVariant v = liveValue(c, kind, id, f->sql());
        // The column holds "yes" or "no", but scripts expect a Boolean; without a row the answer
        // is Null, not False.
        if (&kind == &kUser && f->origin == QLatin1String("active"))
            return v.isValid() ? Value(v.toString() == QLatin1String("yes")) : Value::null();
        return fromColumn(v);
    }
    // Once the grid is on screen it has the last word: a field it does not hold gives Null, and
    // the database is not searched for it.
    if (windowShowsDocument(c, kind, id) && c.host.window->scriptGrid()) {
        const QString column = fieldColumn(c.host.window, name);
        fw::EditorBinding *b = column.isEmpty() ? nullptr : c.host.window->scriptGrid()->fieldBinding(column);
        if (!b)
            return Value::null();
        return fieldValue(*b);
    }
    if (const std::optional<UserField> f = userField(c, kind, id, name)) {
        const QVariant v = liveValue(c, kind, id, db::quoteIdentifier(f->column));
        if (f->type == QLatin1Char('C'))
            return v.isValid() ? Value(v.toString() == QLatin1String("yes")) : Value::null();
        return fromColumn(v);
    }
    return Value::null();
}

// Makes a NULL show as an empty text in the history and the log.
QString displayed(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// Writes a standard field of another record the way a record window would:
// not while a window (of this client or another) holds the row for editing,
// with the change history of documents and the log of personal data.
void writeStandard(HostCall &c, const RecordKind &kind, int id, const StandardField &f, const QVariant &value)
{
    const QSqlDatabase &db = c.host.db();
    const QString table = QString::fromLatin1(kind.table);
    const int me = c.host.fw.userId();
    // A window of this client editing the row holds its lock as this very
    // session, which the lock would let us take again: ask the windows first.
    const QVariant editor =
        queryValue(db, QStringLiteral("select sys_edit_user from %1 where id = ?").arg(table), {id});
    // Both conditions must hold: the row names this user as its editor, and a window of this
    // client has the record open. The write is then dropped without a message, so that it cannot
    // run beneath that window.
    if (editor.toInt() == me && c.host.fw.openRecords.RecordOpened(table, id))
        return;
    fw::EditLock lock;
    int holder = 0;
    // Any outcome but Taken means the row cannot be had for editing, and the script's change is
    // dropped silently.
    if (lock.acquire(db, table, id, QStringLiteral("no"), me, &holder) != fw::EditLock::Outcome::Taken)
        return;
    // Set up only after the lock is taken, so the early return above never releases a lock it does
    // not hold, while each way out below does. Declared after the lock, it also runs before the
    // lock object is destroyed.
    const auto release = qScopeGuard([&lock] { lock.release(true, true, false); });
    // One read fetches the old value and the title together. It has to come before the update,
    // since the old value is gone afterwards.
    QSqlQuery old = db::execute(db,
                                QStringLiteral("select %1, %2 from %3 where id = ? and sys_deleted = 'no'")
                                    .arg(f.sql(), QLatin1String(kind.titleField), QLatin1String(kind.table)),
                                {id}, db::Access::Read);
    if (!old.next())
        return;
    const QVariant before = old.value(0);
    const QString title = UnQuotText(old.value(1).toString());
    QSqlQuery update = db::execute(db,
                                   QStringLiteral("update %1 set %2 = ? where id = ? and sys_deleted = 'no'")
                                       .arg(QLatin1String(kind.table), f.sql()),
                                   {value, id});
    // Without exactly one changed row, nothing is recorded, so the history shows no change that
    // did not happen.
    if (update.numRowsAffected() != 1)
        return;
    // Read back instead of reusing the given value, because the database may convert what it
    // stores, such as a text written to a date column. The records below then show what the row
    // really holds.
    const QVariant after =
        queryValue(db, QStringLiteral("select %1 from %2 where id = ?").arg(f.sql(), QLatin1String(kind.table)), {id});
    // Documents get an entry in their change history and stop here; contractors and users go on to
    // the operation log.
    if (&kind == &kDocument) {
        DataChanges(c.host.session())
            .RegisterDataChange(QLatin1Char('M'), QStringLiteral("dokumenty"), id, title, false, QString(),
                                documentCaption(f.origin), displayed(before), displayed(after), QString(), QString());
        return;
    }
    const SysLogWriter log(c.host.session());
    const QString module = QString::fromLatin1(kind.module);
    // The field entry belongs to the log entry just made, so it is added only when that one
    // returned a non-zero id.
    if (const int logId = log.AddSysLog(module, QStringLiteral("edit"), id, title))
        log.AddSysLogField(logId, f.column, QString::fromLatin1(kind.prefix) + f.origin, displayed(after),
                           displayed(after), displayed(before), displayed(before), 0);
}

// An additional field of the document open in the running window: the row
// is set, and the script's variable takes what the row then holds.
void setGridField(HostCall &c, const QString &name, const Value &value)
{
    // Used without a test, because setData calls this only after checking that the window has a
    // grid.
    fw::AddFieldsGrid *grid = c.host.window->scriptGrid();
    const QString column = fieldColumn(c.host.window, name);
    fw::EditorBinding *b = column.isEmpty() ? nullptr : grid->fieldBinding(column);
    if (!b)
        return;
    setFieldValue(*b, value, true);
    // The column links the grid's definition to the script variable. Only variables the engine
    // already has are set, and without this step a script would go on reading the value from
    // before its own change.
    for (const fw::UserFieldDef &def : grid->fieldDefs())
        if (def.fieldName == column && c.engine.hasVariable(def.internalName))
            c.engine.setVariable(def.internalName, fieldValue(*b));
}

// Goes through the same places in the same order as getData, so a value is written where a later
// read will look for it. The first place that applies ends the call.
Value setData(HostCall &c, const RecordKind &kind)
{
    const int id = int(c.integer(0));
    const QString name = c.trimmed(1).toLower();
    const Value &value = c.value(2);
    if (id <= 0 || name.isEmpty())
        return {};
    if (const std::optional<StandardField> f = standardField(kind, name)) {
        // A read-only standard field is ignored silently and not tried as a user-defined one.
        if (!kind.writable(f->origin))
            return {};
        // The call that sets the editor stands last, so it runs only when all the other conditions
        // hold. If it returns false, the value is written to the database instead.
        if (windowShowsDocument(c, kind, id) && c.host.window->showsDocumentEditors() && f->plainColumn()
            && c.host.window->setEditorValue(f->column.toLower(), value.toQVariant()))
            return {};
        // An empty script value is written as NULL, which clears the column.
        writeStandard(c, kind, id, *f, value.isEmpty() ? QVariant::fromValue(nullptr) : value.toQVariant());
        return {};
    }
    if (windowShowsDocument(c, kind, id) && c.host.window->scriptGrid()) {
        setGridField(c, name, value);
        return {};
    }
    if (const std::optional<UserField> f = userField(c, kind, id, name)) {
        // Stored in the same two words that getData turns back into a Boolean: True becomes "yes"
        // and False becomes "no".
        const QVariant stored = f->type == QLatin1Char('C')
                                    ? QVariant(script::toBoolean(value) ? QStringLiteral("yes") : QStringLiteral("no"))
                                    : value.toQVariant();
        // The column name was checked as an identifier in userField and is quoted here; the value
        // and the id are bound. A deleted record stays as it is.
        db::execute(c.host.db(),
                    QStringLiteral("update %1 set %2 = ? where id = ? and sys_deleted = 'no'")
                        .arg(QLatin1String(kind.table), db::quoteIdentifier(f->column)),
                    {stored, id});
    }
    return {};
}

Value getUserData(HostCall &c)
{
    return getData(c, kUser);
}
Value setUserData(HostCall &c)
{
    return setData(c, kUser);
}
Value getCustomerData(HostCall &c)
{
    return getData(c, kCustomer);
}
Value setCustomerData(HostCall &c)
{
    return setData(c, kCustomer);
}
Value getDocumentData(HostCall &c)
{
    return getData(c, kDocument);
}
Value setDocumentData(HostCall &c)
{
    return setData(c, kDocument);
}

// The statement must have one placeholder and select the id. The script's text is trimmed and
// coded like stored texts first. A missing record gives 0, which getData answers with Null and
// setData ignores, so scripts can chain the calls without a test between them.
Value idWhere(HostCall &c, const QString &sql)
{
    const QVariant id = queryValue(c.host.db(), sql, {QuotText(c.trimmed(0))});
    return Value(id.isValid() ? id.toInt() : 0);
}

Value getCustomerIdFromNumber(HostCall &c)
{
    return idWhere(c, QStringLiteral("select id from kontrahenci where sys_deleted = 'no' and numer = ? "
                                     "order by id limit 1"));
}

Value getDocumentIdFromNumber(HostCall &c)
{
    const auto number = std::find_if(DocumentFields().begin(), DocumentFields().end(),
                                     [](const SqlFieldName &f) { return f.origin == QLatin1String("number"); });
    // The catalogue entry may be a whole expression, hence the brackets: the comparison then
    // applies to its full result and not just to its last term.
    return idWhere(c, QStringLiteral("select id from dokumenty where sys_deleted = 'no' and (%1) = ? "
                                     "order by id limit 1")
                          .arg(number->column));
}

Value getDocumentIdFromSignature(HostCall &c)
{
    return idWhere(c, QStringLiteral("select id from dokumenty where sys_deleted = 'no' and sygnatura = ? "
                                     "order by id limit 1"));
}

// Returns the first column of the first row, or Null when there is no row. Variables in the text
// are replaced before it runs.
Value sqlGetValue(HostCall &c)
{
    const QString sql = c.trimmed(0);
    if (sql.isEmpty())
        return Value::null();
    // Opened for writing, since the script's statement may change data and still return a row, as
    // an insert with a "returning" clause does.
    QSqlQuery q = db::execute(c.host.db(), ReplaceSQLVariables(sql, c.host.db()), {}, db::Access::Write);
    return q.next() ? fromColumn(q.value(0)) : Value::null();
}

// Errors come back as text instead of ending the script, so the caller has to look at the result.
// A blank statement runs nothing and gives the empty text.
Value sqlExecute(HostCall &c)
{
    const QString sql = c.trimmed(0);
    if (sql.isEmpty())
        return Value(QString());
    QString error;
    SQLExecErr(SqlCommand(ReplaceSQLVariables(sql, c.host.db())), error, c.host.db());
    return Value(error);
}

// In the data functions the record's id is argument 0, the field name 1 and the value 2; getData
// and setData read them by these positions for all three kinds.
const HostFunction kFunctions[] = {
    {"function GetUserData(AUserId: Integer; AFieldName: String): Variant", getUserData},
    {"procedure SetUserData(AUserId: Integer; AFieldName: String; AValue: Variant)", setUserData},
    {"function GetCustomerIdFromNumber(ACustomerNumber: String): Integer", getCustomerIdFromNumber},
    {"function GetCustomerData(ACustomerId: Integer; AFieldName: String): Variant", getCustomerData},
    {"procedure SetCustomerData(ACustomerId: Integer; AFieldName: String; AValue: Variant)", setCustomerData},
    {"function GetDocumentIdFromNumber(ADocumentNumber: String): Integer", getDocumentIdFromNumber},
    {"function GetDocumentIdFromSignature(ADocumentSignature: String): Integer", getDocumentIdFromSignature},
    {"function GetDocumentData(ADocumentId: Integer; AFieldName: String): Variant", getDocumentData},
    {"procedure SetDocumentData(ADocumentId: Integer; AFieldName: String; AValue: Variant)", setDocumentData},
    {"function SQLGetValue(ASQL: String): Variant", sqlGetValue},
    {"function SQLExecute(ASQL: String): String", sqlExecute},
};

} // namespace

bool registerRecordFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
