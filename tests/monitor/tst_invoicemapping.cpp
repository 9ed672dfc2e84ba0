/*
 * Checks how recognised invoice data, as text and JSON, becomes the fields and items of a
 * document. The functions under test are called directly on literals, with the rule held in an ini
 * in memory, so no database or files are needed. The tests follow the data: the stored text is
 * parsed to one JSON object, its kind is tested, its totals are read, and MapInvoice stores the
 * values under the field names that the rule's section gives.
 */
#include "monitor/core/scanimport.h"
#include "storage/ini/meminifile.h"

#include <QJsonDocument>
#include <QLocale>
#include <QtTest>

using namespace arvena;
using namespace arvena::monitor;

namespace {

QJsonObject object(const QByteArray &json)
{
    // Text that doesn't parse gives a null document and so an empty object; a typo in a test's
    // JSON therefore shows up as missing values, not as a parse error.
    return QJsonDocument::fromJson(json).object();
}

// Rule 1 maps every key to a field named "f_" + the key.
void mapEverything(TMemIniFile &ini)
{
    // The section name is the rule's number, the one passed to MapInvoice below. CustomerName, for
    // example, is stored as f_CustomerName, so a test can tell the key from the field it leads to.
    for (const char *key : {"CustomerName", "CustomerAddress", "CustomerZipCode", "CustomerCity", "CustomerVatId",
                            "InvoiceNumber", "TotalNet", "TotalGross", "TotalVat", "Currency", "InvoiceItemName",
                            "InvoiceItemQuantity"})
        ini.WriteString("1", key, QStringLiteral("f_") + key);
}

} // namespace

