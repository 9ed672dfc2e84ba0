#pragma once
#include <QString>

namespace arvena::fw {

// The main window's display of a stored file being read for the user (its
// progress panel). While it shows a transfer the main window takes no input
// and the previews put off their own reading.
class FileTransferDisplay {
public:
    virtual ~FileTransferDisplay() = default;
    // Shows `text`; the first text begins the transfer.
    virtual void showTransfer(const QString &text) = 0;
    // Back to idle, the main window usable again.
    virtual void endTransfer() = 0;
    // A transfer is shown now.
    virtual bool transferShown() const = 0;
};

} // namespace arvena::fw
