// Reads .xlsx (Office Open XML) packages into the model.
#include "platform/office/formats.h"
#include "platform/office/xmlreader.h"
#include "platform/office/zip.h"

#include <QHash>

namespace arvena::office {

namespace {

// The folder of a part, with its trailing "/".
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString resolve(const QString &base, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = folderOf(base).split(u'/', Qt::SkipEmptyParts);
    for (const QString &p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u".") {
            parts << p;
        }
    }
    return parts.join(u'/');
}

struct Relationship {
    QString type;
    QString target;
};

// The relationships of a part: id -> (type, resolved target).
QHash<QString, Relationship> readRelationships(const ZipReader &zip, const QString &part, const OfficeLimits &limits)
{
    QHash<QString, Relationship> rels;
    const QString relsPart = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) +
                             QStringLiteral(".rels");
    if (!zip.contains(relsPart))
        return rels;
    XmlReader x(zip.read(relsPart), relsPart, limits);
    while (x.next()) {
        if (x.isStart("Relationship") && x.attribute("TargetMode") != u"External")
            rels.insert(x.attribute("Id"),
                        {x.attribute("Type"), resolve(part, x.attribute("Target"))});
    }
    return rels;
}

QString targetOfType(const QHash<QString, Relationship> &rels, QStringView typeEnd)
{
    for (const Relationship &r : rels)
        if (r.type.endsWith(typeEnd))
            return r.target;
    return {};
}

class XlsxReader {
public:
    XlsxReader(WorkbookData &d, const QByteArray &bytes) : m_d(d), m_zip(bytes, d.limits) {}

    void read()
    {
        const QHash<QString, Relationship> root = readRelationships(m_zip, QString(), m_d.limits);
        QString workbook = targetOfType(root, u"/officeDocument");
        if (workbook.isEmpty())
            workbook = QStringLiteral("xl/workbook.xml");
        const QHash<QString, Relationship> rels = readRelationships(m_zip, workbook, m_d.limits);
        readSharedStrings(targetOfType(rels, u"/sharedStrings"));
        readStyles(targetOfType(rels, u"/styles"));
        readWorkbook(workbook, rels);
        for (size_t i = 0; i < m_d.sheets.size(); ++i)
            readSheet(int(i));
    }

private:
    void readWorkbook(const QString &part, const QHash<QString, Relationship> &rels)
    {
        XmlReader x(m_zip.read(part), part, m_d.limits);
        while (x.next()) {
            if (x.isStart("sheet")) {
                if (int(m_d.sheets.size()) >= m_d.limits.maxSheets)
                    throw OfficeError(QStringLiteral("Skoroszyt ma zbyt wiele arkuszy."));
                Sheet s;
                s.name = x.attribute("name");
                s.part = rels.value(x.attributeEndingWith(":id")).target;
                if (s.part.isEmpty() || !m_zip.contains(s.part))
                    throw OfficeError(damagedPackageMessage());
                m_d.sheets.push_back(std::move(s));
            } else if (x.isStart("workbookView")) {
                m_d.active = x.attribute("activeTab").toInt();
            } else if (x.isStart("workbookPr")) {
                const QString system = x.attribute("date1904");
                m_d.dateOffset = system == u"1" || system.compare(u"true", Qt::CaseInsensitive) == 0 ? 1462 : 0;
            } else if (x.isStart("definedName")) {
                DefinedName n;
                n.name = x.attribute("name");
                const QString local = x.attribute("localSheetId");
                n.localSheet = local.isEmpty() ? -1 : local.toInt();
                n.definition = x.elementText();
                if (!n.name.startsWith(u"_xlnm."))
                    m_d.names << n;
            }
        }
    }

    void readSharedStrings(const QString &part)
    {
        if (part.isEmpty() || !m_zip.contains(part))
            return;
        XmlReader x(m_zip.read(part), part, m_d.limits);
        QString current;
        while (x.next()) {
            if (x.isStart("si")) {
                current.clear();
            } else if (x.isStart("rPh")) {
                x.skipElement();
            } else if (x.isStart("t")) {
                current += x.elementText();
            } else if (x.isEnd("si")) {
                m_strings.push_back(current);
            }
        }
    }

    void readStyles(const QString &part)
    {
        if (part.isEmpty() || !m_zip.contains(part))
            return;
        XmlReader x(m_zip.read(part), part, m_d.limits);
        QHash<int, bool> customDates;
        bool inCellXfs = false;
        while (x.next()) {
            if (x.isStart("numFmt")) {
                customDates.insert(x.attribute("numFmtId").toInt(),
                                   isDateFormatCode(x.attribute("formatCode")));
            } else if (x.isStart("cellXfs")) {
                inCellXfs = true;
            } else if (x.isEnd("cellXfs")) {
                inCellXfs = false;
            } else if (inCellXfs && x.isStart("xf")) {
                const int id = x.attribute("numFmtId").toInt();
                const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || customDates.value(id);
                if (date && m_d.dateStyle < 0 && id == 14)
                    m_d.dateStyle = int(m_d.dateStyles.size());
                m_d.dateStyles.push_back(date);
            }
        }
        if (m_d.dateStyle < 0)
            for (size_t i = 0; i < m_d.dateStyles.size() && m_d.dateStyle < 0; ++i)
                if (m_d.dateStyles[i])
                    m_d.dateStyle = int(i);
    }

