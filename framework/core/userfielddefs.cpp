/*
 * Turns rows of an additional-field definition query into UserFieldDef values and answers small
 * questions about them. ReadUserFieldDefs runs either the caller's SQL or DefaultUserFieldsQuery
 * and reads the result purely by column position, so the select list and the numbered reads must
 * change together. HasUserFields applies the default query's table and deletion filter without
 * loading the rows.
 */
#include "framework/core/userfielddefs.h"

#include "framework/core/tableref.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace arvena::fw {

QString UserFieldDef::paramsLine() const
{
    if (internalName.trimmed().isEmpty())
        return {};
    // The three-argument arg() fills the places in one pass, so a name that itself contains "%1"
    // is left as it is. Id 7, type N and name "abc" give "[7]=N;abc#" and a line end.
    return QStringLiteral("[%1]=%2;%3#\r\n").arg(QString::number(id), QString(fieldType), internalName);
}

QString PickerRegisterName(int datasetId)
{
    switch (datasetId) {
    case -1:
        return QStringLiteral("TDokumentyForm");
    case -2:
        return QStringLiteral("TKontrahenciForm");
    case -3:
        return QStringLiteral("TUzytkownicyForm");
    default:
        return datasetId > 0 ? QStringLiteral("TDatasetForm") : QString();
    }
}

QString DefaultUserFieldsQuery()
{
    return QStringLiteral(
        "select F.id, dbo.UnQuotText(F.description) as caption, F.nazwa_systemowa as internal_name, F.field_name, "
        "F.field_type, F.field_size, F.field_mask, F.field_options, F.spreadsheet_range_id, F.field_editable, "
        "F.field_required, F.spin_edit_min_value, F.spin_edit_max_value, F.dataset_id, F.list_visible_columns, "
        "F.dataset_value_column from app_fields F where F.table_name = ? and F.sys_deleted = 'no' "
        "order by F.ordering, F.id");
}

QList<UserFieldDef> ReadUserFieldDefs(const QSqlDatabase &db, const QString &sql, const QString &table)
{
    QSqlQuery q = sql.trimmed().isEmpty() ? db::execute(db, DefaultUserFieldsQuery(), {table}, db::Access::Read)
                                          : db::execute(db, sql, {}, db::Access::Read);
    // The width is checked before the first row is read, so a query that is too narrow fails even
    // when it returns no rows. Columns past the sixteenth are ignored.
    if (q.record().count() < 16)
        throw Exception(QStringLiteral("Zapytanie o definicje pól dodatkowych zwraca %1 kolumn zamiast 16.")
                            .arg(q.record().count()));
    QList<UserFieldDef> defs;
    while (q.next()) {
        auto text = [&q](int i) { return q.value(i).toString(); };
        const QString type = text(4).trimmed().toUpper();
        UserFieldDef d;
        d.id = q.value(0).toInt();
        d.caption = text(1);
        d.internalName = text(2);
        d.fieldName = text(3).trimmed();
        // Only the first letter counts, in upper case: " x1" becomes X. A blank type leaves a null
        // character.
        d.fieldType = type.isEmpty() ? QChar() : type.at(0);
        d.fieldSize = q.value(5).toInt();
        d.fieldMask = text(6);
        d.fieldOptions = text(7);
        d.spreadsheetRangeId = q.value(8).toInt();
        // Only the exact text "yes" switches a flag on; NULL makes the field read-only, although
        // the struct starts as editable.
        d.fieldEditable = text(9) == QLatin1String("yes");
        d.fieldRequired = text(10) == QLatin1String("yes");
        // Without bounds a number field takes what the column takes.
        d.spinEditMinValue = q.value(11).isNull() ? -2000000000 : q.value(11).toInt();
        d.spinEditMaxValue = q.value(12).isNull() ? 2000000000 : q.value(12).toInt();
        d.datasetId = q.value(13).toInt();
        d.listVisibleColumns = text(14);
        d.datasetValueColumn = text(15);
        defs.append(d);
    }
    return defs;
}

bool HasUserFields(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select count(*) from app_fields where table_name = ? and "
                                             "sys_deleted = 'no'"),
                              {table}, db::Access::Read);
    return q.next() && q.value(0).toInt() > 0;
}

} // namespace arvena::fw
