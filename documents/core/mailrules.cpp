/*
 * Turns mail recipients, links and the queue's visibility rules into plain texts, URLs and SQL
 * fragments. Recipients travel as one display text, built by RecipientText and taken apart by
 * ParseRecipient; the queue's stored columns are brought into that same form. The condition
 * builders run nothing: they return pieces starting with " and", or an empty text for no
 * restriction, which a caller appends to a where clause whose mail table has the alias K. Nothing
 * is kept between calls, so each query sees the table's current state.
 */
#include "documents/core/mailrules.h"

#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace arvena::documents {

QString RecipientText(const QString &name, const QString &address)
{
    const QString bracketed = QLatin1Char('<') + address + QLatin1Char('>');
    return name.trimmed().isEmpty() ? bracketed : name.trimmed() + QLatin1Char(' ') + bracketed;
}

MailRecipient ParseRecipient(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return {QString(), text.trimmed()};
    const qsizetype close = text.indexOf(QLatin1Char('>'), open);
    MailRecipient r;
    r.name = text.left(std::max<qsizetype>(0, open - 1)).trimmed();
    // Without a closing bracket the length -1 makes mid() take all the rest.
    r.address = text.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    return r;
}

bool ValidTypedAddress(const QString &text)
{
    // Anchoring makes the pattern cover the whole trimmed text, so a second address or a display
    // name is refused. The last label has 2 to 4 letters.
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._%-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return address.match(text.trimmed()).hasMatch();
}

QUrl MailtoUrl(const QStringList &recipients, const QString &subject, const QString &body)
{
    // Every part is encoded by itself, so no recipient, subject or body text
    // can add a header or another parameter to the link.
    QByteArrayList to;
    for (const QString &r : recipients)
        to << QUrl::toPercentEncoding(r, "@");
    const QByteArray link = "mailto:" + to.join(';') + "?subject=" + QUrl::toPercentEncoding(subject)
                            + "&body=" + QUrl::toPercentEncoding(body);
    // The parts are encoded already; fromEncoded keeps their escapes, where a plain QUrl parse
    // could treat them differently.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QStringList QueuedMailRecipients(const QSqlDatabase &db, int mailId)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select coalesce(recipient_name, ''), coalesce(recipient_mail, ''), "
                                             "coalesce(cc_mail_1, ''), coalesce(cc_mail_2, ''), coalesce(cc_mail_3, "
                                             "'') from mails where id = ?"),
                              {mailId}, db::Access::Read);
    if (!q.next())
        return {};
    // Compares without regard to case; among several live users with the address the lowest id
    // wins, and no match gives an empty name.
    const auto userName = [&db](const QString &address) {
        QSqlQuery u = db::execute(db,
                                  QStringLiteral("select imie_nazwisko from uzytkownicy where lower(email) = lower(?) "
                                                 "and sys_deleted = 'no' order by id limit 1"),
                                  {address}, db::Access::Read);
        return u.next() ? u.value(0).toString() : QString();
    };
    QStringList texts;
    const auto add = [&texts](const QString &text) {
        // The length includes the brackets: "<ab>" has 4 characters and is dropped, "<abc>" has 5
        // and stays.
        if (text.trimmed().size() > 4 && !texts.contains(text))
            texts << text;
    };
    const QString storedName = q.value(0).toString();
    const QString main = q.value(1).toString().trimmed();
    if (!main.isEmpty())
        add(RecipientText(storedName == main ? userName(main) : storedName, main));
    for (int i = 2; i <= 4; ++i) {
        const QString copy = q.value(i).toString().trimmed();
        if (copy.size() > 4)
            add(RecipientText(userName(copy), copy));
    }
    return texts;
}

QString MailAddressedTo(const QString &email)
{
    const QString literal = SQLString(email);
    QStringList tests;
    // The test for a non-empty column keeps an empty e-mail from matching every mail that has an
    // unused copy field.
    for (const char *column : {"recipient_mail", "cc_mail_1", "cc_mail_2", "cc_mail_3"})
        tests << QStringLiteral("(coalesce(K.%1, '') <> '' and K.%1 = %2)").arg(QLatin1String(column), literal);
    return tests.join(QStringLiteral(" or "));
}

QString MailVisibilityCondition(bool administrator, int userId, const QString &email)
{
    if (administrator)
        return QString();
    // The e-mail part is filled in last, so a "%1" inside an address is not taken for a place
    // marker. The parentheses keep its "or" from escaping the caller's other conditions.
    return QStringLiteral(" and (K.user_id = %1 or %2)").arg(userId).arg(MailAddressedTo(email));
}

QString MailTabCondition(int tab)
{
    switch (tab) {
    case 1:
        return QStringLiteral(" and (K.sent = 'yes')");
    case 2:
        return QStringLiteral(" and (K.sent = 'no')");
    default:
        return QString();
    }
}

void ResendMail(const QSqlDatabase &db, int mailId)
{
    db::execute(db,
                QStringLiteral("update mails set sent = 'no', error = 'no', _ct = 0, _tt = 0, _ld = null where id = ? "
                               "and (sent = 'yes' or error = 'yes')"),
                {mailId});
}

bool MailDone(const QSqlDatabase &db, int mailId)
{
    QSqlQuery q = db::execute(db,
                              QStringLiteral("select count(*) from mails where id = ? and (sent = 'yes' or error = "
                                             "'yes')"),
                              {mailId}, db::Access::Read);
    // An unknown id counts 0 and so reads as not done.
    return q.next() && q.value(0).toInt() > 0;
}

} // namespace arvena::documents
