/*
 * Clicks two ribbon buttons in a connected main window and checks that each one docks the right
 * listing form. The fixture's user is opened in the session before the click, and the active
 * form's name, flags and buttons are then compared with the data row.
 */
#include "platform/widgets/ribbon.h"
#include "shell/logs/dataauditsform.h"
#include "shell/logs/logsform.h"
#include "tests/shell/app/clientfixture.h"

#include <QPushButton>
#include <QTest>

using namespace arvena;
using namespace arvena::test;

// The ribbon's buttons of the operation log and the data audit dock their
// registers with the modules' masks.
class TestLogsModules : public QObject {
    Q_OBJECT
private slots:
    void buttonsOpenTheRegisters_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("multiSelect");
        QTest::newRow("operation log") << "DataChangeLogsBtn"
                                       << "LogsForm" << false << false;
        QTest::newRow("data audit") << "DataAuditsBtn"
                                    << "DataAuditsForm" << true << true;
    }
    void buttonsOpenTheRegisters()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(bool, editable);
        QFETCH(bool, multiSelect);
        ClientFixture f;
        const int id = f.addUser("admin", "Haslo#123", "yes");
        // Every permission is granted before the main form is connected and the user opened, so
        // missing rights cannot disable the button.
        f.exec("update uprawnienia set dostepne = 'yes'");
        TMainForm &m = f.connected();
        m.session().openUserById(id);
        m.SetUserID(id);
        TRibbonButton *b = m.Ribbon->button(button);
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        b->click();
        auto *form = qobject_cast<fw::TFormListingForm *>(m.GetActiveForm());
        QVERIFY(form);
        QCOMPARE(form->objectName(), window);
        QCOMPARE(form->_edit, editable);
        QCOMPARE(form->_multi_select, multiSelect);
        // The caption follows the editable flag: the read-only log offers "Zobacz", the audit
        // register "Edytuj". Adding and deleting stay hidden in both.
        QCOMPARE(form->EditButton->text(), editable ? QStringLiteral("Edytuj") : QStringLiteral("Zobacz"));
        QVERIFY(form->AddButton->isHidden());
        QVERIFY(form->DeleteButton->isHidden());
    }
};

QTEST_MAIN(TestLogsModules)
#include "tst_logsmodules.moc"
