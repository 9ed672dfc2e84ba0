/*
 * Pins how configured data keys are decoded, looked up by number and offered for choice, and how
 * the key in use is compared with the digest kept in the database. Configuration lines pass
 * through profilesOf(), which parses them in memory, so the lookup tests need neither a file nor a
 * database; checkAtSignIn() alone creates one. Profile 0 comes from [Database], the others from
 * the numbered entries of [Certificates], where the value of Id, not the entry's position, is the
 * number callers ask for.
 */
#include "shell/core/helpers/passwords.h"
#include "shell/core/services/keyprofiles.h"
#include "storage/cipher.h"
#include "storage/ini/meminifile.h"
#include "tests/support/dbfixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace arvena;
using arvena::test::TestDatabase;

Q_DECLARE_METATYPE(arvena::DataKeyCheck)

namespace {
const QString BuiltInKey = QStringLiteral("9A7D13F0E5B8C2460D1F7E3A8B5C9E02");

// Two further profiles, 3 and 7, the second with a hexadecimal key.
const QStringList TwoCertificates = {
    "[Database]",     "BinaryDataPassword=baza",
    "[Certificates]", "Count=2",
    "Id1=3",          "Key1=trzy",
    "Name1=Kadry",    "Id2=7",
    "Key2=#4142",     "Name2=Zarząd",
};

// The ini object is gone when this returns, so a KeyProfiles that read it later than in its
// constructor would break the tests using the result.
KeyProfiles profilesOf(const QStringList &lines)
{
    TMemIniFile ini;
    ini.SetStrings(lines);
    return KeyProfiles(ini);
}

// Reads the newest row that is not deleted. A null digest and an empty one both give "", while a
// missing row gives a text no digest can equal.
QString storedDigest(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec("select coalesce(binary_data_password_hash, '') from ustawienia where sys_deleted = 'no' "
           "order by id desc limit 1");
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}
} // namespace

