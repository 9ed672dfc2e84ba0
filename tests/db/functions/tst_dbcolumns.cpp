// Every table and column of the schema against the list of tests/data/db/columns.txt: types,
// lengths and defaults, so that a change to the schema shows here before a window meets it.
#include "tests/db/functions/dbtest.h"
#include "tests/support/testdata.h"

#include <QFile>
#include <QMap>
#include <QStringList>

using namespace arvena::test;

namespace {

// table -> its columns as "column type default" lines, in the file's order.
using ColumnLists = QMap<QString, QStringList>;

// Empty, with `problem` set, when the file cannot be read or has a malformed line.
ColumnLists expectedColumns(QString &problem)
{
    ColumnLists lists;
    QFile f(testDataPath(QStringLiteral("db/columns.txt")));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problem = f.fileName() + QStringLiteral(": ") + f.errorString();
        return {};
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 4) {
            problem = QStringLiteral("malformed line: ") + line;
            return {};
        }
        if (parts[2] != QLatin1String("absent"))
            lists[parts[0]] << parts.mid(1).join(QLatin1Char(' '));
        else
            lists[parts[0]]; // the table is listed even when all its listed columns are absent
    }
    return lists;
}

// The same rendering of the server's catalogue as the file uses.
const char *const ActualColumns = R"(
select c.column_name || ' ' ||
  case when c.domain_name is not null then c.domain_name
       when c.data_type = 'character varying' then 'varchar(' || c.character_maximum_length || ')'
       when c.data_type = 'numeric' then 'numeric(' || c.numeric_precision || ',' || c.numeric_scale || ')'
       when c.data_type = 'timestamp without time zone' then 'timestamp'
       else c.data_type end || ' ' ||
  case when c.is_identity = 'YES' then 'identity'
       when c.column_default is null then '-'
       when c.column_default ilike 'localtimestamp%' then 'now'
       else regexp_replace(c.column_default, '::[a-z ]+$', '') end
from information_schema.columns c
where c.table_schema = 'dbo' and c.table_name = ? and c.column_name not like 'cln\_%'
order by c.ordinal_position)";

QStringList strings(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &v : values)
        out << v.toString();
    return out;
}

} // namespace

class TestDbColumns : public DbTestCase {
    Q_OBJECT

private slots:
    void tableColumns_data();
    void tableColumns();
    void everyTableIsListed();
};

void TestDbColumns::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QString problem;
    const ColumnLists lists = expectedColumns(problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (auto it = lists.begin(); it != lists.end(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestDbColumns::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QStringList actual = strings(column(db(), ActualColumns, {table}));
    QStringList expected = columns;
    // Column order is not part of the contract.
    actual.sort();
    expected.sort();
    QCOMPARE(actual.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
}

void TestDbColumns::everyTableIsListed()
{
    QString problem;
    const QStringList listed = expectedColumns(problem).keys();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QStringList tables = strings(column(db(), "select table_name from information_schema.tables "
                                              "where table_schema = 'dbo' and table_type = 'BASE TABLE'"));
    tables.sort();
    QCOMPARE(tables.join(QLatin1Char(' ')), listed.join(QLatin1Char(' ')));
}

QTEST_GUILESS_MAIN(TestDbColumns)
#include "tst_dbcolumns.moc"
