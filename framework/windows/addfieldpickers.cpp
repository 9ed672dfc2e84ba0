/*
 * Opens a register as a modal picker for an additional field and hands back the id of the chosen
 * row. PickAddFieldValue checks in a fixed order that there is a register, that the user has the
 * right and that a table is found; failing any of these gives 0 before a window is made. The two
 * column helpers stand apart from this path and work on the field's stored settings alone.
 */
#include "framework/windows/addfieldpickers.h"

#include "framework/core/userfielddefs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/windows/formlistingform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>

#include <memory>
#include <optional>

namespace arvena::fw {

namespace {

QString namedLinks(QString text)
{
    text.replace(QLatin1String("@document"), QLatin1String("document_name"));
    text.replace(QLatin1String("@customer"), QLatin1String("customer_name"));
    text.replace(QLatin1String("@user"), QLatin1String("user_name"));
    return text;
}

struct PickerTable {
    QString table;
    QString caption;
};

// Ids -1 to -3 are the system tables, numbered as in the field definition window, and need no
// query. Any other id is looked up in datasets; nullopt means no such row or an unusable name.
std::optional<PickerTable> pickerTable(const FrameworkContext &ctx, int datasetId)
{
    switch (datasetId) {
    case -1:
        return PickerTable{QStringLiteral("dokumenty"), TranslateText(QStringLiteral("Dokumenty"))};
    case -2:
        return PickerTable{QStringLiteral("kontrahenci"), TranslateText(QStringLiteral("Kontrahenci"))};
    case -3:
        return PickerTable{QStringLiteral("uzytkownicy"), TranslateText(QStringLiteral("Użytkownicy"))};
    default:
        break;
    }
    QSqlQuery q = db::execute(ctx.db, QStringLiteral("select system_name, name from datasets where id = ?"),
                              {datasetId}, db::Access::Read);
    if (!q.next())
        return std::nullopt;
    const QString table = QStringLiteral("datasets_ext_") + q.value(0).toString().trimmed();
    // A data set whose name is no identifier has no table to pick from.
    if (!db::isSafeIdentifier(table))
        return std::nullopt;
    return PickerTable{table, q.value(1).toString()};
}

bool rightGranted(const FrameworkContext &ctx, const QString &right, QWidget *owner)
{
    if (right.isEmpty() || ctx.session.CheckPriv(right))
        return true;
    // The owner is read only when the main window is no widget, so it must not be null in that
    // case.
    const auto *main = qobject_cast<const QWidget *>(ctx.mainWindow);
    DialogService::instance().messageBox(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")),
                                         main ? main->windowTitle() : owner->window()->windowTitle(),
                                         DialogService::Warning, DialogService::Ok);
    return false;
}

} // namespace

QString PickerVisibleColumns(const UserFieldDef &field)
{
    // Puts every name between two semicolons: "@document, nazwa" becomes ";document_name;nazwa;".
    // Only a comma followed by a blank separates names, so "a,b" stays one piece.
    return namedLinks(QLatin1Char(';')
                      + field.listVisibleColumns.trimmed().replace(QLatin1String(", "), QLatin1String(";"))
                      + QLatin1Char(';'));
}

QString PickerValueColumn(const UserFieldDef &field)
{
    return namedLinks(field.datasetValueColumn.trimmed());
}

int PickAddFieldValue(FrameworkContext &ctx, const UserFieldDef &field, QWidget *owner)
{
    const PickerRegister make = ctx.pickerRegisters.value(PickerRegisterName(field.datasetId));
    if (!make)
        return 0;
    const QString right = AddFieldsGrid::PickerRight(field.datasetId);
    if (!rightGranted(ctx, right, owner))
        return 0;
    const std::optional<PickerTable> table = pickerTable(ctx, field.datasetId);
    if (!table)
        return 0;
    ListingConfig config;
    config.PermissionName = right;
    config.GridViewName = table->table + QStringLiteral("_view");
    config.TableName = table->table;
    config.ModuleCaption = table->caption;
    config.SelectMode = true;
    config.ShowSearch = true;
    // Owned here and destroyed on return, so the picked id has to be read before that.
    std::unique_ptr<TFormListingForm> form(make(owner, config, field));
    if (!form)
        return 0;
    form->setWindowFlags(Qt::Dialog); // a window of its own, with a sizeable border
    if (field.datasetId == -3)
        form->GlobalSearchCondition = QStringLiteral("K.aktywny = 'yes'");
    if (field.datasetId > 0)
        form->HideTabs();
    // An accepted window with nothing picked counts as a cancel. Of several picked rows the first
    // is taken.
    if (form->showModal() != QDialog::Accepted || form->IDS.isEmpty())
        return 0;
    return form->IDS.first().toInt();
}

} // namespace arvena::fw
