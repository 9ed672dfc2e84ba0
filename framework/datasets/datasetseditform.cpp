/*
 * Edits one data set definition and keeps its ticks consistent: where users reach the data set
 * decides which rights can be ticked and which links are compulsory. The constructor builds the
 * pages, SetFields connects the signals after its first fill, and from then on a change of an
 * access or link tick ends in UpdateOptionStates. Saving a new definition creates its table;
 * saving an existing one may also detach it from document types. Deleting goes through
 * TDatasetsForm::DropDataset, after which the table is dropped from the context's schemas.
 */
#include "framework/datasets/datasetseditform.h"

#include "framework/datasets/datasetsform.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

namespace arvena::fw {

TDatasetsEditForm::TDatasetsEditForm(FrameworkContext &ctx, QWidget *owner) : TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("DatasetsEditForm"));
    setWindowTitle(TranslateText(QStringLiteral("Zbiór danych")));
    PC->setTabText(0, TranslateText(QStringLiteral("Definicja zbioru danych")));
    QWidget *page = firstPage();
    auto f = fields(page);
    m_name = f.text(QStringLiteral("DBname"), QStringLiteral("Nazwa zbioru"), Unique | RecordTitle);
    // Restricted to letters, digits and underscores because the identifier becomes part of a table
    // name.
    m_systemName = f.masked(QStringLiteral("DBsystem_name"), QStringLiteral("Identyfikator"),
                            QStringLiteral("[a-zA-Z0-9_]+"), Unique);
    f.section(QStringLiteral("OptionsLabel"), QStringLiteral("Opcje"));
    // The braces fill the pair in order, link tick first and required tick second. That is also
    // the order in which the two rows are added to the page.
    m_user = {tick(page, QStringLiteral("link_to_user"), QStringLiteral("Powiązanie z użytkownikami systemu")),
              tick(page, QStringLiteral("link_to_user_required"),
                   QStringLiteral("Wymagaj wybrania użytkownika przy dodawaniu lub edycji rekordu"))};
    m_customer = {tick(page, QStringLiteral("link_to_customer"), QStringLiteral("Powiązanie z kontrahentami")),
                  tick(page, QStringLiteral("link_to_customer_required"),
                       QStringLiteral("Wymagaj wybrania kontrahenta przy dodawaniu lub edycji rekordu"))};
    m_document = {tick(page, QStringLiteral("link_to_document"), QStringLiteral("Powiązanie z dokumentami")),
                  tick(page, QStringLiteral("link_to_document_required"),
                       QStringLiteral("Wymagaj wybrania dokumentu przy dodawaniu lub edycji rekordu"))};
    // The required ticks sit under their link ticks.
    for (const Link *link : {&m_user, &m_customer, &m_document})
        link->required->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 20px; }"));

    auto *pages = new QTabWidget(page);
    pages->setObjectName(QStringLiteral("OptionsPC"));
    // All five pages in sight: the window widens to their captions.
    pages->setUsesScrollButtons(false);
    pages->tabBar()->setElideMode(Qt::ElideNone);
    qobject_cast<QFormLayout *>(page->layout())->addRow(pages);
    // Where users reach the data set: the column prefix, the access column, the page and the access tick.
    struct Place {
        Access *access;
        const char *prefix;
        const char *shown;
        const char *title;
        const char *caption;
    };
    // The prefix is the common start of the three right columns: "user_window" leads to
    // user_window_add, user_window_edit and user_window_delete. The access column is given
    // separately because it does not follow that pattern.
    const Place places[] = {
        {&m_mainMenu, "main_menu", "show_in_main_menu", "Menu główne aplikacji",
         "Dostęp do zbioru danych z poziomu menu głównego aplikacji"},
        {&m_userWindow, "user_window", "show_in_user_window", "Okno edycji użytkownika",
         "Dostęp do zbioru danych z poziomu okna edycji użytkownika systemu"},
        {&m_customerWindow, "customer_window", "show_in_customer_window", "Okno edycji kontrahenta",
         "Dostęp do zbioru danych z poziomu okna edycji kontrahenta"},
        {&m_documentWindow, "document_window", "show_in_document_window", "Okno edycji dokumentu",
         "Dostęp do zbioru danych z poziomu okna edycji dokumentu"},
        {&m_proceedingWindow, "proceeding_window", "show_in_proceeding_window", "Okno postępowania",
         "Dostęp do zbioru danych z poziomu okna postępowania akceptacyjnego"},
    };
    for (const Place &p : places)
        addAccessPage(pages, *p.access, QString::fromLatin1(p.prefix), QString::fromLatin1(p.shown),
                      QString::fromUtf8(p.title), QString::fromUtf8(p.caption));
    resize(780, 560);
    translateForm(QStringLiteral("DatasetsEdit"));
}

