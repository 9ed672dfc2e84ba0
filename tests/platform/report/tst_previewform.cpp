/*
 * Drives TPreviewForm through its buttons, zoom menu and page editor and reads the effect back
 * from frxPreview, the status bar and the enabled states. pages() builds a prepared report of a
 * known length, which a form receives by pointer through setReport, so each test declares the
 * report before the form and lets it outlive the form. The save tests replace the file dialog with
 * a chooser function and use DialogAnswerer to see which URLs were opened.
 */
#include "platform/report/previewform.h"
#include "platform/report/reportpreview.h"
#include "platform/widgets/ribbon.h"
#include "platform/widgets/statusbar.h"
#include "tests/support/dialoganswerer.h"

#include <QLabel>
#include <QMenu>
#include <QPdfDocument>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;
using namespace arvena::report;

namespace {

// Makes one page per band: at 900 units high, two bands do not fit on one default page, so
// pages(3) gives three pages reading Strona 1 to Strona 3. The bands have no data set and print
// once each.
PreparedReport pages(int count)
{
    Report report;
    report.title = QStringLiteral("Lista");
    for (int i = 1; i <= count; ++i)
        report.addBand(BandType::MasterData, 900).addMemo(QRectF(0, 0, 300, 20), QStringLiteral("Strona %1").arg(i));
    return prepareReport(report);
}

// Packs the enabled flags into one string so that a single comparison covers them all. On the last
// of three pages the result is 11001: back is possible, forward is not, and a page can still be
// typed.
QString enabledStates(const TPreviewForm &form)
{
    QString states;
    for (const QWidget *w :
         {static_cast<const QWidget *>(form.FirstButton), static_cast<const QWidget *>(form.PrevButton),
          static_cast<const QWidget *>(form.NextButton), static_cast<const QWidget *>(form.LastButton),
          static_cast<const QWidget *>(form.SelectPage)})
        states += w->isEnabled() ? u'1' : u'0';
    return states;
}

} // namespace

class TestPreviewForm : public QObject {
    Q_OBJECT

private slots:
    void navigationFollowsThePage_data();
    void navigationFollowsThePage();
    void pageEditorIgnoresText();
    void zoomCaptions();
    void saveWritesThePdfAndOpensIt();
    void cancelledSaveWritesNothing();
};

void TestPreviewForm::navigationFollowsThePage_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("enabled"); // First, Prev, Next, Last, SelectPage
    // With a single page there is nowhere to go, so even the page editor is disabled.
    QTest::newRow("one page") << 1 << "" << 1 << "00000";
    QTest::newRow("one page, last") << 1 << "last" << 1 << "00000";
    QTest::newRow("three, first page") << 3 << "" << 1 << "00111";
    QTest::newRow("three, next") << 3 << "next" << 2 << "11111";
    QTest::newRow("three, last") << 3 << "last" << 3 << "11001";
    QTest::newRow("three, last then prev") << 3 << "last prev" << 2 << "11111";
    QTest::newRow("three, last then first") << 3 << "last first" << 1 << "00111";
    QTest::newRow("three, typed 3") << 3 << "type3" << 3 << "11001";
}

void TestPreviewForm::navigationFollowsThePage()
{
    QFETCH(int, pageCount);
    QFETCH(QString, action);
    QFETCH(int, page);
    QFETCH(QString, enabled);
    const PreparedReport report = pages(pageCount);
    QCOMPARE(report.pageCount(), pageCount);
    TPreviewForm form;
    form.resize(1024, 768);
    form.setReport(&report);
    form.show();
    // SkipEmptyParts makes an empty action run no step. Any step other than the four names is a
    // typed page: for type3, mid(4) leaves 3, which is set in the page editor.
    for (const QString &step : action.split(u' ', Qt::SkipEmptyParts)) {
        if (step == "next")
            form.NextButton->click();
        else if (step == "prev")
            form.PrevButton->click();
        else if (step == "first")
            form.FirstButton->click();
        else if (step == "last")
            form.LastButton->click();
        else
            form.SelectPage->setValue(step.mid(4).toInt());
    }
    QCOMPARE(form.frxPreview->pageNo(), page);
    QCOMPARE(form.StatusBar->panel(0)->text(), QStringLiteral(" Strona %1 z %2").arg(page).arg(pageCount));
    QCOMPARE(enabledStates(form), enabled);
    QCOMPARE(form.SelectPage->value(), page);
    QCOMPARE(form.SelectPage->maximum(), pageCount);
}

