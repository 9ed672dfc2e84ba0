/*
 * Reaches the proceeding templates through a register factory looked up by name in the context, so
 * this code never names the register's own class. Picking and editing each build a temporary
 * register from the same listing settings and drop it on return; editing uses it only to obtain
 * the record window. The template's name is read straight from the database and needs no register.
 */
#include "documents/windows/proceedingtemplatelink.h"

#include "framework/core/userfielddefs.h"
#include "framework/windows/formclassform.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <memory>

namespace arvena::documents {

namespace {
// The key of the factory in ctx.pickerRegisters; under any other name the lookup finds nothing,
// and picking returns 0 and editing false.
const QString kRegister = QStringLiteral("TSzablonyPostepowanForm");
const QString kTable = QStringLiteral("szablony_postepowan");
const QString kRight = QStringLiteral("ustawienia_szablony_postepowan");

fw::ListingConfig templatesListing()
{
    fw::ListingConfig config = fw::listingOf(kTable, kRight, TranslateText(QStringLiteral("Szablony dokumentów")));
    config.SelectMode = true;
    return config;
}

std::unique_ptr<fw::TFormListingForm> templatesRegister(fw::FrameworkContext &ctx, QWidget *owner,
                                                        const fw::ListingConfig &config)
{
    // value() gives an empty function for a missing key, which turns into a null pointer here, so
    // callers must test the result.
    const fw::PickerRegister make = ctx.pickerRegisters.value(kRegister);
    return std::unique_ptr<fw::TFormListingForm>(make ? make(owner, config, {}) : nullptr);
}
} // namespace

bool proceedingTemplatesOffered(const fw::FrameworkContext &ctx)
{
    return ctx.pickerRegisters.contains(kRegister);
}

QString proceedingTemplateName(fw::FrameworkContext &ctx, int id)
{
    // No query is run for id 0 or below. An empty name from the query ends in the same "no
    // template" text as a missing link.
    const QString name =
        id > 0 ? GetSQLValue({QStringLiteral("select nazwa from szablony_postepowan where id = ?"), {id}}, varString,
                             false, ctx.db)
                     .toString()
               : QString();
    return name.isEmpty() ? TranslateText(QStringLiteral("(brak przypisanego szablonu)")) : UnQuotText(name);
}

int pickProceedingTemplate(fw::FrameworkContext &ctx, QWidget *owner, int documentTypeId)
{
    const fw::ListingConfig config = templatesListing();
    const std::unique_ptr<fw::TFormListingForm> templates = templatesRegister(ctx, owner, config);
    if (!templates)
        return 0;
    // Passed by property name, and before pickIds, which runs the register.
    templates->setProperty("DocumentTypeId", documentTypeId);
    const QList<int> ids = fw::pickIds(*templates, config, false);
    return ids.isEmpty() ? 0 : ids.constFirst();
}

bool editProceedingTemplate(fw::FrameworkContext &ctx, QWidget *owner, int id)
{
    if (id <= 0)
        return false;
    // Only a missing right is explained to the user; the other refusals below return false
    // silently.
    if (!ctx.session.CheckPriv(kRight)) {
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")),
                                             owner->window()->windowTitle(), DialogService::Warning,
                                             DialogService::Ok);
        return false;
    }
    const std::unique_ptr<fw::TFormListingForm> templates = templatesRegister(ctx, owner, templatesListing());
    if (!templates || !templates->_form_class)
        return false;
    // Declared after the register so that it is destroyed first: the window was made with a
    // pointer to the register.
    const std::unique_ptr<fw::TFormClassForm> window(templates->_form_class(templates.get()));
    if (!window)
        return false;
    if (!ctx.session.CheckPrivEdit(kRight))
        window->SetFormEditable(false);
    // The record must be loaded before SetFields and showModal; if that fails, the window is never
    // shown. The true at the end says that it was shown, not that anything was saved.
    if (!window->SetId(id, 0, kTable, TranslateText(QStringLiteral("Szablony dokumentów"))))
        return false;
    window->SetFields();
    window->showModal();
    return true;
}

} // namespace arvena::documents
