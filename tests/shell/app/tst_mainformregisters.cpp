/*
 * Tests the dictionary registers in two settings: opened as modal windows by ribbon buttons, and
 * docked as child widgets tracked by a TFormList. The modal test takes its button, table and
 * caption from data rows and collects what the open window shows in one string. The docked test
 * builds the list by hand, then looks up, refreshes and closes entries by class and key, so the
 * order in which forms are added matters to its expectations.
 */
#include "clientfixture.h"

#include "framework/core/openrecords.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "platform/widgets/ribbon.h"

#include <QLabel>
#include <QTabBar>
#include <QTreeView>

using namespace arvena;
using arvena::test::ClientFixture;

// The ordered and tree dictionaries of the settings tab open as modal registers.
class TestMainFormRegisters : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a ribbon button with the table and caption its window must have; tree tells
    // whether the rows appear in a tree view or in a plain list.
    void dictionaryOpensFromTheRibbon_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("tree");
        QTest::newRow("statuses") << "StatusyPostepowanBtn"
                                  << "statusy_postepowan"
                                  << "Statusy postępowań" << false;
        QTest::newRow("departments") << "DzialyFirmyBtn"
                                     << "dzialy_firmy"
                                     << "Działy firmy" << false;
        QTest::newRow("document categories") << "KategorieDokumentowBtn"
                                             << "kategorie_dokumentow"
                                             << "Kategorie dokumentów" << true;
        QTest::newRow("contractor categories") << "KategorieFirmBtn"
                                               << "kategorie_firm"
                                               << "Kategorie kontrahentów" << true;
    }
    void dictionaryOpensFromTheRibbon()
    {
        QFETCH(QString, button);
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(bool, tree);
        ClientFixture f;
        const int id = f.addUser("admin", "Haslo#123", "yes");
        f.exec("update uprawnienia set dostepne = 'yes'");
        // The table name is put in with arg because SQL cannot bind an identifier as a value. This
        // single row is the "1" expected in the result.
        f.exec(QStringLiteral("insert into %1 (nazwa, ordering, sys_user) values ('Pierwsza', 1, 0)").arg(table));
        TMainForm &m = f.connected();
        m.session().openUserById(id);
        m.SetUserID(id);
        // Clicking a disabled button does nothing, so this check separates a missing right from a
        // window that fails to open.
        QVERIFY(m.Ribbon->button(button)->isEnabled());
        QString seen;
        // On a wrong class or a timeout the handler returns -1 and seen stays empty, so the final
        // comparison fails.
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<fw::TKonfiguracjaPozycjeForm *>(w);
            if (!form)
                return -1;
            form->show();
            if (!QTest::qWaitFor([form] { return form->FormActivated; }))
                return -1;
            // Six facts are joined so that one comparison shows them all. The "statuses" row must
            // give "Statusy postępowań, statusy_postepowan, 1, no tabs, image, list".
            seen = QStringList{form->windowTitle(),
                               form->_table,
                               QString::number(form->GetRecordsCount()),
                               form->TC->isVisible() ? "tabs" : "no tabs",
                               form->HeaderImage->pixmap().isNull() ? "no image" : "image",
                               form->findChild<QTreeView *>("DBTree") ? "tree" : "list"}
                       .join(", ");
            // The window is left through its own Cancel button, and the result that this sets is
            // handed back.
            form->CancelButton->click();
            return form->result();
        });
        m.Ribbon->button(button)->click();
        QCOMPARE(seen, QStringList({caption, table, "1", "no tabs", "image", tree ? "tree" : "list"}).join(", "));
    }

    // Module windows are found, refreshed and closed by their exact class
    // and key; a docked register closes although it ignores Esc.
    void formListByClassAndKey()
    {
        ClientFixture f;
        const int id = f.addUser("admin", "Haslo#123", "yes");
        TMainForm &m = f.connected();
        m.session().openUserById(id);
        m.SetUserID(id);
        fw::OpenRecords records;
        fw::FrameworkContext ctx(f.db(), m.session(), records);
        // Parent of the docked forms. Locals are destroyed in reverse order, so the page deletes
        // its forms while ctx and records still exist; keep it declared after them.
        QWidget page;
        page.show();
        TFormList list;
        const auto dock = [&](const QString &key, const QString &table) {
            auto *form = new fw::TKonfiguracjaPozycjeForm(ctx, &page);
            // Qt::Widget embeds the form in the page instead of giving it a window of its own.
            // setWindowFlags hides the widget, so show() has to come later.
            form->setWindowFlags(Qt::Widget);
            fw::ListingConfig config;
            config.TableName = table;
            form->SetListing(config);
            form->show();
            list.add(key, form);
            return form;
        };
        auto *statuses = dock("modules_statusy_postepowan", "statusy_postepowan");
        auto *departments = dock("modules_dzialy_firmy", "dzialy_firmy");
        // An entry of an unrelated class, so that lookups by class have something to pass over.
        list.add("plain", new QWidget(&page));
        QVERIFY(QTest::qWaitFor([&] { return statuses->FormActivated && departments->FormActivated; }));
        const QMetaObject &cls = fw::TKonfiguracjaPozycjeForm::staticMetaObject;
        // An empty key matches on class alone and gives the first such form added.
        QCOMPARE(list.FindForm(cls, QString()), statuses);
        QCOMPARE(list.FindForm(cls, "modules_dzialy_firmy"), departments);
        // Both registers derive from TFormListingForm, yet asking for the base class finds
        // nothing: the class has to match exactly.
        QCOMPARE(list.FindForm(fw::TFormListingForm::staticMetaObject, QString()), nullptr);
        f.exec("insert into dzialy_firmy (nazwa, ordering, sys_user) values ('Księgowość', 1, 0)");
        // The row was inserted behind the form's back, so the count of 1 below depends on this
        // refresh.
        list.RefreshForms(cls, "modules_dzialy_firmy");
        QCOMPARE(departments->GetRecordsCount(), 1);
        QCOMPARE(statuses->GetRecordsCount(), 0);
        QTest::keyClick(departments, Qt::Key_Escape);
        QVERIFY(departments->isVisible());
        QVERIFY(list.CloseForm(cls, "modules_dzialy_firmy"));
        // Three entries were added and one closed, which leaves 2.
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.FindForm(cls, "modules_dzialy_firmy"), nullptr);
        // After the close, the active form must be the last entry left in the list.
        QCOMPARE(list.ActiveForm(), list.items().last().Form.data());
    }
};

QTEST_MAIN(TestMainFormRegisters)
#include "tst_mainformregisters.moc"
