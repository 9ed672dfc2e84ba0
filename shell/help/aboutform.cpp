/*
 * Shows the program's name, version and maker in a modal window that closes on nearly any left
 * click. The constructor stacks centred labels through addLine, which also installs the dialog as
 * their event filter; eventFilter then sends a click either to LinkClick or to accept(). Clicks
 * that no filter takes reach mouseReleaseEvent, which closes the window as well.
 */
#include "shell/help/aboutform.h"

#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace arvena {

TAboutForm::TAboutForm(const QString &version, const MakerContact &maker, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("O programie"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(4);
    AboutImage = new QLabel(this);
    AboutImage->setObjectName(QStringLiteral("AboutImage"));
    AboutImage->setPixmap(themeIcon(QStringLiteral("help-about")).pixmap(64, 64));
    AboutImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(AboutImage);
    auto *product = addLine("ProductLabel", QStringLiteral("Vantorel Arvena"));
    // The label's font is changed on a copy and set back; the factor turns a 10 point font into 16
    // points.
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    VersionLabel = addLine("VersionLabel", version);
    layout->addSpacing(12);
    VantorelImage = new QLabel(this);
    VantorelImage->setObjectName(QStringLiteral("VantorelImage"));
    VantorelImage->setPixmap(themeIcon(QStringLiteral("internet-web-browser")).pixmap(32, 32));
    VantorelImage->setAlignment(Qt::AlignCenter);
    VantorelImage->setCursor(Qt::PointingHandCursor);
    // A click on the picture opens the web line's text, so without a web address the picture is
    // hidden too.
    VantorelImage->setVisible(!maker.web.trimmed().isEmpty());
    VantorelImage->installEventFilter(this);
    layout->addWidget(VantorelImage);
    _vantorel_name = addLine("_vantorel_name", QStringLiteral("Vantorel"));
    _vantorel_address = addLine("_vantorel_address", maker.address);
    _vantorel_phone = addLine("_vantorel_phone", maker.phone);
    _vantorel_phone2 = addLine("_vantorel_phone2", maker.phone2);
    _vantorel_www = addLine("_vantorel_www", maker.web, true);
    _vantorel_mail = addLine("_vantorel_mail", maker.email, true);
    // Clicking the text closes the window too, but nobody guesses that.
    layout->addSpacing(12);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setMinimumSize(80, 32);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OkButton, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    TranslateForm(this, QString());
}

// Needs the dialog's layout to be installed already, as it appends to layout(). A label is created
// even for empty or blank text and only hidden, so the member pointers are valid whatever contact
// data is given.
QLabel *TAboutForm::addLine(const char *name, const QString &text, bool link)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setVisible(!text.trimmed().isEmpty());
    if (link) {
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
        label->setStyleSheet(QStringLiteral("color: #0645AD;"));
        label->setCursor(Qt::PointingHandCursor);
    }
    label->installEventFilter(this);
    layout()->addWidget(label);
    return label;
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first because the cast to QMouseEvent is valid only for a mouse event.
    // Everything but a left button release goes on to the base class.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    if (watched == VantorelImage)
        VantorelImageClick();
    else if (watched == _vantorel_www || watched == _vantorel_mail)
        LinkClick(static_cast<QLabel *>(watched));
    else
        accept();
    // Consumes the release. Passed on, it would travel from the label up to mouseReleaseEvent, and
    // a click on a link would close the window as well as open the link.
    return true;
}

// Also gets the clicks on AboutImage, which has no event filter: a plain label ignores the release
// and Qt passes it to the parent.
void TAboutForm::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the panel closes the window like one on its texts.
    if (event->button() == Qt::LeftButton)
        accept();
}

// Spaces around the text are dropped, and blank text opens nothing. The "@" test comes first, so
// it decides even when the text also contains "://".
void TAboutForm::LinkClick(QLabel *label)
{
    const QString text = label->text().trimmed();
    if (text.isEmpty())
        return;
    QUrl url;
    if (text.contains(QLatin1Char('@')))
        url = QUrl(QStringLiteral("mailto:") + text);
    else if (text.contains(QStringLiteral("://")))
        url = QUrl(text);
    else
        url = QUrl(QStringLiteral("http://") + text);
    DialogService::instance().openUrl(url);
}

// exec() is handed to the dialog service as a callback instead of being called here; what
// execModal returns is the window's result.
int TAboutForm::showModal()
{
    return DialogService::instance().execModal(this, [this] { return exec(); });
}

} // namespace arvena
