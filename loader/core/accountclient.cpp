/*
 * Sends form requests to the account service, turns each reply into an AccountAnswer and shows the
 * user the box that fits it. A request goes from checkAccount or resetPassword through post, which
 * builds the address and hands a successful body to ParseServiceReply. The answer then goes to
 * ShowAccountAnswer, which picks a box by operation and apiCode and tells the caller how to go on.
 * Requests and parsing show nothing themselves, so a caller has to pass the answer on for the user
 * to learn of a failure. WriteConnection copies the database details of an accepted answer into
 * the configuration.
 */
#include "loader/core/accountclient.h"

#include "platform/system/dialogservice.h"
#include "storage/ini/meminifile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace arvena::loader {

namespace {

const QString ConnectionErrorText =
    QStringLiteral("Błąd połączenia z serwerem. Sprawdź łącze internetowe lub spróbuj za chwilę.");

// Gives JSON values of different types one text form, so the code that compares or converts them
// works alike whether the server sent 200 or "200".
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A whole number is written without decimal point or exponent, so 200 becomes "200" and
        // toInt can read it back. Other numbers get 17 significant digits, enough to restore the
        // same double.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString debugPrefix(AccountOperation operation)
{
    switch (operation) {
    case AccountOperation::Startup:
        return {};
    case AccountOperation::LogIn:
        return QStringLiteral("LogInToSystem: ");
    case AccountOperation::Activate:
        return QStringLiteral("ActivateComputer: ");
    case AccountOperation::ResetPassword:
        return QStringLiteral("ResetPassword: ");
    case AccountOperation::GetFullVersion:
        return QStringLiteral("GetFullVersion: ");
    }
    // There is no default branch above, so a compiler can warn when a new operation is left out of
    // the switch.
    return {};
}

void box(const QString &text, const QString &caption, DialogService::Icon icon)
{
    DialogService::instance().messageBox(text, caption, icon, DialogService::Ok);
}

const QString PasswordRecoveryCaption = QStringLiteral("Odzyskiwanie hasła");

// Takes the codes ShowAccountAnswer has no text for, and those whose text does not fit the
// operation, such as 205 outside a password reset. The result is Refused either way, which makes
// RunStartup end instead of opening the configurator.
AccountOutcome otherCode(AccountOperation operation, int code)
{
    const QString n = QString::number(code);
    if (operation == AccountOperation::ResetPassword) {
        box(QStringLiteral("Błąd przy odzyskiwaniu hasła (") + n
                + QStringLiteral("). Skontaktuj się z Działem Obsługi Klienta."),
            PasswordRecoveryCaption, DialogService::Warning);
        return AccountOutcome::Refused;
    }
    const QString text = QStringLiteral("Wystąpił błąd przy pobieraniu danych z serwera (") + n
                         + QStringLiteral("). Skontaktuj się z Działem Obsługi Klienta.");
    box(text,
        operation == AccountOperation::Activate ? QStringLiteral("Aktywacja stanowiska")
                                                : QStringLiteral("Sprawdzanie usługi"),
        DialogService::Error);
    return AccountOutcome::Refused;
}

// Rejected, unlike Refused, lets start-up go on: RunStartup answers it by opening the
// configurator.
AccountOutcome rejected(const QString &text, const QString &caption)
{
    box(text, caption, DialogService::Warning);
    return AccountOutcome::Rejected;
}

} // namespace

// Removes at most one quote from each end, and each end on its own, so a text with only an opening
// quote loses it too. Two quotes alone give an empty text, while a single quote is returned
// unchanged because of the length test.
QString StripQuotes(const QString &text)
{
    if (text.size() <= 1)
        return text;
    QString result = text;
    if (result.startsWith(u'"'))
        result.remove(0, 1);
    if (result.endsWith(u'"'))
        result.chop(1);
    return result;
}

