/*
 * Puts the monitor's icon and context menu into the system tray and turns the user's clicks into
 * two signals, one asking for the window and one for the end of the program; what happens then is
 * up to the connected receiver. Balloons come the other way, through showBalloon, and a click on
 * one asks for the window too.
 */
#include "monitor/app/monitortray.h"

#include "monitor/core/monitortexts.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

namespace arvena::monitor {

MonitorTray::MonitorTray(QObject *parent) : QObject(parent)
{
    QAction *show = m_menu.addAction(Translate(QStringLiteral("Pokaż oczekujące zadania")));
    show->setObjectName(QStringLiteral("Otwrzokno1"));
    m_menu.addSeparator();
    QAction *quit = m_menu.addAction(Translate(QStringLiteral("Zakończ")));
    quit->setObjectName(QStringLiteral("Zakocz1"));
    connect(show, &QAction::triggered, this, &MonitorTray::showRequested);
    connect(quit, &QAction::triggered, this, &MonitorTray::quitRequested);
    m_icon.setContextMenu(&m_menu);
    m_icon.setIcon(themeIcon(QStringLiteral("view-calendar-tasks")));
    m_icon.setToolTip(MonitorTitle());
    // Other reasons are ignored; Context, for one, belongs to the menu. A double click can arrive
    // as Trigger and then DoubleClick, so a receiver must bear showRequested twice in a row.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            emit showRequested();
    });
    connect(&m_icon, &QSystemTrayIcon::messageClicked, this, &MonitorTray::showRequested);
}

void MonitorTray::showBalloon(const QString &title, const QString &text, Icon icon, int milliseconds)
{
    m_icon.showMessage(title, text, icon == Error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                       milliseconds);
}

} // namespace arvena::monitor
