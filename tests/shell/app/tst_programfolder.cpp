// The run-time resources of the built client, or with ARVENA_PROGRAM_DIR of
// an installed one, found by the look-up the client itself makes.
#include "platform/report/reporttemplate.h"
#include "shell/help/helpform.h"
#include "shell/core/services/localsettings.h"
#include "tests/support/programfolder.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QtTest>

using namespace arvena;

class TestProgramFolder : public QObject {
    Q_OBJECT
private slots:
    void helpPagesOfEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("context");
        // Two languages times three contexts give six rows, and the row name, such as "pl
        // whatsnew", tells which page a failure is about.
        for (const char *language : {"pl", "en"})
            for (const char *context : {"index", "whatsnew", "TMainForm"})
                QTest::addRow("%s %s", language, context) << language << context;
    }
    void helpPagesOfEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, context);
        THelpForm help(test::programFolder(), language);
        help.ShowContext(context, QString(), nullptr);
        const QFileInfo page(help.InfoIE->source().toLocalFile());
        // Asking for a real file comes first, so a missing page fails with the path that was tried
        // and not with an empty text further down.
        QVERIFY2(page.isFile(), qPrintable(page.filePath()));
        // The page must be the one derived from the context, so a fall-back to some other existing
        // page fails here.
        QCOMPARE(page.fileName(), HelpPageName(context) + ".html");
        QVERIFY(!help.InfoIE->toPlainText().trimmed().isEmpty());
    }

    void reportTemplatesOfEveryLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        for (const char *name : {"ProceedingsLength", "StagesLength", "OpenedProceedings", "DataChanges",
                                 "DocumentSummary"})
            for (const char *language : {"pl", "en"})
                QTest::addRow("%s %s", name, language) << name << language;
    }
    void reportTemplatesOfEveryLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        report::Report report;
        // The folder is asked of the settings instead of being spelled out, so the test follows
        // the client to wherever its templates are looked for.
        const QString path =
            report::templatePath(LocalSettings(test::programFolder()).reportsFolder(), name, language);
        QVERIFY2(report::loadTemplate(report, path), qPrintable(path));
        // A template can load and still hold no bands, which would print nothing.
        QVERIFY(!report.bands.isEmpty());
    }
};

QTEST_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
