#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUrl>

// The mail window's and the mail queue register's rules without widgets:
// recipient texts, the "mailto:" link, which queued mails a user sees.
namespace arvena::documents {

// A recipient as listed: a name and the address in angle brackets.
struct MailRecipient {
    QString name;
    QString address;
};
// "<name> <<address>>" or "<<address>>" without a name.
QString RecipientText(const QString &name, const QString &address);
// The name is the text before the first "<" less its last character,
// trimmed; the address the text between "<" and ">".
MailRecipient ParseRecipient(const QString &text);
// An address typed by hand that the window accepts.
bool ValidTypedAddress(const QString &text);

// The link that hands the message to the workstation's mail program:
// "mailto:" + the recipients' texts joined by ";", the subject and body
// percent-encoded (a blank as "%20", never "+").
QUrl MailtoUrl(const QStringList &recipients, const QString &subject, const QString &body);

// The recipients of a queued mail as the window lists them: the main
// recipient, then the copies; an address that is a user's e-mail gets the
// user's name (the main recipient's only when its stored name is its
// address); texts of 4 characters or fewer and repeats are skipped.
QStringList QueuedMailRecipients(const QSqlDatabase &db, int mailId);

// The mail register: a mail addressed to `email` as recipient or copy.
QString MailAddressedTo(const QString &email);
// What a user sees of the queue: everything for an administrator, else the
// mails he queued and those addressed to his e-mail.
QString MailVisibilityCondition(bool administrator, int userId, const QString &email);
// The tabs "Wszystkie wiadomości", "Wysłane", "Niewysłane".
QString MailTabCondition(int tab);
// Puts a sent or failed mail back into the queue; a waiting one stays as it is.
// Throws when the statement fails.
void ResendMail(const QSqlDatabase &db, int mailId);
// Whether the mail has been sent or has failed (read fresh).
bool MailDone(const QSqlDatabase &db, int mailId);

} // namespace arvena::documents
