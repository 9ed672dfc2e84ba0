/*
 * Shows user-defined fields as rows of a caption and an editor, fills them from a database record,
 * checks them and saves them. setFields clears the grid and hands the field definitions to
 * AddNewField, which picks an editor by field type and appends a Row to m_rows, the state that
 * lookups by field name search. Values pass through the row's EditorBinding: SetAddFieldValue
 * unquotes text on the way in, storedValues quotes it on the way out for SaveAddFields. Read-only
 * looks and row heights are derived, so changes go through applyReadOnly and adjustRows.
 */
#include "framework/widgets/addfieldsgrid.h"

#include "framework/core/tableref.h"
#include "framework/widgets/editorbinding.h"
#include "framework/widgets/nullablespinbox.h"
#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace arvena::fw {

namespace {
constexpr int kRowHeight = 22;
constexpr int kMemoLines = 5;
const QColor kRequiredColor(0xD9, 0x6C, 0x00);

// A list field: its value is the text shown, typed or chosen.
class ListBinding : public EditorBinding {
public:
    // The Lookup kind keeps a list out of the grid's branches for check, spin, currency and masked
    // fields, so its text is unquoted and quoted like other text.
    explicit ListBinding(QComboBox *combo) : EditorBinding(combo, EditorKind::Lookup) {}
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QVariant value() const override { return combo()->currentText(); }
    void setValue(const QVariant &v) override
    {
        const QString text = v.isNull() ? QString() : v.toString();
        if (combo()->isEditable()) {
            combo()->setEditText(text);
            return;
        }
        // A stored value that is no longer among the items stays what it is.
        if (!text.isEmpty() && combo()->findText(text) < 0)
            combo()->addItem(text);
        combo()->setCurrentIndex(combo()->findText(text));
    }
    QString displayText() const override { return combo()->currentText(); }
};

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// The page of a tab or stacked widget that holds `w`, made current.
void showPageOf(QWidget *w)
{
    // A tab widget keeps its pages in a stacked widget of its own, so the tab widget is asked
    // where there is one; its tab bar then follows. The walk goes on through the outer parents,
    // which covers nested pages.
    for (QWidget *child = w, *parent = w->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(parent)) {
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                stack->setCurrentWidget(child);
        }
    }
}
} // namespace

// One field with its editor. The tree owns the item and the cell, the row owns only the binding.
struct AddFieldsGrid::Row {
    QTreeWidgetItem *item = nullptr;
    UserFieldDef def;
    bool readOnly = false;
    // A list whose workbook range cannot be read: it shows and saves the
    // stored value as it is, and nothing can be chosen.
    bool unresolvedRange = false;
    // The value as it was set, without unquoting; storedValues hands it back unchanged.
    QVariant kept;
    std::unique_ptr<EditorBinding> binding;
    QWidget *cell = nullptr; // the editor, or the widget holding it and its buttons
};

AddFieldsGrid::AddFieldsGrid(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("AddFields"));
    setColumnCount(2);
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(true);
    header()->setMinimumSectionSize(40);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *, QTreeWidgetItem *left) {
        for (const auto &r : m_rows)
            if (left && r->item == left)
                emit rowLeft(r->def.internalName);
    });
    // The signal covers the whole application. Focus moving between two editors of the grid, to
    // another window or out of the application does not count as leaving.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inGrid = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        if (inGrid(old) && now && !inGrid(now) && window()->isAncestorOf(now))
            emit focusLeft();
    });
}

// Defined here, where Row is a complete type, as the owning pointers in m_rows need it for
// deletion.
AddFieldsGrid::~AddFieldsGrid() = default;

void AddFieldsGrid::clearFields()
{
    // The headers die with clear(), so the pointer is dropped. The rows go first because clear()
    // can still change the current item, and the rowLeft handler must not meet rows whose items
    // are being deleted.
    m_category = nullptr;
    m_rows.clear();
    clear();
    AddFieldsParams.clear();
    m_extData.Clear();
}

