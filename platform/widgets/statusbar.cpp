/*
 * Creates a label for each panel and lists it in the order of the addPanel calls, which is the
 * order translateItem counts in.
 */
#include "platform/widgets/statusbar.h"

#include <QLabel>

namespace arvena {

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
}

QLabel *TStatusBar::addPanel(const QString &name, int stretch)
{
    auto *label = new QLabel(this);
    label->setObjectName(name);
    addWidget(label, stretch);
    m_panels.append(label);
    return label;
}

bool TStatusBar::translateItem(const QString &kind, int index, const QString &text)
{
    // panel() gives null for an index outside the list, so a wrong kind and a wrong place end in
    // the same refusal.
    QLabel *target = kind == QLatin1String("text") ? panel(index) : nullptr;
    if (!target)
        return false;
    target->setText(text);
    return true;
}

} // namespace arvena
