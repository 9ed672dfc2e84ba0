// The register worker of "arvena-bench register": a real register window over
// 100k contractors and over 100k documents, without a screen. Timed from
// SetListing to the first page painted, to the last page painted after a jump
// to the end, to the first page painted after a sort by name and after a
// search; each beside the same key and page statements run bare through
// psql, and the growth of resident memory; each the best of three runs.
// Then the task register over 100k tasks of a plain user (its visibility
// rule in the query): the first page by date group and two tab switches.
// Then the document register of a plain user over 100k documents in 20
// categories, half of them restricted to participants (the user takes part
// in 5 % of all): the first page, a search and the jump to the end.
// Last the proceedings register of a user who handles 2 % of 100k
// proceedings: the first page of "to accept" and the switches to the
// second tab and back.
// With the argument "visibility": the first pages of the documents,
// proceedings and tasks registers of plain users on sessions of their own,
// which the server's row policies restrict, beside the same statements run
// with the policies and bare by the schema's owner.
#include "bench/workerstart.h"
#include "db/apply/schema.h"
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "documents/windows/dokumentyform.h"
#include "framework/windows/formlistingform.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/postepowaniaform.h"
#include "proceedings/windows/zadaniaform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

using namespace arvena;
using namespace arvena::fw;

namespace {

constexpr int Rows = 100000;
constexpr int Runs = 3;

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Server time of statements run through psql, in milliseconds: bare, as the
// schema's owner whom no row policy restricts, or with a client token as
// the member bound to its user (the policies on).
std::optional<double> psqlMs(const QString &database, const QStringList &statements, const QString &token = {})
{
    const QString untimed = token.isEmpty() ? QStringLiteral("set role ") + schema::OwnerRole
                                            : QStringLiteral("select dbo.app_bind('%1')").arg(token);
    QStringList args{QStringLiteral("-X"), QStringLiteral("-q"),
                     QStringLiteral("-U"), token.isEmpty() ? QStringLiteral("arvena_admin") : test::TesterRole,
                     QStringLiteral("-d"), database,
                     QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-c"), QStringLiteral("set search_path to dbo"),
                     QStringLiteral("-c"), untimed,
                     // as the client's sessions run
                     QStringLiteral("-c"), QStringLiteral("set jit = off"),
                     QStringLiteral("-c"), QStringLiteral("\\timing on")};
    for (const QString &s : statements)
        args << QStringLiteral("-c") << s;
    QProcess p;
    p.start(QStringLiteral("psql"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("psql: %s", p.readAllStandardError().constData());
        return std::nullopt;
    }
    static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
    double total = 0;
    auto it = time.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext())
        total += it.next().captured(1).toDouble();
    return total;
}

struct Spec {
    QString name;
    QString table;
    QString columns;
    QString fill; // inserts Rows rows
    QList<FieldDesc> fields;
    QList<ColumnDesc> grid;
    QString searchLabel;
    QString searchText;
};

Spec contractors()
{
    return {QStringLiteral("contractors"),
            QStringLiteral("kontrahenci"),
            QStringLiteral("K.nazwa, K.numer, K.miasto, K.nip"),
            QStringLiteral("insert into kontrahenci (nazwa, numer, miasto, nip, sys_deleted, sys_user) "
                           "select 'Kontrahent ' || md5(n::text), n || '/03/2024', "
                           "(array['Łódź','Lublin','Malbork','Żywiec'])[1 + n % 4], lpad(n::text, 10, '0'), 'no', 0 "
                           "from generate_series(1, %1) n")
                .arg(Rows),
            {{"nazwa", "Nazwa", 3, FieldKind::Text},
             {"numer", "Numer", 3, FieldKind::Text},
             {"miasto", "Miasto", 3, FieldKind::Text},
             {"nip", "NIP", 3, FieldKind::Text}},
            {{"DBViewnazwa", "nazwa", "Nazwa", 0, true, 300},
             {"DBViewnumer", "numer", "Numer", 0, true, 120},
             {"DBViewmiasto", "miasto", "Miasto", 0, true, 120},
             {"DBViewnip", "nip", "NIP", 0, true, 120}},
            QStringLiteral("Numer"),
            QStringLiteral("4242*2024")};
}

Spec plainDocuments()
{
    return {QStringLiteral("documents"),
            QStringLiteral("dokumenty"),
            QStringLiteral("K.nazwa, K.nr_rejestracyjny, K.data_dodania"),
            QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, data_dodania, sys_deleted, sys_user) "
                           "select 'Dokument ' || md5(n::text), 'DOK/' || n || '/2024', "
                           "timestamp '2024-01-01' + n * interval '1 minute', 'no', 0 "
                           "from generate_series(1, %1) n")
                .arg(Rows),
            {{"nazwa", "Nazwa", 3, FieldKind::Text},
             {"nr_rejestracyjny", "Numer", 3, FieldKind::Text},
             {"data_dodania", "Data dodania", 3, FieldKind::DateTime}},
            {{"DBViewnazwa", "nazwa", "Nazwa", 0, true, 300},
             {"DBViewnr_rejestracyjny", "nr_rejestracyjny", "Numer", 0, true, 140},
             {"DBViewdata_dodania", "data_dodania", "Data dodania", 0, true, 140}},
            QStringLiteral("Numer"),
            QStringLiteral("DOK/4242*")};
}

