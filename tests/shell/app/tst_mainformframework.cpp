/*
 * Drives main-window commands that open settings, report and dictionary windows, mostly by
 * clicking ribbon buttons as a user would. A test gets a ClientFixture, usually signs in through
 * signIn, and queues replies in f.answerer before the action that opens a modal window. The queued
 * handlers run while that window is open and copy what they see into local variables, which the
 * test compares once the click has returned. Tests that need an open module register a factory
 * under its key and then call OpenModule.
 */
#include "clientfixture.h"

#include "framework/core/openrecords.h"
#include "framework/scripthost/scripthost.h"
#include "framework/windows/appfieldsform.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/treeformlistingform.h"
#include "platform/widgets/ribbon.h"
#include "shell/reports/reportsettingsform.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedfiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using arvena::test::ClientFixture;

namespace {
const QString kPassword = QStringLiteral("Haslo#123");

// A signed-in user with the given rights (all of them for an administrator).
TMainForm &signIn(ClientFixture &f, const QStringList &rights, bool admin = false)
{
    // The user and the rights are written before the session opens the user, so whatever it reads
    // for that user already includes them.
    const int id = f.addUser("anna", kPassword, admin ? "yes" : "no");
    if (admin)
        f.exec("update uprawnienia set dostepne = 'yes'");
    for (const QString &right : rights)
        f.grant(id, right);
    TMainForm &m = f.connected();
    m.session().openUserById(id);
    m.SetUserID(id);
    // The server shows a session the rows of its signed-in user only.
    if (f.database.bindSession(m.MainDB, id).isEmpty())
        qWarning() << "the session is not bound";
    return m;
}

// Runs one statement and returns the first column of its first row, so the SQL needs a "returning
// id" clause. The values are bound to the ? marks in list order. A failed statement and one that
// returns no row both give 0.
int insert(ClientFixture &f, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(f.db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// The documents' register as the documents module docks it: the rows with
// their proceeding state.
class DocumentsRegister : public fw::TFormListingForm {
public:
    DocumentsRegister(fw::FrameworkContext &ctx, QWidget *owner) : TFormListingForm(ctx, owner)
    {
        LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else "
                                             "'(system)' end) as record_user, K.id, K.nazwa, K.postepowanie_status"));
        // The first name in each entry must match a column of the select list above. record_user
        // is the alias of a case expression, so its entry also names the real column
        // SU.imie_nazwisko.
        declareFields({{"id", "Numer ID", 4, FieldKind::Integer},
                       {"nazwa", "Nazwa", 3, FieldKind::Text, 100, {}, true},
                       {"postepowanie_status", "Status", 0, FieldKind::Text, 3},
                       {"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"}});
        declareColumns({{"DBViewnazwa", "nazwa", "Nazwa"}});
    }
};

// The test compares the whole message, including the \r\n\r\n between its paragraphs, so any
// change of wording has to be made here too.
const QString kStructureWarning = QStringLiteral(
    "Modyfikacja pól dodatkowych wpływa na strukturę bazy danych. Przed przystąpieniem do tej czynności powinno się "
    "wykonać kopię zapasową danych programu.\r\n\r\nNależy także upewnić się, że żaden użytkownik nie korzysta w tym "
    "czasie z programu.");
} // namespace

