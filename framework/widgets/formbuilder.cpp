/*
 * Builds the labelled editors of a page and keeps the list that binds them to columns. The typed
 * methods pass through add(), which creates the editor and its caption, puts both in a form row
 * and appends a binding to the shared EditorBindings. Validation marks have no storage of their
 * own: they live in the caption's font, palette and tag, and the static checks read them back from
 * there. Calls that refine an editor act on the last one added, so they must directly follow its
 * declaration.
 */
#include "framework/widgets/formbuilder.h"

#include "framework/widgets/nullablespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextStream>

namespace arvena::fw {

namespace {
// Serves both as the mark setUnique() paints and as the value isUnique() compares with, so the two
// cannot drift apart.
const QColor kNavy(0x00, 0x00, 0x80);
}

// Lower-cases the argument because bindings report their column in lower case. If two editors
// share a column, the one declared first is returned.
EditorBinding *EditorBindings::find(const QString &column) const
{
    for (const auto &b : m_bindings) {
        if (b->column() == column.toLower())
            return b.get();
    }
    return nullptr;
}

// Matches by identity, so a child widget inside a composite editor, such as a button in a radio
// group, is not found.
EditorBinding *EditorBindings::findEditor(const QWidget *editor) const
{
    for (const auto &b : m_bindings) {
        if (b->widget() == editor)
            return b.get();
    }
    return nullptr;
}

// Each binding decides how its kind becomes read-only, while followers are simply enabled or
// disabled. A follower may already be destroyed, in which case its QPointer is null and it is
// skipped.
void EditorBindings::setEditable(bool editable) const
{
    for (const auto &b : m_bindings)
        b->setEditable(editable);
    for (const auto &w : m_followers) {
        if (w)
            w->setEnabled(editable);
    }
}

// A form layout already on the page is reused with its settings, so a second builder adds its rows
// below the existing ones.
FormBuilder::FormBuilder(QWidget *page, EditorBindings &bindings) : m_page(page), m_bindings(bindings)
{
    m_layout = qobject_cast<QFormLayout *>(page->layout());
    if (!m_layout) {
        m_layout = new QFormLayout(page);
        m_layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        m_layout->setLabelAlignment(Qt::AlignLeft);
    }
}

QWidget *FormBuilder::add(EditorKind kind, const QString &name, const QString &label, FieldFlags flags,
                          const EditorItems &items)
{
    QWidget *editor = makeEditor(kind, name, items, m_page);
    auto *caption = new QLabel(label, m_page);
    // Drops the two-letter prefix: "DBcity" gets a caption named "cityLabel".
    caption->setObjectName(name.mid(2) + QStringLiteral("Label"));
    caption->setBuddy(editor);
    caption->setProperty("tag", 0);
    // Unique is tested first because it also sets the bold of Required; with both flags the label
    // still ends up navy.
    if (flags & Unique)
        setUnique(caption, true);
    else if (flags & Required)
        setRequired(caption, true);
    if (flags & RecordTitle)
        editor->setProperty("hintRole", QStringLiteral("record_title"));
    else if (flags & DataAudit)
        editor->setProperty("hintRole", QStringLiteral("data_audit"));
    m_layout->addRow(caption, editor);
    // The row must exist before it can be hidden. A hidden editor is still bound below, so it
    // stays in the list with the others.
    if (flags & Hidden)
        m_layout->setRowVisible(editor, false);
    auto binding = makeBinding(kind, editor);
    binding->setLabel(caption);
    m_bindings.add(std::move(binding));
    m_lastEditor = editor;
    m_lastLabel = caption;
    return editor;
}

QLineEdit *FormBuilder::text(const QString &name, const QString &label, FieldFlags flags)
{
    // The cast is unchecked: it relies on makeEditor() returning this class for the kind, as do
    // the other typed methods.
    return static_cast<QLineEdit *>(add(EditorKind::Text, name, label, flags));
}

QLineEdit *FormBuilder::masked(const QString &name, const QString &label, const QString &mask, FieldFlags flags)
{
    auto *edit = static_cast<QLineEdit *>(add(EditorKind::MaskedText, name, label, flags));
    // An empty value always passes the mask.
    if (!mask.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("(") + mask + QStringLiteral(")?")), edit));
    return edit;
}

QPlainTextEdit *FormBuilder::memo(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<QPlainTextEdit *>(add(EditorKind::Memo, name, label, flags));
}

QCheckBox *FormBuilder::check(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<QCheckBox *>(add(EditorKind::Check, name, label, flags));
}

QComboBox *FormBuilder::lookup(const QString &name, const QString &label, const EditorItems &items, FieldFlags flags)
{
    return static_cast<QComboBox *>(add(EditorKind::Lookup, name, label, flags, items));
}

