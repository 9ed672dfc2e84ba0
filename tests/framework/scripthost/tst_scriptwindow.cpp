/*
 * Runs scripts against a test window or a real record form and checks what passes between them:
 * field values go in as typed variables, ErrorMessage comes back as the answer, and changed
 * variables are written back to the grid. The script host belongs to the fixture's context, so
 * windows in one test share its compiled program, its guard against nested runs and its time
 * limit. Several tests therefore run scripts in a fixed order and watch what one run leaves for
 * the next. The last tests cover closing a form during a run and stopping slow calls.
 */
#include "framework/widgets/editorbinding.h"
#include "framework/windows/formclassform.h"
#include "scripthosttests.h"

#include "platform/db/connection.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace arvena;
using arvena::test::FrameworkFixture;
using arvena::test::runScript;
using arvena::test::ScriptTestWindow;

class TestScriptWindow : public QObject {
    Q_OBJECT
private slots:
    void noScriptDoesNothing_data()
    {
        QTest::addColumn<QString>("script");
        // A null string and one made of white space both count as no script, so the answer is
        // empty and the field keeps its value.
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \r\n\t ");
    }
    void noScriptDoesNothing()
    {
        QFETCH(QString, script);
        FrameworkFixture f;
        ScriptTestWindow w;
        w.setValue(QStringLiteral("fText"), QStringLiteral("bez zmian"));
        QCOMPARE(runScript(f, w, script), QString());
        QCOMPARE(w.value(QStringLiteral("fText")).toString(), QStringLiteral("bez zmian"));
    }

