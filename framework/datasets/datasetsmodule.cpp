/*
 * Declares the data sets to the shell: a command for editing the definitions, a menu with the
 * user's data sets, one register that shows their rows, and a picker. The declaration mostly holds
 * functions that the host calls later, and these create the forms on demand. The menu and the rows
 * mask both identify a data set by its lower-case table name.
 */
#include "framework/datasets/datasetsmodule.h"

#include "framework/datasets/dataseteditform.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasetseditform.h"
#include "framework/datasets/datasetsform.h"
#include "framework/windows/addfieldpickers.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QSqlQuery>

namespace arvena::fw {

namespace {
// Used twice, for the command and for the listing it opens, so both depend on the same right.
const QString kDefinitionsRight = QStringLiteral("settings_datasets");

// What the data set's definition lets its docked rows do: add, edit, delete.
QString datasetRowsMask(FrameworkContext &ctx, const QString &table)
{
    // The three signs stand in the order add, edit, delete: adding and editing without deleting
    // gives "++-". A null flag falls to the else branch and counts as "-". The table must arrive
    // in lower case, as mainMenuDatasets builds it, because only the column side is lowered here.
    QSqlQuery q = db::execute(ctx.db,
                              QStringLiteral("select case when main_menu_add = 'yes' then '+' else '-' end "
                                             "|| case when main_menu_edit = 'yes' then '+' else '-' end "
                                             "|| case when main_menu_delete = 'yes' then '+' else '-' end "
                                             "from datasets where 'datasets_ext_' || lower(system_name) = ? "
                                             "and sys_deleted = 'no'"),
                              {table}, db::Access::Read);
    return q.next() ? q.value(0).toString() : QStringLiteral("---"); // a data set gone meanwhile: nothing to change
}

void openDefinitions(ModuleHost &host)
{
    // A definition creates and drops tables: the open modules go first.
    host.closeModulesForStructureChange(
        TranslateText(QStringLiteral("Modyfikacja zbiorów danych wpływa na strukturę bazy danych.")));
    TDatasetsForm form(host.frameworkContext(), host.ownerWindow());
    ListingConfig config = listingOf(QStringLiteral("datasets"), kDefinitionsRight, QStringLiteral("Zbiory danych"));
    // The listing becomes the parent of each edit window made here, so the window cannot outlive
    // it.
    config.FormClass = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TDatasetsEditForm(owner->frameworkContext(), owner);
    };
    showRegisterModal(form, config, {host.commandIcon(QStringLiteral("DatasetsBtn"))});
}

// The data sets the signed-in user keeps in his main menu, in his order.
QList<ModuleMenu::Entry> mainMenuDatasets(FrameworkContext &ctx)
{
    // The test of UD.id turns the left join into an inner one: a data set shows up if the user has
    // it on his list, it is not deleted and its definition allows the main menu.
    QSqlQuery q = db::execute(ctx.db,
                              QStringLiteral("select D.name, 'datasets_ext_' || lower(D.system_name) "
                                             "from datasets D left join users_datasets UD on UD.dataset_id = D.id "
                                             "and UD.user_id = ? where D.sys_deleted = 'no' "
                                             "and D.show_in_main_menu = 'yes' and UD.id is not null "
                                             "order by UD.ordering"),
                              {ctx.userId()}, db::Access::Read);
    QList<ModuleMenu::Entry> entries;
    // Caption first, then the table name that identifies the data set.
    while (q.next())
        entries.append({q.value(0).toString(), q.value(1).toString()});
    return entries;
}
} // namespace

// The functions stored here capture the host by reference and run after this one has returned, so
// the host has to outlive the declaration.
ModuleDeclaration datasetsModule(ModuleHost &host)
{
    ModuleDeclaration module;
    module.name = QStringLiteral("datasets");
    module.commands.append({QStringLiteral("DatasetsBtn"), kDefinitionsRight, [&host] { openDefinitions(host); }});

    // The entries follow the definitions and the user's own list of data sets,
    // which his user window saves.
    module.menus.append({QStringLiteral("OpenDatasetBtn"), QStringLiteral("modules_datasets"), mainMenuDatasets,
                         {QStringLiteral("datasets"), QStringLiteral("uzytkownicy")}});

    DockedRegister rows;
    rows.key = QStringLiteral("modules_datasets_ext_");
    // Marks the key as a beginning rather than a full key, so one declaration covers the rows of
    // all data sets.
    rows.keyPrefix = true;
    rows.right = QStringLiteral("modules_datasets");
    rows.make = [&host](QWidget *page) -> QWidget * { return new TDatasetForm(host.frameworkContext(), page); };
    rows.formClass = [](TFormListingForm *owner) -> TFormClassForm * {
        return new TDatasetEditForm(owner->frameworkContext(), owner);
    };
    // Limits the docked rows by the main menu flags of the definition, on top of the user's right
    // named above.
    rows.permissionFilter = datasetRowsMask;
    module.registers.append(rows);

    module.pickers.insert(
        QStringLiteral("TDatasetForm"),
        [&host](QWidget *owner, const ListingConfig &config, const UserFieldDef &field) -> TFormListingForm * {
            auto *form = new TDatasetForm(host.frameworkContext(), owner);
            // Both properties go in before SetListing, so that they are in place when
            // LoadViewLayout cuts the columns and resolves the value column.
            form->VisibleColumns = PickerVisibleColumns(field);
            form->ValueColumn = PickerValueColumn(field);
            form->SetListing(config);
            return form;
        });
    return module;
}

} // namespace arvena::fw
