// The register's filters: the filter popups, the external filters and the grid's column filters.
#include "framework/windows/formlistingform.h"

#include "framework/core/tableref.h"
#include "framework/listoutput/eksportdanychform.h"
#include "framework/listoutput/gridreport.h"
#include "framework/widgets/widgethelpers.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <algorithm>

#include "framework/windows/formlistingpopups.h"
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena::fw {

using namespace popups;

// Called by SetListing when the search panel is shown, so a register must have added its filter
// items by then. Items added later get their click handlers only when this runs again.
void TFormListingForm::prepareFilterButtons()
{
    prepareFilterButton(FiltrBtn, FiltrPopup);
    prepareFilterButton(ExtFilter1Btn, ExtFilter1Popup);
    prepareFilterButton(ExtFilter2Btn, ExtFilter2Popup);
    // isVisibleTo asks whether the button would show once the panel does; isVisible would be false
    // here as long as the window itself is not on screen.
    Shape4->setVisible(ExtFilter1Btn->isVisibleTo(SearchPanel));
    Shape5->setVisible(ExtFilter2Btn->isVisibleTo(SearchPanel));
    // The first two entries are "DisableFilter" and its separator, made in buildPopups; the
    // external filters follow them. With none added the list is empty and the button is hidden.
    const QList<QAction *> external = FiltrZewnPopup->actions().mid(2);
    SpecialFilterButton->setVisible(SpecialFilterButton->isVisibleTo(SearchPanel) && !external.isEmpty());
    for (QAction *a : external) {
        // Removes this window's earlier connections to the signal, so a second call does not make
        // one click search twice.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, a] { externalFilterClicked(a); });
    }
}

void TFormListingForm::prepareFilterButton(QToolButton *button, QMenu *popup)
{
    // The two extra filter buttons are created disabled, so they stay hidden until a register
    // enables them, even if their popups have items.
    const bool visible = button->isEnabled() && !popup->actions().isEmpty();
    button->setVisible(visible);
    if (!visible)
        return;
    for (QAction *a : plainItems(popup)) {
        a->setCheckable(true);
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, popup, button, a] { filterItemClicked(popup, button, a); });
    }
    popup->setMinimumWidth(std::max(0, button->sizeHint().width() - 6));
    // Items ticked from the start must give the button its caption and condition before the first
    // search reads them.
    UpdateFilterPopup(popup, button);
}

// Joins the ticked items into the button's caption, condition and tag. With "K.a = 1" and "K.b =
// 2" ticked, the condition becomes "(K.a = 1) and (K.b = 2)" and the caption is the first item's
// text followed by " ...".
void TFormListingForm::UpdateFilterPopup(QMenu *AFilterPopup, QToolButton *AFilterBtn)
{
    int tag = 0;
    int count = 0;
    QString conditionText;
    QString caption;
    for (QAction *a : plainItems(AFilterPopup)) {
        if (!a->isChecked())
            continue;
        // A ticked item without a condition can still give the caption and the tag, but adds
        // nothing to the SQL and does not count towards the " ...".
        if (!condition(a).isEmpty()) {
            conditionText += QStringLiteral("(") + condition(a) + QStringLiteral(") and ");
            ++count;
        }
        if (caption.isEmpty())
            caption = a->text();
        // With several positive tags ticked, the last one in menu order wins.
        if (a->property("tag").toInt() > 0)
            tag = a->property("tag").toInt();
    }
    if (count > 1)
        caption += QStringLiteral(" ...");
    // Cuts the " and " left after the last condition: five characters, so its closing bracket
    // stays.
    if (!conditionText.isEmpty())
        conditionText.chop(5);
    AFilterBtn->setText(caption);
    // SearchButtonClick reads the condition from this property, so it must be current before a
    // search starts.
    AFilterBtn->setProperty("condition", conditionText);
    AFilterBtn->setProperty("tag", tag);
    // Another caption may no longer fit beside the search field, or fit again.
    QMetaObject::invokeMethod(this, &TFormListingForm::fitExtraFilters, Qt::QueuedConnection);
}

// Runs after Qt has switched the clicked item's tick. Group 0 marks the "everything" item; within
// another group one item at most stays ticked after a choice, and different groups combine. With A
// and C ticked in groups 1 and 2, choosing B of group 1 drops A and keeps C.
void TFormListingForm::filterItemClicked(QMenu *popup, QToolButton *button, QAction *item)
{
    const QList<QAction *> items = plainItems(popup);
    const auto isCondition = [](const QAction *a) { return groupIndex(a) != 0 && !condition(a).isEmpty(); };
    QAction *everything = nullptr;
    for (QAction *a : items)
        if (groupIndex(a) == 0) {
            everything = a;
            break;
        }
    if (groupIndex(item) != 0) {
        if (item->isChecked())
            for (QAction *a : items)
                if (a != item && groupIndex(a) == groupIndex(item))
                    a->setChecked(false);
        // When the last real condition is switched off, the "everything" item comes back on; items
        // with an empty condition do not hold it off.
        bool anyCondition = false;
        for (QAction *a : items)
            anyCondition = anyCondition || (isCondition(a) && a->isChecked());
        if (everything)
            everything->setChecked(!anyCondition);
    } else if (!item->isChecked()) {
        // setChecked does not emit triggered, so this does not call the handler again. The filters
        // are as they were, so no search is needed.
        item->setChecked(true); // the "everything" item cannot be switched off by itself
        return;
    } else {
        for (QAction *a : items)
            if (isCondition(a))
                a->setChecked(false);
    }
    UpdateFilterPopup(popup, button);
    AfterFiltrClick();
}

