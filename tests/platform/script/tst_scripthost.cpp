// The engine as the script host drives it: constants, read-only variables
// set between runs of one compiled script, variables read back
// after the run, routines registered from their signature text and served by
// callbacks (var parameters, defaults), a registered class with a global
// object, shadowing of the standard library, errors, the step budget and
// the time limit.
#include "scriptfixture.h"

#include "platform/script/stdlib.h"
#include "tests/support/testdata.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <limits>
#include <stdexcept>

using namespace arvena::script;
using arvena::script::test::describe;

namespace {

// One call as the host saw it. Parameters are kept as "Type:text", so a test can check the type
// and the value in a single comparison.
struct Call {
    QString className;
    QString name;
    QStringList params;
    QVariant hostData;
};

// Records every call and answers by name.
class Recorder {
public:
    // The returned callback captures this, so the recorder has to live as long as the engine may
    // call it. One recorder can serve any number of registered routines, because the routine's
    // name arrives with each call.
    HostCallback callback()
    {
        return [this](Object *self, const QString &cls, const QString &name, Params &params) {
            // Plain functions come without an object, and their hostData stays an invalid
            // QVariant. For a method it is the value given to addObject().
            Call c{cls, name, {}, self ? self->hostData : QVariant()};
            for (const Value &p : params)
                c.params << describe(p);
            // The parameters are described before answer() runs, so the record shows what the
            // script passed in and not what the callback wrote to var parameters.
            calls << c;
            return answer(name, params);
        };
    }
    QList<Call> calls;

private:
    // Names are compared in upper case because the engine passes them that way, however the script
    // or the signature spells them. Writing to an element of params is how a var parameter gets
    // back to the script.
    static Value answer(const QString &name, Params &params)
    {
        if (name == QLatin1String("GETATTACHMENTDETAILS")) {
            params[1] = Value("plik.pdf");
            params[2] = Value("Opis");
            // Dates count days from 1899-12-30 with the time as a fraction, so 45000.5 is noon on
            // 2023-03-15.
            params[3] = Value::dateTime(45000.5);
            return Value(true);
        }
        if (name == QLatin1String("GETCELLSRECTFROMRANGE")) {
            // Indexes 3 to 6 are the four var parameters after workbook, range and flag; they
            // receive 30, 40, 50 and 60.
            for (int i = 3; i < 7; ++i)
                params[std::size_t(i)] = Value(i * 10);
            return {};
        }
        // Joins the first and third arguments, so ('wb', '', 'A1') gives "wb!A1" and shows that
        // both arrived in their places.
        if (name == QLatin1String("GETCELLVALUE"))
            return Value(params[0].string() + QLatin1Char('!') + params[2].string());
        // Null must reach the script as Null and not be turned into an empty value of the declared
        // type.
        if (name == QLatin1String("GETROLEID"))
            return Value::null();
        if (name == QLatin1String("GETUSERFROMROLE"))
            return Value("17"); // converted to the declared Integer result
        // Routines without a special answer leave the result empty, and the engine supplies the
        // empty value of the declared type.
        return {};
    }
};

// Reads the signatures, one per line, from the test data. With a non-null section each entry is
// the heading it stands under, a tab and the signature; otherwise it is the signature alone.
QStringList catalogue(QString *section = nullptr)
{
    QFile f(arvena::test::testDataPath(QStringLiteral("platform/script/catalogue-signatures.txt")));
    // An unreadable file gives an empty list, which the size check in
    // everyCatalogueSignatureParses() turns into a failure.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    QString current;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A heading applies to all signatures below it until the next heading, and is not an entry
        // itself.
        if (line.startsWith(QLatin1Char('#'))) {
            current = line;
            continue;
        }
        out << (section ? current + QLatin1Char('\t') + line : line);
    }
    return out;
}

// Registers the whole catalogue the way the script host does.
void registerCatalogue(Engine &engine, Recorder &recorder)
{
    // The class has to exist before methods are added to it and before an object of it is
    // registered. The helper returns void because a failing QVERIFY leaves the function without a
    // value.
    QVERIFY(engine.addClass(QStringLiteral("TSpreadsheetsHelper"), QStringLiteral("TObject")));
    QString section;
    for (const QString &entry : catalogue(&section)) {
        const QString signature = entry.section(QLatin1Char('\t'), 1);
        // The heading decides where a signature goes: one that mentions the class makes a method,
        // any other a global routine. The failure message carries the signature, since the loop
        // handles many of them.
        if (entry.section(QLatin1Char('\t'), 0, 0).contains(QLatin1String("TSpreadsheetsHelper")))
            QVERIFY2(engine.addMethod(QStringLiteral("TSpreadsheetsHelper"), signature, recorder.callback()),
                     qPrintable(signature + QStringLiteral(": ") + engine.errorText()));
        else
            QVERIFY2(engine.addFunction(signature, recorder.callback()),
                     qPrintable(signature + QStringLiteral(": ") + engine.errorText()));
    }
    // The last argument is the host's own tag for the object; callbacks find it again in
    // self->hostData.
    QVERIFY(engine.addObject(QStringLiteral("SpreadsheetsHelper"), QStringLiteral("TSpreadsheetsHelper"),
                             QStringLiteral("workbooks")));
}

} // namespace

