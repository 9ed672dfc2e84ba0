/*
 * Builds the status bar with its seven panels and transfer indicator, and later fills in who is
 * signed in. The bar stays hidden until FormActivate shows it, and it has to exist before
 * DBConnect, which writes to a panel.
 */
#include "shell/app/mainform.h"

#include "platform/widgets/statusbar.h"
#include "shell/app/filestransferpanel.h"
#include "shell/core/translation/translation.h"

#include <QLabel>
#include <QStatusBar>

namespace arvena {

void TMainForm::buildStatusBar()
{
    auto *bar = new TStatusBar(this);
    setStatusBar(bar);
    // Other methods address the panels by number, such as 3 for the server and 6 for the language,
    // so their order must hold.
    for (int i = 0; i < 7; ++i)
        StatusPanel[i] = bar->addPanel(QStringLiteral("StatusPanel%1").arg(i), i == 0 ? 1 : 0);
    StatusPanel[1]->setText(QStringLiteral("Vantorel Arvena"));
    StatusPanel[2]->setText(VersionStr);
    // Left of the panels; the ribbon and the modules take no input while it shows a transfer.
    FilesTransferPanel = new TFilesTransferPanel(bar, [this](bool enabled) { centralWidget()->setEnabled(enabled); });
    bar->insertWidget(0, FilesTransferPanel);
    statusBar()->hide();
}

void TMainForm::showUser()
{
    StatusPanel[4]->setText(IsUserLogged() ? m_session.FullUserName() : TranslateText(QStringLiteral("Niezalogowany")));
    const QVariant substitute = m_session.Substitute();
    // The panel is emptied when nobody is signed in or there is no substitute, so a previous
    // user's text does not linger.
    StatusPanel[5]->setText(IsUserLogged() && !substitute.isNull() ? substitute.toString() : QString());
}

} // namespace arvena
