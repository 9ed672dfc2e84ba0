/*
 * Builds a ribbon of tabs, groups and buttons looked up by name, and fits it to the width at hand.
 * Construction runs from the top down: a tab must exist before its groups, and a group before its
 * buttons. setButtonShown updates the group around the button and then has the tab refit;
 * resizing, showing and retitling a group end in the same fitGroups. That expands all groups and
 * collapses them from the right until the summed widths fit. A collapsed group offers its buttons
 * through a menu filled each time it opens.
 */
#include "platform/widgets/ribbon.h"

#include "platform/widgets/themeicon.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace arvena {

namespace {
const int kIconSize = 32;
// Widest line of a label, in average characters.
const int kMaxLineChars = 26;

// A caption ready to draw; cut is set when at least one of the lines had to be elided.
struct Label {
    QStringList lines;
    bool cut = false;
};

// One line when it is no wider than `oneLineWidth`, else two split at the
// blank that makes the wider line narrowest. Line breaks written into the
// caption (a translation's) are kept.
QStringList splitCaption(const QFontMetrics &metrics, const QString &caption, int oneLineWidth)
{
    QString text = caption;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Only the first break splits the caption and later ones become blanks, which keeps the label
    // to two lines: "A\nB\nC" gives "A" and "B C".
    if (text.contains(u'\n')) {
        const qsizetype at = text.indexOf(u'\n');
        return {text.left(at), text.mid(at + 1).replace(u'\n', u' ')};
    }
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // A single word is never split, however wide it is; layOut elides it if need be.
    if (words.size() < 2 || metrics.horizontalAdvance(text) <= oneLineWidth)
        return {text};
    QStringList best;
    int bestWidth = 0;
    // Tries every blank: "a b c" is measured as "a" / "b c" and then "a b" / "c". On a tie the
    // earlier split stays, since only a narrower one replaces it.
    for (qsizetype k = 1; k < words.size(); ++k) {
        const QStringList lines{words.mid(0, k).join(u' '), words.mid(k).join(u' ')};
        const int width = qMax(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
        if (best.isEmpty() || width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

Label layOut(const QFontMetrics &metrics, const QString &caption, int maxWidth)
{
    // 32 * 5 / 2 makes 80 pixels, so a caption up to that width stays on one line.
    Label label{splitCaption(metrics, caption, kIconSize * 5 / 2)};
    for (QString &line : label.lines) {
        // Eliding follows the split and treats each line by itself, so one line may be cut while
        // the other stays whole.
        if (metrics.horizontalAdvance(line) > maxWidth) {
            line = metrics.elidedText(line, Qt::ElideRight, maxWidth);
            label.cut = true;
        }
    }
    return label;
}
} // namespace

// ---- TRibbonButton -----------------------------------------------------------

TRibbonButton::TRibbonButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int TRibbonButton::maxLineWidth() const
{
    return fontMetrics().averageCharWidth() * kMaxLineChars;
}

QStringList TRibbonButton::labelLines() const
{
    return layOut(fontMetrics(), text(), maxLineWidth()).lines;
}

bool TRibbonButton::isLabelCut() const
{
    return layOut(fontMetrics(), text(), maxLineWidth()).cut;
}

QSize TRibbonButton::sizeHint() const
{
    // The style may change the font when it polishes the widget, so this has to come before the
    // metrics are taken.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    int textWidth = 0;
    for (const QString &line : labelLines())
        textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
    // Leaves the width of one blank on either side of the text.
    textWidth += 2 * metrics.horizontalAdvance(u' ');
    // Room for two lines always, so that the icons of a row stay level.
    const QSize contents(qMax(iconSize().width(), textWidth), iconSize().height() + 4 + 2 * metrics.lineSpacing());
    QStyleOptionToolButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, contents, this);
}

QSize TRibbonButton::minimumSizeHint() const
{
    // The same as the hint, so that a layout cannot squeeze the button below its label.
    return sizeHint();
}

bool TRibbonButton::event(QEvent *event)
{
    // A tooltip set on the button takes precedence and is left to the base class.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isLabelCut()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QToolButton::event(event);
}

void TRibbonButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Only the style option gets the wrapped lines. They are worked out on each paint, so a new
    // font or caption needs no cache to be refreshed.
    option.text = labelLines().join(u'\n');
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// ---- TRibbonGroup ------------------------------------------------------------

TRibbonGroup::TRibbonGroup(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 6, 2);
    layout->setSpacing(0);
    // The buttons sit in a box of their own, so collapsing hides the box and leaves each button's
    // own hidden flag as it was. That flag still tells which buttons belong in the menu.
    m_buttonBox = new QWidget(this);
    m_buttons = new QHBoxLayout(m_buttonBox);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(1);
    layout->addWidget(m_buttonBox);
    m_dropDown = new TRibbonButton(this);
    m_dropDown->setText(title);
    m_dropDown->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_dropDown);
    m_dropDown->setMenu(m_menu);
    // Hidden explicitly, otherwise it would appear together with the buttons when the group is
    // first shown.
    m_dropDown->hide();
    connect(m_menu, &QMenu::aboutToShow, this, &TRibbonGroup::fillMenu);
    layout->addWidget(m_dropDown, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_caption = new QLabel(title, this);
    m_caption->setAlignment(Qt::AlignHCenter);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_caption);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QString TRibbonGroup::title() const
{
    return m_caption->text();
}

void TRibbonGroup::setTitle(const QString &title)
{
    // The title is kept in both places, so it is right whether the group is collapsed or not.
    m_caption->setText(title);
    m_dropDown->setText(title);
}

void TRibbonGroup::addButton(TRibbonButton *button)
{
    m_buttons->addWidget(button, 0, Qt::AlignTop);
}

void TRibbonGroup::addWidget(QWidget *widget)
{
    // fillMenu can only offer ribbon buttons, so one other control is enough to keep the group
    // from collapsing.
    ++m_otherWidgets;
    m_buttons->addWidget(widget, 0, Qt::AlignVCenter);
}

QList<TRibbonButton *> TRibbonGroup::buttons() const
{
    // The layout makes each added button a direct child of the box, whatever its parent was
    // before. The drop-down button is a child of the group instead and so is not found here.
    return m_buttonBox->findChildren<TRibbonButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void TRibbonGroup::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed || (collapsed && !canCollapse()))
        return;
    m_collapsed = collapsed;
    if (collapsed) {
        // Derived at this point because the group gets its object name after construction: "X"
        // gives "XDropDown".
        m_dropDown->setObjectName(objectName() + QStringLiteral("DropDown"));
        // The first shown button lends its icon; if none is shown, the drop-down keeps the icon it
        // had.
        for (const TRibbonButton *b : buttons()) {
            if (!b->isHidden()) {
                m_dropDown->setIcon(b->icon());
                break;
            }
        }
    }
    m_buttonBox->setVisible(!collapsed);
    m_caption->setVisible(!collapsed);
    m_dropDown->setVisible(collapsed);
}

// fitGroups asks for this right after collapsing a group, before any layout request has been
// delivered, so both layouts drop their cached sizes first.
int TRibbonGroup::widthHint() const
{
    // The layouts may not have seen the latest change of what is shown.
    m_buttons->invalidate();
    layout()->invalidate();
    return sizeHint().width();
}

void TRibbonGroup::fillMenu()
{
    // Deletes the items made for the last opening. Submenus belong to their buttons and survive.
    m_menu->clear();
    for (TRibbonButton *b : buttons()) {
        if (b->isHidden())
            continue;
        // simplified() turns a line break in the caption into a blank, as a menu item takes one
        // line.
        QAction *item = m_menu->addAction(b->icon(), b->text().simplified());
        item->setObjectName(b->objectName());
        if (b->menu()) {
            item->setMenu(b->menu()); // a button that only drops down its own menu
            continue;
        }
        item->setEnabled(b->isEnabled());
        item->setToolTip(b->toolTip());
        // Going through click() runs the same handlers as the button itself, even while its box is
        // hidden.
        connect(item, &QAction::triggered, b, &QAbstractButton::click);
    }
}

void TRibbonGroup::paintEvent(QPaintEvent *)
{
    // A separator on the right edge between neighbouring groups.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(width() - 2, 4, width() - 2, height() - 4);
}

// ---- TRibbonTab --------------------------------------------------------------

TRibbonTab::TRibbonTab(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Window);
    auto *content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    m_layout = new QHBoxLayout(content);
    m_layout->setContentsMargins(4, 2, 4, 0);
    m_layout->setSpacing(2);
    // The trailing stretch pushes the groups to the left; addGroup relies on it being the last
    // item.
    m_layout->addStretch();
    setWidget(content);
}