// A register of the spec's table with its own columns after the base ones.
class BenchRegister : public TFormListingForm {
public:
    BenchRegister(FrameworkContext &ctx, const Spec &spec) : TFormListingForm(ctx, nullptr)
    {
        LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else "
                                             "'(system)' end) as record_user, K.id, ")
                                  + spec.columns);
        QList<FieldDesc> fields = spec.fields;
        fields.prepend({"id", "Numer ID", 4, FieldKind::Integer});
        fields.append({"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"});
        declareFields(fields);
        QList<ColumnDesc> grid = spec.grid;
        grid.append({"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 160});
        declareColumns(grid);
        resize(1024, 700);
    }
};

// Counts the paints of the grid, so a step ends when its page is on screen.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *viewport) { viewport->installEventFilter(this); }
    // Runs `step` and waits until the grid has painted afterwards; ms.
    qint64 untilPainted(const std::function<void()> &step)
    {
        m_painted = false;
        QElapsedTimer t;
        t.start();
        step();
        while (!m_painted && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return t.elapsed();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true; // the paint itself runs before processEvents returns
        return false;
    }

private:
    bool m_painted = false;
};

struct Step {
    QString name;
    qint64 ms = 0;
    double bare = -1;
};

// The key pass and one page of the register's model through psql: bare, or
// as the token's user.
double bareMs(const QString &database, const RegisterModel &m, bool keyPass, int page, const QString &token = {})
{
    QStringList statements;
    if (keyPass)
        statements << m.keyPassSql();
    QString pageSql = m.pageSql();
    pageSql.replace(QStringLiteral("?"), QLatin1Char('\'') + m.pageIds(page) + QLatin1Char('\''));
    statements << pageSql;
    return psqlMs(database, statements, token).value_or(-1);
}

// One run in a new window: the steps in order, and the rows after the
// search and the growth of resident memory while the window holds them.
struct Run {
    QList<Step> steps;
    int rowsAfterSearch = 0;
    qint64 growthKb = 0;
};

