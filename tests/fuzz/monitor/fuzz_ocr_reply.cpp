// A stored OCR reply of any shape turned into a document's invoice data: the
// first document, the invoice test, every mapped value and total, the items.
#include "monitor/core/scanimport.h"
#include "storage/ini/meminifile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace arvena;
    static TMemIniFile *ini = [] {
        auto *mapping = new TMemIniFile;
        for (const char *key : {"CustomerName", "CustomerVatId", "InvoiceNumber", "TotalNet", "TotalGross", "TotalVat",
                                "Currency", "InvoiceItemName", "InvoiceItemVatRate"})
            mapping->WriteString(QStringLiteral("1"), QLatin1String(key), QLatin1String(key));
        return mapping;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonObject document = monitor::FirstOcrDocument(text);
    for (const char *type : {"sales_invoice", "purchase_invoice"}) {
        (void)monitor::IsInvoice(QStringLiteral("EST"), QLatin1String(type), document);
        (void)monitor::MapInvoice(*ini, 1, QLatin1String(type), document);
    }
    (void)monitor::ParseOcrTotal(text);
    return 0;
}
