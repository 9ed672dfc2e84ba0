// .xls (Excel 97-2003): values read through freexl, in a helper program of
// their own (arvena-xls-reader: freexl is not safe on every damaged file)
// from a private temporary copy (freexl opens a path); and a small writer of
// our own for values and sheet names (BIFF8 records in a compound file).
#include "platform/office/formats.h"
#include "platform/office/littleendian.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstring>

namespace arvena::office {

namespace {

// --- reading ---------------------------------------------------------------

// The helper program is built and installed beside this library.
QString readerProgram()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&readXls), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/arvena-xls-reader");
    return QCoreApplication::applicationDirPath() + QStringLiteral("/arvena-xls-reader");
}

QString unescape(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return QString::fromUtf8(out);
}

CellValue xlsValue(char kind, const QString &text, bool &date)
{
    date = false;
    switch (kind) {
    case 'n': {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw OfficeError(damagedPackageMessage());
        return CellValue::number_(v);
    }
    case 'd':
    case 't': {
        const QDateTime dt = kind == 't' ? QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         : QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        date = dt.isValid();
        return date ? CellValue::number_(dateToSerial(dt)) : CellValue::text_(text);
    }
    case 'h': {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return CellValue::number_(t.isValid() ? t.msecsSinceStartOfDay() / 86'400'000.0 : 0);
    }
    default:
        return CellValue::text_(text);
    }
}

// Runs the helper on a file; its output, bounded by the limits.
QByteArray runReader(const QString &path, const OfficeLimits &limits)
{
    const QString program = readerProgram();
    if (!QFileInfo::exists(program))
        throw OfficeError(QStringLiteral("Brak programu odczytującego pliki XLS (%1).").arg(program));
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {path, QString::number(limits.maxRows), QString::number(limits.maxColumns),
                            QString::number(limits.maxCells)});
    if (!process.waitForStarted())
        throw OfficeError(QStringLiteral("Nie można uruchomić programu odczytującego pliki XLS."));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        if (out.size() > limits.maxEntrySize || clock.elapsed() > 60'000) {
            process.kill();
            process.waitForFinished();
            throw OfficeError(QStringLiteral("Plik po rozpakowaniu przekracza dopuszczalny rozmiar."));
        }
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 2)
        throw OfficeError(damagedPackageMessage());
    if (process.exitCode() == 3)
        throw OfficeError(QStringLiteral("Skoroszyt jest zbyt duży, aby go otworzyć."));
    if (process.exitCode() == 4)
        throw OfficeError(QStringLiteral("Zaszyfrowane skoroszyty nie są obsługiwane."));
    if (process.exitCode() != 0)
        throw OfficeError(damagedPackageMessage());
    return out;
}

// --- writing ---------------------------------------------------------------

void record(QByteArray &b, quint16 type, const QByteArray &data)
{
    put16(b, type);
    put16(b, quint16(data.size()));
    b += data;
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, kind);   // 0x0005 workbook globals, 0x0010 worksheet
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x0006);
    return d;
}

// A text of a record: UTF-16, cut to what one record holds.
QByteArray unicodeText(const QString &s, bool longCount, int maxChars)
{
    const QString t = s.left(maxChars);
    QByteArray d;
    if (longCount)
        put16(d, quint16(t.size()));
    else
        d.append(char(t.size()));
    d.append(char(1)); // UTF-16
    for (QChar c : t)
        put16(d, c.unicode());
    return d;
}

QByteArray cellHeader(int row, int col, quint16 xf)
{
    QByteArray d;
    put16(d, quint16(row));
    put16(d, quint16(col));
    put16(d, xf);
    return d;
}

// The cell formats every BIFF8 file has: 15 of styles, then ours: 15
// plain, 16 a date.
void formats(QByteArray &b)
{
    QByteArray font;
    put16(font, 200); // 10 pt
    put16(font, 0);
    put16(font, 0x7FFF);
    put16(font, 400);
    put16(font, 0);
    font.append(char(0));
    font.append(char(0));
    font.append(char(0));
    font.append(char(0));
    font += unicodeText(QStringLiteral("Arial"), false, 255);
    for (int i = 0; i < 5; ++i)
        record(b, 0x0031, font);
    for (int i = 0; i < 17; ++i) {
        QByteArray xf;
        put16(xf, 0);                                  // font
        put16(xf, i == 16 ? 14 : 0);                   // number format: 14 is a date
        put16(xf, i < 15 ? 0xFFF5 : 0x0001);           // style or cell format
        put16(xf, 0x0020);
        put16(xf, 0);
        put32(xf, 0);
        put32(xf, 0);
        put16(xf, 0x20C0);
        record(b, 0x00E0, xf);
    }
}

QByteArray sheetStream(const WorkbookData &d, const Sheet &sheet)
{
    QByteArray b;
    record(b, 0x0809, bof(0x0010));
    QByteArray dims;
    const int rows = std::min(sheet.rows, 65536), cols = std::min(sheet.columns, 256);
    put32(dims, 0);
    put32(dims, quint32(rows));
    put16(dims, 0);
    put16(dims, quint16(cols));
    put16(dims, 0);
    record(b, 0x0200, dims);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const Cell *c = sheet.find(row, col);
            if (!c || c->value.isEmpty())
                continue;
            const CellValue &v = c->value;
            const quint16 xf = d.isDateStyle(c->style) ? 16 : 15;
            QByteArray r = cellHeader(row, col, xf);
            if (v.isNumber()) {
                double n = v.number;
                char raw[8];
                std::memcpy(raw, &n, 8);
                r.append(raw, 8);
                record(b, 0x0203, r); // NUMBER
            } else if (v.isBoolean() || v.isError()) {
                static const quint8 codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
                r.append(char(v.isBoolean() ? quint8(v.number != 0) : codes[int(v.error)]));
                r.append(char(v.isError()));
                record(b, 0x0205, r); // BOOLERR
            } else {
                r += unicodeText(v.text, true, 4000);
                record(b, 0x0204, r); // LABEL
            }
        }
    record(b, 0x000A, {});
    return b;
}

