/*
 * Reads the installation's local.ini on demand and builds the paths of the resources beside the
 * program. Nothing is cached: each setting is read from the file again when asked for. An
 * unreadable file counts as a missing value, so callers handle empty texts rather than exceptions.
 * The what's-new state is the one thing written, and it goes to the user's own file.
 */
#include "shell/core/services/localsettings.h"

#include "buildconfig.h"
#include "platform/db/connection.h"
#include "storage/ini/meminifile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace arvena {

LocalSettings::LocalSettings(QString appPath) : m_appPath(std::move(appPath)) {}

bool LocalSettings::takeWhatsNew() const
{
    try {
        // The installer's switch is tested first, so nothing is created in the user's folder while
        // it is off.
        if (!TMemIniFile(fileName()).ReadBool(QStringLiteral("whatsnew"), QStringLiteral("show"), false))
            return false;
        const QString user = userFileName();
        if (!QDir().mkpath(QFileInfo(user).path()))
            return false;
        TMemIniFile state(user);
        const QString version = QStringLiteral(ARVENA_VERSION);
        // Only the last version shown is kept, so any different version, even an older one, shows
        // the page again.
        if (state.ReadString(QStringLiteral("whatsnew"), QStringLiteral("shown"), QString()) == version)
            return false;
        state.WriteString(QStringLiteral("whatsnew"), QStringLiteral("shown"), version);
        // Must succeed before true is returned; an exception here leads to false and the page
        // stays hidden.
        state.UpdateFile();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString LocalSettings::userFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Vantorel/Arvena/local.ini");
}

QString LocalSettings::read(const char *section, const char *key) const
{
    try {
        return TMemIniFile(fileName())
            .ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QString())
            .trimmed();
    } catch (const std::exception &) {
        return {};
    }
}

QString LocalSettings::webSite() const
{
    return read("support", "WebSite");
}

QString LocalSettings::salesEmail() const
{
    return read("support", "SalesEmail");
}

QString LocalSettings::supportEmail() const
{
    return read("support", "SupportEmail");
}

QString LocalSettings::supportSetting(const QString &key) const
{
    // The temporary Latin-1 buffer lives until the call returns, which is as long as read needs
    // the pointer.
    return read("support", key.toLatin1().constData());
}

QString LocalSettings::remoteSupportProgram() const
{
    QString path = read("support", "RemoteSupport");
    if (path.isEmpty())
        path = m_appPath + QStringLiteral("RemoteSupport");
    // A relative setting is resolved against the program folder, not the current directory; an
    // absolute one is kept.
    const QFileInfo given(QDir(m_appPath).absoluteFilePath(path));
    // Follows symbolic links to the real file. The result is empty when the target is missing, and
    // the next test rejects it.
    const QFileInfo program(given.canonicalFilePath());
    if (!program.exists() || !program.isFile() || !program.isExecutable())
        return {};
    // Whoever may change the file or put another one in its place could run
    // anything through this button: the user must be able to do neither.
    for (const QFileInfo &part : {program, QFileInfo(program.absolutePath()), QFileInfo(given.absolutePath())})
        if (part.isWritable() || part.ownerId() == getuid())
            return {};
    // Returns the path as configured, with links unresolved.
    return given.absoluteFilePath();
}

QString LocalSettings::reportsFolder() const
{
    return m_appPath + QStringLiteral("Reports");
}

QString LocalSettings::helpFolder(const QString &languageCode) const
{
    // An unusable code falls back to Polish here, whereas manualFile returns nothing for it.
    const QString code = db::isSafeIdentifier(languageCode) ? languageCode : QStringLiteral("pl");
    return QDir(m_appPath).absoluteFilePath(QStringLiteral("help/") + code) + QLatin1Char('/');
}

QString LocalSettings::manualFile(const QString &languageCode) const
{
    if (!db::isSafeIdentifier(languageCode))
        return {};
    const QString path = m_appPath + QStringLiteral("help_%1.pdf").arg(languageCode);
    // The file is looked up at each call, so a manual added later is found without a restart.
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace arvena
