#pragma once
#include "monitor/core/monitormain.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace arvena::monitor {

// The tray icon with its balloons and menu ("Pokaż oczekujące zadania",
// "Zakończ").
class MonitorTray : public QObject, public TrayNotifier {
    Q_OBJECT
public:
    explicit MonitorTray(QObject *parent = nullptr);
    void showBalloon(const QString &title, const QString &text, Icon icon, int milliseconds) override;
    QSystemTrayIcon &icon() { return m_icon; }

signals:
    void showRequested(); // TrayIconDblClick, TrayIconBalloonHintClick, Otwrzokno1Click
    void quitRequested(); // Zakocz1Click

private:
    QMenu m_menu; // PopupMenu1
    QSystemTrayIcon m_icon; // TrayIcon
};

} // namespace arvena::monitor