// Qt Test calls the private slots in the order declared here and runs a test once per row when a
// slot of the same name with _data exists. Tests that run scripts build their own Engine, so no
// registration, variable or limit passes from one to the next. The usual order inside a test is to
// register names, set the script, compile or execute it, and then read errors and variables.
class TestScriptHost : public QObject {
    Q_OBJECT

private slots:
    void everyCatalogueSignatureParses();
    void signatures_data();
    void signatures();
    void badRegistrations_data();
    void badRegistrations();
    void constants();
    void constantCannotBeAssigned();
    void readOnlyVariableCannotBeAssigned_data();
    void readOnlyVariableCannotBeAssigned();
    void readOnlyVariableChangesWithoutRecompiling();
    void scriptGlobalsStartCleanEveryRun();
    void variablesReadBack();
    void callbacksReceiveUpperNameAndDefaults();
    void varParametersReturnThroughCallbacks();
    void resultsConvertToDeclaredType();
    void classMethodsOnGlobalObject();
    void registeredNamesShadowStandardLibrary();
    void scriptCannotRedeclareRegisteredName();
    void callbackExceptionEndsRun();
    void callbackMaySetVariableDuringRun();
    void nestedRunIsRefused();
    void clearForgetsEverything();
    void stepBudget();
    void timeLimit_data();
    void timeLimit();
    void runtimeErrorKeepsVariables();
    void textLengthIsBounded();
    void qvariantExchange_data();
    void qvariantExchange();
};

void TestScriptHost::everyCatalogueSignatureParses()
{
    const QStringList all = catalogue();
    // Pins the size of the catalogue, so that a line lost from the data file doesn't go unnoticed.
    QCOMPARE(all.size(), 119);
    Engine engine;
    Recorder recorder;
    registerCatalogue(engine, recorder);
    // Every registered name resolves in a script.
    engine.setScript(QStringLiteral("var r: Variant; begin r := SpreadsheetsHelper.PrintSheet('a', ''); "
                                    "DeleteDisabledStages; r := GetExtStatus; end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    // One method call, one procedure without parentheses and one function without parentheses
    // inside an expression: each must reach the callback exactly once.
    QCOMPARE(recorder.calls.size(), 3);
}

// The expected text is built by signatures(). Types appear as TypeKind numbers, as the rows show:
// 0 is Variant, 1 Integer, 4 String, 6 Boolean and 7 TDateTime. For example, "ACCEmails:4=" is a
// String whose default is the empty text, and "AHighPriority:6=False" a Boolean with default
// False.
void TestScriptHost::signatures_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("expected"); // name, kind, params (name:type[var][=default]), result

    QTest::newRow("no parameters") << "function GetExtStatus: String"
                                   << "GETEXTSTATUS function () String";
    QTest::newRow("procedure bare") << "procedure DeleteDisabledStages"
                                    << "DELETEDISABLEDSTAGES procedure ()";
    // Names that share one type become separate parameters, so "AControl, ACaption: String" gives
    // two entries of kind 4.
    QTest::newRow("shared type") << "procedure SetControlCaption(AControl, ACaption: String)"
                                 << "SETCONTROLCAPTION procedure (AControl:4 ACaption:4)";
    QTest::newRow("lower-case type and defaults")
        << "function SendMail(ARecipientName, AEmail, ASubject, AMessage: String; ACCEmails: String = ''; "
           "AReplyEmail: String = ''; AFileIdentifiers: String = ''; AHighPriority: Boolean = False; "
           "AReferenceDocumentId: integer = 0): Boolean"
        << "SENDMAIL function (ARecipientName:4 AEmail:4 ASubject:4 AMessage:4 ACCEmails:4= AReplyEmail:4= "
           "AFileIdentifiers:4= AHighPriority:6=False AReferenceDocumentId:1=0) 6";
    // One var covers all names of its group, here AFileName and AFileDescription. It ends at the
    // semicolon, so ACreationDate needs its own and AFileIdentifier before it stays a value
    // parameter.
    QTest::newRow("var parameters")
        << "function GetAttachmentDetails(AFileIdentifier: String; var AFileName, AFileDescription: String; var "
           "ACreationDate: TDateTime): Boolean"
        << "GETATTACHMENTDETAILS function (AFileIdentifier:4 AFileName:4var AFileDescription:4var ACreationDate:7var) "
           "6";
    QTest::newRow("variant result") << "function GetUserData(AUserId: Integer; AFieldName: String): Variant"
                                    << "GETUSERDATA function (AUserId:1 AFieldName:4) 0";
}

void TestScriptHost::signatures()
{
    QFETCH(QString, signature);
    QFETCH(QString, expected);
    // The parser is tested without an engine: it gets an empty library and one filled with the
    // standard routines.
    Library none, standard;
    installStandardLibrary(standard);
    const Signature sig = parseSignature(signature, none, standard);
    QStringList params;
    for (const Param &p : sig.params)
        params << p.name + QLatin1Char(':') + QString::number(int(p.type.kind))
                      + (p.byRef ? QStringLiteral("var") : QString())
                      + (p.hasDefault ? QLatin1Char('=') + toText(p.defaultValue) : QString());
    // The routine's name is taken in its upper-case form, while parameter names keep the spelling
    // of the signature.
    QString actual = sig.upperName + (sig.isFunction ? QStringLiteral(" function (") : QStringLiteral(" procedure ("))
                     + params.join(QLatin1Char(' ')) + QLatin1Char(')');
    // Only a function has a result to show. String is spelled out and every other kind is given as
    // its number, so a Boolean result ends the line with "6".
    if (sig.isFunction)
        actual +=
            QLatin1Char(' ')
            + (sig.result.kind == TypeKind::String ? QStringLiteral("String") : QString::number(int(sig.result.kind)));
    QCOMPARE(actual, expected);
}

// Errors end with line and column, both counted from 1 within the signature text. In "function
// F(A: TNothing): Integer" the unknown type starts at column 15, hence (1:15).
void TestScriptHost::badRegistrations_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("error");
    QTest::newRow("no keyword") << "GetX: String"
                                << "Oczekiwano 'procedure' (1:1)";
    QTest::newRow("unknown type") << "function F(A: TNothing): Integer"
                                  << "Niezadeklarowany identyfikator: 'TNothing' (1:15)";
    // The signature has 22 characters, so column 23 is the position just past its end, where the
    // colon was expected.
    QTest::newRow("missing result") << "function F(A: Integer)"
                                    << "Oczekiwano ':' (1:23)";
    // The semicolon after P is accepted; the error points at "begin" in column 14, the first text
    // that doesn't belong to a signature.
    QTest::newRow("trailing text") << "procedure P; begin"
                                   << "Oczekiwano ';' (1:14)";
    // Arguments are filled from the left, so once A may be left out, B needs a default too. The
    // error names B, not A.
    QTest::newRow("default before required") << "procedure P(A: Integer = 1; B: Integer)"
                                             << "Wymagana wartość domyślna parametru 'B' (1:29)";
    // Identifiers ignore case, so "A" and "a" clash. The message quotes the second spelling and
    // its position.
    QTest::newRow("duplicate parameter") << "procedure P(A, a: Integer)"
                                         << "Identyfikator zadeklarowany ponownie: 'a' (1:16)";
}

