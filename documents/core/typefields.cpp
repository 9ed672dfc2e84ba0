/*
 * Builds the SQL text that lists a document type's additional fields and headings in one ordered
 * result; running it is left to the caller.
 */
#include "documents/core/typefields.h"

namespace arvena::documents {

QString documentTypeFieldsQuery(int typeId)
{
    // The deletion test sits in the join, so headings, which have no field, survive with id -1 and
    // a text like "HEADER_O:Dane". The where clause then drops links to deleted fields.
    return QStringLiteral(
               "select coalesce(F.id, -1), case when L.pole_dodatkowe_id = -1 then 'HEADER_' || "
               "(case when L.header_opened = 'yes' then 'O' else 'C' end) || ':' || dbo.UnQuotText(L.header_name) "
               "else dbo.UnQuotText(F.description) end, F.nazwa_systemowa, F.field_name, F.field_type, "
               "F.field_size, F.field_mask, F.field_options, F.spreadsheet_range_id, F.field_editable, "
               "F.field_required, F.spin_edit_min_value, F.spin_edit_max_value, F.dataset_id, "
               "F.list_visible_columns, F.dataset_value_column from typy_dokumentow_pola_dodatkowe L "
               "left join app_fields F on F.id = L.pole_dodatkowe_id and F.sys_deleted = 'no' "
               "where L.typ_id = %1 and L.sys_deleted = 'no' and (L.pole_dodatkowe_id = -1 or F.id is not null) "
               "order by L.ordering, L.id")
        .arg(typeId);
}

} // namespace arvena::documents
