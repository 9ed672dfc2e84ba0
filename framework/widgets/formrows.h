#pragma once
#include "framework/widgets/editorbinding.h"

#include <QSqlDatabase>
#include <QVariantList>

class QComboBox;
class QLineEdit;
class QToolButton;
class QWidget;

namespace arvena::fw {

// The items of a lookup editor read by `sql`: the key in the first column,
// the caption in the second.
EditorItems lookupItems(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// Fills a lookup combo anew without signals: `keep` stays chosen when it is
// still offered (compared as text, as keys come back from the database in
// either form), nothing is chosen otherwise.
void refillLookup(QComboBox *combo, const EditorItems &items, const QVariant &keep);
// The key chosen in a lookup combo; null when none is.
QVariant lookupValue(const QComboBox *combo);

// A small button with a theme icon and a translated hint, for a form row.
QToolButton *sideButton(QWidget *parent, const QString &name, const QString &icon, const QString &hint);
// Puts the button beside the editor in the editor's form row, after any put
// there before; the editor keeps the row's width.
void besideEditor(QWidget *editor, QToolButton *button);

// An editor of a password: the text hidden, 50 characters at most.
QLineEdit *passwordEditor(QWidget *parent, const QString &name);

} // namespace arvena::fw