void TestPreviewForm::pageEditorIgnoresText()
{
    const PreparedReport report = pages(3);
    TPreviewForm form;
    form.setReport(&report);
    // Moving to page 2 first shows that text which is not a number leaves the page alone instead
    // of sending it back to 1.
    form.NextButtonClick();
    form.SelectPageChange(QStringLiteral("abc"));
    QCOMPARE(form.frxPreview->pageNo(), 2);
    form.SelectPageChange(QStringLiteral("3"));
    QCOMPARE(form.frxPreview->pageNo(), 3);
}

void TestPreviewForm::zoomCaptions()
{
    const PreparedReport report = pages(3);
    TPreviewForm form;
    form.setReport(&report);
    QStringList captions;
    for (QAction *action : form.ZoomMenu->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(captions, QStringList({"200%", "150%", "100%", "75%", "50%", "25%", "-", "Szerokość strony", "Cała strona",
                                    "Dwie strony"}));
    // Actions are picked by index, and the separator counts: 4 is 50%, 6 is the separator, 7 the
    // page width and 9 two pages.
    form.ZoomMenu->actions().at(4)->trigger();
    QCOMPARE(form.frxPreview->zoom(), 0.5);
    QCOMPARE(form.ZoomButton->text(), QStringLiteral("50%"));
    form.ZoomMenu->actions().at(7)->trigger();
    QCOMPARE(form.frxPreview->zoomMode(), TReportPreview::ZoomMode::PageWidth);
    QCOMPARE(form.ZoomButton->text(), QStringLiteral("Szerokość strony"));
    form.ZoomMenu->actions().at(9)->trigger();
    QCOMPARE(form.frxPreview->zoomMode(), TReportPreview::ZoomMode::ManyPages);
    // Equal tops mean that the two pages stand side by side in one row.
    QCOMPARE(form.frxPreview->pageRect(1).top(), form.frxPreview->pageRect(2).top());
    // A click on the button itself, not on its menu, leaves the two-page mode for a fixed factor
    // of 1.0.
    form.ZoomButtonClick();
    QCOMPARE(form.frxPreview->zoomMode(), TReportPreview::ZoomMode::Factor);
    QCOMPARE(form.frxPreview->zoom(), 1.0);
    QCOMPARE(form.ZoomButton->text(), QStringLiteral("100%"));
}

void TestPreviewForm::saveWritesThePdfAndOpensIt()
{
    test::DialogAnswerer answerer;
    QTemporaryDir dir;
    const QString path = dir.filePath("lista.pdf");
    const PreparedReport report = pages(3);
    // The constructor takes a function that translates texts. This one changes a single caption,
    // so an English title in the chooser proves that the caption went through it.
    TPreviewForm form(
        [](const QString &text) { return text == "Zapisz plik..." ? QStringLiteral("Save file...") : text; });
    form.setReport(&report);
    QString title;
    QString filter;
    form.setFileChooser([&](QWidget *, const QString &t, const QString &f) {
        title = t;
        filter = f;
        return path;
    });
    form.SaveButton->click();
    QCOMPARE(title, QStringLiteral("Save file..."));
    QCOMPARE(filter, QStringLiteral("Pliki PDF (*.pdf)"));
    QPdfDocument pdf;
    QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
    QCOMPARE(pdf.pageCount(), 3);
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Lista"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Subject).toString(), QStringLiteral("PDF"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Vantorel Arvena"));
    QCOMPARE(pdf.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Vantorel"));
    QCOMPARE(answerer.openedUrls(), QList<QUrl>({QUrl::fromLocalFile(path)}));
}

void TestPreviewForm::cancelledSaveWritesNothing()
{
    test::DialogAnswerer answerer;
    const PreparedReport report = pages(1);
    TPreviewForm form;
    form.setReport(&report);
    // An empty path stands for a cancelled dialog: the form must then open no URL and show no
    // message box.
    form.setFileChooser([](QWidget *, const QString &, const QString &) { return QString(); });
    form.SaveButtonClick();
    QVERIFY(answerer.openedUrls().isEmpty());
    QVERIFY(answerer.boxes().isEmpty());
}

QTEST_MAIN(TestPreviewForm)
#include "tst_previewform.moc"
