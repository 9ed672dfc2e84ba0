#pragma once
#include <QWidget>

class QLabel;

namespace arvena {

// The start-up window of the first instance: version and a progress line.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    QLabel *VersionLabel;
    QLabel *InfoLabel;

    // Sets the progress line and paints it at once.
    void setInfo(const QString &text);
    QString info() const;
};

} // namespace arvena
