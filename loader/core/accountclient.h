#pragma once
#include "loader/core/httpexchange.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace arvena {
class TMemIniFile;
}

namespace arvena::loader {

QString StripQuotes(const QString &text);
// The text of the first pair whose name (quotes stripped, trimmed) equals the
// trimmed name: a string without its quotes, a number as written; empty when
// none matches or the name is blank.
QString GetJsonPairValue(const QJsonObject &object, const QString &name);

// One answer of the account service, after the reply envelope was read.
struct AccountAnswer {
    bool answered = false; // false: the request or its envelope failed
    int apiCode = 0;
    QJsonObject reply;
    QString error; // why it failed, for the detailed connection-error box

    // "data" of an accepted account check.
    QJsonObject data() const;
};

// Reads the reply envelope: trimmed text starting with "{" and holding the
// operation's marker, a JSON object, "code" "200", an integer "apiCode".
AccountAnswer ParseServiceReply(const QByteArray &reply, const QString &marker);

// Writes the database connection of an accepted account check into
// [Database] (the caller saves the file).
void WriteConnection(TMemIniFile &config, const QJsonObject &data);

// Where an answer was asked for: its boxes differ.
enum class AccountOperation {
    Startup,
    LogIn,
    Activate,
    ResetPassword,
    GetFullVersion
};

enum class AccountOutcome {
    Accepted,
    Rejected, // 201 and 202 of a sign-in: the configurator may follow
    Refused,  // any other code: its box was shown
    Failed    // the connection-error box was shown
};

// Shows the box the operation gives for the answer (none when accepted).
AccountOutcome ShowAccountAnswer(AccountOperation operation, const AccountAnswer &answer, bool debug);
// The connection-error box; with `debug` the operation and the error follow.
void ShowConnectionError(AccountOperation operation, const QString &error, bool debug);

// The account service's requests.
class AccountClient {
public:
    explicit AccountClient(QUrl base, int timeoutMs = 30000);

    AccountAnswer checkAccount(const QString &login, const QString &password, const QString &dataKey);
    AccountAnswer resetPassword(const QString &login);
    // The reachability probe: GET /api/status must give a JSON object whose
    // "code" is "200". Shows nothing.
    bool CheckServiceAvailable();

private:
    AccountAnswer post(const QString &path, const FormFields &fields, const QString &marker);

    QUrl m_base;
    QNetworkAccessManager m_network;
    HttpExchange m_http;
};

// The base address with a path appended.
QUrl EndpointUrl(const QUrl &base, const QString &path);

} // namespace arvena::loader
