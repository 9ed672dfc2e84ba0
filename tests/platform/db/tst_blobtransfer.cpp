/*
 * Checks that db::executeBinary carries values to the server and back unchanged, and how it
 * behaves on no rows, a refused statement and a dropped connection. QTest calls init before and
 * cleanup after a test function, once per data row, so a test starts with its own database and an
 * empty blobs table. The tests reach that database through client(), which hands out the
 * connection held by m_db. Statements use $1 placeholders with executeBinary and ? with
 * db::execute.
 */
#include "platform/db/blobtransfer.h"
#include "tests/support/dbfixture.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace arvena;

namespace {

QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Doubling gives 512 bytes in which 255 is followed by 0, so a zero byte also stands in the
    // middle of the value, where C string handling would cut it.
    return bytes + bytes;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(17);
    // Only whole quint32 words are filled, so size must be a multiple of 4: 3 * 1024 * 1024 gives
    // 786432 words. The fixed seed makes the bytes the same in each run.
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / sizeof(quint32));
    return bytes;
}

} // namespace

class TestBlobTransfer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabase> m_db;
    QSqlDatabase client() const { return m_db->database(); }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        QString error;
        QVERIFY2(
            m_db->execAsOwner(QStringLiteral("create table blobs (id serial, name text, n bigint, b bytea)"), &error),
            qPrintable(error));
    }
    void cleanup() { m_db.reset(); }

    // The bytes the server keeps are the bytes given, whatever they are; the
    // other values go as text, null as NULL.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("name");
        QTest::newRow("empty") << QByteArray("") << QVariant(QStringLiteral("pusty"));
        QTest::newRow("every byte value, Polish name")
            << everyByteValue() << QVariant(QStringLiteral("Zażółć „gęślą”"));
        QTest::newRow("3 MB, no name") << randomBytes(3 * 1024 * 1024) << QVariant();
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, name);
        // 5000000000 needs more than 32 bits, so a narrowed n would come back changed.
        const db::BinaryResult inserted = db::executeBinary(
            client(), QStringLiteral("insert into blobs (name, n, b) values ($1, $2, $3) returning id, n"),
            {name, qint64(5000000000), bytes});
        QCOMPARE(inserted.rowCount(), 1);
        const qint64 id = inserted.integer(0, 0);
        QVERIFY(id > 0);
        QCOMPARE(inserted.integer(0, 1), qint64(5000000000));

        // What the server holds, computed by the server.
        QSqlQuery q = db::execute(client(), QStringLiteral("select md5(b), name is null from blobs where id = ?"), {id},
                                  db::Access::Read);
        QVERIFY(q.next());
        // A hash taken by the server catches bytes altered on the way in and altered back on the
        // way out. For the empty value it also tells an empty bytea from NULL, whose md5 would be
        // NULL.
        QCOMPARE(q.value(0).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QCOMPARE(q.value(1).toBool(), name.isNull());

        const db::BinaryResult row = db::executeBinary(
            client(), QStringLiteral("select name, b from blobs where id = $1"), {id}, db::Access::Read);
        QCOMPARE(row.rowCount(), 1);
        // A null name becomes an empty string in the text comparison below, so isNull is what
        // tells NULL from ''.
        QCOMPARE(row.isNull(0, 0), name.isNull());
        QCOMPARE(row.text(0, 0), name.toString());
        QVERIFY(row.bytes(0, 1) == QByteArrayView(bytes));
    }

    void noRows()
    {
        const db::BinaryResult row =
            db::executeBinary(client(), QStringLiteral("select b from blobs where id = $1"), {1}, db::Access::Read);
        QCOMPARE(row.rowCount(), 0);
    }

    // The server's refusal reaches the caller with its text and the statement.
    void refusedStatement()
    {
        const QString sql = QStringLiteral("insert into blobs (n) values ($1)");
        try {
            db::executeBinary(client(), sql, {QStringLiteral("nie liczba")});
            QFAIL("no error");
        } catch (const db::DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("bigint")), qPrintable(e.message()));
            QCOMPARE(e.sql(), sql);
        }
    }

    // A connection the server closed while the client waited is opened again
    // before the statement, as for every other statement.
    void lostWhileIdle()
    {
        QVERIFY(test::terminateBackend(client()));
        const db::BinaryResult inserted = db::executeBinary(
            client(), QStringLiteral("insert into blobs (b) values ($1) returning id"), {QByteArray("abc")});
        QCOMPARE(inserted.rowCount(), 1);
        // A count of 1 shows that the insert ran once, not again after the reconnection.
        QSqlQuery q = db::execute(client(), QStringLiteral("select count(*) from blobs"), {}, db::Access::Read);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBlobTransfer)
#include "tst_blobtransfer.moc"
