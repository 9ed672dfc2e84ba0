/*
 * Serves a register's rows to a Qt view without reading them all. refresh() runs the key pass,
 * which fetches just the ids in their final order and, when grouped, the group of each; a position
 * in that list is the ordinal the other methods work with. Cell values are read a page at a time
 * when data() or value() first needs them, and the most recently used pages stay cached. SQL,
 * order and filters take effect through refresh(), which must follow a change to any of them.
 */
#include "framework/core/registermodel.h"

#include "framework/core/tableref.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/helpers/texthelpers.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace arvena::fw {

namespace {

// An output column of the inner statement, checked and quoted.
QString column(const QString &name)
{
    // Column names are written into the SQL text, so sorting, grouping and sums all pass through
    // this check.
    if (!db::isSafeIdentifier(name))
        throw Exception(QStringLiteral("Niedozwolona nazwa kolumny: \"%1\".").arg(name));
    return QStringLiteral("q.") + db::quoteIdentifier(name);
}

// Takes ids from "from" up to but not including "to": ids 5, 8 and 9 with 0 and 3 give "{5,8,9}",
// a PostgreSQL array literal. The page goes in as one bound value, so the statement text does not
// depend on the number of ids.
QString idArray(const QVector<int> &ids, int from, int to)
{
    QString text = QStringLiteral("{");
    for (int i = from; i < to; ++i) {
        if (i > from)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text + QLatin1Char('}');
}

bool isNumeric(FieldKind kind)
{
    return kind == FieldKind::Integer || kind == FieldKind::Float || kind == FieldKind::Currency;
}

} // namespace

// Thousands are grouped by the Polish non-breaking space.
QString RegisterModel::formatNumber(const QString &value, const QString &format)
{
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : int(format.size() - point - 1);
    QString text = value.trimmed();
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1, 1);
    // Digits beyond the format's places are cut, not rounded, and missing ones are filled with
    // zeros.
    fraction = fraction.left(places).leftJustified(places, QLatin1Char('0'));
    const QChar sep(0x00A0);
    // Runs from the right so that an insertion does not shift the positions still to come: for 7
    // digits it inserts at 4, then at 1.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, sep);
    QString result = (negative ? QStringLiteral("-") : QString()) + whole;
    if (places > 0)
        result += CurrentFormatSettings().decimalSeparator + fraction;
    return result;
}

RegisterModel::RegisterModel(QSqlDatabase db, QObject *parent) : QAbstractItemModel(parent), m_db(std::move(db)) {}

// Cached rows hold their values by field position, so they are useless under a new field list and
// are dropped. The ids stay, and the pages are read again when needed.
void RegisterModel::setFields(const QList<FieldDesc> &fields)
{
    beginResetModel();
    m_fields = fields;
    m_rows.clear();
    m_pages.clear();
    m_pageUse.clear();
    endResetModel();
}

int RegisterModel::fieldColumn(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Only stores the order; the rows keep their places until refresh().
void RegisterModel::setOrder(const QStringList &columns, Qt::SortOrder order)
{
    m_order = columns;
    m_sortOrder = order;
}

// Call refresh() afterwards: the id list still reflects the old filters, while any page read from
// now on already uses the new ones.
void RegisterModel::setColumnFilter(const QString &columnName, const QString &condition)
{
    if (condition.isEmpty())
        m_columnFilters.remove(columnName);
    else
        m_columnFilters.insert(columnName, condition);
}

// Wraps the register's statement as a subquery q, so conditions added here can use its output
// columns. The key pass, pages and sums all build on it and therefore see the same filters.
QString RegisterModel::inner(const QString &extra) const
{
    // The line break keeps the closing parenthesis out of a "--" comment at the end of m_sql.
    QString sql = QStringLiteral("(") + m_sql + QStringLiteral("\n) q");
    QStringList conditions;
    if (!extra.isEmpty())
        conditions << extra;
    // Each condition is put in parentheses because it may hold an "or" at its top level.
    for (auto it = m_columnFilters.cbegin(); it != m_columnFilters.cend(); ++it)
        conditions << QStringLiteral("(") + it.value() + QStringLiteral(")");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql;
}

QString RegisterModel::orderBy() const
{
    const QString direction = m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" desc") : QString();
    QStringList parts;
    // The group comes first so that equal keys are adjacent, which runKeyPass() relies on. It
    // takes no direction, so groups stay ascending when the rows are sorted descending.
    if (grouped())
        parts << column(m_groupField);
    for (const QString &c : m_order)
        parts << column(c) + direction;
    // The id breaks ties, so rows with equal values come in the same order on every refresh.
    parts << QStringLiteral("q.id") + direction;
    return QStringLiteral(" order by ") + parts.join(QStringLiteral(", "));
}

