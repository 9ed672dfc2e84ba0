/*
 * Opens the two windows that edit a single settings row and reports whether the user confirmed.
 * Each public function builds its form and hands it to one helper, which finds the row, loads it,
 * fills the editors and only then runs the window.
 */
#include "shell/settings/settingswindows.h"

#include "platform/db/connection.h"
#include "shell/settings/twojedaneform.h"
#include "shell/settings/ustawieniaform.h"

#include <QSqlQuery>

#include <memory>

namespace arvena {

namespace {
// The row in force of a single-row table: the live row with the largest id,
// 0 (a new row) when there is none.
int rowInForce(const QSqlDatabase &db, const QString &table)
{
    // With live ids 3 and 5 and a deleted 7 the result is 5. The table name goes into the text
    // because an identifier cannot be bound as a parameter.
    QSqlQuery q =
        db::execute(db, QStringLiteral("select coalesce(max(id), 0) from dbo.%1 where sys_deleted = 'no'").arg(table),
                    {}, db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

bool openRowInForce(fw::FrameworkContext &ctx, fw::TFormClassForm &form, const QString &table, const QString &right)
{
    form._ModuleName = right;
    // A row that cannot be set gives false, the same answer as a cancelled window.
    if (!form.SetId(rowInForce(ctx.db, table), 0, table))
        return false;
    form.SetFields();
    return form.showModal() == QDialog::Accepted;
}
} // namespace

bool OpenCompanyData(fw::FrameworkContext &ctx, QWidget *owner)
{
    auto form = std::make_unique<TTwojeDaneForm>(ctx, owner);
    return openRowInForce(ctx, *form, QStringLiteral("dane_firmy"), QStringLiteral("ustawienia_dane_firmy"));
}

bool OpenProgramSettings(fw::FrameworkContext &ctx, QWidget *owner)
{
    auto form = std::make_unique<TUstawieniaForm>(ctx, owner);
    return openRowInForce(ctx, *form, QStringLiteral("ustawienia"), QStringLiteral("ustawienia_ustawienia_programu"));
}

} // namespace arvena
