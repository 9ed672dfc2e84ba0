/*
 * Stacks radio buttons in a frame and puts them into one button group, which makes them exclusive
 * and supplies the order translateItem counts in.
 */
#include "platform/widgets/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace arvena {

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
}

QRadioButton *TRadioGroup::addItem(const QString &caption, const QVariant &value)
{
    auto *b = new QRadioButton(caption, this);
    // The value travels on the button itself and is read back with property("itemValue").
    b->setProperty("itemValue", value);
    m_group->addButton(b);
    layout()->addWidget(b);
    return b;
}

bool TRadioGroup::translateItem(const QString &kind, int index, const QString &text)
{
    const QList<QAbstractButton *> items = m_group->buttons();
    // With three items the valid places are 0 to 2.
    if (kind != QLatin1String("caption") || index < 0 || index >= items.size())
        return false;
    items.at(index)->setText(text);
    return true;
}

} // namespace arvena