// Call it only between beginResetModel() and endResetModel(), as it empties the rows a view may be
// showing. Forgetting the failed pages gives them a new attempt, and a new failure is reported
// again.
void RegisterModel::dropRows()
{
    m_ids.clear();
    m_ordinal.clear();
    m_groups.clear();
    m_groupOfOrdinal.clear();
    m_rows.clear();
    m_pages.clear();
    m_pageUse.clear();
    m_failedPages.clear();
    m_pageFailureReported = false;
}

void RegisterModel::clear()
{
    beginResetModel();
    dropRows();
    endResetModel();
}

void RegisterModel::refresh()
{
    beginResetModel();
    dropRows();
    try {
        runKeyPass();
    } catch (...) {
        dropRows();
        endResetModel();
        throw;
    }
    endResetModel();
}

QString RegisterModel::keyPassSql() const
{
    const QString select =
        grouped() ? QStringLiteral("select q.id, ") + column(m_groupField) : QStringLiteral("select q.id");
    return select + QStringLiteral(" from ") + inner() + orderBy();
}

// Has no "order by": loadPage() puts each row in its place through its id.
QString RegisterModel::pageSql() const
{
    return QStringLiteral("select q.* from ") + inner(QStringLiteral("q.id = any(?::int[])"));
}

QString RegisterModel::pageIds(int page) const
{
    const int from = page * PageSize;
    return idArray(m_ids, from, std::min<int>(int(m_ids.size()), from + PageSize));
}

void RegisterModel::runKeyPass()
{
    QSqlQuery q = db::execute(m_db, keyPassSql(), {}, db::Access::Read);
    ++m_keyQueries;
    // The size is -1 when the driver cannot tell it; the reserve is then skipped and the lists
    // grow as they fill.
    if (q.size() > 0) {
        m_ids.reserve(q.size());
        m_ordinal.reserve(q.size());
    }
    while (q.next()) {
        const int id = q.value(0).toInt();
        const int ordinal = int(m_ids.size());
        m_ids.append(id);
        m_ordinal.insert(id, ordinal);
        if (!grouped())
            continue;
        const QString key = q.value(1).toString();
        // A new group starts when the key differs from the previous row's. Keys a, a, b give group
        // a with first 0 and count 2, and group b with first 2 and count 1.
        if (m_groups.isEmpty() || m_groups.last().key != key)
            m_groups.append({key, ordinal, 0});
        ++m_groups.last().count;
        m_groupOfOrdinal.append(int(m_groups.size()) - 1);
    }
}

