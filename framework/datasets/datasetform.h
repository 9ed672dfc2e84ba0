#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::fw {

// The rows of one data set (a table "datasets_ext_<system name>"): a module
// of the main menu, a page of a record window showing the rows linked to
// that record, or a picker that shows some columns and returns one value.
class TDatasetForm : public TFormListingForm {
    Q_OBJECT
public:
    TDatasetForm(FrameworkContext &ctx, QWidget *owner);

    // The fixed condition that lists the rows linked to a record; the
    // embedding window passes the record's id as the listing's sub id.
    static QString EmbeddedCondition(const QString &linkColumn);
    // The link column the listing is embedded under ("document_id",
    // "customer_id", "user_id"), empty in the main menu and as a picker.
    QString embeddedLink() const;

    // Picker: empty, or ";" + names + ";" of the columns shown (field names,
    // or the system names of the data set's own fields).
    QString VisibleColumns;
    // The column whose value a picker returns; after the layout is loaded,
    // the field name of that column.
    QString ValueColumn;

protected:
    void AppendSQL(TFormClassForm *Form) override;
    bool GetFilterQuery(int filter_id, QString &ASql) override;
    void LoadViewLayout() override;

private:
    struct Links {
        bool document = false;
        bool customer = false;
        bool user = false;
    };
    Links readLinks() const;
    void showLinkColumn(const QString &column, const QString &field, bool shown);
    void applyVisibleColumns();
    // The name a picker knows a field by.
    QString pickerName(const QString &field) const;
    void takeOutOfSearch(const QString &field);
};

} // namespace arvena::fw
