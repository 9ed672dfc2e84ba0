/*
 * Applies and guards the values that decide who may edit a document and who sees it, working on
 * the widgets of the classification page. load() of a new row and typeChanged() both go through
 * applyDefaults(), which writes the type's values into the bound editors. refresh() asks
 * defaults() again, this time for the locks, and then checks the responsible person, a check that
 * classificationChanged() also runs by itself. The classification page has to exist before this
 * object and be refreshed before it, because its widgets are borrowed here.
 */
#include "documents/windows/editrightpage.h"

#include "documents/windows/classificationpage.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
const QString kVisibilityRight = QStringLiteral("okno_dokumentu_zmiana_ograniczenia_widocznosci");
} // namespace

// The page's layout has to be a QVBoxLayout, as the cast below is unchecked; the two panels become
// its second and third rows.
EditRightPage::EditRightPage(TDokumentyNowyForm &window) : m_window(window)
{
    QWidget *page = m_window.Klasyfikacja->Page;
    VisibilityPanel = new QWidget(page);
    VisibilityPanel->setObjectName(QStringLiteral("VisibilityPanel"));
    fw::FormBuilder f = m_window.pageFields(VisibilityPanel);
    DBwidoczny_tylko_dla_uczestnikow = f.check(QStringLiteral("DBwidoczny_tylko_dla_uczestnikow"),
                                               QStringLiteral("Dokument widoczny tylko dla uczestników postępowania"));
    ErrorPanel1 = new QLabel(TranslateText(QStringLiteral("Wybrana osoba nie posiada uprawnień pozwalających jej na "
                                                          "dostęp do wybranego typu lub kategorii dokumentów.")),
                             page);
    ErrorPanel1->setObjectName(QStringLiteral("ErrorPanel1"));
    ErrorPanel1->setWordWrap(true);
    ErrorPanel1->setStyleSheet(QStringLiteral("QLabel { color: #b00000; border: 1px solid #b00000; "
                                              "background: #fff0f0; padding: 4px; }"));
    ErrorPanel1->hide();
    auto *rows = static_cast<QVBoxLayout *>(page->layout());
    rows->insertWidget(1, VisibilityPanel);
    rows->insertWidget(2, ErrorPanel1);
}

// There are three outcomes: no type gives a default-made value, a type gives its own from the
// database, and a failed query is shown to the user and gives nullopt, which callers must not take
// for "no locks".
std::optional<EditRightDefaults> EditRightPage::defaults(const DocumentState &state) const
{
    if (state.typeId <= 0)
        return EditRightDefaults{}; // without a type everything may be changed
    try {
        return DocumentChecks(m_window.frameworkContext().db).editRightDefaults(state.typeId, state.isProceeding());
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
        return std::nullopt;
    }
}

// Leaves the editors as they are when there is no type or the query failed. Otherwise it
// overwrites what they hold, and a type without a level gives the level of the logged-in user.
void EditRightPage::applyDefaults(const DocumentState &state)
{
    if (state.typeId <= 0)
        return;
    const std::optional<EditRightDefaults> d = defaults(state);
    if (!d)
        return;
    const fw::EditorBindings &editors = m_window.bindings();
    editors.find(QStringLiteral("prawo_do_edycji"))->setValue(d->right);
    editors.find(QStringLiteral("minimalny_poziom_id"))
        ->setValue(d->level.isNull() ? m_window.frameworkContext().session.UserLevelID() : d->level);
    editors.find(QStringLiteral("widoczny_tylko_dla_uczestnikow"))->setValue(d->visibility);
}

void EditRightPage::load(const DocumentState &state)
{
    if (state.isNew)
        applyDefaults(state);
}

void EditRightPage::typeChanged(const DocumentState &state)
{
    applyDefaults(state);
}

void EditRightPage::refresh(const DocumentState &state)
{
    const std::optional<EditRightDefaults> d = defaults(state);
    const bool admin = m_window.frameworkContext().isAdmin();
    const bool rightChangeable = d && (!d->rightLocked || admin);
    const bool visibilityChangeable = d && (!d->visibilityLocked || admin);
    // The classification page has enabled what the rights allow; the type may lock more.
    ClassificationPage &k = *m_window.Klasyfikacja;
    // This only disables; enabling again is left to the classification page, so its refresh has to
    // come first. When defaults() failed, d is empty and even an administrator finds the fields
    // disabled.
    if (!rightChangeable) {
        for (QAbstractButton *b : k.DBprawo_do_edycji->findChild<QButtonGroup *>()->buttons())
            b->setEnabled(false);
        k.DBminimalny_poziom_id->setEnabled(false);
    }
    VisibilityPanel->setVisible(state.isProceeding()); // with its label
    DBwidoczny_tylko_dla_uczestnikow->setEnabled(
        state.editable && visibilityChangeable
        && (m_window.frameworkContext().session.CheckPriv(kVisibilityRight) || state.isNew || state.statusNew()));
    checkResponsibleAccess(state);
}

void EditRightPage::classificationChanged(const DocumentState &state)
{
    checkResponsibleAccess(state);
}

// The person is read from the lookup field, not from the state, so a choice not yet saved is
// checked too. With nobody chosen the panel is hidden and OK enabled.
void EditRightPage::checkResponsibleAccess(const DocumentState &state)
{
    const QVariant person = fw::lookupValue(m_window.Klasyfikacja->DBuzytkownik_odpowiedzialny_id);
    bool refused = false;
    if (!person.isNull()) {
        try {
            refused = !DocumentChecks(m_window.frameworkContext().db)
                           .responsibleAccessRefusal(state.id, state.typeId, person.toInt())
                           .isEmpty();
        } catch (const std::exception &) {
            refused = true; // a check that cannot tell finds nothing
        }
    }
    ErrorPanel1->setVisible(refused);
    m_window.OkButton->setEnabled(!refused);
}

} // namespace arvena::documents