void TestScriptHost::badRegistrations()
{
    QFETCH(QString, signature);
    QFETCH(QString, error);
    Engine engine;
    // The engine accepts an empty callback at registration, as clearForgetsEverything() shows, so
    // the refusal can only come from the signature text.
    QVERIFY(!engine.addFunction(signature, {}));
    QCOMPARE(engine.errorText(), error);
}

void TestScriptHost::constants()
{
    Engine engine;
    QVERIFY(engine.addConstant(QStringLiteral("sysEvent"), QStringLiteral("String"), Value("OnSave")));
    QVERIFY(engine.addConstant(QStringLiteral("sysUserId"), QStringLiteral("Integer"), Value(7)));
    QVERIFY(engine.addConstant(QStringLiteral("sysIsAdminLogged"), QStringLiteral("Boolean"), Value(true)));
    QVERIFY(engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String"), Value(QString())));
    // The script writes SYSEVENT for the registered sysEvent, which works only because names
    // ignore case. ErrorMessage becomes 'user 7' only if all three constants have their values.
    engine.setScript(QStringLiteral("begin if (SYSEVENT = 'OnSave') and sysIsAdminLogged then "
                                    "ErrorMessage := 'user ' + IntToStr(sysUserId); end."));
    // execute() compiles the script first when that hasn't been done, so no separate compile() is
    // needed.
    QVERIFY(engine.execute());
    QCOMPARE(describe(engine.variable(QStringLiteral("errormessage"))), QStringLiteral("String:user 7"));
}

void TestScriptHost::constantCannotBeAssigned()
{
    Engine engine;
    QVERIFY(engine.addConstant(QStringLiteral("sysUserId"), QStringLiteral("Integer"), Value(7)));
    engine.setScript(QStringLiteral("begin\n  sysUserId := 1;\nend."));
    // The assignment is refused while compiling, so no part of such a script ever runs.
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Nie można przypisać wartości stałej 'sysUserId' (2:3)"));
    // The same position is available as numbers, for a host that wants to move a cursor there
    // instead of reading the text.
    QCOMPARE(engine.error().position.line, 2);
    QCOMPARE(engine.error().position.column, 3);
    // Nor through a var parameter.
    engine.setScript(QStringLiteral("begin Inc(sysUserId); end."));
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Wymagana zmienna (1:11)"));
}

// The host's read-only values are refused wherever a script would write them.
void TestScriptHost::readOnlyVariableCannotBeAssigned_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("assignment") << "begin\n  sysUserId := 1;\nend."
                                << "Nie można przypisać wartości stałej 'sysUserId' (2:3)";
    QTest::newRow("var parameter of the library") << "begin Inc(sysUserId); end."
                                                  << "Wymagana zmienna (1:11)";
    // A routine declared in the script follows the same rule as a library one: the body of P is
    // valid, and the error is at the argument in column 57, where P is called.
    QTest::newRow("var parameter of the script")
        << "procedure P(var x: Integer); begin x := 1; end; begin P(sysUserId); end."
        << "Wymagana zmienna (1:57)";
    QTest::newRow("loop variable") << "var i: Integer; begin for sysUserId := 1 to 2 do i := 1; end."
                                   << "Zmienna sterująca pętli for musi być zmienną (1:27)";
    // The value may change after compiling, so it can't be built into a constant of the script.
    QTest::newRow("not a constant expression") << "const K = sysUserId; begin end."
                                               << "Oczekiwano wyrażenia stałego (1:11)";
    // An object registered by the host is read-only as well, although no separate call asks for
    // it.
    QTest::newRow("host object") << "begin SpreadsheetsHelper := nil; end."
                                 << "Nie można przypisać wartości stałej 'SpreadsheetsHelper' (1:7)";
}

