/*
 * Checks CsvWriter from the outside: values go in through addLine, and the result is compared byte
 * for byte, either from bytes() or from the file that save() writes. Comparing bytes fixes the
 * separator, the quoting, the CR LF line ends and the windows-1250 encoding at once.
 */
#include "platform/report/csvwriter.h"
#include "platform/system/exception.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arvena::report;

class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
    void valueBytes_data();
    void valueBytes();
    void linesEndWithCrLf();
    void saveWritesTheFileWhole();
};

void TestCsvWriter::valueBytes_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QVariantList{"abc", 12, 3.5} << QByteArray("abc;12;3.5\r\n");
    QTest::newRow("null keeps its separator") << QVariantList{"a", QVariant(), "c"} << QByteArray("a;;c\r\n");
    QTest::newRow("empty text") << QVariantList{"", "x"} << QByteArray(";x\r\n");
    QTest::newRow("separator quoted") << QVariantList{"a;b", "c"} << QByteArray("\"a;b\";c\r\n");
    QTest::newRow("quote doubled") << QVariantList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("carriage return") << QVariantList{"one\r\ntwo"} << QByteArray("\"one\r\ntwo\"\r\n");
    QTest::newRow("line feed") << QVariantList{"one\ntwo"} << QByteArray("\"one\ntwo\"\r\n");
    // Windows-1250 takes one byte per letter, so ż is bf and ó is f3. The D is written as 44 in
    // hex because a plain D after d3 would be read as part of that escape.
    QTest::newRow("polish letters in windows-1250")
        << QVariantList{QStringLiteral("Zażółć gęślą jaźń ŁÓDŹ")}
        << QByteArray("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1 \xa3\xd3\x44\x8f\r\n");
    QTest::newRow("formula") << QVariantList{"=SUM(A1:A2)", "+1+1", "@cmd", "-2+3"}
                             << QByteArray("'=SUM(A1:A2);'+1+1;'@cmd;'-2+3\r\n");
    // The apostrophe lands inside the quotes: the text is marked first, and the marked text is
    // then quoted because of its semicolon.
    QTest::newRow("formula with separator") << QVariantList{"=A1;B1"} << QByteArray("\"'=A1;B1\"\r\n");
    // A leading sign alone does not earn an apostrophe: -7 passes as a number, while -2+3 above
    // does not.
    QTest::newRow("signed numbers stay numbers")
        << QVariantList{"-12,50", "+48", "-7"} << QByteArray("-12,50;+48;-7\r\n");
}

void TestCsvWriter::valueBytes()
{
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, bytes);
    CsvWriter writer;
    writer.addLine(values);
    QCOMPARE(writer.bytes(), bytes);
}

void TestCsvWriter::linesEndWithCrLf()
{
    CsvWriter writer;
    writer.addLine({"Nazwa", "Kwota"});
    writer.addLine({"Kowalski", "10,00"});
    QCOMPARE(writer.bytes(), QByteArray("Nazwa;Kwota\r\nKowalski;10,00\r\n"));
}

void TestCsvWriter::saveWritesTheFileWhole()
{
    QTemporaryDir dir;
    CsvWriter writer;
    writer.addLine({QStringLiteral("Ósma")});
    const QString path = dir.filePath("eksport.csv");
    writer.save(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xd3sma\r\n"));
    // The folder brak does not exist in the new temporary directory, so save must report the
    // failure by throwing.
    QVERIFY_THROWS_EXCEPTION(arvena::Exception, writer.save(dir.filePath("brak/eksport.csv")));
}

QTEST_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
