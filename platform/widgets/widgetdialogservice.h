#pragma once
#include "platform/system/dialogservice.h"

namespace arvena {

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
