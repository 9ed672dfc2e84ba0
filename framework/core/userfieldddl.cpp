/*
 * Keeps the physical columns of user-defined fields in step with their rows in app_fields.
 * FieldDefined and FieldDeleted start from a saved definition, change the columns inside a
 * Transaction and, on failure, correct the definition before throwing AppError. AddField and
 * DeleteField do the column work alone. Once a change is committed, schemaChanged drops the cached
 * schemas of the table and its twin. DeleteLayouts is a separate step that none of these methods
 * calls.
 */
#include "framework/core/userfieldddl.h"

#include "framework/core/tableref.h"
#include "framework/core/tableschema.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>
#include <QStringList>

namespace arvena::fw {

namespace {
const QString kDocuments = QStringLiteral("dokumenty");

// `text` for a `like` pattern in which it matches only itself.
QString likeLiteral(const QString &text)
{
    // The backslash must be doubled first; done later, it would also double the ones added for "_"
    // and "%". For example, "a_b" becomes "a\_b", which no longer matches "axb".
    return QString(text)
        .replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"));
}

// Names compared exactly and `like` patterns of the layouts of a table's
// registers.
struct LayoutNames {
    QStringList exact;
    QStringList patterns;
};

LayoutNames layoutNames(const QString &table)
{
    const QString t = table.toLower();
    if (t == kDocuments)
        return {{QStringLiteral("moduly_dokumenty"), QStringLiteral("moduly_postepowania")},
                {likeLiteral(QStringLiteral("moduly_dokumenty_")) + QLatin1Char('%'),
                 likeLiteral(kDocuments) + QLatin1Char('%')}};
    if (t == QLatin1String("kontrahenci"))
        return {{QStringLiteral("moduly_kontrahenci")}, {}};
    if (t == QLatin1String("zadania"))
        return {{QStringLiteral("moduly_zadania"), QStringLiteral("zadania")}, {}};
    if (t == QLatin1String("uzytkownicy"))
        return {{QStringLiteral("ustawienia_uzytkownicy"), QStringLiteral("uzytkownicy")}, {}};
    if (t.startsWith(QLatin1String("datasets_ext_"))) {
        // Only this data set's own layouts: its table name whole, at the end
        // or before "_view", never inside the name of a data set that extends it.
        const QString own = likeLiteral(t);
        // For "datasets_ext_5" these match "datasets_ext_5", "datasets_ext_5_view" and
        // "x_datasets_ext_5", but neither "datasets_ext_51" nor "datasets_ext_5_ext_7".
        return {{},
                {own, own + QStringLiteral("\\_view"), QStringLiteral("%\\_") + own,
                 QStringLiteral("%\\_") + own + QStringLiteral("\\_view")}};
    }
    return {{}, {QLatin1Char('%') + likeLiteral(table) + QLatin1Char('%')}};
}
} // namespace

UserFieldDdl::UserFieldDdl(QSqlDatabase db, SchemaCache *schemas) : m_db(std::move(db)), m_schemas(schemas) {}

QString UserFieldDdl::FieldName(QChar fieldType, int definitionId)
{
    // Type 'T' with definition 12 gives "cln_t12"; the id keeps names of different definitions
    // apart.
    return QStringLiteral("cln_") + fieldType.toLower() + QString::number(definitionId);
}

QString UserFieldDdl::TwinTable(const QString &tableName)
{
    // Callers test the result with isEmpty() to skip the second table.
    return tableName.compare(kDocuments, Qt::CaseInsensitive) == 0 ? QStringLiteral("szablony_postepowan") : QString();
}

void UserFieldDdl::AddField(const QString &tableName, QChar fieldType, const QString &fieldName, int fieldSize)
{
    Transaction tx(m_db);
    addColumns(tableName, fieldType, fieldName, fieldSize);
    tx.commit();
    // Reached only after the commit succeeded. Dropping the schema earlier would let a read in
    // between cache the old columns again.
    schemaChanged(tableName);
}

void UserFieldDdl::DeleteField(const QString &tableName, const QString &fieldName)
{
    Transaction tx(m_db);
    dropColumns(tableName, fieldName);
    tx.commit();
    schemaChanged(tableName);
}

void UserFieldDdl::addColumns(const QString &tableName, QChar fieldType, const QString &fieldName, int fieldSize)
{
    // Opens no transaction itself: the caller must hold one, or a failure on the twin would leave
    // the first table already changed.
    for (const QString &table : {tableName, TwinTable(tableName)}) {
        if (!table.isEmpty())
            db::execute(m_db, QStringLiteral("select dbo.add_field(?, ?, ?, ?)"),
                        {table, fieldName, QString(fieldType.toUpper()), fieldSize});
    }
}

void UserFieldDdl::dropColumns(const QString &tableName, const QString &fieldName)
{
    for (const QString &table : {tableName, TwinTable(tableName)}) {
        if (!table.isEmpty())
            db::execute(m_db, QStringLiteral("select dbo.drop_field(?, ?)"), {table, fieldName});
    }
}

UserFieldDdl::Definition UserFieldDdl::definition(int id) const
{
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select table_name, field_type, field_name, coalesce(field_size, 0), "
                                             "sys_deleted = 'yes' from app_fields where id = ?"),
                              {id}, db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("Nie odnaleziono definicji pola %1.").arg(id));
    // at(0) needs a non-empty string, so a missing type becomes a null QChar.
    const QString type = q.value(1).toString();
    return {q.value(0).toString(), type.isEmpty() ? QChar() : type.at(0), q.value(2).toString(), q.value(3).toInt(),
            q.value(4).toBool()};
}

