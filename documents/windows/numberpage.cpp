/*
 * Keeps the registration number of a main document in step with its type, its row and its annexes.
 * Loading a new document reserves a number, a type change replaces one that no longer passes, and
 * both the editor's signal and the OK check go through CheckRegistrationNumber. The page holds no
 * data of its own: number, date and type are read from the window at each use, and database work
 * goes through a RegistrationNumbers made on demand.
 */
#include "documents/windows/numberpage.h"

#include "documents/windows/annexpage.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/formrows.h"
#include "platform/system/dialogservice.h"

#include <QLineEdit>

namespace arvena::documents {

NumberPage::NumberPage(TDokumentyNowyForm &window) : m_window(window)
{
    QLineEdit *editor = m_window.Metryczka->DBnr_rejestracyjny;
    QObject::connect(editor, &QLineEdit::editingFinished, editor, [this] {
        // editingFinished also comes when the editor merely loses the focus, so numberEdited keeps
        // an untouched stored number from being checked again.
        if (m_window.FormShowed && mainDocument() && numberEdited())
            CheckRegistrationNumber(false);
    });
}

RegistrationNumbers NumberPage::numbers() const
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    return RegistrationNumbers(ctx.db, ctx.userId());
}

bool NumberPage::mainDocument() const
{
    // An unset field converts to 0 and so counts as no main document. The second test covers an
    // annex that is chosen in the window while the field is still 0.
    return m_window.fieldValue(QStringLiteral("aneks_do_id")).toInt() <= 0
           && !(m_window.Aneks && m_window.Aneks->annexChosen());
}

QDate NumberPage::GetNumberingDate() const
{
    const fw::EditorBinding *added = m_window.bindings().find(QStringLiteral("data_dodania"));
    const QVariant chosen = added ? added->value() : QVariant();
    // The date in the editor wins over the one in the row; the row's date serves when the editor
    // is empty or not bound.
    return (chosen.isNull() ? m_window.fieldValue(QStringLiteral("data_dodania")) : chosen).toDate();
}

QString NumberPage::GetNumberTemplate() const
{
    return numbers().numberTemplate(m_window.GetDocumentTypeId());
}

bool NumberPage::numberEdited() const
{
    // A new row's number is checked at every change, a stored one only once it differs.
    return m_window._append
           || m_window.Metryczka->DBnr_rejestracyjny->text() != m_window.fieldValue(QStringLiteral("nr_rejestracyjny")).toString();
}

void NumberPage::proposeNumber()
{
    const QString number = numbers().reserveNext(m_window.id(), GetNumberTemplate(), GetNumberingDate());
    if (number.isEmpty())
        return;
    m_window.Metryczka->DBnr_rejestracyjny->setText(number);
}

void NumberPage::load(const DocumentState &state)
{
    if (!state.isNew || !mainDocument())
        return;
    try {
        proposeNumber();
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
}

void NumberPage::typeChanged(const DocumentState &)
{
    if (!mainDocument())
        return;
    try {
        // Without a template the number stays. A number that passes the silent check stays too;
        // after a refusal in a new row, refuse has already released the old number before another
        // is reserved.
        if (!GetNumberTemplate().isEmpty() && !CheckRegistrationNumber(true))
            proposeNumber();
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
}

// The release for a new row happens even when silent; only the message and the jump to the editor
// are left out.
void NumberPage::refuse(const QString &refusal, bool silent)
{
    if (m_window._append) {
        // The refused number is no longer held for this row.
        try {
            numbers().store(m_window.id(), QString(), QVariant());
        } catch (const std::exception &e) {
            m_window.frameworkContext().showError(e);
        }
    }
    if (silent)
        return;
    DialogService::instance().messageBox(refusal, m_window.windowTitle(), DialogService::Warning, DialogService::Ok);
    m_window.showPage(m_window.Metryczka->Page);
    m_window.SetFieldFocus(m_window.Metryczka->DBnr_rejestracyjny);
}

bool NumberPage::CheckRegistrationNumber(bool silent)
{
    const QString number = m_window.Metryczka->DBnr_rejestracyjny->text();
    RegistrationNumbers store = numbers();
    QString refusal;
    NumberCheck checked;
    try {
        checked = store.check(number, GetNumberTemplate(), m_window.id(), mainDocument());
        refusal = checked.refusal;
        // A new row takes the number at once, and store may still refuse what check let through.
        // For a stored row the number is only checked here.
        if (refusal.isEmpty() && m_window._append)
            refusal = store.store(m_window.id(), number, checked.index);
    } catch (const std::exception &e) {
        if (!silent)
            m_window.frameworkContext().showError(e);
        return false; // a check that cannot tell refuses
    }
    // The index follows the verdict: a refused number clears it, so no index of an earlier number
    // remains. After an exception the field is left alone.
    m_window.setFieldValue(QStringLiteral("nr_rej_indeks"), refusal.isEmpty() ? checked.index : QVariant());
    if (refusal.isEmpty())
        return true;
    refuse(refusal, silent);
    return false;
}

QList<OkCheck> NumberPage::okChecks(const DocumentState &)
{
    if (!mainDocument() || !numberEdited())
        return {};
    OkCheck number{OkCheck::Number, QString(),
                   [this] { return CheckRegistrationNumber(false) ? QString() : QStringLiteral("refused"); }};
    number.shown = true;
    return {number};
}

void NumberPage::save(const DocumentState &state)
{
    // Runs at every save of a stored main document, whether or not its number changed.
    if (!state.isNew && mainDocument())
        numbers().renumberAnnexes(state.id, m_window.Metryczka->DBnr_rejestracyjny->text());
}

} // namespace arvena::documents
