#include "shell/app/mainform.h"

#include "buildconfig.h"
#include "framework/core/frameworkcontext.h"
#include "platform/db/connection.h"
#include "platform/widgets/ribbon.h"
#include "shell/dialogs/bladaplikacjiform.h"
#include "shell/dialogs/splashform.h"
#include "shell/helpers/sqlhelpers.h"
#include "shell/helpers/systemhelpers.h"
#include "shell/services/storedfiles.h"
#include "shell/services/syslogs.h"
#include "shell/translation/translation.h"

#include <QCloseEvent>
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
                            QString::number(ARVENA_VERSION_PATCH), QStringLiteral("0")});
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
    layout->addWidget(Ribbon);
    layout->addWidget(PC, 1);
    layout->addStretch(); // keeps the ribbon at the top while no module is open
    setCentralWidget(central);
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

void TMainForm::registerModule(const QString &key, ModuleFactory factory)
{
    m_modules.insert(key, std::move(factory));
    enableRibbonButtons();
}

QWidget *TMainForm::GetPCTab(const QString &key) const
{
    return PC->findChild<QWidget *>(QStringLiteral("__tb__") + key);
}

void TMainForm::OpenModule(const QString &permissionName, const QString &tableName, const QString &caption)
{
    if (m_openModuleBusy)
        return;
    if (!permissionName.isEmpty() && !CheckPrivMsg(permissionName)) {
        resumePainting(); // a sign-in suspended it for the module that is refused here
        return;
    }
    const QString key = permissionName.isEmpty() ? QStringLiteral("modules_") + tableName : permissionName;
    const ModuleFactory factory = m_modules.value(key);
    if (!factory) {
        resumePainting(); // the register of this module is not part of the program yet
        return;
    }
    m_openModuleBusy = true;
    suspendPainting();
    auto finish = qScopeGuard([this] {
        resumePainting();
        m_openModuleBusy = false;
        PC->setVisible(IsUserLogged() && PC->count() > 0);
    });
    QWidget *page = GetPCTab(key);
    if (!page) {
        page = new QWidget;
        page->setObjectName(QStringLiteral("__tb__") + key);
        new QVBoxLayout(page);
        PC->addTab(page, QString());
    }
    if (QWidget *existing = MainWindows.FindForm(key)) {
        MainWindows.setActiveForm(existing);
    } else {
        QWidget *form = factory(page);
        if (!caption.trimmed().isEmpty())
            form->setWindowTitle(caption);
        page->layout()->addWidget(form);
        PC->setTabText(PC->indexOf(page), form->windowTitle());
        MainWindows.add(key, form);
        form->show();
    }
    PC->setCurrentWidget(page);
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
