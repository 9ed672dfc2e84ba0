#include "shell/app/mainform.h"

#include "buildconfig.h"
#include "framework/core/frameworkcontext.h"
#include "framework/windows/formlistingform.h"
#include "platform/db/connection.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/bladaplikacjiform.h"
#include "shell/dialogs/splashform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/translation/translation.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace arvena {

namespace {
QString versionCaption()
{
    return TranslateFormat(QStringLiteral("Wersja %s.%s.%s.%s"),
                           {QString::number(ARVENA_VERSION_MAJOR), QString::number(ARVENA_VERSION_MINOR),
                            QString::number(ARVENA_VERSION_PATCH), QString::number(ARVENA_VERSION_BUILD)});
}
} // namespace

const QEvent::Type TMainForm::ForceLogoutEvent = QEvent::Type(QEvent::User + 101);

TMainForm::TMainForm(StartupState &state, InstanceLocks &locks, const QString &appPath, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_locks(locks)
{
    // FormCreate
    setObjectName(QStringLiteral("MainForm"));
    // A second copy leaves the files the first may have open in other programs.
    if (m_state.firstInstance)
        DeleteFilesFromTempDir();
    AppPath = appPath.endsWith(QLatin1Char('/')) ? appPath : appPath + QLatin1Char('/');
    m_connection = std::make_unique<db::ScopedConnection>(QStringLiteral("MainDB"));
    MainDB = m_connection->database();
    m_session.setDatabase(MainDB);
    SetMainDB(MainDB);
    setWindowTitle(QStringLiteral("Vantorel Arvena"));
    VersionStr = versionCaption();
    AppDBVersion = db::requiredSchemaVersion();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Ribbon = new TRibbon(central);
    PC = new QTabWidget(central);
    PC->setObjectName(QStringLiteral("PC"));
    PC->tabBar()->hide(); // modules are switched from the ribbon
    PC->hide();
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) {
        if (QWidget *page = PC->widget(index))
            TabChanged(page);
    });
    layout->addWidget(Ribbon);
    layout->addWidget(PC, 1);
    layout->addStretch(); // keeps the ribbon at the top while no module is open
    setCentralWidget(central);
    SetFocusTimer = new QTimer(this);
    SetFocusTimer->setObjectName(QStringLiteral("SetFocusTimer"));
    SetFocusTimer->setInterval(100);
    connect(SetFocusTimer, &QTimer::timeout, this, &TMainForm::SetFocusTimerTimer);
    buildRibbon();
    buildStatusBar();
    buildCommands();
    connect(&m_session, &UserSession::userChanged, this, &TMainForm::showUser);
    connect(&m_session, &UserSession::userChanged, this, &TMainForm::followUser);
    connect(&m_session, &UserSession::rightsChanged, this, &TMainForm::updateRibbon);
    Ribbon->hide();
    TranslateForm(this, QString());
    resize(1024, 700);
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm()
{
    // FormDestroy
    MainWindows.CloseAll();
    delete m_splash;
    if (MainDB.isOpen())
        MainDB.close();
    // Every handle goes before the connection itself is removed.
    ResetMainDB();
    MainDB = QSqlDatabase();
    m_session.setDatabase(QSqlDatabase());
    m_frameworkContext.reset(); // holds a handle of the connection too
    m_connection.reset();
    if (m_state.firstInstance)
        DeleteFilesFromTempDir();
}

QString TMainForm::computerName() const
{
    return GetComputerNameUpper();
}

void TMainForm::customEvent(QEvent *event)
{
    if (event->type() == ForceLogoutEvent) {
        ForceLogout();
        return;
    }
    QMainWindow::customEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery always allows closing; FormClose signs out without a new sign-in.
    suspendPainting();
    Ribbon->hide();
    try {
        LogoutBtnClick(false);
    } catch (const std::exception &e) {
        AppException(e);
    }
    // A record window's modal run is still on the stack: the sign-out follows
    // once it has returned, and the window closes after that.
    if (frameworkContext().modalDepth > 0) {
        event->ignore();
        QTimer::singleShot(100, this, &QWidget::close);
        return;
    }
    event->accept();
}

// ---- Errors ----------------------------------------------------------------

void TMainForm::AppException(const std::exception &e)
{
    resumePainting();
    TBladAplikacjiForm dialog(this);
    dialog.SetException(e);
    dialog.showModal();
}

SysLogWriter TMainForm::sysLog() const
{
    return SysLogWriter(m_session);
}

// ---- Module windows ----------------------------------------------------------

QWidget *TMainForm::GetPCTab(const QString &key) const
{
    return PC->findChild<QWidget *>(QStringLiteral("__tb__") + key);
}

