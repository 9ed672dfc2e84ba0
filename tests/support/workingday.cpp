/*
 * Plays one office day against a real PostgreSQL database by driving the program's own windows and
 * comparing what they leave in the tables with fixed expectations. The step table sets the order:
 * the administrator prepares the type, users and templates, user A registers a document and starts
 * its proceeding, user B takes it over, and the later steps read registers, logs, printout and
 * mail. Steps hand ids, clients and the document's number to one another through members, so a
 * step cannot be run by itself. Windows mostly run modally with the step's clicks played inside
 * them, and a mismatch ends the step by throwing DayFailure.
 */
#include "tests/support/workingday.h"

#include "documents/core/filetransfer.h"
#include "documents/core/templatemarkers.h"
#include "documents/summary/documentsummary.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/documentcustomersform.h"
#include "documents/windows/dokumentyform.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "documents/windows/kontrahencinowyform.h"
#include "documents/windows/plikidokumentunowyform.h"
#include "documents/windows/plikidokumentupage.h"
#include "documents/windows/szablonydokumentownowyform.h"
#include "documents/windows/typydokumentownowyform.h"
#include "framework/windows/formclassform.h"
#include "monitor/core/monitordatabase.h"
#include "proceedings/windows/postepowaniaform.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "proceedings/windows/proceedingpage.h"
#include "proceedings/windows/szablonypostepowannowyform.h"
#include "proceedings/windows/templateloadpage.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/signin.h"
#include "shell/logs/logsform.h"
#include "shell/users/uzytkownicynowyform.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/support/dbfixture.h"
#include "tests/support/programfolder.h"
#include "tests/support/recordwindowcontract.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <unistd.h>

namespace arvena::test {

namespace {

// Each password is used both when its account is created and when its owner signs in, so the two
// places must keep reading the same constant.
const QString kAdminPassword = QStringLiteral("Dzien#Pracy2026");
const QString kPasswordA = QStringLiteral("Anna#Biuro2026");
const QString kPasswordB = QStringLiteral("Bartek#Biuro2026");
const QString kTypeName = QStringLiteral("Pismo przychodzące");
// The first document of a fresh database must get the number this pattern gives: in 2026 that is
// PP/0001/2026. The registering step builds that text by hand, so a change here needs one there.
const QString kNumbering = QStringLiteral("PP/{N4}/{RRRR}");
// The type's script gives the description page the name its letters use.
const QString kScript = QStringLiteral("begin\r\n  if (sysEvent = 'OnCreate') or (sysEvent = 'OnShow') then\r\n    "
                                       "SetControlCaption('document_info_tab', 'Metryczka pisma');\r\nend.");
const QString kDocumentName = QStringLiteral("Wniosek o wydanie zaświadczenia");
const QString kContractorName = QStringLiteral("Zakład Usług Łódź");
const QString kTemplateName = QStringLiteral("Rozpatrzenie pisma");
// Holds three markers. The step that fills the letter spells out the same sentence with the values
// put in, so the wording of the two must change together.
const QByteArray kLetterTemplate("Odpowiedź na pismo {document@number} ({document@name}) od {customer@name}.");
// Matched against nazwa_systemowa in the table uprawnienia. A name that is not there grants
// nothing and raises no SQL error; it shows only in the count of granted rights that
// adminAddsUsers() checks.
const QStringList kRights = {QStringLiteral("moduly_dokumenty"),
                             QStringLiteral("moduly_postepowania"),
                             QStringLiteral("moduly_kontrahenci"),
                             QStringLiteral("okno_dokumentu_pliki"),
                             QStringLiteral("postepowanie_wczytywanie_szablonu"),
                             QStringLiteral("ustawienia_szablony_dokumentow")};

// Ends the running step with an exception. Because it cannot return, callers go straight on after
// the call as if their condition held.
[[noreturn]] void fail(const QString &what)
{
    throw DayFailure(what);
}

// The message is built by the caller even when the condition holds, so its arguments must be valid
// to evaluate in the good case too.
void check(bool condition, const QString &what)
{
    if (!condition)
        fail(what);
}

// Both values must have the same type T, which is why callers wrap enums and sizes in int().
// QDebug turns them into text and leaves a trailing space that trimmed() drops: 2 against 1 gives
// "the document's category: 2, expected 1".
template <typename T>
void same(const T &actual, const T &expected, const QString &what)
{
    if (actual != expected) {
        QString a;
        QString e;
        QDebug(&a) << actual;
        QDebug(&e) << expected;
        fail(QStringLiteral("%1: %2, expected %3").arg(what, a.trimmed(), e.trimmed()));
    }
}

// Lets a plain literal stand as the expected text. It is read as UTF-8, so Polish letters compare
// correctly, and being no template it is chosen where T could not be deduced from a QString and a
// char array.
void same(const QString &actual, const char *expected, const QString &what)
{
    same(actual, QString::fromUtf8(expected), what);
}

// Keeps the event loop running while it waits, so timers, transfers and windows can make progress;
// a plain sleep would hold up the very thing awaited. Gives false when the condition still fails
// after 10 seconds.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// A small scanned letter: one page of a real PDF.
QByteArray scannedPdf()
{
    // The inner block matters: leaving it destroys the painter, then the writer, then the buffer,
    // and the PDF is complete only once the writer has been finished. Reading the bytes inside the
    // block would give a truncated file.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one unit is one point, so the text starts one inch right and one
        // inch down from the painter's origin.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawText(QPointF(72, 72), QStringLiteral("Wniosek o wydanie zaświadczenia"));
    }
    return bytes;
}

// A short write counts as a failure. The file is closed as the function returns, so the path names
// a finished file, which lasts as long as the temporary folder it lies in.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

// Reads the content back through FileTransfer over the caller's connection, so a comparison covers
// the way a client loads a file and not just the raw table. The member tells which kind of file
// the id belongs to.
QByteArray storedContent(const QSqlDatabase &db, documents::TransferMember member, int id)
{
    documents::EventLoopWaiter waiter;
    documents::FileTransfer transfer(db, KeyProfiles(TMemIniFile()), waiter);
    transfer.setPauseMs(0);
    documents::TransferFlags flags;
    TMemoryStream target;
    transfer.load(member, id, 0, target, flags);
    return target.bytes();
}

// Finds the first page whose dynamic type is Page or derives from it. The pointer belongs to the
// form and dies with it; null means that no such page was installed, which callers have to check.
template <typename Page>
Page *pageOf(documents::TDokumentyNowyForm &form)
{
    for (const auto &page : form.pages())
        if (auto *p = dynamic_cast<Page *>(page.get()))
            return p;
    return nullptr;
}

// The pages the client's modules give every document window, installed
// once as the modules install them.
const documents::DocumentHooks &clientHooks()
{
    // The hooks are one shared object, and several steps ask for them. The static initialiser runs
    // at the first call only, so the three pages are not installed a second time for a later
    // window.
    documents::DocumentHooks &hooks = documents::installedDocumentHooks();
    static const bool installed = [&hooks] {
        documents::installFilesPage(hooks);
        proceedings::ProceedingPage::install(hooks);
        proceedings::TemplateLoadPage::install(hooks);
        return true;
    }();
    Q_UNUSED(installed)
    return hooks;
}

// Reads the first column of the top-level rows in the order the view's model has them. Callers
// take this copy while the window is still open and compare it after the window has closed.
QStringList column(const QTreeView *view)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}