void AddFieldsGrid::setFields(const QList<UserFieldDef> &defs)
{
    clearFields();
    // Expander room only where headers fold fields away.
    setRootIsDecorated(std::any_of(defs.begin(), defs.end(), [](const UserFieldDef &d) { return d.isHeader(); }));
    // Holds back adjustRows in AddNewField, so the heights are computed once at the end and not
    // after each field. The guard resets the flag when an exception leaves the loop too.
    m_filling = true;
    const auto filled = qScopeGuard([this] { m_filling = false; });
    for (const UserFieldDef &d : defs) {
        if (d.isHeader()) {
            // Fields that follow go under this header until the next one; those before the first
            // header stay at the top level.
            m_category = new QTreeWidgetItem(this, {d.headerTitle()});
            m_category->setFlags(Qt::ItemIsEnabled);
            m_category->setFirstColumnSpanned(true);
            QFont bold = font();
            bold.setBold(true);
            m_category->setFont(0, bold);
            m_category->setExpanded(d.headerExpanded());
        } else {
            AddNewField(d, m_readOnly && m_readOnly(d.fieldName));
        }
    }
    adjustRows();
}

void AddFieldsGrid::SetAddFields(const QSqlDatabase &db, const QString &ASql, int ARecordID, const QString &table,
                                 const QString &from_table)
{
    const QString source = from_table.isEmpty() ? table : from_table;
    try {
        setFields(ReadUserFieldDefs(db, ASql, table));
        QStringList columns;
        for (const auto &r : m_rows)
            columns << db::quoteIdentifier(r->def.fieldName.toLower());
        // Without columns the statement below would have an empty place in its select list.
        if (columns.isEmpty())
            return;
        for (const auto &r : m_rows) {
            if (!db::isSafeIdentifier(r->def.fieldName))
                throw Exception(QStringLiteral("Nieprawidłowa nazwa pola: \"%1\".").arg(r->def.fieldName));
        }
        QSqlQuery q = db::execute(
            db, QStringLiteral("select id, %1 from %2 where id = ?").arg(columns.join(", "), tableRef(source)),
            {ARecordID}, db::Access::Read);
        if (!q.next())
            return;
        for (const auto &r : m_rows)
            SetAddFieldValue(r->def.fieldName, q.record().value(r->def.fieldName.toLower()));
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas pobierania informacji o polach "
                                                       "dodatkowych.")));
    }
}

// Builds one row in a fixed order: the editor brings the binding, the binding is needed to watch
// edits, and the read-only state needs both. The row enters m_rows last, which empties the local
// pointer.
void AddFieldsGrid::AddNewField(const UserFieldDef &field, bool AReadOnly)
{
    auto r = std::make_unique<Row>();
    r->def = field;
    r->readOnly = AReadOnly || !field.fieldEditable;
    r->item =
        m_category ? new QTreeWidgetItem(m_category, {field.caption}) : new QTreeWidgetItem(this, {field.caption});
    r->item->setFlags(Qt::ItemIsEnabled);
    r->item->setData(0, Qt::UserRole, field.fieldName);
    r->item->setData(1, Qt::UserRole, field.id); // the row's Tag
    showRequired(*r->item, field.fieldRequired);
    m_extData.WriteBool(QStringLiteral("Required"), field.fieldName, field.fieldRequired);
    AddFieldsParams += field.paramsLine();
    r->cell = makeFieldEditor(*r);
    if (r->binding)
        r->binding->widget()->setObjectName(field.fieldName);
    // Comes after makeFieldEditor, whose range check on a number field is connected first and so
    // corrects the number before valueEdited goes out.
    watchEdits(*r);
    setItemWidget(r->item, 1, r->cell);
    applyReadOnly(*r);
    m_rows.push_back(std::move(r));
    if (!m_filling)
        adjustRows();
}

