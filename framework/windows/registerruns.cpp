/*
 * Opens registers as modal windows: a ListingConfig is applied to the form, the look is adjusted,
 * and the dialog runs. pickIds puts the same run into selection mode and turns its outcome into
 * row ids.
 */
#include "framework/windows/registerruns.h"

#include "shell/core/translation/translation.h"

#include <QLabel>
#include <QPushButton>

namespace arvena::fw {

ListingConfig listingOf(const QString &table, const QString &right, const QString &caption, const QString &layout)
{
    ListingConfig config;
    config.PermissionName = right;
    config.GridViewName = layout.isEmpty() ? table : layout;
    config.TableName = table;
    config.ModuleCaption = TranslateText(caption);
    return config;
}

int showRegisterModal(TFormListingForm &form, const ListingConfig &config, const ModalLook &look)
{
    // Makes a form that has an owner a window of its own; it comes before showing because Qt hides
    // a widget whose flags change.
    form.setWindowFlags(Qt::Dialog);
    form.SetListing(config);
    if (!look.header.isNull())
        form.HeaderImage->setPixmap(look.header.pixmap(32, 32));
    if (look.hideTabs)
        form.HideTabs();
    if (look.hidePrint)
        form.PrintButton->hide();
    return form.showModal();
}

QList<int> pickIds(TFormListingForm &form, ListingConfig config, bool multi, const ModalLook &look)
{
    config.SelectMode = true;
    config.MultiSelect = multi;
    ModalLook picker = look;
    picker.hidePrint = true;
    QList<int> ids;
    if (showRegisterModal(form, config, picker) != QDialog::Accepted)
        return ids;
    for (const QString &id : std::as_const(form.IDS))
        ids << id.toInt();
    // Ticks win: the chosen row counts only when nothing is ticked, so no ticks and SelectedID 12
    // give {12}.
    if (ids.isEmpty() && form.SelectedID > 0)
        ids << form.SelectedID;
    return ids;
}

} // namespace arvena::fw
