// The working-day worker of "arvena-bench e2e": the end-to-end test's day,
// each step timed from its first action to its last check (the checks'
// queries included), without a screen.
#include "tests/support/workingday.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

using arvena::test::DayFailure;
using arvena::test::WorkingDay;

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when Qt picks its platform. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // One object lives through the whole day, so each step builds on what the earlier ones left in
    // it.
    WorkingDay day{QStringLiteral(ARVENA_DB_TOOL)};
    int over = 0;
    out << "working day step\tms\tgoal\n";
    for (const WorkingDay::Step &step : WorkingDay::steps()) {
        QElapsedTimer timer;
        timer.start();
        try {
            (day.*step.run)();
        } catch (const DayFailure &e) {
            // Later steps depend on this one, so the day ends here with a failing exit code.
            out << step.name << "\tfailed: " << e.what() << "\n";
            return 1;
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        QString goal = step.apart ? QStringLiteral("reported apart") : QStringLiteral("< 500 ms");
        // Asked after the step has run, when the kind of restart is known.
        if (step.run == &WorkingDay::serverRestarts)
            goal += day.restartKind() == QLatin1String("restart") ? QStringLiteral(" (cluster restarted)")
                                                                  : QStringLiteral(" (sessions ended)");
        // Steps reported apart have no limit. For the others exactly 500 ms already counts as
        // over.
        if (!step.apart && ms >= 500) {
            goal += QStringLiteral(" OVER");
            ++over;
        }
        out << step.name << "\t" << QString::number(ms, 'f', 1) << "\t" << goal << "\n";
        // Shows each step as it finishes and keeps its line should a later one crash.
        out.flush();
    }
    out << (over ? QStringLiteral("%1 interactive step(s) over 500 ms\n").arg(over)
                 : QStringLiteral("every interactive step under 500 ms\n"));
    return over ? 1 : 0;
}