void AddFieldsGrid::watchEdits(const Row &r)
{
    QWidget *editor = r.binding ? r.binding->widget() : nullptr;
    const auto changed = [this, row = r.def.internalName] { emit valueEdited(row); };
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        connect(line, &QLineEdit::editingFinished, this, [line, changed] {
            // editingFinished also comes when the focus leaves an untouched line. The modified
            // mark is set by typing and cleared by setText, so only a user's change is reported,
            // and resetting it keeps one change from being reported twice.
            if (line->isModified()) {
                line->setModified(false);
                changed();
            }
        });
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        connect(combo, &QComboBox::activated, this, changed);
    else if (auto *button = qobject_cast<QAbstractButton *>(editor))
        connect(button, &QAbstractButton::clicked, this, changed);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        connect(spin, &QAbstractSpinBox::editingFinished, this, changed);
}

// Pickers and links return early, as their functions make the binding and set the read-only state
// of the line themselves. Text and list fields bring a binding too; for the four kinds left, it is
// made below from the type.
QWidget *AddFieldsGrid::makeFieldEditor(Row &r)
{
    const QChar type = r.def.fieldType;
    QWidget *cell = nullptr;
    if (type == QLatin1Char('L'))
        cell = listEditor(r);
    else if (type == QLatin1Char('X'))
        return pickerEditor(r);
    else if (type == QLatin1Char('H'))
        return hyperlinkEditor(r);
    else if (type == QLatin1Char('C'))
        cell = makeEditor(EditorKind::Check, r.def.fieldName, {}, this);
    else if (type == QLatin1Char('D'))
        cell = makeEditor(EditorKind::Date, r.def.fieldName, {}, this);
    else if (type == QLatin1Char('N'))
        cell = makeEditor(EditorKind::Spin, r.def.fieldName, {}, this);
    else if (type == QLatin1Char('R'))
        cell = makeEditor(EditorKind::Currency, r.def.fieldName, {}, this);
    else
        cell = textEditor(r);
    if (!cell)
        return nullptr; // a list whose range cannot be resolved
    if (!r.binding) {
        const EditorKind kind = type == QLatin1Char('C')   ? EditorKind::Check
                                : type == QLatin1Char('D') ? EditorKind::Date
                                : type == QLatin1Char('N') ? EditorKind::Spin
                                                           : EditorKind::Currency;
        r.binding = makeBinding(kind, cell);
    }
    if (auto *check = qobject_cast<QCheckBox *>(cell)) {
        check->setTristate(false);
        check->setChecked(false);
    }
    if (auto *spin = qobject_cast<NullableSpinBox *>(cell)) {
        // The limits apply when editing ends, and an empty box stays empty. With 1 to 10, 12
        // becomes 10. Limits given the wrong way round, 10 and 5, collapse to the first: 7 becomes
        // 10.
        const int low = r.def.spinEditMinValue, high = r.def.spinEditMaxValue;
        connect(spin, &QAbstractSpinBox::editingFinished, spin, [spin, low, high] {
            if (const auto n = spin->number(); n && (*n < low || *n > high))
                spin->setNumber(qBound(low, *n, qMax(low, high)));
        });
    }
    if (type == QLatin1Char('R'))
        static_cast<QLineEdit *>(cell)->setMaxLength(15);
    r.binding->setEditable(!r.readOnly);
    return cell;
}

