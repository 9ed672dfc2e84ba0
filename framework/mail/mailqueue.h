#pragma once
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace arvena {

class StoredFiles;

namespace mail {

// The attachments of one mail may total this many bytes, no more.
inline constexpr qint64 MaxAttachmentsSize = 5242880;

// What QueueMail gives besides a new mail id; nothing is queued for any of them.
enum QueueFailure : int {
    NotQueued = -1,            // no recipient address, or the database failed
    AttachmentsTooLarge = -2,  // over MaxAttachmentsSize
    AttachmentUnreadable = -3, // a stored file or disk file that was named could not be read
    AttachmentNotAllowed = -4  // a disk file neither chosen by the user nor in the client's temporary folders
};

// Writes outgoing mail into the queue that the sending service delivers from:
// one `mails` row and its attachments' plain bytes, in one transaction.
class MailQueue {
public:
    // `userId`: the signed-in user, recorded as the mail's sender.
    MailQueue(QSqlDatabase db, StoredFiles &files, int userId);

    // A disk file the user chose (in a file dialog) may be attached from
    // wherever it is; other disk files only from the client's temporary folders.
    void allowAttachmentFile(const QString &path);

    // The new mail id, or a QueueFailure. ACCEmails and AAttachments are lists
    // separated by ";" or ","; an attachment is a file identifier or a disk path.
    int QueueMail(const QString &ARecipientName, const QString &ARecipientMail, const QString &ASubject,
                  const QString &AMessage, const QString &ACCEmails, const QString &AReplyMail,
                  const QString &AAttachments, bool AHighPriority, int AParentId, const QString &AParentType);

private:
    struct Attachment {
        QString fileName;
        QByteArray content;
    };
    QString companyMail() const;
    bool attachmentAllowed(const QString &path) const;
    // Reads one list item into `attachment`; 0, a QueueFailure, or 1 when the
    // item names nothing and is passed over.
    int readAttachment(const QString &item, qint64 &total, Attachment &attachment);
    int insertMail(const QString &recipientName, const QString &recipientMail, const QString &replyMail,
                   const QString &ccList, const QString &subject, const QString &message, bool highPriority,
                   int parentId, const QString &parentType) const;
    int addAttachments(int mailId, const QString &list);
    // The document that owns the one document file the list names; 0 when
    // it names none or several.
    int documentOfAttachments(const QString &list) const;

    QSqlDatabase m_db;
    StoredFiles &m_files;
    int m_userId;
    QSet<QString> m_chosenFiles; // canonical paths
};

} // namespace mail
} // namespace arvena
