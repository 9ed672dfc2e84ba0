#include "shell/settings/ustawieniaform.h"

#include "shell/core/services/numbering.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace arvena {

namespace {
QFormLayout *formOf(QWidget *page)
{
    return static_cast<QFormLayout *>(page->layout());
}

// A descriptive line across the page.
QLabel *note(QWidget *page, const char *name, const QString &text)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    formOf(page)->addRow(label);
    return label;
}

// A bound box shown with its caption beside it across the page, as a box
// reads best; the row's label keeps the caption for the change log.
QCheckBox *boxRow(fw::FormBuilder &f, QWidget *page, const QString &name, const QString &caption)
{
    QCheckBox *box = f.check(name, caption);
    formOf(page)->takeRow(box);
    f.lastLabel()->hide();
    box->setText(caption);
    formOf(page)->addRow(box);
    return box;
}

QWidget *addPage(QTabWidget *tabs, const char *name, const QString &caption)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, caption);
    return page;
}
} // namespace

TUstawieniaForm::TUstawieniaForm(fw::FrameworkContext &ctx, QWidget *owner) : TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("UstawieniaForm"));
    setWindowTitle(QStringLiteral("Ustawienia programu"));
    numberingPage();
    proceedingPage();
    editingPage();
    resize(640, 420);
    translateForm(QStringLiteral("UstawieniaForm"));
}

void TUstawieniaForm::numberingPage()
{
    NumeracjaPage = firstPage();
    PC->setTabText(0, QStringLiteral("Numeracja"));
    auto f = fields(NumeracjaPage);
    DBformat_numeracji_dokumentow =
        f.text(QStringLiteral("DBformat_numeracji_dokumentow"), QStringLiteral("Domyślny format numeracji dokumentów"));
    DBformat_numeracji_kontrahentow =
        f.text(QStringLiteral("DBformat_numeracji_kontrahentow"), QStringLiteral("Format numeracji kontrahentów"));
    auto *help = new QFrame(NumeracjaPage);
    help->setObjectName(QStringLiteral("HelpPanel"));
    help->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(help);
    auto *intro =
        new QLabel(QStringLiteral("Do zdefiniowania formatów numeracji możesz użyć następujących zmiennych:"), help);
    intro->setObjectName(QStringLiteral("HelpIntroLabel"));
    intro->setWordWrap(true);
    grid->addWidget(intro, 0, 0, 1, 2);
    const char *const variables[][2] = {{"{N1}..{N9}", "kolejny numer"},
                                        {"{DD}", "dzień miesiąca"},
                                        {"{MM}", "miesiąc"},
                                        {"{RR}", "rok (dwucyfrowy)"},
                                        {"{RRRR}", "rok (czterocyfrowy)"}};
    int row = 1;
    for (const auto &v : variables) {
        auto *token = new QLabel(QString::fromLatin1(v[0]), help);
        token->setObjectName(QStringLiteral("HelpVariable%1Label").arg(row));
        QFont bold = token->font();
        bold.setBold(true);
        token->setFont(bold);
        auto *meaning = new QLabel(QString::fromUtf8(v[1]), help);
        meaning->setObjectName(QStringLiteral("HelpMeaning%1Label").arg(row));
        grid->addWidget(token, row, 0);
        grid->addWidget(meaning, row, 1);
        ++row;
    }
    auto *empty = new QLabel(QStringLiteral("Jeżeli nie określisz formatu numeracji, pozostawiając puste pole, "
                                            "program nie będzie numerował dokumentów lub kontrahentów w sposób "
                                            "automatyczny."),
                             help);
    empty->setObjectName(QStringLiteral("HelpEmptyLabel"));
    empty->setWordWrap(true);
    grid->addWidget(empty, row, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    formOf(NumeracjaPage)->addRow(help);
}

void TUstawieniaForm::proceedingPage()
{
    QWidget *page = addPage(PC, "PostepowaniePage", QStringLiteral("Postępowanie"));
    auto f = fields(page);
    note(page, "QuestionInfoLabel",
         QStringLiteral("Program może wyświetlić dodatkowe pytanie przed zamknięciem postępowania."));
    ShowQuestionProperties = new QCheckBox(QStringLiteral("Włącz wyświetlanie pytania"), page);
    ShowQuestionProperties->setObjectName(QStringLiteral("ShowQuestionProperties"));
    formOf(page)->addRow(ShowQuestionProperties);
    f.follow(ShowQuestionProperties);
    DBpytanie_przed_zamknieciem_postepowania =
        f.text(QStringLiteral("DBpytanie_przed_zamknieciem_postepowania"), QStringLiteral("Treść pytania"));
    note(page, "NotificationsInfoLabel",
         QStringLiteral("Program może wysyłać powiadomienia o rozpoczęciu postępowania, rozpoczęciu etapu lub "
                        "zakończeniu postępowania akceptacyjnego."));
    DBsend_email_notifications = boxRow(f, page, QStringLiteral("DBsend_email_notifications"),
                                        QStringLiteral("Włącz wysyłanie powiadomień (e-mail)"));
    connect(ShowQuestionProperties, &QCheckBox::toggled, this, &TUstawieniaForm::ShowQuestionPropertiesChange);
    connect(DBsend_email_notifications, &QCheckBox::toggled, this, &TUstawieniaForm::ShowQuestionPropertiesChange);
}

void TUstawieniaForm::editingPage()
{
    QWidget *page = addPage(PC, "EdycjaPage", QStringLiteral("Edycja dokumentów"));
    auto f = fields(page);
    note(page, "CancelledInfoLabel",
         QStringLiteral("Program może blokować możliwość edycji dokumentu wynikowego, jeżeli postępowanie zostało "
                        "anulowane."));
    boxRow(f, page, QStringLiteral("DBblokuj_edycje_dokumentow_anulowanych"),
           QStringLiteral("Blokuj możliwość edycji dokumentu wynikowego"));
    note(page, "TrackRevisionsInfoLabel",
         QStringLiteral("Program może wymuszać włączenie trybu śledzenia zmian przed każdym uruchomieniem edytora "
                        "Microsoft Word. Wybierz działania, których ma to dotyczyć:"));
    boxRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_documents"),
           QStringLiteral("Edycja plików składowych dokumentów"));
    boxRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_proceedings"),
           QStringLiteral("Edycja plików w czasie trwania postępowania akceptacyjnego"));
    boxRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_customers"),
           QStringLiteral("Edycja plików podpiętych do metryczki kontrahenta"));
}

