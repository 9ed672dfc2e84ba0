#pragma once
#include "framework/windows/konfiguracjapozycjeform.h"

#include <QStringList>

namespace arvena::fw {

// The register of additional-field definitions: one tab per table that takes
// fields (documents, contractors, tasks, users and every live data set).
// Adding a definition adds its column, deleting it drops the column, and the
// saved layouts of the table's registers go, so that they show the change.
class TAppFieldsForm : public TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TAppFieldsForm(FrameworkContext &ctx, QWidget *owner);

    // The table of the current tab.
    QString currentTable() const;
    // The record window of a definition of the current tab's table.
    TFormClassForm *createEditForm();
    // A field moved changes the column order of the table's registers.
    void UpBtnClick() override;
    void DownBtnClick() override;

protected:
    QString GetGroupCode() override;
    void AppendSQL(TFormClassForm *Form) override;
    QString GetSearchCondition() override;
    bool RefreshSQL(TFormClassForm *Form, int AInfo) override;
    // Picking a field: the documents' fields only, on a tab of their own.
    void FirstShow() override;

private:
    void readTabs();
    void deleteLayouts();

    QStringList m_tables;
};

} // namespace arvena::fw