void TRibbonTab::addGroup(TRibbonGroup *group)
{
    // Inserts before the stretch: with two groups the layout counts 3 items, so the new group goes
    // in at 2.
    m_layout->insertWidget(m_layout->count() - 1, group);
    m_groups.append(group);
}

int TRibbonTab::contentWidth() const
{
    // Summed here: a tab that is not on screen has not laid out its groups.
    const QMargins margins = m_layout->contentsMargins();
    // Shown groups of 100 and 60 need 8 for the margins, 100 + 2 and 60 + 2, which makes 172.
    int width = margins.left() + margins.right();
    for (const TRibbonGroup *g : m_groups) {
        if (!g->isHidden())
            width += g->widthHint() + m_layout->spacing();
    }
    return width;
}

void TRibbonTab::fitGroups()
{
    // Stops a nested call, should showing or hiding parts of a group resize the tab during the
    // loop.
    if (m_fitting)
        return;
    m_fitting = true;
    // Starting with all groups expanded makes the result depend on the present width alone, and
    // lets groups open again when there is more room.
    for (TRibbonGroup *g : m_groups)
        g->setCollapsed(false);
    const int room = width();
    // The width is summed anew before each step. Groups of 200, 150 and 100 need 464; in a room of
    // 400, with drop-downs 60 wide, collapsing the last gives 424 and the second 334, where it
    // stops. A group that cannot collapse is passed over.
    for (auto it = m_groups.crbegin(); it != m_groups.crend() && contentWidth() > room; ++it) {
        if (!(*it)->isHidden())
            (*it)->setCollapsed(true);
    }
    m_fitting = false;
}