Run runOnce(const Spec &spec, const QString &database, FrameworkContext &ctx, QTextStream &out)
{
    const qint64 before = residentKb();
    Run run;
    BenchRegister form(ctx, spec);
    PaintWatch watch(form.DBView->viewport());
    RegisterModel &m = *form.LocalDS;
    run.steps << Step{QStringLiteral("SetListing to first page painted"), watch.untilPainted([&] {
                          ListingConfig config;
                          config.GridViewName = spec.table + QStringLiteral("_bench");
                          config.TableName = spec.table;
                          form.SetListing(config);
                          form.show();
                      })};
    run.steps.last().bare = bareMs(database, m, true, 0);

    run.steps << Step{QStringLiteral("jump to the end"), watch.untilPainted([&] {
                          QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                          QCoreApplication::sendEvent(form.DBView, &end);
                      })};
    run.steps.last().bare = bareMs(database, m, false, (m.rowCount() - 1) / RegisterModel::PageSize);
    if (form.DBView->currentIndex().row() != m.rowCount() - 1)
        out << spec.name << ": the jump did not reach the last row\n";

    const int nameColumn = form.DBView->columnOf(QStringLiteral("DBViewnazwa"));
    run.steps << Step{QStringLiteral("sort by name"),
                      watch.untilPainted([&] { form.DBView->header()->sectionClicked(nameColumn); })};
    run.steps.last().bare = bareMs(database, m, true, 0);

    run.steps << Step{QStringLiteral("search"), watch.untilPainted([&] {
                          form.szMode->setCurrentText(spec.searchLabel);
                          form.szText->setText(spec.searchText);
                          form.SearchButtonClick();
                      })};
    run.steps.last().bare = bareMs(database, m, true, 0);
    run.rowsAfterSearch = m.rowCount();
    run.growthKb = residentKb() - before;
    return run;
}

// Each step is the best of Runs runs on either side (the machine is shared).
void keepBest(QList<Step> &best, const QList<Step> &run)
{
    for (int s = 0; s < best.size(); ++s) {
        best[s].ms = std::min(best[s].ms, run[s].ms);
        if (run[s].bare > 0 && (best[s].bare <= 0 || run[s].bare < best[s].bare))
            best[s].bare = run[s].bare;
    }
}

// The best of Runs runs of `run`.
QList<Step> bestOf(const std::function<QList<Step>()> &run)
{
    QList<Step> best = run();
    for (int i = 1; i < Runs; ++i)
        keepBest(best, run());
    return best;
}

void report(const QString &name, const QList<Step> &steps, QTextStream &out)
{
    for (const Step &s : steps)
        out << name << "\t" << s.name << "\t" << s.ms << "\t" << QString::number(s.bare, 'f', 1) << "\t"
            << (s.bare > 0 ? QString::number(s.ms / s.bare, 'f', 2) : QStringLiteral("-")) << "\n";
}

// A register of the spec's table over Rows rows, reported as the best runs.
int runRegister(const Spec &spec, test::TestDatabase &database, FrameworkContext &ctx, QTextStream &out)
{
    QSqlQuery fill(database.database());
    if (!fill.exec(spec.fill)) {
        out << spec.name << ": cannot fill: " << fill.lastError().text() << "\n";
        return 1;
    }
    database.execAsOwner(QStringLiteral("analyze ") + spec.table); // both sides plan with the same statistics
    Run best = runOnce(spec, database.name(), ctx, out);
    for (int i = 1; i < Runs; ++i) {
        const Run run = runOnce(spec, database.name(), ctx, out);
        keepBest(best.steps, run.steps);
        best.growthKb = std::max(best.growthKb, run.growthKb);
    }
    report(spec.name, best.steps, out);
    out << spec.name << "\trows after search\t" << best.rowsAfterSearch << "\t\t\n";
    out << spec.name << "\tresident memory growth\t" << best.growthKb / 1024 << " MB\t\t\n";
    return 0;
}

// SetListing of the register over `table` to its first page painted, beside its statements bare.
Step firstPage(TFormListingForm &form, PaintWatch &watch, const QString &name, const QString &table,
               const QString &database)
{
    Step step{name, watch.untilPainted([&] {
                  ListingConfig config;
                  config.GridViewName = table + QStringLiteral("_bench");
                  config.TableName = table;
                  form.SetListing(config);
                  form.show();
              })};
    step.bare = bareMs(database, *form.LocalDS, true, 0);
    return step;
}