void TestScriptHost::readOnlyVariableCannotBeAssigned()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    Engine engine;
    QVERIFY(engine.addReadOnlyVariable(QStringLiteral("sysUserId"), QStringLiteral("Integer"), Value(7)));
    // Only the host object row needs the class and the object; they are registered for all rows to
    // keep the setup the same.
    QVERIFY(engine.addClass(QStringLiteral("TSpreadsheetsHelper"), QStringLiteral("TObject")));
    QVERIFY(engine.addObject(QStringLiteral("SpreadsheetsHelper"), QStringLiteral("TSpreadsheetsHelper")));
    engine.setScript(script);
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), error);
    // A failed compile leaves the host's value as it was, and it can still be read.
    QCOMPARE(describe(engine.variable(QStringLiteral("sysUserId"))), QStringLiteral("Integer:7"));
}

// The compiled program reads the value the host set last, between runs and
// from a callback during a run.
void TestScriptHost::readOnlyVariableChangesWithoutRecompiling()
{
    Engine engine;
    QVERIFY(engine.addReadOnlyVariable(QStringLiteral("sysEvent"), QStringLiteral("String")));
    QVERIFY(engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String")));
    // The callback plays the host changing the value in the middle of a run. It holds the engine
    // by reference, which is fine as both live in this function.
    QVERIFY(engine.addFunction(QStringLiteral("procedure NextEvent"),
                               [&engine](Object *, const QString &, const QString &, Params &) {
                                   engine.setVariable(QStringLiteral("sysEvent"), Value("OnSave"));
                                   return Value();
                               }));
    // The value is read once before and once after the possible NextEvent call. Starting with
    // OnCheck, the first read gives "OnCheck", the callback sets "OnSave", and the result is
    // "OnCheck>OnSave". Any other event skips the call and appears twice.
    engine.setScript(QStringLiteral("begin ErrorMessage := sysEvent; if sysEvent = 'OnCheck' then NextEvent; "
                                    "ErrorMessage := ErrorMessage + '>' + sysEvent; end."));
    QVERIFY(engine.setVariable(QStringLiteral("sysEvent"), Value("OnShow")));
    QVERIFY2(engine.compile(), qPrintable(engine.errorText()));
    QVERIFY(engine.execute());
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:OnShow>OnShow"));
    QVERIFY(engine.setVariable(QStringLiteral("sysEvent"), Value("OnCheck")));
    // Setting a value must not throw away the compiled program; otherwise each new event would
    // cost a compile.
    QVERIFY(engine.isCompiled());
    QVERIFY(engine.execute());
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:OnCheck>OnSave"));
    // Setting a value converts it to the declared type, as for any variable.
    QVERIFY(engine.setVariable(QStringLiteral("sysEvent"), Value(5)));
    QVERIFY(engine.isCompiled());
    QVERIFY(engine.execute());
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:5>5"));
}

// A second run of a compiled program starts from its declared values, not
// from what the first run left; the host's variables keep theirs.
void TestScriptHost::scriptGlobalsStartCleanEveryRun()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("Suma"), QStringLiteral("Integer"), Value(0)));
    // Each run must give n = 1 and k = 6 and so add 7 to Suma: 7 after the first run and 14 after
    // the second. If n and k were carried over, the second run would add 2 + 7 and end at 16.
    engine.setScript(QStringLiteral("var n: Integer; s: String; k: Integer = 5; "
                                    "begin n := n + 1; s := s + 'x'; k := k + 1; Suma := Suma + n + k; end."));
    QVERIFY2(engine.compile(), qPrintable(engine.errorText()));
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(engine.execute());
        QCOMPARE(describe(engine.variable(QStringLiteral("n"))), QStringLiteral("Integer:1"));
        QCOMPARE(describe(engine.variable(QStringLiteral("s"))), QStringLiteral("String:x"));
        QCOMPARE(describe(engine.variable(QStringLiteral("k"))), QStringLiteral("Integer:6"));
        QCOMPARE(describe(engine.variable(QStringLiteral("Suma"))), QStringLiteral("Integer:%1").arg(7 * run));
    }
}

