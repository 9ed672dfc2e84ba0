#pragma once
#include <QSqlDatabase>
#include <QString>

namespace arvena::mail {

class MailQueue;

// What a script asks of the queue: a mail with the script's reference
// document, queued as the system's ("SC"). The subject and message are
// taken in their stored form. True when a mail was queued.
struct ScriptMail {
    QString subject;
    QString message;
    QString ccEmails;
    QString replyEmail;
    QString fileIdentifiers;
    bool highPriority = false;
    int referenceDocumentId = 0;
};

bool SendMail(MailQueue &queue, const QString &recipientName, const QString &email, const ScriptMail &mail);
// To the live user `userId`, by the user's name and address; false when
// there is no such user.
bool SendMailToUser(MailQueue &queue, const QSqlDatabase &db, int userId, const ScriptMail &mail);

} // namespace arvena::mail