void RegisterModel::loadPage(int page) const
{
    const int from = page * PageSize;
    const int to = std::min<int>(int(m_ids.size()), from + PageSize);
    ++m_pageQueries; // a statement that fails counts too
    QSqlQuery q = db::execute(m_db, pageSql(), {pageIds(page)}, db::Access::Read);
    const QSqlRecord record = q.record();
    QVector<int> source(m_fields.size());
    // A field the statement does not return gets -1, and its cells stay invalid instead of failing
    // the page.
    for (int i = 0; i < m_fields.size(); ++i)
        source[i] = record.indexOf(m_fields[i].name);
    const int idColumn = record.indexOf(QStringLiteral("id"));
    while (q.next()) {
        // Turns the id back into its ordinal, as the page's rows arrive in any order. A row that
        // disappeared since the key pass is simply missing, and row() then finds nothing for it.
        const int ordinal = m_ordinal.value(q.value(idColumn).toInt(), -1);
        if (ordinal < from || ordinal >= to)
            continue;
        Row r(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            if (source[i] >= 0)
                r[i] = q.value(source[i]);
        m_rows.insert(ordinal, r);
    }
    // The front of the list is the page used last, and m_pages keeps each page's position in it.
    // Pages drop off the back, with their rows, once there are more than CachedPages.
    m_pageUse.push_front(page);
    m_pages.insert(page, m_pageUse.begin());
    while (int(m_pageUse.size()) > CachedPages) {
        const int old = m_pageUse.back();
        m_pageUse.pop_back();
        m_pages.remove(old);
        const int end = std::min<int>(int(m_ids.size()), (old + 1) * PageSize);
        for (int o = old * PageSize; o < end; ++o)
            m_rows.remove(o);
    }
}

// Gives nullptr for an ordinal out of range, a page that failed, or a row that has vanished. The
// pointer leads into the cache, so use it before the next call, which may load one page and drop
// another.
const RegisterModel::Row *RegisterModel::row(int ordinal) const
{
    if (ordinal < 0 || ordinal >= m_ids.size())
        return nullptr;
    const int page = ordinal / PageSize;
    const auto cached = m_pages.find(page);
    if (cached != m_pages.end()) {
        // Moves the page to the front without invalidating the list positions stored in m_pages.
        m_pageUse.splice(m_pageUse.begin(), m_pageUse, cached.value());
    } else {
        // Painting asks for a row many times: a failed page is not read
        // again, and the user hears of the failure once.
        if (m_failedPages.contains(page))
            return nullptr;
        try {
            loadPage(page);
        } catch (const std::exception &e) {
            m_failedPages.insert(page);
            if (!m_pageFailureReported) {
                m_pageFailureReported = true;
                emit failed(QString::fromUtf8(e.what()));
            }
            return nullptr;
        }
    }
    const auto it = m_rows.constFind(ordinal);
    return it == m_rows.cend() ? nullptr : &it.value();
}

QVariant RegisterModel::value(int ordinal, const QString &field) const
{
    const int c = fieldColumn(field);
    const Row *r = row(ordinal);
    return r && c >= 0 ? r->at(c) : QVariant();
}

// Translates an ordinal into a position in the tree. With groups starting at 0 and 3, ordinal 4 is
// row 1 of the second group, with internal id 2; ordinalOf() reverses this as 3 + 1.
QModelIndex RegisterModel::indexOfOrdinal(int ordinal) const
{
    if (ordinal < 0 || ordinal >= m_ids.size())
        return {};
    if (!grouped())
        return createIndex(ordinal, 0, quintptr(0));
    const int g = m_groupOfOrdinal[ordinal];
    return createIndex(ordinal - m_groups[g].first, 0, quintptr(g + 1));
}

QModelIndex RegisterModel::indexOfId(int id) const
{
    return indexOfOrdinal(ordinalOf(id));
}

// Gives -1 for a group row and for an index of another model, so callers must test before using it
// as a position.
int RegisterModel::ordinalOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!grouped())
        return index.row();
    if (index.internalId() == 0)
        return -1;
    return m_groups[int(index.internalId()) - 1].first + index.row();
}

// 0 stands for "no record", including a group row.
int RegisterModel::idOf(const QModelIndex &index) const
{
    const int o = ordinalOf(index);
    return o < 0 ? 0 : m_ids[o];
}

bool RegisterModel::isGroupRow(const QModelIndex &index) const
{
    return grouped() && index.isValid() && index.internalId() == 0;
}

