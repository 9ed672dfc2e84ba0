// The host worker of "arvena-bench script": a record window's "OnChange"
// script of 200 lines over 60 additional fields, compiled and run by the
// script host with the fields as variables and written back (goal under
// 5 ms), then run again reusing the compiled program; each time the best of five.
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "framework/core/userfielddefs.h"
#include "framework/scripthost/scripthost.h"
#include "framework/widgets/addfieldsgrid.h"
#include "shell/core/services/usersession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace arvena;

namespace {

constexpr int Fields = 60;
constexpr int Runs = 5;
// Field i has type Types[i % 5], so the 60 fields hold 12 of each. The order matters: the 'C'
// lines of the script refer to the field three places back, a 'T' field.
const char Types[] = {'T', 'N', 'D', 'C', 'R'};

// The least a window has to offer the script host: a grid of fields, a table name, a record id and
// an action handler that does nothing.
class BenchWindow : public scripthost::ScriptWindow {
public:
    BenchWindow()
    {
        QList<fw::UserFieldDef> defs;
        for (int i = 0; i < Fields; ++i) {
            fw::UserFieldDef d;
            d.id = i + 1;
            d.caption = QStringLiteral("Pole %1").arg(i);
            d.fieldType = QLatin1Char(Types[i % 5]);
            // Field 7 has type 'D' and becomes "fD7" here and "cln_d7" below. The script uses the
            // first form, through name(), and main sets values by the second, so the three places
            // have to change together.
            d.internalName = QStringLiteral("f%1%2").arg(d.fieldType).arg(i);
            d.fieldName = QStringLiteral("cln_%1%2").arg(d.fieldType.toLower()).arg(i);
            d.fieldSize = 100;
            d.spinEditMaxValue = 1000000;
            defs << d;
        }
        grid.setFields(defs);
    }
    // The function is const but returns a grid that can be changed, because the script's results
    // are written back to the fields.
    fw::AddFieldsGrid *scriptGrid() const override { return const_cast<fw::AddFieldsGrid *>(&grid); }
    QString scriptTable() const override { return QStringLiteral("dokumenty"); }
    int scriptRecordId() const override { return 1; }
    QVariant scriptAction(const QString &, const QVariant &, const QVariant &, const QVariant &) override { return {}; }
    fw::AddFieldsGrid grid;
};

QString name(int i)
{
    return QStringLiteral("f%1%2").arg(QLatin1Char(Types[i % 5])).arg(i);
}

// 200 lines: per field a few statements of the kinds such scripts use.
QString onChangeScript()
{
    // Four lines here, 193 from the loop and three at the end make the 200.
    QStringList lines = {QStringLiteral("var i, total: Integer; s: String;"), QStringLiteral("begin"),
                         QStringLiteral("  total := 0; s := '';"),
                         QStringLiteral("  if sysEvent <> 'OnChange' then Exit;")};
    // One line per pass, starting over after the last field: three full rounds of 60, then fields
    // 0 to 12 a fourth time.
    for (int i = 0; lines.size() < 197; i = (i + 1) % Fields) {
        const QString f = name(i);
        switch (Types[i % 5]) {
        case 'T':
            // True just for the field named in the event, which main sets to fT0. Its text "tekst
            // 0" and a semicolon are added four times, 32 characters in all, far from the 500
            // tested at the end.
            lines << QStringLiteral("  if sysLastEditedRow = '%1' then s := s + Trim(%1) + ';';").arg(f);
            break;
        case 'N':
            lines << QStringLiteral("  total := total + %1; if %1 > 100 then %1 := 100;").arg(f);
            break;
        case 'D':
            lines << QStringLiteral("  if %1 = 0 then %1 := EncodeDate(2026, 1, %2);").arg(f).arg(i % 28 + 1);
            break;
        case 'C':
            // The lowest 'C' field is 3, so i - 3 is never negative; field 3 names field 0, "fT0".
            lines << QStringLiteral("  if not %1 then SetFieldRequired('%2', total > 10);").arg(f, name(i - 3));
            break;
        default:
            lines << QStringLiteral("  %1 := CurrencyRound(%1 * 1.23, 2);").arg(f);
        }
    }
    // With the values main sets, a round of 'N' fields adds 1 + 6 + ... + 56 = 342. Three rounds
    // and the last 1 + 6 + 11 give 1,044, so this message is set.
    lines << QStringLiteral("  if total > 1000 then ErrorMessage := 'Suma ' + IntToStr(total) + ' za duża';")
          << QStringLiteral("  if Length(s) > 500 then ErrorMessage := s;") << QStringLiteral("end.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    UserSession session;
    fw::OpenRecords records;
    // A default QSqlDatabase has no connection, so the run needs no server. Session and records
    // are declared first and thus outlive the context built on them.
    fw::FrameworkContext ctx(QSqlDatabase(), session, records);
    BenchWindow window;
    // Text fields get "tekst 0", "tekst 5" and so on, the others their own index as a number.
    for (int i = 0; i < Fields; ++i)
        window.grid.SetAddFieldValue(QStringLiteral("cln_%1%2").arg(QChar(QLatin1Char(Types[i % 5])).toLower()).arg(i),
                                     Types[i % 5] == 'T' ? QVariant(QStringLiteral("tekst %1").arg(i)) : QVariant(i));
    const QString script = onChangeScript();
    scripthost::ScriptEvent event;
    // With another event name the script would leave at its fourth line and nearly nothing would
    // be timed.
    event.event = QStringLiteral("OnChange");
    event.lastEditedRow = name(0);
    scripthost::ScriptHost &host = scripthost::scriptHostOf(ctx);
    const auto timed = [&](const QString &text, QString &answer) {
        QElapsedTimer timer;
        timer.start();
        answer = host.run(window, text, event);
        return timer.nsecsElapsed() / 1e6;
    };
    QString answer;
    double compiled = 1e9, reused = 1e9;
    // A text changed by trailing spaces compiles anew.
    for (int run = 0; run < Runs; ++run)
        compiled = std::min(compiled, timed(script + QString(run, QLatin1Char(' ')), answer));
    for (int run = 0; run < Runs; ++run)
        reused = std::min(reused, timed(script, answer));
    // join() puts no line break after the last line, hence the + 1. An answer with "(" in it is
    // printed as an error; the script's own message about the sum has no such character.
    out << "host OnChange script (" << script.count(QLatin1Char('\n')) + 1 << " lines, " << Fields
        << " field variables), compile and run: " << QString::number(compiled, 'f', 2) << " ms (goal under 5 ms)"
        << (answer.contains(QLatin1Char('(')) ? QStringLiteral(", error: ") + answer : QString()) << "\n";
    out << "host same script run again, compiled program reused: " << QString::number(reused, 'f', 2) << " ms (best of "
        << Runs << "; " << host.compileCount() << " compiles for " << 2 * Runs << " runs)\n";
    // Compares the unrounded time: 4.996 ms prints as 5.00 and still passes. The time of the
    // reused program has no part in it.
    return compiled < 5 ? 0 : 1;
}