// The task register of a plain user to whom all tasks are given: dates
// spread over four months around today, a fifth done, a third without a
// signal date.
QList<Step> runTasksOnce(const QString &database, FrameworkContext &ctx)
{
    QList<Step> steps;
    proceedings::TZadaniaForm form(ctx, nullptr);
    form.resize(1024, 700);
    PaintWatch watch(form.DBView->viewport());
    RegisterModel &m = *form.LocalDS;
    steps << firstPage(form, watch, QStringLiteral("SetListing to first page painted (grouped)"),
                       QStringLiteral("zadania"), database);
    for (const auto tab : {proceedings::TaskTab::All, proceedings::TaskTab::Overdue}) {
        steps << Step{QStringLiteral("tab \"%1\"").arg(form.TC->tabText(int(tab))),
                      watch.untilPainted([&] { form.TC->setCurrentIndex(int(tab)); })};
        steps.last().bare = bareMs(database, m, true, 0);
    }
    return steps;
}

int runTasks(test::TestDatabase &database, UserSession &session, FrameworkContext &ctx, QTextStream &out)
{
    QSqlQuery q(database.database());
    if (!q.exec(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                               "('zadania', 'Jan Zadaniowy', 'no', 0) returning id"))
        || !q.next()) {
        out << "tasks: cannot add the user: " << q.lastError().text() << "\n";
        return 1;
    }
    const int user = q.value(0).toInt();
    if (!q.exec(QStringLiteral("insert into zadania (opis, uzytkownik_id, sys_user, prywatne, wykonane, priorytet, "
                               "data_dodania, data_sygnalizacji, termin_wykonania, sys_deleted) "
                               "select 'Zadanie ' || md5(n::text), %1, %1, 'no', "
                               "case when n % 5 = 0 then 'yes' else 'no' end, n % 4 - 1, "
                               "localtimestamp - (n % 120) * interval '1 day', "
                               "case when n % 3 = 0 then null else localtimestamp + (n % 120 - 60) * interval "
                               "'1 day' end, localtimestamp + (n % 90 - 45) * interval '1 day', 'no' "
                               "from generate_series(1, %2) n")
                    .arg(user)
                    .arg(Rows))) {
        out << "tasks: cannot fill: " << q.lastError().text() << "\n";
        return 1;
    }
    database.execAsOwner(QStringLiteral("analyze zadania"));
    session.openUserById(user);
    session.setUserID(user);
    report(QStringLiteral("tasks"), bestOf([&] { return runTasksOnce(database.name(), ctx); }), out);
    return 0;
}

QList<Step> runDocumentsOnce(const QString &database, FrameworkContext &ctx)
{
    QList<Step> steps;
    arvena::documents::TDokumentyForm form(ctx, nullptr, {});
    form.resize(1024, 700);
    PaintWatch watch(form.DBView->viewport());
    RegisterModel &m = *form.LocalDS;
    steps << firstPage(form, watch, QStringLiteral("SetListing to first page painted"), QStringLiteral("dokumenty"),
                       database);
    steps << Step{QStringLiteral("search"), watch.untilPainted([&] {
                      form.szMode->setCurrentText(QStringLiteral("Numer"));
                      form.szText->setText(QStringLiteral("DOK/42*"));
                      form.SearchButtonClick();
                  })};
    steps.last().bare = bareMs(database, m, true, 0);
    steps << Step{QStringLiteral("search cleared"), watch.untilPainted([&] {
                      form.szText->clear();
                      form.SearchButtonClick();
                  })};
    steps.last().bare = bareMs(database, m, true, 0);
    steps << Step{QStringLiteral("jump to the end"), watch.untilPainted([&] {
                      QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                      QCoreApplication::sendEvent(form.DBView, &end);
                  })};
    steps.last().bare = bareMs(database, m, false, (m.rowCount() - 1) / RegisterModel::PageSize);
    // The first type's tab, its additional fields chosen as columns.
    steps << Step{QStringLiteral("type tab with its fields"), watch.untilPainted([&] {
                      form.TC->setCurrentIndex(1);
                      for (const QString &field : {QStringLiteral("pole_1"), QStringLiteral("pole_2"),
                                                   QStringLiteral("pole_3")})
                          form.DBView->setColumnHidden(m.fieldColumn(field), false);
                  })};
    steps.last().bare = bareMs(database, m, true, 0);
    return steps;
}

