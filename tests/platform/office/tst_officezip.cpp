// The zip layer: what it writes it reads back, parts are copied byte for
// byte, and packages that lie about their sizes or would inflate beyond the
// limits are refused with an error instead of exhausting memory.
#include "officefixture.h"

#include <QTest>

#include <zlib.h>

using namespace arvena::office;
using arvena::office::test::package;

namespace {

// A package whose only part claims `declared` bytes but holds `actual`
// bytes of zeros, deflated.
QByteArray lyingPackage(qint64 declared, qint64 actual)
{
    QByteArray zip = package({{QStringLiteral("a.xml"), QByteArray(qsizetype(actual), '\0')}});
    // The sizes stand at offset 22 of the local header and 24 of the
    // central record.
    const qsizetype central = zip.indexOf("PK\x01\x02");
    for (qsizetype at : {qsizetype(22), central + 24})
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((declared >> (8 * i)) & 0xff);
    return zip;
}

} // namespace

class TestOfficeZip : public QObject {
    Q_OBJECT

private slots:
    void writesAndReads();
    void copiesRecordsUnchanged();
    void refused_data();
    void refused();
};

void TestOfficeZip::writesAndReads()
{
    const QByteArray big(100000, 'x');
    const QByteArray zip = package({{QStringLiteral("a.txt"), "alfa"},
                                    {QStringLiteral("ścieżka/ż.xml"), "<a>  </a>"},
                                    {QStringLiteral("empty"), {}},
                                    {QStringLiteral("big"), big}});
    ZipReader reader(zip, {});
    QCOMPARE(reader.entries().size(), size_t(4));
    QCOMPARE(reader.read(QStringLiteral("a.txt")), QByteArray("alfa"));
    QCOMPARE(reader.read(QStringLiteral("ścieżka/ż.xml")), QByteArray("<a>  </a>"));
    QCOMPARE(reader.read(QStringLiteral("empty")), QByteArray());
    QCOMPARE(reader.read(QStringLiteral("big")), big);
    QVERIFY_THROWS_EXCEPTION(OfficeError, reader.read(QStringLiteral("missing")));
}

void TestOfficeZip::copiesRecordsUnchanged()
{
    const QByteArray zip = package({{QStringLiteral("a"), "one"}, {QStringLiteral("b"), "two"}});
    ZipReader reader(zip, {});
    ZipWriter writer;
    writer.add(QStringLiteral("new"), "three");
    writer.copy(reader, reader.entries()[1]);
    writer.copy(reader, reader.entries()[0]);
    const QByteArray out = writer.finish();
    ZipReader again(out, {});
    QCOMPARE(again.read(QStringLiteral("a")), QByteArray("one"));
    QCOMPARE(again.read(QStringLiteral("b")), QByteArray("two"));
    QCOMPARE(again.rawRecord(*again.find(QStringLiteral("a"))), reader.rawRecord(reader.entries()[0]));
}

void TestOfficeZip::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<QString>("message");

    QTest::newRow("not a zip") << QByteArray("hello, this is not a package at all") << 100 << "uszkodzony";
    QTest::newRow("empty") << QByteArray() << 100 << "uszkodzony";
    const QByteArray good = package({{QStringLiteral("a"), QByteArray(5000, 'a')}});
    QTest::newRow("truncated") << good.left(good.size() - 30) << 100 << "uszkodzony";
    QByteArray corrupt = good;
    corrupt[40] = char(corrupt[40] ^ 0x55);
    QTest::newRow("damaged data") << corrupt << 100 << "uszkodzony";
    QTest::newRow("too many parts") << package({{"a", "1"}, {"b", "2"}, {"c", "3"}}) << 2 << "zbyt wiele części";
    // 40 MB of zeros deflate to about 40 kB: a ratio of 1000 to 1.
    QTest::newRow("zip bomb") << package({{QStringLiteral("bomb.xml"), QByteArray(40 << 20, '\0')}}) << 100
                              << "stopień kompresji";
    QTest::newRow("larger than declared") << lyingPackage(1000, 100000) << 100 << "uszkodzony";
    QTest::newRow("declared beyond limit") << lyingPackage(qint64(3) << 30, 1000) << 100 << "rozmiar";
}

void TestOfficeZip::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxEntries);
    QFETCH(QString, message);
    OfficeLimits limits;
    limits.maxEntries = maxEntries;
    try {
        ZipReader reader(bytes, limits);
        for (const ZipEntry &e : reader.entries())
            reader.read(e);
        QFAIL("accepted");
    } catch (const OfficeError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestOfficeZip)
#include "tst_officezip.moc"