void TRibbonTab::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A change of height alone has no effect on which groups fit.
    if (event->oldSize().width() != width())
        fitGroups();
}

void TRibbonTab::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Widths measured before the tab is shown may rest on fonts the style had not yet applied.
    fitGroups();
}

QSize TRibbonTab::sizeHint() const
{
    // The height keeps room for the scroll bar, so that it never covers a label.
    const QSize content = widget()->sizeHint();
    return {content.width(), content.height() + horizontalScrollBar()->sizeHint().height()};
}

QSize TRibbonTab::minimumSizeHint() const
{
    // A minimum width of 0 lets the window become narrower than the groups, which is what makes
    // collapsing and scrolling come into play.
    return {0, sizeHint().height()};
}

bool TRibbonTab::translateItem(const QString &kind, int index, const QString &text)
{
    if (kind != QLatin1String("caption"))
        return false;
    if (index < 0) {
        // QTabWidget keeps its pages in an inner stacked widget, so the ribbon is the parent's
        // parent.
        auto *ribbon = qobject_cast<QTabWidget *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
        const int at = ribbon ? ribbon->indexOf(this) : -1;
        if (at < 0)
            return false;
        ribbon->setTabText(at, text);
        return true;
    }
    if (index >= m_groups.size())
        return false;
    m_groups.at(index)->setTitle(text);
    // A longer or shorter title changes the group's width.
    fitGroups();
    return true;
}

// ---- TRibbon -----------------------------------------------------------------

TRibbon::TRibbon(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon"));
    setDocumentMode(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TRibbonTab *TRibbon::addRibbonTab(const QString &name, const QString &caption)
{
    auto *tab = new TRibbonTab(this);
    tab->setObjectName(name);
    addTab(tab, caption);
    m_tabs.insert(name, tab);
    return tab;
}

TRibbonGroup *TRibbon::addGroup(const QString &tabName, const QString &name, const QString &caption)
{
    TRibbonTab *tab = m_tabs.value(tabName);
    // The name must come from an earlier addRibbonTab, as the tab is used right away.
    Q_ASSERT(tab);
    auto *group = new TRibbonGroup(caption, tab->widget());
    group->setObjectName(name);
    tab->addGroup(group);
    m_groups.insert(name, group);
    return group;
}

TRibbonButton *TRibbon::addButton(const QString &groupName, const QString &name, const QString &caption,
                                  const QString &iconName)
{
    TRibbonGroup *group = m_groups.value(groupName);
    Q_ASSERT(group);
    auto *button = new TRibbonButton(group);
    button->setObjectName(name);
    button->setText(caption);
    if (!iconName.isEmpty())
        button->setIcon(themeIcon(iconName));
    group->addButton(button);
    m_buttons.insert(name, button);
    return button;
}

void TRibbon::setButtonShown(const QString &name, bool shown)
{
    TRibbonButton *b = m_buttons.value(name);
    // An unknown name is ignored, and an unchanged state skips the refit.
    if (!b || b->isHidden() == !shown)
        return;
    b->setHidden(!shown);
    for (TRibbonGroup *g : std::as_const(m_groups)) {
        // The button is searched for by ancestry, as it holds no reference to its group.
        if (g->isAncestorOf(b)) {
            updateGroup(g);
            break;
        }
    }
}

bool TRibbon::isButtonShown(const QString &name) const
{
    const TRibbonButton *b = m_buttons.value(name);
    return b && !b->isHidden();
}

void TRibbon::updateGroup(TRibbonGroup *group)
{
    bool any = false;
    // isHidden looks at the button's own flag. isVisible would be false for all buttons of a tab
    // that is not in front, and the group would vanish.
    for (const TRibbonButton *b : group->buttons())
        any = any || !b->isHidden();
    group->setHidden(!any);
    // The widths changed: the tab decides again what collapses.
    for (TRibbonTab *tab : std::as_const(m_tabs)) {
        if (tab->isAncestorOf(group))
            tab->fitGroups();
    }
}

bool TRibbon::isGroupShown(const QString &name) const
{
    const TRibbonGroup *g = m_groups.value(name);
    return g && !g->isHidden();
}

void TRibbon::setTabShown(const QString &name, bool shown)
{
    // An unknown name yields a null tab, for which indexOf gives -1.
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
    if (TRibbonTab *tab = m_tabs.value(name))
        setCurrentWidget(tab);
}

QString TRibbon::activeTabName() const
{
    const QWidget *tab = currentWidget();
    // The object name is the name given to addRibbonTab.
    return tab ? tab->objectName() : QString();
}

void TRibbon::beginUpdate()
{
    // Calls may nest: only the step from 0 to 1 stops painting, and only the matching step back to
    // 0 resumes it.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TRibbon::endUpdate()
{
    // A surplus call is ignored, so the depth never drops below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        setUpdatesEnabled(true);
}

bool TRibbon::translateItem(const QString &, int, const QString &)
{
    return false;
}

} // namespace arvena