// The reader, his 5 types and 20 categories, and the documents; the first
// type shows three additional fields.
bool fillDocuments(test::TestDatabase &database, int &reader, QTextStream &out)
{
    QSqlQuery q(database.database());
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        out << "documents: cannot fill: " << q.lastError().text() << "\n";
        return false;
    };
    if (!run(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                            "('czytelnik', 'Jan Czytelnik', 'no', 0) returning id"))
        || !q.next())
        return false;
    reader = q.value(0).toInt();
    const QString user = QString::number(reader);
    return run(QStringLiteral("insert into typy_dokumentow (nazwa, ordering, sys_user) select 'Typ ' || n, n, 0 from "
                              "generate_series(1, 5) n"))
           && run(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) select %1, id "
                                 "from typy_dokumentow")
                      .arg(user))
           && run(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) select "
                                 "'Kategoria ' || n, 0, n, 0 from generate_series(1, 20) n"))
           && run(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                                 "select %1, id from kategorie_dokumentow")
                      .arg(user))
           // Even rows are public documents; odd ones finished proceedings
           // restricted to their participants, the reader among them in one of ten.
           && run(QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, data_dodania, typ_dokumentu_id, "
                                 "postepowanie_status, widoczny_tylko_dla_uczestnikow, lista_uczestnikow, "
                                 "sys_deleted, sys_user) select 'Dokument ' || md5(n::text), 'DOK/' || n || '/2026', "
                                 "localtimestamp - n * interval '20 seconds', (select min(id) from typy_dokumentow) "
                                 "+ n % 5, case when n % 2 = 1 then 'fin' end, case when n % 2 = 1 then 'yes' else "
                                 "'no' end, case when n % 2 = 1 then ';' || (n % 7 + 100000) || ';;-' || (n % 3 + 1) "
                                 "|| ';' || case when n % 20 = 1 then ';%1;' else '' end end, 'no', 0 from "
                                 "generate_series(1, %2) n")
                      .arg(user)
                      .arg(Rows))
           && run(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user) select D.id, "
                                 "(select min(id) from kategorie_dokumentow) + D.id % 20, 0 from dokumenty D where "
                                 "D.nr_rejestracyjny like 'DOK/%/2026' union all select D.id, (select min(id) from "
                                 "kategorie_dokumentow) + (D.id + 3) % 20, 0 from dokumenty D where "
                                 "D.nr_rejestracyjny like 'DOK/%/2026' and D.id % 7 = 0"))
           && run(QStringLiteral("select dbo.add_field('dokumenty', 'pole_' || n, 'T', 50) from generate_series(1, 3) n"))
           && run(QStringLiteral("insert into app_fields (table_name, field_name, field_type, nazwa, description, "
                                 "field_visible, field_editable, ordering, sys_user) select 'dokumenty', 'pole_' || n, "
                                 "'T', 'Pole ' || n, 'Pole ' || n, 'yes', 'yes', n, 0 from generate_series(1, 3) n"))
           && run(QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) "
                                 "select (select min(id) from typy_dokumentow), id, ordering from app_fields where "
                                 "field_name like 'pole_%'"))
           && run(QStringLiteral("update dokumenty set pole_1 = 'A' || id, pole_2 = 'B' || id % 100, pole_3 = "
                                 "md5(id::text)"));
}