class TestKeyProfiles : public QObject {
    Q_OBJECT
private slots:
    void decodeHexKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("one pair") << "#41"
                                  << "A";
        // Each pair of digits gives one character: 41 is A and 42 is B.
        QTest::newRow("two pairs") << "#4142"
                                   << "AB";
        QTest::newRow("lower-case digits") << "#6a6B"
                                           << "jk";
        // A pair is taken as a Unicode code, not as a Windows-1250 byte: 80 gives U+0080, where
        // that code page would give the euro sign.
        QTest::newRow("codes above 127") << "#C4E8A580" << QString::fromUtf16(u"\u00C4\u00E8\u00A5\u0080");
        // A decodable text has an odd length, the hash plus whole pairs. Here the last 4 has no
        // partner, so the text comes back whole, hash included.
        QTest::newRow("even length") << "#414"
                                     << "#414";
        QTest::newRow("not hexadecimal") << "#ZZ"
                                         << "#ZZ";
        // Decoding is all or nothing: 41 alone would give A, but G1 spoils the text and nothing is
        // converted.
        QTest::newRow("second pair not hexadecimal") << "#41G1"
                                                     << "#41G1";
        // QString::toInt with base 16 would accept "+1", and " 1" in the next row, so both
        // characters of a pair have to be checked as digits.
        QTest::newRow("sign in a pair") << "#+1"
                                        << "#+1";
        QTest::newRow("blank in a pair") << "# 1"
                                         << "# 1";
        QTest::newRow("hash alone") << "#"
                                    << "#";
        QTest::newRow("no hash") << "4142"
                                 << "4142";
        QTest::newRow("empty") << ""
                               << "";
    }
    void decodeHexKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(DecodeHexKey(text), key);
    }

    // The bytes the container derives its cipher key from, pinned for key
    // texts that hold characters the Windows-1250 code page lacks.
    void keyBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("hexadecimal ASCII") << "#4142" << QByteArray("AB");
        // C4 exists in Windows-1250 and stays. E8, A5, B9 and FF do not and become the look-alikes
        // e, Y, 1 and y (65, 59, 31, 79); 80 has none and becomes a question mark, 3f. Another
        // replacement would change the cipher key and make existing data unreadable.
        QTest::newRow("Latin-1 codes") << "#C4E8A5B980FF" << QByteArray::fromHex("c46559313f79");
        // These letters all exist in Windows-1250, so each takes one byte; UTF-8 would give two
        // for each accented letter.
        QTest::newRow("typed Polish letters") << "zażółć" << QByteArray::fromHex("7a61bff3b3e6");
        // The key consists of hexadecimal digits but has no hash, so it is used as text and not
        // decoded.
        QTest::newRow("built-in key") << BuiltInKey << BuiltInKey.toLatin1();
    }
    void keyBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TCipher_Rijndael::passwordBytes(DecodeHexKey(text)).toHex(), bytes.toHex());
    }

    void profiles_data()
    {
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::newRow("no file: built-in key") << QStringList() << 0 << BuiltInKey << true;
        QTest::newRow("profile 0 decoded")
            << QStringList{"[Database]", "BinaryDataPassword=#4142"} << 0 << "AB" << true;
        // An entry that is present but empty means an empty key; the built-in key stands in only
        // when the entry is absent.
        QTest::newRow("empty profile 0 stays empty")
            << QStringList{"[Database]", "BinaryDataPassword="} << 0 << "" << true;
        QTest::newRow("certificate") << TwoCertificates << 3 << "trzy" << true;
        // Number 7 is found through Id2, and its key #4142 is decoded on the way out.
        QTest::newRow("certificate decoded") << TwoCertificates << 7 << "AB" << true;
        QTest::newRow("no such number") << TwoCertificates << 5 << "" << false;
        QTest::newRow("no certificates: 7") << QStringList() << 7 << "" << false;
        // Count limits the entries that are read: with Count=1 the second one is ignored although
        // its lines are there.
        QTest::newRow("entry beyond Count")
            << QStringList{"[Certificates]", "Count=1", "Id1=3", "Key1=a", "Id2=7", "Key2=b"} << 7 << "" << false;
        // For a key the first of two equal numbers wins; certificateChoices() selects the last
        // one.
        QTest::newRow("first of equal numbers")
            << QStringList{"[Certificates]", "Count=2", "Id1=4", "Key1=a", "Id2=4", "Key2=b"} << 4 << "a" << true;
    }
    void profiles()
    {
        QFETCH(QStringList, config);
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        const KeyProfiles profiles = profilesOf(config);
        // A missing profile also gives an empty key, so only CertificateExists() tells it from a
        // profile whose key is empty.
        QCOMPARE(profiles.GetBinaryDataPassword(index), key);
        QCOMPARE(profiles.CertificateExists(index), exists);
    }

    void certificateChoices_data()
    {
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        // An empty item list stands for "no value returned", and the -1 is then not compared.
        QTest::newRow("no profiles: combo as designed") << QStringList() << 0 << QStringList() << -1;
        // Item 0 is the "no certificate" entry, so the certificates follow from index 1 in file
        // order: number 7, the second entry, is selected at index 2.
        QTest::newRow("profile 0") << TwoCertificates << 0 << QStringList{"Brak certyfikatu", "Kadry", "Zarząd"} << 0;
        QTest::newRow("second profile") << TwoCertificates << 7 << QStringList{"Brak certyfikatu", "Kadry", "Zarząd"}
                                        << 2;
        QTest::newRow("unknown number") << TwoCertificates << 9 << QStringList{"Brak certyfikatu", "Kadry", "Zarząd"}
                                        << 0;
        QTest::newRow("last of equal numbers")
            << QStringList{"[Certificates]", "Count=2", "Id1=4", "Name1=A", "Id2=4", "Name2=B"} << 4
            << QStringList{"Brak certyfikatu", "A", "B"} << 2;
    }
    void certificateChoices()
    {
        QFETCH(QStringList, config);
        QFETCH(int, index);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        const auto choices = profilesOf(config).certificateChoices(index);
        QCOMPARE(choices.has_value(), !items.isEmpty());
        if (choices) {
            QCOMPARE(choices->items, items);
            QCOMPARE(choices->selected, selected);
        }
    }

    void checkAtSignIn_data()
    {
        QTest::addColumn<QStringList>("config");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<DataKeyCheck>("result");
        QTest::addColumn<QString>("storedAfter");
        const QStringList plain = {"[Database]", "BinaryDataPassword=baza"};
        QTest::newRow("first sign-in records the digest") << plain << "" << DataKeyCheck::Recorded << SHA1Hex("baza");
        QTest::newRow("matching digest") << plain << SHA1Hex("baza") << DataKeyCheck::Matches << SHA1Hex("baza");
        // The stored digest has to survive a mismatch; overwriting it would let the wrong key pass
        // at the next sign-in.
        QTest::newRow("another key") << plain << SHA1Hex("inna") << DataKeyCheck::Mismatch << SHA1Hex("inna");
        // With certificates configured the empty digest also stays empty: the check is left out
        // and nothing is recorded.
        QTest::newRow("certificates: no check") << TwoCertificates << "" << DataKeyCheck::Skipped << "";
    }
    void checkAtSignIn()
    {
        QFETCH(QStringList, config);
        QFETCH(QString, stored);
        QFETCH(DataKeyCheck, result);
        QFETCH(QString, storedAfter);
        TestDatabase tdb;
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QSqlQuery q(tdb.database());
        // There is no where clause, so whichever settings row the check reads holds this value.
        QVERIFY(q.exec(QStringLiteral("update ustawienia set binary_data_password_hash = '%1'").arg(stored)));

        QCOMPARE(CheckBinaryDataPassword(profilesOf(config), tdb.database()), result);
        QCOMPARE(storedDigest(tdb.database()), storedAfter);
    }

    void mismatchMessage()
    {
        const QString text = dataKeyMismatchMessage();
        // Only passages are compared: the start, the end and the text around the joins. Paragraphs
        // are separated by two CR LF pairs.
        QVERIFY(text.startsWith("Klucz szyfrowania danych zdefiniowany na tym stanowisku jest niezgodny"));
        QVERIFY(text.contains("(na tym lub na innych stanowiskach).\r\n\r\nJeśli wynika to"));
        QVERIFY(text.contains("na innych stanowiskach. Analogicznie dane"));
        QVERIFY(text.endsWith("na tym stanowisku.\r\n\r\nSkontaktuj się bezzwłocznie z administratorem systemu, "
                              "aby wyjaśnić zaistniałą sytuację."));
    }
};

QTEST_GUILESS_MAIN(TestKeyProfiles)
#include "tst_keyprofiles.moc"
