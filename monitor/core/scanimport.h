#pragma once
#include "monitor/core/monitormain.h"
#include "monitor/core/skanujtohelper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace arvena {
class TMemIniFile;
}

namespace arvena::monitor {

// One numbered section of import.ini.
struct ImportRule {
    int number = 0;
    QString path;
    QString fileMask = QStringLiteral("*.pdf");
    bool ocr = false;
    QString ocrEngine;
    QString companyId;
    QString apiKey;
    QString email;
    QString fileType;
    QString documentType;
    QString documentName;
    QString proceedingTemplate;

    // Only the engine "EST" is served; another one means no OCR traffic.
    bool sendsToOcr() const { return ocr && ocrEngine == QLatin1String("EST"); }
};

// Rules 1..count whose sections exist; a rule without OCR.ApiKey takes the
// deployment's default key.
QList<ImportRule> ReadImportRules(const TMemIniFile &ini, int count, const QString &defaultApiKey);

// A recognised total as a number, whatever the machine's locale: the first
// "." counts as the decimal comma; anything else that is not a plain decimal
// number (two separators, letters) gives 0.
double ParseOcrTotal(const QString &text);

// What goes to the server for one recognised invoice: the additional fields
// by system name, the tax id to look a contractor up with, the items.
struct InvoiceData {
    QJsonObject fields;
    QString taxId;
    QJsonArray items;
};
// Whether the queue row is an invoice the OCR service read, by its file
// type and the document's "type".
bool IsInvoice(const QString &ocrEngine, const QString &fileType, const QJsonObject &document);
// The invoice's values mapped through the rule's section of import.ini.
InvoiceData MapInvoice(const TMemIniFile &ini, int rule, const QString &fileType, const QJsonObject &document);
// The first document object of a stored OCR reply ("&#39;" back to quotes);
// empty for none.
QJsonObject FirstOcrDocument(const QString &ocrData);

// The scan import of one workstation: ScanFileTransfer and
// ProcessImportedFile, run one after the other on the import thread. Every
// run opens connections of its own. A file is taken only once its size and
// modification time are the same at two runs (a file still being written
// waits); a file that cannot be read goes to the quarantine folder beside its
// folder. No OCR request runs inside an open transaction.
class ScanImport {
public:
    struct Context {
        QString importIni;          // import.ini, loaded once here
        QString computerNameUpper;  // device_name
        QString dataKey;            // key of key profile 0
        QUrl ocrService;
        QString defaultOcrApiKey;
        // Opens and binds a connection of the calling thread (the monitor
        // token of the watched user); throws when it cannot.
        std::function<void(QSqlDatabase &db)> openConnection;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    explicit ScanImport(Context context);
    ~ScanImport();

    bool enabled() const { return m_enabled; }
    // One run of the import thread; nothing escapes.
    void Run();
    void ScanFileTransfer();
    void ProcessImportedFile();

    // A document at the OCR service that matches no queue row is deleted
    // there once it has been seen this long without one.
    static constexpr int UnmatchedOcrMinutes = 15;

private:
    struct Item {
        const ImportRule *rule;
        QString path;
    };
    QList<Item> collect();
    bool isStable(const QFileInfo &file);
    void quarantine(const QString &path, const QString &why);
    void pollOcr(const QSqlDatabase &db, const ImportRule &rule);
    void store(const QSqlDatabase &db, const Item &item);

    Context m_context;
    std::unique_ptr<TMemIniFile> m_ini; // ImportIni
    bool m_enabled = false;
    QList<ImportRule> m_rules;
    TSkanujToHelper m_scanHelper; // ScanHelper
    QHash<QString, QPair<qint64, QDateTime>> m_seen; // size and time of each file at the last run
    QHash<QString, QPair<qint64, QDateTime>> m_imported; // queued files that could not be deleted
    QHash<int, QDateTime> m_unmatched; // service document id -> first seen without a queue row
};

// Runs the import's body once per activation on a thread of its own.
class ThreadImportRunner : public ImportRunner {
public:
    explicit ThreadImportRunner(std::function<void()> body);
    ~ThreadImportRunner() override;
    bool isActive() const override;
    void activate() override;
    void waitForRun() override;

private:
    std::function<void()> m_body;
    std::unique_ptr<QThread> m_thread; // FileTransferThread
};

} // namespace arvena::monitor
