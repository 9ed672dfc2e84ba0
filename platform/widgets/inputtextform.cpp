/*
 * Asks for one line of text in a modal dialog and hands back the trimmed entry. InputText builds
 * the form on the stack, fills in title, prompt, mask and preset text, and then runs it. Each
 * change of the text goes through TextPropertiesChange, which keeps OK disabled while the entry is
 * blank.
 */
#include "platform/widgets/inputtextform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena {

TInputTextForm::TInputTextForm(QWidget *parent) : TBaseLayoutForm(parent)
{
    setObjectName(QStringLiteral("InputTextForm"));
    PC->tabBar()->hide();
    TextLabel = new QLabel(QStringLiteral("Wprowadź nazwę identyfikatora"), firstPage());
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    QFont bold = TextLabel->font();
    bold.setBold(true);
    TextLabel->setFont(bold);
    Text = new QLineEdit(firstPage());
    Text->setObjectName(QStringLiteral("Text"));
    Text->setFixedWidth(372);
    auto *layout = new QVBoxLayout(firstPage());
    layout->addWidget(TextLabel);
    layout->addWidget(Text);
    layout->addStretch();
    connect(Text, &QLineEdit::textChanged, this, [this] { TextPropertiesChange(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    translateForm(QStringLiteral("InputTextForm"));
}

void TInputTextForm::setMask(const QString &regularExpression)
{
    if (regularExpression.isEmpty()) {
        Text->setValidator(nullptr);
        return;
    }
    // Each validator is a child of Text and is freed with it; one that is replaced lives on until
    // then.
    auto *validator = new QRegularExpressionValidator(QRegularExpression(regularExpression), Text);
    Text->setValidator(validator);
}

void TInputTextForm::TextPropertiesChange()
{
    // Trimmed like the result of InputText, so an entry of three blanks counts as empty and leaves
    // OK disabled.
    OkButton->setEnabled(!Text->text().trimmed().isEmpty());
}

void TInputTextForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    TextPropertiesChange();
    Text->setFocus();
}

QString InputText(const QString &caption, const QString &prompt, const QString &text, const QString &editMask)
{
    TInputTextForm form;
    form.setWindowTitle(caption);
    form.TextLabel->setText(prompt);
    form.setMask(editMask);
    form.Text->setText(text);
    // setText emits no textChanged when the text stays the same, as with an empty preset, so the
    // button is set here.
    form.TextPropertiesChange();
    if (form.showModal() == QDialog::Accepted)
        return form.Text->text().trimmed();
    return {};
}

} // namespace arvena
