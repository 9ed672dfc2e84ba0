#include "shell/services/localsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using arvena::LocalSettings;

namespace {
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
    QString appPath() const { return m_dir.path() + '/'; }

private slots:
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
        QVERIFY(!settings.takeWhatsNew());
        QFile::remove(settings.fileName());
    }

    void withoutTheFileNothingIsShown()
    {
        LocalSettings settings(appPath());
        QVERIFY(!settings.takeWhatsNew());
        QVERIFY(!QFile::exists(settings.fileName()));
        QVERIFY(settings.webSite().isEmpty());
    }

    void manualOfTheLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::newRow("present") << "pl" << true;
        QTest::newRow("missing") << "en" << false;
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
        QTest::newRow("a folder") << "/usr/bin" << false;
        QTest::newRow("not executable") << "/etc/passwd" << false;
    }
    void remoteSupportThatTheUserCanChangeIsRefused()
    {
        QFETCH(QString, configured);
        QFETCH(bool, createDefault);
        QFile::remove(appPath() + "RemoteSupport");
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
        QCOMPARE(settings.remoteSupportProgram(), QString("/usr/bin/true"));
    }
};

QTEST_GUILESS_MAIN(TestLocalSettings)
#include "tst_localsettings.moc"
