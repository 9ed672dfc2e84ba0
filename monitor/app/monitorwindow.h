#pragma once
#include "monitor/core/monitormain.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace arvena::monitor {

// The monitor window: proceedings waiting for the user above, his due tasks
// below, "Przypomnij" and "Minimalizuj" at the bottom. It has no close
// button: it is left by minimising or through the tray menu.
class TMainForm : public QWidget, public MonitorView {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    void attach(MonitorMain *main);

    bool isShown() const override;
    void showFromTray() override;
    void hideToTray() override;
    void setCaption(const QString &caption) override;

    QTableView *proceedingsView() const { return m_proceedingsView; }
    QTableView *tasksView() const { return m_tasksView; }
    QMenu *snoozeMenu() const { return m_snoozeMenu; }

    // The double clicks, after the user's Yes.
    void DBViewCellDblClick();
    void ZadaniaViewCellDblClick();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *heading(const QString &text, QLabel *&counter, const char *counterName);
    void updateCounters(int proceedings, int tasks);
    void focusFirstRows();
    // The current row of the list once the user answered Yes; -1 otherwise.
    int confirmedRow(QTableView *view, const QString &question) const;

    MonitorMain *m_main = nullptr;
    QLabel *m_proceedingsCounter = nullptr; // ProceedingsCounterLabel
    QLabel *m_tasksCounter = nullptr;       // TasksCounterLabel
    QTableView *m_proceedingsView = nullptr; // DBView
    QTableView *m_tasksView = nullptr;       // ZadaniaView
    QPushButton *m_snoozeButton = nullptr;   // CloseBtn
    QPushButton *m_minimiseButton = nullptr; // Close2Btn
    QMenu *m_snoozeMenu = nullptr;
};

} // namespace arvena::monitor