QComboBox *FormBuilder::imageCombo(const QString &name, const QString &label, const EditorItems &items,
                                   const QList<QIcon> &icons, FieldFlags flags)
{
    auto *combo = static_cast<QComboBox *>(add(EditorKind::ImageCombo, name, label, flags, items));
    // Icons pair with items by position. Surplus icons are ignored, and items beyond the last icon
    // show text only.
    for (int i = 0; i < icons.size() && i < combo->count(); ++i)
        combo->setItemIcon(i, icons.at(i));
    return combo;
}

QGroupBox *FormBuilder::radio(const QString &name, const QString &label, const EditorItems &items, FieldFlags flags)
{
    return static_cast<QGroupBox *>(add(EditorKind::Radio, name, label, flags, items));
}

QListWidget *FormBuilder::checkList(const QString &name, const QString &label, const EditorItems &items,
                                    FieldFlags flags)
{
    return static_cast<QListWidget *>(add(EditorKind::CheckList, name, label, flags, items));
}

QComboBox *FormBuilder::checkCombo(const QString &name, const QString &label, const QStringList &items,
                                   FieldFlags flags)
{
    EditorItems pairs;
    // The description is both value and caption, since this kind works with the descriptions
    // themselves and not with keys.
    for (const QString &item : items)
        pairs.append({item, item});
    return static_cast<QComboBox *>(add(EditorKind::CheckCombo, name, label, flags, pairs));
}

QLineEdit *FormBuilder::date(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<QLineEdit *>(add(EditorKind::Date, name, label, flags));
}

QLineEdit *FormBuilder::dateTime(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<QLineEdit *>(add(EditorKind::DateTime, name, label, flags));
}

QLineEdit *FormBuilder::time(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<QLineEdit *>(add(EditorKind::Time, name, label, flags));
}

NullableSpinBox *FormBuilder::spin(const QString &name, const QString &label, FieldFlags flags)
{
    return static_cast<NullableSpinBox *>(add(EditorKind::Spin, name, label, flags));
}

QLineEdit *FormBuilder::currency(const QString &name, const QString &label, FieldFlags flags, QValidator *ownValidation)
{
    auto *edit = static_cast<QLineEdit *>(add(EditorKind::Currency, name, label, flags));
    if (ownValidation) {
        edit->setPlaceholderText(QString());
        // setValidator() does not take ownership, so the parent ties the validator's lifetime to
        // the editor.
        ownValidation->setParent(edit);
        edit->setValidator(ownValidation);
    }
    return edit;
}

QLabel *FormBuilder::section(const QString &name, const QString &caption)
{
    auto *label = new QLabel(caption, m_page);
    label->setObjectName(name);
    // A section label is bold too; the non-zero tag and the lack of a buddy keep isRequired() from
    // counting it.
    label->setProperty("tag", 999);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    m_layout->addRow(label);
    return label;
}

// Does nothing before the first editor. A section in between does not change which editor is
// meant.
FormBuilder &FormBuilder::uniqueScope(const QString &scope)
{
    if (m_lastEditor)
        m_lastEditor->setProperty("uniqueScope", scope);
    return *this;
}

FormBuilder &FormBuilder::textItems(const QStringList &items)
{
    // An editor that is not a line edit is left alone.
    if (auto *edit = qobject_cast<QLineEdit *>(m_lastEditor)) {
        auto *completer = new QCompleter(textEditorItems(items, QCoreApplication::applicationDirPath()), edit);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        edit->setCompleter(completer);
    }
    return *this;
}

QStringList textEditorItems(const QStringList &items, const QString &programFolder)
{
    // Only a list of exactly this one item is replaced; next to other items the marker is returned
    // as ordinary text.
    if (items != QStringList{QStringLiteral("%miasta%")})
        return items;
    QFile file(QDir(programFolder).filePath(QStringLiteral("cities.txt")));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Blank lines are dropped; order and duplicates stay as in the file.
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

void FormBuilder::setRequired(QLabel *label, bool required)
{
    QFont font = label->font();
    font.setBold(required);
    label->setFont(font);
    // A unique label must also be required, so clearing the bold clears the navy. The mutual calls
    // end here, because setUnique() calls back only when setting the mark.
    if (!required)
        setUnique(label, false);
}

void FormBuilder::setUnique(QLabel *label, bool unique)
{
    QPalette palette = label->palette();
    if (unique) {
        setRequired(label, true);
        palette.setColor(QPalette::WindowText, kNavy);
    } else {
        // An empty palette lets the label inherit its colours again. The bold stays, so the label
        // is still required.
        palette = QPalette();
    }
    label->setPalette(palette);
}

bool FormBuilder::isRequired(const QLabel *label)
{
    const QFont f = label->font();
    // Exactly bold: an italic or underlined bold label does not count.
    return f.bold() && !f.italic() && !f.underline() && !f.strikeOut() && label->property("tag").toInt() == 0
           && label->buddy() != nullptr;
}

bool FormBuilder::isUnique(const QLabel *label)
{
    // The colour alone is not enough: a navy label without the exact bold, tag 0 and a buddy is
    // not unique.
    return isRequired(label) && label->palette().color(QPalette::WindowText) == kNavy;
}

} // namespace arvena::fw
