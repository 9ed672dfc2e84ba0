/*
 * Moves scanned files from watched folders into a database queue and turns queued rows into
 * documents. One Run has two steps: the first fetches finished OCR results and stores new files,
 * the second processes a single waiting row, so a file may need several runs to get through. What
 * each rule does, and which document fields it fills, comes from the numbered sections of
 * import.ini. The queue row's status links the steps, while maps of seen, unmatched and
 * undeletable files carry over between runs in the same object. The thread runner at the end
 * executes one such body at a time.
 */
#include "monitor/core/scanimport.h"

#include "platform/db/blobtransfer.h"
#include "platform/db/connection.h"
#include "shell/core/services/storedcontent.h"
#include "storage/ini/meminifile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlQuery>

namespace arvena::monitor {

Q_LOGGING_CATEGORY(lcImport, "arvena.monitor.import")

namespace {

// Invoice keys of a rule and the recognised values that fill them, for a
// sales invoice (the buyer's) and a purchase invoice (the seller's).
struct PartyKey {
    const char *key;
    const char *sales;
    const char *purchase;
};
// The key is looked up in the rule's section, where its value names the document field to fill;
// the other two columns name the OCR attribute to read, depending on the kind of invoice.
const PartyKey PartyKeys[] = {
    {"CustomerName", "NabywcaNazwa", "SprzedawcaNazwa"},
    {"CustomerAddress", "NabywcaAdres", "SprzedawcaAdres"},
    {"CustomerZipCode", "NabywcaKod", "SprzedawcaKod"},
    {"CustomerCity", "NabywcaMiejscowosc", "SprzedawcaMiejscowosc"},
    {"CustomerVatId", "NabywcaNip", "SprzedawcaNip"},
};
const std::pair<const char *, const char *> TextKeys[] = {
    {"InvoiceNumber", "NrFaktury"}, {"IssueDate", "DataWystawienia"}, {"SaleDate", "DataSprzedazy"},
    {"DueDate", "TerminPlatnosci"}, {"Currency", "Waluta"},          {"BankAccount", "KontoBankowe"},
    {"PaymentMethod", "SposobPlatnosci"},
};
const std::pair<const char *, const char *> TotalKeys[] = {
    {"TotalNet", "RazemNetto"}, {"TotalGross", "RazemBrutto"}, {"TotalVat", "RazemVAT"}};
const std::pair<const char *, const char *> ItemKeys[] = {
    {"InvoiceItemName", "Name"},         {"InvoiceItemQuantity", "Quantity"}, {"InvoiceItemUnit", "Unit"},
    {"InvoiceItemNetPrice", "NetPrice"}, {"InvoiceItemNet", "Net"},           {"InvoiceItemGross", "Gross"},
    {"InvoiceItemVat", "VAT"},           {"InvoiceItemVatRate", "VATStake"},
};

QString section(int rule)
{
    return QString::number(rule);
}

// The system name a key of the rule names; empty when missing or blank.
QString systemName(const TMemIniFile &ini, int rule, const char *key)
{
    return ini.ReadString(section(rule), QLatin1String(key), QString()).trimmed();
}

// Makes text of either JSON form, so the number 1 and the string "1" both give "1". Anything else,
// a missing value included, gives an empty text.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

// Sets the field named by the rule's key when both are there.
void mapValue(QJsonObject &fields, const TMemIniFile &ini, int rule, const char *key, const QJsonValue &value)
{
    const QString name = systemName(ini, rule, key);
    if (!name.isEmpty() && !value.isUndefined() && !value.isNull())
        fields.insert(name, value);
}

QVariant jsonParameter(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QVariant nullIfEmpty(const QString &text)
{
    // A typed null reaches the database as NULL, which an empty string would not.
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QString fileTypeOf(const QString &fileType)
{
    return fileType.trimmed();
}

// One statement outside any transaction, or inside the caller's.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    return db::execute(db, sql, values);
}

} // namespace

QList<ImportRule> ReadImportRules(const TMemIniFile &ini, int count, const QString &defaultApiKey)
{
    QList<ImportRule> rules;
    for (int n = 1; n <= count; ++n) {
        const QString s = section(n);
        // Gaps in the numbering are allowed: with a count of 3 and no section 2, rules 1 and 3 are
        // returned under their own numbers. The number is stored with each queued file and leads
        // back to the section later.
        if (!ini.SectionExists(s))
            continue;
        auto text = [&](const char *key, const QString &def = {}) { return ini.ReadString(s, QLatin1String(key), def); };
        ImportRule r;
        r.number = n;
        r.path = text("Path");
        r.fileMask = text("FileMask", QStringLiteral("*.pdf"));
        r.ocr = ini.ReadBool(s, QStringLiteral("OCR"), false);
        r.ocrEngine = text("OCR.Engine");
        r.companyId = text("OCR.CompanyId");
        r.apiKey = text("OCR.ApiKey", defaultApiKey);
        r.email = text("OCR.Email");
        r.fileType = text("FileType");
        r.documentType = text("DocumentType");
        r.documentName = text("DocumentName");
        r.proceedingTemplate = text("ProceedingTemplate");
        rules.append(r);
    }
    return rules;
}

// Reads a total with either decimal sign and no thousands separators. "1234.50" becomes "1234,50",
// passes the pattern and gives 1234.5; "1.234,50" becomes "1,234,50", fails it and gives 0, as
// does any other text that is not a plain number.
double ParseOcrTotal(const QString &text)
{
    QString t = text.trimmed();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point >= 0)
        t[point] = QLatin1Char(',');
    static const QRegularExpression plain(QStringLiteral("^[-+]?[0-9]+(,[0-9]*)?$"));
    if (!plain.match(t).hasMatch())
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(t.replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? value : 0;
}

bool IsInvoice(const QString &ocrEngine, const QString &fileType, const QJsonObject &document)
{
    // The attribute names read by MapInvoice are used only for results of this engine; a row from
    // another engine is imported without invoice fields.
    if (ocrEngine != QLatin1String("EST"))
        return false;
    const QString type = jsonText(document.value(QLatin1String("type")));
    // The rule's file type and the type found in the document must agree, so a purchase invoice
    // dropped into a sales folder is not mapped with the parties swapped.
    return (fileTypeOf(fileType) == QLatin1String("sales_invoice") && type == QLatin1String("1"))
           || (fileTypeOf(fileType) == QLatin1String("purchase_invoice") && type == QLatin1String("2"));
}

InvoiceData MapInvoice(const TMemIniFile &ini, int rule, const QString &fileType, const QJsonObject &document)
{
    InvoiceData data;
    const QJsonObject values = document.value(QLatin1String("attributes")).toObject();
    const bool sales = fileTypeOf(fileType) == QLatin1String("sales_invoice");
    for (const PartyKey &k : PartyKeys)
        mapValue(data.fields, ini, rule, k.key, values.value(QLatin1String(sales ? k.sales : k.purchase)));
    // Taken from the OCR values directly, so the contractor can be looked up even when the rule
    // names no field for CustomerVatId.
    data.taxId = jsonText(values.value(QLatin1String(sales ? "NabywcaNip" : "SprzedawcaNip")));
    for (const auto &[key, name] : TextKeys)
        mapValue(data.fields, ini, rule, key, values.value(QLatin1String(name)));
    // Unlike the texts above, a total always has a value here: when the attribute is missing or
    // unreadable, the field named by the rule is set to 0.
    for (const auto &[key, name] : TotalKeys)
        mapValue(data.fields, ini, rule, key, ParseOcrTotal(jsonText(values.value(QLatin1String(name)))));
    for (const QJsonValue &position : document.value(QLatin1String("positions")).toArray()) {
        QJsonObject item;
        for (const auto &[key, name] : ItemKeys)
            mapValue(item, ini, rule, key, position.toObject().value(QLatin1String(name)));
        // Each position adds an item, even one in which no key matched, so the items keep the
        // number and order of the positions.
        data.items.append(item);
    }
    return data;
}

// Undoes the apostrophe replacement made by pollOcr before parsing. Text that is empty, not JSON
// or not an array gives an empty object, which IsInvoice then turns down.
QJsonObject FirstOcrDocument(const QString &ocrData)
{
    const QString text = ocrData.trimmed().replace(QLatin1String("&#39;"), QLatin1String("'"));
    if (text.isEmpty())
        return {};
    return QJsonDocument::fromJson(text.toUtf8()).array().first().toObject();
}

ScanImport::ScanImport(Context context) : m_context(std::move(context)), m_scanHelper(m_context.ocrService)
{
    if (!QFileInfo::exists(m_context.importIni))
        return;
    try {
        // m_ini is filled before m_enabled can become true, and ProcessImportedFile relies on that
        // when it dereferences the pointer.
        m_ini = std::make_unique<TMemIniFile>(m_context.importIni);
        m_enabled = m_ini->ReadBool(QStringLiteral("Import"), QStringLiteral("Enabled"), false);
        m_rules = ReadImportRules(*m_ini, m_ini->ReadInteger(QStringLiteral("Import"), QStringLiteral("Count"), 0),
                                  m_context.defaultOcrApiKey);
    } catch (const std::exception &) {
        m_enabled = false;
    }
}

ScanImport::~ScanImport() = default;

void ScanImport::Run()
{
    for (auto step : {&ScanImport::ScanFileTransfer, &ScanImport::ProcessImportedFile}) {
        // Each step has its own try, so an unreachable OCR service or a failed insert does not
        // keep already queued rows from being processed.
        try {
            (this->*step)();
        } catch (const std::exception &e) {
            qCWarning(lcImport) << e.what();
        }
    }
}

// A file counts as complete when two calls in a row see the same size and modification time. The
// first sight returns false, so a file still being written by the scanner waits at least one more
// run.
bool ScanImport::isStable(const QFileInfo &file)
{
    const QPair<qint64, QDateTime> now{file.size(), file.lastModified()};
    const auto before = m_seen.constFind(file.absoluteFilePath());
    const bool stable = before != m_seen.constEnd() && *before == now;
    m_seen.insert(file.absoluteFilePath(), now);
    return stable;
}

void ScanImport::quarantine(const QString &path, const QString &why)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    // A sibling of the watched folder: for /scans/in the target is /scans/in.kwarantanna, where
    // the rule's listing does not find the file again.
    const QString target = folder.absolutePath() + QStringLiteral(".kwarantanna");
    const bool moved = QDir().mkpath(target)
                       && QFile::rename(path, QDir(target).filePath(file.fileName() + QLatin1Char('.')
                                                                   + QString::number(QDateTime::currentMSecsSinceEpoch())));
    qCWarning(lcImport).noquote() << QStringLiteral("Plik %1 nie daje się odczytać (%2); %3").arg(path, why,
                                                   moved ? QStringLiteral("przeniesiono go do ") + target
                                                         : QStringLiteral("nie udało się go przenieść"));
    // Forgotten even if the move failed; the file then has to pass the two-sightings test again
    // before the next attempt.
    m_seen.remove(file.absoluteFilePath());
}

QList<ScanImport::Item> ScanImport::collect()
{
    QList<Item> items;
    // as_const keeps the list from detaching: the items point at rules inside m_rules, which must
    // stay in place until they are stored.
    for (const ImportRule &rule : std::as_const(m_rules)) {
        if (rule.path.isEmpty())
            continue;
        const QFileInfoList files =
            QDir(rule.path).entryInfoList({rule.fileMask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        if (files.isEmpty())
            continue;
        // One file per rule and run, the first by name.
        const QFileInfo &file = files.first();
        if (m_imported.value(file.absoluteFilePath()) == qMakePair(file.size(), file.lastModified()))
            continue; // queued already; its folder would not let it go
        // Tested before the size, so an empty file that a scanner has only just created is not
        // deleted below while its content is still to come.
        if (!isStable(file))
            continue;
        if (!file.isReadable()) {
            quarantine(file.absoluteFilePath(), QStringLiteral("brak dostępu"));
        } else if (file.size() == 0) {
            QFile::remove(file.absoluteFilePath());
            m_seen.remove(file.absoluteFilePath());
        } else {
            items.append({&rule, file.absoluteFilePath()});
        }
    }
    return items;
}

void ScanImport::ScanFileTransfer()
{
    if (!m_enabled)
        return;
    const QList<Item> items = collect();
    const bool anyOcr = std::any_of(m_rules.cbegin(), m_rules.cend(), [](const ImportRule &r) { return r.ocr; });
    // Without new files a connection is still needed when a rule uses OCR, because results of
    // earlier uploads may be waiting.
    if (!anyOcr && items.isEmpty())
        return;
    db::ScopedConnection connection(QStringLiteral("monitor-import"));
    QSqlDatabase db = connection.database();
    m_context.openConnection(db);
    // Results are fetched before new files are stored, so a file uploaded in this run is asked
    // about in the next one at the earliest.
    for (const ImportRule &rule : std::as_const(m_rules)) {
        if (rule.sendsToOcr())
            pollOcr(db, rule);
    }
    for (const Item &item : items)
        store(db, item);
}

void ScanImport::pollOcr(const QSqlDatabase &db, const ImportRule &rule)
{
    // Comes first for each rule, since e-mail, key and company can differ from rule to rule.
    m_scanHelper.GetToken(rule.email, rule.apiKey, rule.companyId);
    const QString reply = m_scanHelper.GetDocumentAttributes().trimmed();
    // A plain text test on the reply: it must hold a document and show state 2 or 3, otherwise
    // nothing is touched and a later run asks again.
    if (!reply.contains(QLatin1String("{\"id\":"))
        || !(reply.contains(QLatin1String("\"state\":2,")) || reply.contains(QLatin1String("\"state\":3,"))))
        return;
    const QJsonValue id = QJsonDocument::fromJson(reply.toUtf8()).array().first().toObject().value(QLatin1String("id"));
    // Accepts whole positive numbers only; for 12.5 or a missing id the conversion to int would
    // not give back the same value.
    if (!id.isDouble() || id.toDouble() != double(id.toInt()) || id.toInt() <= 0)
        return;
    const int documentId = id.toInt();
    // Only a row still waiting takes the result; a row already processed
    // (it timed out) keeps its document and is never made 'read' again.
    QString data = reply;
    data.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    // Two counts in one row, so q.next() finds a row even when no file carries this id: an unknown
    // document gives 0 and 0.
    QSqlQuery q = run(db,
                      QStringLiteral("with M as (select id, status from dbo.sys_imported_files where ocr_file_id = ?) "
                                     "select (select count(*) from M)::integer, "
                                     "(select count(*) from M where status = 'processed')::integer"),
                      {documentId});
    q.next();
    const int rows = q.value(0).toInt();
    const int processed = q.value(1).toInt();
    bool done = false;
    // One unfinished row takes the result. If it is already 'read', because an earlier deletion
    // failed, the update changes nothing and done still leads to another attempt at deleting.
    if (rows == 1 && processed == 0) {
        run(db,
            QStringLiteral("update dbo.sys_imported_files set ocr_data = ?, status = 'read' "
                           "where ocr_file_id = ? and status in ('new', 'sent')"),
            {data, documentId});
        done = true;
    } else if (rows > 0 && processed == rows) {
        done = true;
    } else if (rows == 0) {
        // The first sighting is kept across runs, as value returns the stored time when there is
        // one. A document without a row is thus given UnmatchedOcrMinutes for its row to appear
        // before it is deleted.
        const QDateTime first = m_unmatched.value(documentId, m_context.now());
        m_unmatched.insert(documentId, first);
        done = first.secsTo(m_context.now()) > UnmatchedOcrMinutes * 60;
    }
    // The sighting is dropped only once the service confirms the deletion, so a failed attempt is
    // repeated in the next run without a new wait.
    if (done && m_scanHelper.DeleteDocument(documentId))
        m_unmatched.remove(documentId);
}

void ScanImport::store(const QSqlDatabase &db, const Item &item)
{
    QFile file(item.path);
    if (!file.open(QIODevice::ReadOnly)) {
        quarantine(item.path, file.errorString());
        return;
    }
    const QByteArray plain = file.readAll();
    // A short read must not get into the queue, because the original file is deleted once its row
    // is stored.
    if (file.error() != QFileDevice::NoError || plain.size() != file.size()) {
        const QString why = file.errorString();
        file.close();
        quarantine(item.path, why);
        return;
    }
    file.close();
    const ImportRule &rule = *item.rule;
    // The content is coded with the context's data key before it goes into the insert; the OCR
    // upload further down sends the file itself.
    const QByteArray blob = codeStoredContent(plain, m_context.dataKey);
    const db::BinaryResult inserted = db::executeBinary(
        db,
        QStringLiteral("insert into dbo.sys_imported_files (file_blob, file_name, file_type, ocr, ocr_engine, "
                       "device_name, document_type, document_name, proceeding_template, rule_number) "
                       "values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) returning id"),
        {blob, QFileInfo(item.path).fileName(), rule.fileType,
         rule.ocr ? QStringLiteral("yes") : QStringLiteral("no"), rule.ocrEngine, m_context.computerNameUpper,
         rule.documentType, rule.documentName, rule.proceedingTemplate, rule.number});
    // 0 stands for "no row came back". The throw leaves the file in its folder, and the files
    // after it wait for the next run.
    const int id = inserted.rowCount() == 1 ? int(inserted.integer(0, 0)) : 0;
    if (id == 0)
        throw db::DatabaseError(QStringLiteral("Nie dodano pliku %1 do kolejki importu.").arg(item.path));
    // The upload comes after the row is committed and before the file goes.
    if (rule.sendsToOcr()) {
        m_scanHelper.GetToken(rule.email, rule.apiKey, rule.companyId);
        bool ok = false;
        const int ocrId = m_scanHelper.UploadDocument(item.path).trimmed().toInt(&ok);
        // If the reply is not a number, the row does not become 'sent'. The file is still removed
        // below, since its content is in the queue, and the five-minute limit in
        // ProcessImportedFile picks up a row that is 'new'.
        if (ok)
            run(db, QStringLiteral("update dbo.sys_imported_files set ocr_file_id = ?, status = 'sent' where id = ?"),
                {ocrId, id});
    }
    const QFileInfo stored(item.path);
    m_seen.remove(stored.absoluteFilePath());
    if (!QFile::remove(item.path)) {
        // Remembered with size and time so that collect does not queue it twice; a different file
        // under the same name no longer matches and is imported.
        m_imported.insert(stored.absoluteFilePath(), {stored.size(), stored.lastModified()});
        qCWarning(lcImport).noquote() << QStringLiteral("Nie można usunąć zaimportowanego pliku %1.").arg(item.path);
    }
}

void ScanImport::ProcessImportedFile()
{
    if (!m_enabled)
        return;
    db::ScopedConnection connection(QStringLiteral("monitor-import"));
    QSqlDatabase db = connection.database();
    m_context.openConnection(db);
    // Takes the oldest row of this computer that is ready: OCR has answered, none was wanted, or
    // the wait is over, which is 5 minutes for a row never sent and 15 for one sent. The device
    // name must be written just as store writes it.
    QSqlQuery row = db::execute(
        db,
        QStringLiteral(
            "select id, file_type, ocr_engine, ocr_data, rule_number from dbo.sys_imported_files "
            "where file_blob is not null and device_name = ? and ("
            "(ocr = 'yes' and status = 'read') or (ocr = 'no' and status = 'new') "
            "or (ocr = 'yes' and status = 'new' and localtimestamp - creation_date > interval '5 minutes') "
            "or (ocr = 'yes' and status = 'sent' and localtimestamp - creation_date > interval '15 minutes')) "
            "order by id limit 1"),
        {m_context.computerNameUpper}, db::Access::Read);
    if (!row.next())
        return;
    const int id = row.value(0).toInt();
    const QString fileType = row.value(1).toString();
    const QString engine = row.value(2).toString();
    const int rule = row.value(4).toInt();
    // A row taken because its wait ran out without OCR text gives an empty object here and is
    // imported as a plain document.
    const QJsonObject document = FirstOcrDocument(row.value(3).toString());
    // The rule is read from the ini by the number saved in the row, so renumbering sections
    // changes how files already in the queue are handled.
    const TMemIniFile &ini = *m_ini;
    const QString initiator = ini.ReadString(section(rule), QStringLiteral("Initiator"), QStringLiteral("Administrator"));
    const QString category = ini.ReadString(section(rule), QStringLiteral("DocumentCategory"), QString()).trimmed();
    InvoiceData invoice;
    int contractor = 0;
    QString dataset;
    if (IsInvoice(engine, fileType, document)) {
        invoice = MapInvoice(ini, rule, fileType, document);
        dataset = ini.ReadString(section(rule), QStringLiteral("InvoiceItemsDataset"), QString()).trimmed();
        if (!invoice.taxId.trimmed().isEmpty()) {
            QSqlQuery k = db::execute(db,
                                      QStringLiteral("select K.id, K.nazwa, K.ulica, K.kod, K.miasto, K.kraj from "
                                                     "dbo.kontrahenci K where K.id = dbo.scan_import_contractor(?)"),
                                      {invoice.taxId}, db::Access::Read);
            if (k.next()) {
                // Stays 0 when there is no tax number or no match, and is passed on in that form.
                contractor = k.value(0).toInt();
                // In the order of the selected columns after the id, so key i belongs to column i
                // + 1. The contractor's stored data replace what OCR read, and an empty column
                // replaces it too. The country comes only from here.
                const char *keys[] = {"CustomerName", "CustomerAddress", "CustomerZipCode", "CustomerCity",
                                      "CustomerCountry"};
                for (int i = 0; i < 5; ++i)
                    mapValue(invoice.fields, ini, rule, keys[i], QJsonValue(k.value(i + 1).toString()));
            }
        }
    }
    // Numbering takes the client's lock and must see the last number saved.
    if (!db.transaction())
        throw db::DatabaseError(QStringLiteral("Nie można rozpocząć transakcji importu."));
    try {
        // Has to be the first statement: PostgreSQL refuses to change the isolation level once the
        // transaction has run a query. Read committed lets each statement see numbers committed
        // while it waited for the lock.
        run(db, QStringLiteral("set transaction isolation level read committed"));
        run(db,
            QStringLiteral("select document_id from dbo.scan_import_document(?, ?, ?, ?, ?::jsonb, ?, ?::jsonb)"),
            {initiator, id, category, contractor, jsonParameter(QJsonDocument(invoice.fields)), nullIfEmpty(dataset),
             invoice.items.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                     : jsonParameter(QJsonDocument(invoice.items))});
        if (!db.commit())
            throw db::DatabaseError(QStringLiteral("Nie zatwierdzono importu pliku."));
    } catch (...) {
        // Undoes all the database function did, so no half-made document stays behind; the rethrow
        // takes the error to Run, which logs it.
        db.rollback();
        throw;
    }
}

ThreadImportRunner::ThreadImportRunner(std::function<void()> body) : m_body(std::move(body)) {}

ThreadImportRunner::~ThreadImportRunner()
{
    // Destroying a QThread that is still running aborts the program, so the runner's end waits for
    // the body.
    waitForRun();
}

bool ThreadImportRunner::isActive() const
{
    return m_thread && m_thread->isRunning();
}

void ThreadImportRunner::activate()
{
    // For the same reason the old thread must have finished before reset deletes it.
    waitForRun();
    // create takes a copy of the body, so m_body can be started again for each later run.
    m_thread.reset(QThread::create(m_body));
    m_thread->start();
}

void ThreadImportRunner::waitForRun()
{
    // Returns at once when nothing was ever started or the last run is over; otherwise it blocks
    // the caller with no time limit.
    if (m_thread)
        m_thread->wait();
}

} // namespace arvena::monitor
