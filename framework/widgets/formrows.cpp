#include "framework/widgets/formrows.h"

#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QComboBox>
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
    const QSignalBlocker quiet(combo);
    combo->clear();
    int chosen = -1;
    for (const auto &[value, caption] : items) {
        if (!keep.isNull() && chosen < 0 && value.toString() == keep.toString())
            chosen = combo->count();
        combo->addItem(caption, value);
    }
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
        rows->getWidgetPosition(editor, &row, &role);
        rows->removeWidget(editor);
        line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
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

} // namespace arvena::fw