QByteArray workbookStream(const WorkbookData &d)
{
    std::vector<QByteArray> sheets;
    for (const Sheet &s : d.sheets)
        sheets.push_back(sheetStream(d, s));
    // The globals, with the sheets' offsets filled in once their size is known.
    auto globals = [&](const std::vector<quint32> &offsets) {
        QByteArray b;
        record(b, 0x0809, bof(0x0005));
        QByteArray codepage;
        put16(codepage, 1200);
        record(b, 0x0042, codepage);
        formats(b);
        for (size_t i = 0; i < d.sheets.size(); ++i) {
            QByteArray bound;
            put32(bound, offsets.empty() ? 0 : offsets[i]);
            bound.append(char(0));
            bound.append(char(0));
            bound += unicodeText(d.sheets[i].name, false, 31);
            record(b, 0x0085, bound);
        }
        record(b, 0x000A, {});
        return b;
    };
    quint32 at = quint32(globals({}).size());
    std::vector<quint32> offsets;
    for (const QByteArray &s : sheets) {
        offsets.push_back(at);
        at += quint32(s.size());
    }
    QByteArray stream = globals(offsets);
    for (const QByteArray &s : sheets)
        stream += s;
    return stream;
}

// A compound file holding one stream, "Workbook". Streams under 4096 bytes
// would go to the mini stream: the stream is padded instead.
QByteArray compoundFile(QByteArray stream)
{
    constexpr quint32 Free = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSector = 0xFFFFFFFD;
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const quint32 size = quint32(stream.size());
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const quint32 streamSectors = quint32(stream.size() / 512);
    quint32 fatSectors = 1;
    while (streamSectors + 1 + fatSectors > fatSectors * 128)
        ++fatSectors;
    if (fatSectors > 109)
        throw OfficeError(QStringLiteral("Skoroszyt jest zbyt duży, aby go zapisać w formacie XLS."));
    const quint32 directory = streamSectors;

    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);
    put32(header, fatSectors);
    put32(header, directory);
    put32(header, 0);
    put32(header, 4096);
    put32(header, End);
    put32(header, 0);
    put32(header, End);
    put32(header, 0);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? directory + 1 + i : Free);

    QByteArray dir;
    auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 length) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, Free);
        put32(e, Free);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, length);
        put32(e, 0);
        dir += e;
    };
    entry(QStringLiteral("Root Entry"), 5, 1, End, 0);
    entry(QStringLiteral("Workbook"), 2, Free, 0, size);
    entry({}, 0, Free, 0, 0);
    entry({}, 0, Free, 0, 0);

    QByteArray fat;
    for (quint32 i = 0; i < streamSectors; ++i)
        put32(fat, i + 1 < streamSectors ? i + 1 : End);
    put32(fat, End); // the directory
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, FatSector);
    while (fat.size() < qsizetype(fatSectors) * 512)
        put32(fat, Free);
    return header + stream + dir + fat;
}

} // namespace

void readXls(WorkbookData &d, const QByteArray &bytes)
{
    if (bytes.size() > d.limits.maxEntrySize)
        throw OfficeError(QStringLiteral("Plik po rozpakowaniu przekracza dopuszczalny rozmiar."));
    // freexl reads a file: a copy in a private folder (0700) that goes away
    // with this function.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("skoroszyt.xls"));
    QFile copy(path);
    if (!dir.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
        throw OfficeError(QStringLiteral("Nie można utworzyć pliku tymczasowego do odczytu skoroszytu."));
    copy.close();
    const QByteArray out = runReader(path, d.limits);
    d.useOwnStyles();
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("S ")) {
            if (int(d.sheets.size()) >= d.limits.maxSheets)
                throw OfficeError(QStringLiteral("Skoroszyt ma zbyt wiele arkuszy."));
            d.sheets.push_back({});
            d.sheets.back().name = unescape(line.sliced(2));
            continue;
        }
        if (!line.startsWith("C ") || d.sheets.empty())
            continue;
        // C <row> <column> <kind> <value>
        const QList<QByteArray> fields = line.sliced(2).split(' ');
        bool rowOk = false, colOk = false;
        const int row = fields.size() >= 3 ? fields[0].toInt(&rowOk) : -1;
        const int col = fields.size() >= 3 ? fields[1].toInt(&colOk) : -1;
        if (!rowOk || !colOk || row < 0 || col < 0 || row >= d.limits.maxRows || col >= d.limits.maxColumns ||
            fields[2].size() != 1)
            throw OfficeError(damagedPackageMessage());
        const qsizetype valueAt = 2 + fields[0].size() + 1 + fields[1].size() + 1 + 2;
        bool date = false;
        CellValue value = xlsValue(fields[2][0], unescape(line.sliced(std::min(valueAt, line.size()))), date);
        Cell &c = d.sheets.back().at(row, col);
        c.value = std::move(value);
        c.style = date ? 1 : 0;
    }
}

QByteArray writeXls(const WorkbookData &d)
{
    return compoundFile(workbookStream(d));
}

} // namespace arvena::office
