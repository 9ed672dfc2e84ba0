// Script engine: a loop of integer arithmetic and text work run by the engine
// and, for comparison, the same program run by Lua 5.4; and compiling a
// script of 2,000 lines.
#include "bench/bench.h"

#include "platform/script/engine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

using arvena::script::Engine;

namespace {

// The place marker %1 takes the iteration count. Step 1 makes k = 10 and s = 'abc10xyz' and adds
// 'bc1' to t. Each step adds three characters, so t passes 100 at 102, after 34 steps: a million
// steps empty it 29,411 times and leave total at 2,999,922.
const char *const kPascal = R"(var i, k, n: Integer; s, t: String; total: Integer;
begin
  n := 0; t := ''; total := 0;
  for i := 1 to %1 do
  begin
    k := (i * 7 + 3) mod 1000;
    s := 'abc' + IntToStr(k) + 'xyz';
    if Pos('9', s) > 0 then n := n + 1;
    t := t + Copy(s, 2, 3);
    if Length(t) > 100 then
    begin
      total := total + Length(t);
      t := '';
    end;
  end;
end.)";

// Has to compute the same as kPascal, since the results are compared. string.sub takes the last
// position where Copy takes a length, hence 2, 4 against 2, 3. In "% 1000" the space keeps
// QString::arg from seeing a place marker.
const char *const kLua = R"(local n, t, total = 0, '', 0
for i = 1, %1 do
  local k = (i * 7 + 3) % 1000
  local s = 'abc' .. tostring(k) .. 'xyz'
  if string.find(s, '9', 1, true) then n = n + 1 end
  t = t .. string.sub(s, 2, 4)
  if #t > 100 then
    total = total + #t
    t = ''
  end
end
print(n, total)
)";

// A script of about `lines` lines: procedures with the usual statements.
QString largeScript(int lines)
{
    // `written` counts this line and 11 per procedure. For 2,000 the loop stops at 1 + 182 * 11 =
    // 2,003, and the closing part adds 4, so the script has 2,007 lines.
    QString s = QStringLiteral("var a, b: Integer; s: String;\n");
    int written = 1, n = 0;
    while (written < lines - 3) {
        // Both %1 take the procedure's number, as its name and as the factor, so no two procedures
        // are alike.
        s += QStringLiteral("procedure P%1(var x: Integer; t: String);\n"
                            "var i: Integer;\n"
                            "begin\n"
                            "  for i := 1 to 10 do\n"
                            "    if (i mod 3 = 0) and (Length(t) > 2) then\n"
                            "      x := x + i * %1\n"
                            "    else\n"
                            "      x := x - Pos('a', t + IntToStr(i));\n"
                            "  case x of 1: t := 'one'; 2..5: t := 'few'; else t := Copy(t, 1, 2); end;\n"
                            "  try x := x div (i - 10); except x := 0; end;\n"
                            "end;\n")
                 .arg(n++);
        written += 11;
    }
    // Calls P0, so `lines` has to be above 4 for the loop to have written that procedure.
    s += QStringLiteral("begin\n  a := 1;\n  P0(a, 'abc');\nend.\n");
    return s;
}

int run(const QStringList &args, QTextStream &out)
{
    // The first argument sets the number of iterations; text that is not a number becomes 0 and
    // the loop body never runs.
    const int iterations = args.isEmpty() ? 1'000'000 : args.first().toInt();

    Engine engine;
    // The largest signed 64-bit number, so that the step budget does not end a long loop.
    engine.setStepBudget(0x7fffffffffffffff);
    engine.setScript(QString::fromLatin1(kPascal).arg(iterations));
    QElapsedTimer timer;
    timer.start();
    if (!engine.compile()) {
        out << "compile error: " << engine.errorText() << "\n";
        return 1;
    }
    // Started anew after compiling: the engine's figure covers execution alone.
    timer.restart();
    if (!engine.execute()) {
        out << "run error: " << engine.errorText() << "\n";
        return 1;
    }
    const double engineMs = timer.nsecsElapsed() / 1e6;
    // Written as "n total" with one space, the form the Lua output is brought to before the two
    // are compared.
    const QString engineResult = QStringLiteral("%1 %2")
                                     .arg(engine.variable(QStringLiteral("n")).integer())
                                     .arg(engine.variable(QStringLiteral("total")).integer());
    out << "script loop (" << iterations << " iterations): " << QString::number(engineMs, 'f', 1) << " ms, result "
        << engineResult << "\n";

    QTemporaryDir dir;
    const QString luaFile = dir.filePath(QStringLiteral("loop.lua"));
    {
        // The enclosing block closes the file, and so flushes it, before Lua reads it.
        QFile f(luaFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QString::fromLatin1(kLua).arg(iterations).toUtf8());
    }
    QProcess lua;
    // This time includes starting the process and compiling the Lua script, which matters for the
    // ratio when there are few iterations.
    timer.restart();
    lua.start(QStringLiteral("lua5.4"), {luaFile});
    // Waits up to ten minutes. A missing or failing Lua is reported and the benchmark goes on
    // without the ratio.
    if (!lua.waitForFinished(600'000) || lua.exitCode() != 0) {
        out << "lua5.4 did not run: " << lua.errorString() << "\n";
    } else {
        const double luaMs = timer.nsecsElapsed() / 1e6;
        // print separates its values with a tab and ends the line; simplified() leaves a single
        // space between them.
        const QString luaResult = QString::fromUtf8(lua.readAllStandardOutput()).simplified();
        out << "lua5.4 loop: " << QString::number(luaMs, 'f', 1) << " ms, result " << luaResult << "\n";
        out << "ratio engine/lua: " << QString::number(engineMs / luaMs, 'f', 2)
            << (luaResult == engineResult ? "" : " (results differ!)") << "\n";
    }

    const QString big = largeScript(2000);
    Engine compiler;
    compiler.setScript(big);
    timer.restart();
    const bool ok = compiler.compile();
    const double compileMs = timer.nsecsElapsed() / 1e6;
    // Prints the counted lines, as largeScript overshoots the number asked for.
    out << "compile " << big.count(QLatin1Char('\n')) << " lines: " << QString::number(compileMs, 'f', 2) << " ms"
        << (ok ? "" : " (error: " + compiler.errorText() + ")") << "\n";
    // The host figure: a record window's script over its fields, in a worker
    // with widgets.
    const int host = arvena::bench::runWorker(QStringLiteral("arvena-script-bench"), {}, out);
    // Fails if the large script does not compile or the host worker fails; a missing Lua or
    // differing results do not count.
    return ok && host == 0 ? 0 : 1;
}

} // namespace

ARVENA_BENCHMARK(
    "script", "script engine loop against lua5.4, compiling 2,000 lines, and a record window's script run by the host",
    run);