int runDocuments(test::TestDatabase &database, UserSession &session, FrameworkContext &ctx, QTextStream &out)
{
    int reader = 0;
    if (!fillDocuments(database, reader, out))
        return 1;
    database.execAsOwner(QStringLiteral("analyze dokumenty"));
    database.execAsOwner(QStringLiteral("analyze dokumenty_kategorie"));
    session.openUserById(reader);
    session.setUserID(reader);
    report(QStringLiteral("documents of a plain user"), bestOf([&] { return runDocumentsOnce(database.name(), ctx); }),
           out);
    return 0;
}

QList<Step> runProceedingsOnce(const QString &database, FrameworkContext &ctx)
{
    QList<Step> steps;
    proceedings::TPostepowaniaForm form(ctx, nullptr);
    form.resize(1024, 700);
    PaintWatch watch(form.DBView->viewport());
    RegisterModel &m = *form.LocalDS;
    steps << firstPage(form, watch, QStringLiteral("SetListing to first page painted (to accept)"),
                       QStringLiteral("dokumenty"), database);
    for (const int tab : {int(proceedings::TakingPartTab), int(proceedings::MyActionTab)}) {
        steps << Step{QStringLiteral("tab \"%1\"").arg(form.TC->tabText(tab)),
                      watch.untilPainted([&] { form.TC->setCurrentIndex(tab); })};
        steps.last().bare = bareMs(database, m, true, 0);
    }
    return steps;
}

// The handler, 100k proceedings (a tenth not started) with one planned stage
// and one history row each; he handles one in fifty and takes part in as many.
bool fillProceedings(test::TestDatabase &database, int &handler, QTextStream &out)
{
    QSqlQuery q(database.database());
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        out << "proceedings: cannot fill: " << q.lastError().text() << "\n";
        return false;
    };
    if (!run(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                            "('prowadzacy', 'Jan Prowadzący', 'no', 0) returning id"))
        || !q.next())
        return false;
    handler = q.value(0).toInt();
    const QString user = QString::number(handler);
    const QString owner = QStringLiteral("(case when n % 50 = 5 then %1 else 100000 + n % 7 end)").arg(user);
    return run(QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, data_dodania, typ_dokumentu_id, "
                              "postepowanie_status, etap_uzytkownik_id, etap_edytowany, procent_postepu, data_etapu, "
                              "postepowanie_priorytet, sys_deleted, sys_user) select 'Postępowanie ' || md5(n::text), "
                              "'POST/' || n || '/2026', localtimestamp - n * interval '20 seconds', (select min(id) "
                              "from typy_dokumentow) + n % 5, case when n % 10 = 0 then 'new' else 'run' end, case "
                              "when n % 10 = 0 then 0 else %1 end, 'yes', n % 101, localtimestamp, n % 3, 'no', "
                              "100000 + n % 11 from generate_series(1, %2) n")
                   .arg(owner)
                   .arg(Rows))
           && run(QStringLiteral("insert into postepowania_osoby (dokument_id, uzytkownik_id, ordering, akceptacja, "
                                 "etap_aktywny, nazwa_etapu, sys_deleted) select D.id, case when D.id % 50 = 25 then "
                                 "%1 else 100000 + D.id % 7 end, 1, 'no', 'yes', 'Akceptacja', 'no' from dokumenty D "
                                 "where D.nr_rejestracyjny like 'POST/%'")
                      .arg(user))
           && run(QStringLiteral("insert into postepowania_etapy (dokument_id, uzytkownik_id, rodzaj_etapu, ordering, "
                                 "sys_date) select D.id, D.etap_uzytkownik_id, 2, 1, localtimestamp from dokumenty D "
                                 "where D.nr_rejestracyjny like 'POST/%' and D.postepowanie_status = 'run'"));
}

