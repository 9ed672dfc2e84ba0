/*
 * Offers four report commands. A click on one builds a fresh ReportSettingsContext from the module
 * host, hands it to a settings form and blocks until that form closes. The form gets only this
 * context and reaches the document register, the category picker, error display and report
 * preparation through its callbacks. Those callbacks hold references to the host and its framework
 * context, so both must outlive the commands.
 */
#include "shell/reports/reportsmodule.h"

#include "framework/windows/registerruns.h"
#include "framework/windows/treeformlistingform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/reports/reportsettingsform.h"
#include "shell/core/services/localsettings.h"

#include <QSqlQuery>

#include <algorithm>

namespace arvena {

namespace {

// A report settings window has no owner and lives for one modal run.
template <class Form>
void showReportSettings(ReportSettingsContext context)
{
    Form form(std::move(context));
    DialogService::instance().execModal(&form, [&form] { return form.exec(); });
}

std::optional<int> pickDocumentCategory(fw::FrameworkContext &ctx, QWidget *parent)
{
    fw::TTreeFormListingForm form(ctx, parent);
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("kategorie_dokumentow"), QStringLiteral("ustawienia_kategorie_dokumentow"),
                      QStringLiteral("Kategorie dokumentów"));
    fw::ModalLook look;
    look.hideTabs = false;
    const QList<int> ids = fw::pickIds(form, config, false, look);
    // An empty pick gives no category; of several picked ids the first is used.
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

// The document selected in the docked document register when it qualifies: a
// plain document, or a finished or cancelled proceeding.
std::optional<int> selectedDocument(fw::ModuleHost &host)
{
    const fw::TFormListingForm *documents = host.dockedRegister(QStringLiteral("moduly_dokumenty"));
    // A missing register, an empty one and an id of 0 or less all count as no selection.
    if (!documents || documents->GetRecordsCount() == 0 || documents->GetSelectedID() <= 0)
        return std::nullopt;
    const int id = documents->GetSelectedID();
    const QString field = QStringLiteral("postepowanie_status");
    QVariant status;
    const QList<fw::FieldDesc> &fields = documents->queryFields();
    // The status is read from the listing when its query has that field. Otherwise it is fetched
    // by id, and a row that no longer exists gives no document.
    if (std::any_of(fields.begin(), fields.end(), [&](const fw::FieldDesc &f) { return f.name == field; })) {
        status = documents->ViewGetField(field);
    } else {
        QSqlQuery q = db::execute(host.frameworkContext().db,
                                  QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {id},
                                  db::Access::Read);
        if (!q.next())
            return std::nullopt;
        status = q.value(0);
    }
    // A null status marks a plain document. A status of "run", for example, matches none of the
    // three tests and gives nothing.
    if (status.isNull() || status.toString() == QLatin1String("fin") || status.toString() == QLatin1String("can"))
        return id;
    return std::nullopt;
}

ReportSettingsContext settingsContext(fw::ModuleHost &host)
{
    fw::FrameworkContext &ctx = host.frameworkContext();
    ReportSettingsContext c;
    // Connection, folder, language and user are taken once, when the window is about to open. The
    // selected document is looked up at each call instead, so it follows the register.
    c.db = ctx.db;
    c.reportsFolder = LocalSettings(host.programFolder()).reportsFolder();
    c.languageCode = host.languageCode();
    c.userId = ctx.userId();
    c.showError = [&ctx](const std::exception &e) { ctx.showError(e); };
    c.prepareReport = [&host](report::Report &r) { host.prepareReport(r); };
    c.selectedDocument = [&host] { return selectedDocument(host); };
    c.pickCategory = [&ctx](QWidget *parent) { return pickDocumentCategory(ctx, parent); };
    return c;
}
} // namespace

fw::ModuleDeclaration reportsModule(fw::ModuleHost &host)
{
    fw::ModuleDeclaration module;
    module.name = QStringLiteral("reports");
    const std::pair<const char *, std::function<void()>> buttons[] = {
        {"Raport1Btn", [&host] { showReportSettings<TReportSettings1Form>(settingsContext(host)); }},
        {"Raport2Btn", [&host] { showReportSettings<TReportSettings2Form>(settingsContext(host)); }},
        {"Raport3Btn", [&host] { showReportSettings<TReportSettings3Form>(settingsContext(host)); }},
        {"Raport4Btn", [&host] { showReportSettings<TReportSettings4Form>(settingsContext(host)); }},
    };
    for (const auto &[name, open] : buttons)
        module.commands.append({QString::fromLatin1(name), QString(), open});
    return module;
}

} // namespace arvena
