#pragma once
#include <QHash>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

class QLabel;
class QHBoxLayout;
class QMenu;

namespace arvena {

class TRibbonGroup;

// A large ribbon button: a theme icon above a label of at most two lines.
// The label wraps at a blank so that both lines are as short as they can be;
// a line wider than the button may grow is cut, and the whole caption then
// shows as the tooltip. The caption itself stays the button's text.
class TRibbonButton : public QToolButton {
    Q_OBJECT
public:
    explicit TRibbonButton(QWidget *parent = nullptr);

    // The caption as it is drawn: one or two lines.
    QStringList labelLines() const;
    // Whether the caption had to be cut to fit.
    bool isLabelCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int maxLineWidth() const;
};

// A named group of buttons on a ribbon tab, its caption below them. When the
// tab is too narrow the group collapses to one drop-down button with its name,
// whose menu offers the group's shown buttons.
class TRibbonGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
public:
    TRibbonGroup(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    void addButton(TRibbonButton *button);
    // Any other control placed after the buttons (a page editor, say).
    void addWidget(QWidget *widget);
    QList<TRibbonButton *> buttons() const;

    // A group with controls other than buttons never collapses.
    bool canCollapse() const { return m_otherWidgets == 0; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    // The drop-down button of the collapsed group.
    TRibbonButton *dropDownButton() const { return m_dropDown; }
    // The width the group needs as it is now (collapsed or not).
    int widthHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fillMenu();

    QWidget *m_buttonBox;
    QHBoxLayout *m_buttons;
    QLabel *m_caption;
    TRibbonButton *m_dropDown;
    QMenu *m_menu;
    int m_otherWidgets = 0;
    bool m_collapsed = false;
};

// One tab of the ribbon: its groups side by side. When the window is narrower
// than they are, groups collapse to drop-down buttons from the right; only
// what still does not fit scrolls sideways, so that no group is squeezed over
// another.
class TRibbonTab : public QScrollArea {
    Q_OBJECT
public:
    explicit TRibbonTab(QWidget *parent = nullptr);

    void addGroup(TRibbonGroup *group);
    QList<TRibbonGroup *> groups() const { return m_groups; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // "caption": the tab's own caption, or with an index the caption of the
    // tab's group in that place.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);

    // Collapses as few groups as the width needs (after a change of the
    // width, of a caption or of the buttons shown).
    void fitGroups();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int contentWidth() const;

    QHBoxLayout *m_layout;
    QList<TRibbonGroup *> m_groups;
    bool m_fitting = false;
};

// The main window's ribbon: tabs of named groups of named tool buttons. The
// owner decides which buttons and tabs are shown; a group follows its buttons.
class TRibbon : public QTabWidget {
    Q_OBJECT
public:
    explicit TRibbon(QWidget *parent = nullptr);

    TRibbonTab *addRibbonTab(const QString &name, const QString &caption);
    TRibbonGroup *addGroup(const QString &tabName, const QString &name, const QString &caption);
    // The icon is the theme icon of that name.
    TRibbonButton *addButton(const QString &groupName, const QString &name, const QString &caption,
                             const QString &iconName = QString());

    TRibbonButton *button(const QString &name) const { return m_buttons.value(name); }
    TRibbonGroup *group(const QString &name) const { return m_groups.value(name); }
    TRibbonTab *ribbonTab(const QString &name) const { return m_tabs.value(name); }
    QList<TRibbonButton *> buttons() const { return m_buttons.values(); }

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

    // The ribbon has no contexts: an entry for one changes nothing.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);

private:
    void updateGroup(TRibbonGroup *group);

    QHash<QString, TRibbonTab *> m_tabs;
    QHash<QString, TRibbonGroup *> m_groups;
    QHash<QString, TRibbonButton *> m_buttons;
    int m_updateDepth = 0;
};

} // namespace arvena
