// The document window's side of the type script: the events it raises with
// their arguments, the commands scripts send back to it, and the layout the
// commands change.
#include "documents/core/scriptcommands.h"
#include "documents/windows/additionalfieldspage.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/datasetspage.h"
#include "framework/core/recordevents.h"
#include "framework/datasets/datasettabs.h"
#include "documents/windows/descriptionpage.h"
#include "framework/scripthost/scripthost.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "tests/documents/windows/documentfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;

namespace {

// A type with one additional field ("kwota") and an active script.
int scriptedType(FrameworkFixture &f, const QString &script)
{
    // The type is created first because the field link and the script update both need its id.
    // Callers get back that id with the fixture's user already signed in and granted the right
    // given below.
    const int type = addType(f, QStringLiteral("Umowa"));
    // The two names differ: tests reach the field in the grid as kwota, while the script is told
    // kwota_umowy. A row expecting kwota_umowy therefore proves which of the two the window hands
    // to the script.
    addTypeField(f, type, QStringLiteral("kwota"), QStringLiteral("kwota_umowy"));
    // The script is bound as a parameter, so the quotes in its source need no escaping. The active
    // flag is set together with the text.
    f.exec("update typy_dokumentow set skrypt = ?, skrypt_aktywny = 'yes' where id = ?", {script, type});
    f.grant(f.userId, QStringLiteral("dokument_dane_uzupelniajace"));
    f.signIn(f.userId);
    return type;
}

// Captions of the tabs the user can see, left to right, as they read at this moment. A hidden page
// still counts in PC->count(), so the visibility test is what drops it. The result is a copy and
// stays usable after the window has closed.
QStringList visibleTabs(const TDokumentyNowyForm *w)
{
    QStringList tabs;
    for (int i = 0; i < w->PC->count(); ++i)
        if (w->PC->isTabVisible(i))
            tabs << w->PC->tabText(i);
    return tabs;
}

// Texts of the message boxes recorded so far, in the order they appeared and whatever their kind.
// The list lives in the fixture, so it can be read after the window is gone; f.answerer.clear()
// starts it anew.
QStringList warnings(const FrameworkFixture &f)
{
    QStringList texts;
    for (const auto &box : f.answerer.boxes())
        texts << box.text;
    return texts;
}

} // namespace