int runProceedings(test::TestDatabase &database, UserSession &session, FrameworkContext &ctx, QTextStream &out)
{
    int handler = 0;
    if (!fillProceedings(database, handler, out))
        return 1;
    for (const char *table : {"dokumenty", "postepowania_osoby", "postepowania_etapy"})
        database.execAsOwner(QStringLiteral("analyze ") + QLatin1String(table));
    session.openUserById(handler);
    session.setUserID(handler);
    report(QStringLiteral("proceedings of a handler"), bestOf([&] { return runProceedingsOnce(database.name(), ctx); }),
           out);
    return 0;
}

// ---- "visibility": the registers of a plain user whose own session the
// server's row policies restrict.

// 100k tasks among 50 users and the plain user, who created one in forty,
// is given one in fifty and stands in for one user; one in eleven is private.
bool fillVisibleTasks(test::TestDatabase &database, int &user, QTextStream &out)
{
    QSqlQuery q(database.database());
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        out << "tasks: cannot fill: " << q.lastError().text() << "\n";
        return false;
    };
    if (!run(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                            "('zadaniowy', 'Jan Zadaniowy', 'no', 0) returning id"))
        || !q.next())
        return false;
    user = q.value(0).toInt();
    const QString u = QString::number(user);
    return run(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) select "
                              "'inny' || n, 'Inny ' || n, 'no', 0 from generate_series(1, 50) n"))
           && run(QStringLiteral("update uzytkownicy set zastepca_id = %1 where login = 'inny1'").arg(u))
           && run(QStringLiteral("insert into zadania (opis, uzytkownik_id, sys_user, prywatne, wykonane, priorytet, "
                                 "data_dodania, data_sygnalizacji, termin_wykonania, sys_deleted) select 'Zadanie ' || "
                                 "md5(n::text), case when n % 50 = 0 then %1 else (select min(id) from uzytkownicy where "
                                 "login like 'inny%') + n % 49 end, case when n % 40 = 0 then %1 else (select min(id) "
                                 "from uzytkownicy where login like 'inny%') + n % 47 end, case when n % 11 = 0 then "
                                 "'yes' else 'no' end, case when n % 5 = 0 then 'yes' else 'no' end, n % 4 - 1, "
                                 "localtimestamp - (n % 120) * interval '1 day', case when n % 3 = 0 then null else "
                                 "localtimestamp + (n % 120 - 60) * interval '1 day' end, localtimestamp + (n % 90 - 45) "
                                 "* interval '1 day', 'no' from generate_series(1, %2) n")
                      .arg(u)
                      .arg(Rows));
}

// The first page of a register for a user signed in on a session of his own:
// the window's time, and its statements through psql as that user (the
// policies on) and bare; each the best of Runs.
struct Sight {
    qint64 window = 0;
    double member = -1;
    double bare = -1;
    int rows = 0; // top-level rows: groups while grouped
};

Sight sightOf(test::TestDatabase &database, int user,
              const std::function<std::unique_ptr<TFormListingForm>(FrameworkContext &)> &make, const QString &table)
{
    test::MemberConnection member(database);
    database.bindSession(member.db(), user);
    const QString token = database.issueToken(user);
    SetMainDB(member.db()); // the helpers read as the user too
    bench::SignedIn signedIn(member.db(), user);
    Sight best;
    for (int i = 0; i < Runs; ++i) {
        const std::unique_ptr<TFormListingForm> form = make(signedIn.ctx);
        form->resize(1024, 700);
        PaintWatch watch(form->DBView->viewport());
        const Step step = firstPage(*form, watch, QString(), table, database.name());
        const double withPolicies = bareMs(database.name(), *form->LocalDS, true, 0, token);
        best.window = i == 0 ? step.ms : std::min(best.window, step.ms);
        if (step.bare > 0 && (best.bare <= 0 || step.bare < best.bare))
            best.bare = step.bare;
        if (withPolicies > 0 && (best.member <= 0 || withPolicies < best.member))
            best.member = withPolicies;
        best.rows = form->LocalDS->rowCount();
    }
    SetMainDB(database.database());
    return best;
}

