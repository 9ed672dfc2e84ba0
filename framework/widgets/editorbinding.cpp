/*
 * Builds the input widgets of a record window and reads and writes them through one interface.
 * makeEditor() creates the widget for an EditorKind, and makeBinding() wraps it in the matching
 * class, so both calls must get the same kind. setValue() then shows a column's value, value()
 * returns it in the form to be stored, and displayText() gives the readable form. The widget
 * itself holds the state; the date and time binding alone also keeps the loaded value. An
 * undecided or empty editor of most kinds reads as an invalid QVariant, which stands for NULL.
 */
#include "framework/widgets/editorbinding.h"

#include "framework/core/valuecheck.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/widgets/widgethelpers.h"
#include "platform/widgets/radiogroup.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/translation/translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

namespace arvena::fw {

// The column name is the editor's object name without its first two characters, in lower case:
// "edCity" gives "city". Renaming a widget therefore changes the column it is tied to.
QString EditorBinding::column() const
{
    return m_editor ? m_editor->objectName().mid(2).toLower() : QString();
}

// Turns the label's caption into plain text: every '&' goes, the ends are trimmed and one closing
// colon is dropped, so "&City:" becomes "City". Without a label the column name stands in.
QString EditorBinding::displayLabel() const
{
    if (!m_label)
        return column();
    QString text = m_label->text().remove(QLatin1Char('&')).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString EditorBinding::hintRole() const
{
    return m_editor ? m_editor->property("hintRole").toString() : QString();
}

// Default for editors with no gentler read-only state: the whole widget is disabled. MemoBinding
// overrides it.
void EditorBinding::setEditable(bool editable)
{
    if (m_editor)
        m_editor->setEnabled(editable);
}

namespace {

// Gives the derived classes their editor with its real type. The cast is unchecked, so the widget
// must really be a W; makeBinding() relies on its caller for that.
template <typename W>
class TypedBinding : public EditorBinding {
public:
    TypedBinding(QWidget *editor, EditorKind kind) : EditorBinding(editor, kind) {}
    W *editor() const { return static_cast<W *>(widget()); }
};

class LineBinding : public TypedBinding<QLineEdit> {
public:
    using TypedBinding::TypedBinding;
    QVariant value() const override { return editor()->text(); }
    void setValue(const QVariant &v) override { editor()->setText(v.isNull() ? QString() : v.toString()); }
    QString displayText() const override { return editor()->text(); }
    // Fits the editor to its database column. A text column only sets the length limit; a number
    // column only concerns masked editors, and a validator set earlier wins over the one chosen
    // here.
    void applyColumn(const ColumnInfo &c) override
    {
        if (c.isText()) {
            // A length of zero or less means no known limit, and the line edit keeps its default
            // one. Otherwise the limit also cuts text set by code, not just typed text.
            if (c.length > 0)
                editor()->setMaxLength(c.length);
            return;
        }
        // A mask editor of a number column without a mask of its own.
        if (kind() != EditorKind::MaskedText || editor()->validator())
            return;
        // Integers are tested first because they allow no comma: "12,5" can be typed into a
        // decimal column but not into an integer one. The pattern limits the characters, not their
        // order. Other column types get no validator.
        const char *mask = c.isInteger() ? "[0-9-]*" : c.isNumber() ? "[0-9,-]*" : nullptr;
        if (mask)
            editor()->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(mask)), editor()));
    }
};

class MemoBinding : public TypedBinding<QPlainTextEdit> {
public:
    using TypedBinding::TypedBinding;
    QVariant value() const override { return editor()->toPlainText(); }
    void setValue(const QVariant &v) override { editor()->setPlainText(v.isNull() ? QString() : v.toString()); }
    QString displayText() const override { return editor()->toPlainText(); }
    // Each call connects one more handler and removes none, so after two calls the smaller length
    // decides. Text already in the memo is not measured until its next change.
    void applyColumn(const ColumnInfo &c) override
    {
        if (!c.isText() || c.length <= 0)
            return;
        // A length cap: text beyond the column's size is cut as it is typed.
        const int cap = c.length;
        QPlainTextEdit *memo = editor();
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, cap] {
            const QString text = memo->toPlainText();
            if (text.size() > cap) {
                // setPlainText() would emit textChanged again and re-enter this handler. With a
                // cap of 5, "abcdefg" is replaced by "abcde".
                const QSignalBlocker block(memo);
                memo->setPlainText(text.left(cap));
                // Replacing the text puts the cursor at the start; without this, further typing
                // would land before the existing text.
                memo->moveCursor(QTextCursor::End);
            }
        });
    }
    // Read-only instead of disabled, so long text can still be scrolled, selected and copied.
    void setEditable(bool editable) override { editor()->setReadOnly(!editable); }
};

