#pragma once
#include <QTabBar>

namespace arvena {

// Whether a language-file entry kind sets a tab list: "tabs.strings" or
// "properties.tabs.strings".
bool isTabListKind(const QString &kind);

// A tab list entry's line applied to a tab control (a page control, a tab
// bar): the caption of the tab at the index; false when it is not one.
template <typename Tabs>
bool translateTabText(Tabs &tabs, const QString &kind, int index, const QString &text)
{
    if (!isTabListKind(kind) || index < 0 || index >= tabs.count())
        return false;
    tabs.setTabText(index, text);
    return true;
}

// A tab control without pages (a register's tabs); like the page control it
// takes a whole list of tab captions from the language file, one line each.
class TTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TTabBar(QWidget *parent = nullptr);

    // A tab list entry: the caption of the tab at the index.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);
};

} // namespace arvena