class TestMainFormFramework : public QObject {
    Q_OBJECT
private slots:
    // The field definitions open after the warning that they change the
    // database, with every module closed first.
    void additionalFieldsCloseTheModulesFirst()
    {
        ClientFixture f;
        TMainForm &m = signIn(f, {}, true);
        fw::OpenRecords records;
        fw::FrameworkContext ctx(m.MainDB, m.session(), records);
        // The factory captures ctx by reference and uses it when the module is opened, so ctx has
        // to be alive at that moment.
        m.registerModule("moduly_kontrahenci",
                         [&](QWidget *page) { return new fw::TKonfiguracjaPozycjeForm(ctx, page); });
        m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        // One open module is the starting point; without it the later counts of 0 would prove
        // nothing.
        QCOMPARE(m.MainWindows.count(), 1);
        QVERIFY(m.Ribbon->button("PolaDodatkoweBtn")->isEnabled());
        QString caption;
        QStringList tabs;
        // Starts at -1 so that a handler that never ran cannot pass for the expected 0.
        int modulesWhileOpen = -1;
        // Caption, tabs and module count are taken inside the handler because they describe the
        // moment the window is open. The handler's return value, 0, serves as the window's result.
        f.answerer.answerWindow([&](QObject *w) {
            auto *form = qobject_cast<fw::TAppFieldsForm *>(w);
            // A window of another class leaves caption and tabs empty, so the comparisons after
            // the click fail instead of a null pointer being used.
            if (!form)
                return 0;
            form->show();
            caption = form->windowTitle();
            for (int i = 0; i < form->TC->count(); ++i)
                tabs << form->TC->tabText(i);
            modulesWhileOpen = m.MainWindows.count();
            return 0;
        });
        m.Ribbon->button("PolaDodatkoweBtn")->click();
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().text, kStructureWarning);
        QCOMPARE(f.answerer.boxes().first().caption, m.windowTitle());
        QCOMPARE(f.answerer.windows(), QStringList{"AppFieldsForm"});
        QCOMPARE(caption, QStringLiteral("Pola dodatkowe"));
        QCOMPARE(tabs, (QStringList{"Dokumenty", "Kontrahenci", "Zadania", "Użytkownicy"}));
        // Counted while the form was open, so 0 shows that the modules were closed before it and
        // not after it.
        QCOMPARE(modulesWhileOpen, 0);
        QCOMPARE(m.PC->count(), 0);
    }

    // Closing the data-set definitions updates the ribbon's data-set entries
    // and leaves the user on the tab he opened them from.
    void datasetDefinitionsKeepTheTab()
    {
        ClientFixture f;
        TMainForm &m = signIn(f, {}, true);
        m.Ribbon->setActiveTab("UstawieniaTab");
        // The reply is queued first because the click below opens the window and returns only when
        // it is done with.
        f.answerer.answerWindow([](QObject *) { return 0; });
        m.Ribbon->button("DatasetsBtn")->click();
        QCOMPARE(f.answerer.windows().size(), 1);
        QCOMPARE(m.Ribbon->activeTabName(), QStringLiteral("UstawieniaTab"));
    }

    // Restoring the default window settings closes the modules and leaves no
    // empty page frame behind.
    void restoringDefaultsLeavesNoEmptyWorkspace()
    {
        ClientFixture f;
        TMainForm &m = signIn(f, {}, true);
        fw::OpenRecords records;
        fw::FrameworkContext ctx(m.MainDB, m.session(), records);
        m.registerModule("moduly_kontrahenci",
                         [&](QWidget *page) { return new fw::TKonfiguracjaPozycjeForm(ctx, page); });
        m.OpenModule("moduly_kontrahenci", "dzialy_firmy");
        // The page frame has to be showing first, or finding it hidden at the end would say
        // nothing about the reset.
        QVERIFY(!m.PC->isHidden());
        // The Yes must be waiting before the call, which asks its question while it runs.
        f.answerer.answer(DialogService::Yes);
        m.DomyslneUstawieniaOkienBtnClick();
        QCOMPARE(m.PC->count(), 0);
        QVERIFY(m.PC->isHidden());
    }

    void additionalFieldsNeedTheirRight()
    {
        ClientFixture f;
        // The user is no administrator and holds a single right, which is not the one for
        // additional fields. The click must therefore end in the refusal message, with no window
        // opened.
        TMainForm &m = signIn(f, {"moduly_raporty"});
        m.Ribbon->button("PolaDodatkoweBtn")->click();
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Nie masz uprawnień do tego modułu."));
        QVERIFY(f.answerer.windows().isEmpty());
    }

    // Scripts store and read files with the data key of this workstation's
    // configuration, not a built-in one.
    void scriptsUseTheWorkstationsDataKey()
    {
        ClientFixture f;
        // The entry is written before connected() hands out the main window, so the key is already
        // in the configuration by then.
        f.writeConfig({"Database|BinaryDataPassword|#4B6C75637A"}); // "Klucz"
        TMainForm &m = f.connected();
        // The host is reached through the main window's own framework context, not through a local
        // one as in the tests that register modules.
        scripthost::ScriptHostContext &host = scripthost::scriptHostOf(m.frameworkContext()).context();
        // Checked before the next line dereferences it; a failed QVERIFY leaves the test function.
        QVERIFY(host.keyProfiles);
        QCOMPARE(host.keyProfiles->GetBinaryDataPassword(0), QStringLiteral("Klucz"));
        QVERIFY(host.storedFiles().has_value());
    }

    // The report window's category comes from the category tree opened for
    // picking; the window shows its path.
    void reportCategoryPickedFromTheTree()
    {
        ClientFixture f;
        TMainForm &m = signIn(f, {}, true);
        const int root = insert(f, "insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) values "
                                   "('Finanse', 0, 1, 0) returning id");
        // The parent has to exist first: its returned id is bound to the ? as parent_id, which
        // makes Faktury a child of Finanse.
        const int leaf = insert(f,
                                "insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) values "
                                "('Faktury', ?, 1, 0) returning id",
                                {root});
        QString idShown;
        QString pathShown;
        QString pickerCaption;
        // Replies are used in the order in which windows open. This first one gets the report
        // window, and its click on WybierzKategorieBtn opens the picker, so the second handler
        // runs nested inside this one. The id and the path are read after that click, when the
        // picker has finished.
        f.answerer.answerWindow([&](QObject *w) {
            auto *report = qobject_cast<TReportSettingsForm *>(w);
            report->KategoriaDokumentowCB->setChecked(true);
            report->WybierzKategorieBtn->click();
            idShown = report->DocCategoryID->text();
            pathShown = report->DocCategory->text();
            return 0;
        });
        f.answerer.answerWindow([&](QObject *w) {
            auto *picker = qobject_cast<fw::TTreeFormListingForm *>(w);
            picker->show();
            // On a timeout the handler returns 0 with pickerCaption still empty, so the test fails
            // at the caption check rather than hanging.
            if (!QTest::qWaitFor([&] { return picker->FormActivated; }))
                return 0;
            pickerCaption = picker->windowTitle();
            // locate is retried until it finds the row, since the tree may not have loaded its
            // rows at the first attempt.
            if (!QTest::qWaitFor([&] { return picker->DBView->locate(leaf); }))
                return 0;
            // The result set by the OK button is passed on, so the report window sees the same
            // outcome as after a real modal run.
            picker->OkButton->click();
            return picker->result();
        });
        m.Ribbon->button("Raport1Btn")->click();
        QCOMPARE(pickerCaption, QStringLiteral("Kategorie dokumentów"));
        QCOMPARE(idShown, QString::number(leaf));
        // The expected path runs from root to leaf and begins with a space.
        QCOMPARE(pathShown, QStringLiteral(" Finanse / Faktury"));
    }

    // A null status is a document without a proceeding. Of the docked rows, null, "fin" and "can"
    // qualify while "run" and "new" do not; with no register docked there is no selection to use.
    void selectedDocumentRule_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<bool>("qualifies");
        QTest::newRow("plain document") << true << QVariant() << true;
        QTest::newRow("finished proceeding") << true << QVariant("fin") << true;
        QTest::newRow("cancelled proceeding") << true << QVariant("can") << true;
        QTest::newRow("running proceeding") << true << QVariant("run") << false;
        QTest::newRow("new proceeding") << true << QVariant("new") << false;
        QTest::newRow("no document register") << false << QVariant() << false;
    }
    // The changes report may be limited to the document selected in the
    // docked document register, unless that is a running proceeding.
    void selectedDocumentRule()
    {
        QFETCH(bool, docked);
        QFETCH(QVariant, status);
        QFETCH(bool, qualifies);
        ClientFixture f;
        TMainForm &m = signIn(f, {}, true);
        // A null status is bound as a null of string type, so the column receives SQL NULL and not
        // an empty text.
        const int id = insert(f,
                              "insert into dokumenty (nazwa, postepowanie_status, sys_user) values "
                              "('Umowa', ?, ?) returning id",
                              {status.isNull() ? QVariant(QMetaType::fromType<QString>()) : status, m.session().userID()});
        // insert returns 0 on failure, and 0 is also the id expected for rows that do not qualify,
        // so a real id must differ from it.
        QVERIFY(id > 0);
        fw::OpenRecords records;
        fw::FrameworkContext ctx(m.MainDB, m.session(), records);
        // Null until the factory runs and again once the window is destroyed, hence the test of
        // documents before FormActivated in the wait below.
        QPointer<fw::TFormListingForm> documents;
        m.registerModule("moduly_dokumenty",
                         [&](QWidget *page) { return documents = new DocumentsRegister(ctx, page); });
        if (docked) {
            m.OpenModule("moduly_dokumenty", "dokumenty");
            QVERIFY(QTest::qWaitFor([&] { return documents && documents->FormActivated; }));
            QVERIFY(documents->DBView->locate(id));
        }
        bool enabled = false;
        // -1 means that the handler did not run or that the filter holds no document id. A row
        // that does not qualify must give an explicit 0.
        int documentId = -1;
        f.answerer.answerWindow([&](QObject *w) {
            auto *report = qobject_cast<TReportSettingsForm *>(w);
            enabled = report->ZaznaczonyDokumentCB->isEnabled();
            // setChecked also ticks a disabled box, so the filter is tested as well as the box:
            // for "run" the box is disabled and ticked, and documentId must still be 0.
            report->ZaznaczonyDokumentCB->setChecked(true);
            documentId = report->filter().documentId.value_or(-1);
            return 0;
        });
        m.Ribbon->button("Raport4Btn")->click();
        QCOMPARE(enabled, qualifies);
        QCOMPARE(documentId, qualifies ? id : 0);
    }
};

QTEST_MAIN(TestMainFormFramework)
#include "tst_mainformframework.moc"
