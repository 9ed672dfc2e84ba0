/*
 * Checks how the error window words an exception, what its details say and how it is laid out, and
 * which input controls the log writer accepts. In the first test a data row supplies a function
 * that throws; the test catches the exception, passes it to SetException and only then shows the
 * form. The label carries the message for the user, while the details opened by MoreBtn begin with
 * the type of the error and the place it came from.
 */
#include "shell/dialogs/bladaplikacjiform.h"
#include "platform/db/errors.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

using namespace arvena;

namespace {
// An error that says nothing, as a library may throw it.
class SilentError : public std::exception {
public:
    // As a plain std::exception it carries no source position, so the window can name a place only
    // if a wrapper adds one.
    const char *what() const noexcept override { return ""; }
};

using Raise = std::function<void()>;
// A named function and not a lambda, because the expected place is matched against this name.
// Renaming it or moving it to another file means changing the pattern too.
void raiseOwnSilentError()
{
    throw Exception(QString());
}
} // namespace

// Lets the function type be used as a column of test data. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Raise)

class TestErrorDialog : public QObject {
    Q_OBJECT
private slots:
    void errorWithoutMessageSaysWhatAndWhere_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("place"); // pattern of the "Miejsce:" line
        // Any line number is accepted, so edits above the throw don't break the test. The function
        // name may have a return type or namespace before it and may end with or without
        // parentheses.
        const QString ownOrigin = R"(^Miejsce: tst_errordialog\.cpp:\d+, .*raiseOwnSilentError(\(\))?$)";
        QTest::newRow("our own error") << Raise(raiseOwnSilentError) << "Wystąpił błąd bez opisu (arvena::Exception)."
                                       << "arvena::Exception" << ownOrigin;
        QTest::newRow("a library's error")
            << Raise([] { throw SilentError(); }) << "Wystąpił błąd bez opisu ((anonymous namespace)::SilentError)."
            << "(anonymous namespace)::SilentError"
            << "^Miejsce: nieznane$";
        // The sign-in's own message over a cause without one.
        QTest::newRow("wrapped error") << Raise([] {
            // The label shows the text of the wrapper, but the details must still name the type
            // and origin of the inner error, so that wrapping doesn't hide the cause.
            try {
                raiseOwnSilentError();
            } catch (const std::exception &e) {
                throw AppError(e, "Wystąpił błąd podczas logowania.");
            }
        }) << "Wystąpił błąd podczas logowania."
                                       << "arvena::Exception" << ownOrigin;
        // The cause has no place of its own here, so the place where AppError is created in this
        // file is expected instead. The pattern stops after the line number because the throw sits
        // in a lambda with no fixed name.
        QTest::newRow("wrapped library error") << Raise([] {
            try {
                throw SilentError();
            } catch (const std::exception &e) {
                throw AppError(e, "Wystąpił błąd podczas logowania.");
            }
        }) << "Wystąpił błąd podczas logowania."
                                               << "(anonymous namespace)::SilentError"
                                               << R"(^Miejsce: tst_errordialog\.cpp:\d+, )";
    }
    void errorWithoutMessageSaysWhatAndWhere()
    {
        QFETCH(Raise, raise);
        QFETCH(QString, label);
        QFETCH(QString, kind);
        QFETCH(QString, place);
        TBladAplikacjiForm form;
        try {
            raise();
            QFAIL("nothing raised");
        } catch (const std::exception &e) {
            // The exception ends with this catch block, so the form must have taken what it needs
            // before it is shown below.
            form.SetException(e);
        }
        form.show();
        QCOMPARE(form.ErrorLabel->text(), label);
        QVERIFY(form.MoreBtn->isVisible());
        form.MoreBtn->click();
        QVERIFY(form.ErrorDesc->isVisible());
        const QStringList details = form.ErrorDesc->toPlainText().split('\n');
        // value() gives an empty string for a line that isn't there, so details that are too short
        // fail the comparison instead of going out of range.
        QCOMPARE(details.value(0), "Rodzaj błędu: " + kind);
        QVERIFY2(details.value(1).contains(QRegularExpression(place)), qPrintable(details.value(1)));
    }

    // The server's English refusal never reaches the user: the program's own text does.
    void aRefusedWriteShowsThePolishText()
    {
        TBladAplikacjiForm form;
        form.SetException(db::WriteRefused("new row violates row-level security policy for table \"zadania\"",
                                           "update zadania set uzytkownik_id = ? where id = ?"));
        form.show();
        QCOMPARE(form.ErrorLabel->text(), QString("Nie masz uprawnień do tego zapisu."));
        // The fragment comes from the server's message, so the details must not repeat it either,
        // even though the user hasn't opened them.
        QVERIFY(!form.ErrorDesc->toPlainText().contains("row-level"));
    }

    void iconSitsBesideTheText()
    {
        TBladAplikacjiForm form;
        form.SetException(AppError("relation \"x\" does not exist", "Wystąpił błąd podczas logowania."));
        form.show();
        // The layout settles when the window is shown; geometry read earlier could still be
        // provisional.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Measures twice, before and after a press of MoreBtn, since showing the details must not
        // shift the icon and the text against each other.
        for (int click = 0; click < 2; ++click) {
            const QRect image = form.ErrorImage->geometry();
            const QRect text = form.ErrorLabel->geometry();
            // QRect::right() is the last column inside the rectangle. An icon at 10 with width 32
            // ends at 41, so text that starts at 42 passes and text at 41 overlaps.
            QVERIFY(image.right() < text.left());
            // One line of text is centred on the icon, not left below it.
            QVERIFY2(qAbs(image.center().y() - text.center().y()) <= 2,
                     qPrintable(QString("icon %1, text %2").arg(image.center().y()).arg(text.center().y())));
            // Guards against wrapped text being cut off: the label must be at least as tall as its
            // text needs at the present width.
            QVERIFY(text.height() >= form.ErrorLabel->heightForWidth(text.width()));
            form.MoreBtn->click();
        }
    }

    void loggableControls_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("loggable");
        QTest::newRow("edit") << "edit" << 0 << true;
        // Together with the next row this pins the limit: 9 is still logged, 10 no longer is.
        QTest::newRow("edit, tag 9") << "edit" << 9 << true;
        QTest::newRow("edit, tag 10") << "edit" << 10 << false;
        QTest::newRow("combo box") << "combo" << 3 << true;
        // Both kinds of multi-line editor are refused because of their class; with tag 0 the limit
        // on tags plays no part.
        QTest::newRow("plain memo") << "plainmemo" << 0 << false;
        QTest::newRow("rich memo") << "richmemo" << 0 << false;
    }
    void loggableControls()
    {
        QFETCH(QString, kind);
        QFETCH(int, tag);
        QFETCH(bool, loggable);
        std::unique_ptr<QWidget> editor;
        if (kind == "edit")
            editor = std::make_unique<QLineEdit>();
        else if (kind == "combo")
            editor = std::make_unique<QComboBox>();
        else if (kind == "plainmemo")
            editor = std::make_unique<QPlainTextEdit>();
        else
            editor = std::make_unique<QTextEdit>();
        // Tag 0 is left unset, so those rows cover a control that has no such property at all.
        if (tag != 0)
            editor->setProperty("tag", tag);
        QCOMPARE(SysLogWriter::IsLoggableControl(editor.get()), loggable);
    }
};

QTEST_MAIN(TestErrorDialog)
#include "tst_errordialog.moc"
