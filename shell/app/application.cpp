/*
 * Starts the client, runs its main window and takes the shared services down again. runClient
 * settles the language before the main window exists, because formats, control texts and
 * translations depend on it, then reads the configuration, connects to the database and enters the
 * event loop. Exceptions thrown while an event is handled end up in ArvenaApplication::notify,
 * which passes them to the main window for as long as that window lives.
 */
#include "shell/app/application.h"

#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/namedlock.h"
#include "platform/widgets/baselayoutform.h"
#include "platform/widgets/widgetdialogservice.h"
#include "platform/widgets/windowplacement.h"
#include "shell/app/mainform.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/services/instancelocks.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <QLibraryInfo>

namespace arvena {

ArvenaApplication::ArvenaApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// Qt does not support exceptions passing through its event loop, so they are stopped here. The
// event is then reported as not handled; with no handler set the exception is dropped.
bool ArvenaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        if (m_handler)
            m_handler(e);
    }
    return false;
}

namespace {
// lang.ini [Languages] Default; any error keeps "pl". The code names files and
// columns, so only letters, digits and "_" are taken.
QString readLanguageCode(const QString &appPath)
{
    try {
        TEncryptedIniFile lang(appPath + QStringLiteral("lang.ini"), TranslatePChar);
        const QString code =
            lang.ReadString(QStringLiteral("Languages"), QStringLiteral("Default"), QStringLiteral("pl"));
        // The code becomes part of a file name, as in "en" and "en.lni", so one that fails this
        // check is replaced by "pl".
        if (db::isSafeIdentifier(code))
            return code;
    } catch (const std::exception &) {
    }
    return QStringLiteral("pl");
}
} // namespace

bool installQtTranslation(QTranslator &translator, const QString &languageCode)
{
    // Qt's built-in texts are English already. Any other language code gets the Polish texts, and
    // the translator must outlive their use, which is why the caller owns it.
    if (languageCode == QLatin1String("en"))
        return false;
    return translator.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
           && QCoreApplication::installTranslator(&translator);
}

int runClient(int argc, char **argv)
{
    privateRuntimeBase(); // before Qt looks for the runtime folder and warns that there is none
    ArvenaApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vantorel Arvena"));
    WidgetDialogService dialogs(TranslateKnown);
    DialogService::install(&dialogs);
    DialogPlacement placement;
    app.installEventFilter(&placement);
    TBaseLayoutForm::setFormTranslator([](QWidget *w, const QString &section) { TranslateForm(w, section); });
    const QString appPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    StartupState state;
    state.arguments = app.arguments().mid(1);
    state.languageCode = readLanguageCode(appPath);
    SetInterfaceLanguageFormats(state.languageCode);
    QTranslator qtTexts;
    installQtTranslation(qtTexts, state.languageCode);
    // "pl" gets the control texts but no language file, "en" the file but not the control texts,
    // and any other code gets both.
    if (state.languageCode != QLatin1String("en"))
        SetResourcesStrings(); // our controls' own texts: Polish for every language but English
    if (state.languageCode != QLatin1String("pl"))
        LoadLanguageFile(appPath + state.languageCode + QStringLiteral(".lni"));
    state.languageName = TranslateText(state.languageCode != QLatin1String("pl") ? QStringLiteral("Język angielski")
                                                                                 : QStringLiteral("Język polski"));
    InstanceLocks locks;
    state.firstInstance = locks.createInstanceMutex();

    int rc = 0;
    {
        TMainForm mainForm(state, locks, appPath);
        app.setExceptionHandler([&mainForm](const std::exception &e) { mainForm.AppException(e); });
        // An unreadable configuration ends the program with exit code 1 before any window is shown
        // or the database is contacted.
        if (!mainForm.readConfig()) {
            rc = 1;
        } else {
            mainForm.showSplash();
            mainForm.SetUserID(0);
            mainForm.DBConnect();
            mainForm.TranslateUserRights();
            mainForm.show();
            rc = app.exec();
        }
        // The handler refers to mainForm, which is destroyed at the end of this block, so it has
        // to go first. The block also ends the window before the language file and the dialog
        // service it may use are released.
        app.setExceptionHandler(nullptr);
    }
    FreeLanguageFile();
    DialogService::install(nullptr);
    return rc;
}

} // namespace arvena
