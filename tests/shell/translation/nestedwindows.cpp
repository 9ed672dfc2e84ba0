/*
 * Fills a test database with one linked set of office rows and drives the client through its own
 * buttons to the windows that open only from inside others. The ids returned by furnishOffice tell
 * the openers in nestedWindows which row to open at each level. Each step first queues a callback
 * on the fixture's answerer and then presses the control, because the callback has to be waiting
 * when the window appears. Callbacks nest, one per window, until the innermost receives the window
 * under test. There untranslatedTexts can collect the visible texts that hold a Polish letter or a
 * missing-text mark.
 */
#include "tests/shell/translation/nestedwindows.h"

#include "framework/widgets/registerview.h"
#include "framework/windows/formlistingform.h"
#include "proceedings/core/proceedingstart.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedfiles.h"
#include "storage/memorystream.h"
#include "tests/documents/datasheetfixture.h"
#include "tests/shell/app/clientfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlError>
#include <QTabBar>
#include <QTest>

namespace arvena::test {

namespace {

// Runs one insert and returns the id it yields, so `sql` has to end in "returning id". Values bind
// to the question marks in list order. A failure is only logged and gives 0, and the caller
// carries on with that 0 as its id.
int insertId(ClientFixture &f, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(f.db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    // A successful exec leaves the query before the first row, so next() is needed to reach the
    // returned id.
    if (!q.exec() || !q.next()) {
        qWarning() << sql << q.lastError().text();
        return 0;
    }
    return q.value(0).toInt();
}

// Stores a small text file for the row `owner`; `table` is the letter that says what kind of row
// that is. furnishOffice passes D for a document, C for a contractor and S for a proceeding
// template.
int storeFile(ClientFixture &f, int userId, QChar table, int owner, const QString &fileName)
{
    StoredFiles files(f.db(), KeyProfiles(TMemIniFile()), userId);
    TMemoryStream content(QByteArray("Meeting notes"));
    return files.InternalAddFileFromStream(&content, fileName, QStringLiteral("Notes"), table, owner);
}

} // namespace

// Rows go in from owner to owned, since each later insert binds ids returned by earlier ones: the
// type before its documents, the template before its file and stage. The user must already exist,
// as `userId` is written into several rows.
Office furnishOffice(ClientFixture &f, int userId)
{
    // Names of types and contractors start without a letter: registers offer
    // them (and their first letters) in filter menus and tabs, as data.
    Office o;
    o.documentType = insertId(f, QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_user) values "
                                                "('2024', 1, 0) returning id"));
    o.document = insertId(f,
                          QStringLiteral("insert into dokumenty (nazwa, typ_dokumentu_id, uzytkownik_odpowiedzialny_id, "
                                         "prawo_do_edycji, data_dodania, sys_user) values ('Lease', ?, ?, 1, "
                                         "localtimestamp, 0) returning id"),
                          {o.documentType, userId});
    o.documentFile = storeFile(f, userId, u'D', o.document, QStringLiteral("notes.txt"));
    o.contractor = insertId(f, QStringLiteral("insert into kontrahenci (nazwa, numer, odbiorca, sys_user) values "
                                              "('3 Acme', 'K/1', 'yes', 0) returning id"));
    o.contractorFile = storeFile(f, userId, u'C', o.contractor, QStringLiteral("offer.txt"));
    o.proceedingTemplate =
        insertId(f, QStringLiteral("insert into szablony_postepowan (nazwa) values ('Leave') returning id"));
    o.templateFile = storeFile(f, userId, u'S', o.proceedingTemplate, QStringLiteral("form.txt"));
    o.templateStage = insertId(f, QStringLiteral("insert into szablony_postepowan_osoby (szablon_id, "
                                                 "uczestnik_postepowania_id) values (?, ?) returning id"),
                               {o.proceedingTemplate, userId});
    o.datasheet = addDatasheet(f.db(), QStringLiteral("prices"));
    // A proceeding lives in the same table as the plain document above, set apart here by its
    // status and registration number. That is why both can be opened from the one document
    // register.
    o.proceeding = insertId(f,
                            QStringLiteral("insert into dokumenty (nazwa, typ_dokumentu_id, postepowanie_status, "
                                           "nr_rejestracyjny, data_dodania, sys_user) values ('Request', ?, 'new', "
                                           "'DOK/1', localtimestamp, ?) returning id"),
                            {o.documentType, userId});
    // The path and the participant are set up first, and only then is the proceeding started. The
    // user is its sole added participant.
    proceedings::PrepareInitialPath(o.proceeding, userId, f.db());
    proceedings::AddParticipants(o.proceeding, {userId}, f.db());
    proceedings::StartProceeding(o.proceeding, QDate::currentDate(), {}, f.db());
    return o;
}