class CheckBinding : public TypedBinding<QCheckBox> {
public:
    // A click on the third state moves the box to checked, and tristate is then switched off, so
    // later clicks only alternate between yes and no. The handler listens to clicked, which
    // setCheckState() does not emit, so loading a NULL keeps the third state.
    CheckBinding(QWidget *editor, EditorKind kind) : TypedBinding(editor, kind)
    {
        // NULL shows as the third state until the user decides.
        QObject::connect(this->editor(), &QCheckBox::clicked, this->editor(),
                         [box = this->editor()] { box->setTristate(false); });
    }
    QVariant value() const override
    {
        switch (editor()->checkState()) {
        case Qt::Checked:
            return QStringLiteral("yes");
        case Qt::Unchecked:
            return QStringLiteral("no");
        default:
            return {};
        }
    }
    // Only the exact text "yes" ticks the box; any other value that is not NULL, such as "YES" or
    // "1", shows as unticked.
    void setValue(const QVariant &v) override
    {
        editor()->setTristate(v.isNull());
        editor()->setCheckState(v.isNull() ? Qt::PartiallyChecked
                                           : (v.toString() == QLatin1String("yes") ? Qt::Checked : Qt::Unchecked));
    }
    QString displayText() const override
    {
        if (editor()->checkState() == Qt::PartiallyChecked)
            return {};
        return TranslateText(editor()->isChecked() ? QStringLiteral("TAK") : QStringLiteral("NIE"));
    }
};

class ComboBinding : public TypedBinding<QComboBox> {
public:
    using TypedBinding::TypedBinding;
    QVariant value() const override { return editor()->currentIndex() < 0 ? QVariant() : editor()->currentData(); }
    // Values are compared as text, so a number 3 finds an item stored as "3". The loop runs to the
    // end, so the last of several equal items is chosen. NULL or a value missing from the items
    // leaves no selection, which value() returns as NULL.
    void setValue(const QVariant &v) override
    {
        int index = -1;
        for (int i = 0; !v.isNull() && i < editor()->count(); ++i) {
            if (editor()->itemData(i).toString() == v.toString())
                index = i;
        }
        editor()->setCurrentIndex(index);
    }
    QString displayText() const override { return editor()->currentIndex() < 0 ? QString() : editor()->currentText(); }
};

class RadioBinding : public TypedBinding<QGroupBox> {
public:
    using TypedBinding::TypedBinding;
    // The callers use the result without a null check, so the group box must contain a
    // QButtonGroup.
    QButtonGroup *group() const { return editor()->findChild<QButtonGroup *>(); }
    QVariant value() const override
    {
        QAbstractButton *b = group()->checkedButton();
        return b ? b->property("itemValue") : QVariant();
    }
    void setValue(const QVariant &v) override
    {
        // An exclusive group does not let its checked button be unchecked, so NULL or an unknown
        // value could not clear the old choice. Exclusivity is lifted for the loop and restored
        // after it.
        group()->setExclusive(false);
        for (QAbstractButton *b : group()->buttons())
            b->setChecked(!v.isNull() && b->property("itemValue").toString() == v.toString());
        group()->setExclusive(true);
    }
    QString displayText() const override
    {
        QAbstractButton *b = group()->checkedButton();
        return b ? b->text() : QString();
    }
};