// Each test builds its own fixture and rows, then plays the user inside the callback of runWindow
// while the window is open. Widget state has to be read inside that callback; boxes, errors and
// stored rows are checked after it returns.
class TestDocumentScripts : public QObject {
    Q_OBJECT
private slots:
    // An event of the window runs the type's script with the event's
    // arguments; what the script sends back changes the window.
    void eventsChangeTheWindow_data()
    {
        // The four columns are plain strings: raise and probe are keywords matched by the if
        // chains of the test below, so a new keyword needs a new branch there. A misspelt probe
        // would leave the observed text empty.
        QTest::addColumn<QString>("raise"); // what the test does in the open window
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("probe"); // what is looked at afterwards
        QTest::addColumn<QString>("expected");
        // The event name fills %1 and the statements fill %2. The if guard matters because one
        // script serves all events of the window: without it, a row about OnEnter would also
        // report the OnShow that came before it.
        const QString onEvent = QStringLiteral("begin if sysEvent = '%1' then begin %2 end; end.");
        // Compared with the three captions in the unknown-key row below, just the classification
        // page goes. The files page is not among those three, so hiding files_tab leaves no trace
        // in the result.
        QTest::newRow("OnShow hides a page") << "open" << onEvent.arg("OnShow", "DisableWindowControl('files_tab'); "
                                                                                "DisableWindowControl('classification_tab');")
                                             << "tabs" << "Metryczka dokumentu|Dane uzupełniające";
        // The text before the slash is empty because no stage is known at this point, and a
        // freshly opened document counts as not edited.
        QTest::newRow("OnShow: stage and edited flag")
            << "open" << onEvent.arg("OnShow", "if sysIsEdited then ErrorMessage := sysStage + '/True' else ErrorMessage := sysStage + '/False';")
            << "warnings" << "/False";
        // The script tries to hide all three pages that are visible here. The first two go; the
        // third request is ignored because it would leave the window without a page, so the page
        // named last survives.
        QTest::newRow("the last page stays")
            << "open"
            << onEvent.arg("OnShow", "DisableWindowControl('document_info_tab'); DisableWindowControl('additional_info_tab'); "
                                     "DisableWindowControl('classification_tab');")
            << "tabs" << "Klasyfikacja dokumentu";
        QTest::newRow("a caption") << "open" << onEvent.arg("OnShow", "SetControlCaption('document_info_tab', 'Umowa');")
                                   << "tabs" << "Umowa|Dane uzupełniające|Klasyfikacja dokumentu";
        QTest::newRow("a section") << "open" << onEvent.arg("OnShow", "DisableWindowControl('document_info_tab_dates');")
                                   << "dates" << "hidden";
        QTest::newRow("an unknown key hides nothing")
            << "open" << onEvent.arg("OnShow", "DisableWindowControl('no_such_tab');") << "tabs"
            << "Metryczka dokumentu|Dane uzupełniające|Klasyfikacja dokumentu";
        QTest::newRow("OnEnter") << "enter" << onEvent.arg("OnEnter", "ErrorMessage := 'enter ' + sysEvent;")
                                 << "warnings" << "enter OnEnter";
        // Here sysIsEdited reads True although the test types nothing, in contrast to the OnShow
        // row above. The name reported is that of the row being left, not of the one entered,
        // since no row is entered.
        QTest::newRow("OnChange names the row left")
            << "change" << onEvent.arg("OnChange", "if sysIsEdited then ErrorMessage := sysLastEditedRow + ' True' else ErrorMessage := sysLastEditedRow + ' False';")
            << "warnings" << "kwota_umowy True";
        QTest::newRow("OnValueChange names the row") << "value"
                                                     << onEvent.arg("OnValueChange", "ErrorMessage := sysLastEditedRow;")
                                                     << "warnings" << "kwota_umowy";
        QTest::newRow("\"Uruchom skrypt\" raises OnExit") << "run script" << onEvent.arg("OnExit", "ErrorMessage := 'exit';")
                                                          << "warnings" << "exit";
        // The test passes the file number 77, and the script sees it as D#77, with the prefix put
        // on by the window.
        QTest::newRow("OnLoadFile") << "file"
                                    << onEvent.arg("OnLoadFile", "ErrorMessage := sysLastEditedFileName + ' ' + "
                                                                 "sysLastEditedFileIdentifier;")
                                    << "warnings" << "umowa.pdf D#77";
        // The window is told the table datasets_ext_umowy and the script sees umowy: the prefix is
        // cut off before the name reaches it.
        QTest::newRow("OnDatasetRecordAdded")
            << "dataset"
            << onEvent.arg("OnDatasetRecordAdded", "ErrorMessage := sysLastEditedDatasetName + ' ' + "
                                                   "IntToStr(sysLastEditedDatasetRecordId);")
            << "warnings" << "umowy 5";
        // Two notifications are sent, record 6 from the data sets' tabs and record 7 from the
        // window itself. One box with 6 shows that the sender decides whether the script runs.
        QTest::newRow("a data set's row saved in the page")
            << "dataset saved"
            << onEvent.arg("OnDatasetRecordEdited", "ErrorMessage := sysLastEditedDatasetName + ' ' + "
                                                    "IntToStr(sysLastEditedDatasetRecordId);")
            << "warnings" << "umowy 6";
        // The table umowy lacks the datasets_ext_ prefix, so the event is dropped before the
        // script starts, even though the event name is a known one.
        QTest::newRow("a table other than a data set's raises nothing")
            << "other table" << onEvent.arg("OnDatasetRecordAdded", "ErrorMessage := 'x';") << "warnings" << "";
        // The user's id is known only once the fixture exists, so the row holds a placeholder that
        // the test replaces before comparing.
        QTest::newRow("a new document: OnCreate, the initiator is the user")
            << "new" << onEvent.arg("OnCreate", "ErrorMessage := IntToStr(GetInitiator);") << "warnings" << "%user";
        QTest::newRow("a stage window's command gives Null here")
            << "open" << onEvent.arg("OnShow", "if VarIsNull(GetExtStatus) then ErrorMessage := 'Null';")
            << "warnings" << "Null";
        // A message set during OnSave keeps the window open. The test then closes it with Cancel,
        // and the single expected text shows that cancelling adds no second box.
        QTest::newRow("OnSave stops OK") << "ok" << onEvent.arg("OnSave", "ErrorMessage := 'Brak kwoty';")
                                         << "warnings" << "Brak kwoty";
    }
    void eventsChangeTheWindow()
    {
        QFETCH(QString, raise);
        QFETCH(QString, script);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        FrameworkFixture f(kModule);
        const int type = scriptedType(f, script);
        // The document is put in a category before it is opened; min(id) picks the one category
        // this fixture has.
        addCategory(f, QStringLiteral("Umowy"));
        const int id = addDocument(f, QStringLiteral("Umowa 1"), type);
        link(f, id, f.count("select min(id) from kategorie_dokumentow"));
        DocumentOpening opening;
        // A new document, opened with id 0, has no stored row to take its type from, so the type
        // with the script is passed in the opening.
        opening.typeId = type;
        QString seen;
        runWindow(
            f, raise == QLatin1String("new") ? 0 : id,
            [&](TDokumentyNowyForm *w) {
                if (raise == QLatin1String("enter"))
                    w->PC->setCurrentWidget(w->PolaDodatkowe->Page);
                else if (raise == QLatin1String("change")) {
                    // The row must be current before it can be left. Boxes shown up to then are
                    // cleared, so what remains comes from setCurrentItem(nullptr) alone.
                    w->PolaDodatkowe->AddFields->setCurrentItem(w->PolaDodatkowe->AddFields->fieldItem("kwota"));
                    f.answerer.clear();
                    w->PolaDodatkowe->AddFields->setCurrentItem(nullptr);
                } else if (raise == QLatin1String("value")) {
                    auto *editor = qobject_cast<QLineEdit *>(
                        w->PolaDodatkowe->AddFields->fieldBinding(QStringLiteral("kwota"))->widget());
                    editor->setText(QStringLiteral("1200"));
                    // QLineEdit::setText resets the modified flag, so it has to be set afterwards
                    // for the text to pass as typed by the user. No key or focus event occurs
                    // either, which is why editingFinished is emitted by hand.
                    editor->setModified(true);
                    emit editor->editingFinished();
                } else if (raise == QLatin1String("run script"))
                    w->RunScriptItemClick();
                else if (raise == QLatin1String("file"))
                    w->FileLoadedEvent(QStringLiteral("umowa.pdf"), 77, 0);
                else if (raise == QLatin1String("dataset"))
                    w->ExecuteScript(QStringLiteral("OnDatasetRecordAdded"), QStringLiteral("datasets_ext_umowy"), 5);
                else if (raise == QLatin1String("dataset saved")) {
                    f.ctx.events.notify(QStringLiteral("datasets_ext_umowy"), 6, fw::RecordChange::Changed,
                                        w->Zbiory->Tabs);
                    // If the sender were not checked, this call would add a second box and the
                    // result would be "umowy 6|umowy 7".
                    f.ctx.events.notify(QStringLiteral("datasets_ext_umowy"), 7, fw::RecordChange::Changed, w);
                } else if (raise == QLatin1String("other table"))
                    w->ExecuteScript(QStringLiteral("OnDatasetRecordAdded"), QStringLiteral("umowy"), 5);
                else if (raise == QLatin1String("ok"))
                    w->OkButton->click();
                // The window's layout is read before anything closes it. Message rows are left for
                // after the run, so boxes raised while closing count too.
                if (probe == QLatin1String("tabs"))
                    seen = visibleTabs(w).join(u'|');
                else if (probe == QLatin1String("dates"))
                    seen = w->Metryczka->DatesPanel->isHidden() ? "hidden" : "shown";
                // A row may have closed the window already, for instance an OK that went through;
                // Cancel is clicked only if it is still open, so that the modal run ends.
                if (w->isVisible())
                    w->CancelButton->click();
            },
            opening);
        if (probe == QLatin1String("warnings"))
            seen = warnings(f).join(u'|');
        expected.replace(QStringLiteral("%user"), QString::number(f.userId));
        QCOMPARE(seen, expected);
        // Reports the first recorded error as the failure text; value(0) gives an empty string
        // when there is none, so building the message cannot read out of range.
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    // The fields' menu loads the fields of another document or clears them;
    // each time the script starts anew with "OnCreate". OK stores what the
    // grid shows in this document.
    void fieldsLoadedAndCleared()
    {
        FrameworkFixture f(kModule);
        // The script speaks on OnCreate alone, so the number of boxes counts the restarts. Opening
        // an existing document adds none.
        const int type = scriptedType(f, "begin if sysEvent = 'OnCreate' then ErrorMessage := 'nowe'; end.");
        const int category = addCategory(f, QStringLiteral("Umowy"));
        const int source = addDocument(f, QStringLiteral("Umowa 1"), type);
        const int target = addDocument(f, QStringLiteral("Umowa 2"), type);
        // The source gets 100 and any other document 7, which here is the target. Two different
        // values are needed to tell loaded fields from the document's own.
        f.exec("update dokumenty set kwota = case id when ? then '100' else '7' end", {source});
        link(f, target, category);
        QStringList values;
        runWindow(f, target, [&](TDokumentyNowyForm *w) {
            fw::AddFieldsGrid *grid = w->PolaDodatkowe->AddFields;
            values << grid->GetAddFieldValue(QStringLiteral("kwota")).toString();
            // Replaces the choice of a document by a fixed answer, so that triggering the import
            // needs no further window.
            w->PickDocumentToCopy = [&] { return source; };
            // The menu is never shown, so its popup handler is called directly; the checks after
            // it read the enabled states for this document.
            w->FormularzPopupMenuPopup();
            QVERIFY(w->ImportFormData1Item->isEnabled());
            QVERIFY(!w->ImportFormData2Item->isEnabled()); // no register open
            QVERIFY(!w->ImportFormData3Item->isEnabled()); // no main document
            w->ImportFormData1Item->trigger();
            values << grid->GetAddFieldValue(QStringLiteral("kwota")).toString();
            w->ClearDataItem->trigger();
            values << grid->GetAddFieldValue(QStringLiteral("kwota")).toString();
            // The import is repeated after the clearing so that OK has 100 to store. Had OK
            // followed the clearing, the stored result could not show that loaded values are
            // saved.
            w->ImportFormData1Item->trigger();
            w->OkButton->click();
        });
        QCOMPARE(values, (QStringList{"7", "100", ""}));
        // Import, clear and import again make three restarts, hence three boxes; OK adds none.
        QCOMPARE(warnings(f), (QStringList{"nowe", "nowe", "nowe"}));
        QCOMPARE(f.value("select kwota from dokumenty where id = ?", {target}).toString(), QStringLiteral("100"));
    }

    // A type change puts back what the old type's script changed before the
    // new type's script runs.
    void typeChangeResetsTheLayout()
    {
        FrameworkFixture f(kModule);
        // One change of each kind is made on OnShow: a hidden page, a new caption and a hidden
        // section. The test then looks for the reversal of all three.
        const int type = scriptedType(f, "begin if sysEvent = 'OnShow' then begin DisableWindowControl('classification_tab'); "
                                         "SetControlCaption('document_info_tab', 'Umowa'); "
                                         "DisableWindowControl('document_info_tab_customers'); end; end.");
        // This type gets neither a script nor additional fields, so nothing hides or renames parts
        // again after the reset.
        const int plain = addType(f, QStringLiteral("Pismo"));
        const int id = addDocument(f, QStringLiteral("Umowa 1"), type);
        QStringList before;
        QStringList after;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            before = visibleTabs(w);
            QVERIFY(w->Metryczka->CustomersPanel->isHidden());
            QComboBox *types = w->Klasyfikacja->DBtyp_dokumentu_id;
            // Choosing the other type in the combo box is enough; the layout is read straight
            // after it, with no OK in between.
            types->setCurrentIndex(types->findData(plain));
            after = visibleTabs(w);
            QVERIFY(!w->Metryczka->CustomersPanel->isHidden());
            // The additional fields page is missing from the list read above, yet this flag is
            // unset: the page is absent because the new type has no fields, not because a script's
            // request was left over.
            QVERIFY(!w->_hide_additional_info_tab);
            w->CancelButton->click();
        });
        QCOMPARE(before, (QStringList{"Umowa", "Dane uzupełniające"}));
        QCOMPARE(after, (QStringList{"Metryczka dokumentu", "Klasyfikacja dokumentu"}));
    }

    // A looping script is stopped by the engine's budget on every event: the
    // window goes on.
    void aLoopingScriptIsStopped()
    {
        // QTest fails a test when an announced message does not arrive, so these lines do more
        // than quieten the log: they prove that both events ran into the budget. They must stand
        // before the window opens.
        for (const char *event : {"OnShow", "OnEnter"})
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("script %1 stopped").arg(QLatin1String(event))));
        FrameworkFixture f(kModule);
        const int type = scriptedType(f, "var i: Integer; begin i := 0; while True do i := i + 1; end.");
        const int id = addDocument(f, QStringLiteral("Umowa 1"), type);
        // The budget is lowered before the window opens, because OnShow already loops. It belongs
        // to the engine of this fixture's context, so other tests are not affected.
        scripthost::scriptHostOf(f.ctx).engine().setStepBudget(100000);
        QElapsedTimer clock;
        clock.start();
        const int result = runWindow(f, id, [&](TDokumentyNowyForm *w) {
            w->PC->setCurrentWidget(w->PolaDodatkowe->Page); // "OnEnter" loops too
            w->CancelButton->click();
        });
        // The run ends by the test's own Cancel, which shows that the window still answers after
        // two stopped scripts. The time limit is wide and catches a hang, not slowness.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }
};

