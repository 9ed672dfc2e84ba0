// The document window worker of "arvena-bench document": the real document
// window, without a screen, on a document with 20 categories and a type of
// 60 additional fields. Timed from the call that creates the window until it
// is shown and activated, and the save of one changed field until the window
// is closed; beside each, the statements the window runs on the way, run bare
// through the database layer in this process. Each the best of five runs.
// Then a document of the same type with 30 stored files and 10 contractors,
// opened until shown with its file list, contractors and the preview of its
// first file painted: once with the preview's cache empty, then the best of
// five with the cache filled.
#include "bench/workerstart.h"
#include "documents/core/documentcategories.h"
#include "documents/core/documentgroups.h"
#include "documents/core/documentrules.h"
#include "documents/core/registrationnumbers.h"
#include "documents/core/typefields.h"
#include "documents/core/previewcache.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/documentpreview.h"
#include "documents/windows/documentpreviewpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/plikidokumentupage.h"
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "platform/db/connection.h"
#include "platform/office/richdocument.h"
#include "platform/office/textpdf.h"
#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

using namespace arvena;

namespace {

// The first report row names 20 categories and 60 fields in fixed text, so a change to either
// number needs the same change there.
constexpr int Categories = 20;
constexpr int Fields = 60;
// The plain window runs this many times. The window with files opens once more than this, because
// its first opening fills the preview's cache.
constexpr int Runs = 5;
// Also the number of tabs the exit code expects. File names carry two digits, so up to 99 files
// still sort by name in the order of their numbers.
constexpr int FileCount = 30;
constexpr int ContractorCount = 10;

// The ids of the rows prepare() inserts. Both the window and the bare statements take them from
// here, so that both sides work on the same document.
struct Setup {
    int user = 0;
    int type = 0;
    int document = 0;
};

// Steps through every row and drops it, so that fetching the result is part of the time. A
// statement that returns no rows leaves the loop at once.
void run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    while (q.next()) {
    }
}

// Inserts in the order the ids are needed: the user and the type first, then the fields linked to
// the type, then the document that refers to both, and last its categories.
Setup prepare(const QSqlDatabase &db)
{
    Setup s;
    QSqlQuery q = db::execute(db, QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, "
                                                 "sys_user) values ('anna', 'Anna Nowak', 'yes', 0) returning id"));
    // "returning id" makes the insert answer with one row, and the query stands before that row
    // until next() is called. The same holds for the inserts below.
    q.next();
    s.user = q.value(0).toInt();
    q = db::execute(db, QStringLiteral("insert into typy_dokumentow (nazwa, alias_daty_dokumentu, ordering, sys_user) "
                                       "values ('Umowa', 'Data zawarcia', 1, 0) returning id"));
    q.next();
    s.type = q.value(0).toInt();
    // Each field takes three steps: the column in dokumenty, its description in app_fields, and
    // the link to the type. For i = 7 that is the column pole_7, the label "Pole 7" and position 7
    // in both orderings.
    for (int i = 1; i <= Fields; ++i) {
        const QString name = QStringLiteral("pole_%1").arg(i);
        // The column has to exist before the update of pole_1 below and before bareOpen() selects
        // all the pole_ columns by name.
        run(db, QStringLiteral("select dbo.add_field('dokumenty', ?, 'T', 50)"), {name});
        q = db::execute(db,
                        QStringLiteral("insert into app_fields (table_name, field_name, field_type, field_size, "
                                       "description, nazwa_systemowa, ordering, sys_user) values ('dokumenty', ?, "
                                       "'T', 50, ?, ?, ?, 0) returning id"),
                        {name, QStringLiteral("Pole %1").arg(i), name, i});
        q.next();
        run(db,
            QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) "
                           "values (?, ?, ?)"),
            {s.type, q.value(0), i});
    }
    q = db::execute(db, QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, typ_dokumentu_id, "
                                       "uzytkownik_odpowiedzialny_id, prawo_do_edycji, sys_user) values "
                                       "('Umowa najmu', '1/2026', ?, ?, 1, 0) returning id"),
                    {s.type, s.user});
    q.next();
    s.document = q.value(0).toInt();
    // Fills one of the 60 fields. The others keep what the insert left in them, but their columns
    // are still read at each opening.
    run(db, QStringLiteral("update dokumenty set pole_1 = 'wartość' where id = ?"), {s.document});
    QList<int> categories;
    for (int i = 1; i <= Categories; ++i) {
        q = db::execute(db,
                        QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                       "values (?, 0, ?, 0) returning id"),
                        {QStringLiteral("Kategoria %1").arg(i), i});
        q.next();
        categories << q.value(0).toInt();
    }
    // The links are made through the application's own class in one call, after all the categories
    // have their ids.
    documents::DocumentCategories(db, s.user).add(s.document, categories);
    return s;
}