QString GetJsonPairValue(const QJsonObject &object, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return {};
    // A direct lookup would miss keys that carry quotes or spaces, so the pairs are compared one
    // by one and the first match wins.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (StripQuotes(it.key()).trimmed() == wanted)
            return valueText(it.value());
    return {};
}

QJsonObject AccountAnswer::data() const
{
    // A missing "data", or one that is not an object, gives an empty object; lookups in it then
    // return empty texts instead of failing.
    return reply.value(QStringLiteral("data")).toObject();
}

// Each check that fails returns with answered still false and a text in error. apiCode is 0 by
// default, the same number as acceptance, so callers must look at answered first.
AccountAnswer ParseServiceReply(const QByteArray &reply, const QString &marker)
{
    AccountAnswer answer;
    const QString text = QString::fromUtf8(reply).trimmed();
    // The marker may stand anywhere in the text. This turns away an HTML page or the reply to
    // another operation before any parsing.
    if (!text.startsWith(u'{') || !text.contains(marker)) {
        answer.error = QStringLiteral("Nieoczekiwana odpowiedź serwera.");
        return answer;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!document.isObject()) {
        answer.error = parseError.errorString();
        return answer;
    }
    answer.reply = document.object();
    const QString code = GetJsonPairValue(answer.reply, QStringLiteral("code"));
    if (code != QLatin1String("200")) {
        answer.error = QStringLiteral("code: ") + code;
        return answer;
    }
    // A missing apiCode comes back as an empty text, which toInt refuses, so it cannot pass for
    // code 0.
    bool isInteger = false;
    answer.apiCode = GetJsonPairValue(answer.reply, QStringLiteral("apiCode")).toInt(&isInteger);
    if (!isInteger) {
        answer.error = QStringLiteral("apiCode: ") + GetJsonPairValue(answer.reply, QStringLiteral("apiCode"));
        return answer;
    }
    answer.answered = true;
    return answer;
}

void WriteConnection(TMemIniFile &config, const QJsonObject &data)
{
    const QString section = QStringLiteral("Database");
    const QString server = GetJsonPairValue(data, QStringLiteral("db_server"));
    // The server name is what stands between the first colon and the first comma, and the port is
    // what follows the comma. For "tcp:host,1433" the colon is at 3 and the comma at 8, so
    // characters 4 to 7 give "host" and the port is "1433". Without either sign the whole text is
    // the server.
    const qsizetype colon = server.indexOf(u':');
    const qsizetype comma = server.indexOf(u',');
    const qsizetype from = colon < 0 ? 0 : colon + 1;
    const qsizetype to = comma < 0 ? server.size() : comma;
    // When nothing stands between the two signs, or the comma comes before the colon, an empty
    // server is written.
    config.WriteString(section, QStringLiteral("Server"), to > from ? server.mid(from, to - from) : QString());
    // The key is written even without a port, so a port stored earlier does not survive.
    config.WriteString(section, QStringLiteral("Port"), comma < 0 ? QString() : server.mid(comma + 1));
    config.WriteBool(section, QStringLiteral("WinAuth"), false);
    config.WriteString(section, QStringLiteral("Name"), GetJsonPairValue(data, QStringLiteral("db_name")));
    config.WriteString(section, QStringLiteral("User"), GetJsonPairValue(data, QStringLiteral("db_user")));
    config.WriteString(section, QStringLiteral("Password"), GetJsonPairValue(data, QStringLiteral("db_password")));
}

void ShowConnectionError(AccountOperation operation, const QString &error, bool debug)
{
    const QString text =
        debug ? debugPrefix(operation) + ConnectionErrorText + QStringLiteral("\r\n\r\n") + error : ConnectionErrorText;
    box(text, QStringLiteral("Błąd połączenia"), DialogService::Error);
}