// The commands of the shared table, on the document's rows.
class TestScriptCommands : public QObject {
    Q_OBJECT

    struct Recorder : ScriptCommandWindow {
        // One list takes the calls of all the overrides, so a test can compare both which
        // refreshes and layout requests were made and in what order.
        QStringList calls;
        void refreshCustomers() override { calls << "customers"; }
        void refreshFiles() override { calls << "files"; }
        void refreshCategories() override { calls << "categories"; }
        void disableControl(const QString &key) override { calls << "hide " + key; }
        void setControlCaption(const QString &key, const QString &caption) override
        {
            calls << "caption " + key + "=" + caption;
        }
    };

    // Runs one command as a script would, with the fixture's user and database. A name missing
    // from the table yields the text "unknown", which keeps it apart from a known command that
    // returns an empty value. Without a window argument the command gets a null window.
    static QVariant run(FrameworkFixture &f, int doc, const QString &command, const QVariantList &params,
                        Recorder *window = nullptr, const QString &event = QStringLiteral("OnShow"))
    {
        ScriptCommandCall call;
        call.db = f.db();
        call.documentId = doc;
        call.userId = f.userId;
        call.event = event;
        call.params = params;
        call.window = window;
        return ScriptCommands::documentCommands().run(command, call).value_or(QVariant(QStringLiteral("unknown")));
    }

private slots:
    // Stages of the planned path: outside the start of a proceeding only
    // those after the first stage not yet accepted change.
    void enableStages_data()
    {
        QTest::addColumn<QString>("event");
        // Of the four rows, the first is an accepted A and the others are X, not accepted. On
        // OnShow the second row is the first one not yet accepted and stays active, so only rows
        // three and four change; on the other two events all three X rows do.
        QTest::addColumn<QString>("active"); // etap_aktywny of the four rows after DisableStages('X')
        QTest::newRow("OnShow") << "OnShow" << "yes,yes,no,no";
        QTest::newRow("OnStartProceeding") << "OnStartProceeding" << "yes,no,no,no";
        QTest::newRow("OnAction") << "OnAction" << "yes,no,no,no";
    }
    void enableStages()
    {
        QFETCH(QString, event);
        QFETCH(QString, active);
        FrameworkFixture f(kModule);
        const int doc = addDocument(f, QStringLiteral("Wniosek"), 0, QStringLiteral("new"));
        const char *accepted[] = {"yes", "no", "no", "no"};
        const char *names[] = {"A", "X", "X", "X"};
        for (int i = 0; i < 4; ++i)
            f.exec("insert into postepowania_osoby (dokument_id, systemowa_nazwa_etapu, akceptacja, ordering, "
                   "etap_aktywny) values (?, ?, ?, ?, 'yes')",
                   {doc, QString::fromLatin1(names[i]), QString::fromLatin1(accepted[i]), i + 1});
        // The name is given with blanks around it and still matches X. An invalid QVariant means
        // that the command exists and returns nothing.
        QCOMPARE(run(f, doc, "DisableStages", {" X "}, nullptr, event), QVariant());
        QStringList seen;
        QSqlQuery q(f.db());
        q.exec(QStringLiteral("select etap_aktywny from postepowania_osoby order by ordering"));
        while (q.next())
            seen << q.value(0).toString();
        QCOMPARE(seen.join(u','), active);
    }