class CheckListBinding : public TypedBinding<QListWidget> {
public:
    using TypedBinding::TypedBinding;
    // Joins the tags of the ticked items with a semicolon on both sides of each: tags 2 and 5 give
    // ";2;5;". With nothing ticked the result is ";", not NULL.
    QVariant value() const override
    {
        QString out = QStringLiteral(";");
        for (int i = 0; i < editor()->count(); ++i) {
            const QListWidgetItem *item = editor()->item(i);
            if (item->checkState() == Qt::Checked)
                out += item->data(Qt::UserRole).toString() + QLatin1Char(';');
        }
        return out;
    }
    // Reverses value(): ";2;5;" splits into 2 and 5, the empty end pieces being skipped. Items not
    // named are unticked, so NULL clears the list, and tags without a matching item are dropped.
    void setValue(const QVariant &v) override
    {
        QStringList tags;
        for (const QString &piece : v.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            tags << piece.trimmed();
        for (int i = 0; i < editor()->count(); ++i) {
            QListWidgetItem *item = editor()->item(i);
            item->setCheckState(tags.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
        }
        editor()->scrollToTop();
    }
    QString displayText() const override { return GetCheckListBoxSelectedItems(editor(), QStringLiteral(", ")); }
    QVariant twinValue() const override { return displayText(); }
};

// Collects captions in model order, so the result does not depend on the order in which the items
// were ticked.
QStringList checkedItems(const QStandardItemModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i)->checkState() == Qt::Checked)
            out << model->item(i)->text();
    }
    return out;
}

void showCheckedItems(QComboBox *combo)
{
    combo->lineEdit()->setText(
        checkedItems(static_cast<QStandardItemModel *>(combo->model())).join(QStringLiteral(", ")));
}

class CheckComboBinding : public TypedBinding<QComboBox> {
public:
    // The handlers attach to the model the combo has now, so checkCombo() must have installed it
    // before the binding is made; a model set later would not update the text.
    CheckComboBinding(QWidget *editor, EditorKind kind) : TypedBinding(editor, kind)
    {
        QComboBox *combo = this->editor();
        QObject::connect(model(), &QStandardItemModel::itemChanged, combo, [combo] { showCheckedItems(combo); });
        // Choosing an item in the list ticks or unticks it; the text shows the ticks.
        QObject::connect(combo, &QComboBox::activated, combo, [combo](int index) {
            auto *items = static_cast<QStandardItemModel *>(combo->model());
            if (QStandardItem *item = items->item(index))
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            showCheckedItems(combo);
        });
    }
    QStandardItemModel *model() const { return static_cast<QStandardItemModel *>(editor()->model()); }
    // The stored value is the captions themselves, joined with ", ". A caption must not contain
    // that separator, or setValue() would split it and find no match.
    QVariant value() const override { return checkedItems(model()).join(QStringLiteral(", ")); }
    void setValue(const QVariant &v) override
    {
        QStringList pieces;
        for (const QString &piece : v.toString().split(QStringLiteral(", ")))
            pieces << piece.trimmed();
        {
            // Holds back itemChanged, which would rewrite the text once for every item changed in
            // the loop. The text is refreshed once after the block instead.
            const QSignalBlocker block(model());
            for (int i = 0; i < model()->rowCount(); ++i)
                model()->item(i)->setCheckState(pieces.contains(model()->item(i)->text()) ? Qt::Checked
                                                                                          : Qt::Unchecked);
        }
        showCheckedItems(editor());
    }
    QString displayText() const override { return value().toString(); }
};

