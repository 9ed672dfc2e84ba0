/*
 * Keeps tab texts in step with their pages through an event filter, which is installed on a page
 * as its tab is inserted and copies each new window title to the tab.
 */
#include "platform/widgets/pagecontrol.h"

#include "platform/widgets/tabbar.h"

#include <QEvent>

namespace arvena {

TPageControl::TPageControl(QWidget *parent) : QTabWidget(parent) {}

bool TPageControl::translateItem(const QString &kind, int index, const QString &text)
{
    return translateTabText(*this, kind, index, text);
}

void TPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (QWidget *page = widget(index))
        page->installEventFilter(this);
}

bool TPageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        auto *page = qobject_cast<QWidget *>(watched);
        // The filter stays on a page after its tab is removed; indexOf then gives -1 and no tab is
        // touched.
        const int index = page ? indexOf(page) : -1;
        if (index >= 0)
            setTabText(index, page->windowTitle());
    }
    return QTabWidget::eventFilter(watched, event);
}

} // namespace arvena
