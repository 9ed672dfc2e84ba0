// "register": a register of 100k contractors and of 100k documents: the time
// from configuring it to its first page, to its last page (a jump to the end),
// a sort by name and a search, each beside the same key and page statements
// run bare through psql; and the growth of resident memory.
#include "bench/bench.h"
#include "framework/core/querytemplate.h"
#include "framework/core/registermodel.h"
#include "tests/support/dbfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <optional>

namespace {

using namespace arvena;
using namespace arvena::fw;

constexpr int kRows = 100000;
constexpr int kVisibleRows = 40;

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

// Server time of statements run bare through psql, in milliseconds.
std::optional<double> psqlMs(const QString &database, const QStringList &statements)
{
    QStringList args{QStringLiteral("-X"), QStringLiteral("-q"),
                     QStringLiteral("-U"), test::TesterRole,
                     QStringLiteral("-d"), database,
                     QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-c"), QStringLiteral("set search_path to dbo"),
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

// Reads the rows a grid shows from `first` on (the page they lie in).
void touchRows(const RegisterModel &m, int first)
{
    for (int r = first; r < std::min(m.rowCount(), first + kVisibleRows); ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            m.data(m.index(r, c));
}

struct Register {
    QString name;
    QString fill; // inserts kRows rows
    QueryTemplate query;
    QList<FieldDesc> fields;
    QString searchField;
    QString searchText;
};

// A register over `table`: its own columns after the base ones, the fields
// in the model's order (id and record_user added), searched in `searchField`.
Register makeRegister(const QString &name, const QString &table, const QString &columns, const QString &fill,
                      QList<FieldDesc> fields, const QString &searchField, const QString &searchText)
{
    fields.prepend({"id", "Numer ID", 4, FieldKind::Integer});
    fields.append({"record_user", "Dodane przez", 0, FieldKind::Text});
    Register r{name, fill.arg(kRows), {}, fields, searchField, searchText};
    r.query.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' end) "
                                      "as record_user, K.id, ")
                           + columns);
    r.query.setLine(QueryTemplate::TableLine, table + QStringLiteral(" K"));
    return r;
}

Register contractors()
{
    return makeRegister(
        QStringLiteral("contractors"), QStringLiteral("kontrahenci"),
        QStringLiteral("K.nazwa, K.numer, K.miasto, K.nip"),
        QStringLiteral("insert into kontrahenci (nazwa, numer, miasto, nip, sys_deleted, sys_user) "
                       "select 'Kontrahent ' || md5(n::text), n || '/03/2024', "
                       "(array['Łódź','Lublin','Malbork','Żywiec'])[1 + n % 4], lpad(n::text, 10, '0'), 'no', 0 "
                       "from generate_series(1, %1) n"),
        {{"nazwa", "Nazwa", 3, FieldKind::Text},
         {"numer", "Numer", 3, FieldKind::Text},
         {"miasto", "Miasto", 3, FieldKind::Text},
         {"nip", "NIP", 3, FieldKind::Text}},
        QStringLiteral("K.numer"), QStringLiteral("4242*2024"));
}

Register documents()
{
    return makeRegister(
        QStringLiteral("documents"), QStringLiteral("dokumenty"),
        QStringLiteral("K.nazwa, K.nr_rejestracyjny, K.data_dodania"),
        QStringLiteral("insert into dokumenty (nazwa, nr_rejestracyjny, data_dodania, sys_deleted, sys_user) "
                       "select 'Dokument ' || md5(n::text), 'DOK/' || n || '/2024', "
                       "timestamp '2024-01-01' + n * interval '1 minute', 'no', 0 "
                       "from generate_series(1, %1) n"),
        {{"nazwa", "Nazwa", 3, FieldKind::Text},
         {"nr_rejestracyjny", "Numer", 3, FieldKind::Text},
         {"data_dodania", "Data dodania", 3, FieldKind::DateTime}},
        QStringLiteral("K.nr_rejestracyjny"), QStringLiteral("DOK/4242*"));
}

struct Step {
    QString name;
    qint64 ms = 0;
    double bare = 0;
};

// One operation through the model, and its key pass and page bare.
Step measure(const QString &name, const QString &database, RegisterModel &m, const std::function<void()> &operation,
             bool keyPass, int page)
{
    QElapsedTimer t;
    t.start();
    operation();
    Step s{name, t.elapsed(), 0};
    QStringList bare;
    if (keyPass)
        bare << m.keyPassSql();
    QString pageSql = m.pageSql();
    pageSql.replace(QStringLiteral("?"), QLatin1Char('\'') + m.pageIds(page) + QLatin1Char('\''));
    bare << pageSql;
    s.bare = psqlMs(database, bare).value_or(-1);
    return s;
}

int runRegister(const QStringList &, QTextStream &out)
{
    test::TestDatabase database;
    if (!database.isValid()) {
        out << "no test database: " << database.error() << "\n";
        return 1;
    }
    const qint64 before = residentKb();
    out << "register\toperation\tmodel ms\tpsql ms\n";
    for (Register r : {contractors(), documents()}) {
        QSqlQuery fill(database.database());
        if (!fill.exec(r.fill)) {
            out << r.name << ": cannot fill: " << fill.lastError().text() << "\n";
            return 1;
        }
        RegisterModel m(database.database());
        const int last = kRows - 1;
        QList<Step> steps;
        steps << measure(
            QStringLiteral("open to first page"), database.name(), m,
            [&] {
                m.setFields(r.fields);
                m.setQuery(r.query.text());
                m.refresh();
                touchRows(m, 0);
            },
            true, 0);
        steps << measure(
            QStringLiteral("jump to last page"), database.name(), m, [&] { touchRows(m, last - kVisibleRows + 1); },
            false, last / RegisterModel::PageSize);
        steps << measure(
            QStringLiteral("sort by name"), database.name(), m,
            [&] {
                m.sort(1, Qt::AscendingOrder);
                touchRows(m, 0);
            },
            true, 0);
        steps << measure(
            QStringLiteral("search"), database.name(), m,
            [&] {
                r.query.setLine(
                    QueryTemplate::SearchLine,
                    BuildSearchLine({{},
                                     {},
                                     {},
                                     {},
                                     BuildSearchCondition(r.searchText, r.searchField, {}, false, FieldKind::Text)}));
                m.setQuery(r.query.text());
                m.refresh();
                touchRows(m, 0);
            },
            true, 0);
        for (const Step &s : steps)
            out << r.name << "\t" << s.name << "\t" << s.ms << "\t" << QString::number(s.bare, 'f', 1) << "\n";
        out << r.name << "\trows after search\t" << m.rowCount() << "\t\n";
    }
    out << "resident memory growth\t" << (residentKb() - before) / 1024 << " MB\n";
    return 0;
}

} // namespace

ARVENA_BENCHMARK("register", "100k contractors and documents: first page, last page, sort, search vs psql",
                 runRegister);
