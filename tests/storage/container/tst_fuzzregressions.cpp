// Replays the fuzzer's seeds and the inputs it once failed on (a block read
// past the written data, allocations of gigabytes, loops over absurd headers):
// each must finish quickly with content or with one of the container's errors.
#include "tests/fuzz/storage/exercise.h"
#include "tests/support/testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("path");
    const QString root = arvena::test::testDataPath(QStringLiteral("fuzz/storage/"));
    for (const auto &folder : {QStringLiteral("regressions"), QStringLiteral("seeds")}) {
        const QDir dir(root + folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(folder + '/' + name)) << dir.filePath(name);
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    QElapsedTimer timer;
    timer.start();
    arvena::fuzz::run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    QVERIFY2(timer.elapsed() < 10000, "took too long");
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
