#pragma once
#include "framework/windows/formclassform.h"
#include "shell/logs/loglistingform.h"

class QTreeWidget;

namespace arvena::logs {

// The register of the operation log ("Rejestr operacji"): read-only, by
// module (tabs) and period (filters); "Zobacz" opens the entry view.
class TLogsForm : public TLogListingForm {
    Q_OBJECT
public:
    TLogsForm(fw::FrameworkContext &ctx, QWidget *owner);

protected:
    QString GetSearchCondition() override;
    void SetFormElements() override;

private:
    void DBViewCustomDrawCell(QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// One entry of the log ("Szczegóły operacji"), read-only: who, when, what,
// and the fields the operation touched with their old and new values.
class TLogsEditForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TLogsEditForm(fw::FrameworkContext &ctx, QWidget *owner);

    QTreeWidget *DataView; // the operation's fields on the page "Dane rekordu"

protected:
    void OpenFormQuery() override;
};

} // namespace arvena::logs
