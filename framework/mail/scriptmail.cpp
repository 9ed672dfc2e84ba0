/*
 * Adapts a script's mail to MailQueue and reduces the queue's result to a yes or no.
 * SendMailToUser looks up the name and address, then hands over to SendMail, which does the
 * queueing.
 */
#include "framework/mail/scriptmail.h"

#include "framework/mail/mailqueue.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"

#include <QSqlQuery>

namespace arvena::mail {

bool SendMail(MailQueue &queue, const QString &recipientName, const QString &email, const ScriptMail &mail)
{
    // New ids are positive and every QueueFailure is negative, so the script cannot tell the
    // reasons for a failure apart.
    return queue.QueueMail(recipientName, email, QuotText(mail.subject), QuotText(mail.message), mail.ccEmails,
                           mail.replyEmail, mail.fileIdentifiers, mail.highPriority, mail.referenceDocumentId,
                           QStringLiteral("SC"))
           > 0;
}

bool SendMailToUser(MailQueue &queue, const QSqlDatabase &db, int userId, const ScriptMail &mail)
{
    try {
        QSqlQuery q = db::execute(db,
                                  QStringLiteral("select imie_nazwisko, email from uzytkownicy where id = ? and "
                                                 "sys_deleted = 'no'"),
                                  {userId}, db::Access::Read);
        if (!q.next())
            return false;
        // A user without an address also gives false, because QueueMail refuses a blank recipient.
        return SendMail(queue, q.value(0).toString(), q.value(1).toString(), mail);
    } catch (const std::exception &) {
        return false; // no function raises into the script
    }
}

} // namespace arvena::mail
