#pragma once
#include <QString>
#include <QUrl>

namespace arvena::monitor {

// The client of the outside OCR service that reads scanned invoices: signs
// in, uploads a file, fetches the first read document and deletes it. Used
// on the import thread only; every operation makes its own HTTP client, so it
// works on whichever thread calls it. No operation throws: each failure ends
// in the operation's failure value (empty text, false, no token).
class TSkanujToHelper {
public:
    // `baseUrl`: the deployment's OCR service (HTTPS); tests give a loopback
    // server's plain address.
    explicit TSkanujToHelper(QUrl baseUrl, int timeoutMs = 60000);

    void GetToken(const QString &email, const QString &apiKey, const QString &companyId);
    QString UploadDocument(const QString &fileName);
    QString GetDocumentAttributes();
    bool DeleteDocument(int documentId);

    const QString &token() const { return m_token; }
    const QString &email() const { return m_email; }
    const QString &companyId() const { return m_companyId; }

private:
    QUrl endpoint(const QString &path, const QString &query = {}) const;

    QUrl m_baseUrl;
    int m_timeoutMs;
    QString m_email;     // FEmail
    QString m_token;     // FToken
    QString m_companyId; // FCompanyId
};

} // namespace arvena::monitor
