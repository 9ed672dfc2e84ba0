#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::logs {

// A register of dated operations (the operation log, the data audit): the
// period filters "Dzisiejsze operacje", the last 7, 30 and 60 days, and one
// item per year that has rows, rebuilt on every refresh.
class TLogListingForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    // `yearsTable` is the register's own table, read for the years.
    TLogListingForm(fw::FrameworkContext &ctx, QWidget *owner, const QString &yearsTable);

    // Also rebuilds the year items.
    void RefreshAll() override;

protected:
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    // A field of the data row of a grid cell.
    QVariant rowValue(const QModelIndex &index, const QString &field) const;
    // Shows the module's name in the cell of the column `module`.
    void drawModuleName(QStyleOptionViewItem &option, const QModelIndex &index) const;
    void hideAddAndDelete();
    // The newest operations first, as the header shows.
    void sortNewestFirst();

private:
    void addPeriodItems();
    void rebuildYearItems();

    QString m_yearsTable;
};

} // namespace arvena::logs
