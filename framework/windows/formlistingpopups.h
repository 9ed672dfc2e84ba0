#pragma once
#include <QAction>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QString>

// The register's popups (filters, add, delete, print) as its files share them.
namespace arvena::fw::popups {

// Plain items: no separators, no submenus.
inline QList<QAction *> plainItems(const QMenu *popup)
{
    QList<QAction *> items;
    for (QAction *a : popup->actions())
        if (!a->isSeparator() && !a->menu())
            items << a;
    return items;
}

inline QString condition(const QAction *item)
{
    return item->data().toString();
}

inline int groupIndex(const QAction *item)
{
    return item->property("groupIndex").toInt();
}

// The first plain item shown in exactly bold: the popup's default.
inline QAction *GetDefaultItem(const QMenu *menu)
{
    for (QAction *a : plainItems(menu))
        if (a->font().bold() && !a->font().italic() && !a->font().underline())
            return a;
    return nullptr;
}

} // namespace arvena::fw::popups
