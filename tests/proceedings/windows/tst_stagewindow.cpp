/*
 * Drives the stage window of a running proceeding, its archived view and its bulk acceptance
 * against a real database, and checks both what the widgets show and what the tables hold
 * afterwards. A test builds an Office for one scenario, which creates the document, its file, its
 * path and the started proceeding. It then changes rights or settings, signs Anna in again where
 * her rights changed, and opens the window last. Modal windows and message boxes are answered
 * through the fixture's answerer, so an answer has to be queued before the click that needs it.
 * Results are mostly read back as one compact string per query, such as the stage history or the
 * list of file copies.
 */
#include "proceedings/core/proceedingstart.h"
#include "proceedings/windows/archiwalnepostepowanieetapyform.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "documents/windows/edytor.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "framework/widgets/registerview.h"
#include "proceedings/windows/plikietapupostepowanianowyform.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "shell/core/services/storedfiles.h"
#include "tests/documents/windows/filefixture.h"
#include "tests/support/frameworkfixture.h"
#include "tests/support/recordwindowcontract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

using namespace arvena;
using namespace arvena::proceedings;
using arvena::test::FrameworkFixture;

namespace {
// One name serves two places: the fixture is built with it and Bob is granted it, so the two
// participants work under the same module right.
const QString kModule = QStringLiteral("moduly_postepowania");

// Where the signed-in Anna stands in a running proceeding of the
// administrator's, with Bob as the other participant.
enum Scenario {
    Handler,       // Anna handles a planned stage, Bob's stage follows
    LastStage,     // Anna handles the only planned stage
    Onlooker,      // Bob handles the stage
    PositionStage, // the stage waits for a position Anna and Bob hold
    GivenToAnna,   // Bob gave the stage to Anna
    AskedAnna      // Bob asked Anna for an opinion
};

// One running proceeding with its users. The constructor brings the database to the state a
// scenario names, and the window functions then open Anna's view of it. The windows use the
// fixture's context held here, so an Office must outlive them; the tests declare it before the
// form for that reason.
struct Office {
    explicit Office(Scenario scenario)
    {
        bob = f.addUser(QStringLiteral("bob"), QStringLiteral("no"));
        f.grant(bob, kModule);
        // The administrator is the document's user, which is why the opening row of each history
        // reads "1:szef:yes". The number DOK/1 comes back in the window's caption and in the mail
        // subject.
        document = f.insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user, "
                                           "nr_rejestracyjny) values ('Umowa', 'new', ?, 'DOK/1') returning id"),
                            {f.adminId});
        // The file has to be stored before the proceeding starts, because the stages get their
        // copies from the document's files. The tests rely on there being exactly one, named
        // umowa.txt and holding the bytes "umowa".
        StoredFiles files(f.db(), KeyProfiles(TMemIniFile()), f.adminId);
        TMemoryStream content(QByteArray("umowa"));
        files.InternalAddFileFromStream(&content, QStringLiteral("umowa.txt"), QStringLiteral("umowa"), u'D',
                                        document);
        status = f.insert(QStringLiteral("insert into statusy_postepowan (nazwa) values ('Pilne') returning id"));
        // The order is fixed: the initial path first, then the participants chosen below, and the
        // start last, when the path is complete.
        PrepareInitialPath(document, f.adminId, f.db());
        // The handlers in the order they get the stage. A positive number is a user's id, a
        // negative one is the id of a position with its sign turned.
        QList<int> path;
        switch (scenario) {
        case Handler:
            path = {f.userId, bob};
            break;
        case LastStage:
            path = {f.userId};
            break;
        case PositionStage: {
            // The position is given to both Anna and Bob, so the stage waits for either of them
            // and Anna's window can offer to take it over.
            const int position = f.insert(QStringLiteral("insert into roles (name, icon, parent_id) values "
                                                         "('Sekretariat', 0, 0) returning id"));
            for (const int holder : {f.userId, bob})
                f.insert(QStringLiteral("insert into stanowiska_uzytkownicy (stanowisko_id, uzytkownik_id) values "
                                        "(?, ?) returning id"),
                         {position, holder});
            // With a position of id 7 the path becomes -7 followed by Bob's id. The minus sign is
            // what keeps position 7 apart from user 7.
            path = {-position, bob};
            break;
        }
        default:
            // Shared by Onlooker, GivenToAnna and AskedAnna: Bob handles the first planned stage
            // and Anna comes after him. The last two differ from Onlooker only by the move Bob
            // makes below.
            path = {bob, f.userId};
            break;
        }
        AddParticipants(document, path, f.db());
        StartProceeding(document, QDate::currentDate(), {}, f.db());
        // Bob can act only on a started proceeding, so his move comes after the start. Both moves
        // name Anna as the person: a rejection to her gives her the stage, a request for an
        // opinion leaves her only the answer.
        if (scenario == GivenToAnna || scenario == AskedAnna)
            bobActs(scenario == GivenToAnna ? RejectToPerson : AskOpinion, f.userId);
    }

    // Bob acts on his stage (through the service, as his window would).
    void bobActs(int action, int person)
    {
        ActionRequest r;
        r.documentId = document;
        r.userId = bob;
        // The request carries the state of the stage its user was looking at. It is read right
        // before the run, so it matches the database and the service sees no change made in
        // between.
        r.shown = ReadStageSnapshot(document, f.db());
        r.wantsAction = true;
        r.action = action;
        r.person = person;
        r.today = QDate::currentDate();
        NoScriptEvents none;
        const ActionResult done = StageActions(f.db()).run(r, none, f.answerer);
        // A refused action is only logged here, since a constructor cannot fail a test. The
        // scenario then stays at Bob's stage, and the comparisons of the mode or the history in
        // the calling test show it.
        if (done.outcome != ActionResult::Done)
            qWarning() << "Bob could not act:" << done.message;
    }

    // Opens the window for whoever is signed in at the moment. SetId loads the record, SetFields
    // fills the widgets, and show comes last; without it the isVisible checks in the tests would
    // be false for each widget. A failed SetId is only logged, with the number of boxes shown so
    // far as a hint.
    std::unique_ptr<TPostepowanieEtapyForm> window()
    {
        auto form = std::make_unique<TPostepowanieEtapyForm>(f.ctx, nullptr);
        if (!form->SetId(document, 0, QStringLiteral("dokumenty")))
            qWarning() << "the window did not open" << f.answerer.boxes().size();
        form->SetFields();
        form->show();
        return form;
    }

    // The window of Anna, who may work with the stage's files.
    std::unique_ptr<TPostepowanieEtapyForm> windowWithFiles()
    {
        // The right is granted before Anna signs in again, and the window is built after both, so
        // that it is opened by a session begun with the right in place.
        f.grant(f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        f.signIn(f.userId);
        return window();
    }

    // Anna's window on a document of a type with the additional field
    // "numer_umowy" and the event script `script`.
    std::unique_ptr<TPostepowanieEtapyForm> windowWithScript(const QString &script)
    {
        // The type, its script and its field must all exist before the document is pointed at the
        // type, and the window must come last. The right to the additional data is granted as
        // well, since the tests read and edit those fields.
        const int type = arvena::test::documents::addType(f, QStringLiteral("Umowa"));
        f.exec(QStringLiteral("update typy_dokumentow set skrypt_aktywny = 'yes', skrypt = ? where id = ?"),
               {script, type});
        arvena::test::documents::addTypeField(f, type, QStringLiteral("numer_umowy"), QStringLiteral("numer"));
        f.exec(QStringLiteral("update dokumenty set typ_dokumentu_id = ? where id = ?"), {type, document});
        f.grant(f.userId, QStringLiteral("dokument_dane_uzupelniajace"));
        f.signIn(f.userId);
        return window();
    }

    // The course of the proceeding in one line, one word per stage in path order: kind, login,
    // acceptance. "1:szef:yes 2:anna:-" is an opening row accepted by szef and a stage of kind 2
    // that Anna has not decided. A stage without a user gives "?", and one without a decision
    // gives "-", so a null never swallows the whole word.
    QString history() const
    {
        return f.value(QStringLiteral("select string_agg(E.rodzaj_etapu || ':' || coalesce(U.login, '?') || ':' || "
                                      "coalesce(E.akceptacja, '-'), ' ' order by E.ordering) from "
                                      "postepowania_etapy E left join uzytkownicy U on U.id = E.uzytkownik_id "
                                      "where E.dokument_id = ?"),
                       {document})
            .toString();
    }

    // Initialised before the constructor's body runs, as the body adds users and rows through it
    // from its first line.
    FrameworkFixture f{kModule};
    // The three ids are zero until the constructor stores the rows they belong to.
    int bob = 0;
    int document = 0;
    int status = 0;
};