// Presses the main window's button, then looks the docked form up by `key`. Returns null when
// there is no such register or it does not become active in time; edit() accepts that null and
// logs it.
fw::TFormListingForm *NestedRun::module(const QString &button, const QString &key)
{
    press(&m_m, button);
    auto *list = qobject_cast<fw::TFormListingForm *>(m_m.MainWindows.FindForm(key));
    // The wait keeps the event loop turning, so an activation that arrives through events can
    // still happen. The null test comes first because the lambda dereferences `list`.
    if (!list || !QTest::qWaitFor([list] { return list->FormActivated; }))
        return nullptr;
    list->LocalQueryRefresh();
    return list;
}

// Call this before the action that opens the window: a modal window blocks inside that action,
// leaving no later chance to register. `inside` may call it again to prepare for a window one
// level deeper.
void NestedRun::whenOpened(Look inside)
{
    // The answerer keeps this lambda after the function returns, so `inside` is moved into it
    // rather than referenced.
    m_f.answerer.answerWindow([inside = std::move(inside)](QObject *window) {
        auto *w = qobject_cast<QWidget *>(window);
        w->show();
        // Lets pending show and layout events be handled before `inside` examines the window.
        QCoreApplication::processEvents();
        inside(w);
        return 0;
    });
}

// A button wins over an action of the same name. A null window is ignored silently, while an
// unknown name is logged.
void NestedRun::press(QWidget *window, const QString &name)
{
    if (!window)
        return;
    if (auto *button = window->findChild<QAbstractButton *>(name)) {
        // A window may enable it once its content is read.
        if (!QTest::qWaitFor([button] { return button->isEnabled(); }, 3000))
            qWarning() << name << "stays disabled";
        // Qt ignores click() on a disabled button, so after the warning above the expected window
        // will not open. When the click opens a modal window, it returns only once that window has
        // closed.
        button->click();
    }
    else if (auto *action = window->findChild<QAction *>(name))
        action->trigger();
    else
        qWarning() << "no control" << name << "in" << window->objectName();
}

// Makes row `id` current, then opens it through the register's own edit handler.
void NestedRun::edit(fw::TFormListingForm *list, int id, Look inside)
{
    if (!list || !list->DBView->locate(id)) {
        qWarning() << "row" << id << "not found in" << (list ? list->objectName() : QStringLiteral("no register"));
        return;
    }
    // Queued only after the row is found; otherwise the callback would stay behind and catch some
    // later window.
    whenOpened(std::move(inside));
    list->EditButtonClick();
}

// Handles two windows in turn. The first callback receives the register's window, and from within
// it edit() queues a second one for the record window. If the first window is no register, edit()
// gets null and logs it.
void NestedRun::editInCommand(const QString &button, int id, Look inside)
{
    whenOpened([this, id, inside = std::move(inside)](QWidget *window) {
        auto *list = qobject_cast<fw::TFormListingForm *>(window);
        if (list)
            list->LocalQueryRefresh();
        edit(list, id, inside);
    });
    press(&m_m, button);
}

