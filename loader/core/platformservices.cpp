/*
 * Starts programs detached from the loader and supplies the current date and a wait that keeps
 * events running.
 */
#include "loader/core/platformservices.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace arvena::loader {

QString DetachedProcessLauncher::start(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    if (process.startDetached())
        return {};
    const QString reason = process.errorString();
    // Callers read an empty text as success, so a failure without a message of its own needs this
    // one.
    return reason.isEmpty() ? QStringLiteral("Nie można uruchomić programu") : reason;
}

QDate SystemClock::today() const
{
    return QDate::currentDate();
}

void SystemClock::sleep(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Timers and network events still run during the wait, but user input is held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace arvena::loader