void reportSight(const QString &name, const Sight &s, QTextStream &out)
{
    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? QString::number(a / b, 'f', 2) : "-"; };
    out << name << "\t" << s.rows << "\t" << s.window << "\t" << QString::number(s.member, 'f', 1) << "\t"
        << QString::number(s.bare, 'f', 1) << "\t" << ratio(s.member, s.bare) << "\t" << ratio(s.window, s.bare)
        << "\t" << (s.window < 500 && s.member > 0 && s.member < 2 * s.bare ? "yes" : "NO") << "\n";
}

int runVisibility(test::TestDatabase &database, QTextStream &out)
{
    using Make = std::function<std::unique_ptr<TFormListingForm>(FrameworkContext &)>;
    const struct {
        QString name;
        std::function<bool(test::TestDatabase &, int &, QTextStream &)> fill;
        QStringList analyzed;
        Make make;
        QString table;
    } registers[] = {
        {QStringLiteral("documents"), fillDocuments, {QStringLiteral("dokumenty"), QStringLiteral("dokumenty_kategorie")},
         [](FrameworkContext &ctx) {
             return std::make_unique<arvena::documents::TDokumentyForm>(ctx, nullptr,
                                                                        arvena::documents::DocumentRegisterHooks{});
         },
         QStringLiteral("dokumenty")},
        {QStringLiteral("proceedings (to accept)"),
         [](test::TestDatabase &db, int &user, QTextStream &o) {
             // The handler may see the documents' types and categories as the reader does.
             QSqlQuery q(db.database());
             return fillProceedings(db, user, o)
                    && q.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) "
                                             "select %1, id from typy_dokumentow; insert into "
                                             "uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                                             "select %1, id from kategorie_dokumentow")
                                  .arg(user));
         },
         {QStringLiteral("dokumenty"), QStringLiteral("postepowania_osoby"), QStringLiteral("postepowania_etapy")},
         [](FrameworkContext &ctx) { return std::make_unique<proceedings::TPostepowaniaForm>(ctx, nullptr); },
         QStringLiteral("dokumenty")},
        {QStringLiteral("tasks (to do, grouped)"), fillVisibleTasks,
         {QStringLiteral("zadania"), QStringLiteral("uzytkownicy")},
         [](FrameworkContext &ctx) { return std::make_unique<proceedings::TZadaniaForm>(ctx, nullptr); },
         QStringLiteral("zadania")},
    };
    // User 1 is the administrator, whom the document register shows everything.
    QSqlQuery admin(database.database());
    if (!admin.exec(QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) values "
                                   "('szef', 'Jan Szef', 'yes', 0)"))) {
        out << "cannot add the administrator: " << admin.lastError().text() << "\n";
        return 1;
    }
    out << "register\trows shown\twindow ms\twith policies ms\tbare ms\tratio\twindow/bare\tgoal met\n";
    for (const auto &r : registers) {
        int user = 0;
        if (!r.fill(database, user, out))
            return 1;
        for (const QString &table : r.analyzed)
            database.execAsOwner(QStringLiteral("analyze ") + table);
        reportSight(r.name, sightOf(database, user, r.make, r.table), out);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool visibility = argc > 1 && qstrcmp(argv[1], "visibility") == 0;
    return bench::runOnTestDatabase(argc, argv, [visibility](QTextStream &out, test::TestDatabase &database) {
        if (visibility)
            return runVisibility(database, out);
        UserSession session;
        session.setDatabase(database.database());
        session.setConnected(true);
        OpenRecords records;
        FrameworkContext ctx(database.database(), session, records);
        out << "register\toperation\twindow ms\tpsql ms\tratio\n";
        int result = 0;
        for (const Spec &spec : {contractors(), plainDocuments()})
            result |= runRegister(spec, database, ctx, out);
        result |= runTasks(database, session, ctx, out);
        result |= runDocuments(database, session, ctx, out);
        result |= runProceedings(database, session, ctx, out);
        return result;
    });
}
