#pragma once
#include "framework/windows/formlistingform.h"

#include <QIcon>
#include <QList>

namespace arvena::fw {

// How a register opens from a command or a picker: its table (also the
// layout's name unless given), right (empty: none) and caption, translated.
ListingConfig listingOf(const QString &table, const QString &right, const QString &caption, const QString &layout = {});

// How a register shown as a window of its own looks.
struct ModalLook {
    QIcon header;         // the picture of the command that opened it
    bool hideTabs = true; // a modal register shows all its rows
    bool hidePrint = false;
};

// Shows a register modally as a window of its own; its result.
int showRegisterModal(TFormListingForm &form, const ListingConfig &config, const ModalLook &look = {});

// Picks rows through a register: the ids ticked, or the chosen row; none
// when cancelled. A picker prints nothing.
QList<int> pickIds(TFormListingForm &form, ListingConfig config, bool multi, const ModalLook &look = {});

} // namespace arvena::fw
