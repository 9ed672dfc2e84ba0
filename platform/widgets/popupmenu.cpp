/*
 * Keeps an item's text colour as a dynamic property on its QAction and writes it into the palette
 * when the menu prepares that item for drawing.
 */
#include "platform/widgets/popupmenu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace arvena {

namespace {
const char *const ColourProperty = "menuItemColour";
}

void setMenuItemColour(QAction *item, const QColor &colour)
{
    // Setting an invalid QVariant removes the dynamic property, so menuItemColour then returns an
    // invalid colour.
    item->setProperty(ColourProperty, colour.isValid() ? QVariant(colour) : QVariant());
}

QColor menuItemColour(const QAction *item)
{
    return item ? item->property(ColourProperty).value<QColor>() : QColor();
}

void TPopupMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    const QColor colour = menuItemColour(action);
    // Disabled items keep the palette's own greyed look.
    if (!colour.isValid() || !action->isEnabled())
        return;
    // Styles draw an item's text in one of these, depending on the style.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, colour);
}

} // namespace arvena