QCheckBox *TDatasetsEditForm::tick(QWidget *page, const QString &column, const QString &caption)
{
    // The caption goes on the tick itself: these captions are sentences.
    auto f = fields(page);
    QCheckBox *box = f.check(QStringLiteral("DB") + column, QString());
    box->setText(TranslateText(caption));
    auto *layout = qobject_cast<QFormLayout *>(page->layout());
    // Taking a widget out of a layout does not hide it, so the unused label is hidden as well;
    // otherwise it would stay drawn on the page.
    layout->removeWidget(f.lastLabel());
    f.lastLabel()->hide();
    // The box has to leave its field cell first; added again on its own, it spans both columns of
    // the form layout.
    layout->removeWidget(box);
    layout->addRow(box);
    return box;
}

// Fills one place's page and stores its four ticks in access, which belongs to the form and is
// what UpdateOptionStates reads later. The page starts without a layout; tick relies on
// fields(page) to give it a form layout.
void TDatasetsEditForm::addAccessPage(QTabWidget *pages, Access &access, const QString &prefix,
                                      const QString &shownColumn, const QString &title, const QString &caption)
{
    auto *page = new QWidget(pages);
    page->setObjectName(prefix + QStringLiteral("_page"));
    pages->addTab(page, TranslateText(title));
    access.shown = tick(page, shownColumn, caption);
    access.add = tick(page, prefix + QStringLiteral("_add"), QStringLiteral("Pozwalaj na dodawanie nowych pozycji"));
    access.edit =
        tick(page, prefix + QStringLiteral("_edit"), QStringLiteral("Pozwalaj na edycję istniejących pozycji"));
    access.remove =
        tick(page, prefix + QStringLiteral("_delete"), QStringLiteral("Pozwalaj na usuwanie istniejących pozycji"));
    for (QCheckBox *b : {access.add, access.edit, access.remove})
        b->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 20px; }"));
}

void TDatasetsEditForm::SetFields()
{
    TFormClassForm::SetFields();
    // Runs on each call, also after the signals are connected, because the enabled states depend
    // on whether the form is editable and whether a record is being added.
    RefreshForm();
    if (m_filled)
        return;
    // The connections below are made once; repeating them would run the handlers several times per
    // change. Making them after the first fill also keeps that fill from triggering them.
    m_filled = true;
    connect(m_name, &QLineEdit::textChanged, this, &TDatasetsEditForm::DBnamePropertiesChange);
    for (const Access *a : {&m_mainMenu, &m_userWindow, &m_customerWindow, &m_documentWindow, &m_proceedingWindow})
        connect(a->shown, &QCheckBox::toggled, this, &TDatasetsEditForm::DBlink_to_userPropertiesEditValueChanged);
    for (const Link *l : {&m_user, &m_customer, &m_document})
        connect(l->linked, &QCheckBox::toggled, this, &TDatasetsEditForm::DBlink_to_userPropertiesEditValueChanged);
}

void TDatasetsEditForm::DBnamePropertiesChange()
{
    // While a definition is being added, the identifier follows the name, cut to 50 characters,
    // and each change of the name replaces what was typed there. Once saved, the identifier names
    // an existing table and is left alone.
    if (_append)
        m_systemName->setText(MakeSystemName(m_name->text()).left(50));
}

// Despite its name it serves eight ticks: the access ticks of the five places and the link ticks
// of the three links.
void TDatasetsEditForm::DBlink_to_userPropertiesEditValueChanged()
{
    UpdateOptionStates();
}

void TDatasetsEditForm::RefreshForm()
{
    // Open for input while adding only, since the table is created under this name on the first
    // save.
    m_systemName->setEnabled(FormEditable() && _append);
    if (QLabel *label = bindings().find(QStringLiteral("system_name"))->label())
        label->setEnabled(FormEditable() && _append);
    if (QLabel *label = bindings().find(QStringLiteral("name"))->label())
        label->setEnabled(FormEditable());
    UpdateOptionStates();
}

