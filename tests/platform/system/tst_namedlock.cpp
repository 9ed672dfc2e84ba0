#include "platform/system/namedlock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using arvena::NamedLock;

class TestNamedLock : public QObject {
    Q_OBJECT
private slots:
    void firstHolderSeesNoPredecessor()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("{C4B2E7A9-1F36-4D05-8B6E-93A1D0F2C785}_mtx");
        QVERIFY(!NamedLock::exists(name, dir.path()));
        NamedLock first(name, dir.path());
        QVERIFY(first.create());
        QVERIFY(!first.alreadyExisted());
        QVERIFY(NamedLock::exists(name, dir.path()));

        NamedLock second(name, dir.path());
        QVERIFY(second.create());
        QVERIFY(second.alreadyExisted());
    }

    void nameLivesAsLongAsAHolder()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("marker_usr_12");
        {
            NamedLock lock(name, dir.path());
            QVERIFY(lock.create());
            QVERIFY(NamedLock::exists(name, dir.path()));
        }
        // The file stays on disk but nobody holds it: the name is gone.
        QVERIFY(QFileInfo::exists(dir.filePath(name + ".lock")));
        QVERIFY(!NamedLock::exists(name, dir.path()));
        NamedLock again(name, dir.path());
        QVERIFY(again.create());
        QVERIFY(!again.alreadyExisted());
    }

    void namesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("space") << "a b";
    }
    void namesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(!NamedLock::isValidName(name));
        NamedLock lock(name, dir.path());
        QVERIFY(!lock.create());
        QVERIFY(!NamedLock::exists(name, dir.path()));
    }

    void runtimeFolderIsPrivate()
    {
        const QString folder = arvena::privateRuntimeFolder();
        QVERIFY(!folder.isEmpty());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void symlinkedLockFileIsNotFollowed()
    {
        QTemporaryDir dir;
        QFile target(dir.filePath("target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("evil.lock")));
        NamedLock lock(QStringLiteral("evil"), dir.path());
        QVERIFY(!lock.create());
    }
};

QTEST_GUILESS_MAIN(TestNamedLock)
#include "tst_namedlock.moc"