void TestScriptHost::variablesReadBack()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("kwota"), QStringLiteral("Extended"), Value(1.5)));
    QVERIFY(engine.addVariable(QStringLiteral("termin"), QStringLiteral("TDateTime"), Value::dateTime(45000)));
    QVERIFY(engine.addVariable(QStringLiteral("opis"), QStringLiteral("String"), Value("x")));
    QVERIFY(engine.addVariable(QStringLiteral("ilosc"), QStringLiteral("Integer"), Value::null()));
    QVERIFY(engine.addVariable(QStringLiteral("zgoda"), QStringLiteral("Boolean"), Value(false)));
    // Each variable covers another conversion. The number 0 assigned to termin stays a date, the
    // zero day 1899-12-30. Null stays Null in a String variable, and ilosc starts as Null and then
    // takes the text '12' as the Integer 12.
    engine.setScript(QStringLiteral("begin kwota := kwota * 2; termin := 0; opis := Null; "
                                    "if VarIsNull(ilosc) then ilosc := '12'; zgoda := not zgoda; end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    // Extended is stored as a Double, so the type reads back under that name.
    QCOMPARE(describe(engine.variable(QStringLiteral("kwota"))), QStringLiteral("Double:3"));
    QCOMPARE(describe(engine.variable(QStringLiteral("termin"))), QStringLiteral("Date:1899-12-30"));
    QCOMPARE(describe(engine.variable(QStringLiteral("opis"))), QStringLiteral("Null"));
    QCOMPARE(describe(engine.variable(QStringLiteral("ilosc"))), QStringLiteral("Integer:12"));
    QCOMPARE(describe(engine.variable(QStringLiteral("zgoda"))), QStringLiteral("Boolean:True"));
    // Asking for an unknown name is not an error; it gives an empty value. A host that must tell
    // the two apart can use hasVariable().
    QCOMPARE(describe(engine.variable(QStringLiteral("unknown"))), QStringLiteral("Empty"));
    // Null becomes a QVariant that holds a null pointer, which differs from the invalid QVariant
    // that stands for Empty.
    QCOMPARE(engine.variable(QStringLiteral("opis")).toQVariant().typeId(), QMetaType::Nullptr);
}

void TestScriptHost::callbacksReceiveUpperNameAndDefaults()
{
    Engine engine;
    Recorder recorder;
    registerCatalogue(engine, recorder);
    // SendMail gets four of its nine arguments, so the other five must come from the signature:
    // three empty texts, False and 0. SendMailToUser gets all eight, and none of them may be
    // replaced by a default, not even the empty text.
    engine.setScript(QStringLiteral("var ok: Boolean; begin ok := SendMail('Jan', 'j@x.pl', 'Temat', 'Treść'); "
                                    "ok := SendMailToUser(3, 'S', 'M', '', 'r@x.pl', 'D#1', True, 9); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(recorder.calls.size(), 2);
    QCOMPARE(recorder.calls[0].name, QStringLiteral("SENDMAIL"));
    // An empty class name tells the callback that a plain routine was called and not a method.
    QCOMPARE(recorder.calls[0].className, QString());
    QCOMPARE(recorder.calls[0].params,
             QStringList({"String:Jan", "String:j@x.pl", "String:Temat", QString::fromUtf8("String:Treść"),
                          "String:", "String:", "String:", "Boolean:False", "Integer:0"}));
    QCOMPARE(recorder.calls[1].params, QStringList({"Integer:3", "String:S", "String:M", "String:", "String:r@x.pl",
                                                    "String:D#1", "Boolean:True", "Integer:9"}));
}

void TestScriptHost::varParametersReturnThroughCallbacks()
{
    Engine engine;
    Recorder recorder;
    registerCatalogue(engine, recorder);
    // The script's variables have no values when they are passed; all results come from the
    // callback through the var parameters. GetCellsRectFromRange fills l, t, r and b with 30, 40,
    // 50 and 60, and checking the first and the last shows that the order is kept.
    engine.setScript(QStringLiteral("var name, descr: String; created: TDateTime; ok: Boolean; l, t, r, b: Integer;\n"
                                    "begin\n"
                                    "  ok := GetAttachmentDetails('D#5', name, descr, created);\n"
                                    "  SpreadsheetsHelper.GetCellsRectFromRange('wb', 'range', True, l, t, r, b);\n"
                                    "end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("name"))), QStringLiteral("String:plik.pdf"));
    QCOMPARE(describe(engine.variable(QStringLiteral("descr"))), QStringLiteral("String:Opis"));
    QCOMPARE(describe(engine.variable(QStringLiteral("created"))), QStringLiteral("Date:2023-03-15 12:00:00"));
    QCOMPARE(describe(engine.variable(QStringLiteral("ok"))), QStringLiteral("Boolean:True"));
    QCOMPARE(describe(engine.variable(QStringLiteral("l"))), QStringLiteral("Integer:30"));
    QCOMPARE(describe(engine.variable(QStringLiteral("b"))), QStringLiteral("Integer:60"));
    // var arguments must be variables.
    engine.setScript(
        QStringLiteral("var n, d: String; c: TDateTime; begin GetAttachmentDetails('D#5', 'x', d, c); end."));
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Wymagana zmienna (1:67)"));
}

void TestScriptHost::resultsConvertToDeclaredType()
{
    Engine engine;
    Recorder recorder;
    registerCatalogue(engine, recorder);
    // The targets are Variants, which keep the type they are given. The types checked below
    // therefore come from converting the callback's result and not from the assignment.
    engine.setScript(QStringLiteral("var a, b, c: Variant; begin a := GetUserFromRole(-3); b := GetRoleId(''); "
                                    "c := GetFieldVisible('x'); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    // The callback returned the text "17"; the declared Integer result turned it into a number
    // before the script saw it.
    QCOMPARE(describe(engine.variable(QStringLiteral("a"))), QStringLiteral("Integer:17"));
    QCOMPARE(describe(engine.variable(QStringLiteral("b"))), QStringLiteral("Null"));
    // A callback that leaves its result empty gives an empty value.
    QCOMPARE(describe(engine.variable(QStringLiteral("c"))), QStringLiteral("Boolean:False"));
}

void TestScriptHost::classMethodsOnGlobalObject()
{
    Engine engine;
    Recorder recorder;
    registerCatalogue(engine, recorder);
    engine.setScript(QStringLiteral("var v: Variant; begin v := SpreadsheetsHelper.GetCellValue('wb', '', 'A1'); "
                                    "SpreadsheetsHelper.SavePDFToFile('wb', '#1', 'out.pdf', 'Opis'); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("v"))), QStringLiteral("String:wb!A1"));
    QCOMPARE(recorder.calls.size(), 2);
    // The class name keeps its registered spelling, while the method name arrives in upper case.
    QCOMPARE(recorder.calls[0].className, QStringLiteral("TSpreadsheetsHelper"));
    QCOMPARE(recorder.calls[0].name, QStringLiteral("GETCELLVALUE"));
    QCOMPARE(recorder.calls[0].hostData.toString(), QStringLiteral("workbooks"));
    // Methods fill in defaults just as plain routines do: four arguments were given and the last
    // three come from the signature.
    QCOMPARE(recorder.calls[1].params, QStringList({"String:wb", "String:#1", "String:out.pdf", "String:Opis",
                                                    "Integer:0", "Integer:0", "String:"}));
    // Methods are checked when the object's class is known.
    engine.setScript(QStringLiteral("begin SpreadsheetsHelper.NoSuchMethod; end."));
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Niezadeklarowany identyfikator: 'NoSuchMethod' (1:26)"));
    // The object also works through a Variant, looked up when called.
    engine.setScript(
        QStringLiteral("var o, v: Variant; begin o := SpreadsheetsHelper; v := o.GetCellValue('x', '', 'B2'); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("v"))), QStringLiteral("String:x!B2"));
}

void TestScriptHost::registeredNamesShadowStandardLibrary()
{
    Engine engine;
    // The host may register a name the standard library already has, and its routine wins. The
    // prefix "host:" shows which one was called.
    QVERIFY(engine.addFunction(QStringLiteral("function UpperCase(S: String): String"),
                               [](Object *, const QString &, const QString &, Params &p) {
                                   return Value(QStringLiteral("host:") + p[0].string());
                               }));
    // The host's routine leaves 'a' in lower case and adds its prefix, and LowerCase still comes
    // from the library, so the result is "host:a" plus "b".
    engine.setScript(QStringLiteral("var r: String; begin r := UpperCase('a') + LowerCase('B'); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("r"))), QStringLiteral("String:host:ab"));
    // The script's own declarations also shadow the standard library.
    engine.setScript(QStringLiteral("function Trim(S: String): String; begin Result := '[' + S + ']'; end; "
                                    "var r: String; begin r := Trim(' a '); end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("r"))), QStringLiteral("String:[ a ]"));
}

void TestScriptHost::scriptCannotRedeclareRegisteredName()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String")));
    // The clash is found although the case differs, because names are compared without it. Unlike
    // a library name, a name registered by the host can't be hidden by the script.
    engine.setScript(QStringLiteral("var errormessage: Integer; begin end."));
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Identyfikator zadeklarowany ponownie: 'errormessage' (1:5)"));
    // Constants and variables share one set of names. The message has no position this time, as
    // there is no source text to point into.
    QVERIFY(!engine.addConstant(QStringLiteral("ERRORMESSAGE"), QStringLiteral("String"), Value("x")));
    QCOMPARE(engine.errorText(), QStringLiteral("Identyfikator zadeklarowany ponownie: 'ERRORMESSAGE'"));
}

void TestScriptHost::callbackExceptionEndsRun()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String")));
    QVERIFY(engine.addFunction(QStringLiteral("procedure Boom"),
                               [](Object *, const QString &, const QString &, Params &) -> Value {
                                   throw std::runtime_error("host failed");
                               }));
    engine.setScript(QStringLiteral("begin\n  ErrorMessage := 'before';\n  Boom;\n  ErrorMessage := 'after';\nend."));
    QVERIFY(!engine.execute());
    QCOMPARE(engine.errorText(), QStringLiteral("host failed (3:3)"));
    // Work done before the failure is kept: the first assignment stands and the one after Boom
    // never ran.
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:before"));
    // The running state has to be cleared on the error path too, or the next execute() would be
    // refused as a nested run.
    QVERIFY(!engine.isRunning());
    // A script can catch it.
    engine.setScript(QStringLiteral("begin try Boom; except ErrorMessage := 'caught'; end; end."));
    QVERIFY(engine.execute());
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:caught"));
}

void TestScriptHost::callbackMaySetVariableDuringRun()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("pole"), QStringLiteral("Integer"), Value(1)));
    QVERIFY(engine.addFunction(
        QStringLiteral("procedure SetDocumentData(ADocumentId: Integer; AFieldName: String; AValue: Variant)"),
        [&engine](Object *, const QString &, const QString &, Params &p) {
            // The variable's name and value both come from the script. The text '42' is converted
            // to the declared Integer on the way in.
            engine.setVariable(p[1].string(), p[2]);
            return Value();
        }));
    // pole is read right after the call, in the same run, so seen = 42 shows that the script reads
    // the current value and not a copy from the start.
    engine.setScript(QStringLiteral("var seen: Integer; begin SetDocumentData(1, 'pole', '42'); seen := pole; end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QCOMPARE(describe(engine.variable(QStringLiteral("seen"))), QStringLiteral("Integer:42"));
}

void TestScriptHost::nestedRunIsRefused()
{
    Engine engine;
    // Both flags start with the opposite of the expected result, so the test can't pass if the
    // callback is never called.
    bool nestedResult = true;
    bool running = false;
    QVERIFY(engine.addFunction(QStringLiteral("procedure Nested"),
                               [&](Object *, const QString &, const QString &, Params &) {
                                   running = engine.isRunning();
                                   // A second run on the same engine, started from inside a
                                   // callback, returns false and leaves the outer run going.
                                   nestedResult = engine.execute();
                                   // Clearing during a run must not pull the program away from
                                   // under it: the outer run still goes on to a := 5, and a can be
                                   // read afterwards.
                                   engine.clear();
                                   return Value();
                               }));
    engine.setScript(QStringLiteral("var a: Integer; begin Nested; a := 5; end."));
    QVERIFY2(engine.execute(), qPrintable(engine.errorText()));
    QVERIFY(running);
    QVERIFY(!nestedResult);
    QCOMPARE(describe(engine.variable(QStringLiteral("a"))), QStringLiteral("Integer:5"));
}

void TestScriptHost::clearForgetsEverything()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("x"), QStringLiteral("Integer"), Value(1)));
    QVERIFY(engine.addFunction(QStringLiteral("procedure P"), {}));
    engine.setScript(QStringLiteral("begin x := 2; end."));
    QVERIFY(engine.execute());
    // Outside a run clear() succeeds and removes the registered names and their values.
    QVERIFY(engine.clear());
    QVERIFY(!engine.hasVariable(QStringLiteral("x")));
    // P was registered before, so the failed compile shows that routines are forgotten as well as
    // variables.
    engine.setScript(QStringLiteral("begin P; end."));
    QVERIFY(!engine.compile());
    QCOMPARE(engine.errorText(), QStringLiteral("Niezadeklarowany identyfikator: 'P' (1:7)"));
    // The same names can be registered again.
    QVERIFY(engine.addVariable(QStringLiteral("x"), QStringLiteral("String")));
    QCOMPARE(describe(engine.variable(QStringLiteral("x"))), QStringLiteral("String:"));
}

void TestScriptHost::stepBudget()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("n"), QStringLiteral("Integer")));
    engine.setScript(QStringLiteral("var i: Integer; begin for i := 1 to 1000 do n := n + 1; end."));
    // Too few steps for 1000 passes, so the loop is cut off part of the way.
    engine.setStepBudget(500);
    QVERIFY(!engine.execute());
    QVERIFY(engine.errorText().startsWith(QStringLiteral("Przekroczono limit kroków wykonania skryptu")));
    const qint64 partial = engine.variable(QStringLiteral("n")).integer();
    // The exact count depends on how many steps one pass costs, so only the range is checked: some
    // passes ran, but fewer than the 500 steps allowed.
    QVERIFY(partial > 0 && partial < 500);
    // Host variables keep their values between runs.
    engine.setStepBudget(10'000);
    QVERIFY(engine.execute());
    // The second run has a budget of its own and finishes its 1000 passes, starting from the
    // partial count that n kept.
    QCOMPARE(engine.variable(QStringLiteral("n")).integer(), partial + 1000);
}

// The wall clock ends a run that the step budget would let go on: a loop of
// calls that block, or a tight loop under a budget too large to matter.
void TestScriptHost::timeLimit_data()
{
    QTest::addColumn<QString>("script");
    // Uses up few steps, as nearly all the time goes by inside the host's callback.
    QTest::newRow("blocking calls") << "begin while True do Wait; end.";
    // Never calls the host, so the engine has to look at the clock while running script code.
    QTest::newRow("tight loop") << "var i: Integer; begin while True do i := i + 1; end.";
}

void TestScriptHost::timeLimit()
{
    QFETCH(QString, script);
    Engine engine;
    // Stays -1 unless Wait is called, which tells "never measured" from a real remaining time.
    qint64 left = -1;
    QVERIFY(engine.addFunction(QStringLiteral("procedure Wait"),
                               [&engine, &left](Object *, const QString &, const QString &, Params &) {
                                   left = engine.remainingTime();
                                   QThread::msleep(100);
                                   return Value();
                               }));
    QCOMPARE(engine.timeLimit(), Engine::kDefaultTimeLimitMs);
    // With the largest possible budget, only the clock can end the run.
    engine.setStepBudget(std::numeric_limits<qint64>::max());
    engine.setTimeLimit(300);
    engine.setScript(script);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!engine.execute());
    QVERIFY2(engine.errorText().startsWith(QStringLiteral("Przekroczono limit czasu wykonania skryptu")),
             qPrintable(engine.errorText()));
    // The run must not end before the limit. It may end a little after it, since a call that is
    // already sleeping for 100 ms is not cut short; the upper bound leaves room for that and for a
    // slow machine.
    QVERIFY2(clock.elapsed() >= 300 && clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(engine.remainingTime(), -1); // no run
    // The tight loop never calls Wait, so there is nothing to check for it. In the other row the
    // last value seen in the callback must lie within the limit.
    if (script.contains(QLatin1String("Wait")))
        QVERIFY(left >= 0 && left <= 300);
    // Not catchable by the script either.
    engine.setScript(QStringLiteral("begin try while True do Wait; except end; end."));
    QVERIFY(!engine.execute());
    QVERIFY(engine.errorText().startsWith(QStringLiteral("Przekroczono limit czasu wykonania skryptu")));
}

void TestScriptHost::runtimeErrorKeepsVariables()
{
    Engine engine;
    QVERIFY(engine.addVariable(QStringLiteral("ErrorMessage"), QStringLiteral("String")));
    // StrToInt fails while the right side is still being worked out, so the second assignment
    // never happens and 'Brak' remains.
    engine.setScript(
        QStringLiteral("begin ErrorMessage := 'Brak'; ErrorMessage := ErrorMessage + IntToStr(StrToInt('x')); end."));
    QVERIFY(!engine.execute());
    QCOMPARE(engine.errorText(), QStringLiteral("'x' nie jest prawidłową liczbą całkowitą (1:71)"));
    QCOMPARE(describe(engine.variable(QStringLiteral("ErrorMessage"))), QStringLiteral("String:Brak"));
    // The next run starts again.
    engine.setScript(QStringLiteral("begin ErrorMessage := 'ok'; end."));
    QVERIFY(engine.execute());
    // A successful run clears the error of the one before.
    QCOMPARE(engine.error().message, QString());
}

void TestScriptHost::textLengthIsBounded()
{
    Engine engine;
    // The text doubles with each pass: 2, 4, 8 and so on up to 512. The ninth pass would make 1024
    // characters, which is over 1000, so it fails.
    engine.setMaxTextLength(1000);
    engine.setScript(QStringLiteral(
        "var s: String; begin s := 'ab'; try while True do s := s + s; except s := 'caught'; end; end."));
    // The script tries to catch the error and must not succeed, or the endless loop could be
    // wrapped and started again. The reported column 51 is where the assignment in the loop
    // begins.
    QVERIFY(!engine.execute());
    QCOMPARE(engine.errorText(), QStringLiteral("Tekst jest zbyt długi (ponad 1000 znaków) (1:51)"));
}

// Each row gives a QVariant, the script value it becomes, and the QVariant that comes back. The
// last differs from the first where the script has fewer types than Qt.
void TestScriptHost::qvariantExchange_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("back");
    QTest::newRow("invalid") << QVariant() << "Empty" << QVariant();
    // A null QString is Null and not an empty text. Its string type is lost on the way, so it
    // comes back as a null pointer.
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << "Null" << QVariant::fromValue(nullptr);
    QTest::newRow("int") << QVariant(5) << "Integer:5" << QVariant(5);
    // 2 to the power of 40 is 1099511627776, too large for 32 bits, so it has to become an Int64
    // instead of being cut down to an Integer.
    QTest::newRow("int64") << QVariant(qlonglong(1) << 40) << "Int64:1099511627776" << QVariant(qlonglong(1) << 40);
    // The text form uses a decimal comma, hence "2,5"; the number that comes back is unchanged.
    QTest::newRow("double") << QVariant(2.5) << "Double:2,5" << QVariant(2.5);
    QTest::newRow("bool") << QVariant(true) << "Boolean:True" << QVariant(true);
    QTest::newRow("text") << QVariant(QStringLiteral("zł")) << QString::fromUtf8("String:zł")
                          << QVariant(QStringLiteral("zł"));
    // The script has one type for dates with and without a time. A plain date comes back as a
    // QDateTime at midnight, and the text form leaves a midnight time out.
    QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << "Date:2024-03-05"
                          << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    QTest::newRow("date time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15)))
                               << "Date:2024-03-05 13:14:15"
                               << QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15)));
}

void TestScriptHost::qvariantExchange()
{
    QFETCH(QVariant, input);
    QFETCH(QString, value);
    QFETCH(QVariant, back);
    // Both directions are checked on the same value, so an error in one can't be hidden by an
    // opposite error in the other: describe() sees the value in between.
    const Value v = Value::fromQVariant(input);
    QCOMPARE(describe(v), value);
    QCOMPARE(v.toQVariant(), back);
}

// Scripts need no windows or fonts, so the tests run with a core application and without a
// display.
QTEST_GUILESS_MAIN(TestScriptHost)
#include "tst_scripthost.moc"
