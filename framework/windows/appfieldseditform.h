#pragma once
#include "framework/windows/formclassform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace arvena::fw {

class NullableSpinBox;

// One additional-field definition of a table: its caption, names, type and
// the settings of that type. The type and size are chosen only while the
// definition is new: the column is never altered afterwards.
class TAppFieldsEditForm : public TFormClassForm {
    Q_OBJECT
public:
    // `tableName`: the table the definition belongs to (the register's tab).
    TAppFieldsEditForm(FrameworkContext &ctx, QWidget *owner, const QString &tableName);

    // The eight field types with the descriptions shown when choosing.
    static EditorItems FieldTypeItems();

    void SetFields() override;

protected:
    bool SaveFields() override;
    void RefreshForm() override;

private:
    QWidget *withClearButton(QComboBox *combo, const QString &name);
    void descriptionChanged();
    void shortNameChanged();
    void typeChosen();
    void rangeChanged();
    void datasetChanged(bool clearColumns);
    void fillDatasetColumns(int datasetId);
    QString fieldType() const;
    bool isNew() const { return _append; }

    QString m_table;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_shortName = nullptr;
    QLineEdit *m_systemName = nullptr;
    QComboBox *m_type = nullptr;
    NullableSpinBox *m_size = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_options = nullptr;
    QComboBox *m_range = nullptr;
    NullableSpinBox *m_minimum = nullptr;
    NullableSpinBox *m_maximum = nullptr;
    QComboBox *m_dataset = nullptr;
    QComboBox *m_visibleColumns = nullptr;
    QComboBox *m_valueColumn = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_optionsLabel = nullptr;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_numbersLabel = nullptr;
    QLabel *m_datasetLabel = nullptr;
    QLabel *m_visibleColumnsLabel = nullptr;
    QLabel *m_valueColumnLabel = nullptr;
    bool m_filling = false;
};

} // namespace arvena::fw