// Configures a register or list window as its module does, lets its opener
// prepare it, shows it and waits until it has read its rows.
void startListing(fw::TFormListingForm &form, const QString &permission, const QString &table, const QString &view,
                  const QString &permissionFilter = {}, const std::function<void()> &prepare = {})
{
    // The order is fixed: the listing is configured first, then the caller's preparation works on
    // the configured form, and only then is the form shown. Choosing a tab or handing over the
    // mail's data after show() would come too late for the first reading.
    fw::ListingConfig config;
    config.PermissionName = permission;
    config.TableName = table;
    config.GridViewName = view;
    config.PermissionFilter = permissionFilter;
    form.SetListing(config);
    if (prepare)
        prepare();
    form.show();
    // FormActivated is polled because showing the window does not by itself mean that its list is
    // there; reading rows before this point could find an empty list.
    check(waitFor([&] { return form.FormActivated; }), QStringLiteral("the list of %1 did not start").arg(table));
}

// The names the proceedings register of `client` lists on tab `tab`
// ("Oczekujące na mnie", "W których biorę udział"), sorted.
QStringList proceedingsListed(SignedInClient &client, int tab)
{
    // A new window is opened for each call, so the result reflects the database at that moment and
    // not rows an earlier window had read.
    proceedings::TPostepowaniaForm form(client.ctx(), nullptr);
    startListing(form, QStringLiteral("moduly_postepowania"), QStringLiteral("dokumenty"),
                 QStringLiteral("moduly_postepowania"), QStringLiteral("*+*"), [&] { form.TC->setCurrentIndex(tab); });
    QStringList names;
    for (int row = 0; row < form.GetRecordsCount(); ++row)
        names << form.LocalDS->value(row, QStringLiteral("nazwa")).toString();
    // Sorting makes the result independent of the register's own order, so callers can compare it
    // with a fixed list.
    names.sort();
    return names;
}

// A document's summary as `client` reads it, from the client's report templates.
documents::SummarySource summarySource(SignedInClient &client)
{
    // Borrows the client's session by pointer, so the client must outlive the source and whatever
    // keeps a copy of it, such as the mail window's callback.
    documents::SummarySource source;
    source.db = client.db();
    source.session = &client.session();
    source.reportsFolder = LocalSettings(programFolder()).reportsFolder();
    return source;
}

// The connection an ordinary client uses, pointed at the day's own database. WorkingDay::value()
// uses testServerSettings() instead, because it has to see rows that a client may not.
db::ConnectionSettings memberSettings(const QString &database)
{
    db::ConnectionSettings s = testMemberSettings();
    s.database = database;
    return s;
}

// The cluster this test reaches, as "version name" for pg_ctlcluster; empty
// when it cannot be told.
QStringList clusterOfPort(int port)
{
    // With -h the tool prints no header line, and a row starts with version, name and port: "16
    // main 5432 online" gives {"16", "main"} when asked for port 5432.
    QProcess list;
    list.start(QStringLiteral("pg_lsclusters"), {QStringLiteral("-h")});
    // Also fails when the tool is not installed. The empty answer is no error: the restart step
    // then ends the sessions itself.
    if (!list.waitForFinished(10000))
        return {};
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        // The size test skips the empty piece after the last line break as well as rows too short
        // to hold a port.
        if (parts.size() > 2 && parts.at(2).toInt() == port)
            return {parts.at(0), parts.at(1)};
    }
    return {};
}

