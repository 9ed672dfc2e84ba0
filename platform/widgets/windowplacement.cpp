/*
 * Opens dialogs centred on their owner and inside its screen's free area. The event filter catches
 * a dialog's first Show event and calls placeOnOwner, which picks owner and screen and leaves the
 * arithmetic on frame rectangles to placedFrame.
 */
#include "platform/widgets/windowplacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace arvena {

namespace {
const char kPlaced[] = "arvenaPlaced";

QMargins frameMargins(const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}
} // namespace

QRect placedFrame(const QRect &owner, const QRect &available, QSize size, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame);
    QRect placed(QPoint(), size.boundedTo(room).grownBy(frame));
    placed.moveCenter(owner.center());
    // Wholly on the screen: the left and top edges win over the others.
    placed.moveLeft(qMax(available.left(), qMin(placed.left(), available.right() - placed.width() + 1)));
    // The + 1 is there because QRect::bottom() is top + height - 1: with rows 0 to 999 free and a
    // height of 400, the lowest top is 600.
    placed.moveTop(qMax(available.top(), qMin(placed.top(), available.bottom() - placed.height() + 1)));
    return placed;
}

void placeOnOwner(QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
    // Without a visible owner the window is centred on its own screen.
    if (owner == window || (owner && !owner->isVisible()))
        owner = nullptr;
    QScreen *screen = owner ? owner->screen() : window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window has no frame before it is shown: the owner's stands in.
    const QMargins frame = owner ? frameMargins(owner) : QMargins();
    const QRect placed =
        placedFrame(owner ? owner->frameGeometry() : available, available, window->size(), frame);
    // resize() takes the size without the frame, move() the frame's corner.
    window->resize(placed.size().shrunkBy(frame));
    window->move(placed.topLeft());
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && !dialog->property(kPlaced).toBool()) {
            // The mark stays on the dialog, so showing it again keeps the position the user gave
            // it.
            dialog->setProperty(kPlaced, true);
            placeOnOwner(dialog);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace arvena
