#pragma once
#include "platform/system/dialogservice.h"

class QMessageBox;

namespace arvena {

// A window manager elides a caption wider than its window: a box with a
// short text and a long caption is widened to show the caption whole.
void fitCaption(QMessageBox &box);

// The dialog service of the programs with a window system: Qt message boxes,
// real modal loops and the desktop's URL handler.
class WidgetDialogService : public DialogService {
public:
    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override;
    Button question(const QString &text, const QString &caption, int buttons, Button defaultButton) override;
    int execModal(QObject *window, const std::function<int()> &run) override;
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
};

} // namespace arvena