    void readSheet(int index)
    {
        Sheet &sheet = m_d.sheets[size_t(index)];
        XmlReader x(m_zip.read(sheet.part), sheet.part, m_d.limits);
        int row = -1, col = -1;
        while (x.next()) {
            if (!x.isStart())
                continue;
            if (x.name() == "row") {
                const QString r = x.attribute("r");
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                col = -1;
                if (row < 0 || row >= m_d.limits.maxRows)
                    throw OfficeError(tooLargeMessage(sheet.name));
            } else if (x.name() == "c") {
                const QString r = x.attribute("r");
                if (r.isEmpty()) {
                    ++col;
                    row = std::max(row, 0);
                } else if (!parseCell(r, row, col)) {
                    throw OfficeError(damagedPackageMessage());
                }
                if (col >= m_d.limits.maxColumns || row >= m_d.limits.maxRows)
                    throw OfficeError(tooLargeMessage(sheet.name));
                readCell(x, index, row, col);
            } else if (x.name() != "worksheet" && x.name() != "sheetData") {
                // Columns, views, merged cells and the rest stay in the
                // package as they are.
                x.skipElement();
            }
        }
    }

    void readCell(XmlReader &x, int sheetIndex, int row, int col)
    {
        if (++m_cells > m_d.limits.maxCells)
            throw OfficeError(tooLargeMessage(m_d.sheets[size_t(sheetIndex)].name));
        const QString type = x.attribute("t");
        const int style = x.attribute("s").toInt();
        QString v, inline_, formula;
        bool hasValue = false, hasFormula = false, shared = false;
        int si = -1;
        while (x.next() && !x.isEnd("c")) {
            if (!x.isStart())
                continue;
            if (x.name() == "v") {
                v = x.elementText();
                hasValue = true;
            } else if (x.name() == "f") {
                hasFormula = true;
                shared = x.attribute("t") == u"shared";
                const QString siText = x.attribute("si");
                si = siText.isEmpty() ? -1 : siText.toInt();
                formula = x.elementText();
            } else if (x.name() == "is") {
                inline_ = readInline(x);
                hasValue = true;
            } else {
                x.skipElement();
            }
        }
        Sheet &sheet = m_d.sheets[size_t(sheetIndex)];
        Cell &c = sheet.at(row, col);
        c.style = style;
        c.value = convert(type, v, inline_, hasValue);
        if (!hasFormula)
            return;
        if (shared && formula.isEmpty()) {
            const auto master = m_sharedMasters.find(qint64(sheetIndex) << 32 | quint32(si));
            if (master == m_sharedMasters.end())
                return; // a copy without its master: the value stays
            c.formula = m_d.addFormula(sheetIndex, row, col, {}, hasValue);
            m_d.formulas.back().sharedMaster = *master;
        } else {
            if (formula.isEmpty())
                return;
            c.formula = m_d.addFormula(sheetIndex, row, col, formula, hasValue);
            if (shared)
                m_sharedMasters.insert(qint64(sheetIndex) << 32 | quint32(si), c.formula);
        }
        m_d.formulas.back().sharedIndex = shared ? si : -1;
    }

    QString readInline(XmlReader &x)
    {
        QString text;
        const int depth = x.depth();
        while (x.next() && !(x.isEnd() && x.depth() < depth)) {
            if (x.isStart("rPh"))
                x.skipElement();
            else if (x.isStart("t"))
                text += x.elementText();
        }
        return text;
    }

    CellValue convert(const QString &type, const QString &v, const QString &inline_, bool hasValue)
    {
        if (!hasValue)
            return {};
        if (type == u"s") {
            bool ok = false;
            const int i = v.toInt(&ok);
            if (!ok || i < 0 || size_t(i) >= m_strings.size())
                throw OfficeError(damagedPackageMessage());
            return CellValue::text_(m_strings[size_t(i)]);
        }
        if (type == u"str")
            return CellValue::text_(v);
        if (type == u"inlineStr")
            return CellValue::text_(inline_);
        if (type == u"b")
            return CellValue::boolean(v.trimmed() == u"1");
        if (type == u"e") {
            CellError e;
            return parseError(v.trimmed(), e) ? CellValue::error_(e) : CellValue::error_(CellError::Value);
        }
        if (type == u"d") {
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
            return dt.isValid() ? CellValue::number_(dateToSerial(dt) - m_d.dateOffset) : CellValue::text_(v);
        }
        if (v.isEmpty())
            return {};
        bool ok = false;
        const double n = v.toDouble(&ok);
        if (!ok)
            throw OfficeError(damagedPackageMessage());
        return CellValue::number_(n);
    }

    WorkbookData &m_d;
    ZipReader m_zip;
    std::vector<QString> m_strings;
    QHash<qint64, int> m_sharedMasters;
    qint64 m_cells = 0;
};

} // namespace

QString tooLargeMessage(const QString &sheet)
{
    return QStringLiteral("Arkusz \"%1\" jest zbyt duży, aby go otworzyć.").arg(sheet);
}

void readXlsx(WorkbookData &d, const QByteArray &bytes)
{
    XlsxReader reader(d, bytes);
    reader.read();
    d.package = bytes;
}

} // namespace arvena::office
