#pragma once
#include "framework/core/userfielddefs.h"
#include "storage/ini/meminifile.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace arvena::fw {

class EditorBinding;

// The additional fields of a record window ("AddFields"): a caption column and
// a column of persistent editors, one row per field, below optional header
// rows. Rows are named after their columns (field_name); the editors carry
// the same object name.
class AddFieldsGrid : public QTreeWidget {
    Q_OBJECT
public:
    // Gives the id chosen in the picker of an X field (0: cancelled); the
    // provider checks the user's right (PickerRight) and opens the register.
    using Picker = std::function<int(const UserFieldDef &field)>;
    // The values of a workbook range of an L field; none when it cannot be
    // resolved.
    using RangeItems = std::function<std::optional<QStringList>(int rangeId)>;

    explicit AddFieldsGrid(QWidget *parent = nullptr);
    ~AddFieldsGrid() override;

    // `canPick` tells whether a field's picker exists; without it every X
    // field may pick.
    void setPicker(Picker picker, std::function<bool(const UserFieldDef &)> canPick = {})
    {
        m_picker = std::move(picker);
        m_canPick = std::move(canPick);
    }
    void setRangeItems(RangeItems items) { m_rangeItems = std::move(items); }
    // Single fields made read-only by the window (CheckAddFieldReadOnly).
    void setReadOnlyCheck(std::function<bool(const QString &)> check) { m_readOnly = std::move(check); }
    // The connection the pickers' texts are read on.
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // A fixed width of the caption column; 0: a share of the grid's width.
    void setCaptionWidth(int width);

    // Builds the rows from the definition query (ASql, or the default query of
    // `table`) and loads the values of row ARecordID of from_table (empty:
    // `table`). Throws AppError "Wystąpił błąd podczas pobierania informacji o
    // polach dodatkowych.".
    void SetAddFields(const QSqlDatabase &db, const QString &ASql, int ARecordID, const QString &table,
                      const QString &from_table = QString());
    // The same from definitions at hand, without values.
    void setFields(const QList<UserFieldDef> &defs);
    void AddNewField(const UserFieldDef &field, bool AReadOnly);

    void SetAddFieldValue(const QString &AName, const QVariant &AValue);
    // NULL when there is no such row; 'yes'/'no' for a check box.
    QVariant GetAddFieldValue(const QString &AName) const;
    // The column names of the field rows, in grid order.
    QStringList fieldNames() const;
    // What scripts work on: the field rows' definitions in grid order, a
    // row's editor and its item (null when there is no such row).
    QList<UserFieldDef> fieldDefs() const;
    EditorBinding *fieldBinding(const QString &AName) const;
    QTreeWidgetItem *fieldItem(const QString &AName) const;
    // A row made read-only or editable again (a picker's buttons follow), in
    // the matching row style; none when there is no such row.
    void setFieldReadOnly(const QString &AName, bool AReadOnly);
    std::optional<bool> fieldReadOnly(const QString &AName) const;
    // Every row read-only (the window's read-only state) on top of the rows'
    // own; rows added later follow it too.
    void setAllReadOnly(bool AReadOnly);
    // Whether a row must be filled in: kept in extData() "Required", checked
    // on save and shown in the caption.
    void setFieldRequired(const QString &AName, bool ARequired);
    // The items of a workbook range, as the grid's provider resolves them.
    std::optional<QStringList> rangeItems(int rangeId) const;
    // Every field row's value in its stored form (text with "&#34;"/"&#39;",
    // check boxes 'yes'/'no'), by column, in grid order.
    QList<QPair<QString, QVariant>> storedValues() const;
    // Writes storedValues() into row `id` of `table` with bound values.
    // Throws AppError "Wystąpił błąd podczas aktualizowania pól dodatkowych.".
    void SaveAddFields(const QSqlDatabase &db, const QString &table, int id) const;

    // The required and mask checks, row by row. On the first failure, unless
    // ACheckOnly: the warning "Wypełnij pole "<caption>"." titled `title`, the
    // page holding the grid shown and the row focused.
    bool CheckAddFieldsFilled(bool ACheckOnly, const QString &title);

    // The right a picker of that data set asks for; empty for user data sets.
    static QString PickerRight(int datasetId);
    // The text an X field shows for the id chosen in its picker.
    QString pickedText(const UserFieldDef &field, int id) const;

    // "[id]=T;name#" + CR LF per field with an internal name (scripts parse it).
    QString AddFieldsParams;
    // "Required", and for X fields "DatasetId", "ListVisibleColumns" and
    // "DatasetValueColumn", each keyed by the row name.
    TMemIniFile &extData() { return m_extData; } // FAddFieldsExtData

signals:
    // A hyperlink row was clicked open (after its link went to the desktop).
    void hyperlinkClicked(const QString &name);
    // The user changed a field's value (`internalName`: the field's internal name).
    void valueEdited(const QString &internalName);
    // The current row moved off a field.
    void rowLeft(const QString &internalName);
    // The focus left the grid for another control of its window.
    void focusLeft();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row;
    Row *row(const QString &name) const;
    QWidget *makeFieldEditor(Row &r);
    // Tells valueEdited when the user changes the row's editor.
    void watchEdits(const Row &r);
    QWidget *textEditor(Row &r);
    QWidget *listEditor(Row &r);
    QWidget *pickerEditor(Row &r);
    QWidget *hyperlinkEditor(Row &r);
    void openHyperlink(const QString &text) const;
    QString datasetValueText(const UserFieldDef &field, int id) const;
    void adjustRows();
    void clearFields();
    void showRequired(QTreeWidgetItem &item, bool required) const;
    void applyReadOnly(Row &r) const;

    std::vector<std::unique_ptr<Row>> m_rows;
    QTreeWidgetItem *m_category = nullptr; // _category
    TMemIniFile m_extData;
    Picker m_picker;
    std::function<bool(const UserFieldDef &)> m_canPick;
    RangeItems m_rangeItems;
    std::function<bool(const QString &)> m_readOnly;
    QSqlDatabase m_db;
    int m_captionWidth = 0;
    bool m_allReadOnly = false;
    bool m_filling = false; // setFields measures the rows once, after the last
};

} // namespace arvena::fw
