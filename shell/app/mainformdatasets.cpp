/*
 * Opens the editor of data-set definitions and makes each defined data set available as a docked
 * module and as a picker for additional fields. The editor is modal, and the ribbon is rebuilt
 * after it closes so that its entries match the edited definitions. Modules for the data sets are
 * registered when their menu is about to open, from the names held in DatasetSystemNames at that
 * moment. The menu of OpenDatasetBtn must exist before connectDatasets runs, since its signal is
 * connected here.
 */
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "framework/datasets/dataseteditform.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasetseditform.h"
#include "framework/datasets/datasetsform.h"
#include "framework/windows/addfieldpickers.h"
#include "platform/widgets/ribbon.h"
#include "shell/translation/translation.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace arvena {

void TMainForm::connectDatasets()
{
    const QString button = QStringLiteral("DatasetsBtn");
    connectRibbonButton(button, [this, button] {
        const QString right = QStringLiteral("settings_datasets");
        // Checked before anything is built; the same right is then passed on to the listing.
        if (!CheckPrivMsg(right))
            return;
        fw::TDatasetsForm form(frameworkContext(), this);
        // Makes the register a separate dialog window although it has a parent.
        form.setWindowFlags(Qt::Dialog);
        fw::ListingConfig config;
        config.PermissionName = right;
        config.GridViewName = QStringLiteral("datasets");
        config.TableName = QStringLiteral("datasets");
        config.ModuleCaption = TranslateText(QStringLiteral("Definicje zbiorów danych"));
        config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new fw::TDatasetsEditForm(owner->frameworkContext(), owner);
        };
        form.SetListing(config);
        form.setWindowTitle(config.ModuleCaption);
        form.HeaderImage->setPixmap(Ribbon->button(button)->icon().pixmap(32, 32));
        form.HideTabs();
        form.showModal();
        // The main-menu entries follow the definitions; the user stays on his tab.
        const QString tab = Ribbon->activeTabName();
        // The active tab's name is read before this call because the rebuild may change which tabs
        // are shown; a tab that is no longer shown is not forced back.
        updateRibbon();
        if (Ribbon->isTabShown(tab))
            Ribbon->setActiveTab(tab);
    });
    // The picker of additional fields whose values come from a data set.
    frameworkContext().pickerRegisters.insert(QStringLiteral("TDatasetForm"),
                                              [this](QWidget *owner, const fw::ListingConfig &config,
                                                     const fw::UserFieldDef &field) -> fw::TFormListingForm * {
                                                  auto *form = new fw::TDatasetForm(frameworkContext(), owner);
                                                  // Both column settings come from the field's
                                                  // definition and are set before SetListing receives
                                                  // the configuration.
                                                  form->VisibleColumns = fw::PickerVisibleColumns(field);
                                                  form->ValueColumn = fw::PickerValueColumn(field);
                                                  form->SetListing(config);
                                                  return form;
                                              });
    // The entries of the data-set menu open their data set's rows as a module.
    connect(Ribbon->button(QStringLiteral("OpenDatasetBtn"))->menu(), &QMenu::aboutToShow, this, [this] {
        // Repeating this on each opening adds no duplicates: installModule drops an entry with the
        // same key before adding the new one. Keys are lower case, so a data set named "Abc"
        // becomes "modules_datasets_ext_abc".
        for (const QString &name : std::as_const(DatasetSystemNames))
            registerModule(
                QStringLiteral("modules_datasets_ext_") + name.toLower(),
                [this](QWidget *page) -> QWidget * { return new fw::TDatasetForm(frameworkContext(), page); },
                [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
                    return new fw::TDatasetEditForm(owner->frameworkContext(), owner);
                });
    });
}

} // namespace arvena