// Date, date-time and time editors: empty is NULL; text that is no such value
// stays text, so the save refuses it with the typed value.
class MomentBinding : public TypedBinding<QLineEdit> {
public:
    using TypedBinding::TypedBinding;
    // Loading and parsing share this format, so text shown by setValue() can be read back. The
    // date part follows the current format settings at each call; the time part has no seconds.
    QString format() const
    {
        const QString date = CurrentFormatSettings().shortDateFormat;
        switch (kind()) {
        case EditorKind::Date:
            return date;
        case EditorKind::DateTime:
            return date + QStringLiteral(" HH:mm");
        default:
            return QStringLiteral("HH:mm");
        }
    }
    // The typed value; an invalid variant when the text is no such value.
    QVariant parse(const QString &text) const
    {
        switch (kind()) {
        case EditorKind::Date:
            return validOnly(QDate::fromString(text, format()));
        case EditorKind::DateTime:
            return validOnly(QDateTime::fromString(text, format()));
        default:
            return validOnly(QTime::fromString(text, format()));
        }
    }
    template <typename T>
    static QVariant validOnly(const T &value)
    {
        return value.isValid() ? QVariant::fromValue(value) : QVariant();
    }
    // A loaded 14:30:45 shows as "14:30" and, left alone, comes back as 14:30:45; changed to
    // "14:31" it becomes 14:31:00. Text that does not parse, such as "abc", is returned as a
    // string.
    QVariant value() const override
    {
        const QString text = editor()->text().trimmed();
        if (text.isEmpty())
            return {};
        // Unchanged text keeps the loaded value with its seconds.
        if (!m_loaded.isNull() && text == m_loadedText)
            return m_loaded;
        const QVariant v = parse(text);
        return v.isValid() ? v : QVariant(text);
    }
    // Remembers both the value and the text made from it, since value() needs the pair to
    // recognise an unchanged field.
    void setValue(const QVariant &v) override
    {
        m_loaded = v;
        m_loadedText = v.isNull() ? QString() : formatted(v);
        editor()->setText(m_loadedText);
    }
    QString formatted(const QVariant &v) const
    {
        switch (kind()) {
        case EditorKind::Date:
            return v.toDate().toString(format());
        case EditorKind::DateTime:
            return v.toDateTime().toString(format());
        default:
            return v.toTime().toString(format());
        }
    }
    QString displayText() const override { return editor()->text(); }

private:
    QVariant m_loaded;
    QString m_loadedText;
};

class SpinBinding : public TypedBinding<NullableSpinBox> {
public:
    using TypedBinding::TypedBinding;
    // Empty text is NULL, and text from which the spin box gets no number is returned as typed,
    // not replaced by zero.
    QVariant value() const override
    {
        const QString text = editor()->text().trimmed();
        if (text.isEmpty())
            return {};
        const auto n = editor()->number();
        return n ? QVariant(*n) : QVariant(text);
    }
    // NULL is tested apart from the conversion, because a NULL can convert to 0 and would then
    // look like a real zero. A value that is not an integer leaves the box empty.
    void setValue(const QVariant &v) override
    {
        bool ok = false;
        const int n = v.toInt(&ok);
        editor()->setNumber(v.isNull() || !ok ? std::nullopt : std::optional<int>(n));
    }
    QString displayText() const override { return editor()->text(); }
};

