/*
 * Checks where the program keeps its temporary folders, which files each emptying routine removes,
 * and how decrypted copies are named and protected. Before each test the environment is pointed at
 * a fresh directory, so the paths the program hands out can be filled and emptied at will. The
 * tests then ask the program for its paths, put files there with one helper and list what is left
 * with the other. The directory and the program's private folder are reset after each test.
 */
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/storedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace arvena;

namespace {
// Missing parent folders are made first, since QFile::open does not create them. A failed open
// marks the test as failed but returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Hidden and system entries are included, so dot files and broken links show up in the result.
// Sorting by name lets callers compare the whole list with a literal one.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TestTempFolders : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so no row
    // sees the files of another.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", QFile::encodeName(m_root->filePath("tmp")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->filePath("data")));
        QDir().mkpath(m_root->filePath("tmp"));
        // The reset comes after TMPDIR has changed, and cleanup repeats it while the directory
        // still exists.
        ResetPrivateTempFolder();
    }
    void cleanup()
    {
        ResetPrivateTempFolder();
        m_root.reset();
    }

    void foldersArePrivate()
    {
        const QString folder = tempFolderPath(TempFolder::Editing);
        // The trailing slash is part of the path, which lets the tests append a file name
        // directly.
        QVERIFY(folder.endsWith("/Vantorel/ARVNFLED/"));
        QVERIFY(folder.startsWith(PrivateTempFolder()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(PrivateTempFolder()).constData(), &st), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions. 0700 gives
        // access to the owner alone, and this covers the folders beneath too, as others cannot
        // pass through the parent.
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void emptying_data()
    {
        // The number selects the call in the switch of emptying(), and the list names the folders
        // that call must empty. The remaining folders must stay full.
        QTest::addColumn<int>("routine");
        QTest::addColumn<QStringList>("emptied");
        QTest::newRow("attachments") << 0 << QStringList{"ARVNFLAT"};
        QTest::newRow("files being edited") << 1 << QStringList{"ARVNFLED"};
        QTest::newRow("all temporary folders") << 2 << QStringList{"ARVNFLAT", "ARVNFLED", "ARVNFLPR", "Arvena"};
        QTest::newRow("offline data") << 3 << QStringList{"ARVNFLAT", "ARVNFLED", "ARVNFLPR", "Arvena", "Cache"};
    }
    // Every folder holds a file, a hidden file, a link to a file outside and a
    // sub-folder with a file; emptying takes the first three and leaves the
    // sub-folder as it is, and the link's target.
    void emptying()
    {
        QFETCH(int, routine);
        QFETCH(QStringList, emptied);
        const QString outside = m_root->filePath("outside.txt");
        writeFile(outside, "keep");
        // The first of each pair is only a label to match against the row's list; the path comes
        // from the program.
        const QList<std::pair<QString, QString>> folders = {{"ARVNFLAT", tempFolderPath(TempFolder::Attachments)},
                                                            {"ARVNFLED", tempFolderPath(TempFolder::Editing)},
                                                            {"ARVNFLPR", tempFolderPath(TempFolder::Previews)},
                                                            {"Arvena", tempFolderPath(TempFolder::Other)},
                                                            {"Cache", offlineCachePath()}};
        for (const auto &[name, path] : folders) {
            // With an empty path the files below would land in the current directory, so this is
            // checked before anything is written.
            QVERIFY2(!path.isEmpty(), qPrintable(name));
            writeFile(path + "plik.docx");
            writeFile(path + ".ukryty");
            QVERIFY(QFile::link(outside, path + "link.txt"));
            writeFile(path + "podfolder/w.txt");
        }

        switch (routine) {
        case 0:
            DeleteFilesFromAttachmentTempDir();
            break;
        case 1:
            DeleteFilesFromEditingTempDir();
            break;
        case 2:
            DeleteFilesFromTempDir();
            break;
        default:
            DeleteOfflineData();
        }

        for (const auto &[name, path] : folders) {
            // For routine 1, ARVNFLED must be left with podfolder alone, while ARVNFLAT still
            // lists all four entries.
            const QStringList expected = emptied.contains(name)
                                             ? QStringList{"podfolder"}
                                             : QStringList{".ukryty", "link.txt", "plik.docx", "podfolder"};
            QCOMPARE(entries(path), expected);
            QCOMPARE(entries(path + "podfolder"), QStringList{"w.txt"});
        }
        QVERIFY(QFile::exists(outside));
    }

    // A folder replaced by a link to another folder is not emptied through it.
    void linkedFolderIsNotFollowed()
    {
        const QString elsewhere = m_root->filePath("elsewhere/");
        writeFile(elsewhere + "cenny.txt");
        const QString previews = tempFolderPath(TempFolder::Previews);
        // The real folder has to go first, because QFile::link fails when the name is already
        // taken.
        QVERIFY(QDir(previews).removeRecursively());
        // Chopping the final slash turns the folder path into a plain name that a link can take.
        QVERIFY(QFile::link(elsewhere, previews.chopped(1)));

        DeleteFilesFromTempDir();
        QCOMPARE(entries(elsewhere), QStringList{"cenny.txt"});
    }

    void decryptedCopies()
    {
        // The name arrives with a Windows path, and only its last part may reach the file name.
        // The second call repeats that name and must still get a path of its own.
        const QString first = writeDecryptedCopy(TempFolder::Editing, "C:\\Umowy\\Umowa najmu.docx", "treść");
        const QString second = writeDecryptedCopy(TempFolder::Editing, "Umowa najmu.docx", "inna");
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        QVERIFY(first != second);
        // Ten characters from a-z and 2-9 go between the base name and the suffix, so the suffix
        // stays last.
        const QRegularExpression pattern("^Umowa najmu\\.[a-z2-9]{10}\\.docx$");
        QVERIFY2(pattern.match(QFileInfo(first).fileName()).hasMatch(), qPrintable(first));
        QCOMPARE(QFileInfo(first).path() + "/", tempFolderPath(TempFolder::Editing));
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("treść"));
        // Masking with the three rights and comparing with an empty set fails if even one of them
        // is granted.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // An empty name gives no file, which the caller learns from the empty path.
        QVERIFY(writeDecryptedCopy(TempFolder::Editing, "", "x").isEmpty());
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

// These tests need no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTempFolders)
#include "tst_tempfolders.moc"
