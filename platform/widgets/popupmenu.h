#pragma once
#include <QColor>
#include <QMenu>

class QAction;

namespace arvena {

// A menu whose items may carry a text colour of their own
// (setMenuItemColour): the registers' popups are such menus.
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

// Gives a menu item its own text colour, shown while it is not highlighted
// in a TPopupMenu; an invalid colour gives it the menu's again.
void setMenuItemColour(QAction *item, const QColor &colour);
QColor menuItemColour(const QAction *item);

} // namespace arvena