// The live copies of a stage: file name and where each came from
// (carried over, copied from an earlier stage or new), by id.
QString stageCopies(const FrameworkFixture &f, int stage)
{
    // The origin is read from the sign of poprzednie_id: null is "new", 0 or more is "carried",
    // less than 0 is "copied". So 0 gives "umowa.txt:carried" and -12 gives "umowa.txt:copied".
    // The words follow the ids, which puts the newest copy last. A stage with no live copies gives
    // an empty string, because string_agg over no rows is null.
    return f.value(QStringLiteral("select string_agg(nazwa_pliku || ':' || case when poprzednie_id is null then "
                                  "'new' when poprzednie_id >= 0 then 'carried' else 'copied' end, ' ' order by id) from postepowania_etapy_pliki where postepowanie_etap_id = ? and "
                                  "sys_deleted = 'no'"),
                   {stage})
        .toString();
}

// Loads the file through the transfer member meant for stage copies instead of selecting a column,
// so the comparison is made on the bytes a client would receive.
QByteArray copyContent(FrameworkFixture &f, int copy)
{
    TMemoryStream stream;
    arvena::test::documents::transfer(f, documents::TransferMember::PlikiEtapuPostepowaniaNowyLoadFile, copy, stream);
    return stream.bytes();
}

// Plays the user in the stage file window the stage window opens.
void answerStageFile(FrameworkFixture &f, const std::function<void(TPlikiEtapuPostepowaniaNowyForm *)> &act)
{
    // Only registers the answer; it runs when the next window opens, so this call must come before
    // the click. The action is captured by value and outlives this function, but whatever that
    // action itself refers to must still exist at the click.
    f.answerer.answerWindow([act](QObject *window) {
        auto *form = qobject_cast<TPlikiEtapuPostepowaniaNowyForm *>(window);
        // Some other window opened in its place is rejected, so the test goes on to fail at its
        // comparisons and does not hang.
        if (!form)
            return int(QDialog::Rejected);
        form->transfer().setPauseMs(0);
        // The action may start only when the window is up and its first transfer has finished,
        // which the hidden progress bar tells. If either does not happen the answer is -1, a value
        // that is neither Accepted nor Rejected.
        if (!arvena::test::contract::showAndActivate(form)
            || !QTest::qWaitFor([form] { return !form->FilesTransferPB->isVisible(); }))
            return -1;
        act(form);
        // The action is expected to close the window itself, usually with OK. A window still open
        // after it, for instance because OK was refused, also ends in -1.
        return form->isVisible() ? -1 : form->result();
    });
}

// Filters the options the window says it shows down to those whose buttons are really visible,
// keeping their order. Option numbers start at 1 while the array starts at 0, so option 6 is
// Opcje[5].
QList<int> visibleOptions(const TPostepowanieEtapyForm &form)
{
    QList<int> out;
    for (const int n : form.shownOptions())
        if (form.Opcje[n - 1]->isVisible())
            out << n;
    return out;
}
} // namespace

// Each test slot builds its own Office, so no slot depends on what another left behind. A slot
// with a twin ending in _data runs once per row of that twin, and its first steps fetch the row's
// columns.
class TestStageWindow : public QObject {
    Q_OBJECT
private slots:
    // The mode of each place the user stands in, what it shows and whether
    // scripts run.
    void modes_data()
    {
        // The sign of the mode divides the cases: above 0 Anna may act, 0 means she only looks on,
        // and -1 means she could take the stage over.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("options");
        QTest::addColumn<bool>("takeOver");
        QTest::newRow("handler of a planned stage") << int(Handler) << 2 << QList<int>{1, 2, 3, 4, 5} << false;
        // The order inside the list counts, as the lists are compared element by element: at the
        // last stage option 6 stands first, ahead of 3, 4 and 5, while 1 and 2 are absent.
        QTest::newRow("last planned stage: closing first") << int(LastStage) << 5 << QList<int>{6, 3, 4, 5}
                                                           << false;
        QTest::newRow("onlooker") << int(Onlooker) << 0 << QList<int>{} << false;
        // Holding the position does not yet let Anna act: there are no options until she takes the
        // stage over, and this is the only row with that button visible.
        QTest::newRow("holder of the stage's position") << int(PositionStage) << -1 << QList<int>{} << true;
        QTest::newRow("stage given to Anna") << int(GivenToAnna) << 3 << QList<int>{1, 2, 3, 4, 5} << false;
        // Someone asked for an opinion gets a set of options that shares no number with the other
        // rows.
        QTest::newRow("opinion asked of Anna") << int(AskedAnna) << 4 << QList<int>{8, 9} << false;
    }
    void modes()
    {
        QFETCH(int, scenario);
        QFETCH(int, mode);
        QFETCH(bool, takeOver);
        Office o{Scenario(scenario)};
        // Checked first, and in the same way in the other tests: without a database the rest would
        // fail with messages that hide the cause.
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QCOMPARE(form->actionMode(), mode);
        QTEST(form->shownOptions(), "options");
        // The list the window reports and the buttons on the screen are compared with the same
        // column, so an option that is listed but hidden fails here and not in the line above.
        QTEST(visibleOptions(*form), "options");
        QCOMPARE(form->GetTaskBtn->isVisible(), takeOver);
        // The type's script is off exactly where Anna cannot act. For an onlooker (0) and a holder
        // of the position (-1) DisableScript is true, for modes 2 to 5 it is false.
        QCOMPARE(form->DisableScript, mode <= 0);
        QCOMPARE(form->ChceWykonacAkcje->isVisible(), mode > 0);
        QCOMPARE(form->OkButton->isEnabled(), mode > 0);
        QCOMPARE(form->WyslijEmailBtn->isEnabled(), mode > 0);
        // Options wait for "Chcę wykonać akcję".
        for (const int n : form->shownOptions())
            QVERIFY(!form->Opcje[n - 1]->isEnabled());
        // The window opens on the newest row of the history, which is the current stage.
        QCOMPARE(form->EtapyView->currentIndex().row(), form->EtapyModel->rowCount() - 1);
        QVERIFY(form->EtapyCaption->text().endsWith(QStringLiteral("DOK/1")));
    }

