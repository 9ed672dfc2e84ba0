/*
 * Checks what the client takes from the settings in its program folder: whether the what's-new
 * page is due, which manual belongs to a language and whether a remote-support program may be
 * offered. One temporary folder plays the program folder and another the user's configuration,
 * where the version last shown is remembered. Both folders last for the whole run, so init clears
 * the user's state, and the what's-new tests remove the settings file they wrote.
 */
#include "buildconfig.h"
#include "shell/core/services/localsettings.h"
#include "storage/ini/meminifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using arvena::LocalSettings;
using arvena::TMemIniFile;

namespace {
// The permissions are set after the content is written, so a file can be left without a write bit,
// as the remote-support program is. Setting them explicitly also keeps the umask out of the
// result.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}
} // namespace

class TestLocalSettings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    // Ends with a slash because the tests append file names to it directly.
    QString appPath() const { return m_dir.path() + '/'; }

private slots:
    // The user's own state (what's new shown) in a folder of the tests.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path())); }
    // Runs before every data row as well as every test, so a version remembered in one row cannot
    // hide the page in the next.
    void init() { QFile::remove(LocalSettings::userFileName()); }

    void whatsNewIsShownOnce_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("shown");
        QTest::newRow("set") << QByteArray("[whatsnew]\r\nshow=1\r\n") << true;
        QTest::newRow("set, other letter case") << QByteArray("[WhatsNew]\r\nShow=1\r\n") << true;
        QTest::newRow("cleared") << QByteArray("[whatsnew]\r\nshow=0\r\n") << false;
        QTest::newRow("not given") << QByteArray("[support]\r\nWebSite=https://example.com\r\n") << false;
    }
    void whatsNewIsShownOnce()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, shown);
        LocalSettings settings(appPath());
        writeFile(settings.fileName(), ini, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(settings.takeWhatsNew(), shown);
        // False in every row: either the page has just been taken, or it was not due at all.
        QVERIFY(!settings.takeWhatsNew());
        // The folder is shared, and withoutTheFileNothingIsShown relies on this file being gone.
        QFile::remove(settings.fileName());
    }

    // The installer's file stays as written (the program folder is rarely
    // the user's to write); the user's own file remembers the version shown,
    // so the page of a later version is shown again.
    void whatsNewIsRememberedInTheUsersOwnFile()
    {
        LocalSettings settings(appPath());
        const QByteArray installed("[whatsnew]\r\nshow=1\r\n");
        writeFile(settings.fileName(), installed, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(settings.takeWhatsNew());
        // A new object gives the same answer, so the memory lies in the user's file and not in the
        // first object.
        QVERIFY(!LocalSettings(appPath()).takeWhatsNew());
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installed);
        QVERIFY(LocalSettings::userFileName().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/'));
        // The version itself is stored, not a flag; that is how the page of a later version can be
        // told from the one already shown.
        QCOMPARE(TMemIniFile(LocalSettings::userFileName()).ReadString("whatsnew", "shown", ""),
                 QString(ARVENA_VERSION));

        TMemIniFile earlier(LocalSettings::userFileName());
        earlier.WriteString("whatsnew", "shown", "0.0.1");
        earlier.UpdateFile();
        // The same object answered true before, so the remembered version has to be read from the
        // file again on each call.
        QVERIFY(settings.takeWhatsNew());
        QFile::remove(settings.fileName());
    }

    // A user state that cannot be kept shows nothing rather than the page
    // after every sign-in.
    void whatsNewWithoutAUserStateIsNotShown()
    {
        LocalSettings settings(appPath());
        writeFile(settings.fileName(), "[whatsnew]\r\nshow=1\r\n", QFile::ReadOwner | QFile::WriteOwner);
        const QString folder = QFileInfo(LocalSettings::userFileName()).path();
        QDir(folder).removeRecursively();
        // removeRecursively may have taken the only content of the parent, and writeFile below
        // needs that parent to exist.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        // With a plain file under the folder's name, the user's file cannot be created, whatever
        // rights the test runs with.
        writeFile(folder, "a file in the folder's place", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!settings.takeWhatsNew());
        QVERIFY(!settings.takeWhatsNew());
        // Frees the name again, so that later tests can create the folder.
        QFile::remove(folder);
        QFile::remove(settings.fileName());
    }

    void withoutTheFileNothingIsShown()
    {
        LocalSettings settings(appPath());
        QVERIFY(!settings.takeWhatsNew());
        // Asking must not create the file either.
        QVERIFY(!QFile::exists(settings.fileName()));
        QVERIFY(settings.webSite().isEmpty());
    }

    void manualOfTheLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::newRow("present") << "pl" << true;
        QTest::newRow("missing") << "en" << false;
        // The manual help_pl.pdf exists in every row, so only the code decides; one that contains
        // a path finds nothing.
        QTest::newRow("path in the code") << "../pl" << false;
        QTest::newRow("empty") << "" << false;
    }
    void manualOfTheLanguage()
    {
        QFETCH(QString, code);
        QFETCH(bool, found);
        writeFile(appPath() + "help_pl.pdf", "%PDF-1.4\n", QFile::ReadOwner | QFile::WriteOwner);
        const QString file = LocalSettings(appPath()).manualFile(code);
        QCOMPARE(file, found ? appPath() + "help_pl.pdf" : QString());
    }

    void remoteSupportThatTheUserCanChangeIsRefused_data()
    {
        QTest::addColumn<QString>("configured"); // empty: the default in the program folder
        QTest::addColumn<bool>("createDefault");
        QTest::newRow("none") << "" << false;
        QTest::newRow("in the user's program folder") << "" << true;
        QTest::newRow("missing program") << "/nonexistent/RemoteSupport" << false;
        // This folder and the file in the next row belong to the system, so they are refused for
        // what they are and not for who can change them.
        QTest::newRow("a folder") << "/usr/bin" << false;
        QTest::newRow("not executable") << "/etc/passwd" << false;
    }
    void remoteSupportThatTheUserCanChangeIsRefused()
    {
        QFETCH(QString, configured);
        QFETCH(bool, createDefault);
        // Clears the default left by an earlier row. It has no write bit, so writeFile could not
        // open it again either.
        QFile::remove(appPath() + "RemoteSupport");
        // Executable and without a write bit, yet refused: the owner can set the bit again or
        // replace the file in his own folder.
        if (createDefault)
            writeFile(appPath() + "RemoteSupport", "#!/bin/sh\n", QFile::ReadOwner | QFile::ExeOwner);
        LocalSettings settings(appPath());
        writeFile(settings.fileName(), "[support]\r\nRemoteSupport=" + configured.toUtf8() + "\r\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(settings.remoteSupportProgram(), QString());
    }

    void remoteSupportOfTheSystemIsOffered()
    {
        if (getuid() == 0)
            QSKIP("for root every file is his to change");
        LocalSettings settings(appPath());
        writeFile(settings.fileName(), "[support]\r\nRemoteSupport=/usr/bin/true\r\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        // The counterpart of the refusals above: a program that an ordinary user cannot change is
        // returned with its configured path.
        QCOMPARE(settings.remoteSupportProgram(), QString("/usr/bin/true"));
    }
};

// Nothing here needs a window, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestLocalSettings)
#include "tst_localsettings.moc"
