#pragma once
// The document preview's side without widgets: which files are previewable,
// the local cache of their stored bytes keyed by (id, wersja), and fetching
// and decoding one of them for the preview.
#include "documents/core/filetransfer.h"
#include "shell/core/helpers/idlist.h"
#include "shell/core/services/keyprofiles.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace arvena::documents {

// Stored bytes (the coded container) above this are not previewed.
constexpr qint64 PreviewSizeLimit = 5 * 1048576;

// How a file is shown, by its extension.
enum class PreviewKind {
    None,
    Image,        // .jpg, .jpeg, .png, .bmp
    Pdf,          // .pdf
    TextDocument, // .doc, .docx, .rtf, .txt: converted to PDF
    Workbook      // .xlsx, .xls, .ods: the first sheet converted to PDF
};
PreviewKind previewKindOf(const QString &fileName);

// One tab of the preview.
using PreviewFile = TRecID;

// The document's previewable files by description: live rows not in
// transfer whose extension has a PreviewKind. Throws what the database throws.
QList<PreviewFile> previewableFiles(const QSqlDatabase &db, qint64 documentId);

// "<id>_<wersja>.cache" files in a folder. An entry carries a header with its
// length and SHA-256, so a truncated or damaged entry is known as such and
// fetched again; it is written to a temporary file and renamed, so a reader
// never sees half of it.
class PreviewCache {
public:
    // The offline cache folder of the user.
    PreviewCache();
    // `database`: the database's own part of the names ("<database>_<id>_<wersja>.cache"),
    // as ids and versions repeat from one database to another; none: the plain names.
    explicit PreviewCache(QString folder, QString database = {});

    QString entryPath(int id, int version) const;
    // The stored bytes of the entry; nothing when it is missing or damaged
    // (a damaged entry is removed).
    std::optional<QByteArray> read(int id, int version) const;
    // False when it could not be written; the preview goes on without it.
    bool write(int id, int version, const QByteArray &stored) const;
    void remove(int id, int version) const;

private:
    QString m_folder;
    QString m_database;
};

// The part of the cache's names that tells this database from any other the
// workstation reaches: its server, name and identity, which a database made
// again under the same name does not keep. Throws what the database throws.
QString previewCacheKey(const QSqlDatabase &db);

// Where the preview's stored bytes come from and how they are decoded.
// Used on the loading thread only.
class PreviewSource {
public:
    struct Row {
        bool found = false;
        bool inTransfer = false;
        int certId = 0;
        QString fileName;
        qint64 storedSize = 0; // of the container, without reading it
    };
    virtual ~PreviewSource() = default;
    // The Part's FileParamsQuery. Throws what the database throws.
    virtual Row fileParams(int id) = 0;
    virtual bool keyKnown(int certId) = 0;
    // The stored bytes (the container); empty for no content; throws on a
    // failed read.
    virtual QByteArray storedBytes(int id) = 0;
    // The content; throws when the bytes cannot be decoded with the key.
    virtual QByteArray decode(int certId, const QByteArray &stored) = 0;
    // The reading thread of the rows (their file table): a document's files unless said otherwise.
    virtual TransferMember member() const { return TransferMember::DokumentyNowyLoadFile; }
};

// The database through the file transfer, on a connection of its own opened
// on the first use (the loading thread's) and closed with this object.
class DatabasePreviewSource : public PreviewSource {
public:
    // `connectionName`: the client's connection to clone; `bind` binds the
    // new connection to the signed-in user (none in tests); `member` reads
    // the rows of its file table.
    DatabasePreviewSource(QString connectionName, KeyProfiles profiles,
                          std::function<void(const QSqlDatabase &)> bind,
                          TransferMember member = TransferMember::DokumentyNowyLoadFile);
    ~DatabasePreviewSource() override;

    Row fileParams(int id) override;
    bool keyKnown(int certId) override;
    QByteArray storedBytes(int id) override;
    QByteArray decode(int certId, const QByteArray &stored) override;
    TransferMember member() const override { return m_member; }

private:
    QSqlDatabase connection();

    QString m_cloneOf;
    QString m_name;
    KeyProfiles m_profiles;
    std::function<void(const QSqlDatabase &)> m_bind;
    TransferMember m_member;
};

// What loading one file for the preview gave.
struct PreviewLoad {
    enum class Outcome {
        Shown,    // `content` holds the decoded file
        Empty,    // no content: nothing to show
        TooLarge, // stored bytes above PreviewSizeLimit: the notice
        Refused   // `message` (translated) says why
    };
    Outcome outcome = Outcome::Empty;
    QByteArray content;
    QString message;
    PreviewFile file; // CertID and FileName refreshed from the row when it was read
    bool fromCache = false;
};

// The Part's fetch and decode for showing: the cache first (a damaged entry,
// or one that does not decode, is fetched again), else the row, whose bytes
// are cached. Never throws: a failure is Refused with its message.
PreviewLoad loadForPreview(PreviewSource &source, const PreviewCache &cache, const PreviewFile &file);

} // namespace arvena::documents
