/*
 * Turns a mail request into one row of mails plus a row of mails_attachments for each attachment
 * it reads. QueueMail inserts the mail first, because the attachment rows need its id, and commits
 * only after the last step, so a negative result leaves nothing queued. Attachment items pass
 * through one reader that keeps a running byte total and takes stored files by identifier and disk
 * files by permission. Permission is decided on canonical paths, so allowAttachmentFile has to run
 * before QueueMail for a file outside the temporary folders.
 */
#include "framework/mail/mailqueue.h"

#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/storedfiles.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <optional>

namespace arvena::mail {

namespace {
// Positive, so that callers can test for failure with "< 0" and still tell a skipped item from one
// that was read (0).
constexpr int PassedOver = 1;

// Items of a list separated by ";" (blanks do not separate), each trimmed.
QStringList items(const QString &list)
{
    // Empty items are kept: "a;;b" gives "a", "" and "b". Callers that read by position rely on
    // this, and the attachment reader skips the blanks itself.
    QStringList result;
    for (const QString &item : list.split(u';'))
        result << item.trimmed();
    return result;
}

QString normalizedList(const QString &list)
{
    return QString(list).replace(u',', u';').trimmed();
}
} // namespace

MailQueue::MailQueue(QSqlDatabase db, StoredFiles &files, int userId)
    : m_db(std::move(db)), m_files(files), m_userId(userId)
{}

void MailQueue::allowAttachmentFile(const QString &path)
{
    // The canonical path resolves links and "..", the same form attachmentAllowed compares. It is
    // empty for a file that does not exist, and such a choice is not recorded.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        m_chosenFiles.insert(canonical);
}

int MailQueue::QueueMail(const QString &ARecipientName, const QString &ARecipientMail, const QString &ASubject,
                         const QString &AMessage, const QString &ACCEmails, const QString &AReplyMail,
                         const QString &AAttachments, bool AHighPriority, int AParentId, const QString &AParentType)
{
    const QString recipientMail = ARecipientMail.trimmed();
    if (recipientMail.isEmpty())
        return NotQueued;
    QString recipientName = ARecipientName.trimmed();
    if (recipientName.isEmpty())
        recipientName = recipientMail;
    try {
        // This lookup sits inside the try block, so a database failure here also ends as
        // NotQueued.
        QString replyMail = AReplyMail.trimmed();
        if (replyMail.isEmpty())
            replyMail = companyMail();
        const QString attachments = normalizedList(AAttachments);
        fw::Transaction tx(m_db);
        const int mailId =
            insertMail(recipientName, recipientMail, replyMail, normalizedList(ACCEmails), QuotText(ASubject),
                       QStringLiteral("<html><body>") + QuotText(AMessage) + QStringLiteral("</body></html>"),
                       AHighPriority, AParentId, AParentType);
        if (!attachments.isEmpty()) {
            if (const int failure = addAttachments(mailId, attachments); failure < 0)
                return failure; // the transaction rolls back
        }
        // A mail about a document file refers to the document, not to the file row.
        if (AParentId == 0) {
            // The id is 0 when no single document is found, and the mail then keeps parent_id 0.
            // Only parent_id changes; parent_type stays as the caller gave it.
            if (const int documentId = documentOfAttachments(attachments); documentId > 0)
                db::execute(m_db, QStringLiteral("update mails set parent_id = ? where id = ?"), {documentId, mailId});
        }
        tx.commit();
        return mailId;
    } catch (const std::exception &) {
        return NotQueued;
    }
}

QString MailQueue::companyMail() const
{
    // The newest live company row wins. With no row the reply address is empty and the mail is
    // still queued.
    QSqlQuery q = db::execute(m_db,
                              QStringLiteral("select email from dane_firmy where sys_deleted = 'no' "
                                             "order by id desc limit 1"),
                              {}, db::Access::Read);
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

int MailQueue::insertMail(const QString &recipientName, const QString &recipientMail, const QString &replyMail,
                          const QString &ccList, const QString &subject, const QString &message, bool highPriority,
                          int parentId, const QString &parentType) const
{
    // Three copy addresses at most, empty when not needed; further ones are dropped.
    const QStringList copies = items(ccList + QStringLiteral(";;"));
    // The two added separators guarantee three items: "a" is stored as a, '' and '', while
    // "a;b;c;d" stores a, b and c. coalesce keeps a copy address that arrives as SQL NULL from
    // being written as NULL. Priority is 1 for high and 3 otherwise.
    QSqlQuery q = db::execute(
        m_db,
        QStringLiteral("insert into mails (parent_type, parent_id, user_id, recipient_name, recipient_mail, "
                       "reply_mail, cc_mail_1, cc_mail_2, cc_mail_3, priority, subject, message, sent) "
                       "values (?, ?, ?, ?, ?, ?, coalesce(?, ''), coalesce(?, ''), coalesce(?, ''), ?, ?, ?, 'no') "
                       "returning id"),
        {parentType, parentId, m_userId, recipientName, recipientMail, replyMail, copies.value(0), copies.value(1),
         copies.value(2), highPriority ? 1 : 3, subject, message});
    // The exception is caught in QueueMail and becomes NotQueued.
    if (!q.next())
        throw std::runtime_error("mail row not inserted");
    return q.value(0).toInt();
}

int MailQueue::addAttachments(int mailId, const QString &list)
{
    // One total runs across the whole list, since the limit applies to the mail and not to a
    // single file.
    qint64 total = 0;
    for (const QString &item : items(list)) {
        Attachment attachment;
        const int outcome = readAttachment(item, total, attachment);
        if (outcome < 0)
            return outcome;
        if (outcome == PassedOver)
            continue;
        db::execute(m_db,
                    QStringLiteral("insert into mails_attachments (mail_id, file_name, file_blob) values (?, ?, ?)"),
                    {mailId, attachment.fileName, attachment.content});
    }
    return 0;
}

int MailQueue::readAttachment(const QString &item, qint64 &total, Attachment &attachment)
{
    if (item.isEmpty())
        return PassedOver;
    // Identifiers are tried first, so an item that parses as one is never looked up on disk. A
    // stored file's size is known only after reading, so it is counted then. A total of exactly
    // 5242880 bytes still passes; one byte more fails.
    if (const auto file = ParseFileIdentifier(item)) {
        TMemoryStream stream;
        QString description;
        if (!m_files.InternalReadFileToStream(file->symbol, file->id, &stream, attachment.fileName, description))
            return AttachmentUnreadable;
        attachment.content = stream.bytes();
        total += attachment.content.size();
        return total > MaxAttachmentsSize ? AttachmentsTooLarge : 0;
    }
    const QFileInfo info(item);
    // A missing path or a folder is skipped without an error. This comes before the permission
    // check, which would otherwise report a missing file as AttachmentNotAllowed.
    if (!info.isFile())
        return PassedOver;
    if (!attachmentAllowed(item))
        return AttachmentNotAllowed;
    // The size is counted before anything is read.
    total += info.size();
    if (total > MaxAttachmentsSize)
        return AttachmentsTooLarge;
    QFile disk(item);
    if (!disk.open(QIODevice::ReadOnly))
        return AttachmentUnreadable;
    attachment.content = disk.readAll();
    // readAll reports no failure of its own, so a read cut short shows only in the error state.
    if (disk.error() != QFileDevice::NoError)
        return AttachmentUnreadable;
    attachment.fileName = info.fileName();
    return 0;
}

bool MailQueue::attachmentAllowed(const QString &path) const
{
    // Comparing the real target means a link or ".." inside a temporary folder does not count as
    // being in that folder when it leads elsewhere.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    if (m_chosenFiles.contains(canonical))
        return true;
    for (TempFolder folder : {TempFolder::Attachments, TempFolder::Editing, TempFolder::Previews, TempFolder::Other}) {
        const QString base = QFileInfo(tempFolderPath(folder)).canonicalFilePath();
        // The added slash keeps a sibling out: base "/tmp/a" must not match "/tmp/ab/x". An empty
        // base is skipped because a bare "/" would match every path that starts at the root.
        if (!base.isEmpty() && canonical.startsWith(base + u'/'))
            return true;
    }
    return false;
}

int MailQueue::documentOfAttachments(const QString &list) const
{
    // Repeats of one file are fine: ids 7 and 7 look up file 7, but 7 and 9 give 0, even if both
    // files belong to the same document.
    std::optional<int> fileId;
    for (const QString &item : items(list)) {
        const auto file = ParseFileIdentifier(item);
        if (!file || file->symbol != u'D')
            continue;
        if (fileId && *fileId != file->id)
            return 0;
        fileId = file->id;
    }
    if (!fileId)
        return 0;
    QSqlQuery q =
        db::execute(m_db, QStringLiteral("select dokument_id from pliki where id = ?"), {*fileId}, db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace arvena::mail