void UserFieldDdl::FieldDefined(int id)
{
    try {
        // Read inside the try, so a missing definition also ends in the AppError below;
        // FieldDeleted reads it outside and lets that exception through unchanged.
        const Definition d = definition(id);
        AddField(d.table, d.type, d.field, d.size);
    } catch (const std::exception &e) {
        // AddField's transaction has been rolled back by the time this runs, so the delete stands
        // on its own and is not undone with the failed column change.
        db::execute(m_db, QStringLiteral("delete from app_fields where id = ?"), {id});
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas dodawania nowego pola.")));
    }
}

bool UserFieldDdl::FieldDeleted(int id)
{
    const Definition d = definition(id);
    if (!d.deleted)
        return false;
    try {
        // Declared inside the try block so that its destructor rolls back before the handler
        // starts. The update in the handler would otherwise run inside the failed transaction and
        // be lost with it.
        Transaction tx(m_db);
        dropColumns(d.table, d.field);
        // Shares the transaction with the column drop, so the definition and its columns disappear
        // together or both remain.
        db::execute(m_db, QStringLiteral("delete from app_fields where id = ?"), {id});
        tx.commit();
    } catch (const std::exception &e) {
        db::execute(m_db, QStringLiteral("update app_fields set sys_deleted = 'no' where id = ?"), {id});
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas usuwania pola.")));
    }
    // Placed after the try block, so the cached schemas are kept when the drop was rolled back and
    // the columns still exist.
    schemaChanged(d.table);
    return true;
}

void UserFieldDdl::DeleteLayouts(const QString &tableName)
{
    const LayoutNames names = layoutNames(tableName);
    for (const QString &name : names.exact)
        db::execute(m_db, QStringLiteral("delete from uzytkownicy_uklady where nazwa_ukladu = ?"), {name});
    for (const QString &pattern : names.patterns)
        db::execute(m_db, QStringLiteral("delete from uzytkownicy_uklady where lower(nazwa_ukladu) like ?"), {pattern});
}

void UserFieldDdl::schemaChanged(const QString &tableName)
{
    if (!m_schemas)
        return;
    // Only the cache's own reference goes; code still holding the old schema can finish with it,
    // while the next get() reads the new columns.
    m_schemas->drop(tableName);
    const QString twin = TwinTable(tableName);
    if (!twin.isEmpty())
        m_schemas->drop(twin);
}

} // namespace arvena::fw