void TMainForm::OpenModule(const QString &permissionName, const QString &tableName, const QString &caption)
{
    // A module opening while another is half done (an error dialog's or a
    // sign-in's event loop) would dock a second window in the same page.
    if (m_openModuleBusy)
        return;
    if (!permissionName.isEmpty() && !CheckPrivMsg(permissionName)) {
        resumePainting(); // a sign-in suspended it for the module that is refused here
        return;
    }
    const QString key = permissionName.isEmpty() ? QStringLiteral("modules_") + tableName : permissionName;
    const fw::DockedRegister *declared = dockedDeclaration(key);
    if (!declared || !declared->make) {
        resumePainting(); // the register of this module is not part of the program yet
        return;
    }
    m_openModuleBusy = true;
    suspendPainting();
    auto finish = qScopeGuard([this] {
        freeClosedPages(); // the page of a window that failed to open
        resumePainting();
        m_openModuleBusy = false;
        PC->setVisible(IsUserLogged() && PC->count() > 0);
        SetFocusTimer->start();
    });
    QWidget *page = GetPCTab(key);
    if (!page) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("__tb__") + key);
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        PC->addTab(page, QString());
    }
    const fw::DockedRegister module = *declared; // the factory may install modules meanwhile
    if (!MainWindows.OpenForm(key, page, module.make)) {
        PC->setCurrentWidget(page);
        return;
    }
    QWidget *form = MainWindows.ActiveForm();
    if (!caption.trimmed().isEmpty())
        form->setWindowTitle(caption);
    if (auto *listing = qobject_cast<fw::TFormListingForm *>(form)) {
        setUpRegister(listing, key, tableName, module);
        // Its first search runs from the activation request once the page shows.
        listing->PreActivate = false;
        listing->RefreshButton->show();
        if (!caption.trimmed().isEmpty() && listing->TC->count() > 0)
            listing->TC->setTabText(0, caption);
    }
    form->show();
    PC->setTabText(PC->indexOf(page), form->windowTitle());
    if (PC->currentWidget() == page)
        TabChanged(page); // the first page is current before its window exists
    else
        PC->setCurrentWidget(page);
}

void TMainForm::setUpRegister(fw::TFormListingForm *form, const QString &key, const QString &table,
                              const fw::DockedRegister &module)
{
    fw::ListingConfig config;
    config.PermissionName = module.right.isEmpty() ? key : module.right;
    if (module.permissionFilter)
        config.PermissionFilter = module.permissionFilter(frameworkContext(), table);
    config.GridViewName = key;
    config.TableName = table;
    config.MultiSelect = module.multiSelect;
    config.FormClass = module.formClass;
    form->SetListing(config);
    form->followTables(module.followedTables);
}

QWidget *TMainForm::GetActiveForm() const
{
    QWidget *page = PC->currentWidget();
    if (!page)
        return nullptr;
    for (const auto &item : MainWindows.items())
        if (item.Form && item.Form->parentWidget() == page)
            return item.Form;
    return nullptr;
}

bool TMainForm::IsActiveForm() const
{
    return PC->currentWidget() != nullptr;
}

void TMainForm::TabChanged(QWidget *page)
{
    for (const auto &item : MainWindows.items()) {
        if (item.Form && item.Form->parentWidget() == page) {
            if (auto *listing = qobject_cast<fw::TFormListingForm *>(item.Form))
                listing->SendActivationRequest();
            return;
        }
    }
}

void TMainForm::PCCanClose()
{
    QWidget *form = GetActiveForm();
    if (!form)
        return;
    MainWindows.CloseForm(*form->metaObject(), MainWindows.keyOf(form));
    freeClosedPages();
    if (QWidget *next = MainWindows.ActiveForm())
        PC->setCurrentWidget(next->parentWidget());
}

void TMainForm::freeClosedPages()
{
    for (int i = PC->count() - 1; i >= 0; --i) {
        QWidget *page = PC->widget(i);
        const QString key = page->objectName().mid(6);
        if (!MainWindows.FindForm(key)) {
            PC->removeTab(i);
            delete page;
        }
    }
    // No module left: the workspace shows no empty page frame.
    PC->setVisible(PC->count() > 0);
}

fw::TFormListingForm *TMainForm::GetFormListing(QWidget *FormPnt) const
{
    return qobject_cast<fw::TFormListingForm *>(FormPnt);
}

void TMainForm::RefreshQueryForm(QWidget *FormPnt)
{
    if (fw::TFormListingForm *form = GetFormListing(FormPnt))
        form->LocalQueryRefresh();
}

void TMainForm::SetFocusTimerTimer()
{
    SetFocusTimer->stop();
    QWidget *form = MainWindows.ActiveForm();
    if (!form)
        centralWidget()->setFocus();
    else if (fw::TFormListingForm *listing = GetFormListing(form))
        listing->szText->setFocus();
}

void TMainForm::suspendPainting()
{
    setUpdatesEnabled(false);
}

void TMainForm::resumePainting()
{
    setUpdatesEnabled(true);
}

} // namespace arvena
