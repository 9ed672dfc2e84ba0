/*
 * Turns INI text into ordered lists of sections and entries and back again. Beside each list
 * stands a hash from case-folded name to list position, so lookups ignore letter case while output
 * keeps the order; list and hash must change together. SetStrings is the way in for file text and
 * GetStrings the way out, and the typed reads and writes convert the stored strings. Comment lines
 * are not stored, so loading and saving a file drops them.
 */
#include "storage/ini/meminifile.h"

#include "platform/system/exception.h"
#include "storage/ini/textfile.h"

#include <QFileInfo>

namespace arvena {

namespace {
// Names must pass through here both when stored in an index and when looked up, or the two would
// not meet.
QString foldName(const QString &name)
{
    return name.toCaseFolded();
}

// One entry must stay one line of the file: a line break inside a value
// would otherwise add keys or sections of its own when the file is read.
QString oneLine(QString text)
{
    // Each character is replaced singly, so CR LF becomes two spaces. Only the written text
    // changes; the value in memory keeps its breaks.
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// Accepts ASCII digits only, and gives -1 for a character that is no digit in the base.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<qint64> parseDigits(QStringView digits, int base, qint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Checked after every digit, so a long run of digits stops early and cannot overflow the
        // 64-bit value. Callers pass limits of at most 32 bits.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}
} // namespace

TMemIniFile::TMemIniFile(const QString &fileName) : m_fileName(fileName)
{
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        SetStrings(ini::splitLines(ini::decodeText(ini::readFileBytes(fileName)).text));
}

const TMemIniFile::Section *TMemIniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(foldName(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections.at(*it);
}

const TMemIniFile::Entry *TMemIniFile::findEntry(const QString &section, const QString &ident) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->index.constFind(foldName(ident));
    return it == s->index.constEnd() ? nullptr : &s->entries.at(*it);
}

// Returns the existing section when the name differs only in case, keeping its first spelling. The
// reference holds only until sections are next added or removed, since the list may move them.
TMemIniFile::Section &TMemIniFile::addSection(const QString &name)
{
    const QString key = foldName(name);
    const auto it = m_sectionIndex.constFind(key);
    if (it != m_sectionIndex.constEnd())
        return m_sections[*it];
    // The size before the append is the position the new section will get.
    m_sectionIndex.insert(key, m_sections.size());
    m_sections.append(Section{name, {}, {}});
    return m_sections.last();
}

void TMemIniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(foldName(m_sections.at(i).name), i);
}

QString TMemIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const Entry *e = findEntry(section, ident);
    // The default stands in for a missing key only; a key with an empty value gives the empty
    // string.
    return e ? e->value : defaultValue;
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    Section &s = addSection(section);
    const QString key = foldName(ident);
    const auto it = s.index.constFind(key);
    if (it != s.index.constEnd()) {
        // The entry keeps its place and the spelling of its name; only the value changes.
        s.entries[*it].value = value;
        return;
    }
    s.index.insert(key, s.entries.size());
    s.entries.append(Entry{ident, value});
}

std::optional<int> TMemIniFile::parseInteger(const QString &text)
{
    QStringView s(text);
    // Only leading spaces are skipped. A trailing one fails as a digit and makes the whole text
    // invalid.
    while (!s.isEmpty() && s.front() == u' ')
        s = s.mid(1);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    std::optional<qint64> value;
    if (s.startsWith(u'$')) {
        value = parseDigits(s.mid(1), 16, 0xFFFFFFFFLL);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = parseDigits(s.mid(2), 16, 0xFFFFFFFFLL);
    } else {
        // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
        // The sign is applied in 64 bits, before narrowing.
        value = parseDigits(s, 10, negative ? 0x80000000LL : 0x7FFFFFFFLL);
        if (value)
            return int(negative ? -*value : *value);
        return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    // Hexadecimal covers the full 32 bits: $FFFFFFFF is -1.
    const auto bits = static_cast<quint32>(*value);
    // Unsigned negation wraps without overflow: "-$10" gives -16, and "-$80000000" gives
    // -2147483648.
    return static_cast<int>(negative ? 0u - bits : bits);
}

int TMemIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    const Entry *e = findEntry(section, ident);
    if (!e)
        return defaultValue;
    return parseInteger(e->value).value_or(defaultValue);
}

void TMemIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    // Words are not understood: "true" is no integer and gives the default, while "-1" is true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    // An unknown section gives the same empty list as one without keys; SectionExists tells them
    // apart.
    if (const Section *s = findSection(section)) {
        names.reserve(s->entries.size());
        for (const Entry &e : s->entries)
            names.append(e.name);
    }
    return names;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return findEntry(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString &section)
{
    const auto it = m_sectionIndex.constFind(foldName(section));
    if (it == m_sectionIndex.constEnd())
        return;
    // Later sections move down by one, so their stored positions are stale until the reindexing:
    // with A, B, C, removing B takes C from 2 to 1.
    m_sections.removeAt(*it);
    reindexSections();
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    const auto sit = m_sectionIndex.constFind(foldName(section));
    if (sit == m_sectionIndex.constEnd())
        return;
    Section &s = m_sections[*sit];
    const auto eit = s.index.constFind(foldName(ident));
    if (eit == s.index.constEnd())
        return;
    // The position has to be used before the index is cleared, as the iterator points into it. A
    // section that loses its last key remains and is still written.
    s.entries.removeAt(*eit);
    s.index.clear();
    for (qsizetype i = 0; i < s.entries.size(); ++i)
        s.index.insert(foldName(s.entries.at(i).name), i);
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const Section &s : m_sections) {
        lines.append(QLatin1Char('[') + oneLine(s.name) + QLatin1Char(']'));
        // A key read from a line without "=" is written with one.
        for (const Entry &e : s.entries)
            lines.append(oneLine(e.name) + QLatin1Char('=') + oneLine(e.value));
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList &lines)
{
    // The content is replaced, not merged, and the file name stays.
    Clear();
    Section *current = nullptr;
    for (const QString &raw : lines) {
        const QString line = ini::trimBlanks(raw);
        // A semicolon starts a comment only at the front of a line; in "a=1 ;x" the value is "1
        // ;x".
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A repeated section header continues the earlier section. Adding may move the list's
            // elements, but the pointer is renewed at that very moment, so it stays valid.
            current = &addSection(ini::trimBlanks(line.mid(1, line.size() - 2)));
            continue;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (!current)
            continue;
        // Only the first "=" divides the line: "a=b=c" is key "a" with value "b=c". Without one,
        // the whole line is a key with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : ini::trimBlanks(line.left(eq));
        const QString key = foldName(name);
        // The first of repeated keys is the one read, as everywhere else.
        if (current->index.contains(key))
            continue;
        current->index.insert(key, current->entries.size());
        current->entries.append(Entry{name, eq < 0 ? QString() : ini::trimBlanks(line.mid(eq + 1))});
    }
}

void TMemIniFile::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}

void TMemIniFile::UpdateFile()
{
    // An INI created without a name works in memory but cannot be saved.
    if (m_fileName.isEmpty())
        throw Exception(QStringLiteral("Cannot create file \"\". No file name."));
    ini::writeFileAtomically(m_fileName, ini::encodeAnsi(ini::joinLinesCrLf(GetStrings())));
}

} // namespace arvena
