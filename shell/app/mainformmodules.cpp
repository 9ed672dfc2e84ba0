// The client's modules: the one list of them, and what the main window
// offers them (ModuleHost).
#include "shell/app/mainform.h"

#include "documents/windows/documentsmodule.h"
#include "framework/core/frameworkcontext.h"
#include "framework/datasets/datasetsmodule.h"
#include "framework/windows/formlistingform.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "proceedings/windows/proceedingsmodule.h"
#include "shell/logs/logsmodule.h"
#include "shell/positions/positionsmodule.h"
#include "shell/reports/reportdata.h"
#include "shell/reports/reportsmodule.h"
#include "shell/settings/settingsmodule.h"
#include "shell/core/translation/translation.h"
#include "shell/users/usersmodule.h"

#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

namespace arvena {

namespace {
// The modules of the client, installed in this order.
const fw::ModuleDeclare kModules[] = {
    settingsModule,
    fw::datasetsModule,
    positionsModule,
    users::usersModule,
    logs::logsModule,
    reportsModule,
    documents::documentsModule,
    proceedings::proceedingsModule,
};
} // namespace

// Passes the modules' requests on to the main window, so modules depend on the ModuleHost
// interface and not on TMainForm. It only refers to the window, which owns it through m_host.
class TMainForm::Host : public fw::ModuleHost {
public:
    explicit Host(TMainForm &main) : m(main) {}

    fw::FrameworkContext &frameworkContext() override { return m.frameworkContext(); }
    QWidget *ownerWindow() override { return &m; }
    bool debugMode() const override { return m.DebugMode(); }
    QIcon commandIcon(const QString &button) const override { return m.Ribbon->button(button)->icon(); }
    fw::TFormListingForm *dockedRegister(const QString &key) const override
    {
        // Gives null both when nothing is docked under the key and when the docked form is of
        // another kind.
        return qobject_cast<fw::TFormListingForm *>(m.MainWindows.FindForm(key));
    }
    bool closeModulesForStructureChange(const QString &warning) override
    {
        return m.closeModulesForStructureChange(warning);
    }
    void refreshRibbon() override
    {
        // The user stays on his tab.
        const QString tab = m.Ribbon->activeTabName();
        m.updateRibbon();
        if (m.Ribbon->isTabShown(tab))
            m.Ribbon->setActiveTab(tab);
    }
    void reloadSettings() override { m.LoadQueryForm(); }
    QString programFolder() const override { return m.AppPath; }
    QString languageCode() const override { return m.m_state.languageCode; }
    void prepareReport(report::Report &report) override { m.PrepareReport(report); }

private:
    TMainForm &m;
};

void TMainForm::installModules()
{
    // Created before the loop because each declaration receives a reference to it, and the menu
    // handlers use it later.
    m_host = std::make_unique<Host>(*this);
    for (const fw::ModuleDeclare declare : kModules)
        installModule(declare(*m_host));
}

// Adds one module's registers, commands, menus and pickers to the window. Registers and pickers
// installed later replace those with the same key.
void TMainForm::installModule(const fw::ModuleDeclaration &module)
{
    for (const fw::DockedRegister &r : module.registers) {
        // An exact key and a prefix with the same text count as two different entries; only a full
        // match is replaced.
        m_registers.removeIf(
            [&r](const fw::DockedRegister &d) { return d.key == r.key && d.keyPrefix == r.keyPrefix; });
        // Exact keys go to the front and prefixes to the end, because dockedDeclaration takes the
        // first entry that serves a key. An exact "modules_datasets_ext_abc" is thus found before
        // a prefix "modules_datasets_ext_".
        if (r.keyPrefix)
            m_registers.append(r);
        else
            m_registers.prepend(r);
    }
    for (const fw::ModuleCommand &command : module.commands)
        connectRibbonButton(command.button, [this, command] {
            // An empty right means the command is open to everyone. The command is captured by
            // value because the declaration is a temporary that is gone after installation.
            if (command.right.isEmpty() || CheckPrivMsg(command.right))
                command.run();
        });
    for (const fw::ModuleMenu &menu : module.menus) {
        QToolButton *button = Ribbon->button(menu.button);
        auto *popup = new QMenu(button);
        popup->setObjectName(menu.button + QStringLiteral("Menu"));
        button->setMenu(popup);
        button->setPopupMode(QToolButton::InstantPopup);
        m_menus.append(menu);
        // The menu is filled each time it is about to open, so its entries are current then.
        connect(popup, &QMenu::aboutToShow, this, [this, menu] { fillModuleMenu(menu); });
        // The popup is the context object, so the connection ends with it. The return after the
        // first match keeps one change from refreshing the ribbon several times when several
        // followed tables match.
        connect(&frameworkContext().events, &fw::RecordEvents::recordChanged, popup,
                [this, tables = menu.followedTables](const QString &table) {
                    for (const QString &followed : tables)
                        if (fw::RecordEvents::sameTable(followed, table))
                            return m_host->refreshRibbon();
                });
    }
    for (auto it = module.pickers.cbegin(); it != module.pickers.cend(); ++it)
        frameworkContext().pickerRegisters.insert(it.key(), it.value());
    // Comes last, when the commands and registers of this module are already in place.
    enableRibbonButtons();
}

// Installs a single register under an exact key. It starts from the declaration that already
// serves the key, possibly a prefix one, so settings other than the key and the two factories
// carry over.
void TMainForm::registerModule(const QString &key, ModuleFactory factory, RecordFactory formClass)
{
    fw::ModuleDeclaration module;
    fw::DockedRegister docked;
    if (const fw::DockedRegister *declared = dockedDeclaration(key))
        docked = *declared;
    docked.key = key;
    docked.keyPrefix = false;
    docked.make = std::move(factory);
    docked.formClass = std::move(formClass);
    module.registers.append(docked);
    installModule(module);
}

// The pointer leads into m_registers and holds only until the next installModule; copy the entry
// if it is needed longer. Null means that nothing serves the key.
const fw::DockedRegister *TMainForm::dockedDeclaration(const QString &key) const
{
    for (const fw::DockedRegister &r : m_registers)
        if (r.serves(key))
            return &r;
    return nullptr;
}

bool TMainForm::moduleBuilt(const QString &key) const
{
    const fw::DockedRegister *declared = dockedDeclaration(key);
    // A register can be declared without a factory; it then counts as not built.
    return declared && declared->make;
}

bool TMainForm::closeModulesForStructureChange(const QString &warning)
{
    DialogService::instance().messageBox(
        warning + QLatin1Char(' ')
            + TranslateText(QStringLiteral(
                "Przed przystąpieniem do tej czynności powinno się wykonać kopię zapasową danych programu."))
            + QStringLiteral("\r\n\r\n")
            + TranslateText(
                QStringLiteral("Należy także upewnić się, że żaden użytkownik nie korzysta w tym czasie z programu.")),
        windowTitle(), DialogService::Warning, DialogService::Ok);
    suspendPainting();
    const auto resume = qScopeGuard([this] { resumePainting(); });
    const bool closed = MainWindows.CloseAll();
    freeClosedPages(); // a page whose window refused to close stays
    return closed;
}

void TMainForm::PrepareReport(report::Report &report)
{
    RegisterReportFunctions(report);
    // Created with the first report and reused for later ones. The report gets a bare pointer
    // while the window keeps the ownership.
    if (!m_userInfo)
        m_userInfo = std::make_shared<UserInfoDataSet>(m_session);
    report.addDataSet(m_userInfo.get());
}

} // namespace arvena
