#pragma once
#include "framework/widgets/editorbinding.h"

#include <QSqlDatabase>
#include <QVariantList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;

namespace arvena::fw {

class FormBuilder;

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

// A new page of a record window's tabs.
QWidget *addTabPage(QTabWidget *tabs, const QString &name, const QString &caption);
// A descriptive line across a form page.
QLabel *noteRow(QWidget *page, const QString &name, const QString &text);
// A bound check box shown with its caption beside it across the page, as a
// box reads best; the row's label keeps the caption for the change log.
QCheckBox *checkRow(FormBuilder &f, QWidget *page, const QString &name, const QString &caption);
// The panel that explains the variables of a numbering format: `intro`
// above them, `closing` (none when empty) below.
QFrame *numberingHelpPanel(QWidget *parent, const QString &intro, const QString &closing = {});

} // namespace arvena::fw