    // OK with an action: the comment, the status and the action in one go;
    // the window closes.
    void okPassesOn()
    {
        // Anna's stage is followed by Bob's here, so passing on must both close her row and open
        // his.
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        QVERIFY(!form->KomentarzMemo->isReadOnly());
        form->KomentarzMemo->setPlainText(QStringLiteral("Zgoda"));
        // The combo box is set by the id stored with the item, not by its position, so other
        // statuses in the list would not matter.
        form->DBstatus_dodatkowy_id->setCurrentIndex(form->DBstatus_dodatkowy_id->findData(o.status));
        // The box has to be ticked before an option is clicked, because the options are disabled
        // until then and a click on a disabled button does nothing.
        form->ChceWykonacAkcje->setChecked(true);
        QVERIFY(form->Opcje[0]->isEnabled());
        form->Opcje[0]->click();
        form->OkButtonClick();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // Anna's stage is accepted and Bob's has been opened without a decision, which is the "-"
        // at the end.
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:yes 2:bob:-"));
        // Two rows are of kind 2 by now, Anna's and Bob's. The ascending order with a limit of one
        // picks Anna's, the earlier of them.
        QCOMPARE(o.f.value(QStringLiteral("select komentarz || ' ' || status from postepowania_etapy where "
                                          "dokument_id = ? and rodzaj_etapu = 2 order by ordering limit 1"),
                           {o.document})
                     .toString(),
                 QStringLiteral("Zgoda Pilne"));
        // The status is kept in two forms: the stage row has its name, "Pilne", and the document
        // has its id.
        QCOMPARE(o.f.value(QStringLiteral("select status_dodatkowy_id from dokumenty where id = ?"), {o.document})
                     .toInt(),
                 o.status);
    }

    // A person action without a person is refused with the Part's message;
    // the window stays open with the choice intact, nothing is saved.
    void personRequired()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        form->ChceWykonacAkcje->setChecked(true);
        // Index 3 is option 4, which needs a person; choosing it makes the person box appear,
        // still empty.
        form->Opcje[3]->click();
        QVERIFY(form->DekretacjaNaDowolna->isVisible());
        form->OkButtonClick();
        // A dialog that has not been finished has the result 0, while Accepted is 1.
        QCOMPARE(form->result(), 0);
        QVERIFY(form->Opcje[3]->isChecked());
        QCOMPARE(o.f.answerer.boxes().last().text,
                 QStringLiteral("Nie został wybrany następny uczestnik postępowania."));
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:-"));

