#pragma once
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace arvena {

// The frame rectangle a window of `size` (its contents) with `frame` around
// it opens at: centred on `owner` (a frame rectangle) and wholly inside
// `available`; a window larger than `available` gets its size.
QRect placedFrame(const QRect &owner, const QRect &available, QSize size, const QMargins &frame);

// Places a window as it is about to show: centred on its owner (the parent's
// window, else the active window) and wholly on the owner's screen.
void placeOnOwner(QWidget *window);

// Places every dialog of the application on its first show; installed on the
// application object.
class DialogPlacement : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace arvena
