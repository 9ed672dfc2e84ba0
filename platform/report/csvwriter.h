#pragma once
#include <QByteArray>
#include <QStringList>
#include <QVariant>

namespace arvena::report {

// Lines of a CSV file as spreadsheets read it: values separated by ";", a
// value quoted (inner quotes doubled) when it holds ";", a quote or a line
// break; a text that a spreadsheet would run as a formula is written with a
// leading apostrophe. The file is Windows-1250 with CR LF line ends.
class CsvWriter {
public:
    static constexpr QChar Separator = u';';

    // A value as it stands in a line; Null as nothing.
    static QString value(const QVariant &value);
    static QString line(const QVariantList &values);
    void addLine(const QVariantList &values) { m_lines.append(line(values)); }
    const QStringList &lines() const { return m_lines; }
    QByteArray bytes() const;
    // Writes the file whole or raises arvena::Exception; an existing file is
    // replaced only when the new one was written completely.
    void save(const QString &path) const;

private:
    QStringList m_lines;
};

} // namespace arvena::report