// What of a recognised invoice goes to the document: the invoice test, the
// totals and the mapping through the rule's keys.
class TestInvoiceMapping : public QObject {
    Q_OBJECT
private slots:
    void totals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "1234.56" << 1234.56;
        QTest::newRow("comma") << "99,5" << 99.5;
        QTest::newRow("whole") << " 12 " << 12.0;
        QTest::newRow("negative") << "-3.10" << -3.1;
        // With more than one separator the text isn't interpreted at all: 1.234.56 gives 0, not
        // 1234.56, and the same holds for a point followed by a comma.
        QTest::newRow("two points") << "1.234.56" << 0.0;
        QTest::newRow("thousands and comma") << "1.234,56" << 0.0;
        QTest::newRow("letters") << "12 zł" << 0.0;
        QTest::newRow("absent") << QString() << 0.0;
    }
    void totals()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // The machine's locale (a decimal comma here) changes nothing.
        const QLocale before;
        // The default locale belongs to the whole process. Polish writes 99,5 and English 99.5, so
        // equal results under both show that the parser doesn't depend on it; the earlier default
        // is put back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::Polish));
        QCOMPARE(ParseOcrTotal(text), value);
        QLocale::setDefault(QLocale(QLocale::English));
        QCOMPARE(ParseOcrTotal(text), value);
        QLocale::setDefault(before);
    }

    void invoice_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("invoice");
        QTest::newRow("sales, type 1") << "EST" << "sales_invoice" << QByteArray(R"({"type":"1"})") << true;
        // The type in the JSON has to agree with the file type: "2" is refused for a sales invoice
        // and accepted for a purchase one in the next row.
        QTest::newRow("sales, type 2") << "EST" << "sales_invoice" << QByteArray(R"({"type":"2"})") << false;
        QTest::newRow("purchase, type 2") << "EST" << "purchase_invoice" << QByteArray(R"({"type":"2"})") << true;
        QTest::newRow("another engine") << "XYZ" << "sales_invoice" << QByteArray(R"({"type":"1"})") << false;
        // An empty file type means no invoice, even when the engine and the JSON type would both
        // fit.
        QTest::newRow("plain document") << "EST" << "" << QByteArray(R"({"type":"1"})") << false;
    }
    void invoice()
    {
        QFETCH(QString, engine);
        QFETCH(QString, fileType);
        QFETCH(QByteArray, document);
        QFETCH(bool, invoice);
        QCOMPARE(IsInvoice(engine, fileType, object(document)), invoice);
    }

    void partyByInvoiceKind_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taxId");
        QTest::newRow("sales: the buyer") << "sales_invoice" << "Kupiec" << "PL 123-456";
        QTest::newRow("purchase: the seller") << "purchase_invoice" << "Sprzedawca" << "987";
    }
    void partyByInvoiceKind()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, name);
        QFETCH(QString, taxId);
        TMemIniFile ini;
        mapEverything(ini);
        // Both parties are present, so the file type alone decides which one becomes the customer.
        // The gaps are deliberate: RazemBrutto has two points, there is no VAT total or currency,
        // and the second position has no quantity.
        const QJsonObject doc =
            object(R"({"attributes":{"NabywcaNazwa":"Kupiec","NabywcaNip":"PL 123-456",)"
                   R"("SprzedawcaNazwa":"Sprzedawca","SprzedawcaNip":"987","NrFaktury":"FV/1",)"
                   R"("RazemNetto":"100.50","RazemBrutto":"1.2.3"},)"
                   R"("positions":[{"Name":"Papier","Quantity":"2"},{"Name":"Toner"}]})");
        const InvoiceData data = MapInvoice(ini, 1, fileType, doc);
        QCOMPARE(data.fields.value("f_CustomerName").toString(), name);
        QCOMPARE(data.fields.value("f_CustomerVatId").toString(), taxId);
        // The tax number is also handed over apart from the fields, with its prefix, blank and
        // hyphen as recognised: PL 123-456 isn't reduced to digits.
        QCOMPARE(data.taxId, taxId);
        QCOMPARE(data.fields.value("f_InvoiceNumber").toString(), QString("FV/1"));
        QCOMPARE(data.fields.value("f_TotalNet").toDouble(), 100.5);
        // 1.2.3 can't be read as a number and so counts as 0, while 100.50 above comes out as
        // 100.5.
        QCOMPARE(data.fields.value("f_TotalGross").toDouble(), 0.0);
        QVERIFY(data.fields.contains("f_TotalVat")); // always stored, 0 when absent
        QVERIFY(!data.fields.contains("f_Currency"));
        QCOMPARE(data.items.size(), 2);
        // Items keep the order of the positions, so index 0 is Papier with its quantity and index
        // 1 is Toner.
        QCOMPARE(data.items[0].toObject().value("f_InvoiceItemQuantity").toString(), QString("2"));
        QCOMPARE(data.items[1].toObject().value("f_InvoiceItemName").toString(), QString("Toner"));
    }

    void unmappedKeysAndMissingPartsStoreNothing()
    {
        TMemIniFile ini;
        // A field name made of blanks counts as no mapping, and the other keys have no entry. Even
        // the VAT total, stored as 0 when its key is mapped, stays out here, and the missing
        // attributes and positions cause no error.
        ini.WriteString("1", "CustomerName", "  ");
        const InvoiceData data = MapInvoice(ini, 1, "sales_invoice", object(R"({"type":"1"})"));
        QVERIFY(data.fields.isEmpty());
        QVERIFY(data.items.isEmpty());
        QVERIFY(data.taxId.isEmpty());
    }

    void storedOcrDataGetsItsQuotesBack()
    {
        // The stored text is an array with blanks around it, and its first element is taken. The
        // entity &#39; must turn back into an apostrophe, or O'Brien would reach the document in
        // its escaped form.
        const QJsonObject doc = FirstOcrDocument("  [{\"id\":5,\"attributes\":{\"NabywcaNazwa\":\"O&#39;Brien\"}}] ");
        QCOMPARE(doc.value("attributes").toObject().value("NabywcaNazwa").toString(), QString("O'Brien"));
        // Empty and broken text both give an empty object, so a caller can test isEmpty() and
        // needs no exception handler for them.
        QVERIFY(FirstOcrDocument("").isEmpty());
        QVERIFY(FirstOcrDocument("[broken").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInvoiceMapping)
#include "tst_invoicemapping.moc"
