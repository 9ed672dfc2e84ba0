/*
 * Edits the program settings on three tabs. The constructor builds the pages; the first show then
 * adjusts whatever depends on the loaded record and on whether the form is editable, and sets
 * m_formShown. From then on, unticking the question box clears the question, while before that the
 * stored text is left alone. The tick is derived from the text when the window is shown.
 * Confirming runs both numbering formats through a check before the base class takes over.
 */
#include "shell/settings/ustawieniaform.h"

#include "framework/widgets/formrows.h"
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
// The cast is unchecked: the page's layout must be a QFormLayout. It is used only on pages that
// have already been passed to fields().
QFormLayout *formOf(QWidget *page)
{
    return static_cast<QFormLayout *>(page->layout());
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
    QFrame *help = fw::numberingHelpPanel(
        NumeracjaPage, QStringLiteral("Do zdefiniowania formatów numeracji możesz użyć następujących zmiennych:"),
        QStringLiteral("Jeżeli nie określisz formatu numeracji, pozostawiając puste pole, program nie będzie "
                       "numerował dokumentów lub kontrahentów w sposób automatyczny."));
    formOf(NumeracjaPage)->addRow(help);
}

void TUstawieniaForm::proceedingPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("PostepowaniePage"), QStringLiteral("Postępowanie"));
    auto f = fields(page);
    fw::noteRow(page, QStringLiteral("QuestionInfoLabel"),
         QStringLiteral("Program może wyświetlić dodatkowe pytanie przed zamknięciem postępowania."));
    ShowQuestionProperties = new QCheckBox(QStringLiteral("Włącz wyświetlanie pytania"), page);
    ShowQuestionProperties->setObjectName(QStringLiteral("ShowQuestionProperties"));
    formOf(page)->addRow(ShowQuestionProperties);
    f.follow(ShowQuestionProperties);
    DBpytanie_przed_zamknieciem_postepowania =
        f.text(QStringLiteral("DBpytanie_przed_zamknieciem_postepowania"), QStringLiteral("Treść pytania"));
    fw::noteRow(page, QStringLiteral("NotificationsInfoLabel"),
         QStringLiteral("Program może wysyłać powiadomienia o rozpoczęciu postępowania, rozpoczęciu etapu lub "
                        "zakończeniu postępowania akceptacyjnego."));
    DBsend_email_notifications = fw::checkRow(f, page, QStringLiteral("DBsend_email_notifications"),
                                        QStringLiteral("Włącz wysyłanie powiadomień (e-mail)"));
    // Connected once the question's edit exists, because the slot uses it at once.
    connect(ShowQuestionProperties, &QCheckBox::toggled, this, &TUstawieniaForm::ShowQuestionPropertiesChange);
    // The slot does not read the notifications box; toggling it just applies the question's state
    // again.
    connect(DBsend_email_notifications, &QCheckBox::toggled, this, &TUstawieniaForm::ShowQuestionPropertiesChange);
}

void TUstawieniaForm::editingPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("EdycjaPage"), QStringLiteral("Edycja dokumentów"));
    auto f = fields(page);
    fw::noteRow(page, QStringLiteral("CancelledInfoLabel"),
         QStringLiteral("Program może blokować możliwość edycji dokumentu wynikowego, jeżeli postępowanie zostało "
                        "anulowane."));
    fw::checkRow(f, page, QStringLiteral("DBblokuj_edycje_dokumentow_anulowanych"),
           QStringLiteral("Blokuj możliwość edycji dokumentu wynikowego"));
    fw::noteRow(page, QStringLiteral("TrackRevisionsInfoLabel"),
         QStringLiteral("Program może wymuszać włączenie trybu śledzenia zmian przed każdym uruchomieniem edytora "
                        "Microsoft Word. Wybierz działania, których ma to dotyczyć:"));
    fw::checkRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_documents"),
           QStringLiteral("Edycja plików składowych dokumentów"));
    fw::checkRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_proceedings"),
           QStringLiteral("Edycja plików w czasie trwania postępowania akceptacyjnego"));
    fw::checkRow(f, page, QStringLiteral("DBforce_msword_track_revisions_for_customers"),
           QStringLiteral("Edycja plików podpiętych do metryczki kontrahenta"));
}

void TUstawieniaForm::showEvent(QShowEvent *event)
{
    TFormClassForm::showEvent(event);
    // A window can receive more than one show event. Repeating the setup would, for instance,
    // untick a box the user had ticked before typing any question.
    if (m_formShown)
        return;
    // Asked here and not in the constructor, which runs before the record is set.
    ShowQuestionProperties->setEnabled(FormEditable());
    // Kept as stored, but nothing here could act on them.
    for (const char *name : {"DBforce_msword_track_revisions_for_documents",
                             "DBforce_msword_track_revisions_for_proceedings",
                             "DBforce_msword_track_revisions_for_customers"}) {
        // The names must match those given to the boxes in editingPage, otherwise the lookup
        // returns null.
        QCheckBox *box = findChild<QCheckBox *>(QString::fromLatin1(name));
        box->setEnabled(false);
        box->setToolTip(TranslateText(QStringLiteral("Na tym komputerze nie ma edytora Microsoft Word, więc program "
                                                     "nie może włączać w nim śledzenia zmian.")));
    }
    {
        // Showing the stored question is no unticking: the question stays.
        const QSignalBlocker quiet(ShowQuestionProperties);
        // A stored question ticks the box and an empty one leaves it unticked.
        ShowQuestionProperties->setChecked(!DBpytanie_przed_zamknieciem_postepowania->text().isEmpty());
    }
    // Called by hand because the blocked signal did not reach it. It must run before m_formShown
    // is set, so that it only enables or disables the edit and clears nothing.
    ShowQuestionPropertiesChange();
    m_formShown = true;
}

void TUstawieniaForm::ShowQuestionPropertiesChange()
{
    const bool asked = ShowQuestionProperties->isChecked();
    // Applied on both occasions, during setup and after a click; a read-only form keeps the edit
    // closed even with the box ticked.
    DBpytanie_przed_zamknieciem_postepowania->setEnabled(FormEditable() && asked);
    // Toggles that arrive before the first show is complete come from filling the form, not from
    // the user, so they must not erase the stored question.
    if (m_formShown && !asked)
        DBpytanie_przed_zamknieciem_postepowania->clear();
}

// Returns true for a valid format. Otherwise it warns, takes the user to the faulty edit and
// returns false, which keeps the window open.
bool TUstawieniaForm::checkFormat(QLineEdit *edit, const QString &message)
{
    if (PoprawnyFormatNumeracji(edit->text()))
        return true;
    warning(TranslateText(message));
    // The tab is switched first, since the user may have confirmed from another page and an edit
    // on a hidden page cannot show its focus.
    PC->setCurrentWidget(NumeracjaPage);
    // A disabled edit cannot take the focus, so there only the tab is shown.
    if (edit->isEnabled())
        edit->setFocus();
    return false;
}

void TUstawieniaForm::OkButtonClick()
{
    // The second check is skipped when the first fails, so two bad formats give one warning at a
    // time, each with the focus on its own edit.
    if (!checkFormat(DBformat_numeracji_dokumentow, QStringLiteral("Nieprawidłowy format numeracji dokumentów."))
        || !checkFormat(DBformat_numeracji_kontrahentow,
                        QStringLiteral("Nieprawidłowy format numeracji kontrahentów.")))
        return;
    // Reached only with both formats accepted; the base class does the actual confirming.
    TFormClassForm::OkButtonClick();
}

} // namespace arvena
