/*
 * Shows message boxes through QMessageBox and hands URLs and files to the desktop. messageBox and
 * question translate both texts and share run, which turns the requested buttons into Qt's and the
 * answer back into one of the service's own values.
 */
#include "platform/widgets/widgetdialogservice.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QMessageBox>
#include <QUrl>

namespace arvena {

namespace {
QMessageBox::Icon qtIcon(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Information:
        return QMessageBox::Information;
    case DialogService::Warning:
        return QMessageBox::Warning;
    case DialogService::Error:
        return QMessageBox::Critical;
    case DialogService::Question:
        return QMessageBox::Question;
    case DialogService::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    DialogService::Button ours;
    QMessageBox::StandardButton qt;
};
// Serves both directions of the mapping. A button without an entry here is not offered by run,
// which also adds the buttons in this order.
constexpr ButtonPair kButtons[] = {
    {DialogService::Ok, QMessageBox::Ok},         {DialogService::Cancel, QMessageBox::Cancel},
    {DialogService::Yes, QMessageBox::Yes},       {DialogService::No, QMessageBox::No},
    {DialogService::Retry, QMessageBox::Retry},   {DialogService::Abort, QMessageBox::Abort},
    {DialogService::Ignore, QMessageBox::Ignore},
};

QMessageBox::StandardButton toQt(DialogService::Button b)
{
    for (const auto &p : kButtons)
        if (p.ours == b)
            return p.qt;
    return QMessageBox::NoButton;
}

DialogService::Button run(const QString &text, const QString &caption, DialogService::Icon icon, int buttons,
                          int defaultButton)
{
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    fitCaption(box);
    // buttons is a bit mask: Yes | No adds exactly those two.
    for (const auto &p : kButtons)
        if (buttons & p.ours)
            box.addButton(p.qt);
    // Zero means that the caller named no default, and the choice is left to Qt.
    if (defaultButton)
        box.setDefaultButton(toQt(DialogService::Button(defaultButton)));
    const auto chosen = QMessageBox::StandardButton(box.exec());
    // A button that was pressed is found here; the fallbacks below apply only when the result
    // matches no entry.
    for (const auto &p : kButtons)
        if (p.qt == chosen)
            return p.ours;
    // Closed with Escape or the close box: the cancelling button offered.
    for (auto b : {DialogService::Cancel, DialogService::No, DialogService::Abort})
        if (buttons & b)
            return b;
    return DialogService::Ok;
}
} // namespace

void fitCaption(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The window frame draws the caption, so a bold version of the box's font stands in for
    // measuring it.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Room beside the caption for the frame's icon and buttons.
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 120;
    // A spacer of no height in a new row across all columns widens the box without making it
    // taller. The layout takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

DialogService::Button WidgetDialogService::messageBox(const QString &text, const QString &caption, Icon icon,
                                                      int buttons)
{
    return run(translated(text), translated(caption), icon, buttons, 0);
}

DialogService::Button WidgetDialogService::question(const QString &text, const QString &caption, int buttons,
                                                    Button defaultButton)
{
    return run(translated(text), translated(caption), Question, buttons, defaultButton);
}

int WidgetDialogService::execModal(QObject *, const std::function<int()> &run)
{
    // The callback runs its own modal loop, and its result is passed on unchanged.
    return run();
}

bool WidgetDialogService::openUrl(const QUrl &url)
{
    // The desktop is asked only when isSafeHyperlink accepts the URL; a refusal and a failed
    // opening both return false.
    return isSafeHyperlink(url) && QDesktopServices::openUrl(url);
}

bool WidgetDialogService::openFile(const QString &path)
{
    // fromLocalFile keeps characters such as # in a file name from being read as parts of a URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace arvena
