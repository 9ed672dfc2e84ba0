/*
 * Gives registers of dated operations their period filters and some shared drawing and sorting
 * helpers. The fixed periods are added once in the constructor, while the items for years are read
 * from the register's table and replaced at every refresh, keeping the user's choice where its
 * year still exists. Derived registers declare their fields and columns first and then call the
 * helpers.
 */
#include "shell/logs/loglistingform.h"

#include "platform/db/connection.h"
#include "shell/logs/logcatalogue.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

namespace arvena::logs {

namespace {
// Marks the items rebuildYearItems deletes and recreates; a fixed item must not carry this tag.
constexpr int kYearItemTag = 1;
// Being non-zero, the group tells these periods from today's item, which has group 0 and serves as
// the default.
constexpr int kPeriodGroup = 1;
} // namespace

TLogListingForm::TLogListingForm(fw::FrameworkContext &ctx, QWidget *owner, const QString &yearsTable)
    : fw::TFormListingForm(ctx, owner), m_yearsTable(yearsTable)
{
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QString());
    // The fixed items must exist before the years are built, because rebuildYearItems may have to
    // check or uncheck the default one.
    addPeriodItems();
    rebuildYearItems();
}

void TLogListingForm::addPeriodItems()
{
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Dzisiejsze operacje")),
                  QStringLiteral("K.operation_date::date = current_date"), 0, 0, true);
    // The number is the last day's distance: with 7, an operation of 1 March passes up to and
    // including 8 March.
    const std::pair<const char *, int> periods[] = {{"Operacje z ostatniego tygodnia", 7},
                                                    {"Operacje z ostatnich 30 dni", 30},
                                                    {"Operacje z ostatnich 60 dni", 60}};
    for (const auto &[caption, days] : periods)
        addFilterItem(FiltrPopup, TranslateText(QString::fromUtf8(caption)),
                      QStringLiteral("current_date <= K.operation_date::date + %1").arg(days), kPeriodGroup);
}

// The checked item is remembered by its whole condition, such as "extract(year from
// K.operation_date) = 2024", and the new item with the same condition is checked again. Removing
// actions inside the loop is possible because actions() returns a separate list.
void TLogListingForm::rebuildYearItems()
{
    QString checkedYear;
    for (QAction *a : FiltrPopup->actions()) {
        if (a->property("tag").toInt() != kYearItemTag)
            continue;
        if (a->isChecked())
            checkedYear = a->data().toString();
        FiltrPopup->removeAction(a);
        delete a;
    }
    // A failing query is reported and the method goes on, so the menu still ends up with a period
    // chosen.
    try {
        // The table is the register's own, never a name from data.
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select distinct extract(year from operation_date)::int from %1 "
                                                 "where sys_deleted = 'no' and operation_date is not null order by 1")
                                      .arg(m_yearsTable),
                                  {}, db::Access::Read);
        while (q.next()) {
            const QString year = q.value(0).toString();
            const QString condition = QStringLiteral("extract(year from K.operation_date) = ") + year;
            addFilterItem(FiltrPopup, TranslateFormat(QStringLiteral("Operacje z roku %s"), {year}), condition,
                          kPeriodGroup, kYearItemTag, condition == checkedYear);
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // A year that is gone leaves the default period.
    bool anyPeriod = false;
    // If 2021 was checked and has no rows left, no item with a non-zero group is checked, and the
    // first item of group 0 becomes checked. Otherwise that item is unchecked, so it does not add
    // its condition to the chosen period.
    for (QAction *a : FiltrPopup->actions())
        anyPeriod = anyPeriod || (a->isChecked() && a->property("groupIndex").toInt() != 0);
    for (QAction *a : FiltrPopup->actions())
        if (a->property("groupIndex").toInt() == 0) {
            a->setChecked(!anyPeriod);
            break;
        }
    prepareFilterButtons();
}

// Returns true even when the years could not be read, as rebuildYearItems handles that error
// itself.
bool TLogListingForm::RefreshSQL(fw::TFormClassForm *, int)
{
    rebuildYearItems();
    return true;
}

// The years come first, so the base class refreshes with the filter items already up to date.
void TLogListingForm::RefreshAll()
{
    rebuildYearItems();
    fw::TFormListingForm::RefreshAll();
}

// A negative ordinal means the index belongs to no data row; callers then get an invalid QVariant,
// which reads as empty text.
QVariant TLogListingForm::rowValue(const QModelIndex &index, const QString &field) const
{
    const int ordinal = LocalDS->ordinalOf(index);
    return ordinal < 0 ? QVariant() : LocalDS->value(ordinal, field);
}

// Changes the painted text alone; the row keeps the stored module value.
void TLogListingForm::drawModuleName(QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == LocalDS->fieldColumn(QStringLiteral("module")))
        option.text = moduleName(rowValue(index, QStringLiteral("module")).toString());
}

// The sort order and the header's arrow are set separately and must agree. Call this after
// declareColumns, since the arrow is placed by the field's column.
void TLogListingForm::sortNewestFirst()
{
    LocalDS->setOrder({QStringLiteral("operation_date")}, Qt::DescendingOrder);
    DBView->header()->setSortIndicator(LocalDS->fieldColumn(QStringLiteral("operation_date")), Qt::DescendingOrder);
}

void TLogListingForm::hideAddAndDelete()
{
    for (QWidget *w : {static_cast<QWidget *>(AddButton), static_cast<QWidget *>(ExpandAddButton),
                       static_cast<QWidget *>(DeleteButton), static_cast<QWidget *>(ExpandDeleteButton)})
        w->hide();
}

} // namespace arvena::logs
