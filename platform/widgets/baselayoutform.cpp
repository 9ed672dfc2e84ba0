/*
 * Builds a white dialog of tab pages above a button bar and governs how it is navigated and
 * closed. Page changes, from tabs, buttons or code, end in PCChange, which sets whether Prev and
 * Next are enabled. Enter presses the button a derived window names, moves the focus, or goes to
 * QDialog when the focused control wants it. The enabled state of Cancel doubles as the closing
 * lock that done and closeEvent check.
 */
#include "platform/widgets/baselayoutform.h"

#include "platform/system/dialogservice.h"
#include "platform/widgets/pagecontrol.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace arvena {

namespace {
TBaseLayoutForm::FormTranslator &translatorSlot()
{
    static TBaseLayoutForm::FormTranslator translator;
    return translator;
}

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(80, 32);
    // Enter is the next-control key here, never an implicit default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

void TBaseLayoutForm::setFormTranslator(FormTranslator translator)
{
    translatorSlot() = std::move(translator);
}

TBaseLayoutForm::TBaseLayoutForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BaseLayoutForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(400, 236);

    PC = new TPageControl(this);
    PC->setObjectName(QStringLiteral("PC"));
    auto *page = new QWidget(PC);
    page->setObjectName(QStringLiteral("TabSheet1"));
    PC->addTab(page, QStringLiteral("Dane podstawowe"));
    // Connected after the first tab is added: that tab becomes current and emits currentChanged,
    // and PCChange would then use buttons that do not exist yet.
    connect(PC, &QTabWidget::currentChanged, this, [this] { PCChange(); });

    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setFixedHeight(45);
    ButtonPanel->setStyleSheet(QStringLiteral("#ButtonPanel { background: #F0F0F0; border-top: 1px solid #ACA899; }"));
    PrevButton = makeButton(QStringLiteral("PrevButton"), QStringLiteral("Wstecz"), ButtonPanel);
    NextButton = makeButton(QStringLiteral("NextButton"), QStringLiteral("Dalej"), ButtonPanel);
    OkButton = makeButton(QStringLiteral("OkButton"), QStringLiteral("OK"), ButtonPanel);
    CancelButton = makeButton(QStringLiteral("CancelButton"), QStringLiteral("Anuluj"), ButtonPanel);
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addWidget(PrevButton);
    buttons->addWidget(NextButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    // OK and Cancel get no handler here; a derived window connects them itself.
    connect(PrevButton, &QPushButton::clicked, this, [this] { PrevButtonClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PC, 1);
    layout->addWidget(ButtonPanel);
}

QWidget *TBaseLayoutForm::firstPage() const
{
    return PC->widget(0);
}

void TBaseLayoutForm::translateForm(const QString &section)
{
    // An empty slot tests false and skips both calls. The window's own section comes second, so
    // its texts can replace the base's.
    if (const auto &translate = translatorSlot()) {
        translate(this, QStringLiteral("BaseLayout"));
        translate(this, section);
    }
}

int TBaseLayoutForm::showModal()
{
    return DialogService::instance().execModal(this, [this] { return exec(); });
}

// isHidden() reports a button's own hidden flag, whereas isVisible() would also depend on the
// dialog. A button hidden here stays hidden at later shows, so pages must be added before the
// first one.
void TBaseLayoutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Prev and Next stay only when they were visible and there is more than one page.
    PrevButton->setVisible(!PrevButton->isHidden() && PC->count() > 1);
    NextButton->setVisible(!NextButton->isHidden() && PC->count() > 1);
    PCChange();
}

void TBaseLayoutForm::PCChange()
{
    const int index = PC->currentIndex();
    PrevButton->setEnabled(!PrevButton->isHidden() && index > 0);
    NextButton->setEnabled(!NextButton->isHidden() && index < PC->count() - 1);
}

void TBaseLayoutForm::moveToPage(int step)
{
    // With tabs 0 to 3, tab 2 hidden and page 1 current, step +1 passes over 2 and selects 3.
    for (int i = PC->currentIndex() + step; i >= 0 && i < PC->count(); i += step) {
        if (PC->isTabVisible(i)) {
            PC->setCurrentIndex(i);
            break;
        }
    }
    // Needed when no visible tab was found, since then no currentChanged refreshes the buttons.
    PCChange();
}

void TBaseLayoutForm::NextButtonClick()
{
    moveToPage(+1);
}

void TBaseLayoutForm::PrevButtonClick()
{
    moveToPage(-1);
}

bool TBaseLayoutForm::ActiveControlWantsKey() const
{
    const QWidget *w = focusWidget();
    // Without a focused child the form itself is asked, so its own wantsAllKeys counts.
    if (!w)
        w = this;
    if (w->property("wantsAllKeys").toBool())
        return true;
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractItemView *>(w) != nullptr;
}

void TBaseLayoutForm::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget *focused = focusWidget();
    QPushButton *button = enterButton();
    const bool singleLine = qobject_cast<const QLineEdit *>(focused) || qobject_cast<const QAbstractSpinBox *>(focused);
    // With the button hidden or disabled, Enter falls through and moves to the next control
    // instead.
    if (enter && singleLine && button && button->isVisible() && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    if (enter && !ActiveControlWantsKey()) {
        // Shift+Enter passes false and moves backwards.
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept() and reject(), and so Escape, end here. Work that finishes with accept() must therefore
// enable Cancel first, or the dialog stays open.
void TBaseLayoutForm::done(int result)
{
    // A dialog that disabled Cancel during work cannot be closed meanwhile.
    if (!CancelButton->isEnabled())
        return;
    QDialog::done(result);
}

void TBaseLayoutForm::closeEvent(QCloseEvent *event)
{
    if (!CancelButton->isEnabled()) {
        // A close event starts out accepted, so returning without ignore() would still close the
        // window.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace arvena