QWidget *AddFieldsGrid::textEditor(Row &r)
{
    // Size 200 still gives a single line, 201 a memo.
    if (r.def.fieldSize > 200) {
        auto *memo = static_cast<QPlainTextEdit *>(makeEditor(EditorKind::Memo, r.def.fieldName, {}, this));
        // A fixed height also sets the maximum height, from which adjustRows takes the row height.
        // Line spacing 16 and frame 1 give 16 * 5 + 2 + 8 = 90.
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * kMemoLines + 2 * memo->frameWidth() + 8);
        r.binding = makeBinding(EditorKind::Memo, memo);
        ColumnInfo column;
        column.type = ColumnType::Text;
        column.length = r.def.fieldSize;
        r.binding->applyColumn(column);
        return memo;
    }
    auto *edit = static_cast<QLineEdit *>(makeEditor(EditorKind::MaskedText, r.def.fieldName, {}, this));
    if (r.def.fieldSize > 0)
        edit->setMaxLength(r.def.fieldSize);
    r.binding = makeBinding(EditorKind::MaskedText, edit);
    return edit;
}

QWidget *AddFieldsGrid::listEditor(Row &r)
{
    auto *combo = new QComboBox(this);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A range gives a list that cannot be typed into; without one the options are suggestions and
    // other text is accepted. A missing provider counts as an unreadable range, an empty list as a
    // readable one.
    if (r.def.spreadsheetRangeId > 0) {
        const std::optional<QStringList> items =
            m_rangeItems ? m_rangeItems(r.def.spreadsheetRangeId) : std::optional<QStringList>();
        if (items)
            combo->addItems(*items);
        r.unresolvedRange = !items;
    } else {
        combo->setEditable(true);
        // Empty parts are dropped: "A;;B" offers A and B. The line edit used next exists only
        // after setEditable(true).
        combo->addItems(r.def.fieldOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        if (r.def.fieldSize > 0)
            combo->lineEdit()->setMaxLength(r.def.fieldSize);
    }
    // Adding items to an empty combo box selects the first one; without this reset an unset field
    // would show and save it.
    combo->setCurrentIndex(-1);
    r.binding = std::make_unique<ListBinding>(combo);
    return combo;
}

QWidget *AddFieldsGrid::pickerEditor(Row &r)
{
    const QString name = r.def.fieldName;
    m_extData.WriteInteger(QStringLiteral("DatasetId"), name, r.def.datasetId);
    m_extData.WriteString(QStringLiteral("ListVisibleColumns"), name, r.def.listVisibleColumns);
    m_extData.WriteString(QStringLiteral("DatasetValueColumn"), name, r.def.datasetValueColumn);
    auto *cell = new QWidget(this);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto *edit = static_cast<QLineEdit *>(makeEditor(EditorKind::Text, name, {}, cell));
    edit->setReadOnly(true); // the text comes from the picker only
    edit->setCursor(Qt::ArrowCursor);
    r.binding = makeBinding(EditorKind::Text, edit);
    auto *clear = new QToolButton(cell);
    clear->setObjectName(name + QStringLiteral("_clear"));
    clear->setIcon(themeIcon(QStringLiteral("edit-delete")));
    clear->setToolTip(ControlText(ControlFamily::Editors, u"Clear"));
    auto *pick = new QToolButton(cell);
    // applyReadOnly finds this button by the ending of its name.
    pick->setObjectName(name + QStringLiteral("_pick"));
    pick->setText(QStringLiteral("…"));
    layout->addWidget(edit, 1);
    layout->addWidget(clear);
    layout->addWidget(pick);
    connect(clear, &QToolButton::clicked, edit, [edit] { edit->clear(); });
    // The click comes after this call has returned, so the handler works on a copy of the
    // definition.
    const UserFieldDef def = r.def;
    connect(pick, &QToolButton::clicked, edit, [this, edit, def] {
        // Ids of 0 or less mean no choice and leave the text alone; an id that yields no text
        // empties the field.
        const int id = m_picker ? m_picker(def) : 0;
        if (id > 0)
            edit->setText(pickedText(def, id));
    });
    return cell;
}

QWidget *AddFieldsGrid::hyperlinkEditor(Row &r)
{
    auto *edit = static_cast<QLineEdit *>(makeEditor(EditorKind::Text, r.def.fieldName, {}, this));
    if (r.def.fieldSize > 0)
        edit->setMaxLength(r.def.fieldSize);
    edit->setReadOnly(r.readOnly);
    QAction *open = edit->addAction(themeIcon(QStringLiteral("internet-web-browser")), QLineEdit::TrailingPosition);
    open->setObjectName(r.def.fieldName + QStringLiteral("_open"));
    open->setToolTip(TranslateText(QStringLiteral("Otwórz")));
    // The signal goes out even when openHyperlink declines the text.
    connect(open, &QAction::triggered, edit, [this, edit, name = r.def.fieldName] {
        openHyperlink(edit->text());
        emit hyperlinkClicked(name);
    });
    r.binding = makeBinding(EditorKind::Text, edit);
    return edit;
}

void AddFieldsGrid::openHyperlink(const QString &text) const
{
    // Only web and mail links reach the desktop, whatever text the field holds.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (url.isValid() && isSafeHyperlink(url))
        DialogService::instance().openUrl(url);
}

// Ignores case, and the first of equal names wins. Null for an unknown name, which each caller has
// to handle.
AddFieldsGrid::Row *AddFieldsGrid::row(const QString &name) const
{
    for (const auto &r : m_rows) {
        if (r->def.fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return r.get();
    }
    return nullptr;
}

void AddFieldsGrid::SetAddFieldValue(const QString &AName, const QVariant &AValue)
{
    Row *r = row(AName);
    if (!r || !r->binding)
        return;
    // The combo box shows the text unquoted while the raw value is kept for saving. With a null
    // value the count is 0, so the index becomes -1.
    if (r->unresolvedRange) {
        r->kept = AValue;
        auto *combo = static_cast<QComboBox *>(r->binding->widget());
        combo->clear();
        if (!AValue.isNull())
            combo->addItem(UnQuotText(AValue.toString()));
        combo->setCurrentIndex(combo->count() - 1);
        return;
    }
    if (r->binding->kind() == EditorKind::Check) {
        // Anything but "yes", null included, unchecks the box.
        r->binding->setValue(AValue.toString() == QLatin1String("yes") ? QStringLiteral("yes") : QStringLiteral("no"));
    } else if (AValue.isNull()) {
        // A null number shows 0 if the minimum allows it, otherwise the minimum: -5 gives 0, 3
        // gives 3.
        if (r->binding->kind() == EditorKind::Spin)
            r->binding->setValue(r->def.spinEditMinValue <= 0 ? 0 : r->def.spinEditMinValue);
    } else if (isText(AValue) && r->binding->kind() != EditorKind::Currency) {
        r->binding->setValue(UnQuotText(AValue.toString()));
    } else {
        // Currency text arrives here as it is, without unquoting; storedValues skips the quoting
        // as well.
        r->binding->setValue(AValue);
    }
}

QVariant AddFieldsGrid::GetAddFieldValue(const QString &AName) const
{
    const Row *r = row(AName);
    return r && r->binding ? r->binding->value() : QVariant();
}

QStringList AddFieldsGrid::fieldNames() const
{
    QStringList names;
    for (const auto &r : m_rows)
        names << r->def.fieldName;
    return names;
}

QList<UserFieldDef> AddFieldsGrid::fieldDefs() const
{
    QList<UserFieldDef> defs;
    for (const auto &r : m_rows)
        defs << r->def;
    return defs;
}

EditorBinding *AddFieldsGrid::fieldBinding(const QString &AName) const
{
    const Row *r = row(AName);
    return r ? r->binding.get() : nullptr;
}

QTreeWidgetItem *AddFieldsGrid::fieldItem(const QString &AName) const
{
    const Row *r = row(AName);
    return r ? r->item : nullptr;
}

void AddFieldsGrid::showRequired(QTreeWidgetItem &item, bool required) const
{
    QFont caption = font();
    caption.setBold(required);
    item.setFont(0, caption);
    // An empty brush takes the colour back to the view's default.
    item.setForeground(0, required ? QBrush(kRequiredColor) : QBrush());
}

void AddFieldsGrid::setFieldReadOnly(const QString &AName, bool AReadOnly)
{
    Row *r = row(AName);
    if (!r)
        return;
    r->readOnly = AReadOnly;
    applyReadOnly(*r);
}

// Kept apart from each row's own flag: after true and false again, a field that was read-only by
// itself still is.
void AddFieldsGrid::setAllReadOnly(bool AReadOnly)
{
    m_allReadOnly = AReadOnly;
    for (const auto &r : m_rows)
        applyReadOnly(*r);
}

void AddFieldsGrid::applyReadOnly(Row &r) const
{
    const bool readOnly = r.readOnly || m_allReadOnly || r.unresolvedRange;
    // A picker's text comes from its buttons only; they carry the state.
    if (r.binding && r.def.fieldType != QLatin1Char('X'))
        r.binding->setEditable(!readOnly);
    // Without a provider of pickers there is nothing to choose from.
    const bool canPick = m_picker && (!m_canPick || m_canPick(r.def));
    // The name test matters for pickers: without a provider, or when m_canPick refuses the field,
    // the pick button is disabled while the clear button follows the read-only state alone.
    if (r.cell)
        for (QToolButton *button : r.cell->findChildren<QToolButton *>())
            button->setEnabled(!readOnly && (canPick || !button->objectName().endsWith(QLatin1String("_pick"))));
    r.item->setBackground(0, readOnly ? palette().brush(QPalette::Window) : QBrush());
    r.item->setForeground(1, readOnly ? palette().brush(QPalette::PlaceholderText) : QBrush());
}

// Answers the row's own flag only, not the state set for the whole grid or caused by an unreadable
// range.
std::optional<bool> AddFieldsGrid::fieldReadOnly(const QString &AName) const
{
    const Row *r = row(AName);
    return r ? std::optional<bool>(r->readOnly) : std::nullopt;
}

void AddFieldsGrid::setFieldRequired(const QString &AName, bool ARequired)
{
    Row *r = row(AName);
    if (!r)
        return;
    // Three places carry this state and have to agree: the definition that CheckAddFieldsFilled
    // tests, m_extData and the caption.
    r->def.fieldRequired = ARequired;
    m_extData.WriteBool(QStringLiteral("Required"), r->def.fieldName, ARequired);
    showRequired(*r->item, ARequired);
    viewport()->update();
}

std::optional<QStringList> AddFieldsGrid::rangeItems(int rangeId) const
{
    return m_rangeItems && rangeId > 0 ? m_rangeItems(rangeId) : std::nullopt;
}

// Mirrors SetAddFieldValue: check boxes give "yes" or "no", text is quoted again, and nulls,
// numbers and currency pass unchanged. Rows without a name or binding are left out.
QList<QPair<QString, QVariant>> AddFieldsGrid::storedValues() const
{
    QList<QPair<QString, QVariant>> values;
    for (const auto &r : m_rows) {
        if (r->def.fieldName.trimmed().isEmpty() || !r->binding)
            continue;
        if (r->unresolvedRange) {
            values.append({r->def.fieldName, r->kept});
            continue;
        }
        QVariant v = r->binding->value();
        if (r->binding->kind() == EditorKind::Check)
            v = v.toString() == QLatin1String("yes") ? QStringLiteral("yes") : QStringLiteral("no");
        else if (!v.isNull() && isText(v) && r->binding->kind() != EditorKind::Currency)
            v = QuotText(v.toString());
        values.append({r->def.fieldName, v});
    }
    return values;
}

void AddFieldsGrid::SaveAddFields(const QSqlDatabase &db, const QString &table, int id) const
{
    try {
        const QList<QPair<QString, QVariant>> values = storedValues();
        if (values.isEmpty())
            return;
        QStringList sets;
        QVariantList params;
        for (const auto &[column, value] : values) {
            if (!db::isSafeIdentifier(column))
                throw Exception(QStringLiteral("Nieprawidłowa nazwa pola: \"%1\".").arg(column));
            sets << db::quoteIdentifier(column.toLower()) + QStringLiteral(" = ?");
            params << value;
        }
        // The id goes last because its placeholder follows those of the set list: fields a and b
        // bind a, b, id.
        params << id;
        db::execute(db, QStringLiteral("update %1 set %2 where id = ?").arg(tableRef(table), sets.join(", ")), params);
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas aktualizowania pól dodatkowych.")));
    }
}

// Stops at the first field that fails; with ACheckOnly it does so without a message or a change of
// focus.
bool AddFieldsGrid::CheckAddFieldsFilled(bool ACheckOnly, const QString &title)
{
    for (const auto &r : m_rows) {
        // Nobody can fill a list whose items cannot be read.
        if (!r->binding || r->item->isHidden() || r->unresolvedRange)
            continue;
        const QVariant v = r->binding->value();
        const QString text = v.isNull() ? QString() : v.toString();
        bool ok = !(r->def.fieldRequired && text.trimmed().isEmpty());
        if (ok && r->binding->kind() == EditorKind::MaskedText && !r->def.fieldMask.isEmpty() && !text.isEmpty()) {
            // Anchoring makes the mask cover the whole text: \d{2} accepts 12 and rejects 123. An
            // optional field left empty is not tested.
            const QRegularExpression mask(QRegularExpression::anchoredPattern(r->def.fieldMask));
            // A mask that is no valid expression rejects nothing.
            ok = !mask.isValid() || mask.match(text).hasMatch();
        }
        if (ok)
            continue;
        if (!ACheckOnly) {
            DialogService::instance().messageBox(
                TranslateText(QStringLiteral("Wypełnij pole \"%s\".")).replace(QLatin1String("%s"), r->def.caption),
                title, DialogService::Warning, DialogService::Ok);
            // The page is shown and the header unfolded before the editor gets the focus, as a
            // hidden widget cannot take it at once.
            showPageOf(this);
            setFocus();
            if (r->item->parent())
                r->item->parent()->setExpanded(true);
            scrollToItem(r->item);
            r->binding->widget()->setFocus();
        }
        return false;
    }
    return true;
}

// The negative ids stand for the system datasets; pickedText and the links in datasetValueText use
// the same three, so they must change together.
QString AddFieldsGrid::PickerRight(int datasetId)
{
    switch (datasetId) {
    case -1:
        return QStringLiteral("moduly_dokumenty");
    case -2:
        return QStringLiteral("moduly_kontrahenci");
    case -3:
        return QStringLiteral("ustawienia_uzytkownicy");
    default:
        return {};
    }
}

QString AddFieldsGrid::pickedText(const UserFieldDef &field, int id) const
{
    QString sql;
    switch (field.datasetId) {
    case -1:
        // In SQL a null joined to text gives null, so coalesce drops the whole bracket: name A
        // with number 7 gives "A (7)", without one "A".
        sql =
            QStringLiteral("select nazwa || coalesce(' (' || nr_rejestracyjny || ')', '') from dokumenty where id = ?");
        break;
    case -2:
        sql = QStringLiteral("select nazwa || coalesce(' (' || numer || ')', '') from kontrahenci where id = ?");
        break;
    case -3:
        sql = QStringLiteral("select imie_nazwisko || case when trim(imie_nazwisko) <> trim(login) then "
                             "coalesce(' (' || login || ')', '') else '' end from uzytkownicy where id = ?");
        break;
    default:
        return datasetValueText(field, id);
    }
    try {
        QSqlQuery q = db::execute(m_db, sql, {id}, db::Access::Read);
        return q.next() ? q.value(0).toString() : QString();
    } catch (const std::exception &) {
        return {};
    }
}

QString AddFieldsGrid::datasetValueText(const UserFieldDef &field, int id) const
{
    // Any failure gives an empty text, as a picker that found nothing would.
    try {
        QSqlQuery set = db::execute(m_db, QStringLiteral("select system_name from datasets where id = ?"),
                                    {field.datasetId}, db::Access::Read);
        if (!set.next())
            return {};
        // The stored system name completes the table name: abc gives datasets_ext_abc.
        const QString table = QStringLiteral("datasets_ext_") + set.value(0).toString().trimmed();
        const QString column = field.datasetValueColumn.trimmed();
        // These column names mean a link to a system dataset: the id is read from the column given
        // first and resolved under the dataset given second.
        static const QHash<QString, QPair<QString, int>> links = {
            {QStringLiteral("@document"), {QStringLiteral("document_id"), -1}},
            {QStringLiteral("@customer"), {QStringLiteral("customer_id"), -2}},
            {QStringLiteral("@user"), {QStringLiteral("user_id"), -3}}};
        const bool linked = links.contains(column.toLower());
        const QString source = linked ? links.value(column.toLower()).first : column;
        if (!db::isSafeIdentifier(table) || !db::isSafeIdentifier(source))
            return {};
        QSqlQuery q = db::execute(m_db,
                                  QStringLiteral("select %1 from %2 where id = ?")
                                      .arg(db::quoteIdentifier(source.toLower()), tableRef(table)),
                                  {id}, db::Access::Read);
        if (!q.next() || q.value(0).isNull())
            return {};
        if (linked) {
            UserFieldDef system = field;
            // The dataset id is now negative, so pickedText uses its own query and does not come
            // back here: the recursion ends after one step.
            system.datasetId = links.value(column.toLower()).second;
            return pickedText(system, q.value(0).toInt());
        }
        const QString value = q.value(0).toString();
        if (value == QLatin1String("yes") || value == QLatin1String("no"))
            return TranslateText(value == QLatin1String("yes") ? QStringLiteral("TAK") : QStringLiteral("NIE"));
        return UnQuotText(value);
    } catch (const std::exception &) {
        return {};
    }
}

void AddFieldsGrid::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    adjustRows();
}

// 0 or less returns to the automatic width.
void AddFieldsGrid::setCaptionWidth(int width)
{
    m_captionWidth = qMax(0, width);
    adjustRows();
}

void AddFieldsGrid::adjustRows()
{
    // Automatic width is 40 percent of the viewport but at least 250: 800 gives 320, 500 gives 250
    // instead of 200.
    const int captionWidth = m_captionWidth > 0 ? m_captionWidth : qMax(250, viewport()->width() * 40 / 100);
    setColumnWidth(0, captionWidth);
    // Leaves room for two levels of indentation and a margin: 320 with an indentation of 20 leaves
    // 272 for the text.
    const int textWidth = captionWidth - indentation() * 2 - 8;
    for (const auto &r : m_rows) {
        const QFontMetrics metrics(r->item->font(0));
        // The very tall rectangle lets the caption wrap freely; the result is the height it needs.
        // The item's own font counts, as required captions are bold.
        const int captionHeight =
            metrics.boundingRect(QRect(0, 0, qMax(40, textWidth), 10000), Qt::TextWordWrap, r->def.caption).height();
        // A memo keeps its five lines; other editors their own height.
        const int editorHeight = !r->cell                                     ? kRowHeight
                                 : r->cell->maximumHeight() < QWIDGETSIZE_MAX ? r->cell->maximumHeight()
                                                                              : r->cell->sizeHint().height();
        // The tallest need wins: a caption of 32 beside an editor of 24 gives 32 + 8 = 40.
        r->item->setSizeHint(0, QSize(captionWidth, std::max({kRowHeight, captionHeight + 8, editorHeight})));
    }
}

} // namespace arvena::fw