void TUstawieniaForm::showEvent(QShowEvent *event)
{
    TFormClassForm::showEvent(event);
    if (m_formShown)
        return;
    ShowQuestionProperties->setEnabled(FormEditable());
    // Kept as stored, but nothing here could act on them.
    for (const char *name : {"DBforce_msword_track_revisions_for_documents",
                             "DBforce_msword_track_revisions_for_proceedings",
                             "DBforce_msword_track_revisions_for_customers"}) {
        QCheckBox *box = findChild<QCheckBox *>(QString::fromLatin1(name));
        box->setEnabled(false);
        box->setToolTip(TranslateText(QStringLiteral("Na tym komputerze nie ma edytora Microsoft Word, więc program "
                                                     "nie może włączać w nim śledzenia zmian.")));
    }
    {
        // Showing the stored question is no unticking: the question stays.
        const QSignalBlocker quiet(ShowQuestionProperties);
        ShowQuestionProperties->setChecked(!DBpytanie_przed_zamknieciem_postepowania->text().isEmpty());
    }
    ShowQuestionPropertiesChange();
    m_formShown = true;
}

void TUstawieniaForm::ShowQuestionPropertiesChange()
{
    const bool asked = ShowQuestionProperties->isChecked();
    DBpytanie_przed_zamknieciem_postepowania->setEnabled(FormEditable() && asked);
    if (m_formShown && !asked)
        DBpytanie_przed_zamknieciem_postepowania->clear();
}

bool TUstawieniaForm::checkFormat(QLineEdit *edit, const QString &message)
{
    if (PoprawnyFormatNumeracji(edit->text()))
        return true;
    warning(TranslateText(message));
    PC->setCurrentWidget(NumeracjaPage);
    if (edit->isEnabled())
        edit->setFocus();
    return false;
}

void TUstawieniaForm::OkButtonClick()
{
    if (!checkFormat(DBformat_numeracji_dokumentow, QStringLiteral("Nieprawidłowy format numeracji dokumentów."))
        || !checkFormat(DBformat_numeracji_kontrahentow,
                        QStringLiteral("Nieprawidłowy format numeracji kontrahentów.")))
        return;
    TFormClassForm::OkButtonClick();
}

} // namespace arvena
