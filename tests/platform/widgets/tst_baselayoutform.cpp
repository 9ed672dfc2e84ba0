/*
 * Drives a tabbed dialog form through its public buttons and slots, and checks when its wizard
 * buttons show, which page they lead to and when the form may close. Each test builds a form of
 * its own, adds pages through addPages() and sets up hidden tabs or buttons before show(). The
 * last three tests turn to the text prompt, twice through the InputText() call with a prepared
 * answer and once by typing straight into the form.
 */
#include "platform/widgets/baselayoutform.h"
#include "platform/widgets/inputtextform.h"
#include "tests/support/dialoganswerer.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using arvena::TBaseLayoutForm;

namespace {
void addPages(TBaseLayoutForm &form, int total)
{
    // Counting starts at the pages the form already has, so `total` is the final number, not the
    // number added. A new form has one page: with total 3 the loop adds "Strona 2" and "Strona 3".
    for (int i = form.PC->count(); i < total; ++i)
        form.PC->addTab(new QWidget, QString("Strona %1").arg(i + 1));
}
} // namespace

class TestBaseLayoutForm : public QObject {
    Q_OBJECT
private slots:
    void onePageShowsNoWizardButtons()
    {
        TBaseLayoutForm form;
        form.show();
        QVERIFY(!form.PrevButton->isVisible());
        QVERIFY(!form.NextButton->isVisible());
        QCOMPARE(form.PC->tabText(0), QString("Dane podstawowe"));
        QCOMPARE(form.OkButton->text(), QString("OK"));
        QCOMPARE(form.CancelButton->text(), QString("Anuluj"));
    }

    void threePagesEnableByPosition()
    {
        TBaseLayoutForm form;
        addPages(form, 3);
        form.show();
        QVERIFY(form.PrevButton->isVisible());
        // On the first of several pages the back button is shown but disabled; only a form with a
        // single page hides it.
        QVERIFY(!form.PrevButton->isEnabled());
        QVERIFY(form.NextButton->isEnabled());
        QTest::mouseClick(form.NextButton, Qt::LeftButton);
        QTest::mouseClick(form.NextButton, Qt::LeftButton);
        // Two clicks lead from page 0 over 1 to 2, the last one, where the two buttons swap their
        // enabled state.
        QCOMPARE(form.PC->currentIndex(), 2);
        QVERIFY(!form.NextButton->isEnabled());
        QVERIFY(form.PrevButton->isEnabled());
    }

    void wizardSkipsHiddenTabs()
    {
        TBaseLayoutForm form;
        addPages(form, 3);
        form.PC->setTabVisible(1, false);
        form.show();
        form.NextButtonClick();
        // With tab 1 hidden, one step goes from 0 to 2, and the step back from 2 to 0.
        QCOMPARE(form.PC->currentIndex(), 2);
        form.PrevButtonClick();
        QCOMPARE(form.PC->currentIndex(), 0);
    }

    void explicitlyHiddenWizardButtonsStayHidden()
    {
        TBaseLayoutForm form;
        addPages(form, 2);
        // Hidden before the first show: two pages would otherwise make both buttons visible, and
        // show() must not undo the caller's choice.
        form.NextButton->hide();
        form.show();
        QVERIFY(form.PrevButton->isVisible());
        QVERIFY(!form.NextButton->isVisible());
    }

    void closingRefusedWhileCancelDisabled()
    {
        TBaseLayoutForm form;
        form.show();
        form.CancelButton->setEnabled(false);
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        // Escape in a QDialog calls reject() without a close event, so this way out has to be
        // refused as well as close().
        form.reject();
        QVERIFY(form.isVisible());
        form.CancelButton->setEnabled(true);
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
    }

    void enterMovesToNextControl()
    {
        TBaseLayoutForm form;
        auto *first = new QLineEdit(form.firstPage());
        first->setObjectName("first");
        auto *second = new QLineEdit(form.firstPage());
        second->move(0, 40);
        auto *memo = new QPlainTextEdit(form.firstPage());
        memo->move(0, 80);
        form.show();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), second);
        // A multi-line editor keeps Enter for itself.
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->toPlainText(), QString("\n"));
        // Enter must not reach a default button either, which would close the form.
        QVERIFY(form.isVisible());
    }

    void inputTextReturnsTrimmedTextOnOk()
    {
        arvena::test::DialogAnswerer answerer;
        // Starts as true so that the check at the end also fails if the answering function never
        // ran.
        bool okEnabledAtStart = true;
        // The answer is prepared first, because InputText() returns only once the form has been
        // answered.
        answerer.answerWindow([&](QObject *w) {
            auto *form = static_cast<arvena::TInputTextForm *>(w);
            form->show();
            okEnabledAtStart = form->OkButton->isEnabled();
            form->Text->setText("  nazwa_1  ");
            // click() does nothing on a disabled button, so this also needs OK to have become
            // enabled by the new text.
            form->OkButton->click();
            return form->result();
        });
        QCOMPARE(arvena::InputText("Nazwa", "Podaj nazwę", "   ", ""), QString("nazwa_1"));
        QVERIFY(!okEnabledAtStart);
        QCOMPARE(answerer.windows(), QStringList({"InputTextForm"}));
    }

    void inputTextCancelGivesEmptyText()
    {
        arvena::test::DialogAnswerer answerer;
        answerer.answerWindow([](QObject *w) {
            auto *form = static_cast<arvena::TInputTextForm *>(w);
            form->show();
            form->CancelButton->click();
            return form->result();
        });
        // The starting text "abc" must not come back after a cancel. A null and an empty QString
        // compare equal, so either one passes.
        QCOMPARE(arvena::InputText("Nazwa", "Podaj", "abc", "[a-zA-Z0-9_]+"), QString());
    }

    void inputMaskRefusesOtherCharacters()
    {
        arvena::TInputTextForm form;
        form.setMask("[a-zA-Z0-9_]+");
        form.show();
        form.Text->setFocus();
        QTest::keyClicks(form.Text, "ab c-d_1");
        // Keys are refused one at a time: of the eight typed, the space and the hyphen are dropped
        // and the other six stay.
        QCOMPARE(form.Text->text(), QString("abcd_1"));
    }
};

QTEST_MAIN(TestBaseLayoutForm)
#include "tst_baselayoutform.moc"