// The server adds up all rows that pass the filters, whether or not their pages were read. Results
// come as text, which keeps the exact digits, and a sum over no rows is "0". The keys are the
// names as passed in.
QHash<QString, QString> RegisterModel::sums(const QStringList &columns) const
{
    QHash<QString, QString> result;
    if (columns.isEmpty())
        return result;
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("coalesce(sum(") + column(c) + QStringLiteral("), 0)::text");
    QSqlQuery q = db::execute(
        m_db, QStringLiteral("select ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" from ") + inner(), {},
        db::Access::Read);
    if (q.next())
        for (int i = 0; i < columns.size(); ++i)
            result.insert(columns[i], q.value(i).toString());
    return result;
}

// The internal id carries the parent: 0 marks the top level, and group row n gives its children n
// + 1. Without groups every row has 0, which is why isGroupRow() also asks grouped().
QModelIndex RegisterModel::index(int row, int col, const QModelIndex &parent) const
{
    if (row < 0 || col < 0 || col >= columnCount(parent) || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, col, quintptr(0));
    return createIndex(row, col, quintptr(parent.row() + 1));
}

QModelIndex RegisterModel::parent(const QModelIndex &child) const
{
    if (!grouped() || !child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int RegisterModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return grouped() ? int(m_groups.size()) : int(m_ids.size());
    // Only column 0 has children, as Qt's tree models expect; records have none.
    if (parent.column() != 0 || !isGroupRow(parent))
        return 0;
    return m_groups[parent.row()].count;
}

int RegisterModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() && !isGroupRow(parent))
        return 0;
    return int(m_fields.size());
}

bool RegisterModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// Makes the text shown in a cell. data() uses it for display and tooltips, while RawValueRole and
// EditRole get the value as read.
QVariant RegisterModel::display(const FieldDesc &field, const QVariant &v) const
{
    if (v.isNull())
        return QString();
    if (field.tag == FieldTag::Tick)
        return v.toString() == QLatin1String("yes") ? QStringLiteral("✓") : QString();
    if (isNumeric(field.kind) && !field.displayFormat.isEmpty())
        return formatNumber(v.toString(), field.displayFormat);
    // As text in the program's formats, never in the machine's locale.
    if (field.kind == FieldKind::Date || field.kind == FieldKind::Time || field.kind == FieldKind::DateTime)
        return VariantText(v);
    if (field.kind == FieldKind::Text)
        return UnQuotText(v.toString());
    return v;
}

QVariant RegisterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    if (isGroupRow(index)) {
        const Group &g = m_groups[index.row()];
        if (role == GroupKeyRole)
            return g.key;
        if (role == Qt::DisplayRole && index.column() == 0) {
            const int c = fieldColumn(m_groupField);
            // The caption function has priority, then the group field's own formatting, and the
            // bare key if that field is not in the list.
            const QString text = m_groupCaption ? m_groupCaption(g.key)
                                 : c >= 0       ? display(m_fields[c], g.key).toString()
                                                : g.key;
            return QStringLiteral("%1 (%2)").arg(text).arg(g.count);
        }
        return {};
    }
    const int ordinal = ordinalOf(index);
    // Answered from the key pass, so asking for ids never loads a page.
    if (role == IdRole)
        return m_ids[ordinal];
    const FieldDesc &field = m_fields[index.column()];
    if (role == Qt::TextAlignmentRole) {
        if (field.tag == FieldTag::Tick)
            return int(Qt::AlignCenter);
        // The id is a number but is aligned left, as it is a label and not an amount.
        return int((isNumeric(field.kind) && field.name != QLatin1String("id") ? Qt::AlignRight : Qt::AlignLeft)
                   | Qt::AlignVCenter);
    }
    // Other roles leave before row() is called; a view asks for many of them while painting, and
    // they should not cause a database read.
    if (role != Qt::DisplayRole && role != RawValueRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const Row *r = row(ordinal);
    if (!r)
        return {};
    const QVariant v = r->at(index.column());
    return role == RawValueRole || role == Qt::EditRole ? v : display(field, v);
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return {};
    // A caption set for this section replaces the field's label.
    if (role == Qt::DisplayRole)
        return m_captions.value(section, m_fields[section].label);
    return {};
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (isGroupRow(index))
        return Qt::ItemIsEnabled;
    // ItemNeverHasChildren agrees with rowCount(), which is 0 below a record, and spares the view
    // the question.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Replaces the whole order, even one of several columns, and reads the ids again at once. The view
// calls this, and an exception must not pass through Qt's event handling, so a failure is reported
// by the signal and leaves the model empty.
void RegisterModel::sort(int col, Qt::SortOrder order)
{
    if (col < 0 || col >= m_fields.size())
        return;
    setOrder({m_fields[col].name}, order);
    try {
        refresh();
    } catch (const std::exception &e) {
        emit failed(QString::fromUtf8(e.what()));
    }
}

} // namespace arvena::fw