// Milliseconds with their fraction, from nanoseconds: 2,500,000 ns give 2.5. The step runs to its
// end inside the call, so lambdas may capture the caller's locals by reference, and any waiting
// they do counts as time.
double timed(const std::function<void()> &step)
{
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

// The related lists of the change history, as one statement.
QString relatedLists()
{
    // Six columns in one row: names and then ids for the categories and for the contractors, then
    // file names and file ids with versions. The id is bound once, in the derived table D, and all
    // six subqueries read it from there. string_agg over no rows gives null, which coalesce turns
    // into an empty text. A file with id 12 and no version appears as "12;0". Files marked deleted
    // are left out, and each list has a fixed order.
    return QStringLiteral(
        "select coalesce((select string_agg(K.nazwa, E'\\n' order by K.nazwa) from dokumenty_kategorie DK join "
        "kategorie_dokumentow K on K.id = DK.kategoria_id where DK.dokument_id = D.id), ''), coalesce((select "
        "string_agg(kategoria_id::text, E'\\n' order by kategoria_id) from dokumenty_kategorie where dokument_id = "
        "D.id), ''), coalesce((select string_agg(K.nazwa, E'\\n' order by K.nazwa) from dokumenty_kontrahenci DK "
        "join kontrahenci K on K.id = DK.kontrahent_id where DK.dokument_id = D.id), ''), coalesce((select "
        "string_agg(kontrahent_id::text, E'\\n' order by kontrahent_id) from dokumenty_kontrahenci where "
        "dokument_id = D.id), ''), coalesce((select string_agg(nazwa_pliku, E'\\n' order by nazwa_pliku) from "
        "pliki where dokument_id = D.id and sys_deleted = 'no'), ''), coalesce((select string_agg(id || ';' || "
        "coalesce(wersja, 0), E'\\n' order by id) from pliki where dokument_id = D.id and sys_deleted = 'no'), '') "
        "from (select ?::integer as id) D");
}

// Shared by bareOpen(), which runs it once, and bareSave(), which runs it inside the transaction
// and again after it.
const QString kStatus = QStringLiteral("select coalesce(postepowanie_status, '') from dokumenty where id = ?");

// What opening the window runs, statement for statement (as a trace of the
// window's connection lists them): the lookups, the row, its edit lock and
// the row again, the type's fields and their values, the pages' lists, the
// user's setting, and the history's snapshot.
void bareOpen(const QSqlDatabase &db, const Setup &s)
{
    // The three lookup lists come first; they depend on no document.
    run(db, QStringLiteral("select id, nazwa from typy_dokumentow where sys_deleted = 'no' order by ordering, id"));
    run(db, QStringLiteral("select id, imie_nazwisko from uzytkownicy where aktywny = 'yes' and sys_deleted = 'no' "
                           "order by imie_nazwisko, id"));
    run(db, QStringLiteral("select id, nazwa from poziomy where sys_deleted = 'no' order by ordering, id"));
    run(db, QStringLiteral("select * from dokumenty where id = ? and sys_deleted = ?"), {s.document, "no"});
    // The edit lock is taken in one transaction: try the advisory lock, read who is editing, write
    // this user as the editor, commit. The advisory lock belongs to the database session and not
    // to the transaction, so it outlives the commit and stays until bareSave() releases it.
    run(db, QStringLiteral("begin isolation level read committed"));
    // The text is hashed to the 64-bit key the lock function takes. bareSave() has to hash the
    // same text with the same seed 0, or it would release a different key.
    run(db, QStringLiteral("select pg_try_advisory_lock(hashtextextended(?, 0))"), {QStringLiteral("bench")});
    run(db, QStringLiteral("select coalesce(sys_edit_user, 0) from dokumenty where id = ? and sys_deleted = ?"),
        {s.document, "no"});
    run(db, QStringLiteral("update dokumenty set sys_edit_user = ? where id = ? and sys_deleted = ? returning id"),
        {s.user, s.document, "no"});
    run(db, QStringLiteral("commit"));
    // Going through to_jsonb reads both columns by name as text. A key that is not in the row
    // gives null instead of an error, and coalesce then makes sys_edit 0.
    run(db, QStringLiteral("select to_jsonb(t) ->> 'sys_date', coalesce((to_jsonb(t) ->> 'sys_edit')::integer, 0) "
                           "from dokumenty t where id = ?"),
        {s.document});
    run(db, QStringLiteral("select * from dokumenty where id = ? and sys_deleted = ?"), {s.document, "no"});
    // The edit right, the group buttons, the type's defaults and the responsible person's access.
    documents::readEditRightCase(db, s.document, {});
    // These checks are called through the document classes instead of being copied as SQL, so
    // their statements stay the ones those classes run. The answers are dropped; the time is what
    // counts.
    documents::DocumentGroups(db).groupOf(s.document);
    documents::DocumentChecks(db).editRightDefaults(s.type, false);
    documents::DocumentChecks(db).responsibleAccessRefusal(s.document, s.type, s.user);
    // The query text comes from the documents code too, so a change to the field list there is
    // measured here without an edit.
    run(db, documents::documentTypeFieldsQuery(s.type));
    QStringList columns;
    // Builds the same names prepare() gave the columns, pole_1 to pole_60, and reads them all in
    // one statement for the one document.
    for (int i = 1; i <= Fields; ++i)
        columns << QStringLiteral("pole_%1").arg(i);
    run(db, QStringLiteral("select id, %1 from dokumenty where id = ?").arg(columns.join(", ")), {s.document});
    run(db, QStringLiteral("select alias_daty_dokumentu, data_dokumentu_wymagana from typy_dokumentow where id = ?"),
        {s.type});
    run(db, QStringLiteral("select wartosc from uzytkownicy_ustawienia where uzytkownik_id = ? and parametr = ?"),
        {s.user, QStringLiteral("document_addfields")});
    // The datasets of this user that are also attached to the document's type. The exists test
    // keeps a dataset from appearing once more for each matching row of the type table.
    run(db, QStringLiteral("select D.name, D.system_name from datasets D join users_datasets UD on UD.dataset_id = "
                           "D.id and UD.user_id = ? where D.sys_deleted = 'no' and exists (select 1 from "
                           "document_types_datasets T where T.dataset_id = D.id and T.document_type_id = ?)"),
        {s.user, s.type});
    run(db, documents::DocumentCategories::listQuery(), {s.document});
    run(db, kStatus, {s.document});
    run(db, relatedLists(), {s.document});
}

// What saving runs: OK's checks, the history's comparison and its record,
// the row's update in one transaction, the lock's release and the history's
// lists at closing.
void bareSave(const QSqlDatabase &db, const Setup &s)
{
    // Has to follow bareOpen() on the same connection: the end of this function gives back the
    // edit lock taken there.
    run(db, QStringLiteral("select count(*) from dokumenty_kategorie where dokument_id = ? and sys_deleted = 'no'"),
        {s.document});
    run(db, QStringLiteral("select coalesce(T.dokument_wymagane_dodanie_kontrahenta, 'no') = 'yes' from "
                           "typy_dokumentow T where T.id = ?"),
        {s.type});
    // The history record, the annex numbers and the row itself are written between this begin and
    // the commit below, so they take effect together.
    run(db, QStringLiteral("begin isolation level read committed"));
    run(db, kStatus, {s.document});
    run(db, QStringLiteral("select D.nazwa, D.nr_rejestracyjny, P.nazwa, T.nazwa, U.imie_nazwisko from dokumenty D "
                           "left join poziomy P on P.id = D.minimalny_poziom_id left join typy_dokumentow T on "
                           "T.id = D.typ_dokumentu_id left join uzytkownicy U on U.id = "
                           "D.uzytkownik_odpowiedzialny_id where D.id = ?"),
        {s.document});
    // The texts are fixed samples. Each run adds one more row to data_changes, and nothing here
    // removes them.
    run(db, QStringLiteral("insert into data_changes (user_id, change_date, change_type, table_name, record_id, "
                           "record_description, column_description, old_value, new_value) values "
                           "(?, localtimestamp, 'M', 'dokumenty', ?, 'Umowa', 'Nazwa', 'a', 'b')"),
        {s.user, s.document});
    // Runs the application's own renumbering inside the open transaction, with the number
    // prepare() gave the document.
    documents::RegistrationNumbers(db, s.user).renumberAnnexes(s.document, QStringLiteral("1/2026"));
    run(db, QStringLiteral("update dokumenty set nazwa = ?, sys_edit = ?, sys_date = localtimestamp where id = ?"),
        {QStringLiteral("Umowa najmu 2"), s.user, s.document});
    run(db, QStringLiteral("commit"));
    // Clears the editor only while it is still this user, so a lock mark held by someone else
    // would stay untouched.
    run(db, QStringLiteral("update dokumenty set sys_edit_user = 0, sys_date = localtimestamp where id = ? and "
                           "sys_edit_user = ?"),
        {s.document, s.user});
    // An advisory lock can be released only by the session that holds it, which is why opening and
    // saving share one connection. PostgreSQL counts repeated locks of one key, so each bareOpen()
    // needs its own unlock here.
    run(db, QStringLiteral("select pg_advisory_unlock(hashtextextended(?, 0))"), {QStringLiteral("bench")});
    run(db, kStatus, {s.document});
    run(db, relatedLists(), {s.document});
}

// A text of some pages as the PDF the office layer writes.
QByteArray letterPdf(int paragraphs)
{
    // One line for each paragraph, loaded as UTF-8 plain text. The caller asks for 120, and the
    // exit code later requires a preview of more than one page, so the number cannot shrink to
    // what fits on a single page.
    office::RichDocument letter;
    QString text;
    for (int i = 1; i <= paragraphs; ++i)
        text += QStringLiteral("Akapit %1 umowy najmu lokalu użytkowego przy ulicy Długiej w Łodzi.\n").arg(i);
    letter.load(text.toUtf8(), office::TextFormat::Txt);
    return office::textDocumentPdf(letter);
}

QByteArray picture(int i)
{
    QImage image(800, 600, QImage::Format_RGB32);
    // A plain colour that changes with the file number: 2 gives hue 24 and 29 gives hue 348. The
    // remainder keeps the hue below 360, the end of its range.
    image.fill(QColor::fromHsv(i * 12 % 360, 120, 220));
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded picture is there without a file on
    // disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document of the type with stored files (PDFs, pictures, texts; the
// first by name a PDF of a few pages) and linked contractors.
int prepareWithFiles(const QSqlDatabase &db, const Setup &s)
{
    // Takes the type and the user of prepare(), so this window also lays out the 60 additional
    // fields.
    QSqlQuery q = db::execute(db, QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, typ_dokumentu_id, "
                                                 "uzytkownik_odpowiedzialny_id, prawo_do_edycji, sys_user) values "
                                                 "('Umowa z plikami', '2/2026', ?, ?, 1, 0) returning id"),
                              {s.type, s.user});
    q.next();
    const int document = q.value(0).toInt();
    // The key settings come from an empty in-memory ini, and openWithPreview() builds the same for
    // reading, so both sides of the file store work from equal settings.
    StoredFiles files(db, KeyProfiles(TMemIniFile()), s.user);
    for (int i = 1; i <= FileCount; ++i) {
        QByteArray content;
        QString name;
        // The remainder spreads the 30 files evenly: 1, 4, ... 28 are PDFs, 2, 5, ... 29 pictures
        // and 3, 6, ... 30 texts, ten of each. File 1 is a PDF, so plik01.pdf comes first by name
        // and is the one previewed.
        switch (i % 3) {
        case 1:
            content = letterPdf(120);
            name = QStringLiteral("plik%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
            break;
        case 2:
            content = picture(i);
            name = QStringLiteral("plik%1.png").arg(i, 2, 10, QLatin1Char('0'));
            break;
        default:
            content = QStringLiteral("Notatka %1 do umowy.\n").arg(i).repeated(200).toUtf8();
            name = QStringLiteral("plik%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        }
        // The stream is made anew for each file, so each one is read from its own start.
        TMemoryStream stream(content);
        files.InternalAddFileFromStream(&stream, name, QStringLiteral("Plik %1").arg(i, 2, 10, QLatin1Char('0')),
                                        u'D', document);
    }
    for (int i = 1; i <= ContractorCount; ++i) {
        q = db::execute(db,
                        QStringLiteral("insert into kontrahenci (nazwa, numer, odbiorca, email, sys_user) values (?, "
                                       "?, 'yes', ?, 0) returning id"),
                        {QStringLiteral("Kontrahent %1 sp. z o.o.").arg(i), QStringLiteral("K/%1").arg(i),
                         QStringLiteral("biuro%1@example.pl").arg(i)});
        q.next();
        // The contractor's id is still in the query's current row, so this link has to be made
        // before the next insert replaces q.
        run(db, QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)"),
            {document, q.value(0)});
    }
    return document;
}

// A time of -1 means not measured yet. The tab and page counts are overwritten on each run, so the
// ones reported are those of the last opening.
struct PreviewTimes {
    double cold = -1; // the preview's cache empty
    double warm = -1; // best of the runs with the cache filled
    int tabs = 0;
    int pages = 0;
};

// Opens the window on the document until shown, then its preview of the
// first file until painted (the preview's one-second delay left out: it
// waits for the user to settle, not for work).
PreviewTimes openWithPreview(test::TestDatabase &database, fw::FrameworkContext &ctx, int document, int user)
{
    documents::DocumentHooks hooks;
    documents::installFilesPage(hooks);
    documents::installPreviewPage(hooks);
    // One cache directory for all the openings: the first finds it empty, the later ones find what
    // it left. It is removed when this function returns.
    QTemporaryDir cache;
    // Issued once, before any timing, and handed to each preview source below.
    const QString token = database.issueToken(user);
    const QString connection = database.database().connectionName();
    PreviewTimes times;
    // Counts to Runs inclusive, so with 5 there are six openings: number 0 is the cold one and 1
    // to 5 compete for the warm time.
    for (int i = 0; i <= Runs; ++i) {
        // Declared outside the timed step, so that closing and destroying the window does not
        // count.
        std::unique_ptr<documents::TDokumentyNowyForm> form;
        documents::TPreviewPanel *preview = nullptr;
        const double ms = timed([&] {
            form = std::make_unique<documents::TDokumentyNowyForm>(ctx, nullptr, documents::DocumentOpening{}, hooks);
            // Relies on the installed hooks having placed a preview panel in the window; without
            // one findChild gives null.
            preview = form->findChild<documents::TPreviewPanel *>();
            // The cache and the source are set before the document is, so the preview does not
            // start on other ones.
            preview->setCache(documents::PreviewCache(cache.path()));
            // Captures the connection's name and the token by value, so the factory can be called
            // after this scope has moved on. The inner callback runs dbo.app_bind with the token
            // on whichever connection it is handed.
            preview->setSourceFactory([connection, token] {
                return std::make_unique<documents::DatabasePreviewSource>(
                    connection, KeyProfiles(TMemIniFile()), [token](const QSqlDatabase &own) {
                        db::execute(own, QStringLiteral("select dbo.app_bind(?)"), {token});
                    });
            });
            form->SetId(document, 0, QStringLiteral("dokumenty"));
            form->SetFields();
            form->resize(1280, 900);
            form->show();
            // No event loop runs in this program at this point, so the events that finish showing
            // the window have to be pumped by hand.
            while (!form->FormShowed)
                QCoreApplication::processEvents();
            QEventLoop loop;
            QObject::connect(preview, &documents::TPreviewPanel::previewFinished, &loop, &QEventLoop::quit);
            // Ends the wait after 20 seconds if previewFinished does not come, so a stuck preview
            // gives a slow figure instead of a hang. The loop is the timer's context, so a timer
            // still pending after an early finish goes away with it.
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            preview->showDocument(document);
            loop.exec();
            // repaint() paints before it returns, while update() would only queue the painting and
            // leave it out of the time.
            preview->repaint();
        });
        times.tabs = preview->files().size();
        times.pages = preview->PageCount;
        if (i == 0)
            times.cold = ms;
        else
            times.warm = times.warm < 0 ? ms : std::min(times.warm, ms);
        // The window is closed and destroyed before the next run opens the same document again.
        form->close();
        form.reset();
    }
    return times;
}

// The exit code tells whether the preview showed what was prepared. The goals in the report are
// text for the reader: missing one does not change the code.
int benchmark(QTextStream &out, test::TestDatabase &database)
{
    const QSqlDatabase db = database.database();
    const Setup s = prepare(db);
    // Signs in the user prepare() has just inserted, so it cannot come earlier.
    bench::SignedIn user(db, s.user);
    fw::FrameworkContext &ctx = user.ctx;
    // -1 stands for no run yet; the first time measured replaces it.
    double open = -1, save = -1, bareOpenMs = -1, bareSaveMs = -1;
    // Each run times the window and then the bare statements, so both meet the database in a
    // similar state of its caches.
    for (int i = 0; i < Runs; ++i) {
        std::unique_ptr<documents::TDokumentyNowyForm> form;
        const double o = timed([&] {
            form = std::make_unique<documents::TDokumentyNowyForm>(ctx, nullptr);
            form->SetId(s.document, 0, QStringLiteral("dokumenty"));
            form->SetFields();
            form->show();
            while (!form->FormShowed)
                QCoreApplication::processEvents();
        });
        form->Metryczka->DBnazwa->setText(QStringLiteral("Umowa najmu %1").arg(i));
        // Saving ends with the window closing itself, so the time runs from the click until it is
        // no longer visible. The text was set before, outside the time.
        const double w = timed([&] {
            form->OkButton->click();
            while (form->isVisible())
                QCoreApplication::processEvents();
        });
        // The window has to be gone before bareOpen() marks the same document as being edited.
        // bareSave() then clears that mark for the next run's window.
        form.reset();
        const double bo = timed([&] { bareOpen(db, s); });
        const double bw = timed([&] { bareSave(db, s); });
        auto best = [](double &bestSoFar, double v) { bestSoFar = bestSoFar < 0 ? v : std::min(bestSoFar, v); };
        best(open, o);
        best(save, w);
        best(bareOpenMs, bo);
        best(bareSaveMs, bw);
    }
    // How many times longer the window takes than its statements: 120 ms against 40 ms gives
    // "3.0". A bare time of zero or less gives "-" instead of a division.
    auto ratio = [](double a, double b) { return b > 0 ? QString::number(a / b, 'f', 1) : QStringLiteral("-"); };
    auto ms = [](double v) { return QString::number(v, 'f', 1); };
    out << "document window\twindow ms\tbare ms\tratio\tgoal\n";
    out << "open (20 categories, 60 fields)\t" << ms(open) << "\t" << ms(bareOpenMs) << "\t" << ratio(open, bareOpenMs)
        << "\t< 150 ms, < 3x\n";
    out << "save one changed field\t" << ms(save) << "\t" << ms(bareSaveMs) << "\t" << ratio(save, bareSaveMs)
        << "\t< 50 ms, < 3x\n";

    run(db, QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = 'okno_dokumentu_pliki'"));
    // The session was opened before the right to the files page was granted, so it is opened again
    // after the update.
    user.session.openUserById(s.user);
    const int withFiles = prepareWithFiles(db, s);
    const PreviewTimes preview = openWithPreview(database, ctx, withFiles, s.user);
    out << "\ndocument with " << FileCount << " files and " << ContractorCount << " contractors\tms\tgoal\n";
    out << "open until shown, first preview painted (" << preview.tabs << " tabs, " << preview.pages
        << " pages), preview cache empty\t" << ms(preview.cold) << "\t-\n";
    out << "the same, cache filled, best of " << Runs << "\t" << ms(preview.warm) << "\t< 200 ms\n";
    // Success needs a tab for each of the 30 files and a first file of more than one page.
    return preview.tabs == FileCount && preview.pages > 1 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // This benchmark takes the whole TestDatabase and not just its connection, because the preview
    // needs a token issued by it.
    return bench::runOnTestDatabase(argc, argv, benchmark);
}
