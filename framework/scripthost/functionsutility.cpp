// Utility functions of scripts: texts, dates, files and folders of the
// workstation, the client's command line and its message queue.
#include "framework/scripthost/functions.h"

#include "platform/script/convert.h"
#include "platform/script/formatting.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/systemhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>

namespace arvena::scripthost {

namespace {

using script::Value;

const QString kTempSubFolder = QStringLiteral("Vantorel/Arvena");
const QString kCacheSubFolder = QStringLiteral("Vantorel/Arvena/Cache");

QString newGuid()
{
    // The Id128 form has 32 hexadecimal digits without braces or hyphens, so it can serve directly
    // as a file name.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// Both separators count: scripts were written with Windows paths.
qsizetype nameStart(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so a bare name starts at 0. In "C:\a/b.txt"
    // the separators stand at 2 and 4, and the name starts at 5.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

Value stringReplace(HostCall &c)
{
    const QString old = c.text(1);
    QString s = c.text(0);
    // QString::replace with an empty search text would insert the new text between all the
    // characters, so that case returns the source unchanged.
    return old.isEmpty() ? Value(s) : Value(s.replace(old, c.text(2), Qt::CaseSensitive));
}

// Takes the date from the database server, so a wrong clock on the workstation does not matter.
Value getDate(HostCall &c)
{
    return Value::fromQVariant(QVariant(GetServerDate(c.host.db())));
}

Value getDateTime(HostCall &c)
{
    // Also asked of the server, so that it agrees with getDate; "localtimestamp" follows the time
    // zone of the database session.
    const QVariant now = GetSQLValue(SqlCommand("select localtimestamp"), varDate, true, c.host.db());
    return now.isNull() ? Value::null() : Value::fromQVariant(now);
}

// The part is 0 for the year, 1 for the month and anything else for the day. The argument is
// converted to a date first, so scripts need not pass one exactly.
Value datePart(HostCall &c, int part)
{
    int y = 0, m = 0, d = 0;
    script::fmt::decodeDate(script::toDateTime(c.value(0)), y, m, d);
    return Value(part == 0 ? y : part == 1 ? m : d);
}
Value getYear(HostCall &c)
{
    return datePart(c, 0);
}
Value getMonth(HostCall &c)
{
    return datePart(c, 1);
}
Value getDay(HostCall &c)
{
    return datePart(c, 2);
}

// A file of the workstation opens from a private copy, never a program; any
// other name only as a web or e-mail address. True only when the desktop
// took it.
Value shellExecute(HostCall &c)
{
    const QString name = c.trimmed(0);
    if (name.isEmpty())
        return Value(false);
    // An existing path is tried first and settles the call: if it cannot be opened, it is not
    // tried as an address.
    if (QFileInfo::exists(name))
        return Value(ShellOpenFile(name));
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl url(name, QUrl::StrictMode);
    return Value(isSafeHyperlink(url) && DialogService::instance().openUrl(url));
}

Value fileExists(HostCall &c)
{
    const QString name = c.trimmed(0);
    // A folder of that name gives False, unlike in shellExecute, which tests only for existence.
    return Value(!name.isEmpty() && QFileInfo(name).isFile());
}

// True only when the file was really removed; a missing file or a blank name gives False.
Value deleteFile(HostCall &c)
{
    const QString name = c.trimmed(0);
    return Value(!name.isEmpty() && QFile::remove(name));
}

Value extractFileName(HostCall &c)
{
    const QString path = c.trimmed(0);
    // A path that ends in a separator has an empty name.
    return Value(path.mid(nameStart(path)));
}

Value extractFileExt(HostCall &c)
{
    const QString path = c.trimmed(0);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot counts only inside the name. In "C:\a.b\file" it stands at 4 but the name starts at
    // 7, so there is no extension. Without a dot the position is -1, which also fails the test.
    // The result keeps its dot, as in ".txt".
    return Value(dot >= nameStart(path) ? path.mid(dot) : QString());
}

Value paramStr(HostCall &c)
{
    // Index 0 is the program itself. An index out of range, negative ones included, gives an empty
    // text.
    return Value(QCoreApplication::arguments().value(qsizetype(c.integer(0))));
}

Value paramCount(HostCall &)
{
    // The program's own name is not counted, so the valid indexes of ParamStr run from 0 up to
    // this number.
    return Value(int(QCoreApplication::arguments().size()) - 1);
}

// The extension as scripts give it, with or without its dot.
QString extensionOf(const QString &ext)
{
    QString bare = ext.trimmed();
    // Removes every dot, not just a leading one: "txt" and ".txt" both become ".txt", and "tar.gz"
    // becomes ".targz".
    bare.remove(QLatin1Char('.'));
    return bare.isEmpty() ? QString() : QLatin1Char('.') + bare;
}

// What is given decides the result. With an extension alone, the file gets a new GUID as its name;
// with neither, the helper is called with an empty name, as it is below for the folder part.
Value getTempFilePath(HostCall &c)
{
    const QString name = c.trimmed(0), ext = extensionOf(c.text(1));
    if (name.isEmpty())
        return Value(GetTempFileNameUnique(ext.isEmpty() ? QString() : newGuid() + ext, kTempSubFolder));
    // Only the last part of the name is kept, so a full path given by the script lands in the
    // temporary folder under its own file name.
    if (ext.isEmpty())
        return Value(GetTempFileNameUnique(QString(), kTempSubFolder) + name.mid(nameStart(name)));
    return Value(GetTempFileNameUnique(name + ext, kTempSubFolder));
}

// Handles the same four cases as getTempFilePath, but in the cache folder and through
// GetLocalFileName.
Value getCacheFilePath(HostCall &c)
{
    const QString name = c.trimmed(0), ext = extensionOf(c.text(1));
    if (name.isEmpty())
        return Value(GetLocalFileName(ext.isEmpty() ? QString() : newGuid() + ext, false, kCacheSubFolder));
    if (ext.isEmpty())
        return Value(GetLocalFileName(QString(), false, kCacheSubFolder) + name.mid(nameStart(name)));
    return Value(GetLocalFileName(name + ext, true, kCacheSubFolder));
}

Value getFileSize(HostCall &c)
{
    // The script function returns a 32-bit Integer, so larger sizes are capped: a file of
    // 3,221,225,472 bytes reports 2,147,483,647.
    return Value(std::min(GetFileSize64(c.trimmed(0)), qint64(INT32_MAX)));
}

Value isFileUsed(HostCall &c)
{
    return Value(IsFileLocked(c.trimmed(0)));
}

Value forceDirectories(HostCall &c)
{
    const QString dir = c.trimmed(0);
    // Creates missing parent folders too, and a folder that already exists counts as success.
    return Value(!dir.isEmpty() && QDir().mkpath(dir));
}

Value getGuid(HostCall &)
{
    return Value(newGuid());
}

Value processSystemMessages(HostCall &)
{
    // Waiting events are handled before this returns, so window handlers can run, and change what
    // the script works on, in the middle of a run.
    QCoreApplication::processEvents();
    return {};
}

// Qt offers no way to drop one waiting event unhandled; dropping events the
// client still needs would be worse than keeping one, so nothing is dropped.
Value clearSystemMessages(HostCall &)
{
    return {};
}

// Never past the run's time limit: the run ends when it returns.
Value sleep(HostCall &c)
{
    qint64 ms = c.integer(0);
    // Only a limit of zero or more caps the wait; a negative one leaves it as asked. Asking for
    // 5000 with 1200 left sleeps 1200 milliseconds.
    if (const qint64 left = c.engine.remainingTime(); left >= 0)
        ms = std::min(ms, left);
    // A negative wait would turn into a huge one in the unsigned conversion. The sleep blocks this
    // thread, so its events wait until it ends.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    return {};
}

const HostFunction kFunctions[] = {
    {"function StringReplace(ASource, AOldPatern, ANewPatern: String): String", stringReplace},
    {"function GetDate: TDateTime", getDate},
    {"function GetDateTime: TDateTime", getDateTime},
    {"function GetYear(ADate: TDateTime): Integer", getYear},
    {"function GetMonth(ADate: TDateTime): Integer", getMonth},
    {"function GetDay(ADate: TDateTime): Integer", getDay},
    {"function ShellExecute(AFileName: String): Boolean", shellExecute},
    {"function FileExists(AFileName: String): Boolean", fileExists},
    {"function DeleteFile(AFileName: String): Boolean", deleteFile},
    {"function ExtractFileName(AFilePath: String): String", extractFileName},
    {"function ExtractFileExt(AFileName: String): String", extractFileExt},
    {"function ParamStr(AIndex: Integer): String", paramStr},
    {"function ParamCount: Integer", paramCount},
    {"function GetTempFilePath(AFileName, AFileExt: String): String", getTempFilePath},
    {"function GetCacheFilePath(AFileName, AFileExt: String): String", getCacheFilePath},
    {"function GetFileSize(AFileName: String): Integer", getFileSize},
    {"function IsFileUsed(AFileName: String): Boolean", isFileUsed},
    {"function ForceDirectories(ADir: String): Boolean", forceDirectories},
    {"function GetGUID: String", getGuid},
    {"procedure ProcessSystemMessages", processSystemMessages},
    {"procedure ClearSystemMessages", clearSystemMessages},
    {"procedure Sleep(AMilliseconds: Integer)", sleep},
};

} // namespace

bool registerUtilityFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
