/*
 * Shows a transfer's text in a bar and locks the window's content meanwhile. The first
 * showTransfer call locks and reveals, later ones only change the text, and endTransfer undoes
 * both. m_shown keeps the lock and unlock callbacks paired.
 */
#include "shell/app/filestransferpanel.h"

#include <QHBoxLayout>
#include <QProgressBar>

namespace arvena {

TFilesTransferPanel::TFilesTransferPanel(QWidget *parent, std::function<void(bool)> enableWindow)
    : QWidget(parent), m_enableWindow(std::move(enableWindow))
{
    setObjectName(QStringLiteral("FilesTransferPanel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    FilesTransferPB = new QProgressBar(this);
    FilesTransferPB->setObjectName(QStringLiteral("FilesTransferPB"));
    FilesTransferPB->setTextVisible(true);
    FilesTransferPB->setMinimumWidth(260);
    row->addWidget(FilesTransferPB);
    hide();
}

void TFilesTransferPanel::showTransfer(const QString &text)
{
    if (!m_shown) {
        m_shown = true;
        if (m_enableWindow)
            m_enableWindow(false);
        FilesTransferPB->setRange(0, 100); // a plain bar, not a marquee
        FilesTransferPB->setValue(0);
        show();
    }
    FilesTransferPB->setFormat(text);
    // Paints at once, so the text appears even while the caller keeps the event loop from running.
    FilesTransferPB->repaint();
}

void TFilesTransferPanel::endTransfer()
{
    if (!m_shown)
        return;
    m_shown = false;
    hide();
    if (m_enableWindow)
        m_enableWindow(true);
}

} // namespace arvena
