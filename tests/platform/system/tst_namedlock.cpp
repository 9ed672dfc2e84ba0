/*
 * Tests named locks, each backed by a ".lock" file in a folder, and the private runtime folder
 * meant for them. A name counts as existing while some NamedLock holds it, whether or not its file
 * is on disk, so the tests steer the outcome through object lifetimes. Temporary folders keep
 * names apart from other processes, and a scoped helper changes environment variables and puts
 * them back.
 */
#include "platform/system/namedlock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using arvena::NamedLock;

namespace {
// Sets (or, for a null value, removes) an environment variable for a scope.
class EnvironmentVariable {
public:
    // Reads the old value before changing anything. Whether the variable was set is kept
    // separately, so one that was set but empty is restored as empty, not removed.
    EnvironmentVariable(const char *name, const QByteArray &value) : m_name(name), m_saved(qgetenv(name))
    {
        m_wasSet = qEnvironmentVariableIsSet(name);
        set(value.isNull() ? std::nullopt : std::optional(value));
    }
    ~EnvironmentVariable() { set(m_wasSet ? std::optional(m_saved) : std::nullopt); }

private:
    void set(const std::optional<QByteArray> &value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // Only the pointer is kept and the destructor uses it again, so the name has to outlive the
    // object; string literals do.
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet = false;
};
} // namespace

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
        // Creating succeeds for a second holder too. Success therefore doesn't mean sole
        // ownership; alreadyExisted() tells the two apart, and first is still alive here.
        QVERIFY(second.create());
        QVERIFY(second.alreadyExisted());
    }

    void nameLivesAsLongAsAHolder()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("marker_usr_12");
        {
            // The inner block ends the only holder's life, which releases the name before the
            // checks that follow.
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
        // This name wouldn't leave the folder, but a blank is refused as well.
        QTest::newRow("space") << "a b";
    }
    void namesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(!NamedLock::isValidName(name));
        NamedLock lock(name, dir.path());
        // create() has to refuse by itself, without the caller asking isValidName() first.
        QVERIFY(!lock.create());
        QVERIFY(!NamedLock::exists(name, dir.path()));
    }

    void runtimeFolderIsPrivate()
    {
        const QString folder = arvena::privateRuntimeFolder();
        QVERIFY(!folder.isEmpty());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type bits: 040700 becomes 0700, access for the owner alone.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void ownRuntimeFolderWithoutSessionFolder_data()
    {
        QTest::addColumn<QString>("before"); // what lies at the folder's place
        QTest::addColumn<bool>("made");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("own folder open to others") << "open" << true;
        QTest::newRow("symlink to a folder") << "symlink" << false;
        QTest::newRow("file") << "file" << false;
    }
    void ownRuntimeFolderWithoutSessionFolder()
    {
        QFETCH(QString, before);
        QFETCH(bool, made);
        QTemporaryDir tmp;
        // The name carries the effective user id, so user 1000 gets "runtime-1000". It has to
        // match the folder the function picks, or the prepared obstacle would lie elsewhere.
        const QString base = tmp.filePath(QStringLiteral("runtime-%1").arg(::geteuid()));
        if (before == "open") {
            QVERIFY(QDir().mkdir(base));
            // Gives mode 0705. The folder is accepted, but the later check for 0700 requires that
            // the access for others has been taken away.
            QVERIFY(QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther));
        } else if (before == "symlink") {
            // The link leads to a real folder of the same user, so only the link itself can be the
            // ground for refusal.
            QVERIFY(QDir().mkdir(tmp.filePath("elsewhere")));
            QVERIFY(QFile::link(tmp.filePath("elsewhere"), base));
        } else if (before == "file") {
            QFile file(base);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The empty braces make a null value, which removes the variable. At the end of the test
        // the helper also undoes whatever privateRuntimeFolder() set.
        const EnvironmentVariable runtime("XDG_RUNTIME_DIR", {});
        const EnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        // Has to come before the calls it watches: a later warning that names the variable fails
        // the test.
        QTest::failOnWarning(QRegularExpression("XDG_RUNTIME_DIR"));

        const QString folder = arvena::privateRuntimeFolder();
        QCOMPARE(!folder.isEmpty(), made);
        if (!made) {
            // After a refusal the variable must not point to the rejected place.
            QVERIFY(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
            return;
        }
        QCOMPARE(folder, base + "/arvena-locks");
        // Qt takes the same folder, without its warning.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), base);
        for (const QString &path : {base, folder}) {
            struct stat st {};
            // Uses lstat, not stat, so a symlink would show up as a link and fail the directory
            // check.
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(int(st.st_mode & 0777), 0700);
            QCOMPARE(st.st_uid, ::geteuid());
        }
    }

    void symlinkedLockFileIsNotFollowed()
    {
        QTemporaryDir dir;
        QFile target(dir.filePath("target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.close();
        // Lock "evil" uses the file "evil.lock", which here leads to an existing writable file.
        // Following the link would succeed, so the failure shows that it isn't followed.
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("evil.lock")));
        NamedLock lock(QStringLiteral("evil"), dir.path());
        QVERIFY(!lock.create());
    }
};

QTEST_GUILESS_MAIN(TestNamedLock)
#include "tst_namedlock.moc"