// All three conditions are needed: a program that cannot start or runs past two minutes fails the
// wait, a crashed one fails the exit status, and one that reports an error fails the exit code.
bool runsOk(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// ---------------------------------------------------------------- clients

SignedInClient::SignedInClient(const QString &connectionName, const QString &database)
    : m_connection(connectionName),
      m_session(m_connection.database()),
      m_ctx(m_connection.database(), m_session, m_records)
{
    // Copies of a QSqlDatabase share one connection, so opening this copy opens the one that the
    // session and the context were built on. Qt finds connections by name, so clients alive
    // together need different names.
    QSqlDatabase conn = m_connection.database();
    QString error;
    if (!openDatabase(conn, memberSettings(database), database, error))
        fail(QStringLiteral("%1 cannot connect: %2").arg(connectionName, error));
    // Takes the place of the error dialog: what would be shown is collected for noErrors(). An
    // AppError gives its user message, another exception its what(). The lambda keeps `this`, so a
    // client must stay where it was built, which is why the day holds its clients by pointer.
    m_ctx.appException = [this](const std::exception &e) {
        const auto *app = dynamic_cast<const AppError *>(&e);
        m_errors << (app ? app->InfoMessage() : QString::fromUtf8(e.what()));
    };
}

SignedInClient::~SignedInClient() = default;

// Signs in as the login window's user would. The id has to be looked up first because the password
// digest is made from it as well as from the password.
void SignedInClient::signIn(const QString &login, const QString &password)
{
    const int id = signin::userIdForLogin(db(), login);
    check(id > 0, QStringLiteral("no user %1").arg(login));
    const int signedIn = m_session.signIn(login, signin::passwordDigest(id, password), QStringLiteral("E2E"));
    // The server's answer is compared with the id looked up before. Only after they agree is the
    // session marked connected and bound to the user.
    same(signedIn, id, QStringLiteral("sign-in of %1").arg(login));
    m_session.setConnected(true);
    m_session.setUserID(id);
}

// ---------------------------------------------------------------- the day

const QList<WorkingDay::Step> &WorkingDay::steps()
{
    // The order is part of the test. A new entry must stand after the steps whose members it
    // reads, and one that signs someone in, adds a user or contractor or changes the document also
    // alters the exact lists in historyAndLogShowTheDay(). The restart must come after the
    // sign-ins of the administrator, A and B, as it uses all three clients.
    static const QList<Step> all = {
        {"create the database (arvena-db)", &WorkingDay::createDatabase, true},
        {"administrator signs in", &WorkingDay::adminSignsIn, false},
        {"document type with numbering and script", &WorkingDay::adminDefinesDocumentType, false},
        {"two users with passwords and rights", &WorkingDay::adminAddsUsers, false},
        {"file template with markers", &WorkingDay::adminAddsFileTemplate, true},
        {"proceeding template", &WorkingDay::adminAddsProceedingTemplate, false},
        {"user A signs in", &WorkingDay::userASignsIn, false},
        {"A registers the incoming document", &WorkingDay::userARegistersIncomingDocument, false},
        {"A adds the scanned PDF", &WorkingDay::userAAddsScannedPdf, true},
        {"A fills the letter from the template", &WorkingDay::userAFillsLetterFromTemplate, true},
        {"A starts the proceeding", &WorkingDay::userAStartsProceeding, false},
        {"B signs in, his monitor shows the stage", &WorkingDay::userBMonitorShowsWaitingStage, false},
        {"B's second client is refused", &WorkingDay::secondClientOfBIsRefused, false},
        {"server restart", &WorkingDay::serverRestarts, true},
        {"B accepts and passes on", &WorkingDay::userBAcceptsAndPassesOn, false},
        {"A closes the proceeding", &WorkingDay::userAClosesProceeding, false},
        {"registers show the document", &WorkingDay::registersShowTheDay, false},
        {"change history and operation log", &WorkingDay::historyAndLogShowTheDay, false},
        {"summary printout", &WorkingDay::summaryPrintoutShowsTheDay, false},
        {"mail queued with the summary", &WorkingDay::mailIsQueued, false},
    };
    return all;
}

WorkingDay::WorkingDay(QString dbTool) : m_dbTool(std::move(dbTool)) {}

WorkingDay::~WorkingDay()
{
    // The connections are closed before the database is dropped, because PostgreSQL refuses to
    // drop a database that still has sessions.
    m_userB.reset();
    m_userA.reset();
    m_admin.reset();
    m_records.reset();
    // The name is empty when the database was not created, and then there is nothing to drop.
    if (!m_database.isEmpty())
        dropDatabase(m_database);
}

// Gives the first column of the first row, or an invalid QVariant when there is no row. The
// connection is opened at the first call and kept, so it must not be called before
// createDatabase() has set the name.
QVariant WorkingDay::value(const QString &sql, const QVariantList &values) const
{
    // What the database holds, read as the tool's role that owns the schema:
    // no client sees every row of the day (a proceeding being prepared is its
    // initiator's alone).
    if (!m_records) {
        m_records = std::make_unique<db::ScopedConnection>(QStringLiteral("e2e-records"));
        QSqlDatabase conn = m_records->database();
        QString error;
        if (!openDatabase(conn, testServerSettings(), m_database, error))
            fail(QStringLiteral("the records' connection: %1").arg(error));
    }
    QSqlQuery q = db::execute(m_records->database(), sql, values, db::Access::Read);
    return q.next() ? q.value(0) : QVariant();
}

// No row and NULL both give an empty string. In SQL, joining with || yields NULL as soon as one
// part is NULL, so a single empty column turns the whole compared line into "" and the failure
// shows no value at all.
QString WorkingDay::text(const QString &sql, const QVariantList &values) const
{
    return value(sql, values).toString();
}

// No row and NULL both give 0. Queries on the lock still use coalesce() to say that an unset lock
// counts as 0.
int WorkingDay::number(const QString &sql, const QVariantList &values) const
{
    return value(sql, values).toInt();
}

// Runs on the client's own connection and so with that user's rights, unlike value(), which reads
// as the owner of the schema.
void WorkingDay::exec(SignedInClient &client, const QString &sql, const QVariantList &values) const
{
    db::execute(client.db(), sql, values);
}

// For records without an owner: passes 0 as the owner's id.
int WorkingDay::runWindow(SignedInClient &client, fw::TFormClassForm &form, int id, const QString &table,
                          const QString &module, const std::function<void()> &act)
{
    return runWindow(client, form, id, 0, table, module, act);
}

// Opens a record as the program does, sets its fields, then plays `act` while the window is modal.
// With id 0 the window makes a new record, and `act` reads its id from form.id(). The return value
// is the dialog's result, which most callers compare with Accepted. The client is not used here,
// since the form already carries its context.
int WorkingDay::runWindow(SignedInClient &, fw::TFormClassForm &form, int id, int owner, const QString &table,
                          const QString &module, const std::function<void()> &act)
{
    form._ModuleName = module;
    if (!form.SetId(id, owner, table, QStringLiteral("Moduł")))
        fail(QStringLiteral("the window of %1 did not open: %2").arg(table, boxTexts().join(QLatin1Char('|'))));
    form.SetFields();
    QString failure;
    const int result = contract::playModal(m_answerer, form, [&] {
        // `act` runs inside the dialog's event loop, and Qt does not support exceptions passing
        // through it. The failure is therefore kept as text, the window is closed with reject() so
        // the loop can end, and the failure is thrown again once playModal() has returned.
        try {
            act();
        } catch (const DayFailure &e) {
            failure = QString::fromStdString(e.what());
            form.reject();
        }
    });
    if (!failure.isEmpty())
        fail(failure);
    // A negative result stands for a window that did not close. The boxes shown so far are added
    // because a validation message is the likeliest reason that OK had no effect.
    if (result < 0)
        fail(QStringLiteral("the window of %1 stayed open, having shown: %2")
                 .arg(table, boxTexts().join(QLatin1Char('|'))));
    return result;
}

// A variant for windows that transfer a file: it takes the table from the form's own kind and
// opens a new record under `owner`, here the document's id. The transfer's pause is set to 0
// before the window opens.
int WorkingDay::runFileWindow(SignedInClient &client, documents::TPlikiNowyForm &form, int owner, const QString &module,
                              const std::function<void()> &act)
{
    form.transfer().setPauseMs(0);
    return runWindow(client, form, 0, owner, form.kind().table, module, [&] {
        // `act` must not start while the progress bar is visible, since loading a file or pressing
        // OK during a transfer would meet a busy window.
        check(waitFor([&] { return !form.FilesTransferPB->isVisible(); }),
              QStringLiteral("the file window stays busy"));
        act();
    });
}

// The client's errors are not cleared here, so an error that one step overlooked fails the next
// step that asks about the same client. `where` names the step that asked, not always the one that
// caused it.
void WorkingDay::noErrors(const SignedInClient &client, const char *where) const
{
    if (!client.errors().isEmpty())
        fail(QStringLiteral("%1: the error dialog showed %2")
                 .arg(QString::fromUtf8(where), client.errors().join(QLatin1Char('|'))));
}

// Lists the boxes in the order the answerer recorded them. A step that compares this list exactly
// depends on what earlier steps left there, which is why the step with the refused client clears
// it before and after.
QStringList WorkingDay::boxTexts() const
{
    QStringList texts;
    for (const auto &box : m_answerer.boxes())
        texts << box.text;
    return texts;
}

// ------------------------------------------------------ the administrator

void WorkingDay::createDatabase()
{
    QString error;
    if (!ensureTesterRole(&error))
        fail(QStringLiteral("the tester's role: %1").arg(error));
    // The process id keeps test runs side by side apart, and the last five digits of the time in
    // milliseconds separate databases made by one process: process 4321 at ...12345 gives
    // arvena_e2e_4321_12345.
    m_database = QStringLiteral("arvena_e2e_%1_%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    QProcess tool;
    tool.start(m_dbTool, {QStringLiteral("create"), QStringLiteral("-d"), m_database, QStringLiteral("--admin-login"),
                          QStringLiteral("admin"), QStringLiteral("--admin-password"), kAdminPassword,
                          QStringLiteral("-U"), AdminRole});
    // Creating the schema may take a while, hence three minutes. A tool that did not start, ran
    // too long, crashed or returned an error is treated alike.
    if (!tool.waitForFinished(180000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        const QString why = QString::fromUtf8(tool.readAllStandardError());
        // Cleared before fail() so that the destructor does not try to drop a database the tool
        // did not create.
        m_database.clear();
        fail(QStringLiteral("arvena-db create failed: %1 %2").arg(tool.errorString(), why));
    }
}

void WorkingDay::adminSignsIn()
{
    m_admin = std::make_unique<SignedInClient>(QStringLiteral("e2e-admin"), m_database);
    m_admin->signIn(QStringLiteral("admin"), kAdminPassword);
    same(m_admin->session().IsAdmin(), true, QStringLiteral("the first user is an administrator"));
    // The kinds of the user's events are joined without a separator, so "I" proves exactly one
    // event; a sign-in recorded twice would read "II".
    same(text("select string_agg(kind, '' order by id) from sys_login_events where user_id = ?", {m_admin->userId()}),
         "I", QStringLiteral("the administrator's sign-in recorded"));
}

void WorkingDay::adminDefinesDocumentType()
{
    documents::TTypyDokumentowNowyForm form(m_admin->ctx(), nullptr);
    const int result = runWindow(*m_admin, form, 0, QStringLiteral("typy_dokumentow"),
                                 QStringLiteral("ustawienia_typy_dokumentow"), [&] {
                                     // Later steps need this id: the users' rights, both templates
                                     // and the document refer to the type.
                                     m_type = form.id();
                                     form.DBnazwa->setText(kTypeName);
                                     form.DBalias_daty_dokumentu->setText(QStringLiteral("Data wpływu"));
                                     form.DBformat_numeracji->setText(kNumbering);
                                     form.Skrypt->setPlainText(kScript);
                                     // The switch is looked up by its object name, so renaming the
                                     // widget breaks the test at run time and not when compiling;
                                     // the check turns the null pointer into a readable failure.
                                     auto *active = form.findChild<QCheckBox *>(QStringLiteral("DBskrypt_aktywny"));
                                     check(active, QStringLiteral("no switch of the script"));
                                     active->setChecked(true);
                                     form.OkButton->click();
                                 });
    same(result, int(QDialog::Accepted), QStringLiteral("the type window's OK"));
    same(boxTexts(), QStringList(), QStringLiteral("messages of the type window"));
    // The script is compared after dbo.UnQuotText(), so it must come back with its quotes and CR
    // LF line ends intact.
    same(text("select nazwa || '|' || format_numeracji || '|' || skrypt_aktywny || '|' || dbo.UnQuotText(skrypt) "
              "from typy_dokumentow where id = ?",
              {m_type}),
         kTypeName + u'|' + kNumbering + QStringLiteral("|yes|") + kScript, QStringLiteral("the stored type"));
    // The dictionary of categories the documents are filed under.
    QSqlQuery q = db::execute(m_admin->db(),
                              QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                             "values ('Korespondencja przychodząca', 0, 1, ?) returning id"),
                              {m_admin->userId()});
    // The insert returns the new id. 0 marks that no row came back, and the check below stops the
    // day before rights are granted on a category that does not exist.
    m_category = q.next() ? q.value(0).toInt() : 0;
    check(m_category > 0, QStringLiteral("the category was not added"));
    noErrors(*m_admin, "document type");
}

// Makes the account through the user window, then grants its rights directly in the tables and
// returns the new id. The type and the category must exist already. The password is chosen by the
// login, and a login other than A's gets B's password, so a third user would need a constant of
// his own.
int WorkingDay::addUser(const QString &login, const QString &fullName)
{
    users::TUzytkownicyNowyForm form(m_admin->ctx(), nullptr);
    int id = 0;
    const QString password = login == QLatin1String("anna") ? kPasswordA : kPasswordB;
    const int result =
        runWindow(*m_admin, form, 0, QStringLiteral("uzytkownicy"), QStringLiteral("ustawienia_uzytkownicy"), [&] {
            id = form.id();
            form.DBlogin->setText(login);
            form.DBimie_nazwisko->setText(fullName);
            // The mail step expects B's address in exactly this form.
            form.DBemail->setText(login + QStringLiteral("@biuro.example.pl"));
            form.Password1->setText(password);
            form.Password2->setText(password);
            form.OkButton->click();
        });
    same(result, int(QDialog::Accepted), QStringLiteral("the user window's OK for %1").arg(login));
    // A boolean joined to text becomes "true" and not "t", which is how the expected line spells
    // it. The query shows that a password was set without reading it.
    same(text("select login || '|' || administrator || '|' || dbo.app_has_password(id) from uzytkownicy where id = ?",
              {id}),
         login + QStringLiteral("|no|true"), QStringLiteral("the stored user %1").arg(login));
    // His rights: the modules of the day, the type and the category.
    for (const QString &right : kRights)
        exec(*m_admin,
             QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, "
                            "usuwanie, sys_user) select ?, id, 'yes', 'yes', 'yes', ? from uprawnienia where "
                            "nazwa_systemowa = ?"),
             {id, m_admin->userId(), right});
    // The type and the category have rights tables of their own, next to the module rights granted
    // above.
    exec(*m_admin, QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
         {id, m_type});
    exec(
        *m_admin,
        QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values (?, ?)"),
        {id, m_category});
    return id;
}

void WorkingDay::adminAddsUsers()
{
    // Makes the day's rights available before they are granted. The names go in as one PostgreSQL
    // array literal such as {a,b,c}, which works without quoting because none of them holds a
    // comma, quote or brace.
    exec(*m_admin, QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = any(?)"),
         {QStringLiteral("{%1}").arg(kRights.join(QLatin1Char(',')))});
    m_userAId = addUser(QStringLiteral("anna"), QStringLiteral("Anna Kowalska"));
    m_userBId = addUser(QStringLiteral("bartek"), QStringLiteral("Bartosz Nowak"));
    // Six rights for two users make 12 rows. This is the only place where a right that matched no
    // name is noticed, since the insert in addUser() then simply adds nothing.
    same(number("select count(*) from uzytkownicy_uprawnienia where uzytkownik_id in (?, ?)", {m_userAId, m_userBId}),
         2 * int(kRights.size()), QStringLiteral("rights granted"));
    same(boxTexts(), QStringList(), QStringLiteral("messages of the user window"));
    noErrors(*m_admin, "users");
}

void WorkingDay::adminAddsFileTemplate()
{
    // The template is stored under the file's name without its extension, and the Polish letter in
    // it shows that names outside ASCII survive the way in.
    const QString path = writeFile(m_disk, QStringLiteral("odpowiedź.txt"), kLetterTemplate);
    documents::TSzablonyDokumentowNowyForm form(m_admin->ctx(), nullptr);
    form.transfer().setPauseMs(0);
    const int result =
        runWindow(*m_admin, form, 0, form.kind().table, QStringLiteral("ustawienia_szablony_dokumentow"), [&] {
            m_fileTemplate = form.id();
            check(waitFor([&] { return !form.FilesTransferPB->isVisible(); }),
                  QStringLiteral("the template window stays busy"));
            form.loadFromDisk(path);
            form.DBwypelnij_dokument->setChecked(true);
            // The entry is found by the type's id and not by its caption. If the type is not
            // offered, findData() gives -1, no entry is selected and the stored row below does not
            // match.
            form.DBtyp_dokumentu_id->setCurrentIndex(form.DBtyp_dokumentu_id->findData(m_type));
            form.OkButtonClick();
        });
    same(result, int(QDialog::Accepted), QStringLiteral("the file template window's OK"));
    same(
        text(
            "select nazwa || '|' || wypelnij_dokument || '|' || typ_dokumentu_id from szablony_dokumentow where id = ?",
            {m_fileTemplate}),
        QStringLiteral("odpowiedź|yes|%1").arg(m_type), QStringLiteral("the stored file template"));
    // The template must keep its markers unfilled, byte for byte; they are replaced only in the
    // letter made from it.
    same(storedContent(m_admin->db(), documents::TransferMember::SzablonyDokumentowNowyLoadFile, m_fileTemplate),
         kLetterTemplate, QStringLiteral("the file template's content"));
    noErrors(*m_admin, "file template");
}

void WorkingDay::adminAddsProceedingTemplate()
{
    proceedings::TSzablonyPostepowanNowyForm form(m_admin->ctx(), nullptr);
    // Declared outside the lambda so that the list read inside the open window can be compared
    // after it has closed.
    QStringList path;
    const int result =
        runWindow(*m_admin, form, 0, QStringLiteral("szablony_postepowan"),
                  QStringLiteral("ustawienia_szablony_postepowan"), [&] {
                      m_proceedingTemplate = form.id();
                      form.DBnazwa->setText(kTemplateName);
                      form.DBtyp_dokumentu_id->setCurrentIndex(form.DBtyp_dokumentu_id->findData(m_type));
                      form.DBszablon_postepowania->setChecked(true);
                      form.DBpostepowanie_opis->setPlainText(QStringLiteral("Odpowiedzieć w 14 dni"));
                      // Takes the place of the user chooser, which would otherwise wait for a
                      // person. It must be set before the button is clicked.
                      form.PickUsers = [this] { return QList<int>{m_userBId}; };
                      form.DodajUzytkownikowBtn->click();
                      form.DodajInicjatoraBtn->click();
                      path = column(form.UsersView);
                      form.OkButton->click();
                  });
    same(result, int(QDialog::Accepted), QStringLiteral("the proceeding template window's OK"));
    same(path, QStringList{"Bartosz Nowak", "Inicjator postępowania"}, QStringLiteral("the template's path"));
    // The initiator is stored as -1 because nobody is known yet: if B has id 5, the path reads
    // "5,-1". When A uses the template, her name stands in that place, as the registering step
    // checks.
    same(text("select string_agg(uczestnik_postepowania_id::text, ',' order by ordering, id) from "
              "szablony_postepowan_osoby where szablon_id = ? and sys_deleted = 'no'",
              {m_proceedingTemplate}),
         QStringLiteral("%1,-1").arg(m_userBId), QStringLiteral("the stored path"));
    noErrors(*m_admin, "proceeding template");
}

// ---------------------------------------------------------------- user A

void WorkingDay::userASignsIn()
{
    // This client stays open for the rest of the day and is used again by the steps that follow.
    m_userA = std::make_unique<SignedInClient>(QStringLiteral("e2e-a"), m_database);
    m_userA->signIn(QStringLiteral("anna"), kPasswordA);
    // The rights were inserted with plain SQL, so this confirms that the session reads them as
    // real permissions before any window depends on them.
    same(m_userA->session().CheckPrivAdd(QStringLiteral("moduly_dokumenty")), true,
         QStringLiteral("A may add documents"));
    // A's contractor, through the contractor window.
    documents::TKontrahenciNowyForm form(m_userA->ctx(), nullptr);
    const int result =
        runWindow(*m_userA, form, 0, QStringLiteral("kontrahenci"), QStringLiteral("moduly_kontrahenci"), [&] {
            // The document and its printout refer to this contractor later.
            m_contractor = form.id();
            form.DBnazwa->setText(kContractorName);
            form.DBodbiorca->setChecked(true);
            form.OkButton->click();
        });
    same(result, int(QDialog::Accepted), QStringLiteral("the contractor window's OK"));
    noErrors(*m_userA, "contractor");
}

void WorkingDay::userARegistersIncomingDocument()
{
    // The window is opened as a proceeding with type and category already given, which decides the
    // numbering, the script and the category row checked below.
    documents::DocumentOpening opening;
    opening.asProceeding = true;
    opening.typeId = m_type;
    opening.categoryId = m_category;
    documents::TDokumentyNowyForm form(m_userA->ctx(), nullptr, opening, clientHooks());
    QStringList path;
    QString shownNumber;
    QString descriptionPage;
    const int result =
        runWindow(*m_userA, form, 0, QStringLiteral("dokumenty"), QStringLiteral("moduly_dokumenty"), [&] {
            m_document = form.id();
            auto *load = pageOf<proceedings::TemplateLoadPage>(form);
            auto *proceeding = pageOf<proceedings::ProceedingPage>(form);
            // The pages come from clientHooks(). Both pointers are checked here because the next
            // lines use them without further tests.
            check(load && proceeding, QStringLiteral("the proceeding pages are missing"));
            // The choosers for template and contractors are replaced by lambdas that return ids
            // known from earlier steps, so that no dialog opens inside the modal window.
            load->PickTemplate = [this](const QString &) { return m_proceedingTemplate; };
            load->WczytajZSzablonuBtn->click();
            // Read straight after loading: the initiator's place in the template must already show
            // A, the user who has the window open.
            path = column(proceeding->UsersView);
            form.Metryczka->DBnazwa->setText(kDocumentName);
            // The number is read before OK, while the record is still being edited, and compared
            // below with the expected number and with the stored one. The number promised on
            // screen must be the one that is kept.
            shownNumber = form.Metryczka->DBnr_rejestracyjny->text();
            descriptionPage = form.PC->tabText(form.PC->indexOf(form.Metryczka->widget()));
            auto *customers = form.Kontrahenci ? form.Kontrahenci->DocumentCustomers : nullptr;
            check(customers, QStringLiteral("the contractors' list is missing"));
            customers->pickCustomers = [this](fw::FrameworkContext &) { return QList<int>{m_contractor}; };
            customers->AddButtonClick();
            form.OkButton->click();
        });
    same(result, int(QDialog::Accepted), QStringLiteral("the document window's OK"));
    same(path, QStringList{"Bartosz Nowak", "Anna Kowalska"}, QStringLiteral("the path taken from the template"));
    const QString year = QString::number(QDate::currentDate().year());
    // The table of documents starts empty, so the counter stands at 1 and {N4} pads it to four
    // digits. The value is kept because letter, stage windows, registers, printout and mail are
    // all compared with it.
    m_number = QStringLiteral("PP/0001/") + year;
    same(shownNumber, m_number, QStringLiteral("the number the window gave"));
    same(descriptionPage, "Metryczka pisma", QStringLiteral("the description page as the type's script named it"));
    same(text("select nazwa || '|' || nr_rejestracyjny || '|' || typ_dokumentu_id || '|' || postepowanie_status || "
              "'|' || customers_names || '|' || uzytkownik_odpowiedzialny_id from dokumenty where id = ?",
              {m_document}),
         QStringList{kDocumentName, m_number, QString::number(m_type), QStringLiteral("new"), kContractorName,
                     QString::number(m_userAId)}
             .join(u'|'),
         QStringLiteral("the stored document"));
    same(number("select count(*) from dokumenty_kategorie where dokument_id = ? and kategoria_id = ?",
                {m_document, m_category}),
         1, QStringLiteral("the document's category"));
    // After OK the lock must be gone; otherwise the next step that opens the document would find
    // it being edited.
    same(number("select coalesce(sys_edit_user, 0) from dokumenty where id = ?", {m_document}), 0,
         QStringLiteral("the document's lock after OK"));
    noErrors(*m_userA, "document");
}

void WorkingDay::userAAddsScannedPdf()
{
    // The bytes are kept in a member because the mail step compares its attachment with them.
    // Making the PDF again would not do: it carries its creation time and may differ.
    m_scan = scannedPdf();
    const QByteArray &pdf = m_scan;
    const QString path = writeFile(m_disk, QStringLiteral("skan_wniosku.pdf"), pdf);
    documents::TPlikiDokumentuNowyForm form(m_userA->ctx(), nullptr);
    int file = 0;
    const int result = runFileWindow(*m_userA, form, m_document, QStringLiteral("moduly_dokumenty"), [&] {
        file = form.id();
        form.loadFromDisk(path);
        form.OkButtonClick();
    });
    same(result, int(QDialog::Accepted), QStringLiteral("the file window's OK"));
    same(text("select nazwa_pliku || '|' || dokument_id from pliki where id = ? and sys_deleted = 'no'", {file}),
         QStringLiteral("skan_wniosku.pdf|%1").arg(m_document), QStringLiteral("the stored scan"));
    // Reads the file back with A's own connection and expects it byte for byte, which a wrong
    // encoding or a lost last block would break.
    same(storedContent(m_userA->db(), documents::TransferMember::PlikiDokumentuNowyLoadFile, file), pdf,
         QStringLiteral("the scan's content"));
    noErrors(*m_userA, "scan");
}

void WorkingDay::userAFillsLetterFromTemplate()
{
    // Declared before the form because the form keeps a plain pointer to it; locals are destroyed
    // in reverse order, so the source outlives the window.
    documents::DocumentMarkerSource markers(m_userA->db(), m_document, nullptr);
    documents::TPlikiDokumentuNowyForm form(m_userA->ctx(), nullptr);
    form.MarkerSource = &markers;
    form.setTemplateChooser([this](QWidget *) { return m_fileTemplate; });
    // The answer must be waiting before the window runs, since the question comes up inside the
    // click that loads the template.
    m_answerer.answer(DialogService::Yes); // fill the markers now
    int file = 0;
    const int result = runFileWindow(*m_userA, form, m_document, QStringLiteral("moduly_dokumenty"), [&] {
        file = form.id();
        form.WczytajZSzablonuBtnClick();
        form.OkButtonClick();
    });
    same(result, int(QDialog::Accepted), QStringLiteral("the letter window's OK"));
    // The text of kLetterTemplate with the number, name and contractor of this document in place
    // of its markers.
    const QByteArray letter =
        QStringLiteral("Odpowiedź na pismo %1 (%2) od %3.").arg(m_number, kDocumentName, kContractorName).toUtf8();
    same(storedContent(m_userA->db(), documents::TransferMember::PlikiDokumentuNowyLoadFile, file), letter,
         QStringLiteral("the letter filled from the template"));
    // The letter keeps the template's file name but not its flag: the template has "yes" in
    // wypelnij_dokument, the filled letter "no".
    same(text("select nazwa_pliku || '|' || wypelnij_dokument from pliki where id = ?", {file}), "odpowiedź.txt|no",
         QStringLiteral("the stored letter"));
    noErrors(*m_userA, "letter");
}

// Puts the stages into one line, each as kind:login:acceptance. A stage still waiting has no
// acceptance and ends in "-", so "1:a:yes 2:b:-" means that the first is done and b has to act. A
// stage without a known user shows "?".
QString WorkingDay::stageHistory() const
{
    return text("select string_agg(E.rodzaj_etapu || ':' || coalesce(U.login, '?') || ':' || coalesce(E.akceptacja, "
                "'-'), ' ' order by E.ordering, E.id) from postepowania_etapy E left join uzytkownicy U on U.id = "
                "E.uzytkownik_id where E.dokument_id = ?",
                {m_document});
}

void WorkingDay::userAStartsProceeding()
{
    documents::TDokumentyNowyForm form(m_userA->ctx(), nullptr, {}, clientHooks());
    // Queued ahead for the question that the start button asks while the window is open.
    m_answerer.answer(DialogService::Yes); // "Czy uruchomić postępowanie?"
    // The result is not compared, because the window may close by itself after the start or be
    // cancelled below. What counts is the state in the database.
    runWindow(*m_userA, form, m_document, QStringLiteral("dokumenty"), QStringLiteral("moduly_dokumenty"), [&] {
        auto *page = pageOf<proceedings::ProceedingPage>(form);
        check(page, QStringLiteral("the proceeding page is missing"));
        page->UruchomPostepowanieBtn->click();
        // A window still open after the start is closed with Cancel; without this the modal loop
        // would not end.
        if (form.isVisible())
            form.CancelButton->click();
    });
    same(text("select postepowanie_status from dokumenty where id = ?", {m_document}), "run",
         QStringLiteral("the proceeding's status"));
    same(stageHistory(), "1:anna:yes 2:bartek:-", QStringLiteral("the stages after the start"));
    // A appears twice on purpose: first with mode 0 as the initiator, who has already accepted by
    // starting, and again with mode 2 at the end of the path taken from the template, where her
    // turn is still to come.
    same(text("select string_agg(U.login || ':' || O.tryb_dodania || ':' || O.akceptacja, ' ' order by O.ordering, "
              "O.id) from postepowania_osoby O join uzytkownicy U on U.id = O.uzytkownik_id where O.dokument_id = ? "
              "and O.sys_deleted = 'no'",
              {m_document}),
         "anna:0:yes bartek:2:no anna:2:no", QStringLiteral("the initiator and the path from the template"));
    noErrors(*m_userA, "start");
}

// ---------------------------------------------------------------- user B

void WorkingDay::userBMonitorShowsWaitingStage()
{
    m_userB = std::make_unique<SignedInClient>(QStringLiteral("e2e-b"), m_database);
    m_userB->signIn(QStringLiteral("bartek"), kPasswordB);
    // The monitor signs in with the token from this session and not with a password, so without a
    // token the rest of the step could not work.
    check(!m_userB->session().monitorToken().isEmpty(), QStringLiteral("B got no monitor token"));
    monitor::PgMonitorDatabase monitor(QStringLiteral("E2E"));
    DatabaseConfig config;
    config.settings = memberSettings(m_database);
    // open() answers with the user the token belongs to, which shows that the monitor is bound to
    // B and to nobody else.
    same(monitor.open(config, m_userB->session().monitorToken()), m_userBId, QStringLiteral("the monitor's user"));
    // The monitor's count and its list come from separate calls, so both are checked; the size is
    // tested before first() is used, as first() needs a list that is not empty.
    same(monitor.check().proceedings, 1, QStringLiteral("proceedings counted for B"));
    const QList<monitor::ProceedingRow> rows = monitor.proceedings();
    same(int(rows.size()), 1, QStringLiteral("proceedings listed for B"));
    same(rows.first().id, m_document, QStringLiteral("the waiting proceeding"));
    same(rows.first().nazwa, kDocumentName, QStringLiteral("the waiting proceeding's name"));
    monitor.close();
    // Tab 0 lists what waits for the user, tab 1 what the user takes part in. After the start B
    // has to act, so A's tab 0 is empty while her tab 1 still shows the proceeding.
    same(proceedingsListed(*m_userB, 0), QStringList{kDocumentName}, QStringLiteral("B's proceedings waiting for him"));
    same(proceedingsListed(*m_userA, 0), QStringList(), QStringLiteral("A's proceedings waiting for her"));
    same(proceedingsListed(*m_userA, 1), QStringList{kDocumentName},
         QStringLiteral("A's proceedings she takes part in"));
    noErrors(*m_userB, "B's proceedings register");
}

void WorkingDay::secondClientOfBIsRefused()
{
    // A holds the document open for editing.
    documents::TDokumentyNowyForm held(m_userA->ctx(), nullptr, {}, clientHooks());
    held._ModuleName = QStringLiteral("moduly_dokumenty");
    check(held.SetId(m_document, 0, QStringLiteral("dokumenty"), QStringLiteral("Dokumenty")),
          QStringLiteral("A cannot open the document"));
    // This window is shown without a modal loop because it must stay open, holding its lock, while
    // another client tries the same document. runWindow() would not return before it closed.
    held.SetFields();
    check(contract::showAndActivate(&held) && held.FormEditable(), QStringLiteral("A's window is not editable"));
    same(number("select sys_edit_user from dokumenty where id = ?", {m_document}), m_userAId,
         QStringLiteral("A's lock"));

    // A client with its own connection and sign-in for the same user. It lives only for this step,
    // but its sign-in stays recorded and is the second one of B in the history step.
    SignedInClient second(QStringLiteral("e2e-b2"), m_database);
    second.signIn(QStringLiteral("bartek"), kPasswordB);
    // Emptied so that the list compared below holds only what the refused window says.
    m_answerer.clear();
    {
        documents::TDokumentyNowyForm refused(second.ctx(), nullptr, {}, clientHooks());
        refused._ModuleName = QStringLiteral("moduly_dokumenty");
        const bool opened = refused.SetId(m_document, 0, QStringLiteral("dokumenty"), QStringLiteral("Dokumenty"));
        // Two outcomes are accepted: the window does not open at all, or it opens for reading
        // only. In both cases the user must be told once who is editing.
        if (opened) {
            refused.SetFields();
            check(contract::showAndActivate(&refused), QStringLiteral("B's second window was not shown"));
            same(refused.FormEditable(), false, QStringLiteral("B's second window is editable"));
            refused.close();
        }
    }
    same(boxTexts(),
         QStringList{QStringLiteral("Ten rekord jest teraz edytowany przez użytkownika \"Anna Kowalska\".")},
         QStringLiteral("what B's second client was told"));
    // Closing the refused window must not release a lock that another user holds.
    same(number("select sys_edit_user from dokumenty where id = ?", {m_document}), m_userAId,
         QStringLiteral("the lock stays A's"));
    // Cancel must release the lock just as OK did in the registering step.
    held.CancelButton->click();
    check(waitFor([&] { return !held.isVisible(); }), QStringLiteral("A's window stays open"));
    same(number("select coalesce(sys_edit_user, 0) from dokumenty where id = ?", {m_document}), 0,
         QStringLiteral("the lock after A closed"));
    // Leaves no box behind for later steps that put the collected texts into their messages.
    m_answerer.clear();
}

void WorkingDay::serverRestarts()
{
    // Condenses the database into one line: the documents with number and status, then the counts
    // of files, stages, log rows, changes and users, parted by "/". One comparison then tells
    // whether the restart lost or added something.
    const QString fingerprint = QStringLiteral(
        "select (select string_agg(id || ':' || nazwa || ':' || coalesce(nr_rejestracyjny, '') || ':' || "
        "coalesce(postepowanie_status, ''), ',' order by id) from dokumenty) || '/' || (select count(*) from pliki) "
        "|| '/' || (select count(*) from postepowania_etapy) || '/' || (select count(*) from sys_logs) || '/' || "
        "(select count(*) from data_changes) || '/' || (select count(*) from uzytkownicy)");
    const QString before = text(fingerprint);
    // Setting the variable to "terminate" skips the real restart and goes straight to ending the
    // sessions, for machines where the server must not be restarted.
    const QString forced = qEnvironmentVariable("ARVENA_E2E_RESTART");
    m_restartKind.clear();
    if (forced != QLatin1String("terminate")) {
        // An unset PGPORT, or one that is no number, reads as 0 and falls back to 5432, the usual
        // port of PostgreSQL.
        const int port = qEnvironmentVariableIntValue("PGPORT") > 0 ? qEnvironmentVariableIntValue("PGPORT") : 5432;
        const QStringList cluster = clusterOfPort(port);
        if (cluster.size() == 2) {
            const QStringList args{cluster.at(0), cluster.at(1), QStringLiteral("restart")};
            // As root the command is run directly; otherwise, or if that fails, it goes through
            // sudo. With -n sudo fails at once instead of asking for a password, which would leave
            // the test hanging.
            if ((geteuid() == 0 && runsOk(QStringLiteral("pg_ctlcluster"), args))
                || runsOk(QStringLiteral("sudo"),
                          QStringList{QStringLiteral("-n"), QStringLiteral("pg_ctlcluster")} + args))
                m_restartKind = QStringLiteral("restart");
        }
    }
    if (m_restartKind.isEmpty()) {
        // What the clients see of a restart: every server process of the
        // database ends. A role may end its own sessions.
        db::ScopedConnection killer(QStringLiteral("e2e-terminator"));
        // A separate connection with the clients' role: PostgreSQL lets a role end sessions of the
        // same role. The query spares its own process and waits up to 10 seconds for each of the
        // others to end.
        QSqlDatabase k = killer.database();
        QString error;
        // `error` is passed by reference, so the message holds what openDatabase() wrote into it
        // during the same call.
        check(openDatabase(k, memberSettings(m_database), m_database, error), error);
        QSqlQuery q = db::execute(k, QStringLiteral("select count(pg_terminate_backend(pid, 10000)) from "
                                                    "pg_stat_activity where datname = current_database() and "
                                                    "pid <> pg_backend_pid() and usename = current_user"));
        // At least three sessions must be found: those of the administrator, A and B. Fewer would
        // mean that the step had tested no loss of connection.
        check(q.next() && q.value(0).toInt() >= 3, QStringLiteral("the clients' sessions were not ended"));
        m_restartKind = QStringLiteral("terminate");
    }
    // Nothing committed is lost, and each client is bound again to its user.
    same(text(fingerprint), before, QStringLiteral("what the database holds after the restart"));
    // The server processes these clients were talking to are gone, so the query succeeds only if
    // the connection is renewed and the user set in it again. Without a row the value is -1, which
    // matches no user.
    for (SignedInClient *client : {m_admin.get(), m_userA.get(), m_userB.get()}) {
        QSqlQuery q = db::execute(client->db(), QStringLiteral("select dbo.app_user_id()"), {}, db::Access::Read);
        same(q.next() ? q.value(0).toInt() : -1, client->userId(),
             QStringLiteral("the session's user after the restart"));
    }
}

// Plays one turn in the stage window for the client whose stage it is. The option is counted from
// 1 as in shownOptions(), and it must be among those offered to this user at this moment. The
// window is driven without a modal loop, so a failed check can throw directly.
void WorkingDay::stageAction(SignedInClient &client, int option, const QString &comment)
{
    proceedings::TPostepowanieEtapyForm form(client.ctx(), nullptr);
    check(form.SetId(m_document, 0, QStringLiteral("dokumenty")),
          QStringLiteral("the stage window did not open: %1").arg(boxTexts().join(u'|')));
    form.SetFields();
    check(contract::showAndActivate(&form), QStringLiteral("the stage window was not shown"));
    check(form.shownOptions().contains(option),
          QStringLiteral("option %1 not offered (mode %2)").arg(option).arg(form.actionMode()));
    check(form.EtapyCaption->text().endsWith(m_number),
          QStringLiteral("the stage window's caption: %1").arg(form.EtapyCaption->text()));
    // The window must list the closed stages too: two when B opens it, three when A does.
    same(form.EtapyModel->rowCount(),
         number("select count(*) from postepowania_etapy where dokument_id = ?", {m_document}),
         QStringLiteral("the stages the window lists"));
    form.KomentarzMemo->setPlainText(comment);
    form.ChceWykonacAkcje->setChecked(true);
    // The buttons are indexed from 0, so option 6 is Opcje[5].
    form.Opcje[option - 1]->click();
    form.OkButtonClick();
    // If OK was refused the result is not Accepted, and the boxes in the message tell why.
    same(form.result(), int(QDialog::Accepted),
         QStringLiteral("the stage window's OK (%1)").arg(boxTexts().join(u'|')));
}

void WorkingDay::userBAcceptsAndPassesOn()
{
    // Option 1 accepts the stage and hands the proceeding to the next person on the path, which
    // opens a new stage for A.
    stageAction(*m_userB, 1, QStringLiteral("Zaświadczenie przygotowane"));
    same(stageHistory(), "1:anna:yes 2:bartek:yes 2:anna:-", QStringLiteral("the stages after B"));
    same(text("select komentarz from postepowania_etapy where dokument_id = ? and uzytkownik_id = ? and "
              "rodzaj_etapu = 2",
              {m_document, m_userBId}),
         "Zaświadczenie przygotowane", QStringLiteral("B's comment"));
    // The document itself also names the user whose turn it is, and this must agree with the open
    // stage at the end of the history.
    same(number("select etap_uzytkownik_id from dokumenty where id = ?", {m_document}), m_userAId,
         QStringLiteral("whose stage it is now"));
    noErrors(*m_userB, "B's stage");
}

void WorkingDay::userAClosesProceeding()
{
    // Option 6 ends the proceeding. A's stage is accepted and no fourth one is opened, which the
    // history below confirms.
    stageAction(*m_userA, 6, QStringLiteral("Odpowiedź wysłana"));
    same(text("select postepowanie_status from dokumenty where id = ?", {m_document}), "fin",
         QStringLiteral("the proceeding's status after closing"));
    same(stageHistory(), "1:anna:yes 2:bartek:yes 2:anna:yes", QStringLiteral("the stages after closing"));
    noErrors(*m_userA, "closing");
}

// ------------------------------------------------------ what the day shows

void WorkingDay::registersShowTheDay()
{
    // Both users must find the document: A as its author, B through the rights on its type and
    // category granted by addUser().
    for (SignedInClient *client : {m_userA.get(), m_userB.get()}) {
        documents::TDokumentyForm form(client->ctx(), nullptr, {});
        startListing(form, QStringLiteral("moduly_dokumenty"), QStringLiteral("dokumenty"),
                     QStringLiteral("dokumenty"));
        // Also makes the document the current row, which the field and the title read below depend
        // on.
        check(form.DBView->locate(m_document), QStringLiteral("the document register does not list the document"));
        same(form.ViewGetField(QStringLiteral("nr_rejestracyjny")).toString(), m_number,
             QStringLiteral("the register's number"));
        same(form.GetRecordTitle().contains(kDocumentName), true, QStringLiteral("the register's title"));
        noErrors(*client, "document register");
    }
    // The closed proceeding runs no more.
    for (SignedInClient *client : {m_userA.get(), m_userB.get()})
        same(proceedingsListed(*client, 1), QStringList(), QStringLiteral("running proceedings one takes part in"));
}

void WorkingDay::historyAndLogShowTheDay()
{
    // One entry of type "A" without a column is expected, although the document was opened and its
    // proceeding moved on since then. A step that edits the document's fields would have to extend
    // this text.
    same(text("select string_agg(change_type || ':' || coalesce(column_name, '') || ':' || U.login, ' ' order by "
              "C.id) from data_changes C join uzytkownicy U on U.id = C.user_id where table_name = 'dokumenty' and "
              "record_id = ?",
              {m_document}),
         "A::anna", QStringLiteral("the document's change history"));
    // The query has no filter, so it covers the whole log: exactly the two users and the
    // contractor. The windows for the type, the templates and the document leave no row here.
    same(text("select string_agg(coalesce(user_login, '') || ':' || module || ':' || operation_type || ':' || "
              "coalesce(record_title, ''), ' | ' order by id) from sys_logs"),
         "admin:ustawienia_uzytkownicy:add:Anna Kowalska | admin:ustawienia_uzytkownicy:add:Bartosz Nowak | "
         "anna:moduly_kontrahenci:add:Zakład Usług Łódź",
         QStringLiteral("the operation log"));
    // B signs in twice, the second time with the client that was refused. Neither the end of that
    // client nor the restart adds an event.
    same(text("select string_agg(U.login || ':' || E.kind, ' ' order by E.id) from sys_login_events E join "
              "uzytkownicy U on U.id = E.user_id"),
         "admin:I anna:I bartek:I bartek:I", QStringLiteral("the sign-ins"));
    // The operation log window lists the same rows.
    logs::TLogsForm form(m_admin->ctx(), nullptr);
    startListing(form, QStringLiteral("system_logs"), QStringLiteral("sys_logs"), QStringLiteral("sys_logs"),
                 QStringLiteral("---"));
    // The window has to show the same three rows the query above found, with no filter hiding some
    // of them.
    same(form.GetRecordsCount(), 3, QStringLiteral("rows of the operation log window"));
    noErrors(*m_admin, "operation log");
}

void WorkingDay::summaryPrintoutShowsTheDay()
{
    const QString path = documents::DocumentSummaryPdf(summarySource(*m_userA), m_document);
    check(!path.isEmpty(), QStringLiteral("no summary was made"));
    QPdfDocument pdf;
    same(pdf.load(path), QPdfDocument::Error::None, QStringLiteral("the summary's PDF"));
    QString content;
    // The text of the pages is joined so that it does not matter on which page a value is printed.
    for (int page = 0; page < pdf.pageCount(); ++page)
        content += pdf.getAllText(page).text() + u'\n';
    // Removed before the checks, since a failing one throws and would leave the file behind.
    QFile::remove(path);
    // Covers the document, its contractor, B and the comments from both stages. A value is found
    // only as one unbroken piece of text, so a layout that wraps it over two lines would fail
    // here.
    for (const QString &expected : {m_number, kDocumentName, kContractorName, QStringLiteral("Bartosz Nowak"),
                                    QStringLiteral("Zaświadczenie przygotowane"), QStringLiteral("Odpowiedź wysłana")})
        check(content.contains(expected), QStringLiteral("the summary lacks \"%1\": %2").arg(expected, content));
}

void WorkingDay::mailIsQueued()
{
    documents::TDokumentyWysylanieMailaForm form(m_userA->ctx(), nullptr);
    const QString subject = QStringLiteral("Pismo %1").arg(m_number);
    // The source is copied into the lambda because the form keeps the callback and uses it when
    // the mail is sent. The copy still points to A's session, which outlives the form.
    form.MakeSummaryPdf = [source = summarySource(*m_userA)](int id) {
        return documents::DocumentSummaryPdf(source, id);
    };
    // start() is called as the preparation, after the listing is configured and before the window
    // is shown and reads the recipients.
    startListing(form, QString(), QStringLiteral("uzytkownicy"), QStringLiteral("uzytkownicy_maile"), {}, [&] {
        form.start({0, m_document, 0, subject});
    });
    form.AttachDocumentFilesClick();
    // AddUserClick() works on the current row, so B has to be located first.
    check(form.DBView->locate(m_userBId), QStringLiteral("B is not among the recipients offered"));
    form.AddUserClick();
    form.MessageBody->setPlainText(QStringLiteral("Do wiadomości."));
    // With the button checked, sending calls MakeSummaryPdf and adds the printout as the last
    // attachment.
    form.SummaryButton->setChecked(true);
    form.SendClick();
    m_mail = form.AMailID;
    check(m_mail > 0, QStringLiteral("no mail was queued: %1").arg(boxTexts().join(u'|')));
    // Nothing is sent during the test: the mail waits with sent = 'no', tied to the document and
    // to A as its sender.
    same(text("select recipient_mail || '|' || parent_type || '|' || parent_id || '|' || subject || '|' || sent || "
              "'|' || user_id from mails where id = ?",
              {m_mail}),
         QStringList{QStringLiteral("bartek@biuro.example.pl"), QStringLiteral("MA"), QString::number(m_document),
                     subject, QStringLiteral("no"), QString::number(m_userAId)}
             .join(u'|'),
         QStringLiteral("the queued mail"));
    // The attachments come in the order they were added: scan, letter, summary. The first four
    // bytes tell real PDFs from the text letter, so an empty or mixed-up file would not pass.
    same(text("select string_agg(file_name || ':' || (substr(file_blob, 1, 4) = '%PDF'::bytea)::text, ',' order by id) "
              "from mails_attachments where mail_id = ?",
              {m_mail}),
         "skan_wniosku.pdf:true,odpowiedź.txt:false,Metryczka dokumentu.pdf:true",
         QStringLiteral("the mail's attachments"));
    // The scan must leave in the mail as it came in from disk, byte for byte, having passed
    // through the database twice.
    same(value("select file_blob from mails_attachments where mail_id = ? and file_name = 'skan_wniosku.pdf'", {m_mail})
             .toByteArray(),
         m_scan, QStringLiteral("the scan the mail carries"));
    noErrors(*m_userA, "mail");
}

} // namespace arvena::test