// The match is by meta-object name, so `className` needs its full namespace, and derived classes
// match too. The first match is refreshed, so that its rows are read before edit() searches them.
fw::TFormListingForm *NestedRun::nestedList(QWidget *window, const char *className)
{
    for (auto *list : window->findChildren<fw::TFormListingForm *>())
        if (list->inherits(className)) {
            list->LocalQueryRefresh();
            return list;
        }
    qWarning() << "no" << className << "in" << window->objectName();
    return nullptr;
}

// Built once on first use. The order is stable, which lets a test refer to an entry by its index.
const QList<NestedWindow> &nestedWindows()
{
    using Look = NestedRun::Look;
    using Opener = std::function<void(NestedRun &, const Look &)>;
    // The window that button (or menu item) `name` of the window `parent` opens.
    static const auto pressing = [](Opener parent, const QString &name) -> Opener {
        // Chains one more window onto `parent`. With documentFile and "EdytujBtn", the parent
        // opens the register, the document and its file; the callback then queues `look` and
        // presses the button in the file's window. So `look` sees the text editor and not the
        // windows on the way. `parent`, `name` and `look` are copied because the opener outlives
        // this call.
        return [parent, name](NestedRun &run, const Look &look) {
            parent(run, [&run, name, look](QWidget *window) {
                run.whenOpened(look);
                run.press(window, name);
            });
        };
    };
    // The document, opened from the register.
    static const auto inDocument = [](NestedRun &run, int id, const Look &inside) {
        run.edit(run.module(QStringLiteral("DokumentyBtn"), QStringLiteral("moduly_dokumenty")), id, inside);
    };
    // Goes three levels down: the document register, the document's window, and the file's row in
    // the register nested there.
    static const Opener documentFile = [](NestedRun &run, const Look &inside) {
        inDocument(run, run.office().document, [&run, inside](QWidget *document) {
            run.edit(run.nestedList(document, "arvena::documents::TPlikiDokumentuForm"), run.office().documentFile,
                     inside);
        });
    };
    static const Opener documentMail = [](NestedRun &run, const Look &inside) {
        fw::TFormListingForm *list = run.module(QStringLiteral("DokumentyBtn"), QStringLiteral("moduly_dokumenty"));
        // The mail item is triggered on the register itself, so the document only has to be the
        // current row and is not opened. If the row is not found, `look` does not run.
        if (list && list->DBView->locate(run.office().document)) {
            run.whenOpened(inside);
            run.press(list, QStringLiteral("SendMailItem"));
        }
    };
    static const Opener stage = [](NestedRun &run, const Look &inside) {
        inDocument(run, run.office().proceeding, inside);
    };
    static const QList<NestedWindow> windows{
        {QStringLiteral("document file"), documentFile},
        {QStringLiteral("text editor of a document file"), pressing(documentFile, QStringLiteral("EdytujBtn"))},
        {QStringLiteral("contractor file"),
         [](NestedRun &run, const Look &look) {
             run.edit(run.module(QStringLiteral("KontrahenciBtn"), QStringLiteral("moduly_kontrahenci")),
                      run.office().contractor, [&run, look](QWidget *contractor) {
                          run.edit(run.nestedList(contractor, "arvena::documents::TPlikiKontrahentaForm"),
                                   run.office().contractorFile, look);
                      });
         }},
        {QStringLiteral("proceeding template file"),
         [](NestedRun &run, const Look &look) {
             run.editInCommand(QStringLiteral("SzablonyPostepowanBtn"), run.office().proceedingTemplate,
                               [&run, look](QWidget *proceedingTemplate) {
                                   run.edit(run.nestedList(proceedingTemplate, "arvena::documents::TPlikiSzablonuForm"),
                                            run.office().templateFile, look);
                               });
         }},
        {QStringLiteral("stage of a template's path"),
         [](NestedRun &run, const Look &look) {
             run.editInCommand(QStringLiteral("SzablonyPostepowanBtn"), run.office().proceedingTemplate,
                               [&run, look](QWidget *proceedingTemplate) {
                                   auto *stages = proceedingTemplate->findChild<QAbstractItemView *>("UsersView");
                                   // Selects the first stage before the edit button is pressed;
                                   // furnishOffice gave this template one.
                                   stages->setCurrentIndex(stages->model()->index(0, 0));
                                   run.whenOpened(look);
                                   run.press(proceedingTemplate, QStringLiteral("EditStageButton"));
                               });
         }},
        {QStringLiteral("spreadsheet editor of a datasheet"),
         [](NestedRun &run, const Look &look) {
             run.editInCommand(QStringLiteral("DatasheetsBtn"), run.office().datasheet, [&run, look](QWidget *sheet) {
                 run.whenOpened(look);
                 run.press(sheet, QStringLiteral("EditSheetButton"));
             });
         }},
        {QStringLiteral("header of a document type"),
         [](NestedRun &run, const Look &look) {
             run.editInCommand(QStringLiteral("TypyDokumentowBtn"), run.office().documentType,
                               [&run, look](QWidget *type) {
                                   run.whenOpened(look);
                                   run.press(type, QStringLiteral("AddHeaderBtn"));
                               });
         }},
        {QStringLiteral("mail about a document"), documentMail},
        {QStringLiteral("contractor picker of the mail window"),
         pressing(documentMail, QStringLiteral("PickContractorsButton"))},
        {QStringLiteral("stage window"), stage},
        {QStringLiteral("stage file"), pressing(stage, QStringLiteral("AddFileBtn"))},
        {QStringLiteral("tasks of a proceeding"), pressing(stage, QStringLiteral("ZadaniaBtn"))},
        {QStringLiteral("mail about a proceeding"), pressing(stage, QStringLiteral("WyslijEmailBtn"))},
        {QStringLiteral("document of a proceeding"), pressing(stage, QStringLiteral("MetryczkaBtn"))},
    };
    return windows;
}