// One external filter works at a time. Clicking the active one keeps it on; it is left through
// "DisableFilter" or by choosing another. If GetFilterQuery gives no query, the item is disabled
// and the search runs without an external filter.
void TFormListingForm::externalFilterClicked(QAction *item)
{
    for (QAction *a : FiltrZewnPopup->actions().mid(2))
        a->setChecked(false);
    QString query;
    item->setEnabled(GetFilterQuery(item->property("tag").toInt(), query));
    if (item->isEnabled()) {
        item->setChecked(true);
        _ExtFilterQuery = query;
    } else {
        _ExtFilterQuery.clear();
    }
    SearchButtonClick();
    SpecialFilterButton->setChecked(!_ExtFilterQuery.isEmpty());
}

// Runs at each activation, because a filter's query or its availability may have changed while the
// window was inactive. It searches again only when the ticked filter gives another query or is no
// longer available.
void TFormListingForm::reevaluateExternalFilters()
{
    const QList<QAction *> external = FiltrZewnPopup->actions().mid(2);
    if (external.isEmpty())
        return;
    // Off until one of the filters proves available, so the button is disabled when none of them
    // is.
    SpecialFilterButton->setEnabled(false);
    for (QAction *a : external) {
        QString query;
        a->setEnabled(GetFilterQuery(a->property("tag").toInt(), query));
        if (a->isEnabled()) {
            SpecialFilterButton->setEnabled(true);
            if (a->isChecked() && query != _ExtFilterQuery) {
                _ExtFilterQuery = query;
                SearchButtonClick();
            }
        } else if (a->isChecked()) {
            a->setChecked(false);
            _ExtFilterQuery.clear();
            SearchButtonClick();
        }
    }
    SpecialFilterButton->setChecked(!_ExtFilterQuery.isEmpty());
}

namespace {

// One column's filter as the panel shows it, in the user's language.
QString columnFilterWords(const QString &label, const QString &filter)
{
    const auto quoted = [](const QString &v) { return QLatin1Char('"') + v + QLatin1Char('"'); };
    // The grid's own words: Polish unless the interface is English.
    const auto word = [](const char *english) {
        return ControlText(ControlFamily::Filter, QString::fromLatin1(english));
    };
    const auto spaced = [](const QString &w) { return QLatin1Char(' ') + w + QLatin1Char(' '); };
    QStringList alternatives;
    // The outer list holds alternatives joined by "or", the inner one conditions joined by "and".
    for (const QList<ColumnFilterTerm> &terms : ParseColumnFilter(filter)) {
        QStringList conditions;
        for (const ColumnFilterTerm &t : terms) {
            QStringList values;
            for (const QString &v : t.values)
                values << quoted(v);
            QString op = t.op;
            bool negated = t.negated;
            QString value = values.join(QStringLiteral("; "));
            // The two limits are joined by the word "and" instead of "; ", as in: Kwota between
            // "1" and "5".
            if (t.op == QStringLiteral("jest pomiędzy")) {
                op = word(negated ? "not between" : "between");
                value = values.join(spaced(word("and").toLower()));
                // The operator's word already carries the negation; left set, it would be added a
                // second time when the condition is put together.
                negated = false;
            } else if (t.op == QStringLiteral("zawiera się w") || t.op == QStringLiteral("pasuje do")) {
                const bool in = t.op == QStringLiteral("zawiera się w");
                op = in ? word(negated ? "not in" : "in") : word(negated ? "not like" : "like");
                if (in)
                    value = QLatin1Char('(') + value + QLatin1Char(')');
                negated = false;
            } else if (negated && t.op == QStringLiteral("=")) {
                op = QStringLiteral("<>");
                negated = false;
            }
            const QString c = label + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
            // Operators without a negated word of their own are wrapped, for example: not (Kwota >
            // "5").
            conditions << (negated ? word("not") + QStringLiteral(" (") + c + QLatin1Char(')') : c);
        }
        alternatives << conditions.join(spaced(word("and")));
    }
    return alternatives.join(spaced(word("or")));
}

} // namespace

// An empty pattern removes the column's filter. The field's name becomes part of the SQL, so an
// undeclared field or a name that is not a plain identifier is ignored without a message.
void TFormListingForm::SetColumnFilter(const QString &field, const QString &pattern)
{
    const int c = LocalDS->fieldColumn(field);
    if (c < 0 || !db::isSafeIdentifier(field))
        return;
    // The model's column number also indexes m_fields, because declareFields hands both the same
    // list.
    const FieldDesc &f = m_fields[c];
    if (pattern.isEmpty())
        m_columnFilters.remove(f.name);
    else
        m_columnFilters.insert(f.name, pattern);
    // This condition names the output column under the alias q, while the search line's conditions
    // name the table's columns under K.
    LocalDS->setColumnFilter(
        f.name, ColumnFilterCondition(pattern, QStringLiteral("q.") + db::quoteIdentifier(f.name), {}, f.kind));
    QStringList words;
    for (auto it = m_columnFilters.cbegin(); it != m_columnFilters.cend(); ++it)
        words << columnFilterWords(LocalDS->headerData(LocalDS->fieldColumn(it.key()), Qt::Horizontal).toString(),
                                   it.value());
    // Sorted by the words shown, so the panel's order does not depend on how the filters are
    // stored.
    words.sort();
    FilterPanel->setText(words.join(QLatin1Char(' ') + ControlText(ControlFamily::Filter, u"and") + QLatin1Char(' ')));
    FilterPanel->setVisible(!words.isEmpty());
    SearchButtonClick();
}

} // namespace arvena::fw
