// File functions of scripts: stored files of documents, contractors and
// proceeding stages, named by file identifiers.
#include "framework/scripthost/functions.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/storedfiles.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

namespace arvena::scripthost {

namespace {

using script::Value;

// The document and stage windows show their files: they reload the list.
void refreshFiles(HostCall &c, QChar symbol)
{
    // Contractor files and runs without a window need no reload and fall through.
    if (c.host.window && (symbol == QLatin1Char('D') || symbol == QLatin1Char('P')))
        c.host.window->scriptAction(QStringLiteral("REFRESHFILELIST"), QVariant::fromValue(nullptr),
                                    QVariant::fromValue(nullptr), QVariant::fromValue(nullptr));
}

// Backslashes are turned round so that a dot in a folder name is not taken for the extension:
// "C:\a.b\file" has none. Only the part after the last dot counts, so "x.tar.gz" gives "gz".
QString extensionOf(const QString &name)
{
    return QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).suffix();
}

// Writes a stored file to disk, but only under its own extension. False covers a bad identifier, a
// blank target, no file service, a failed read, a different extension and a failed write.
Value saveAttachmentToFile(HostCall &c)
{
    const std::optional<FileIdentifier> file = ParseFileIdentifier(c.text(0));
    const QString target = c.trimmed(1);
    std::optional<StoredFiles> files = c.host.storedFiles();
    if (!file || target.isEmpty() || !files)
        return Value(false);
    TMemoryStream content;
    QString name, description;
    if (!files->InternalReadFileToStream(file->symbol, file->id, &content, name, description))
        return Value(false);
    // The stored name is known only after the read, so the check stands here, still ahead of
    // touching the target. "a.PDF" may be saved as "b.pdf" but not as "b.txt".
    if (extensionOf(name).compare(extensionOf(target), Qt::CaseInsensitive) != 0)
        return Value(false);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
    // an existing file as it was. A failed write is remembered and makes commit return false,
    // which is why the result of write is not tested.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return Value(false);
    out.write(content.bytes());
    return Value(out.commit());
}

// Shared by the three attach functions, which differ only in the symbol that selects the kind of
// owner. Returns the new file's identifier, or an empty string on failure.
Value attachFile(HostCall &c, QChar symbol)
{
    const QString fileName = c.trimmed(0);
    QString description = c.trimmed(1);
    // A blank description becomes the path as the script gave it, folders included, while the
    // stored file name further down is the bare name.
    if (description.isEmpty())
        description = fileName;
    const int owner = int(c.integer(2));
    std::optional<StoredFiles> files = c.host.storedFiles();
    QFile file(fileName);
    // The order matters: the file is opened only once the name, owner and service have passed, and
    // isFile keeps folders out.
    if (fileName.isEmpty() || owner <= 0 || !files || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return Value(QString());
    TMemoryStream content(file.readAll());
    // A partly read file must not be stored, and readAll shows a broken read only through the
    // error state.
    if (file.error() != QFileDevice::NoError)
        return Value(QString());
    const int id =
        files->InternalAddFileFromStream(&content, QFileInfo(fileName).fileName(), description, symbol, owner);
    if (id <= 0)
        return Value(QString());
    // The window reloads only after the file has been stored, so the new entry is there to be
    // listed.
    refreshFiles(c, symbol);
    return Value(FileIdentifier{symbol, id}.text());
}

Value attachFileToDocument(HostCall &c)
{
    return attachFile(c, QLatin1Char('D'));
}
Value attachFileToCustomer(HostCall &c)
{
    return attachFile(c, QLatin1Char('C'));
}
Value attachFileToProceedingStep(HostCall &c)
{
    return attachFile(c, QLatin1Char('P'));
}

// A file in transfer is being written by its window: it stays, and the
// script learns that it did.
Value deleteAttachment(HostCall &c)
{
    const std::optional<FileIdentifier> file = ParseFileIdentifier(c.text(0));
    // The symbol picks the table. An unparsable identifier and a symbol without a table both end
    // in false.
    const StoredFileTable *table = file ? storedFileTable(file->symbol) : nullptr;
    if (!table)
        return Value(false);
    // The row is only marked as deleted. The conditions sit in the update itself, so a file
    // already deleted or in transfer changes no row, and the row count gives the answer without a
    // separate query. The table name goes in with arg because a table name cannot be a bound
    // parameter.
    QSqlQuery q = db::execute(c.host.db(),
                              QStringLiteral("update %1 set sys_deleted = 'yes', sys_date = localtimestamp "
                                             "where id = ? and sys_deleted = 'no' and transfer = 'no'")
                                  .arg(table->table),
                              {file->id});
    const bool deleted = q.numRowsAffected() > 0;
    if (deleted)
        refreshFiles(c, file->symbol);
    return Value(deleted);
}

Value getAttachmentDetails(HostCall &c)
{
    const std::optional<FileIdentifier> file = ParseFileIdentifier(c.text(0));
    const StoredFileTable *table = file ? storedFileTable(file->symbol) : nullptr;
    if (!table)
        return Value(false);
    // The var parameters 1 to 3 are cleared before the query, so an identifier without a live row
    // returns true with blank details. When false is returned above, the script's variables are
    // left as they were.
    c.set(1, Value(QString()));
    c.set(2, Value(QString()));
    c.set(3, Value::null());
    QSqlQuery q = db::execute(c.host.db(),
                              QStringLiteral("select nazwa_pliku, nazwa, data_dodania from %1 "
                                             "where id = ? and sys_deleted = 'no'")
                                  .arg(table->table),
                              {file->id}, db::Access::Read);
    if (q.next()) {
        c.set(1, Value(q.value(0).toString()));
        c.set(2, Value(q.value(1).toString()));
        // A missing date is passed on as the script's null, not as a converted empty date.
        c.set(3, q.value(2).isNull() ? Value::null() : Value::fromQVariant(q.value(2)));
    }
    return Value(true);
}

// Lists the live files of one owner as identifiers in ascending id order. The comma-separated
// result can be passed on as a mail's attachment list, since MailQueue accepts commas as
// separators. No files gives an empty string.
Value attachments(HostCall &c, QChar symbol)
{
    const StoredFileTable *table = storedFileTable(symbol);
    const QString mask = c.trimmed(1);
    QString sql =
        QStringLiteral("select id from %1 where %2 = ? and sys_deleted = 'no'").arg(table->table, table->ownerColumn);
    // The mask is matched against the file name only. A blank one, which is also the declared
    // default, adds no condition.
    if (!mask.isEmpty())
        sql += QStringLiteral(" and ")
               + BuildSearchCondition(mask, QStringLiteral("nazwa_pliku"), QString(), true, FieldKind::Text);
    QSqlQuery q = db::execute(c.host.db(), sql + QStringLiteral(" order by id"), {c.integer(0)}, db::Access::Read);
    QStringList ids;
    while (q.next())
        ids << FileIdentifier{symbol, q.value(0).toInt()}.text();
    return Value(ids.join(QLatin1Char(',')));
}

Value getDocumentAttachments(HostCall &c)
{
    return attachments(c, QLatin1Char('D'));
}
Value getCustomerAttachments(HostCall &c)
{
    return attachments(c, QLatin1Char('C'));
}
Value getProceedingStepAttachments(HostCall &c)
{
    return attachments(c, QLatin1Char('P'));
}

// Handlers read arguments by their position here, and the var parameters of GetAttachmentDetails
// are the ones written with c.set(1) to c.set(3).
const HostFunction kFunctions[] = {
    {"function SaveAttachmentToFile(AFileIdentifier, AFileName: String): Boolean", saveAttachmentToFile},
    {"function AttachFileToDocument(AFileName, AFileDescription: String; ADocumentID: Integer): String",
     attachFileToDocument},
    {"function AttachFileToCustomer(AFileName, AFileDescription: String; ACustomerID: Integer): String",
     attachFileToCustomer},
    {"function AttachFileToProceedingStep(AFileName, AFileDescription: String; AStepID: Integer): String",
     attachFileToProceedingStep},
    {"function DeleteAttachment(AFileIdentifier: String): Boolean", deleteAttachment},
    {"function GetAttachmentDetails(AFileIdentifier: String; var AFileName, AFileDescription: String; var "
     "ACreationDate: TDateTime): Boolean",
     getAttachmentDetails},
    {"function GetDocumentAttachments(ADocumentID: Integer; AFileNameMask: String = ''): String",
     getDocumentAttachments},
    {"function GetCustomerAttachments(ACustomerID: Integer; AFileNameMask: String = ''): String",
     getCustomerAttachments},
    {"function GetProceedingStepAttachments(AStepID: Integer; AFileNameMask: String = ''): String",
     getProceedingStepAttachments},
};

} // namespace

bool registerFileFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
