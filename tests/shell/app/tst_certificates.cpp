/*
 * Checks how LoadCertificates fills a combo box from stored key profiles and reveals it with its
 * image, and that it leaves both alone when there are no profiles. The profiles come from ini
 * lines held in memory, so no file is needed.
 */
#include "shell/app/certificates.h"
#include "shell/core/services/keyprofiles.h"
#include "storage/ini/meminifile.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace arvena;

namespace {
KeyProfiles profilesOf(const QStringList &lines)
{
    TMemIniFile ini;
    ini.SetStrings(lines);
    return KeyProfiles(ini);
}
} // namespace

class TestCertificates : public QObject {
    Q_OBJECT
private slots:
    void fillsTheComboQuietly()
    {
        QWidget window;
        QComboBox combo(&window);
        QLabel image(&window);
        combo.hide();
        image.hide();
        // A child counts as visible only when its window is shown too.
        window.show();
        // Attached before the call, so an index change during filling would be counted.
        QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);

        // Two profiles give three rows, as row 0 stands for no certificate; id 7 is the second
        // profile and so selects row 2.
        LoadCertificates(profilesOf({"[Certificates]", "Count=2", "Id1=3", "Name1=Kadry", "Id2=7", "Name2=Zarząd"}), 7,
                         &combo, &image);
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(0), QStringLiteral("Brak certyfikatu"));
        QCOMPARE(combo.itemText(2), QStringLiteral("Zarząd"));
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(changes.count(), 0);
        QVERIFY(combo.isVisible());
        QVERIFY(image.isVisible());
    }

    void withoutProfilesTheWindowKeepsItsDesign()
    {
        QWidget window;
        QComboBox combo(&window);
        QLabel image(&window);
        // This item would disappear if the combo were cleared.
        combo.addItem("zaprojektowany");
        combo.hide();
        image.hide();
        window.show();
        LoadCertificates(profilesOf({"[Certificates]", "Count=0"}), 0, &combo, &image);
        QCOMPARE(combo.count(), 1);
        QVERIFY(combo.isHidden());
        QVERIFY(image.isHidden());
    }
};

QTEST_MAIN(TestCertificates)
#include "tst_certificates.moc"
