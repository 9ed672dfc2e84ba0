#pragma once
#include "framework/core/tableschema.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QLabel>

namespace arvena::fw {

enum class EditorKind {
    Text,       // line edit, plain
    MaskedText, // line edit with a regular-expression mask
    Memo,
    Check,      // 'yes' / 'no'
    Lookup,     // key → text
    ImageCombo, // value → text with a picture
    Radio,
    CheckList,  // ";3;7;" and the "<column>_text" twin
    CheckCombo, // descriptions joined with ", "
    Date,
    DateTime,
    Time,
    Spin,
    Currency
};

// One editor bound to a column of the window's row by its name ("DB" +
// column). It gives its value (NULL when empty), takes one (NULL shows as
// empty) and tells the text it shows, which the change log records.
class EditorBinding {
public:
    EditorBinding(QWidget *editor, EditorKind kind) : m_editor(editor), m_kind(kind) {}
    virtual ~EditorBinding() = default;
    EditorBinding(const EditorBinding &) = delete;
    EditorBinding &operator=(const EditorBinding &) = delete;

    QWidget *widget() const { return m_editor; }
    EditorKind kind() const { return m_kind; }
    // The bound column: the editor's name without "DB", lower case.
    QString column() const;
    QLabel *label() const { return m_label; }
    void setLabel(QLabel *label) { m_label = label; }
    // The label's caption without accelerator marks and a trailing colon.
    QString displayLabel() const;
    // "record_title", "data_audit" or empty.
    QString hintRole() const;

    virtual QVariant value() const = 0;
    virtual void setValue(const QVariant &value) = 0;
    virtual QString displayText() const = 0;
    virtual void setEditable(bool editable);
    // Maximum lengths and masks from the column's real type.
    virtual void applyColumn(const ColumnInfo &) {}
    // The value of the "<column>_text" twin, if the kind has one.
    virtual QVariant twinValue() const { return {}; }
    bool hasTwin() const { return m_kind == EditorKind::CheckList; }
    bool isTextEditor() const { return m_kind == EditorKind::Text || m_kind == EditorKind::MaskedText; }

private:
    QPointer<QWidget> m_editor;
    EditorKind m_kind;
    QPointer<QLabel> m_label;
};

// Items of lookup, image, radio, check-list and check-combo editors: the value
// stored (the key, or a check list's tag) and the caption shown.
using EditorItems = QList<QPair<QVariant, QString>>;

// The binding of an editor of that kind; `editor` must be of the kind's class
// (FormBuilder creates both together).
std::unique_ptr<EditorBinding> makeBinding(EditorKind kind, QWidget *editor);
// A new editor widget of that kind, named `name`, filled with `items`.
QWidget *makeEditor(EditorKind kind, const QString &name, const EditorItems &items, QWidget *parent);

} // namespace arvena::fw
