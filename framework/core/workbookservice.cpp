/*
 * Reads the items of a list from a workbook's named range. The overload taking an id looks up the
 * workbook identifier and range name in the database, then hands them to the overload that walks
 * the cells.
 */
#include "framework/core/workbookservice.h"

#include "framework/core/frameworkcontext.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::fw {

std::optional<QStringList> RangeListItems(WorkbookService &service, const QString &identifier,
                                          const QString &rangeName)
{
    const CellsRect rect = service.GetCellsRectFromRange(identifier, rangeName, true);
    if (rect.isEmpty())
        return std::nullopt;
    const QString sheet = service.GetSheetNameFromRange(identifier, rangeName);
    QStringList items;
    // Both ends are included: Top 2 and Bottom 4 give three items. An empty cell inside the range
    // stays as an empty text, so an item's index remains its row minus Top.
    for (int row = rect.Top; row <= rect.Bottom; ++row) {
        const QVariant v = service.GetCellValueByPoint(identifier, sheet, row, rect.Left);
        items << (v.isNull() ? QString() : v.toString());
    }
    return items;
}

std::optional<QStringList> RangeListItems(FrameworkContext &context, int rangeId)
{
    // The provider is tested before it is called, and an id of 0 or less never reaches it or the
    // database.
    WorkbookService *service = rangeId > 0 && context.workbooks ? context.workbooks() : nullptr;
    if (!service)
        return std::nullopt;
    QSqlQuery q = db::execute(context.db,
                              QStringLiteral("select D.internal_name, UnQuotText(C.cells_range_name) from "
                                             "datasheets_cells C join datasheets D on D.id = C.datasheet_id "
                                             "where C.id = ?"),
                              {rangeId}, db::Access::Read);
    if (!q.next())
        return std::nullopt;
    return RangeListItems(*service, q.value(0).toString(), q.value(1).toString());
}

} // namespace arvena::fw