namespace {

// Judges by characters alone: one Polish letter or an opening guillemet, the missing-text mark, is
// enough. "Usuń" matches, while a Polish word spelled in plain Latin letters does not.
bool untranslated(const QString &text)
{
    static const QRegularExpression polish(QStringLiteral("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ\u00AB]"));
    return text.contains(polish);
}

} // namespace

QStringList untranslatedTexts(QWidget *window)
{
    QStringList out;
    const auto check = [&out](const QObject *o, const QString &text) {
        if (untranslated(text))
            out << QStringLiteral("%1 %2: %3")
                       .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(), text);
    };
    check(window, window->windowTitle());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Visibility is taken relative to `window`, so the result does not depend on the window
        // itself being on screen. Widgets hidden inside it, such as pages of a stack that are not
        // current, are skipped.
        if (!w->isVisibleTo(window))
            continue;
        check(w, w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            check(w, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            check(w, button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            check(w, box->title());
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            check(w, edit->placeholderText());
        else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            // A tab that carries data stands for a value from the database, such as a first
            // letter, and its text is not an interface text.
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i) && !tabs->tabData(i).isValid())
                    check(w, tabs->tabText(i));
        } else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model()) {
            // Sections are addressed by logical index, which both the hidden test and the model
            // expect, so columns moved by the user do not matter.
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    check(w, header->model()->headerData(i, header->orientation()).toString());
        }
        // Reaches actions attached to a widget even when their owner lies outside the window; the
        // loop below finds those owned within it.
        for (QAction *action : w->actions())
            check(action, action->text());
    }
    // The items of the menus the window's buttons and grids open.
    for (QAction *action : window->findChildren<QAction *>())
        if (action->isVisible())
            check(action, action->text());
    // An action can be met both through a widget and as a child of the window, and would then be
    // listed twice.
    out.removeDuplicates();
    return out;
}

} // namespace arvena::test