    void stageUsersAndRoles()
    {
        FrameworkFixture f(kModule);
        const int doc = addDocument(f, QStringLiteral("Wniosek"), 0, QStringLiteral("new"));
        // One number carries either kind of holder: a positive one is a user, a negative one a
        // position, and 0 is neither. The steps below go through these three in turn on the same
        // row.
        const int row = f.insert("insert into postepowania_osoby (dokument_id, systemowa_nazwa_etapu, uzytkownik_id, "
                                 "ordering) values (?, 'X', ?, 1) returning id",
                                 {doc, f.userId});
        QCOMPARE(run(f, doc, "GetStageId", {"X"}).toInt(), row);
        // A stage name the document does not have gives 0, which no stored row uses as its id
        // here.
        QCOMPARE(run(f, doc, "GetStageId", {"Y"}).toInt(), 0);
        QCOMPARE(run(f, doc, "GetStageUserOrRole", {"X"}).toInt(), f.userId);
        // Zero is ignored and does not clear the stage: the user set at the insertion is still
        // there.
        run(f, doc, "SetStageUserOrRole", {"X", 0});
        QCOMPARE(f.count("select uzytkownik_id from postepowania_osoby where id = ?", {row}), f.userId);
        const int role = f.insert("insert into roles (name, icon, sys_user) values ('Kierownik', 0, 0) returning id");
        // A negative number sets the position and empties the user, so a stage does not keep both.
        // The query joins the two columns to check them at once.
        run(f, doc, "SetStageUserOrRole", {"X", -role});
        QCOMPARE(f.value("select stanowisko_id::text || '/' || coalesce(uzytkownik_id::text, 'null') from "
                         "postepowania_osoby where id = ?",
                         {row})
                     .toString(),
                 QStringLiteral("%1/null").arg(role));
        QCOMPARE(run(f, doc, "GetStageUserOrRole", {"X"}).toInt(), -role); // a position without one holder
        f.exec("insert into postepowania_etapy (dokument_id, systemowa_nazwa_etapu, uzytkownik_id, ordering) "
               "values (?, 'X', ?, 1)",
               {doc, f.adminId});
        // The history is a separate table. It holds the administrator while the planned stage
        // holds the position, so the answer shows which table was read.
        QCOMPARE(run(f, doc, "GetUserOrRoleFromHistory", {"X"}).toInt(), f.adminId);
        f.exec("update postepowania_osoby set etap_aktywny = 'no' where id = ?", {row});
        run(f, doc, "DeleteDisabledStages", {});
        QCOMPARE(f.count("select count(*) from postepowania_osoby"), 0);
    }

