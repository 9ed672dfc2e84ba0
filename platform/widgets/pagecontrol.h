#pragma once
#include <QTabWidget>

namespace arvena {

// A page control whose tabs follow their pages: a page's window title (what a
// translated caption sets) becomes its tab's text. As a tab control it also
// takes a whole list of tab captions, one line each.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);

    // "tabs.strings" and "properties.tabs.strings": the caption of the tab at the index.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);

protected:
    void tabInserted(int index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace arvena
