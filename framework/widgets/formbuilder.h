#pragma once
#include "framework/widgets/editorbinding.h"

#include <QFlags>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QValidator;

namespace arvena::fw {

class NullableSpinBox;

enum FieldFlag {
    Required = 0x1,    // label exactly bold
    Unique = 0x2,      // label bold navy; implies Required
    RecordTitle = 0x4, // hintRole "record_title"
    DataAudit = 0x8,   // hintRole "data_audit"
    Hidden = 0x10      // bound, not shown
};
Q_DECLARE_FLAGS(FieldFlags, FieldFlag)

// The bound editors of a window in declaration order (the order of filling,
// validation and logging), and the "BT"/"FR"/"FL" widgets that follow the
// editable state with them.
class EditorBindings {
public:
    void add(std::unique_ptr<EditorBinding> binding) { m_bindings.push_back(std::move(binding)); }
    void follow(QWidget *widget) { m_followers.append(widget); }
    const std::vector<std::unique_ptr<EditorBinding>> &all() const { return m_bindings; }
    EditorBinding *find(const QString &column) const;
    EditorBinding *findEditor(const QWidget *editor) const;
    void setEditable(bool editable) const;

private:
    std::vector<std::unique_ptr<EditorBinding>> m_bindings;
    QList<QPointer<QWidget>> m_followers;
};

// Declares editors on one page: a label with the editor as its buddy, the
// editor named as given ("DB" + column), the markers of validation on the
// label and the editor, and the binding appended to the window's list.
class FormBuilder {
public:
    FormBuilder(QWidget *page, EditorBindings &bindings);

    QLineEdit *text(const QString &name, const QString &label, FieldFlags flags = {});
    // A mask editor: `mask` is a regular expression ("" = any text; number
    // columns then get a digits mask).
    QLineEdit *masked(const QString &name, const QString &label, const QString &mask, FieldFlags flags = {});
    QPlainTextEdit *memo(const QString &name, const QString &label, FieldFlags flags = {});
    QCheckBox *check(const QString &name, const QString &label, FieldFlags flags = {});
    QComboBox *lookup(const QString &name, const QString &label, const EditorItems &items, FieldFlags flags = {});
    QComboBox *imageCombo(const QString &name, const QString &label, const EditorItems &items,
                          const QList<QIcon> &icons, FieldFlags flags = {});
    QGroupBox *radio(const QString &name, const QString &label, const EditorItems &items, FieldFlags flags = {});
    // Items carry their tags as values.
    QListWidget *checkList(const QString &name, const QString &label, const EditorItems &items, FieldFlags flags = {});
    QComboBox *checkCombo(const QString &name, const QString &label, const QStringList &items, FieldFlags flags = {});
    QLineEdit *date(const QString &name, const QString &label, FieldFlags flags = {});
    QLineEdit *dateTime(const QString &name, const QString &label, FieldFlags flags = {});
    QLineEdit *time(const QString &name, const QString &label, FieldFlags flags = {});
    NullableSpinBox *spin(const QString &name, const QString &label, FieldFlags flags = {});
    // Without a validation of its own (`ownValidation`, which the editor
    // takes) an empty value shows "(brak)" and every typed value is taken.
    QLineEdit *currency(const QString &name, const QString &label, FieldFlags flags = {},
                        QValidator *ownValidation = nullptr);

    // A section label across the row (tag 999): the window draws a line below it.
    QLabel *section(const QString &name, const QString &caption);

    // The uniqueness test's extra condition for the last editor: a column
    // compared with the window's sub-id, or a condition holding "=".
    FormBuilder &uniqueScope(const QString &scope);
    // Items offered while typing in the last text editor (see textEditorItems).
    FormBuilder &textItems(const QStringList &items);
    // A widget that is not bound but follows the editable state.
    void follow(QWidget *widget) { m_bindings.follow(widget); }
    QLabel *lastLabel() const { return m_lastLabel; }

    // Required: exactly bold; unique: also navy. The checks read the label.
    static void setRequired(QLabel *label, bool required);
    static void setUnique(QLabel *label, bool unique);
    static bool isRequired(const QLabel *label);
    static bool isUnique(const QLabel *label);

private:
    QWidget *add(EditorKind kind, const QString &name, const QString &label, FieldFlags flags,
                 const EditorItems &items = {});

    QWidget *m_page;
    QFormLayout *m_layout;
    EditorBindings &m_bindings;
    QWidget *m_lastEditor = nullptr;
    QLabel *m_lastLabel = nullptr;
};

// The items of a text editor: the single item "%miasta%" stands for the lines
// of cities.txt in `programFolder` (none when the file is missing).
QStringList textEditorItems(const QStringList &items, const QString &programFolder);

} // namespace arvena::fw

Q_DECLARE_OPERATORS_FOR_FLAGS(arvena::fw::FieldFlags)