// Decimal text shown with the decimal comma; "(brak)" when empty.
class CurrencyBinding : public TypedBinding<QLineEdit> {
public:
    using TypedBinding::TypedBinding;
    // Text that decimalText() cannot turn into a number, shown by an empty result, is returned as
    // typed so that the input is not lost.
    QVariant value() const override
    {
        const QString text = editor()->text().trimmed();
        if (text.isEmpty())
            return {};
        const QString decimal = decimalText(text);
        return decimal.isEmpty() ? text : decimal;
    }
    void setValue(const QVariant &v) override
    {
        editor()->setText(v.isNull() ? QString() : v.toString().replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    // An empty field displays its placeholder, although value() gives NULL for it.
    QString displayText() const override
    {
        return editor()->text().isEmpty() ? editor()->placeholderText() : editor()->text();
    }
};

// The items hold the value first and the caption second, while addItem() takes the caption first.
QWidget *radioGroup(const EditorItems &items, QWidget *parent)
{
    auto *box = new TRadioGroup(parent);
    for (const auto &[value, caption] : items)
        box->addItem(caption, value);
    return box;
}

QWidget *checkList(const EditorItems &items, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    for (const auto &[tag, caption] : items) {
        auto *item = new QListWidgetItem(caption, list);
        item->setData(Qt::UserRole, tag);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows no tick box until it has a check state, so the flag alone is not
        // enough.
        item->setCheckState(Qt::Unchecked);
        // Room for the tick box: the style's own row is lower than it.
        item->setSizeHint(QSize(list->fontMetrics().horizontalAdvance(caption) + 40, 22));
    }
    // As high as its items, so none is cut or scrolled away.
    const int rows = qMax(1, int(items.size()));
    // The 22 must match the row height in the size hint above. Three items and a frame of 1 give
    // 66 + 2 + 6 = 74 pixels; an empty list keeps the height of one row.
    list->setFixedHeight(rows * 22 + 2 * list->frameWidth() + 6);
    return list;
}

// Only the captions go into the model; the value half of each item is not used, because
// CheckComboBinding stores captions.
QWidget *checkCombo(const EditorItems &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    auto *model = new QStandardItemModel(combo);
    for (const auto &item : items) {
        auto *row = new QStandardItem(item.second);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        model->appendRow(row);
    }
    combo->setModel(model);
    // The line edit exists only once the combo is editable, and showCheckedItems() writes the
    // joined captions into it. Making it read-only keeps the user from typing over them.
    combo->setEditable(true);
    combo->lineEdit()->setReadOnly(true);
    combo->setCurrentIndex(-1);
    return combo;
}

QWidget *combo(const EditorItems &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    for (const auto &[value, caption] : items)
        c->addItem(caption, value);
    // Adding the first item to an empty combo selects it; without this reset an untouched editor
    // would return that item's value instead of NULL.
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

// The widget's class is not checked against the kind; a mismatch goes unnoticed here and breaks at
// the first use of the editor. There is no default case, so a compiler that warns about unhandled
// enumerators can point out a new kind. A number outside the enumeration gives nullptr.
std::unique_ptr<EditorBinding> makeBinding(EditorKind kind, QWidget *editor)
{
    switch (kind) {
    case EditorKind::Text:
    case EditorKind::MaskedText:
        return std::make_unique<LineBinding>(editor, kind);
    case EditorKind::Memo:
        return std::make_unique<MemoBinding>(editor, kind);
    case EditorKind::Check:
        return std::make_unique<CheckBinding>(editor, kind);
    case EditorKind::Lookup:
    case EditorKind::ImageCombo:
        return std::make_unique<ComboBinding>(editor, kind);
    case EditorKind::Radio:
        return std::make_unique<RadioBinding>(editor, kind);
    case EditorKind::CheckList:
        return std::make_unique<CheckListBinding>(editor, kind);
    case EditorKind::CheckCombo:
        return std::make_unique<CheckComboBinding>(editor, kind);
    case EditorKind::Date:
    case EditorKind::DateTime:
    case EditorKind::Time:
        return std::make_unique<MomentBinding>(editor, kind);
    case EditorKind::Spin:
        return std::make_unique<SpinBinding>(editor, kind);
    case EditorKind::Currency:
        return std::make_unique<CurrencyBinding>(editor, kind);
    }
    return nullptr;
}

// The items matter only to the combo, radio and check list kinds; the others ignore them.
QWidget *makeEditor(EditorKind kind, const QString &name, const EditorItems &items, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (kind) {
    case EditorKind::Memo:
        w = new QPlainTextEdit(parent);
        break;
    case EditorKind::Check:
        w = new QCheckBox(parent);
        break;
    case EditorKind::Lookup:
    case EditorKind::ImageCombo:
        w = combo(items, parent);
        break;
    case EditorKind::Radio:
        w = radioGroup(items, parent);
        break;
    case EditorKind::CheckList:
        w = checkList(items, parent);
        break;
    case EditorKind::CheckCombo:
        w = checkCombo(items, parent);
        break;
    case EditorKind::Spin:
        w = new NullableSpinBox(parent);
        break;
    case EditorKind::Currency: {
        auto *edit = new QLineEdit(parent);
        edit->setPlaceholderText(TranslateText(QStringLiteral("(brak)")));
        edit->setAlignment(Qt::AlignRight);
        w = edit;
        break;
    }
    // Plain and masked text, dates and times all use a line edit, as LineBinding and MomentBinding
    // expect. Only the date kind shows its format as a hint, in lower case.
    default: {
        auto *edit = new QLineEdit(parent);
        if (kind == EditorKind::Date)
            edit->setPlaceholderText(CurrentFormatSettings().shortDateFormat.toLower());
        w = edit;
        break;
    }
    }
    // Set for every kind, because EditorBinding::column() derives the column from this name.
    w->setObjectName(name);
    return w;
}

} // namespace arvena::fw