    // A contractor number names the one live contractor with it; adding
    // twice links once; the window's list is read again.
    void customersByNumber()
    {
        FrameworkFixture f(kModule);
        const int doc = addDocument(f, QStringLiteral("Umowa"), 0);
        // Two contractors share the number K/1, one of them marked deleted. The deleted one is
        // linked beforehand, so the test can see that commands by number leave that link alone.
        const int gone = addContractor(f, QStringLiteral("Stary"), QStringLiteral("K/1"), QStringLiteral("yes"));
        const int live = addContractor(f, QStringLiteral("Nowy"), QStringLiteral("K/1"));
        f.exec("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)", {doc, gone});
        Recorder window;
        run(f, doc, "AddCustomerToDocument", {" K/1 "}, &window);
        run(f, doc, "AddCustomerToDocument", {"K/1"}, &window);
        QCOMPARE(f.count("select count(*) from dokumenty_kontrahenci where kontrahent_id = ?", {live}), 1);
        // Removes the live contractor's link; the two counts after it show that the deleted
        // contractor with the same number keeps its own.
        run(f, doc, "DeleteCustomerFromDocument", {"K/1"}, &window);
        QCOMPARE(f.count("select count(*) from dokumenty_kontrahenci where kontrahent_id = ?", {live}), 0);
        QCOMPARE(f.count("select count(*) from dokumenty_kontrahenci where kontrahent_id = ?", {gone}), 1);
        run(f, doc, "AddCustomerToDocument", {""}, &window); // nothing without a number
        // Clearing the list does not go by number, so it also takes the link of the deleted
        // contractor.
        run(f, doc, "DeleteCustomersFromDocument", {}, &window);
        QCOMPARE(f.count("select count(*) from dokumenty_kontrahenci"), 0);
        // Five calls lead to four refreshes: the second addition refreshes although it links
        // nothing new, while the empty number returns before the refresh.
        QCOMPARE(window.calls, (QStringList{"customers", "customers", "customers", "customers"}));
    }

