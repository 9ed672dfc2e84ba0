#include "clientfixture.h"

#include "framework/windows/konfiguracjapozycjeform.h"
#include "platform/widgets/ribbon.h"

#include <QLabel>
#include <QTabBar>

using namespace arvena;
using arvena::test::ClientFixture;

// The ordered dictionaries of the settings tab open as modal registers.
class TestMainFormRegisters : public QObject {
    Q_OBJECT
private slots:
    void dictionaryOpensFromTheRibbon_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::newRow("statuses") << "StatusyPostepowanBtn" << "statusy_postepowan" << "Statusy postępowań";
        QTest::newRow("departments") << "DzialyFirmyBtn" << "dzialy_firmy" << "Działy firmy";
    }
    void dictionaryOpensFromTheRibbon()
    {
        QFETCH(QString, button);
        QFETCH(QString, table);
        QFETCH(QString, caption);
        ClientFixture f;
        const int id = f.addUser("admin", "Haslo#123", "yes");
        f.exec("update uprawnienia set dostepne = 'yes'");
        f.exec(QStringLiteral("insert into %1 (nazwa, ordering, sys_user) values ('Pierwsza', 1, 0)").arg(table));
        TMainForm &m = f.connected();
        m.session().openUserById(id);
        m.SetUserID(id);
        QVERIFY(m.Ribbon->button(button)->isEnabled());
        QString seen;
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<fw::TKonfiguracjaPozycjeForm *>(w);
            if (!form)
                return -1;
            form->show();
            if (!QTest::qWaitFor([form] { return form->FormActivated; }))
                return -1;
            seen = QStringList{form->windowTitle(), form->_table, QString::number(form->GetRecordsCount()),
                               form->TC->isVisible() ? "tabs" : "no tabs",
                               form->HeaderImage->pixmap().isNull() ? "no image" : "image"}
                       .join(", ");
            form->CancelButton->click();
            return form->result();
        });
        m.Ribbon->button(button)->click();
        QCOMPARE(seen, QStringList({caption, table, "1", "no tabs", "image"}).join(", "));
    }
};

QTEST_MAIN(TestMainFormRegisters)
#include "tst_mainformregisters.moc"