AccountOutcome ShowAccountAnswer(AccountOperation operation, const AccountAnswer &answer, bool debug)
{
    // This must come before the switch: a failed answer can still hold apiCode 0, which would be
    // taken for Accepted.
    if (!answer.answered) {
        ShowConnectionError(operation, answer.error, debug);
        return AccountOutcome::Failed;
    }
    const bool reset = operation == AccountOperation::ResetPassword;
    const bool startup = operation == AccountOperation::Startup;
    switch (answer.apiCode) {
    case 0:
        return AccountOutcome::Accepted;
    case 201:
    case 202:
        // The texts below speak of a sign-in, so a password reset leaves the switch and gets the
        // general box with the number.
        if (reset)
            break;
        // At start-up the sign-in comes from config.ini and was not just typed, so one text covers
        // both codes.
        if (startup)
            return rejected(QStringLiteral("Konto zostało usunięte lub zmieniono hasło do usługi."),
                            QStringLiteral("Konto nierozpoznane"));
        if (answer.apiCode == 201)
            return rejected(QStringLiteral("Nieprawidłowy identyfikator konta."),
                            QStringLiteral("Konto nierozpoznane"));
        return rejected(QStringLiteral("Nieprawidłowe hasło do usługi."), QStringLiteral("Błąd logowania"));
    case 205:
        if (!reset)
            break;
        box(QStringLiteral("Podany identyfikator nie istnieje."), PasswordRecoveryCaption, DialogService::Warning);
        return AccountOutcome::Refused;
    case 208:
        if (reset)
            break;
        box(QStringLiteral("Usługa nie została jeszcze uruchomiona. Spróbuj później."),
            QStringLiteral("Usługa w trakcie zakładania"), DialogService::Warning);
        return AccountOutcome::Refused;
    default:
        break;
    }
    // Reached by unknown codes and also by the known ones that broke out above because they do not
    // fit the operation.
    return otherCode(operation, answer.apiCode);
}

// Drops one slash at the end of the base path, so "/base/" and "/api/status" give
// "/base/api/status". The path has to bring its own leading slash, as none is added here.
QUrl EndpointUrl(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString joined = url.path();
    if (joined.endsWith(u'/'))
        joined.chop(1);
    url.setPath(joined + path);
    return url;
}

// Members are built in the order of their declaration, so m_network has to stay declared before
// m_http, which is handed it here.
AccountClient::AccountClient(QUrl base, int timeoutMs) : m_base(std::move(base)), m_http(m_network, timeoutMs) {}

AccountAnswer AccountClient::post(const QString &path, const FormFields &fields, const QString &marker)
{
    const HttpResult result = m_http.postForm(EndpointUrl(m_base, path), fields);
    // A transport failure takes the same shape as a bad envelope, so ShowAccountAnswer treats both
    // as a connection error.
    if (!result.ok) {
        AccountAnswer failed;
        failed.error = result.error;
        return failed;
    }
    return ParseServiceReply(result.body, marker);
}

AccountAnswer AccountClient::checkAccount(const QString &login, const QString &password, const QString &dataKey)
{
    return post(
        QStringLiteral("/api/checkAccount"),
        {{QStringLiteral("login"), login}, {QStringLiteral("password"), password}, {QStringLiteral("bdp"), dataKey}},
        QStringLiteral("Check Account"));
}

AccountAnswer AccountClient::resetPassword(const QString &login)
{
    return post(QStringLiteral("/api/resetPassword"), {{QStringLiteral("login"), login}},
                QStringLiteral("Reset Password"));
}

bool AccountClient::CheckServiceAvailable()
{
    const HttpResult result = m_http.get(EndpointUrl(m_base, QStringLiteral("/api/status")));
    if (!result.ok)
        return false;
    // Neither a marker nor an apiCode is asked for here, unlike in ParseServiceReply; "code" may
    // be a number or a string.
    const QJsonDocument document = QJsonDocument::fromJson(result.body.trimmed());
    return document.isObject() && GetJsonPairValue(document.object(), QStringLiteral("code")) == QLatin1String("200");
}

} // namespace arvena::loader