    void constantsDescribeTheMoment()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        w.documentId = 41;
        scripthost::ScriptEvent e;
        e.event = QStringLiteral("OnCheck");
        e.stage = QStringLiteral("akceptacja");
        e.actionId = 3;
        e.isProceeding = true;
        e.lastEditedRow = QStringLiteral("fNum");
        // The host is called directly because runScript passes on just an event name, while this
        // test needs the other members of the event too.
        const QString answer = scripthost::scriptHostOf(f.ctx).run(
            w,
            QStringLiteral("begin ErrorMessage := sysEvent + '|' + sysStage + '|' + IntToStr(sysActionId) + '|' + "
                           "VarToStr(sysIsProceeding) + '|' + sysLastEditedRow + '|' + IntToStr(sysUserId) + '|' + "
                           "sysUserLogin + '|' + IntToStr(sysCurrentDocumentId) + '|' + VarToStr(sysIsAdminLogged); "
                           "end."),
            e);
        // The first five values come from the event, the user's id and login from the fixture's
        // context, and 41 from the window.
        QCOMPARE(answer, QStringLiteral("OnCheck|akceptacja|3|True|fNum|%1|anna|41|False").arg(f.userId));
    }

    // Constants cannot be assigned; the answer carries the error's place.
    void compileErrorWithPositionTouchesNothing()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        w.setValue(QStringLiteral("fText"), QStringLiteral("było"));
        const QString answer = runScript(f, w, QStringLiteral("begin\n  fText := 'jest';\n  sysUserId := 5;\nend."));
        // The place is line and column: the constant stands on the third line after two blanks,
        // hence 3:3.
        QVERIFY2(answer.endsWith(QStringLiteral(" (3:3)")), qPrintable(answer));
        // The place with its leading blank takes six characters, so the answer must also carry
        // some message text.
        QVERIFY(answer.size() > 7);
        // The assignment to fText stands before the faulty line and is valid, yet it has no
        // effect, since nothing runs until the whole text compiles.
        QCOMPARE(w.value(QStringLiteral("fText")).toString(), QStringLiteral("było"));
    }

    void fieldsAreVariablesOfTheirType_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "fText" << QVariant(QStringLiteral("ala")) << "fText + '!'"
                              << "ala!";
        QTest::newRow("list") << "fList" << QVariant(QStringLiteral("b")) << "fList"
                              << "b";
        QTest::newRow("link") << "fLink" << QVariant(QStringLiteral("http://x.pl")) << "fLink"
                              << "http://x.pl";
        QTest::newRow("integer") << "fNum" << QVariant(41) << "IntToStr(fNum + 1)"
                                 << "42";
        QTest::newRow("date") << "fDate" << QVariant(QDate(2026, 3, 4)) << "FormatDateTime('dd.mm.yyyy', fDate)"
                              << "04.03.2026";
        // The grid holds the text yes, but the variable is a Boolean and prints as True.
        QTest::newRow("check") << "fCheck" << QVariant(QStringLiteral("yes")) << "VarToStr(fCheck)"
                               << "True";
        QTest::newRow("amount") << "fAmount" << QVariant(12.5) << "FloatToStr(fAmount * 2)"
                                << "25";
        // An empty date reaches the script as Null and not as day zero, so a script can tell that
        // nothing was entered.
        QTest::newRow("empty date is Null") << "fDate" << QVariant() << "VarToStr(VarIsNull(fDate))"
                                            << "True";
    }
    void fieldsAreVariablesOfTheirType()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow w;
        w.setValue(field, value);
        QCOMPARE(runScript(f, w, QStringLiteral("begin ErrorMessage := %1; end.").arg(expression)), expected);
    }

    void writeBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("statement");
        // An invalid QVariant in this column means that the field must end up empty.
        QTest::addColumn<QVariant>("after");
        QTest::newRow("text") << "fText" << QVariant() << "fText := 'nowy'" << QVariant(QStringLiteral("nowy"));
        // Assigning Null does not clear a field: the write-back skips it and the old text stays.
        QTest::newRow("Null leaves the field")
            << "fText" << QVariant(QStringLiteral("stary")) << "fText := Null" << QVariant(QStringLiteral("stary"));
        // Because Null leaves a date alone, zero is the value that empties it.
        QTest::newRow("zero date clears") << "fDate" << QVariant(QDate(2026, 1, 2)) << "fDate := 0" << QVariant();
        QTest::newRow("date set") << "fDate" << QVariant() << "fDate := EncodeDate(2025, 12, 31)"
                                  << QVariant(QDate(2025, 12, 31));
        QTest::newRow("Null date leaves")
            << "fDate" << QVariant(QDate(2026, 1, 2)) << "fDate := Null" << QVariant(QDate(2026, 1, 2));
        // The text is converted to the field's type, so '12' arrives as the number 12.
        QTest::newRow("text into integer") << "fNum" << QVariant(1) << "fNum := '12'" << QVariant(12);
        QTest::newRow("check") << "fCheck" << QVariant(QStringLiteral("no")) << "fCheck := True"
                               << QVariant(QStringLiteral("yes"));
        QTest::newRow("amount") << "fAmount" << QVariant() << "fAmount := 2.25" << QVariant(2.25);
    }
    void writeBack()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, before);
        QFETCH(QString, statement);
        QFETCH(QVariant, after);
        FrameworkFixture f;
        ScriptTestWindow w;
        w.setValue(field, before);
        QCOMPARE(runScript(f, w, QStringLiteral("begin %1; end.").arg(statement)), QString());
        const QVariant now = w.value(field);
        if (!after.isValid())
            QVERIFY2(now.isNull(), qPrintable(now.toString()));
        else if (after.typeId() == QMetaType::QDate)
            QCOMPARE(now.toDate(), after.toDate());
        else
            QCOMPARE(now.toString(), after.toString());
    }

    // A run-time error ends the script; what it left is still written back.
    void runTimeErrorStillAnswersAndWritesBack()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        // The division by zero ends the script between the two assignments to fText, so 'przed' is
        // written back and 'po' never happens. The answer is the ErrorMessage set earlier, not the
        // text of the error.
        const QString answer =
            runScript(f, w,
                      QStringLiteral("var i: Integer; begin fText := 'przed'; ErrorMessage := 'uwaga'; i := 0; "
                                     "i := 10 div i; fText := 'po'; end."));
        QCOMPARE(answer, QStringLiteral("uwaga"));
        QCOMPARE(w.value(QStringLiteral("fText")).toString(), QStringLiteral("przed"));
    }

    // A field whose internal name cannot be an identifier is left out, and
    // the script still runs; a row without an internal name is invisible.
    void badlyNamedFieldsAreLeftOut_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // One of the fields bears the name of a catalogue function. The function must win, so
        // IntPower(2, 3) still gives 8.
        QTest::newRow("catalogue name stays a function") << "begin ErrorMessage := FloatToStr(IntPower(2, 3)); end."
                                                         << "8";
        QTest::newRow("keyword field") << "begin ErrorMessage := fText + 'x'; end."
                                       << "x";
        QTest::newRow("leading digit") << "begin ErrorMessage := fText + '1abc'; end."
                                       << "1abc";
    }
    void badlyNamedFieldsAreLeftOut()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        FrameworkFixture f;
        // The argument gives the window its extra, badly named fields.
        ScriptTestWindow w(true);
        // These calls are checks as well: Qt Test fails the test if an announced message does not
        // appear, so each of the three columns must be reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cln_t10.*not visible")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cln_t11.*not visible")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cln_t12.*not visible")));
        QCOMPARE(runScript(f, w, script), expected);
    }

    // A field change raised while the script runs (or writes back) does not
    // start another run.
    void nestedEventsAreDropped()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        QStringList nested;
        // The real editor behind fText is needed, because its textChanged signal is what the
        // write-back sets off.
        auto *edit = qobject_cast<QLineEdit *>(w.grid.fieldBinding(w.column(QStringLiteral("fText")))->widget());
        QVERIFY(edit);
        QObject::connect(edit, &QLineEdit::textChanged, edit, [&] {
            // This runs while the outer script is still being handled. The host answers it with an
            // empty string and does not run its text.
            nested << runScript(f, w, QStringLiteral("begin ErrorMessage := 'zagnieżdżony'; end."),
                                QStringLiteral("OnValueChange"));
        });
        QCOMPARE(runScript(f, w, QStringLiteral("begin fText := 'zmiana'; ErrorMessage := 'pierwszy'; end.")),
                 QStringLiteral("pierwszy"));
        // Exactly one nested call was made and it got nothing; an empty list would mean that the
        // signal never fired and the test proved nothing.
        QCOMPARE(nested, QStringList{QString()});
        // The guard has to be released when the outer run ends, or this script would be dropped
        // too.
        QCOMPARE(runScript(f, w, QStringLiteral("begin ErrorMessage := 'następny'; end.")), QStringLiteral("następny"));
    }

    // Every run starts clear: nothing defined by one run
    // reaches the next, even of another window.
    void everyRunStartsClear()
    {
        FrameworkFixture f;
        ScriptTestWindow first, second;
        QCOMPARE(runScript(f, first,
                           QStringLiteral("var Licznik: Integer; begin Licznik := 7; "
                                          "ErrorMessage := IntToStr(Licznik); end.")),
                 QStringLiteral("7"));
        // If the variable had survived, this would compile and answer 7. The expected answer is a
        // compile error that names Licznik and ends with its place.
        const QString answer = runScript(f, second, QStringLiteral("begin ErrorMessage := IntToStr(Licznik); end."));
        QVERIFY2(answer.contains(QStringLiteral("Licznik")) && answer.endsWith(QLatin1Char(')')), qPrintable(answer));
    }

    // A run of the text and fields compiled last reuses the program: each
    // run still sees its own moment and field values, starts with its
    // script's variables and ErrorMessage cleared, and writes back.
    void sameScriptRunsWithoutCompiling()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        scripthost::ScriptHost &host = scripthost::scriptHostOf(f.ctx);
        const QString script = QStringLiteral(
            "var n: Integer; begin n := n + 1; fNum := fNum + n; if sysEvent = 'OnChange' then "
            "ErrorMessage := IntToStr(fNum) + '|' + IntToStr(sysCurrentDocumentId) + '|' + IntToStr(n); end.");
        w.setValue(QStringLiteral("fNum"), 5);
        w.documentId = 1;
        // n starts at 0 and becomes 1, so fNum goes from 5 to 6, and the answer joins fNum, the
        // document and n.
        QCOMPARE(runScript(f, w, script), QStringLiteral("6|1|1"));
        QCOMPARE(host.compileCount(), 1);
        w.documentId = 2;
        // Under another event the script sets no message. An empty answer shows that the 6|1|1 of
        // the run before was cleared, while fNum still rises to 7.
        QCOMPARE(runScript(f, w, script, QStringLiteral("OnSave")), QString());
        QCOMPARE(w.value(QStringLiteral("fNum")).toInt(), 7);
        // fNum is now 8 and the document 2, but n is 1 again: a kept program does not keep the
        // values of its variables.
        QCOMPARE(runScript(f, w, script), QStringLiteral("8|2|1"));
        QCOMPARE(w.value(QStringLiteral("fNum")).toInt(), 8);
        QCOMPARE(host.compileCount(), 1);
    }

    // What the program was compiled against decides: the text and the names
    // and types of the field variables, not the window.
    void changedTextOrFieldsCompileAgain_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("otherFields");
        // The number counts both runs of the test, so 1 means that the second run reused the
        // program of the first.
        QTest::addColumn<int>("compiles");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("begin fText := fText + '!'; ErrorMessage := fText; end.");
        QTest::newRow("same text, another window") << base << false << 1 << "b!";
        // One trailing blank is enough to make it a different text, although it does the same.
        QTest::newRow("changed text") << base + QLatin1Char(' ') << false << 2 << "b!";
        QTest::newRow("another field set") << base << true << 2 << "b!";
    }
    void changedTextOrFieldsCompileAgain()
    {
        QFETCH(QString, script);
        QFETCH(bool, otherFields);
        QFETCH(int, compiles);
        QFETCH(QString, expected);
        FrameworkFixture f;
        ScriptTestWindow first, second(otherFields);
        // Just the second window has the badly named fields, so each warning is announced once,
        // and before any script runs.
        if (otherFields)
            for (const char *column : {"cln_t10", "cln_t11", "cln_t12"})
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QString::fromLatin1(column) + QStringLiteral(".*not visible")));
        first.setValue(QStringLiteral("fText"), QStringLiteral("a"));
        second.setValue(QStringLiteral("fText"), QStringLiteral("b"));
        QCOMPARE(runScript(f, first, QStringLiteral("begin fText := fText + '!'; ErrorMessage := fText; end.")),
                 QStringLiteral("a!"));
        QCOMPARE(runScript(f, second, script), expected);
        QCOMPARE(scripthost::scriptHostOf(f.ctx).compileCount(), compiles);
        QCOMPARE(second.value(QStringLiteral("fText")).toString(), expected);
        // The second run may reuse the program, but it must write to its own window and leave the
        // first one as it was.
        QCOMPARE(first.value(QStringLiteral("fText")).toString(), QStringLiteral("a!"));
    }

    // A script that does not compile is not kept: running it again reports
    // the error again, and the script after it runs.
    void failedCompileIsNotKept()
    {
        FrameworkFixture f;
        ScriptTestWindow w;
        const QString bad = QStringLiteral("begin\n  sysUserId := 5;\nend.");
        const QString first = runScript(f, w, bad);
        QVERIFY2(first.endsWith(QStringLiteral(" (2:3)")), qPrintable(first));
        // The same text again must give the same error and not an empty answer from a half-built
        // program.
        QCOMPARE(runScript(f, w, bad), first);
        // Failed attempts are counted too: two runs of the bad text make two compilations.
        QCOMPARE(scripthost::scriptHostOf(f.ctx).compileCount(), 2);
        QCOMPARE(runScript(f, w, QStringLiteral("begin ErrorMessage := sysEvent; end.")), QStringLiteral("OnChange"));
    }

    // The record window: its own switch, the event it keeps, and a close
    // asked for during the run that waits for the run's end.
    void recordWindowRunsItsScript()
    {
        FrameworkFixture f;
        fw::TFormClassForm form(f.ctx, nullptr);
        // Just the event name varies between the calls; the other arguments stay fixed.
        const auto run = [&form](const QString &event) {
            return form.AdditionalFieldsRunScript(event, QString(), 0, 0, 0, false, true, QString(), QString(),
                                                  QString(), QString(), 0);
        };
        // No script has been set yet, so the run answers with an empty string.
        QCOMPARE(run(QStringLiteral("OnShow")), QString());
        form.AddFieldsScript = QStringLiteral("begin ErrorMessage := sysEvent + VarToStr(sysIsEdited); end.");
        QCOMPARE(run(QStringLiteral("OnShow")), QStringLiteral("OnShowTrue"));
        // The form still holds the event's name after the run has ended.
        QCOMPARE(form._event, QStringLiteral("OnShow"));
        // The script text stays in place, so the empty answer below comes from the switch alone.
        form.DisableScript = true;
        QCOMPARE(run(QStringLiteral("OnSave")), QString());
    }

    void closeDuringRunWaitsForItsEnd()
    {
        FrameworkFixture f;
        fw::TFormClassForm form(f.ctx, nullptr);
        // ProcessSystemMessages handles pending events in the middle of the script, which lets the
        // timer below fire during the run.
        form.AddFieldsScript = QStringLiteral("begin ProcessSystemMessages; ErrorMessage := 'koniec'; end.");
        form.show();
        bool openDuringRun = false;
        QTimer::singleShot(0, &form, [&form, &openDuringRun] {
            // The close is asked for while the script is running, and the form has to remain
            // visible right after it.
            form.reject();
            openDuringRun = form.isVisible();
        });
        QCOMPARE(form.AdditionalFieldsRunScript(QStringLiteral("OnChange"), QString(), 0, 0, 0, false, false, QString(),
                                                QString(), QString(), QString(), 0),
                 QStringLiteral("koniec"));
        // The flag starts as false, so this also shows that the timer really fired while the
        // script ran.
        QVERIFY(openDuringRun);
        // The postponed close is carried out by the time the run returns, with the result that
        // reject would have given at once.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    // A script blocked in a slow call (a wait, a slow query) is ended by the
    // wall clock: the client gets its thread back, the statements after the
    // call do not run, and the connection serves the next statement.
    void slowCallStoppedByTheClock_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("sleep") << "Sleep(60000)";
        QTest::newRow("slow query") << "SQLGetValue('select pg_sleep(60)')";
        // No single wait here is longer than the limit, so the time has to be counted over the
        // whole run and not per call.
        QTest::newRow("loop of short waits") << "while True do Sleep(50)";
    }
    void slowCallStoppedByTheClock()
    {
        QFETCH(QString, call);
        FrameworkFixture f;
        ScriptTestWindow w;
        scripthost::ScriptHost &host = scripthost::scriptHostOf(f.ctx);
        // Half a second, in milliseconds, against calls that would take a minute or never end.
        host.setTimeLimit(500);
        // The stop is reported in the log and not in the answer, and the test fails if this
        // warning is missing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Przekroczono limit czasu wykonania")));
        QElapsedTimer clock;
        clock.start();
        const QString answer = runScript(
            f, w, QStringLiteral("begin ErrorMessage := 'przed'; %1; ErrorMessage := 'po'; end.").arg(call));
        // The bound leaves room for a slow machine, yet is far below the 60 seconds of the blocked
        // call.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // The message set before the call survives, and the statement after it was not reached.
        QCOMPARE(answer, QStringLiteral("przed"));
        // This uses the connection of the interrupted query, which must not be left busy or in a
        // failed state.
        QSqlQuery q = db::execute(f.db(), QStringLiteral("select 7"), {}, db::Access::Read);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 7);
        // The next run has its whole time again.
        QCOMPARE(runScript(f, w, QStringLiteral("begin Sleep(100); ErrorMessage := 'gotowe'; end.")),
                 QStringLiteral("gotowe"));
    }
};

QTEST_MAIN(TestScriptWindow)
#include "tst_scriptwindow.moc"
