#pragma once
#include "framework/core/filetransferdisplay.h"

#include <QWidget>

#include <functional>

class QProgressBar;

namespace arvena {

// The main window's file-transfer display (FilesTransferPanel): a bar at
// the start of the status bar, hidden while idle. While it shows a transfer
// the main window's content takes no input.
class TFilesTransferPanel : public QWidget, public fw::FileTransferDisplay {
    Q_OBJECT
public:
    // `enableWindow` switches the main window's content on and off.
    TFilesTransferPanel(QWidget *parent, std::function<void(bool)> enableWindow);

    void showTransfer(const QString &text) override;
    void endTransfer() override;
    bool transferShown() const override { return m_shown; } // ShowFileTransferBusy

    QProgressBar *FilesTransferPB;

private:
    std::function<void(bool)> m_enableWindow;
    bool m_shown = false;
};

} // namespace arvena
