/*
 * Builds the pieces of a record form: lookup combos, side buttons, password editors, tab pages and
 * whole-width rows. A lookup runs from lookupItems, which reads key and caption pairs, through
 * refillLookup, which loads them into the combo, to lookupValue, which gives back the chosen key.
 * The row functions work on the QFormLayout of the page they are given, and addTabPage sets no
 * layout, so a page needs one before a note or check row is added. New widgets get a parent at
 * creation, and Qt deletes them with it.
 */
#include "framework/widgets/formrows.h"

#include "framework/widgets/formbuilder.h"

#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QToolButton>

namespace arvena::fw {

EditorItems lookupItems(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    EditorItems items;
    QSqlQuery q = db::execute(db, sql, values, db::Access::Read);
    while (q.next())
        items.append({q.value(0), q.value(1).toString()});
    return items;
}

void refillLookup(QComboBox *combo, const EditorItems &items, const QVariant &keep)
{
    // Clearing, adding and choosing would each emit index changes. Slots on the combo's signals
    // hear nothing of a refill, so a caller that depends on the new choice must act on it itself.
    const QSignalBlocker quiet(combo);
    combo->clear();
    int chosen = -1;
    for (const auto &[value, caption] : items) {
        // The count before the item is added is the index it will get. With `keep` 7 and keys 3,
        // 7, 7 the index becomes 1, as the first match wins. A null `keep` is tested apart because
        // its text is empty and would match an empty key.
        if (!keep.isNull() && chosen < 0 && value.toString() == keep.toString())
            chosen = combo->count();
        combo->addItem(caption, value);
    }
    // Needed even for -1: a combo chooses its first item by itself when it is filled from empty.
    combo->setCurrentIndex(chosen);
}

QVariant lookupValue(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? QVariant() : combo->currentData();
}

QToolButton *sideButton(QWidget *parent, const QString &name, const QString &icon, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(themeIcon(icon));
    b->setToolTip(TranslateText(hint));
    return b;
}

// The editor's parent must have a QFormLayout as its layout, with the editor in one of its rows.
// The first button turns the field into a horizontal line, and later buttons are found to belong
// to that same line.
void besideEditor(QWidget *editor, QToolButton *button)
{
    auto *rows = qobject_cast<QFormLayout *>(editor->parentWidget()->layout());
    QHBoxLayout *line = nullptr;
    for (int r = 0; r < rows->rowCount() && !line; ++r) {
        QLayoutItem *field = rows->itemAt(r, QFormLayout::FieldRole);
        auto *candidate = field ? qobject_cast<QHBoxLayout *>(field->layout()) : nullptr;
        if (candidate && candidate->indexOf(editor) >= 0)
            line = candidate;
    }
    if (!line) {
        // The editor moves into a line of its own in the same row.
        int row = -1;
        QFormLayout::ItemRole role;
        // The row number must be read while the editor is still in the layout. Removing the editor
        // empties the field cell but leaves the row and its label, so the line can take the same
        // place.
        rows->getWidgetPosition(editor, &row, &role);
        rows->removeWidget(editor);
        line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        // The stretch of 1 gives the editor all the spare width, while the buttons stay at their
        // own size.
        line->addWidget(editor, 1);
        rows->setLayout(row, QFormLayout::FieldRole, line);
    }
    button->setParent(editor->parentWidget());
    line->addWidget(button);
}

QLineEdit *passwordEditor(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(50);
    return edit;
}

namespace {
// The cast is unchecked: the page must already have a QFormLayout.
QFormLayout *formOf(QWidget *page)
{
    return static_cast<QFormLayout *>(page->layout());
}
} // namespace

QWidget *addTabPage(QTabWidget *tabs, const QString &name, const QString &caption)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}

QLabel *noteRow(QWidget *page, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(name);
    label->setWordWrap(true);
    formOf(page)->addRow(label);
    return label;
}

QCheckBox *checkRow(FormBuilder &f, QWidget *page, const QString &name, const QString &caption)
{
    QCheckBox *box = f.check(name, caption);
    // takeRow leaves the box and its label alive, where removeRow would delete both.
    formOf(page)->takeRow(box);
    // Out of the layout, the label is still a child of the page and would stay visible at its old
    // place. It must be fetched before the builder makes another row.
    f.lastLabel()->hide();
    box->setText(caption);
    formOf(page)->addRow(box);
    return box;
}

QFrame *numberingHelpPanel(QWidget *parent, const QString &intro, const QString &closing)
{
    auto *help = new QFrame(parent);
    help->setObjectName(QStringLiteral("HelpPanel"));
    help->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(help);
    auto *introLabel = new QLabel(intro, help);
    introLabel->setObjectName(QStringLiteral("HelpIntroLabel"));
    introLabel->setWordWrap(true);
    grid->addWidget(introLabel, 0, 0, 1, 2);
    const char *const variables[][2] = {{"{N1}..{N9}", "kolejny numer"},
                                        {"{DD}", "dzień miesiąca"},
                                        {"{MM}", "miesiąc"},
                                        {"{RR}", "rok (dwucyfrowy)"},
                                        {"{RRRR}", "rok (czterocyfrowy)"}};
    // Row 0 holds the intro, so the five variables take rows 1 to 5, which also number their
    // object names, and the closing text lands in row 6.
    int row = 1;
    for (const auto &v : variables) {
        auto *token = new QLabel(QString::fromLatin1(v[0]), help);
        token->setObjectName(QStringLiteral("HelpVariable%1Label").arg(row));
        QFont bold = token->font();
        bold.setBold(true);
        token->setFont(bold);
        auto *meaning = new QLabel(QString::fromUtf8(v[1]), help);
        meaning->setObjectName(QStringLiteral("HelpMeaning%1Label").arg(row));
        grid->addWidget(token, row, 0);
        grid->addWidget(meaning, row, 1);
        ++row;
    }
    if (!closing.isEmpty()) {
        auto *empty = new QLabel(closing, help);
        empty->setObjectName(QStringLiteral("HelpEmptyLabel"));
        empty->setWordWrap(true);
        grid->addWidget(empty, row, 0, 1, 2);
    }
    grid->setColumnStretch(1, 1);
    return help;
}

} // namespace arvena::fw
