#pragma once
#include <QString>

class QLabel;
class QListWidget;
class QMenu;
class QObject;
class QWidget;

namespace arvena::fw {

struct FrameworkContext;

// The editor starts 8 pixels right of its label; with keepRightEdge its width
// changes so that its right edge stays where it was.
void AlignEditToLabel(const QLabel *label, QWidget *editor, bool keepRightEdge);
// Both editors start 8 pixels right of the wider label; with keepRightEdges
// each keeps its right edge, and then the narrower keeps its old width.
void AlignEditsToLabels(const QLabel *label1, QWidget *editor1, const QLabel *label2, QWidget *editor2,
                        bool keepRightEdges);
// Shows the menu at the control's bottom-left corner.
void PopupMenuBelow(const QWidget *control, QMenu *menu);
// The texts of the checked items, each followed by the separator, the last
// separator removed.
QString GetCheckListBoxSelectedItems(const QListWidget *list, const QString &separator);
// The main window's component of that name; nullptr when missing or when
// there is no main window.
QObject *FindMainFormComponent(const FrameworkContext &ctx, const QString &name);

} // namespace arvena::fw
