/*
 * Shows one error to the user: a main text at once and, if there are any, details that a button
 * opens and closes. SetException turns the exception into these two texts and hands them to
 * showText, which fills the label and the details box and decides whether the button appears. The
 * button's "tag" property holds the state that MoreBtnClick flips: 0 for closed, 1 for open.
 */
#include "shell/dialogs/bladaplikacjiform.h"

#include "platform/db/errors.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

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
    const QIcon icon = themeIcon(QStringLiteral("dialog-error"));
    ErrorImage->setPixmap((icon.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxCritical) : icon).pixmap(32, 32));
    ErrorLabel = new QLabel(firstPage());
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorDesc = new QPlainTextEdit(firstPage());
    ErrorDesc->setObjectName(QStringLiteral("ErrorDesc"));
    ErrorDesc->setReadOnly(true);
    ErrorDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ErrorDesc->hide();
    // The icon beside the text: a line as high as the icon is centred on it,
    // longer texts start at its top; the row keeps to the top of the page.
    ErrorLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The height is in device-independent pixels, the unit of widget sizes: a pixmap 64 pixels
    // high with a device pixel ratio of 2 gives 32.
    ErrorLabel->setMinimumHeight(ErrorImage->pixmap().deviceIndependentSize().toSize().height());
    auto *top = new QHBoxLayout;
    top->addWidget(ErrorImage, 0, Qt::AlignTop);
    top->addWidget(ErrorLabel, 1);
    auto *layout = new QVBoxLayout(firstPage());
    layout->addLayout(top);
    layout->setAlignment(top, Qt::AlignTop);
    layout->addWidget(ErrorDesc, 1);
    layout->addStretch(0);

    OkButton->setText(QStringLiteral("Zamknij"));
    CancelButton->hide();
    MoreBtn = new QPushButton(QStringLiteral("Więcej"), ButtonPanel);
    MoreBtn->setObjectName(QStringLiteral("MoreBtn"));
    // Otherwise Enter would press this button instead of the default one whenever it has the
    // focus.
    MoreBtn->setAutoDefault(false);
    MoreBtn->setProperty("tag", 0);
    static_cast<QHBoxLayout *>(ButtonPanel->layout())->insertWidget(2, MoreBtn);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(MoreBtn, &QPushButton::clicked, this, [this] { MoreBtnClick(); });
    // Comes last, when the widgets already exist under the object names by which a translation
    // finds them.
    translateForm(QStringLiteral("BladAplikacjiForm"));
}

namespace {
// Kind and origin of an error, for the details of one that says nothing.
QString traceOf(const QString &kind, const QString &origin)
{
    // An empty origin is written as "nieznane": kind "K" without a language file gives "Rodzaj
    // błędu: K" and, on a second line, "Miejsce: nieznane".
    QString text = TranslateText(QStringLiteral("Rodzaj błędu:")) + QLatin1Char(' ') + kind;
    text += QLatin1Char('\n') + TranslateText(QStringLiteral("Miejsce:")) + QLatin1Char(' ')
            + (origin.isEmpty() ? TranslateText(QStringLiteral("nieznane")) : origin);
    return text;
}
} // namespace

void TBladAplikacjiForm::SetException(const std::exception &e)
{
    // An AppError always gets details, since the trace replaces an empty message. With info "A",
    // message "B" and SQL "C" the label shows "A" and the details hold "B", a gap and "C"; without
    // info the label shows "B" too.
    if (const auto *app = dynamic_cast<const AppError *>(&e)) {
        QString details = app->message().trimmed();
        if (details.isEmpty())
            details = traceOf(app->causeKind(), app->causeOrigin());
        if (!app->SQL().trimmed().isEmpty())
            details += QStringLiteral("\r\r") + app->SQL().trimmed();
        const QString info = app->InfoMessage().trimmed();
        showText(info.isEmpty() ? app->message().trimmed() : info, details);
        return;
    }
    QString message = AppError::messageOf(e).trimmed();
    // The server's refusals carry the program's own Polish text, shown in the user's language.
    if (dynamic_cast<const db::NoRight *>(&e))
        message = TranslateText(message);
    if (!message.isEmpty()) {
        showText(message, QString());
        return;
    }
    // An error without a message still says what it was and where it came from.
    const QString kind = AppError::kindOf(e);
    showText(TranslateText(QStringLiteral("Wystąpił błąd bez opisu (%1).")).arg(kind),
             traceOf(kind, AppError::originOf(e)));
}

void TBladAplikacjiForm::showText(const QString &text, const QString &details)
{
    // The text is empty here when an AppError has neither an info text nor a message.
    ErrorLabel->setText(text.isEmpty() ? TranslateText(QStringLiteral("Wystąpił nieoczekiwany błąd.")) : text);
    ErrorDesc->setPlainText(details);
    MoreBtn->setVisible(!details.isEmpty());
}

void TBladAplikacjiForm::MoreBtnClick()
{
    // On the first click the tag is 0, so it becomes 1, the caption turns to "Mniej" and the
    // height to 250. The next click reverses all three, back to 172.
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
