/*
 * Asks for a name and an expanded flag in a one-page dialog. The constructor builds the widgets
 * and wires OK and Cancel; OK accepts only when the name test passes, and otherwise the dialog
 * stays open with the focus back in the name. The entered values stay in the public widgets Nazwa
 * and Rozwiniety, and nothing here stores them.
 */
#include "documents/windows/nagloweknowyform.h"

#include "platform/system/dialogservice.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace arvena::documents {

TNaglowekNowyForm::TNaglowekNowyForm(QWidget *parent) : TBaseLayoutForm(parent)
{
    setObjectName(QStringLiteral("NaglowekNowyForm"));
    setWindowTitle(QStringLiteral("Nowy nagłówek"));
    PC->tabBar()->hide();
    NazwaLabel = new QLabel(QStringLiteral("Nazwa"), firstPage());
    NazwaLabel->setObjectName(QStringLiteral("NazwaLabel"));
    Nazwa = new QLineEdit(firstPage());
    Nazwa->setObjectName(QStringLiteral("Nazwa"));
    Nazwa->setMinimumWidth(320);
    NazwaLabel->setBuddy(Nazwa);
    Rozwiniety = new QCheckBox(QStringLiteral("Nagłówek rozwinięty"), firstPage());
    Rozwiniety->setObjectName(QStringLiteral("Rozwiniety"));
    Rozwiniety->setChecked(true);
    auto *form = new QFormLayout(firstPage());
    form->addRow(NazwaLabel, Nazwa);
    form->addRow(QString(), Rozwiniety);
    resize(420, 150);
    connect(OkButton, &QPushButton::clicked, this, &TNaglowekNowyForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, when the widgets above have their captions and object names.
    translateForm(QStringLiteral("NaglowekNowy"));
}

void TNaglowekNowyForm::OkButtonClick()
{
    // Trimming serves the test only: "   " is refused, while " abc " is accepted and keeps its
    // spaces in the editor.
    if (!Nazwa->text().trimmed().isEmpty()) {
        accept();
        return;
    }
    DialogService::instance().messageBox(TranslateText(QStringLiteral("Wypełnij pole")) + QStringLiteral(" \"")
                                             + NazwaLabel->text() + QStringLiteral("\"."),
                                         windowTitle(), DialogService::Warning, DialogService::Ok);
    Nazwa->setFocus();
}

void TNaglowekNowyForm::showEvent(QShowEvent *event)
{
    // The base class goes first, so that the focus set afterwards stands.
    TBaseLayoutForm::showEvent(event);
    Nazwa->setFocus();
}

} // namespace arvena::documents
