#pragma once
#include <QHash>
#include <QTabWidget>

class QGroupBox;
class QToolButton;

namespace arvena {

// The main window's ribbon: tabs of named groups of named tool buttons. The
// owner decides which buttons and tabs are shown; a group follows its buttons.
class TRibbon : public QTabWidget {
    Q_OBJECT
public:
    explicit TRibbon(QWidget *parent = nullptr);

    QWidget *addRibbonTab(const QString &name, const QString &caption);
    QGroupBox *addGroup(const QString &tabName, const QString &name, const QString &caption);
    QToolButton *addButton(const QString &groupName, const QString &name, const QString &caption);

    QToolButton *button(const QString &name) const { return m_buttons.value(name); }
    QGroupBox *group(const QString &name) const { return m_groups.value(name); }
    QWidget *ribbonTab(const QString &name) const { return m_tabs.value(name); }

    void setButtonShown(const QString &name, bool shown);
    bool isButtonShown(const QString &name) const;
    // A group is shown when any of its buttons is shown.
    bool isGroupShown(const QString &name) const;
    void setTabShown(const QString &name, bool shown);
    bool isTabShown(const QString &name) const;
    void setActiveTab(const QString &name);
    QString activeTabName() const;

    // Groups and tabs change together inside one update: painting stops in
    // between so that the ribbon never shows a half-applied state.
    void beginUpdate();
    void endUpdate();

private:
    void updateGroup(QGroupBox *group);

    QHash<QString, QWidget *> m_tabs;
    QHash<QString, QGroupBox *> m_groups;
    QHash<QString, QToolButton *> m_buttons;
    int m_updateDepth = 0;
};

} // namespace arvena
