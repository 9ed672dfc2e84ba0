/*
 * Lists the files attached to one document template and fills that list by copying files from a
 * document or from another template. The constructor adds the copy commands to the add menu, and
 * each opening of that menu decides afresh which of them are enabled. Each handler finds a source
 * id and passes it through copyFromDocument or copyFromTemplate to copyFrom, which does the
 * copying and refreshes the list. An id of 0 means that nothing was chosen, and a template is not
 * offered as a source for itself.
 */
#include "documents/windows/plikiszablonuform.h"

#include "documents/windows/plikiszablonunowyform.h"
#include "documents/windows/szablonydokumentowform.h"
#include "framework/core/userfielddefs.h"
#include "framework/windows/registerruns.h"
#include "shell/core/services/usersession.h"

#include <QMenu>

namespace arvena::documents {

namespace {
// Used both as this list's own table and as the source table in copyFromTemplate, so copying
// between templates stays within one table and differs only in szablon_id.
const QString kTable = QStringLiteral("szablony_postepowan_pliki");
const QString kTemplates = QStringLiteral("szablony_postepowan");
const QString kTemplatesRight = QStringLiteral("ustawienia_szablony_postepowan");
// Key into the context's pickerRegisters. When nothing is registered under it, the menu command is
// disabled and pickTemplate returns 0.
const QString kTemplatesRegister = QStringLiteral("TSzablonyPostepowanForm");

FileListKind templateFilesKind()
{
    return {QStringLiteral("PlikiSzablonuForm"),
            QStringLiteral("PlikiSzablonu"),
            kTable,
            QStringLiteral("szablon_id"),
            QLatin1Char('S'),
            true,
            [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
                return new TPlikiSzablonuNowyForm(owner->frameworkContext(), owner);
            }};
}
} // namespace

TPlikiSzablonuForm::TPlikiSzablonuForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiForm(ctx, owner, templateFilesKind())
{
    declareQuery();
    declareStandardFields();
    TC->setTabText(0, QStringLiteral("Pliki"));
    WczytajZDowolnegoDokumentuItem = addMenuItem(QStringLiteral("WczytajZDowolnegoDokumentuItem"),
                                                 QStringLiteral("Wczytaj pliki z dowolnego dokumentu..."));
    WczytajZZaznaczonegoDokumentuItem = addMenuItem(QStringLiteral("WczytajZZaznaczonegoDokumentuItem"),
                                                    QStringLiteral("Wczytaj pliki z aktualnie zaznaczonego dokumentu"));
    WczytajZDowolnegoSzablonuItem = addMenuItem(QStringLiteral("WczytajZDowolnegoSzablonuItem"),
                                                QStringLiteral("Wczytaj pliki z dowolnego szablonu..."));
    WczytajZZaznaczonegoSzablonuItem = addMenuItem(QStringLiteral("WczytajZZaznaczonegoSzablonuItem"),
                                                   QStringLiteral("Wczytaj pliki z aktualnie zaznaczonego szablonu"));
    PowielPlikItem = addMenuItem(QStringLiteral("PowielPlikItem"), QStringLiteral("Powiel zaznaczony plik"));
    connect(WczytajZDowolnegoDokumentuItem, &QAction::triggered, this,
            &TPlikiSzablonuForm::WczytajZDowolnegoDokumentuClick);
    connect(WczytajZZaznaczonegoDokumentuItem, &QAction::triggered, this,
            &TPlikiSzablonuForm::WczytajZZaznaczonegoDokumentuClick);
    connect(WczytajZDowolnegoSzablonuItem, &QAction::triggered, this,
            &TPlikiSzablonuForm::WczytajZDowolnegoSzablonuClick);
    connect(WczytajZZaznaczonegoSzablonuItem, &QAction::triggered, this,
            &TPlikiSzablonuForm::WczytajZZaznaczonegoSzablonuClick);
    connect(PowielPlikItem, &QAction::triggered, this, [this] { PowielPlikClick(); });
    connect(AddPopup, &QMenu::aboutToShow, this, &TPlikiSzablonuForm::AddPopupPopup);
    // The register this template's window was opened from names the selected template.
    SelectedTemplate = [this] {
        // Read on every call, so the answer follows the selection in the parent register. A
        // missing parent, no current record or an empty list all give 0.
        const fw::TFormListingForm *templates = ParentFormListing;
        return templates && templates->IsRecord() && templates->GetRecordsCount() > 0 ? templates->GetSelectedID()
                                                                                       : 0;
    };
}

// Runs just before the add menu appears, because rights, selections and the row count may have
// changed since it was last open.
void TPlikiSzablonuForm::AddPopupPopup()
{
    const auto &session = context().session;
    const bool documentFiles = session.CheckPriv(QStringLiteral("okno_dokumentu_pliki"));
    WczytajZDowolnegoDokumentuItem->setEnabled(session.CheckPriv(QStringLiteral("moduly_dokumenty")) && documentFiles);
    const std::optional<int> document = SelectedDocument ? SelectedDocument() : std::nullopt;
    // An absent document and an id of 0 both disable the command.
    WczytajZZaznaczonegoDokumentuItem->setEnabled(document && *document > 0 && documentFiles);
    WczytajZDowolnegoSzablonuItem->setEnabled(session.CheckPriv(kTemplatesRight)
                                              && context().pickerRegisters.contains(kTemplatesRegister));
    const int selectedTemplate = SelectedTemplate ? SelectedTemplate() : 0;
    // With _sub_id 5, a selected template 5 is disabled because it would copy onto itself, while 8
    // is enabled.
    WczytajZZaznaczonegoSzablonuItem->setEnabled(selectedTemplate > 0 && selectedTemplate != _sub_id);
    PowielPlikItem->setEnabled(GetRecordsCount() > 0 && GetSelectedID() > 0);
}

// Copies the source's files to the owner of this list. When CopyFiles fails, the list is not
// reloaded and filesChanged is not emitted, so listeners hear only of successful copies, and only
// after the refresh.
bool TPlikiSzablonuForm::copyFrom(const FileOwner &source)
{
    if (!CopyFiles(context(), source, fileOwner()))
        return false;
    LocalQueryRefresh();
    emit filesChanged();
    return true;
}

bool TPlikiSzablonuForm::copyFromDocument(int documentId)
{
    // The id is tested first, so a cancelled pick ends here with false and CopyFiles is not
    // called.
    return documentId > 0 && copyFrom({QStringLiteral("pliki"), QStringLiteral("dokument_id"), documentId});
}

bool TPlikiSzablonuForm::copyFromTemplate(int templateId)
{
    return templateId > 0 && copyFrom({kTable, QStringLiteral("szablon_id"), templateId});
}

void TPlikiSzablonuForm::WczytajZDowolnegoDokumentuClick()
{
    const auto &session = context().session;
    if (session.CheckPriv(QStringLiteral("moduly_dokumenty"))
        && session.CheckPriv(QStringLiteral("okno_dokumentu_pliki")))
        copyFromDocument(pickDocument(this, QString()));
}

void TPlikiSzablonuForm::WczytajZZaznaczonegoDokumentuClick()
{
    // The selection is resolved before the right is checked. Without the right, the command ends
    // with no copy.
    if (const std::optional<int> selected = selectedDocumentOrTell();
        selected && context().session.CheckPriv(QStringLiteral("okno_dokumentu_pliki")))
        copyFromDocument(*selected);
}

// Returns the id of the chosen template, or 0 when the register is unavailable, the right is
// missing or nothing was picked.
int TPlikiSzablonuForm::pickTemplate()
{
    const fw::PickerRegister make = context().pickerRegisters.value(kTemplatesRegister);
    if (!make || !context().session.CheckPriv(kTemplatesRight))
        return 0;
    fw::ListingConfig config = fw::listingOf(kTemplates, kTemplatesRight, QStringLiteral("Szablony dokumentów"));
    config.SelectMode = true;
    // Owned here, so the register window is destroyed on every return path.
    std::unique_ptr<fw::TFormListingForm> templates(make(this, config, {}));
    if (!templates)
        return 0;
    // Hides the template being edited: for _sub_id 12 the condition reads "K.id <> 12".
    templates->GlobalSearchCondition = QStringLiteral("K.id <> %1").arg(_sub_id);
    const QList<int> ids = fw::pickIds(*templates, config, false);
    return ids.isEmpty() ? 0 : ids.constFirst();
}

void TPlikiSzablonuForm::WczytajZDowolnegoSzablonuClick()
{
    // A cancelled pick gives 0, which passes this test when _sub_id is 12, and copyFromTemplate
    // then rejects it.
    if (const int source = pickTemplate(); source != _sub_id)
        copyFromTemplate(source);
}

void TPlikiSzablonuForm::WczytajZZaznaczonegoSzablonuClick()
{
    // Repeats the menu's test, so the handler stays correct even if it is called without the menu
    // having been opened.
    if (const int source = SelectedTemplate ? SelectedTemplate() : 0; source != _sub_id)
        copyFromTemplate(source);
}

} // namespace arvena::documents
