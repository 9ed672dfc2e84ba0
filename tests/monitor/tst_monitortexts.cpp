/*
 * Checks the small functions behind the monitor's texts and settings: plain values go in, and
 * strings, intervals or paths come out. Most tests are tables of cases, with ini data in memory or
 * a file in a temporary folder, and none needs a MonitorMain or a database. Their order matters in
 * one place: switching the control texts to Polish changes state shared by the whole process, and
 * Qt Test runs the slots as declared, so that test has to stay at the end.
 */
#include "monitor/core/monitorconfig.h"
#include "monitor/core/monitortexts.h"
#include "platform/system/controlstrings.h"
#include "storage/ini/meminifile.h"

#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;

class TestMonitorTexts : public QObject {
    Q_OBJECT
private slots:
    void balloon_data()
    {
        QTest::addColumn<int>("proceedings");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0 << 0 << QString();
        QTest::newRow("proceedings") << 3 << 0 << "Masz nowe postępowania wymagające Twojego działania.";
        QTest::newRow("tasks") << 0 << 2 << "Masz nowe zadania wymagające Twojego działania.";
        QTest::newRow("both") << 1 << 1 << "Masz nowe postępowania i zadania wymagające Twojego działania.";
        // Negative counts are treated like zero and give no text, so no balloon would be shown for
        // them.
        QTest::newRow("negative counts") << -1 << -1 << QString();
    }
    void balloon()
    {
        QFETCH(int, proceedings);
        QFETCH(int, tasks);
        QFETCH(QString, text);
        QCOMPARE(BalloonText(proceedings, tasks), text);
    }

    void shortenCellText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("result");
        const QString head = QString(228, QLatin1Char('a')) + QLatin1Char('b');
        // The head has 229 characters, so the first blank is the 230th. The limit of 200 falls
        // inside the word, and the cut waits for that blank so as not to split it; the result is
        // therefore longer than the limit.
        QTest::newRow("first blank after the limit at 230") << head + QStringLiteral(" tail") << 200 << head + "...";
        const QString short199 = QString(99, QLatin1Char('x')) + "\r\n" + QString(98, QLatin1Char('y'));
        // 99 + 2 + 98 characters make 199, just below the limit, so no dots are added. The line
        // break's two characters end up as one blank, and a blank is appended at the end.
        QTest::newRow("199 characters, line breaks as blanks")
            << short199 << 200 << QString(99, QLatin1Char('x')) + " " + QString(98, QLatin1Char('y')) + " ";
        // Pairs are replaced from left to right without a second look: the first two blanks become
        // one and the third stays, which leaves two.
        QTest::newRow("three blanks become two in one pass") << "a   b" << 10 << "a  b ";
        // With no blank to cut at, all 12 characters stay although the limit is 5, and the dots
        // are still added.
        QTest::newRow("no blank before the end") << QString(12, QLatin1Char('z')) << 5
                                                 << QString(12, QLatin1Char('z')) + "...";
    }
    void shortenCellText()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, result);
        QCOMPARE(ShortenCellText(text, limit), result);
    }

    void interval_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("interval");
        QTest::newRow("default") << QString() << 0 << 600000;
        QTest::newRow("set") << "120000" << 0 << 120000;
        // A setting of 0 asks for a random interval of 20 to 30 minutes: 1200000 plus 60000 for
        // each step drawn. Drawing 5 gives 1200000 + 300000 = 1500000.
        QTest::newRow("random, lowest") << "0" << 0 << 1200000;
        QTest::newRow("random, highest") << "0" << 10 << 1800000;
        QTest::newRow("random, 25 minutes") << "0" << 5 << 1500000;
    }
    void interval()
    {
        QFETCH(QString, value);
        QFETCH(int, drawn);
        QFETCH(int, interval);
        TMemIniFile ini;
        // A null value leaves the entry out, which is how the default of 600000 ms, ten minutes,
        // is reached.
        if (!value.isNull())
            ini.WriteString("Monitor", "Interval", value);
        int asked = 0;
        const MonitorConfig config = ReadMonitorConfig(ini, "PC", [&](int n) {
            asked = n;
            return drawn;
        });
        QCOMPARE(config.interval, interval);
        QCOMPARE(config.interval % 60000, 0);
        // The draw is asked for one of 11 values, 0 to 10, and isn't called when the interval is
        // fixed; asked then stays 0.
        QCOMPARE(asked, value == "0" ? 11 : 0);
        QCOMPARE(config.fileTransferInterval, 10000);
    }

    void openerPath_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("program");
        QTest::newRow("local installation: the client") << "/opt/arvena/ArvenaMonitor" << false << "/opt/arvena/Arvena";
        QTest::newRow("hosted edition: Loader") << "/opt/arvena/ArvenaMonitor" << true << "/opt/arvena/Loader";
        // Just the last part of the path is replaced, and its case doesn't matter. A replacement
        // over the whole text would also rename the folder and lead nowhere.
        QTest::newRow("folder named after the program keeps its name")
            << "/home/ewa/ArvenaMonitor/arvenamonitor" << true << "/home/ewa/ArvenaMonitor/Loader";
        // A program under another name gets its own path back, even in the hosted edition.
        QTest::newRow("another name is kept") << "/opt/x/monitor" << true << "/opt/x/monitor";
    }
    void openerPath()
    {
        QFETCH(QString, own);
        QFETCH(bool, hosted);
        QFETCH(QString, program);
        QCOMPARE(ProceedingOpenerPath(own, hosted), program);
    }

    void importSwitch()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("import.ini");
        // A missing file reads as switched off and isn't an error.
        QCOMPARE(ReadImportSwitch(path).enabled, false);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Import]\r\nEnabled=1\r\nCount=2\r\n");
        file.close();
        // The same path gave false a moment ago, so the file is read afresh on each call and a
        // change takes effect without a restart.
        QCOMPARE(ReadImportSwitch(path).enabled, true);
        QCOMPARE(ReadImportSwitch(path).rulesCount, 2);
    }

    // Last: the switch holds for the rest of the process.
    void platformControlsSpeakPolishOnceSwitched()
    {
        // Before the switch the English text, which serves as the key, comes back unchanged.
        QCOMPARE(ControlText(ControlFamily::Grid, u"<No data to display>"), QString("<No data to display>"));
        QCOMPARE(ControlText(ControlFamily::Filter, u"equals"), QString("equals"));
        SetPolishCxTexts();
        // Called twice on purpose: a repeated switch must leave the texts as the first one set
        // them.
        SetPolishCxTexts();
        QCOMPARE(ControlText(ControlFamily::Grid, u"<No data to display>"), QString("<Brak danych do wyświetlenia>"));
        QCOMPARE(ControlText(ControlFamily::Filter, u"equals"), QString("równa się"));
    }
};

QTEST_GUILESS_MAIN(TestMonitorTexts)
#include "tst_monitortexts.moc"
