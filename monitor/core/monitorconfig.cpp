/*
 * Reads the monitor's settings from ini files and works out which program opens a proceeding. The
 * import and language readers answer with defaults when their file is missing or reading throws a
 * std::exception, whereas an exception from reading the main configuration goes on to the caller.
 */
#include "monitor/core/monitorconfig.h"

#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"
#include "storage/ini/meminifile.h"

#include <QDir>
#include <QFileInfo>

namespace arvena::monitor {

int RandomInterval(const RandomSource &random)
{
    // In milliseconds: a draw of 0 gives 1200000, or 20 minutes, and a draw of 10 gives 1800000,
    // or 30 minutes.
    return 1200000 + random(11) * 60000;
}

MonitorConfig ReadMonitorConfig(const TMemIniFile &config, const QString &computerNameUpper,
                                const RandomSource &random)
{
    MonitorConfig result;
    result.database = readDatabaseConfig(config, computerNameUpper);
    result.interval = config.ReadInteger(QStringLiteral("Monitor"), QStringLiteral("Interval"), DefaultInterval);
    // A missing entry has already become DefaultInterval, so only a 0 that was read leads to a
    // draw.
    if (result.interval == 0)
        result.interval = RandomInterval(random);
    result.fileTransferInterval = config.ReadInteger(QStringLiteral("System"), QStringLiteral("FileTransferInterval"),
                                                     DefaultFileTransferInterval);
    result.hostedEdition = !config.ReadString(QStringLiteral("Cloud"), QStringLiteral("Login"), {}).isEmpty();
    return result;
}

MonitorConfig ReadMonitorConfigFile(const QString &appDir, const QString &computerNameUpper,
                                    const RandomSource &random)
{
    // The file name is appended as it is, so appDir must end with a separator.
    const TEncryptedIniFile config(appDir + QStringLiteral("config.ini"), TranslatePChar);
    return ReadMonitorConfig(config, computerNameUpper, random);
}

ImportSwitch ReadImportSwitch(const QString &importIniPath)
{
    if (!QFileInfo::exists(importIniPath))
        return {};
    try {
        const TMemIniFile ini(importIniPath);
        return {ini.ReadBool(QStringLiteral("Import"), QStringLiteral("Enabled"), false),
                ini.ReadInteger(QStringLiteral("Import"), QStringLiteral("Count"), 0)};
    } catch (const std::exception &) {
        return {};
    }
}

QString ReadLanguage(const QString &langIniPath)
{
    const QString polish = QStringLiteral("pl");
    // Either the plain name or the one with .dat added is enough to go on; the reader gets the
    // plain name in both cases.
    if (!QFileInfo::exists(langIniPath) && !QFileInfo::exists(langIniPath + QStringLiteral(".dat")))
        return polish;
    try {
        const TEncryptedIniFile ini(langIniPath);
        const QString language = ini.ReadString(QStringLiteral("Languages"), QStringLiteral("Default"), polish);
        return language.isEmpty() ? polish : language;
    } catch (const std::exception &) {
        return polish;
    }
}

QString ProceedingOpenerPath(const QString &ownPath, bool hostedEdition)
{
    const QFileInfo own(ownPath);
    QString name = own.fileName();
    // ArvenaMonitor.exe becomes Loader.exe or Arvena.exe, with the extension kept. A file name
    // without the word stays unchanged, so the result is then the program's own path.
    const qsizetype at = name.indexOf(QLatin1String("ArvenaMonitor"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.replace(at, qsizetype(qstrlen("ArvenaMonitor")),
                     hostedEdition ? QStringLiteral("Loader") : QStringLiteral("Arvena"));
    return own.dir().filePath(name);
}

} // namespace arvena::monitor
