#pragma once
#include <QList>
#include <QStatusBar>

class QLabel;

namespace arvena {

// A status bar of numbered text panels, as the main window shows them.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    // Adds the next panel; a stretch above 0 lets it take the spare width.
    QLabel *addPanel(const QString &name, int stretch = 0);
    QLabel *panel(int index) const { return m_panels.value(index); }
    int panelCount() const { return int(m_panels.size()); }

    // "text" with an index: the text of the panel in that place.
    Q_INVOKABLE bool translateItem(const QString &kind, int index, const QString &text);

private:
    QList<QLabel *> m_panels;
};

} // namespace arvena
