/*
 * Builds the tray monitor and runs its event loop. After the single-instance lock come the
 * language, the dialog service, the window and tray, and then MonitorMain, which gets them
 * together with the database and the import runner. The tray's signals go to MonitorMain, and its
 * quitRequested ends the loop after a delay. The objects are locals of runMonitor that refer to
 * one another, so their order of declaration is also their order of lifetime.
 */
#include "monitor/app/monitorapp.h"

#include "monitor/app/monitortray.h"
#include "monitor/app/monitorwindow.h"
#include "monitor/core/monitortexts.h"
#include "monitor/core/scanimport.h"
#include "platform/system/deployment.h"
#include "shell/core/services/keyprofiles.h"
#include "platform/system/namedlock.h"
#include "platform/system/programlocks.h"
#include "platform/widgets/widgetdialogservice.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/translation/translation.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

namespace arvena::monitor {

namespace {

// Returns empty text on success, otherwise the system's error text. The started program runs on
// when the monitor ends.
QString startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return {};
    return process.errorString();
}

} // namespace

int runMonitor(int argc, char **argv)
{
    privateRuntimeBase();
    // One monitor per desktop user: a second one ends at once, silently.
    NamedLock monitorMutex{QLatin1String(MonitorMutexName)};
    // A lock that cannot be created ends the program the same way. This comes before QApplication,
    // so a second start sets up no user interface.
    if (!monitorMutex.create() || monitorMutex.alreadyExisted())
        return 0;

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ArvenaMonitor"));
    // Closing the window must not end a program that lives in the tray; quitting goes through
    // MonitorMain.
    app.setQuitOnLastWindowClosed(false);
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString language = ReadLanguage(appDir + QStringLiteral("lang.ini"));
    // Polish needs no file; for example, "de" loads monitor_de.lni from the program's folder.
    if (language != QLatin1String("pl"))
        LoadLanguageFile(appDir + QStringLiteral("monitor_") + language + QStringLiteral(".lni"));
    // installTranslator takes no ownership, so this object has to live as long as the event loop
    // runs.
    QTranslator qtTexts;
    if (language != QLatin1String("en")) {
        SetPolishCxTexts();
        if (qtTexts.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtTexts);
    }
    WidgetDialogService dialogs(TranslateKnown);
    DialogService::install(&dialogs);

    TMainForm window;
    MonitorTray tray;
    // monitor.ini lies in the client's configuration folder, named after the client.
    const QString identityFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                       .filePath(QStringLiteral("Vantorel Arvena"));
    // The last member gives a random number from 0 to n - 1.
    MonitorEnvironment env{appDir, QCoreApplication::applicationFilePath(), identityFolder, {}, GetComputerNameUpper(),
                           [](int n) { return int(QRandomGenerator::global()->bounded(n)); }};
    PgMonitorDatabase database(GetComputerNameUpper());
    ScanImport::Context importContext;
    importContext.importIni = appDir + QStringLiteral("import.ini");
    importContext.computerNameUpper = GetComputerNameUpper();
    importContext.dataKey = KeyProfiles::fromConfigFile(appDir + QStringLiteral("config.ini")).GetBinaryDataPassword(0);
    importContext.ocrService = QUrl(OcrServiceUrl());
    importContext.defaultOcrApiKey = DefaultOcrApiKey();
    std::unique_ptr<ScanImport> scanImport;
    // Reads scanImport only when an import runs. The pointer is still empty here, so no import may
    // start before it is filled below.
    ThreadImportRunner importThread([&scanImport] { scanImport->Run(); });
    MonitorMain main(env, {database, tray, window, startDetached, &importThread});
    // The import thread connects with the settings the window read last and
    // the watched user's token, read anew for each run.
    importContext.openConnection = [&main, identityFolder](QSqlDatabase &db) {
        OpenMonitorConnection(db, main.currentDatabaseConfig(), WatchedIdentity(identityFolder).token,
                              GetComputerNameUpper());
    };
    // Made last to close a circle: the import needs openConnection, which needs main, which needs
    // the runner. The context must be complete at this point.
    scanImport = std::make_unique<ScanImport>(importContext);
    window.attach(&main);
    QObject::connect(&tray, &MonitorTray::showRequested, &main, &MonitorMain::ShowWindowRequest);
    QObject::connect(&tray, &MonitorTray::quitRequested, &main, &MonitorMain::Quit);
    // The goodbye balloon stays two seconds before the program ends.
    QObject::connect(&main, &MonitorMain::quitRequested, &app,
                     [] { QTimer::singleShot(2000, qApp, &QCoreApplication::quit); });
    tray.icon().show();
    // Runs after the signals are connected, so that a signal raised during the start already finds
    // its receiver.
    main.FormCreate();
    const int rc = app.exec();
    // The service is a local object, so it is withdrawn before it is destroyed.
    DialogService::install(nullptr);
    FreeLanguageFile();
    return rc;
}

} // namespace arvena::monitor
