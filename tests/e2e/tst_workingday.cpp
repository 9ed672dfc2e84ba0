// An office's working day from a fresh database to the queued mail, through
// the client's windows and the monitor's core: one row per step,
// in order; a step after a failed one is skipped.
#include "tests/support/workingday.h"

#include <QtTest>

using arvena::test::DayFailure;
using arvena::test::WorkingDay;

class TestWorkingDay : public QObject {
    Q_OBJECT
private:
    WorkingDay m_day{QStringLiteral(ARVENA_DB_TOOL)};
    bool m_failed = false;

private slots:
    // The steps in the order of the day, each a row.
    void day_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < WorkingDay::steps().size(); ++i)
            QTest::newRow(WorkingDay::steps().at(i).name) << i;
    }
    void day()
    {
        QFETCH(int, index);
        if (m_failed)
            QSKIP("an earlier step of the day failed");
        const WorkingDay::Step &step = WorkingDay::steps().at(index);
        m_failed = true;
        try {
            (m_day.*step.run)();
        } catch (const DayFailure &e) {
            QFAIL(e.what());
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("unexpected error: %1").arg(QString::fromUtf8(e.what()))));
        }
        m_failed = false;
        if (step.run == &WorkingDay::serverRestarts)
            qInfo("%s", m_day.restartKind() == QLatin1String("restart")
                            ? "the cluster was restarted"
                            : "every session of the database was ended in place of a restart");
    }
};

QTEST_MAIN(TestWorkingDay)
#include "tst_workingday.moc"
