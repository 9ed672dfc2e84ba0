/*
 * Configures the caller's listing as a modal dialog in select mode, runs it, and reads SelectedID
 * only after acceptance, so a cancelled run gives 0.
 */
#include "shell/positions/picking.h"

#include <QPushButton>

namespace arvena {

int pickOne(fw::TFormListingForm &picker, const QString &table, const QString &caption)
{
    picker.setWindowFlags(Qt::Dialog);
    fw::ListingConfig config;
    config.GridViewName = table;
    config.TableName = table;
    config.ModuleCaption = caption;
    config.SelectMode = true;
    picker.SetListing(config);
    picker.HideTabs();
    picker.PrintButton->hide();
    return picker.showModal() == QDialog::Accepted ? picker.SelectedID : 0;
}

} // namespace arvena
