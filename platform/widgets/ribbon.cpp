#include "platform/widgets/ribbon.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>

namespace arvena {

TRibbon::TRibbon(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon"));
    setDocumentMode(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget *TRibbon::addRibbonTab(const QString &name, const QString &caption)
{
    auto *tab = new QWidget(this);
    tab->setObjectName(name);
    // A wide tab is clipped rather than widening the whole window.
    tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(tab);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addStretch();
    addTab(tab, caption);
    m_tabs.insert(name, tab);
    return tab;
}

QGroupBox *TRibbon::addGroup(const QString &tabName, const QString &name, const QString &caption)
{
    QWidget *tab = m_tabs.value(tabName);
    Q_ASSERT(tab);
    auto *group = new QGroupBox(caption, tab);
    group->setObjectName(name);
    group->setAlignment(Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout(group);
    buttons->setContentsMargins(2, 2, 2, 2);
    auto *tabLayout = static_cast<QHBoxLayout *>(tab->layout());
    tabLayout->insertWidget(tabLayout->count() - 1, group);
    m_groups.insert(name, group);
    return group;
}

QToolButton *TRibbon::addButton(const QString &groupName, const QString &name, const QString &caption)
{
    QGroupBox *group = m_groups.value(groupName);
    Q_ASSERT(group);
    auto *button = new QToolButton(group);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    group->layout()->addWidget(button);
    m_buttons.insert(name, button);
    return button;
}

void TRibbon::setButtonShown(const QString &name, bool shown)
{
    QToolButton *b = m_buttons.value(name);
    if (!b)
        return;
    b->setHidden(!shown);
    updateGroup(qobject_cast<QGroupBox *>(b->parentWidget()));
}

bool TRibbon::isButtonShown(const QString &name) const
{
    const QToolButton *b = m_buttons.value(name);
    return b && !b->isHidden();
}

void TRibbon::updateGroup(QGroupBox *group)
{
    if (!group)
        return;
    bool any = false;
    for (const QToolButton *b : group->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        any = any || !b->isHidden();
    group->setHidden(!any);
}

bool TRibbon::isGroupShown(const QString &name) const
{
    const QGroupBox *g = m_groups.value(name);
    return g && !g->isHidden();
}

void TRibbon::setTabShown(const QString &name, bool shown)
{
    const int index = indexOf(m_tabs.value(name));
    if (index >= 0)
        setTabVisible(index, shown);
}

bool TRibbon::isTabShown(const QString &name) const
{
    const int index = indexOf(m_tabs.value(name));
    return index >= 0 && isTabVisible(index);
}

void TRibbon::setActiveTab(const QString &name)
{
    if (QWidget *tab = m_tabs.value(name))
        setCurrentWidget(tab);
}

QString TRibbon::activeTabName() const
{
    const QWidget *tab = currentWidget();
    return tab ? tab->objectName() : QString();
}

void TRibbon::beginUpdate()
{
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TRibbon::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        setUpdatesEnabled(true);
}

} // namespace arvena
