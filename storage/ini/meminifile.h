#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace arvena {

// An INI file held wholly in memory: read when created, written only by
// UpdateFile. Section and key names match without regard to letter case and
// keep the order in which they were read or added. On disk the text is
// Windows-1250 (a UTF-8 or UTF-16 file with its byte-order mark is read too)
// with CR LF line ends.
class TMemIniFile {
public:
    // Loads the file when it exists; a missing file gives an empty INI, an
    // existing one that cannot be read raises arvena::Exception.
    explicit TMemIniFile(const QString &fileName = QString());
    virtual ~TMemIniFile() = default;
    TMemIniFile(const TMemIniFile &) = delete;
    TMemIniFile &operator=(const TMemIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &ident, const QString &value);
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    // Read as an integer: 0 is false, any other number true.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &ident, bool value);

    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

    // The whole content as lines of the file; SetStrings replaces the content.
    QStringList GetStrings() const;
    void SetStrings(const QStringList &lines);
    void Clear();

    // Writes the content to FileName() (Windows-1250, CR LF), replacing the
    // file in one step.
    virtual void UpdateFile();

    // The integer reading of ReadInteger, for callers that parse values themselves.
    static std::optional<int> parseInteger(const QString &text);

private:
    struct Entry {
        QString name;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> index;
    };

    const Section *findSection(const QString &name) const;
    const Entry *findEntry(const QString &section, const QString &ident) const;
    Section &addSection(const QString &name);
    void reindexSections();

    QString m_fileName;
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex;
};

} // namespace arvena
