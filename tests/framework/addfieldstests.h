/*
 * Lets a test work the editor of an additional field through plain text: one function writes a
 * string into whatever widget it is given and its counterpart reads the display back. A third
 * stores a field of the contractors' table and has it defined, so a test can create the field
 * first and then drive its editor.
 */
#pragma once
// Helpers of the additional-field tests: what a user puts into a field's
// editor and what it shows, and a contractors' field defined as the field
// register defines it.
#include "framework/core/userfieldddl.h"
#include "framework/widgets/nullablespinbox.h"
#include "tests/support/frameworkfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace arvena::test {

// The first cast that fits decides. A checkbox is ticked by exactly "yes" and cleared by every
// other text, and a number that does not parse is entered as 0, which is what toInt() gives.
inline void enter(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else if (auto *c = qobject_cast<QCheckBox *>(w))
        c->setChecked(text == QLatin1String("yes"));
    else if (auto *s = qobject_cast<fw::NullableSpinBox *>(w))
        s->setNumber(text.toInt());
    else if (auto *l = qobject_cast<QComboBox *>(w))
        l->setEditText(text);
}
inline QString shown(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<const QCheckBox *>(w))
        return c->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
    if (auto *s = qobject_cast<const fw::NullableSpinBox *>(w))
        return s->text();
    if (auto *l = qobject_cast<const QComboBox *>(w))
        return l->currentText();
    // A null pointer ends here as well, since each cast of null gives null.
    return QStringLiteral("?");
}

inline int defineField(const FrameworkFixture &f, const QString &type, int size, bool required = false)
{
    const int id = f.insert(QStringLiteral("insert into app_fields (nazwa, nazwa_systemowa, description, table_name, "
                                           "field_type, field_size, field_options, field_editable, field_required, "
                                           "ordering, sys_deleted) values ('Pole', 'pole', 'Opis &#34;pola&#34;', "
                                           "'kontrahenci', ?, ?, 'pierwsza;druga', 'yes', ?, 1, 'no') "
                                           "returning id"),
                            {type, size, required ? QStringLiteral("yes") : QStringLiteral("no")});
    // The column name is built from the first character of type, which must not be empty, and from
    // the id, so it is set in a second step, before FieldDefined() gets the id.
    f.exec(QStringLiteral("update app_fields set field_name = ? where id = ?"),
           {fw::UserFieldDdl::FieldName(type.at(0), id), id});
    fw::UserFieldDdl(f.db()).FieldDefined(id);
    return id;
}

} // namespace arvena::test
