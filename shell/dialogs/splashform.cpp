/*
 * Builds the small frameless start-up window and lets the caller replace its progress line while
 * the program loads. The version label is left empty here; the caller fills it through the public
 * member.
 */
#include "shell/dialogs/splashform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace arvena {

TSplashForm::TSplashForm(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(420, 200);
    setAutoFillBackground(true);
    auto *title = new QLabel(QStringLiteral("Vantorel Arvena"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(VersionLabel, 0, Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(InfoLabel);
}

void TSplashForm::setInfo(const QString &text)
{
    InfoLabel->setText(text);
    // update() would only queue the painting, and the old text would stay visible while start-up
    // work keeps the event loop from running.
    repaint();
}

QString TSplashForm::info() const
{
    return InfoLabel->text();
}

} // namespace arvena