    void windowCommandsAndUnknownOnes()
    {
        FrameworkFixture f(kModule);
        Recorder window;
        run(f, 1, "DisableWindowControl", {"files_tab"}, &window);
        // The blanks of the caption must arrive unchanged, unlike those of stage names and
        // contractor numbers, which are trimmed.
        run(f, 1, "SetControlCaption", {"files_tab", " Skany "}, &window);
        run(f, 1, "RefreshFileList", {}, &window);
        run(f, 1, "RefreshDocumentCategories", {}, &window);
        QCOMPARE(window.calls,
                 (QStringList{"hide files_tab", "caption files_tab= Skany ", "files", "categories"}));
        // SetExtStatus is not in the table for documents, so the helper's marker comes back.
        QCOMPARE(run(f, 1, "SetExtStatus", {"x"}), QVariant(QStringLiteral("unknown")));
        QCOMPARE(run(f, 1, "GetInitiator", {}).toInt(), 0); // no such document: 0
    }
};

// Runs two test classes in one program, which the usual QTEST_MAIN cannot do. qExec returns
// non-zero on failure, and or-ing the results keeps a failure of the first class when the second
// passes. The blocks destroy the first object before the second is made, and one QApplication
// serves both.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestScriptCommands commands;
        status |= QTest::qExec(&commands, argc, argv);
    }
    {
        TestDocumentScripts window;
        status |= QTest::qExec(&window, argc, argv);
    }
    return status;
}
#include "tst_documentscripts.moc"
