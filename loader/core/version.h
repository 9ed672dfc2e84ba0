#pragma once
#include "platform/system/exception.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <array>
#include <optional>

class QIODevice;

namespace arvena::loader {

// A required version record that could not be read; carries the system's
// error code (0 when the file was read but holds no record).
class EVerInfoError : public Exception {
public:
    EVerInfoError(QString message, int code) : Exception(std::move(message)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

enum TVerFileFlag {
    vffDebug = 0x1,
    vffPatched = 0x2,
    vffPrerelease = 0x4,
    vffPrivateBuild = 0x8,
    vffSpecialBuild = 0x10
};
Q_DECLARE_FLAGS(TVerFileFlags, TVerFileFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVerFileFlags)

struct FixedFileInfo {
    quint32 signature = 0;
    std::array<quint16, 4> fileVersion{};
    std::array<quint16, 4> productVersion{};
    quint32 fileFlags = 0;
};

// The bytes of the version record section of a program file (ELF), read with
// bounds; none when the file is no ELF file or has no such section.
std::optional<QByteArray> ReadVersionSection(QIODevice &file);

// Looks a path up in a version record as the system's query does: "\" (the
// fixed information), "\VarFileInfo\Translation", or
// "\StringFileInfo\<language><code page>\<key>". False when it is not there.
bool VerQueryValue(const QByteArray &record, const QString &path, QByteArray &value);

// The language id of the system's locale, 1033 for the C locale and 0 for a
// language this table does not know.
quint16 SystemLanguageId();

// Reads the version record of a program file.
class TVerInfo {
public:
    // A missing record of a required file raises EVerInfoError; otherwise
    // the reader stays empty.
    TVerInfo(const QString &fileName, bool required, quint16 systemLanguage = SystemLanguageId());
    virtual ~TVerInfo() = default;

    quint16 CharSet() const { return m_charSet; }
    quint16 LangID() const { return m_langId; }
    TVerFileFlags FileFlegs() const;
    std::optional<FixedFileInfo> FixedInfo() const;
    bool IsEmpty() const { return m_data.isEmpty(); }

    bool GetStringInfoEx(const QString &keyName, QString &value) const;

    QString CompanyName() const { return stringInfo(QStringLiteral("CompanyName")); }
    QString FileDescription() const { return stringInfo(QStringLiteral("FileDescription")); }
    QString FileVersion() const { return stringInfo(QStringLiteral("FileVersion")); }
    QString InternalName() const { return stringInfo(QStringLiteral("InternalName")); }
    QString LegalCopyRight() const { return stringInfo(QStringLiteral("LegalCopyright")); }
    QString LegalTrademarks() const { return stringInfo(QStringLiteral("LegalTrademarks")); }
    QString OriginalFilename() const { return stringInfo(QStringLiteral("OriginalFilename")); }
    QString ProductName() const { return stringInfo(QStringLiteral("ProductName")); }
    QString ProductVersion() const { return stringInfo(QStringLiteral("ProductVersion")); }
    QString Comments() const { return stringInfo(QStringLiteral("Comments")); }

private:
    QString stringInfo(const QString &key) const;
    void chooseStringTable(quint16 systemLanguage);

    QByteArray m_data; // FData (its size is FDataSize)
    quint16 m_langId = 0;
    quint16 m_charSet = 0;
};

// The reader of the running program's own file.
class TAppVerInfo : public TVerInfo {
public:
    explicit TAppVerInfo(bool required);
};

// The shared reader of the program's own file, made on first use.
const TAppVerInfo &AppVerInfo();

// The FileVersion of a program file; when its record cannot be read, an
// error box (captioned `caption`) and empty text.
QString GetFileVersion(const QString &fileName, const QString &caption);

} // namespace arvena::loader
