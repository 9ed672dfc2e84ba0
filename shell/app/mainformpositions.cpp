/*
 * Wires three ribbon buttons to modal listing windows for positions. A click builds the form on
 * the stack, fills a ListingConfig through positionsListing and hands both to runModal, so the
 * form lives until its modal run has ended and goes when the handler returns. Two handlers check
 * the positions right first. Errors derived from std::exception that escape a handler end in
 * AppException, through connectRibbonButton.
 */
#include "shell/app/mainform.h"

#include "platform/widgets/ribbon.h"
#include "shell/positions/roleseditform.h"
#include "shell/positions/rolesform.h"
#include "shell/positions/stanowiskaform.h"
#include "shell/positions/stanowiskanoweform.h"
#include "shell/positions/zastepstwadlastanowiskform.h"
#include "shell/translation/translation.h"
#include "shell/users/pickers.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace arvena {

namespace {
const QString kPositionsRight = QStringLiteral("system_zarzadzanie_stanowiskami");

// The listing of a positions window: its right, table (also the layout's
// name unless given) and caption.
fw::ListingConfig positionsListing(const QString &right, const QString &table, const char *caption,
                                   const QString &layout = {})
{
    fw::ListingConfig config;
    config.PermissionName = right;
    // Two windows can share a table and still differ in layout: StanowiskaBtn lists
    // stanowiska_uzytkownicy under that name, the deputies window lists it as
    // stanowiska_zastepstwa.
    config.GridViewName = layout.isEmpty() ? table : layout;
    config.TableName = table;
    config.ModuleCaption = TranslateText(QString::fromUtf8(caption));
    return config;
}

// A positions window opened modally from the ribbon, with the button's picture.
void runModal(fw::TFormListingForm &form, const fw::ListingConfig &config, const QIcon &icon)
{
    // The form has the main window as parent; Qt::Dialog makes it a window of its own instead of a
    // child drawn inside the parent.
    form.setWindowFlags(Qt::Dialog);
    form.SetListing(config);
    form.HeaderImage->setPixmap(icon.pixmap(32, 32));
    form.HideTabs();
    form.showModal();
}
} // namespace

void TMainForm::connectPositions()
{
    const auto on = [this](const char *name, auto handler) {
        const QString button = QString::fromLatin1(name);
        // The name is captured by value because this method has returned long before a click; the
        // picture is looked up at the click.
        connectRibbonButton(button, [this, handler, button] { handler(Ribbon->button(button)->icon()); });
    };
    on("ListaStanowiskBtn", [this](const QIcon &icon) {
        if (!CheckPrivMsg(kPositionsRight))
            return;
        TRolesForm form(frameworkContext(), this);
        fw::ListingConfig config = positionsListing(kPositionsRight, QStringLiteral("roles"), "Stanowiska");
        config.ShowSearch = false;
        // The factory captures nothing: the listing that calls it supplies the context and is
        // passed on as owner.
        config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new TRolesEditForm(owner->frameworkContext(), owner);
        };
        form.PrintButton->hide();
        runModal(form, config, icon);
    });
    on("StanowiskaBtn", [this](const QIcon &icon) {
        if (!CheckPrivMsg(kPositionsRight))
            return;
        TStanowiskaForm form(frameworkContext(), this);
        fw::ListingConfig config =
            positionsListing(kPositionsRight, QStringLiteral("stanowiska_uzytkownicy"), "Zarządzanie stanowiskami");
        config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new TStanowiskaNoweForm(owner->frameworkContext(), owner);
        };
        runModal(form, config, icon);
    });
    on("UstawZastepstwaDlaStanowiskBtn", [this](const QIcon &icon) {
        TZastepstwaDlaStanowiskForm form(frameworkContext(), this);
        form.PickDeputy = [this](QWidget *owner) { return users::pickDeputy(frameworkContext(), owner); };
        // Open proceedings show who stands in for whom: they are refreshed.
        connect(&form, &TZastepstwaDlaStanowiskForm::deputiesChanged, this, [this] {
            // className() includes the namespace, so the suffix is compared and a name like
            // ns::TPostepowaniaForm matches. Both the class and RefreshAll are found by text at
            // run time: renaming either one still compiles, but the refresh stops.
            for (const TFormList::TFormItem &item : MainWindows.items())
                if (item.Form && QByteArray(item.Form->metaObject()->className()).endsWith("TPostepowaniaForm"))
                    QMetaObject::invokeMethod(item.Form, "RefreshAll");
        });
        fw::ListingConfig config =
            positionsListing({}, QStringLiteral("stanowiska_uzytkownicy"), "Zastępstwa dla stanowisk",
                             QStringLiteral("stanowiska_zastepstwa"));
        config.MultiSelect = true;
        runModal(form, config, icon);
    });
}

} // namespace arvena
