#pragma once
#include <QGroupBox>

class QButtonGroup;
class QRadioButton;

namespace arvena {

// A framed column of radio items, each with a value; the language file
// reaches the items by their place ("caption" of "<group>.vacollection...").
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QRadioButton *addItem(const QString &caption, const QVariant &value);
    QButtonGroup *group() const { return m_group; }

    // "caption" with an index: the caption of the item in that place.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);

private:
    QButtonGroup *m_group;
};

} // namespace arvena
