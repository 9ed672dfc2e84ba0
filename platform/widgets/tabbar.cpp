/*
 * Recognises the two entry kinds that carry tab captions and passes a tab bar's entries to the
 * shared template, which checks the index.
 */
#include "platform/widgets/tabbar.h"

namespace arvena {

bool isTabListKind(const QString &kind)
{
    return kind == QLatin1String("tabs.strings") || kind == QLatin1String("properties.tabs.strings");
}

TTabBar::TTabBar(QWidget *parent) : QTabBar(parent) {}

bool TTabBar::translateItem(const QString &kind, int index, const QString &text)
{
    return translateTabText(*this, kind, index, text);
}

} // namespace arvena
