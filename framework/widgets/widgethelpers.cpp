/*
 * Small helpers for windows whose widgets are placed by hand, and for menus, check lists and
 * component lookup. The alignment functions use x positions relative to the parent, so a label and
 * its editor must share one.
 */
#include "framework/widgets/widgethelpers.h"

#include "framework/core/frameworkcontext.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>

namespace arvena::fw {

namespace {
int rightOf(const QLabel *label)
{
    return label->x() + label->width() + 8;
}

void moveLeftEdge(QWidget *editor, int left, bool keepRightEdge)
{
    // The width is computed from the old x, so it must come before the move. An editor at 60, 100
    // wide, moved to 68 becomes 92 wide and still ends at 160.
    if (keepRightEdge)
        editor->resize(editor->x() + editor->width() - left, editor->height());
    editor->move(left, editor->y());
}
} // namespace

void AlignEditToLabel(const QLabel *label, QWidget *editor, bool keepRightEdge)
{
    moveLeftEdge(editor, rightOf(label), keepRightEdge);
}

void AlignEditsToLabels(const QLabel *label1, QWidget *editor1, const QLabel *label2, QWidget *editor2,
                        bool keepRightEdges)
{
    const int left = label1->width() > label2->width() ? rightOf(label1) : rightOf(label2);
    // Both widths are taken before moveLeftEdge changes them, as the comparison below needs the
    // old ones.
    const int width1 = editor1->width();
    const int width2 = editor2->width();
    moveLeftEdge(editor1, left, keepRightEdges);
    moveLeftEdge(editor2, left, keepRightEdges);
    if (!keepRightEdges)
        return;
    if (width1 < width2)
        editor1->resize(width1, editor1->height());
    else if (width2 < width1)
        editor2->resize(width2, editor2->height());
}

void PopupMenuBelow(const QWidget *control, QMenu *menu)
{
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

QString GetCheckListBoxSelectedItems(const QListWidget *list, const QString &separator)
{
    QString out;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            out += list->item(i)->text() + separator;
    }
    out.chop(out.isEmpty() ? 0 : separator.size());
    return out;
}

QObject *FindMainFormComponent(const FrameworkContext &ctx, const QString &name)
{
    // findChild searches all levels below the main window, not just its direct children.
    return ctx.mainWindow ? ctx.mainWindow->findChild<QObject *>(name) : nullptr;
}

} // namespace arvena::fw
