// The main window's part of the framework: the register of additional-field
// definitions, and what the report settings windows take from the open
// registers (the category picker, the selected document).
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "framework/windows/appfieldsform.h"
#include "framework/windows/treeformlistingform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/ribbon.h"
#include "shell/translation/translation.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QToolButton>

#include <algorithm>

namespace arvena {

void TMainForm::connectFramework()
{
    connectRibbonButton(QStringLiteral("PolaDodatkoweBtn"), [this] { PolaDodatkoweBtnClick(); });
}

// The only button is OK, so the message informs and does not ask. Returns false when some window
// refused to close.
bool TMainForm::closeModulesForStructureChange(const QString &warning)
{
    DialogService::instance().messageBox(
        warning + QLatin1Char(' ')
            + TranslateText(QStringLiteral(
                "Przed przystąpieniem do tej czynności powinno się wykonać kopię zapasową danych programu."))
            + QStringLiteral("\r\n\r\n")
            + TranslateText(
                QStringLiteral("Należy także upewnić się, że żaden użytkownik nie korzysta w tym czasie z programu.")),
        windowTitle(), DialogService::Warning, DialogService::Ok);
    suspendPainting();
    // Painting resumes on every way out, including an exception from closing a window; without the
    // guard the main window could stay frozen.
    const auto resume = qScopeGuard([this] { resumePainting(); });
    const bool closed = MainWindows.CloseAll();
    freeClosedPages(); // a page whose window refused to close stays
    return closed;
}

void TMainForm::PolaDodatkoweBtnClick()
{
    const QString right = QStringLiteral("ustawienia_pola_dodatkowe");
    // Comes before the warning and the closing of modules, so a user without the right loses no
    // open windows.
    if (!CheckPrivMsg(right))
        return;
    closeModulesForStructureChange(
        TranslateText(QStringLiteral("Modyfikacja pól dodatkowych wpływa na strukturę bazy danych.")));
    fw::TAppFieldsForm form(frameworkContext(), this);
    form.setWindowFlags(Qt::Dialog);
    fw::ListingConfig config;
    config.PermissionName = right;
    config.GridViewName = QStringLiteral("app_fields");
    config.TableName = QStringLiteral("app_fields");
    config.ModuleCaption = TranslateText(QStringLiteral("Pola dodatkowe"));
    config.FormClass = [](fw::TFormListingForm *owner) {
        // The cast holds because this configuration is given only to the TAppFieldsForm above,
        // which is therefore the owner passed in.
        return static_cast<fw::TAppFieldsForm *>(owner)->createEditForm();
    };
    form.SetListing(config);
    form.showModal();
}

// Shows the category register as a modal picker and returns the first chosen id. Cancelling, or
// accepting with nothing chosen, gives nullopt, so callers need no special number for "none".
std::optional<int> TMainForm::pickDocumentCategory(QWidget *parent)
{
    fw::TTreeFormListingForm form(frameworkContext(), parent);
    form.setWindowFlags(Qt::Dialog);
    fw::ListingConfig config;
    config.PermissionName = QStringLiteral("ustawienia_kategorie_dokumentow");
    config.GridViewName = QStringLiteral("kategorie_dokumentow");
    config.TableName = QStringLiteral("kategorie_dokumentow");
    config.ModuleCaption = TranslateText(QStringLiteral("Kategorie dokumentów"));
    // Turns the register into a picker whose choice is left in IDS.
    config.SelectMode = true;
    form.SetListing(config);
    if (form.showModal() != QDialog::Accepted || form.IDS.isEmpty())
        return std::nullopt;
    return form.IDS.first().toInt();
}

// Gives the id of the row selected in the docked document register, or nullopt when the register
// is not open, is empty or has no valid selection. A document whose proceeding status shows it as
// still running also gives nullopt.
std::optional<int> TMainForm::selectedDocument() const
{
    // The docked document register; a running proceeding does not count.
    const fw::TFormListingForm *documents = GetFormListing(MainWindows.FindForm(QStringLiteral("moduly_dokumenty")));
    if (!documents || documents->GetRecordsCount() == 0 || documents->GetSelectedID() <= 0)
        return std::nullopt;
    const int id = documents->GetSelectedID();
    const QString field = QStringLiteral("postepowanie_status");
    QVariant status;
    const QList<fw::FieldDesc> &fields = documents->queryFields();
    // The register's query need not contain the status column. When it does, the value comes from
    // the loaded row and no query is needed; otherwise the database is asked for this one
    // document.
    if (std::any_of(fields.begin(), fields.end(), [&](const fw::FieldDesc &f) { return f.name == field; })) {
        status = documents->ViewGetField(field);
    } else {
        QSqlQuery q = db::execute(MainDB, QStringLiteral("select postepowanie_status from dokumenty where id = ?"),
                                  {id}, db::Access::Read);
        // No row means the document is no longer in the table although the register still lists
        // it.
        if (!q.next())
            return std::nullopt;
        status = q.value(0);
    }
    // A null status, "fin" or "can" lets the document through; any other text, for instance "abc",
    // leads to nullopt.
    if (status.isNull() || status.toString() == QLatin1String("fin") || status.toString() == QLatin1String("can"))
        return id;
    return std::nullopt;
}

} // namespace arvena
