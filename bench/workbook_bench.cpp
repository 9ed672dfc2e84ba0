// Workbooks: a 50,000-row x 10-column .xlsx (five columns of numbers, five of
// text, 5,000 formulas of the declared set) written by a generator of its
// own that computes the formulas' values itself; the workbook layer opens
// it, writes 100 inputs and reads the 100 results that depend on them
// (checked against the generator), and saves it. Opening and the rest run
// in a child process so that its peak memory is the workbook's alone.
#include "bench/bench.h"

#include "platform/office/workbook.h"
#include "platform/office/zip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace arvena::office;

namespace {

// Rows has to stay a multiple of FormulaEvery, as the counts below divide one by the other: 50,000
// / 10 = 5,000 formulas.
constexpr int Rows = 50'000;
constexpr int FormulaEvery = 10; // a formula in column E of every tenth row
constexpr int Inputs = 100;

// The numbers of a row: columns A to D (E holds a number or the formula).
double numberAt(int row, int col)
{
    // Whole numbers from 0 to 999, with a quarter added in column B, which binary floating point
    // holds exactly. Row index 10 has 370 in A and 471.25 in B.
    return double((row * 37 + col * 101) % 1000) + (col == 1 ? 0.25 : 0);
}

// The texts repeat every 5,000 rows: row index 5003 gives "Pozycja 3" again.
QString textAt(int row, int col)
{
    return QStringLiteral("Pozycja %1 kolumna %2").arg(row % 5000).arg(col);
}

// The formula of a row and its value, computed here without the layer's
// evaluator; `a` stands for the value in column A.
struct Computed {
    QString formula;
    // Tells which of the two values below holds the result.
    bool isText;
    double number;
    QString text;
};

// Rounds the magnitude and puts the sign back, so halves move away from zero: -2.5 to 0 digits
// becomes 3 and then -3. A plain floor of v + 0.5 would give -2.
double roundHalfAway(double v, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::copysign(std::floor(std::fabs(v) * scale + 0.5), v) / scale;
}

// The value of A is a parameter so that the same function predicts the result both for the
// generated input and for the changed one. The kind of formula goes round in tens: row index 120
// gives 12 % 10 = 2, the IF, written for sheet row 121.
Computed formulaOf(int row, double a)
{
    // Row indexes count from 0, references in the sheet from 1.
    const int r = row + 1;
    const double b = numberAt(row, 1), c = numberAt(row, 2), d = numberAt(row, 3);
    const QString f = textAt(row, 5);
    switch ((row / FormulaEvery) % 10) {
    case 0:
        return {QStringLiteral("A%1*2+B%1").arg(r), false, a * 2 + b, {}};
    case 1:
        return {QStringLiteral("SUM(A%1:D%1)").arg(r), false, a + b + c + d, {}};
    case 2:
        // The comparison is strict, so exactly 500 gives the second text.
        return {QStringLiteral("IF(A%1>500,\"duży\",\"mały\")").arg(r), true, 0,
                a > 500 ? QStringLiteral("duży") : QStringLiteral("mały")};
    case 3:
        return {QStringLiteral("ROUND(A%1/7,2)").arg(r), false, roundHalfAway(a / 7, 2), {}};
    case 4:
        // The number joins the text in its shortest form: 370 gives "Poz370" and, after the edit,
        // 493.5 gives "Poz493.5". The default six significant digits are enough, as the largest
        // value is 1122.5.
        return {QStringLiteral("LEFT(F%1,3)&A%1").arg(r), true, 0, f.left(3) + QString::number(a)};
    case 5:
        return {QStringLiteral("MAX(A%1,B%1,C%1)").arg(r), false, std::max({a, b, c}), {}};
    case 6:
        // MOD written out with floor: 370 - 7 * 52 = 6, and 493.5 - 7 * 70 = 3.5.
        return {QStringLiteral("MOD(A%1,7)").arg(r), false, a - 7 * std::floor(a / 7), {}};
    case 7:
        return {QStringLiteral("LEN(F%1)+A%1").arg(r), false, double(f.size()) + a, {}};
    case 8:
        return {QStringLiteral("AVERAGE(A%1:C%1)").arg(r), false, (a + b + c) / 3, {}};
    default:
        return {QStringLiteral("ABS(B%1-A%1)").arg(r), false, std::fabs(b - a), {}};
    }
}

// Needed for the formulas too: the & that joins texts and the quotes and > of the IF would
// otherwise go raw into the XML.
QByteArray escaped(const QString &s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Builds the sheet and the shared strings in one pass, since the cells refer to the strings by
// position, then packs them with the small parts that tie the workbook together.
QByteArray generate()
{
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Room for 40 MiB up front, so the appends do not keep moving a growing buffer.
    sheet.reserve(40 << 20);
    QByteArray strings;
    int stringCount = 0;
    for (int row = 0; row < Rows; ++row) {
        const QByteArray r = QByteArray::number(row + 1);
        sheet += "<row r=\"" + r + "\">";
        for (int col = 0; col < 10; ++col) {
            // One letter per column, which holds only up to Z: column 4 of the first row is E1.
            const QByteArray ref = QByteArray(1, char('A' + col)) + r;
            if (col == 4 && row % FormulaEvery == 0) {
                const Computed c = formulaOf(row, numberAt(row, 0));
                // The stored result follows its formula. A text result is marked as such, a number
                // needs no mark, and 17 significant digits bring back the same double.
                sheet += "<c r=\"" + ref + '"' + (c.isText ? " t=\"str\"" : "") + "><f>" + escaped(c.formula) +
                         "</f><v>" + (c.isText ? escaped(c.text) : QByteArray::number(c.number, 'g', 17)) +
                         "</v></c>";
            } else if (col < 5) {
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(numberAt(row, col), 'g', 17) + "</v></c>";
            } else {
                // The cell holds the index of its string, so the counter and the append below must
                // stay in step. Repeated texts get entries of their own: 50,000 rows by 5 columns
                // make 250,000.
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(stringCount++) + "</v></c>";
                strings += "<si><t>" + escaped(textAt(row, col)) + "</t></si>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"),
            head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                   "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                   "<Override PartName=\"/xl/sharedStrings.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                   "</Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                   "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/workbook.xml"),
            head + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<sheets><sheet name=\"Dane\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // The sheet is found through rId1, which must be the same here and in the sheet entry of the
    // workbook part.
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                   "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                   "Target=\"sharedStrings.xml\"/></Relationships>");
    zip.add(QStringLiteral("xl/sharedStrings.xml"),
            head + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                QByteArray::number(stringCount) + "\" uniqueCount=\"" + QByteArray::number(stringCount) + "\">" +
                strings + "</sst>");
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    return zip.finish();
}

// The kind of value must agree first. Texts must be equal; numbers may differ by a billionth of
// the expected value, or by 1e-9 when that is below 1, because a different order of additions
// changes the last bits. For 2000 the margin is 0.000002.
bool matches(const CellValue &v, const Computed &c)
{
    if (c.isText)
        return v.isText() && v.text == c.text;
    return v.isNumber() && std::fabs(v.number - c.number) <= 1e-9 * std::max(1.0, std::fabs(c.number));
}

// The kernel's high-water mark of resident memory for the whole process so far, from a line such
// as "VmHWM: 123456 kB". -1 when it cannot be read.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Reads the timer without restarting it; the callers restart it themselves.
double ms(QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The child: open, check the stored results, write and read, save.
int measure(const QString &path, QTextStream &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Read before the timer starts, so the opening time has no disk access in it.
    QByteArray bytes = file.readAll();
    file.close();
    QElapsedTimer t;
    t.start();
    Workbook wb = Workbook::open(bytes, QStringLiteral("xlsx"));
    const double openMs = ms(t);
    // Drops the file's bytes, which are not needed once the workbook is open.
    bytes.clear();

    int wrong = 0;
    std::vector<int> rows;
    // Multiples of ten, so each row has a formula. 4999 is -1 modulo 5000, so the rows run 0,
    // 49990, 49980 and so on without repeats, and each of the ten kinds of formula comes up ten
    // times.
    for (int i = 0; i < Inputs; ++i)
        rows.push_back((i * 4999 % (Rows / FormulaEvery)) * FormulaEvery);
    // Checked before the first write, so these are the results as opened.
    for (int row : rows)
        wrong += !matches(wb.value(0, row, 4), formulaOf(row, numberAt(row, 0)));

    t.restart();
    std::vector<CellValue> results;
    results.reserve(rows.size());
    // The inputs are all written before the first result is read. The shift changes the outcome of
    // some IFs too: 400 becomes 523.5 and passes 500.
    for (int row : rows)
        wb.setCell(0, row, 0, numberAt(row, 0) + 123.5);
    // Only collected here; comparing them waits until the time is taken.
    for (int row : rows)
        results.push_back(wb.value(0, row, 4));
    const double editMs = ms(t);
    for (size_t i = 0; i < rows.size(); ++i)
        wrong += !matches(results[i], formulaOf(rows[i], numberAt(rows[i], 0) + 123.5));

    t.restart();
    const QByteArray saved = wb.save(QStringLiteral("xlsx"));
    const double saveMs = ms(t);
    // Opens the saved bytes afresh, untimed, to see that the changed results got into the file.
    const Workbook again = Workbook::open(saved, QStringLiteral("xlsx"));
    for (int row : rows)
        wrong += !matches(again.value(0, row, 4), formulaOf(row, numberAt(row, 0) + 123.5));

    out << QStringLiteral("open:                 %1 ms (goal < 1000)\n").arg(openMs, 0, 'f', 1);
    out << QStringLiteral("write 100 + read 100: %1 ms (goal < 50)\n").arg(editMs, 0, 'f', 2);
    out << QStringLiteral("save:                 %1 ms (goal < 1000), %2 bytes\n").arg(saveMs, 0, 'f', 1).arg(saved.size());
    // Read last, so the peak also covers saving and the second workbook, which is held together
    // with the first.
    out << QStringLiteral("peak memory:          %1 MB (goal < 300)\n").arg(double(peakKilobytes()) / 1024, 0, 'f', 1);
    out << QStringLiteral("results that differ from the generator: %1\n").arg(wrong);
    // Only wrong results fail the benchmark; a missed time or memory goal is just printed.
    return wrong == 0 ? 0 : 1;
}

int run(const QStringList &args, QTextStream &out)
{
    // The same entry serves parent and child; these two arguments mark the child.
    if (args.size() == 2 && args[0] == u"--measure")
        return measure(args[1], out);
    // The folder goes when this function returns, so the child has to be finished by then.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    QElapsedTimer t;
    t.start();
    {
        // The block closes the file, so its content is written out before the child opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generate()) < 0)
            return 1;
        out << QStringLiteral("generated %1 rows x 10 columns, %2 formulas, %3 bytes in %4 ms\n")
                   .arg(Rows)
                   .arg(Rows / FormulaEvery)
                   .arg(file.size())
                   .arg(t.elapsed());
    }
    // Brings the line out before the child starts, whose error output goes straight to the
    // terminal.
    out.flush();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("workbook"), QStringLiteral("--measure"), path});
    // Waits without a time limit, however slow the machine is.
    child.waitForFinished(-1);
    out << QString::fromUtf8(child.readAllStandardOutput());
    // The child's verdict on the results becomes that of the benchmark.
    return child.exitCode();
}

} // namespace

ARVENA_BENCHMARK("workbook", "open, write+read and save a 50,000-row .xlsx with 5,000 formulas; peak memory", run);
