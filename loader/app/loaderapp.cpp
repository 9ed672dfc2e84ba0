#include "loader/app/loaderapp.h"

#include "loader/configurator/loadermainform.h"
#include "loader/core/accountclient.h"
#include "loader/core/platformservices.h"
#include "loader/core/updateclient.h"
#include "platform/system/namedlock.h"
#include "platform/widgets/widgetdialogservice.h"
#include "platform/widgets/windowplacement.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace arvena::loader {

int runLoader(int argc, char **argv)
{
    privateRuntimeBase(); // before Qt looks for the runtime folder and warns that there is none
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Loader"));
    // The loader speaks Polish only, Qt's own buttons included.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    WidgetDialogService dialogs;
    DialogService::install(&dialogs);
    DialogPlacement placement;
    app.installEventFilter(&placement);

    const LoaderEndpoints endpoints = LoaderEndpoints::deployment();
    SystemClock clock;
    DetachedProcessLauncher launcher;
    AccountClient account(endpoints.accountService);
    UpdateClient updates(endpoints.updateServer, clock);
    LoaderMain state;
    // The own file's name as started: the second name may be a link to Loader.
    const QString ownPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    const StartupDecision decision = RunStartup(state, ownPath, app.arguments().mid(1), {account, updates, launcher});
    int rc = 0;
    if (decision == StartupDecision::OpenConfigurator) {
        state.ApplicationTitle = ConfiguratorTitle();
        TLoaderMainForm form(state, {account, updates, launcher, clock, endpoints, QDir::tempPath()});
        form.show();
        rc = app.exec();
    }
    DialogService::install(nullptr);
    return rc;
}

} // namespace arvena::loader