// Forcing ticks both boxes and locks them. Releasing just unlocks them and leaves the ticks set,
// so after the user window is switched off the link to users remains until someone unticks it.
void TDatasetsEditForm::force(const Link &link, bool forced)
{
    if (forced) {
        link.linked->setChecked(true);
        link.required->setChecked(true);
    }
    link.linked->setEnabled(!forced);
    link.required->setEnabled(!forced);
}

void TDatasetsEditForm::UpdateOptionStates()
{
    // The ticks set here report their changes back.
    if (!FormEditable() || m_updating)
        return;
    m_updating = true;
    // Clears the flag on every way out; left set, it would block all later updates.
    const auto done = qScopeGuard([this] { m_updating = false; });
    for (const Access *a : {&m_mainMenu, &m_userWindow, &m_customerWindow, &m_documentWindow, &m_proceedingWindow}) {
        const bool shown = a->shown->isChecked();
        for (QCheckBox *b : {a->add, a->edit, a->remove}) {
            b->setEnabled(shown);
            // Unticked and not merely disabled, so no right stays stored for a place where the
            // data set is not shown.
            if (!shown)
                b->setChecked(false);
        }
    }
    // This must come before the loop below, which tells forced links by their disabled link tick.
    // Being shown in a record's window needs the rows linked to that record, hence both ticks.
    force(m_user, m_userWindow.shown->isChecked());
    force(m_customer, m_customerWindow.shown->isChecked());
    // Two windows share the document link, so it is released only when neither of them shows the
    // data set.
    force(m_document, m_documentWindow.shown->isChecked() || m_proceedingWindow.shown->isChecked());
    for (const Link *l : {&m_user, &m_customer, &m_document}) {
        // Forced links keep both ticks as force left them.
        if (!l->linked->isEnabled())
            continue;
        // A link can be required only where it exists. Unticking the link clears and locks the
        // required tick, undoing the unlocking that force has just done.
        l->required->setEnabled(l->linked->isChecked());
        if (!l->linked->isChecked())
            l->required->setChecked(false);
    }
}

// Shared by HasOwnChanges and SaveFields, so that both agree on when the document types lose the
// data set.
bool TDatasetsEditForm::offeredToDocumentWindows() const
{
    return m_documentWindow.shown->isChecked() || m_proceedingWindow.shown->isChecked();
}

// Reports work for the save even when no field was edited: true if a saved definition is shown in
// neither document window but document types still refer to it. A new definition has its own path
// in SaveFields and answers false.
bool TDatasetsEditForm::HasOwnChanges() const
{
    if (_append || offeredToDocumentWindows())
        return false;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select 1 from document_types_datasets where dataset_id = ? limit 1"),
                              {id()}, db::Access::Read);
    return q.next();
}

void TDatasetsEditForm::DeleteSQL()
{
    QString table;
    try {
        table = TDatasetsForm::DropDataset(context().db, id());
    } catch (const std::exception &e) {
        // Adds a readable message while carrying the original exception along.
        throw AppError(e, TranslateText(QStringLiteral("Błąd przy usuwaniu zbioru danych.")));
    }
    // Reached only when the drop succeeded; on a failure the table still exists and its schema
    // entry stays.
    context().schemas.drop(table);
}

bool TDatasetsEditForm::SaveFields()
{
    // Shows the message and returns false, so each catch block can report and fail in one
    // statement. The text of the exception itself is not shown.
    const auto failed = [this](const char *message) {
        DialogService::instance().messageBox(TranslateText(QString::fromUtf8(message)), windowTitle(),
                                             DialogService::Error, DialogService::Ok);
        return false;
    };
    try {
        if (_append) {
            db::execute(context().db, QStringLiteral("select dbo.create_dataset_table(?)"), {m_systemName->text()});
            // A new definition is done here and skips the clean-up of document types below.
            return true;
        }
    } catch (const std::exception &) {
        return failed("Błąd przy zakładaniu zbioru danych.");
    }
    if (offeredToDocumentWindows())
        return true;
    try {
        // No document type keeps a data set its windows no longer offer.
        db::execute(context().db, QStringLiteral("delete from document_types_datasets where dataset_id = ?"), {id()});
        return true;
    } catch (const std::exception &) {
        return failed("Błąd przy aktualizacji parametrów zbioru danych.");
    }
}

} // namespace arvena::fw
