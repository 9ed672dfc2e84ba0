/*
 * Connects four report buttons to their settings windows and supplies reports with functions and
 * user data. A click gathers a new ReportSettingsContext, moves it into a form on the stack and
 * runs that form modally. The context carries callbacks into the main window, PrepareReport among
 * them, so the forms need not know TMainForm.
 */
#include "shell/app/mainform.h"

#include "platform/report/reportmodel.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/reports/reportdata.h"
#include "shell/reports/reportsettingsform.h"
#include "shell/services/localsettings.h"

#include <QToolButton>

#include <utility>

namespace arvena {

namespace {

// A report settings window has no owner and lives for one modal run.
template <class Form>
void showReportSettings(ReportSettingsContext context)
{
    Form form(std::move(context));
    DialogService::instance().execModal(&form, [&form] { return form.exec(); });
}

} // namespace

void TMainForm::PrepareReport(report::Report &report)
{
    RegisterReportFunctions(report);
    // Created once and shared by later reports. The report receives a bare pointer while
    // m_userInfo keeps the object alive.
    if (!m_userInfo)
        m_userInfo = std::make_shared<UserInfoDataSet>(m_session);
    report.addDataSet(m_userInfo.get());
}

void TMainForm::connectReports()
{
    // Runs at the click, so the connection, user and language are those of that moment. The button
    // handlers hold copies of this lambda, since the local one is gone by then.
    const auto context = [this] {
        ReportSettingsContext c;
        c.db = MainDB;
        c.reportsFolder = localSettings().reportsFolder();
        c.languageCode = m_state.languageCode;
        c.userId = UserID();
        c.showError = [this](const std::exception &e) { AppException(e); };
        c.prepareReport = [this](report::Report &r) { PrepareReport(r); };
        c.selectedDocument = [this] { return selectedDocument(); };
        c.pickCategory = [this](QWidget *parent) { return pickDocumentCategory(parent); };
        return c;
    };
    const std::pair<const char *, std::function<void()>> buttons[] = {
        {"Raport1Btn", [context] { showReportSettings<TReportSettings1Form>(context()); }},
        {"Raport2Btn", [context] { showReportSettings<TReportSettings2Form>(context()); }},
        {"Raport3Btn", [context] { showReportSettings<TReportSettings3Form>(context()); }},
        {"Raport4Btn", [context] { showReportSettings<TReportSettings4Form>(context()); }},
    };
    for (const auto &[name, open] : buttons)
        connectRibbonButton(QString::fromLatin1(name), open);
}

} // namespace arvena
