#include "shell/dialogs/bladaplikacjiform.h"

#include "shell/services/apperror.h"
#include "shell/translation/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena {

TBladAplikacjiForm::TBladAplikacjiForm(QWidget *parent) : TBaseLayoutForm(parent)
{
    setObjectName(QStringLiteral("BladAplikacjiForm"));
    setWindowTitle(QStringLiteral("Błąd aplikacji"));
    PC->tabBar()->hide();
    ErrorImage = new QLabel(firstPage());
    ErrorImage->setObjectName(QStringLiteral("ErrorImage"));
    ErrorImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    ErrorLabel = new QLabel(firstPage());
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorDesc = new QPlainTextEdit(firstPage());
    ErrorDesc->setObjectName(QStringLiteral("ErrorDesc"));
    ErrorDesc->setReadOnly(true);
    ErrorDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ErrorDesc->hide();
    auto *top = new QHBoxLayout;
    top->addWidget(ErrorImage, 0, Qt::AlignTop);
    top->addWidget(ErrorLabel, 1);
    auto *layout = new QVBoxLayout(firstPage());
    layout->addLayout(top);
    layout->addWidget(ErrorDesc, 1);

    OkButton->setText(QStringLiteral("Zamknij"));
    CancelButton->hide();
    MoreBtn = new QPushButton(QStringLiteral("Więcej"), ButtonPanel);
    MoreBtn->setObjectName(QStringLiteral("MoreBtn"));
    MoreBtn->setAutoDefault(false);
    MoreBtn->setProperty("tag", 0);
    static_cast<QHBoxLayout *>(ButtonPanel->layout())->insertWidget(2, MoreBtn);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(MoreBtn, &QPushButton::clicked, this, [this] { MoreBtnClick(); });
    translateForm(QStringLiteral("BladAplikacjiForm"));
}

void TBladAplikacjiForm::SetException(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e)) {
        ErrorLabel->setText(app->InfoMessage());
        QString details = app->message().trimmed();
        if (!app->SQL().isEmpty())
            details += QStringLiteral("\r\r") + app->SQL().trimmed();
        ErrorDesc->setPlainText(details);
        MoreBtn->show();
        return;
    }
    ErrorLabel->setText(AppError::messageOf(e).trimmed());
    ErrorDesc->clear();
    MoreBtn->hide();
}

void TBladAplikacjiForm::MoreBtnClick()
{
    const bool expand = MoreBtn->property("tag").toInt() == 0;
    MoreBtn->setProperty("tag", expand ? 1 : 0);
    MoreBtn->setText(TranslateText(expand ? QStringLiteral("Mniej") : QStringLiteral("Więcej")));
    ErrorDesc->setVisible(expand);
    layout()->activate(); // the hidden details no longer hold the height
    resize(width(), expand ? LargeHeight : SmallHeight);
}

void TBladAplikacjiForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    resize(width(), SmallHeight);
    OkButton->setFocus();
}

} // namespace arvena