        // The focused history row's person goes into the box.
        form->focusHistoryRow(0);
        // Row 0 is the opening stage, which belongs to the administrator, so he is the person put
        // into the box.
        form->WstawOsobeBtnClick();
        // The box keeps the chosen user's id in its "tag" property, and the text is only what the
        // user reads. Code that sets the person has to set both.
        QCOMPARE(form->DekretacjaNaDowolna->property("tag").toInt(), o.f.adminId);
        QCOMPARE(form->DekretacjaNaDowolna->text(), QStringLiteral("Jan szef"));
        form->OkButtonClick();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // The same choice goes through now that there is a person. Anna's stage ends with "no",
        // and a stage of kind 3 opens for szef; it is the kind of move the GivenToAnna scenario
        // makes towards Anna.
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:no 3:szef:-"));
    }

    // A holder of the position takes the stage over and handles it.
    void takeOver()
    {
        Office o{PositionStage};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        // Before the takeover the stage belongs to nobody by name, so Anna gets the notice instead
        // of the pages, just as an onlooker does.
        QVERIFY(form->BrakPodgladuLabel->isVisible());
        // Queued before the click, because the takeover asks for confirmation.
        o.f.answerer.answer(DialogService::Yes);
        form->GetTaskBtnClick();
        // The window moves from mode -1 to 2 without being opened again, and so has to refresh its
        // button, its script switch and its pages itself.
        QCOMPARE(form->actionMode(), 2);
        QVERIFY(!form->GetTaskBtn->isVisible());
        QVERIFY(!form->DisableScript);
        // No row is added: the stage that waited for the position now has Anna's login, where a
        // stage without a user would show "?".
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:-"));
        // The document also names the user of its current stage, and this must agree with the
        // stage row after a takeover.
        QCOMPARE(o.f.value(QStringLiteral("select etap_uzytkownik_id from dokumenty where id = ?"), {o.document})
                     .toInt(),
                 o.f.userId);
    }

    // An earlier row's comment is read-only; the current stage of someone
    // else shows the notice instead of the pages.
    void focusRules()
    {
        Office o{Onlooker};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        // The window opens on the current row, and that is Bob's stage, so the notice is up before
        // anything is clicked.
        QVERIFY(form->BrakPodgladuLabel->isVisible());
        form->focusHistoryRow(0);
        QVERIFY(!form->BrakPodgladuLabel->isVisible());
        QVERIFY(form->KomentarzMemo->isReadOnly());
        // For the opening row the comment page gets a title of its own, since its text describes
        // the whole proceeding and is no stage's comment.
        QCOMPARE(form->CommentsAndDataPageControl->tabText(0), QStringLiteral("Opis wstępny postępowania"));
        // The files follow the focused row too: the opening stage has its one copy of umowa.txt.
        QCOMPARE(form->PlikiModel->rowCount(), 1);
    }

    // The script's commands on the window: an action hidden and the rest
    // stacked, a preset target, the auxiliary status, control actions (not
    // for administrators) and a path command refreshing the path.
    void scriptCommands()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.window();
        // The command name is followed by three values whose meaning depends on the command; here
        // only the first is used, as the option's number.
        form->ExternalScriptAction(QStringLiteral("DISABLEACTION"), 1, {}, {});
        QCOMPARE(visibleOptions(*form), (QList<int>{2, 3, 4, 5}));
        QVERIFY(!form->Opcje[0]->isVisible());

        // The values are the option, a new caption and a preset person. The first call presets Bob
        // for option 2 and passes no caption, the second gives option 3 a caption and passes 0 for
        // the person.
        form->ExternalScriptAction(QStringLiteral("CHANGEACTION"), 2, QString(), o.bob);
        form->ExternalScriptAction(QStringLiteral("CHANGEACTION"), 3, QStringLiteral("Cofnij do działu"), 0);
        QCOMPARE(form->Opcje[2]->text(), QStringLiteral("Cofnij do działu"));
        form->ChceWykonacAkcje->setChecked(true);
        form->Opcje[1]->click();
        // The person box stays hidden although it holds Bob's id: with a person set by the script
        // there is nothing for the user to choose.
        QVERIFY(!form->DekretacjaNaDowolna->isVisible());
        QCOMPARE(form->DekretacjaNaDowolna->property("tag").toInt(), o.bob);

        // The name is given with spaces around it and read back without them, so a script need not
        // trim what it passes.
        form->ExternalScriptAction(QStringLiteral("SETEXTSTATUS"), QStringLiteral(" Pilne "), {}, {});
        QCOMPARE(form->ExternalScriptAction(QStringLiteral("GETEXTSTATUS"), {}, {}, {}).toString(),
                 QStringLiteral("Pilne"));
        // A name that is not among the statuses clears the choice, giving index -1, and does not
        // leave "Pilne" standing.
        form->ExternalScriptAction(QStringLiteral("SETEXTSTATUS"), QStringLiteral("Brak takiego"), {}, {});
        QCOMPARE(form->DBstatus_dodatkowy_id->currentIndex(), -1);

        // The value 1 for files_delete limits deleting to the user's own copies; fileCopies sets
        // the same field directly and tries it out.
        form->ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("files_delete"), 1, {});
        QCOMPARE(form->_delete_file_btn_action, 1);
        // The value 0 switches the control off: the button is disabled at once, without the window
        // being reloaded.
        form->ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("document_details"), 0, {});
        QVERIFY(!form->MetryczkaBtn->isEnabled());

        // Counted before the command, so that the check below measures only the row the script
        // removes.
        const int rows = form->SzablonModel->rowCount();
        // DELETESTAGE finds a stage by its system name, and the path built by Office has none, so
        // Bob's stage is given one directly in the table.
        o.f.exec(QStringLiteral("update postepowania_osoby set systemowa_nazwa_etapu = 'kontrola' where "
                                "uzytkownik_id = ? and dokument_id = ?"),
                 {o.bob, o.document});
        form->ExternalScriptAction(QStringLiteral("DELETESTAGE"), QStringLiteral("kontrola"), {}, {});
        // The path in the window is one row shorter without a call from the test to reload it; the
        // command does that itself.
        QCOMPARE(form->SzablonModel->rowCount(), rows - 1);
        // An unknown command gives an invalid QVariant and changes nothing checked here. It can be
        // told apart that way from GETEXTSTATUS, which returns a string.
        QVERIFY(!form->ExternalScriptAction(QStringLiteral("NOSUCHCOMMAND"), {}, {}, {}).isValid());

        // An administrator's window ignores control actions.
        form.reset();
        // The context is shared, so Anna's window is closed before the administrator signs in and
        // opens his own.
        o.f.signIn(o.f.adminId);
        TPostepowanieEtapyForm admin(o.f.ctx, nullptr);
        // The window is made read-only before SetId, so the record is opened for viewing only.
        admin.SetFormEditable(false);
        QVERIFY(admin.SetId(o.document, 0, QStringLiteral("dokumenty")));
        admin.SetFields();
        admin.ExternalScriptAction(QStringLiteral("SETCONTROLACTION"), QStringLiteral("files_delete"), 1, {});
        // The same command set the field to 1 in Anna's window. Here it still holds 2, so the
        // command was passed over.
        QCOMPARE(admin._delete_file_btn_action, 2);
    }

    // The current stage's copies: one copied from an earlier stage, one
    // deleted (only the user's own when a script says so), the previous
    // stage's copies put back.
    void fileCopies()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.windowWithFiles();
        // Reads the raw poprzednie_id values of the live copies in id order, straight from the
        // table. The signs and numbers matter in this test, so the words of stageCopies would not
        // be enough.
        const auto copies = [&] {
            return o.f.value(QStringLiteral("select string_agg(coalesce(poprzednie_id::text, 'new'), ' ' order by "
                                            "id) from postepowania_etapy_pliki where postepowanie_etap_id = ? and "
                                            "sys_deleted = 'no'"),
                             {form->CurrentStage.StageId})
                .toString();
        };
        // The lowest id among the proceeding's copies belongs to the opening stage. It is the
        // number expected later, negative after a copy and positive after the changes are
        // cancelled.
        const int opening = o.f.count(QStringLiteral("select min(F.id) from postepowania_etapy_pliki F join "
                                                     "postepowania_etapy E on E.id = F.postepowanie_etap_id where "
                                                     "E.dokument_id = ?"),
                                      {o.document});
        // On the current stage the changes can be cancelled, but there is nothing to copy from:
        // copying works from an earlier row, deleting only on the current one. The focus change
        // below swaps the two.
        QVERIFY(form->CancelFileChangesBtn->isEnabled());
        QVERIFY(!form->CopyFileBtn->isEnabled());

        form->focusHistoryRow(0);
        QVERIFY(form->CopyFileBtn->isEnabled());
        QVERIFY(!form->DeleteFileBtn->isEnabled());
        form->CopyFileBtnClick();
        // The copy that was there from the start has 0, the one just made has the source's id with
        // a minus sign. With an opening copy of id 12 the string is "0 -12".
        QCOMPARE(copies(), QStringLiteral("0 -%1").arg(opening));

        // The row -1 stands for the current stage, where deleting is possible again.
        form->focusHistoryRow(-1);
        form->_delete_file_btn_action = 1;
        form->DeleteFileBtnClick(); // the first copy is the system's
        QCOMPARE(o.f.answerer.boxes().last().text, QStringLiteral("Nie możesz usunąć pliku dodanego przez inną osobę."));
        // Row 1 is the copy Anna has just made, so it is her own and the restriction to own copies
        // lets it go after the question.
        form->PlikiView->setCurrentIndex(form->PlikiModel->index(1, 0));
        o.f.answerer.answer(DialogService::Yes);
        form->DeleteFileBtnClick();
        // The copy from the opening stage is gone from the live ones, while the one Anna was not
        // allowed to delete is still there.
        QCOMPARE(copies(), QStringLiteral("0"));

        o.f.answerer.answer(DialogService::Yes);
        form->CancelFileChangesBtnClick();
        // Cancelling does not bring back the old row with its 0. The stage now has a fresh copy
        // whose poprzednie_id is the positive id of its source, so with 12 the string is "12".
        QCOMPARE(copies(), QString::number(opening));
        // The stage is no longer marked as having changed files, since its copies are those of the
        // previous stage again.
        QCOMPARE(o.f.value(QStringLiteral("select zmodyfikowane_pliki from postepowania_etapy where id = ?"),
                           {form->CurrentStage.StageId})
                     .toString(),
                 QStringLiteral("no"));
    }

    // The current stage's copies as a plain member with the files right:
    // one added and one edited through the stage file window, a file and a
    // folder dropped on the window; an onlooker's drop stores nothing.
    void stageFiles_data()
    {
        // The copies are given in the form stageCopies returns, in id order, so the expected
        // string also says how many there are.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QByteArray>("content"); // of the newest copy
        QTest::newRow("added") << int(Handler) << "add" << "umowa.txt:carried notatka.txt:new"
                               << QByteArray("notatka");
        // Editing replaces the name and the content within the same copy: there is still one word
        // and its origin stays "carried".
        QTest::newRow("edited") << int(Handler) << "edit" << "notatka.txt:carried" << QByteArray("notatka");
        QTest::newRow("dropped") << int(Handler) << "drop" << "umowa.txt:carried notatka.txt:new"
                                 << QByteArray("notatka");
        // Nothing is stored, so the newest copy is still the one the stage started with and its
        // content is "umowa".
        QTest::newRow("dropped by an onlooker") << int(Onlooker) << "drop" << "umowa.txt:carried"
                                                << QByteArray("umowa");
    }
    void stageFiles()
    {
        QFETCH(int, scenario);
        QFETCH(QString, operation);
        Office o{Scenario(scenario)};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // The onlooker gets the right to the files as well. His drop must therefore be turned away
        // because the stage is not his, and not for want of the right.
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        o.f.signIn(o.f.userId);
        QTemporaryDir disk;
        const QString path = arvena::test::documents::writeFile(disk, QStringLiteral("notatka.txt"), "notatka");
        auto form = o.window();
        // For an onlooker this is Bob's stage; the current stage is the proceeding's, whoever
        // looks at it.
        const int stage = form->CurrentStage.StageId;
        // Used for adding and for editing alike. It loads the file and clicks OK, which closes the
        // window, as answerStageFile expects.
        const auto replaceContent = [&](TPlikiEtapuPostepowaniaNowyForm *file) {
            file->loadFromDisk(path);
            file->OkButton->click();
        };
        if (operation == QLatin1String("add")) {
            QVERIFY(form->AddFileBtn->isEnabled());
            answerStageFile(o.f, replaceContent);
            form->AddFileBtnClick();
        } else if (operation == QLatin1String("edit")) {
            QVERIFY(form->EditFileBtn->isEnabled());
            answerStageFile(o.f, replaceContent);
            form->EditFileBtnClick();
        } else {
            QMimeData mime;
            // The folder that holds the file is dropped along with it. The expected list has only
            // notatka.txt added, so a folder must be passed over without stopping the files beside
            // it.
            mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(disk.path())});
            // The drop goes where the drag was let in.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // sendEvent delivers the event before it returns, so the event and the mime data may
            // live on the stack as long as both calls are made in this block.
            QCoreApplication::sendEvent(form.get(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form.get(), &drop);
        }
        QTEST(stageCopies(o.f, stage), "copies");
        // The fixture's count simply returns the query's single number; here that is an id and not
        // a count.
        const int newest = o.f.count(QStringLiteral("select max(id) from postepowania_etapy_pliki where "
                                                    "postepowanie_etap_id = ? and sys_deleted = 'no'"),
                                     {stage});
        QTEST(copyContent(o.f, newest), "content");
        // The window lists the copies again, the newest focused; the script
        // had its say on the new content.
        QCOMPARE(form->PlikiModel->rowCount(), stageCopies(o.f, stage).count(QLatin1Char(' ')) + 1);
        // The last row is the newest copy. In the two rows where nothing was added the list has a
        // single row, so the index is 0.
        QCOMPARE(form->PlikiView->currentIndex().row(), form->PlikiModel->rowCount() - 1);
        // A stored change marks its copy as modified until the script's event for it has been
        // handled; no mark may be left once the window has finished.
        QCOMPARE(o.f.count(QStringLiteral("select count(*) from postepowania_etapy_pliki where postepowanie_etap_id "
                                          "= ? and zmodyfikowany = 'yes'"),
                           {stage}),
                 0);
    }

    // A stage file window whose user may not add copies renames and
    // describes a copy but cannot replace its content.
    void stageFileWithoutAddRight()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        // The grant gives the right to add along with the rest, so it is taken away again
        // afterwards. The update covers all of Anna's rights and has to run before she signs in.
        o.f.exec(QStringLiteral("update uzytkownicy_uprawnienia set dodawanie = 'no' where uzytkownik_id = ?"),
                 {o.f.userId});
        o.f.signIn(o.f.userId);
        auto form = o.window();
        QVERIFY(!form->AddFileBtn->isEnabled());
        // Starts as true so that the check below fails if the stage file window was never
        // answered.
        bool replaceable = true;
        answerStageFile(o.f, [&](TPlikiEtapuPostepowaniaNowyForm *file) {
            // There are three ways to replace the content: from disk, with an empty document or
            // from a template. One enabled button among them is enough to fail.
            replaceable = file->WczytajZDyskuBtn->isEnabled() || file->PustyWordBtn->isEnabled()
                          || file->WczytajZSzablonuBtn->isEnabled();
            file->DBnazwa->setText(QStringLiteral("umowa podpisana"));
            file->OkButton->click();
        });
        form->EditFileBtnClick();
        QVERIFY(!replaceable);
        // The stage has a single copy, so the query needs no id; editing renamed that copy and
        // added none.
        QCOMPARE(o.f.value(QStringLiteral("select nazwa from postepowania_etapy_pliki where postepowanie_etap_id = ?"),
                           {form->CurrentStage.StageId})
                     .toString(),
                 QStringLiteral("umowa podpisana"));
    }

    // "Edytuj plik" of a copy that is a text document opens it in the
    // client's editor, without markers; what the editor saved is stored.
    void stageFileInTheEditor()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        auto form = o.windowWithFiles();
        QStringList opened;
        // Two windows are nested here. The stage file window's answer queues the one for the
        // editor, and it has to do so before the edit button is clicked, because the editor opens
        // during that click.
        answerStageFile(o.f, [&](TPlikiEtapuPostepowaniaNowyForm *file) {
            o.f.answerer.answerWindow([&](QObject *window) {
                auto *editor = qobject_cast<TEdytorMSWordForm *>(window);
                if (!editor)
                    return 0;
                // The title shows which file was opened, and a null ParentForm stands for an
                // editor without markers.
                opened << editor->windowTitle() << (editor->ParentForm ? "markers" : "plain");
                editor->RichEditControl->setPlainText(QStringLiteral("umowa podpisana"));
                // The text is saved before the callback returns, since that return ends the editor
                // and the stage file window then takes over what was saved.
                editor->SaveDocument();
                return 1;
            });
            file->EdytujBtn->click();
            file->OkButton->click();
        });
        form->EditFileBtnClick();
        QCOMPARE(opened, (QStringList{QStringLiteral("umowa.txt"), QStringLiteral("plain")}));
        const int copy = o.f.count(QStringLiteral("select max(id) from postepowania_etapy_pliki where "
                                                  "postepowanie_etap_id = ?"),
                                   {form->CurrentStage.StageId});
        // Looks for the new text within the stored bytes and does not ask for equality, so the
        // test does not depend on how the editor writes a file.
        QVERIFY(copyContent(o.f, copy).contains("umowa podpisana"));
    }

    // A file template marked for filling becomes a new copy of the stage
    // with the document's data in it, and nobody is asked.
    void stageFileFromTemplateIsFilled()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // Two rights are needed: one for the stage's files, one for the templates the content is
        // taken from.
        for (const char *right : {"postepowanie_pliki_dokumentu", "ustawienia_szablony_dokumentow"})
            o.f.grant(o.f.userId, QString::fromLatin1(right));
        o.f.signIn(o.f.userId);
        // The text between braces is the marker to be filled. The document is named Umowa, so the
        // stored copy must read "Dotyczy: Umowa.".
        const int fileTemplate = arvena::test::documents::addStoredFile(
            o.f, QStringLiteral("szablony_dokumentow"), 0, QStringLiteral("pismo.txt"), "Dotyczy: {document@name}.");
        o.f.exec(QStringLiteral("update szablony_dokumentow set nazwa = 'Pismo', wypelnij_dokument = 'yes' where id = ?"),
                 {fileTemplate});
        auto form = o.window();
        // Taken just before the work starts, so that a question asked while the template is filled
        // shows up as a difference.
        const int boxes = o.f.answerer.boxes().size();
        answerStageFile(o.f, [&](TPlikiEtapuPostepowaniaNowyForm *file) {
            // The chooser is replaced by one that returns the template's id at once; otherwise
            // another modal window would open and wait for an answer.
            file->setTemplateChooser([&](QWidget *) { return fileTemplate; });
            // Within the lambda a failed check returns only from the lambda. The window then stays
            // open, and answerStageFile ends it with -1.
            QVERIFY(file->WczytajZSzablonuBtn->isEnabled());
            file->WczytajZSzablonuBtnClick();
            file->OkButton->click();
        });
        form->AddFileBtnClick();
        QCOMPARE(o.f.answerer.boxes().size(), boxes);
        const int copy = o.f.count(QStringLiteral("select max(id) from postepowania_etapy_pliki where "
                                                  "postepowanie_etap_id = ?"),
                                   {form->CurrentStage.StageId});
        // The copy takes the template's name, "Pismo", and not its file name pismo.txt.
        QCOMPARE(o.f.value(QStringLiteral("select nazwa from postepowania_etapy_pliki where id = ?"), {copy}).toString(),
                 QStringLiteral("Pismo"));
        QCOMPARE(copyContent(o.f, copy), QByteArray("Dotyczy: Umowa."));
    }

    // OK asks for the required additional fields of the document's type
    // first: an empty one is refused with its message on the data page and
    // nothing is saved or done; a filled one is saved with the row.
    void requiredFields_data()
    {
        // The two questions are crossed, an empty or a filled field with passing on or only
        // saving, as the field is required in both uses of OK.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("wantsAction");
        QTest::addColumn<QString>("history");
        QTest::newRow("empty, passing on") << "" << true << "1:szef:yes 2:anna:-";
        QTest::newRow("empty, only saving") << "" << false << "1:szef:yes 2:anna:-";
        QTest::newRow("filled, passing on") << "U/7" << true << "1:szef:yes 2:anna:yes 2:bob:-";
        QTest::newRow("filled, only saving") << "U/7" << false << "1:szef:yes 2:anna:-";
    }
    void requiredFields()
    {
        QFETCH(QString, value);
        QFETCH(bool, wantsAction);
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        const int type = arvena::test::documents::addType(o.f, QStringLiteral("Umowa"));
        arvena::test::documents::addTypeField(o.f, type, QStringLiteral("numer_umowy"), QStringLiteral("numer"));
        // The message names the field by its description, "Numer umowy", and not by its column or
        // its short name "numer".
        o.f.exec(QStringLiteral("update app_fields set field_required = 'yes', description = 'Numer umowy' where "
                                "field_name = 'numer_umowy'"));
        o.f.exec(QStringLiteral("update dokumenty set typ_dokumentu_id = ? where id = ?"), {type, o.document});
        o.f.grant(o.f.userId, QStringLiteral("dokument_dane_uzupelniajace"));
        o.f.signIn(o.f.userId);
        auto form = o.window();
        QVERIFY(form->AdditionalFields());
        QTabWidget *pages = form->CommentsAndDataPageControl;
        // The page with the additional data is there only if the type has fields and the user may
        // see them, so both are set up before the window opens.
        QVERIFY(pages->isTabVisible(pages->indexOf(form->DaneUzupelniajaceTab)));
        // Another page is brought to the front first. Without this the later check that the
        // refusal turned to the data page could pass by itself.
        pages->setCurrentWidget(form->KomentarzMemo);
        form->AddFields->SetAddFieldValue(QStringLiteral("numer_umowy"), value);
        if (wantsAction) {
            form->ChceWykonacAkcje->setChecked(true);
            form->Opcje[0]->click();
        }
        const int boxes = o.f.answerer.boxes().size();
        form->OkButtonClick();
        QTEST(o.history(), "history");
        // Both cases fit one comparison: a refused empty value leaves the column null or empty,
        // which coalesce turns into "", and a filled one reads "U/7".
        QCOMPARE(o.f.value(QStringLiteral("select coalesce(numer_umowy, '') from dokumenty where id = ?"),
                           {o.document})
                     .toString(),
                 value);
        if (value.isEmpty()) {
            QCOMPARE(form->result(), 0);
            // Exactly one message: the refusal of the field ends the OK, so no second box about
            // the action follows.
            QCOMPARE(o.f.answerer.boxes().size(), boxes + 1);
            QCOMPARE(o.f.answerer.boxes().last().text, QStringLiteral("Wypełnij pole \"Numer umowy\"."));
            QCOMPARE(pages->currentWidget(), form->DaneUzupelniajaceTab);
            // The refusal must come before the stage is marked as edited. The comparison is with
            // "yes" alone, so a null and a "no" both pass.
            QVERIFY(o.f.value(QStringLiteral("select etap_edytowany from dokumenty where id = ?"), {o.document})
                        .toString()
                    != QLatin1String("yes"));
        } else {
            QCOMPARE(form->result(), int(QDialog::Accepted));
        }
    }

    // A refusal of the script's "OnCheck" is shown and brings the current
    // stage's "Dane uzupełniające" to the front; a question of "OnCheck"
    // declined, or a refusal of "OnAction", leaves the focus where it was.
    void scriptRefusalShowsTheData_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("toData");
        // The generated scripts differ only in the event and the text. A refusal and a question
        // are thus told apart by the text itself, here by the question mark in the second row.
        QTest::newRow("OnCheck refuses") << "OnCheck" << "Uzupełnij numer umowy" << true;
        QTest::newRow("OnCheck asks, No") << "OnCheck" << "Czy na pewno?" << false;
        QTest::newRow("OnAction refuses") << "OnAction" << "Nie teraz" << false;
    }
    void scriptRefusalShowsTheData()
    {
        QFETCH(QString, event);
        QFETCH(QString, answer);
        QFETCH(bool, toData);
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // Both placeholders are filled in one call, so a "%" sequence in the first value could not
        // be taken for the second placeholder.
        auto form = o.windowWithScript(
            QStringLiteral("begin if sysEvent = '%1' then ErrorMessage := '%2'; end.").arg(event, answer));
        // The window finishes showing itself in the event loop, so the test waits for the flag
        // before it moves the focus; otherwise the late part of the showing could move it again.
        QTRY_VERIFY(form->FormShowed);
        QTabWidget *pages = form->CommentsAndDataPageControl;
        form->focusHistoryRow(0); // the opening row: no data pages
        form->ChceWykonacAkcje->setChecked(true);
        form->Opcje[0]->click();
        const QString history = o.history();
        const int boxes = o.f.answerer.boxes().size();
        // Only the question of the second row depends on this answer: with No it stops the action.
        // The same line serves the refusals, which stop it by themselves.
        o.f.answerer.answer(DialogService::No);
        form->OkButtonClick();
        QCOMPARE(form->result(), 0);
        QCOMPARE(o.history(), history);
        QCOMPARE(o.f.answerer.boxes().size(), boxes + 1);
        QCOMPARE(o.f.answerer.boxes().last().text, answer);
        // With two rows in the history a refusal of OnCheck moves the focus from row 0 to row 1,
        // and the other two cases leave it at 0.
        QCOMPARE(form->EtapyView->currentIndex().row(), toData ? form->EtapyModel->rowCount() - 1 : 0);
        // On the opening row the pages may be hidden and still have a current one, so being
        // visible is part of the condition.
        QCOMPARE(pages->isVisible() && pages->currentWidget() == form->DaneUzupelniajaceTab, toData);
    }

    // The script's "DisableWindowControl('dataset_footer')" drops the sums
    // under the data-set pages shown after it; the page on show keeps them.
    void datasetFooterSwitch()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        const int type = arvena::test::documents::addType(o.f, QStringLiteral("Umowa"));
        o.f.exec(QStringLiteral("update dokumenty set typ_dokumentu_id = ? where id = ?"), {type, o.document});
        // A data set needs its own table, a numeric column in it, and that column's description in
        // app_fields before it can be listed. The column's name must be the same in the call and
        // in the description below.
        o.f.exec(QStringLiteral("select dbo.create_dataset_table('raty')"));
        o.f.exec(QStringLiteral("select dbo.add_field('datasets_ext_raty', 'cln_kwota', 'N', 0)"));
        o.f.exec(QStringLiteral("insert into app_fields (nazwa, table_name, field_type, field_name, field_visible, "
                                "sys_deleted) values ('Kwota', 'datasets_ext_raty', 'N', 'cln_kwota', 'yes', 'no')"));
        // Both flags matter: the set has to be linked to documents and also shown in the window of
        // a proceeding.
        const int set = o.f.insert(QStringLiteral("insert into datasets (name, system_name, ordering, sys_user, "
                                                  "link_to_document, show_in_proceeding_window) values ('Raty', "
                                                  "'raty', 1, 0, 'yes', 'yes') returning id"));
        // The set is tied to Anna and to the document's type. With either row missing, the count
        // of one page expected below would rest on nothing.
        o.f.exec(QStringLiteral("insert into users_datasets (user_id, dataset_id) values (?, ?)"), {o.f.userId, set});
        o.f.exec(QStringLiteral("insert into document_types_datasets (document_type_id, dataset_id) values (?, ?)"),
                 {type, set});
        o.f.exec(QStringLiteral("insert into datasets_ext_raty (document_id, cln_kwota, sys_deleted) values (?, 5, "
                                "'no')"),
                 {o.document});
        o.f.signIn(o.f.userId);
        auto form = o.window();
        QTRY_VERIFY(form->FormShowed);
        QCOMPARE(form->Datasets->count(), 1);
        form->CommentsAndDataPageControl->setCurrentWidget(form->ZbioryDanychTab);
        fw::TDatasetForm *shown = form->Datasets->shownRegister();
        QVERIFY(shown);
        // The rows are loaded after the page is shown, so the test waits for the single row before
        // it looks at the sums.
        QTRY_COMPARE(shown->LocalDS->rowCount(), 1);
        // isHidden tells whether the footer itself was hidden, regardless of its parents, and this
        // is the switch the script works on.
        QVERIFY(!shown->Footer->isHidden());

        form->ExternalScriptAction(QStringLiteral("DISABLEWINDOWCONTROL"), QStringLiteral("dataset_footer"), {}, {});
        QVERIFY(!form->_dataset_footer_visible);
        // The command only changes what later pages get: the flag is already off, yet the page in
        // front keeps its footer.
        QVERIFY(!shown->Footer->isHidden());
        // Showing the same page again is enough for the switch to take effect. The register is
        // fetched anew afterwards, as the earlier pointer need not be the one on show.
        form->Datasets->showTab(0);
        shown = form->Datasets->shownRegister();
        QVERIFY(shown);
        QTRY_COMPARE(shown->LocalDS->rowCount(), 1);
        QVERIFY(shown->Footer->isHidden());
    }

    // The type's script hears of rows of the stage's data sets changed in
    // the window's own tabs (not elsewhere), of a copy stored at the stage
    // and of a value the user edited in the additional fields.
    void scriptEventsOfPages()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // Each branch answers one event with a message built from that event's own variables, so
        // the boxes record which events reached the script and with what values. The value branch
        // also asks for sysIsEdited and so keeps silent about values the user did not edit.
        auto form = o.windowWithScript(
            QStringLiteral("begin if sysEvent = 'OnDatasetRecordEdited' then ErrorMessage := sysLastEditedDatasetName "
                           "+ ' ' + IntToStr(sysLastEditedDatasetRecordId); if sysEvent = 'OnLoadFile' then "
                           "ErrorMessage := sysLastEditedFileIdentifier; if (sysEvent = 'OnValueChange') and "
                           "sysIsEdited then ErrorMessage := sysLastEditedRow; end."));
        QTRY_VERIFY(form->FormShowed);
        // The boxes from this index on are the script's answers; whatever was shown while the
        // window opened is left out.
        const int boxes = o.f.answerer.boxes().size();
        // The last argument names the sender. Record 6 comes from the window's own data-set tabs
        // and is reported, record 7 comes from the window itself and must stay unreported.
        o.f.ctx.events.notify(QStringLiteral("datasets_ext_umowy"), 6, fw::RecordChange::Changed, form->Datasets);
        o.f.ctx.events.notify(QStringLiteral("datasets_ext_umowy"), 7, fw::RecordChange::Changed, form.get());
        const int copy = o.f.count(QStringLiteral("select max(id) from postepowania_etapy_pliki where "
                                                  "postepowanie_etap_id = ?"),
                                   {form->CurrentStage.StageId});
        form->FileLoadedEvent(QStringLiteral("umowa.txt"), copy, 0);
        auto *editor = qobject_cast<QLineEdit *>(form->AddFields->fieldBinding(QStringLiteral("numer_umowy"))->widget());
        QVERIFY(editor);
        // setText clears the modified flag and does not emit editingFinished, so both are done by
        // hand, in this order, to stand for a user who typed a value and left the field.
        editor->setText(QStringLiteral("U/7"));
        editor->setModified(true);
        emit editor->editingFinished();
        QStringList said;
        for (qsizetype i = boxes; i < o.f.answerer.boxes().size(); ++i)
            said << o.f.answerer.boxes().at(i).text;
        // Three boxes for four notices. The table datasets_ext_umowy is reported as "umowy", the
        // copy as "P#" and its id, and the field by its name "numer" and not by its column.
        QCOMPARE(said, (QStringList{QStringLiteral("umowy 6"), QStringLiteral("P#%1").arg(copy),
                                    QStringLiteral("numer")}));
        QVERIFY(form->IsAddFieldsEdited);
    }

    // "Wyślij e-mail" opens the mail window about the proceeding: the
    // subject names the document and the sender, the files offered are the
    // current stage's copies, and the mail goes into the queue.
    void mailQueuesTheStageCopies()
    {
        Office o{Handler};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_pliki_dokumentu"));
        // Bob needs an address, since he is the recipient picked in the mail window.
        o.f.exec(QStringLiteral("update uzytkownicy set email = 'bob@example.pl' where id = ?"), {o.bob});
        o.f.signIn(o.f.userId);
        auto form = o.window();
        QVERIFY(form->WyslijEmailBtn->isEnabled());
        QString subject;
        // The mail window is modal, so all the work in it happens in this callback, and the
        // subject is carried out through a variable of the test.
        o.f.answerer.answerWindow([&](QObject *window) {
            auto *mail = qobject_cast<documents::TDokumentyWysylanieMailaForm *>(window);
            if (!mail)
                return int(QDialog::Rejected);
            mail->show();
            // The window fills itself on activation, so its fields are read only after that flag
            // is set; -1 is returned if it never comes.
            if (!QTest::qWaitFor([mail] { return mail->FormActivated; }))
                return -1;
            subject = mail->MessageSubject->text();
            mail->AttachDocumentFilesClick();
            // AddUserClick takes the focused user, so Bob's row has to be found first.
            mail->DBView->locate(o.bob);
            mail->AddUserClick();
            mail->MessageBody->setPlainText(QStringLiteral("Proszę o opinię."));
            mail->SendClick();
            return mail->result();
        });
        form->WyslijEmailBtnClick();
        QCOMPARE(subject, QStringLiteral("Postępowanie nr DOK/1 - wiadomość od użytkownika [anna]"));
        // All mails are joined into one string, so a second one would show as extra text after ";
        // ". The parent id ties the mail to the document.
        QCOMPARE(o.f.value(QStringLiteral("select string_agg(recipient_mail || ' ' || subject || ' ' || parent_id, "
                                          "'; ') from mails"))
                     .toString(),
                 QStringLiteral("bob@example.pl %1 %2").arg(subject).arg(o.document));
        // One attachment, with the content of the stage's copy decoded as text: the file's bytes
        // are stored with the mail.
        QCOMPARE(o.f.value(QStringLiteral("select string_agg(file_name || '=' || convert_from(file_blob, 'UTF8'), "
                                          "'; ') from mails_attachments"))
                     .toString(),
                 QStringLiteral("umowa.txt=umowa"));
        // Writing a mail is no action: the stage stays as it was, the window open.
        QCOMPARE(o.history(), QStringLiteral("1:szef:yes 2:anna:-"));
        QVERIFY(form->isVisible());
    }

    // "Dodaj etap" of a user who may reshape the path and does not handle
    // the stage: a position or a user as the handler of a new last stage.
    void pathStages_data()
    {
        QTest::addColumn<bool>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a position") << true << "Kancelaria";
        QTest::newRow("a user") << false << "Jan bob";
    }
    void pathStages()
    {
        QFETCH(bool, position);
        Office o{Onlooker};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // The position must exist before the window opens, as the menu with both choices is
        // offered only when there are positions.
        const int office = o.f.insert(QStringLiteral("insert into roles (name, icon, parent_id) values ('Kancelaria', "
                                                     "0, 0) returning id"));
        o.f.grant(o.f.userId, QStringLiteral("postepowanie_modyfikacja_szablonu"));
        o.f.signIn(o.f.userId);
        auto form = o.window();
        // Both choosers are replaced, so no selection window opens. The menu item triggered below
        // decides which of them is used.
        form->PickPosition = [&] { return office; };
        form->PickUsers = [&] { return QList<int>{o.bob}; };
        const int stages = form->SzablonModel->rowCount();
        QVERIFY(form->AddEtapBtn->isEnabled());
        form->AddEtapBtnClick(); // positions exist: the menu offers both
        // The menu opens from the event loop, hence the wait; it is closed by hand below, since
        // triggering an item from code does not close it.
        QTRY_VERIFY(form->AddEtapMenu->isVisible());
        (position ? form->RolesItem : form->UsersItem)->trigger();
        form->AddEtapMenu->hide();
        // The new stage is the one with the highest ordering. The ids are turned from null to 0
        // because concat_ws leaves nulls out and would shift the words. A position 5 added by user
        // 3 reads "5 0 4 3 no yes".
        QCOMPARE(o.f.value(QStringLiteral("select concat_ws(' ', coalesce(stanowisko_id, 0), coalesce(uzytkownik_id, "
                                          "0), tryb_dodania, sys_user, akceptacja, etap_aktywny) from "
                                          "postepowania_osoby where dokument_id = ? order by ordering desc, id desc "
                                          "limit 1"),
                           {o.document})
                     .toString(),
                 QStringLiteral("%1 %2 4 %3 no yes").arg(position ? office : 0).arg(position ? 0 : o.bob)
                     .arg(o.f.userId));
        QCOMPARE(form->SzablonModel->rowCount(), stages + 1);
        // With the old number of stages as the row index, this is the row just added.
        const int focused = form->SzablonView->currentIndex().row();
        QCOMPARE(focused, stages);
        // The path has the person in column 0 and the position in column 1, so the column depends
        // on what was added.
        QTEST(form->SzablonModel->index(focused, position ? 1 : 0).data().toString(), "shown");
        // The progress bar counts the stages of the path, so its maximum grows along with the
        // path.
        QCOMPARE(form->PasekPostepu->maximum(), stages + 1);
    }

    // Bulk acceptance passes a planned stage on and closes at the last
    // one, without asking the closing question.
    void bulkAcceptance_data()
    {
        // The status column tells a running proceeding, "run", from a finished one, "fin"; the
        // history alone would not show the closing.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("status");
        QTest::newRow("passes on") << int(Handler) << "1:szef:yes 2:anna:yes 2:bob:-" << "run";
        QTest::newRow("closes") << int(LastStage) << "1:szef:yes 2:anna:yes" << "fin";
        // Bob's request closed his stage with "no" and opened one of kind 4 for Anna. Her
        // acceptance returns the matter to Bob in a new stage of kind 2, so the proceeding goes
        // on.
        QTest::newRow("answers an opinion") << int(AskedAnna) << "1:szef:yes 2:bob:no 4:anna:yes 2:bob:-" << "run";
    }
    void bulkAcceptance()
    {
        QFETCH(int, scenario);
        Office o{Scenario(scenario)};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // A closing question is set on purpose. Otherwise the unchanged number of boxes would
        // prove nothing for the row that closes.
        o.f.exec(QStringLiteral("update ustawienia set pytanie_przed_zamknieciem_postepowania = 'Zamknąć?'"));
        const int boxes = o.f.answerer.boxes().size();
        // A static call with the context and the document's id; no window is opened by the test.
        QVERIFY(TPostepowanieEtapyForm::AcceptInBulk(o.f.ctx, o.document));
        QTEST(o.history(), "history");
        QTEST(o.f.value(QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {o.document})
                  .toString(),
              "status");
        QCOMPARE(o.f.answerer.boxes().size(), boxes);
        // Nobody may be left as the document's editing user afterwards; a null counts as 0.
        QCOMPARE(o.f.count(QStringLiteral("select coalesce(sys_edit_user, 0) from dokumenty where id = ?"),
                           {o.document}),
                 0);
    }

    // The archived view of a cancelled proceeding: every stage, the last one
    // closed with 'no'; a stage a position held shows no name; each row's
    // comment below, the opening row's as the description; read-only.
    void archivedStages()
    {
        Office o{PositionStage};
        QVERIFY2(o.f.database.isValid(), qPrintable(o.f.database.error()));
        // The cancelled state is written straight into the tables. The highest stage id belongs to
        // the position's stage, so that one gets the "no" and the comment.
        o.f.exec(QStringLiteral("update postepowania_etapy set akceptacja = 'no', komentarz = 'Za późno' where id = "
                                "(select max(id) from postepowania_etapy where dokument_id = ?)"),
                 {o.document});
        o.f.exec(QStringLiteral("update postepowania_etapy set komentarz = 'Proszę o podpis' where rodzaj_etapu = 1 "
                                "and dokument_id = ?"),
                 {o.document});
        o.f.exec(QStringLiteral("update dokumenty set postepowanie_status = 'can' where id = ?"), {o.document});
        TArchiwalnePostepowanieEtapyForm form(o.f.ctx, nullptr);
        // Set before SetId, as for the administrator's window above, and still in force at the end
        // of the test.
        form.SetFormEditable(false);
        QVERIFY(form.SetId(o.document, 0, QStringLiteral("dokumenty")));
        form.SetFields();
        form.show();
        // The opening row and the position's stage. Bob's planned stage was never reached, so it
        // has no row here.
        QCOMPARE(form.EtapyModel->rowCount(), 2);
        QCOMPARE(form.EtapyModel->index(0, 1).data().toString(), QStringLiteral("Jan szef"));
        // The stage was closed without anyone taking it over, so there is no user to name. Column
        // 6 is empty for it as well, while it is filled for the opening row.
        QCOMPARE(form.EtapyModel->index(1, 1).data().toString(), QString());
        QCOMPARE(form.EtapyModel->index(1, 6).data().toString(), QString());
        QVERIFY(!form.EtapyModel->index(0, 6).data().toString().isEmpty());
        QCOMPARE(form.KomentarzLabel->text(), QStringLiteral("Opis wstępny postępowania"));
        QCOMPARE(form.KomentarzMemo->toPlainText(), QStringLiteral("Proszę o podpis"));
        // Moving the current row is what changes the comment and its label below; no other call is
        // needed.
        form.EtapyView->setCurrentIndex(form.EtapyModel->index(1, 0));
        QCOMPARE(form.KomentarzLabel->text(), QStringLiteral("Komentarz"));
        QCOMPARE(form.KomentarzMemo->toPlainText(), QStringLiteral("Za późno"));
        QVERIFY(form.KomentarzMemo->isReadOnly());
        QVERIFY(!form.FormEditable());
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc file is included because
// the Q_OBJECT class is defined in this source file and has no header.
QTEST_MAIN(TestStageWindow)
#include "tst_stagewindow.moc"
