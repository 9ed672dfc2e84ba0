/*
 * Builds and runs the record window of one file template on top of the file window TPlikiNowyForm.
 * The constructor adds its own rows to the first page and a second page with type, auxiliary
 * category and document categories; SetFields() then fills the parts the base does not know, and
 * RefreshForm() decides what can be changed. The proceeding-template link lives in a record field,
 * with a read-only box showing its name, and setProceedingTemplate() is the one place here that
 * writes both. The two dictionary buttons check a right, open a register modally and then read the
 * matching list again.
 */
#include "documents/windows/szablonydokumentownowyform.h"

#include "documents/core/templatemarkers.h"
#include "documents/windows/categorylinksview.h"
#include "documents/windows/proceedingtemplatelink.h"
#include "documents/windows/typydokumentowform.h"
#include "framework/core/userfielddefs.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "framework/windows/registerruns.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace arvena::documents {

namespace {
// The record field that holds the linked proceeding template's id. SetFields() and the link's
// buttons read it and setProceedingTemplate() writes it, so the link has no second copy in a
// member.
const QString kLink = QStringLiteral("szablon_postepowania_id");
// Checked twice for the type dictionary: RefreshForm() greys the button without it, and the click
// handler asks again, since it is public and can be called without the button.
const QString kTypesRight = QStringLiteral("ustawienia_typy_dokumentow");
// Checked on the click and also handed to the category register itself through listingOf().
const QString kCategoriesRight = QStringLiteral("ustawienia_kategorie_szablonow_dok");
// The register opened by BTListaKategoriiClick() works on this table; auxiliaryCategoryItems()
// spells the same name inside its SQL, so a rename has to touch both.
const QString kCategoriesTable = QStringLiteral("kategorie_szablonow_dokumentow");

// The texts and names by which the shared file window becomes the template window.
FileWindowKind fileTemplateKind()
{
    // The initialiser goes by position and most members are strings, so two swapped lines would
    // still compile and show the wrong caption or use the wrong name. Keep the order of
    // FileWindowKind.
    return {QStringLiteral("SzablonyDokumentowNowyForm"),
            QStringLiteral("SzablonyDokumentowNowy"),
            QStringLiteral("Szablon pliku"),
            QStringLiteral("szablony_dokumentow"),
            TransferMember::SzablonyDokumentowNowyLoadFile,
            TransferMember::SzablonyDokumentowNowySaveFile,
            QStringLiteral("Przed zapisaniem szablonu należy wczytać plik z dysku lub utworzyć nowy."),
            QStringLiteral("Edytuj plik"),
            QStringLiteral("Zobacz plik"),
            false,
            QStringLiteral("Nazwa szablonu"),
            QStringLiteral("Opis szablonu"),
            true};
}
} // namespace

TSzablonyDokumentowNowyForm::TSzablonyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, fileTemplateKind())
{
    // With the classification page added below the window has two pages, so the tab bar has to be
    // visible and the first tab needs a caption that tells it apart.
    PC->tabBar()->show();
    PC->setTabText(0, QStringLiteral("Definicja szablonu pliku"));
    buildPage([this](fw::FormBuilder &f) {
        DBwypelnij_dokument = fw::checkRow(f, firstPage(), QStringLiteral("DBwypelnij_dokument"),
                                           QStringLiteral("Wypełnij plik danymi z metryczki dokumentu"));
        linkRow();
    });
    // The markers behind this button come from templateFieldMarkers(), which reads the type list
    // only when it is called; the list itself is created by the next call.
    addTemplateFieldsButton();
    classificationPage();
    resize(720, 440);
    translateForm(QStringLiteral("SzablonyDokumentowNowy"));
    // Starts with no link. It writes into NazwaSzablonu, so it has to stay after buildPage(),
    // whose callback creates that box through linkRow().
    setProceedingTemplate(0);
}

// Adds the row of the proceeding-template link to the first page: a name box with three buttons
// beside it. It is called from the buildPage() callback, and the page's layout must be a
// QFormLayout for the row to be added.
void TSzablonyDokumentowNowyForm::linkRow()
{
    // The box only displays the name. Typing is blocked because the link is stored as an id, which
    // a typed name could not change.
    NazwaSzablonu = new QLineEdit(firstPage());
    NazwaSzablonu->setObjectName(QStringLiteral("NazwaSzablonu"));
    NazwaSzablonu->setReadOnly(true);
    auto *templateLabel = new QLabel(QStringLiteral("Powiązany szablon dokumentu"), firstPage());
    templateLabel->setObjectName(QStringLiteral("NazwaSzablonuLabel"));
    qobject_cast<QFormLayout *>(firstPage()->layout())->addRow(templateLabel, NazwaSzablonu);
    WybierzSzablonBtn = fw::sideButton(this, QStringLiteral("WybierzSzablonBtn"), QStringLiteral("document-open"),
                                       QStringLiteral("Wybierz szablon dokumentu"));
    EdytujSzablonBtn = fw::sideButton(this, QStringLiteral("EdytujSzablonBtn"), QStringLiteral("document-edit"),
                                      QStringLiteral("Edytuj szablon dokumentu"));
    WyczyscSzablonBtn = fw::sideButton(this, QStringLiteral("WyczyscSzablonBtn"), QStringLiteral("edit-clear"),
                                       QStringLiteral("Wyczyść"));
    for (QToolButton *button : {WybierzSzablonBtn, EdytujSzablonBtn, WyczyscSzablonBtn})
        fw::besideEditor(NazwaSzablonu, button);
    // Until the proceedings side registers its register, no link can be chosen or opened.
    WybierzSzablonBtn->setVisible(proceedingTemplatesOffered(context()));
    EdytujSzablonBtn->setVisible(proceedingTemplatesOffered(context()));
    connect(WybierzSzablonBtn, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::WybierzSzablonBtnClick);
    connect(EdytujSzablonBtn, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::EdytujSzablonBtnClick);
    // Clearing stays visible even when choosing and opening are hidden, so a link already stored
    // in a template can still be removed.
    connect(WyczyscSzablonBtn, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::WyczyscSzablonBtnClick);
}

// Reads the document types on offer, in dictionary order, after an empty first item that stands
// for "no type". An administrator gets every type not marked deleted; another user gets those that
// also have a live row for him in uzytkownicy_uprawnienia_typy_dok.
fw::EditorItems TSzablonyDokumentowNowyForm::typeItems() const
{
    const bool admin = context().isAdmin();
    fw::EditorItems types{{QVariant(), QString()}};
    // The query and its parameters are chosen by the same flag and must stay in step: the
    // administrator's text has no "?", the other has one, bound to the user's id.
    types += fw::lookupItems(
        context().db,
        admin ? QStringLiteral("select id, dbo.UnQuotText(nazwa) from typy_dokumentow where sys_deleted = 'no' "
                               "order by ordering, id")
              : QStringLiteral("select T.id, dbo.UnQuotText(T.nazwa) from typy_dokumentow T where T.sys_deleted = "
                               "'no' and T.id in (select typ_id from uzytkownicy_uprawnienia_typy_dok where "
                               "sys_deleted = 'no' and uzytkownik_id = ?) order by T.ordering, T.id"),
        admin ? QVariantList{} : QVariantList{context().userId()});
    return types;
}

// Reads every category not marked deleted, with an empty item first so that the field can be left
// blank. Unlike the types, the list does not depend on the user.
fw::EditorItems TSzablonyDokumentowNowyForm::auxiliaryCategoryItems() const
{
    fw::EditorItems categories{{QVariant(), QString()}};
    categories += fw::lookupItems(context().db,
                                  QStringLiteral("select id, dbo.UnQuotText(nazwa) from kategorie_szablonow_dokumentow "
                                                 "where sys_deleted = 'no' order by ordering, id"));
    return categories;
}

// Builds the second page. Both lists are filled from the database here, when the window is made,
// and again after their dictionary has been open.
void TSzablonyDokumentowNowyForm::classificationPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("ClassificationPage"), QStringLiteral("Klasyfikacja szablonu"));
    fw::FormBuilder f = fields(page);
    DBtyp_dokumentu_id = f.lookup(QStringLiteral("DBtyp_dokumentu_id"), QStringLiteral("Typ dokumentu"), typeItems());
    BTListaTypow = fw::sideButton(page, QStringLiteral("BTListaTypow"), QStringLiteral("document-properties"),
                                  QStringLiteral("Lista typów"));
    fw::besideEditor(DBtyp_dokumentu_id, BTListaTypow);
    DBkategoria_szablonu_dok_id = f.lookup(QStringLiteral("DBkategoria_szablonu_dok_id"),
                                           QStringLiteral("Kategoria pomocnicza szablonu pliku"),
                                           auxiliaryCategoryItems());
    BTListaKategorii = fw::sideButton(page, QStringLiteral("BTListaKategorii"), QStringLiteral("view-list-details"),
                                      QStringLiteral("Lista kategorii szablonów"));
    fw::besideEditor(DBkategoria_szablonu_dok_id, BTListaKategorii);
    f.section(QStringLiteral("KategorieLabel"), QStringLiteral("Kategorie dokumentów"));
    // Created without a template; SetFields() tells it whose links to show once the record's id is
    // known.
    Categories = new CategoryLinksView(context(), kFileTemplateCategoryLinks, page);
    qobject_cast<QFormLayout *>(page->layout())->addRow(Categories);
    connect(BTListaTypow, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::BTListaTypowClick);
    connect(BTListaKategorii, &QToolButton::clicked, this, &TSzablonyDokumentowNowyForm::BTListaKategoriiClick);
}

void TSzablonyDokumentowNowyForm::AppendSQL()
{
    appendCommon(QString());
}

// Runs the base first, because the link and the id used below belong to the record it sets up.
// Passing the stored link through setProceedingTemplate() leaves a positive id as it is and brings
// the name box in line with it.
void TSzablonyDokumentowNowyForm::SetFields()
{
    TPlikiNowyForm::SetFields();
    setProceedingTemplate(fieldValue(kLink).toInt());
    Categories->setOwner(id());
}

// Sets what can be changed on both pages, after the base has done its own part. Editors are
// enabled only while the form is editable and not busy, so a file operation under way also locks
// the link and the classification.
void TSzablonyDokumentowNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    followTextDocument(DBwypelnij_dokument);
    const bool editable = FormEditable() && !busy();
    for (QWidget *editor :
         {static_cast<QWidget *>(WybierzSzablonBtn), static_cast<QWidget *>(EdytujSzablonBtn),
          static_cast<QWidget *>(WyczyscSzablonBtn), static_cast<QWidget *>(DBtyp_dokumentu_id),
          static_cast<QWidget *>(DBkategoria_szablonu_dok_id), static_cast<QWidget *>(BTListaKategorii)})
        editor->setEnabled(editable);
    // The type dictionary needs its right as well. The category button does not look at its right
    // here, so a user without it can click and gets the warning from mayUse().
    BTListaTypow->setEnabled(editable && context().session.CheckPriv(kTypesRight));
    Categories->setEditable(editable);
}

// Stores "no link" as a null value and not as 0: id 5 writes 5, while 0 or a negative id writes
// null, which toInt() later reads back as 0. The name is looked up anew on each call, so calling
// it with the same id refreshes the text.
void TSzablonyDokumentowNowyForm::setProceedingTemplate(int id)
{
    setFieldValue(kLink, id > 0 ? QVariant(id) : QVariant());
    NazwaSzablonu->setText(proceedingTemplateName(context(), id));
}

void TSzablonyDokumentowNowyForm::WybierzSzablonBtnClick()
{
    // The selected type is passed so that the pick can start from it; the empty item gives 0.
    const int chosen = pickProceedingTemplate(context(), this, fw::lookupValue(DBtyp_dokumentu_id).toInt());
    // A cancelled pick keeps the present link. With template 7 linked and 0 returned, 7 is set
    // again, which only reads its name once more.
    setProceedingTemplate(chosen > 0 ? chosen : fieldValue(kLink).toInt());
}

void TSzablonyDokumentowNowyForm::EdytujSzablonBtnClick()
{
    const int linked = fieldValue(kLink).toInt();
    // The id cannot change here, but the name may have been edited, so it is read again when the
    // window reports success.
    if (editProceedingTemplate(context(), this, linked))
        setProceedingTemplate(linked);
}

void TSzablonyDokumentowNowyForm::WyczyscSzablonBtnClick()
{
    setProceedingTemplate(0);
}

// The template's markers are those of a document of its type.
std::unique_ptr<TemplateMarkerSource> TSzablonyDokumentowNowyForm::templateFieldMarkers()
{
    // The workbook service is optional: the context may hold no function for it, and then null is
    // passed on.
    fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
    // The type is taken from the list as it stands now, so a choice not yet saved already decides
    // which markers are offered. An empty or negative value becomes 0.
    return std::make_unique<DocumentMarkerSource>(context().db, 0, workbooks,
                                                  std::max(0, fw::lookupValue(DBtyp_dokumentu_id).toInt()));
}

// Checks the right at the moment of the click and shows the refusal itself, so a caller just
// returns on false.
bool TSzablonyDokumentowNowyForm::mayUse(const QString &right)
{
    if (context().session.CheckPriv(right))
        return true;
    warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
    return false;
}

// Opens the auxiliary category dictionary and then rebuilds the list beside the button.
void TSzablonyDokumentowNowyForm::BTListaKategoriiClick()
{
    if (!mayUse(kCategoriesRight))
        return;
    // Taken before the register opens, because the list is rebuilt afterwards and the selection
    // has to be handed to refillLookup() to be carried over.
    const QVariant keep = fw::lookupValue(DBkategoria_szablonu_dok_id);
    fw::TKonfiguracjaPozycjeForm dictionary(context(), this);
    fw::ListingConfig config =
        fw::listingOf(kCategoriesTable, kCategoriesRight, TranslateText(QStringLiteral("Kategorie szablonów plików")));
    // Makes the entry window for the register. It takes the context from the register that calls
    // it, so the lambda captures nothing of this form.
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new fw::TKonfiguracjaPozycjeNowaForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(dictionary, config, {themeIcon(QStringLiteral("folder-templates"))});
    // The register is modal, so this runs after it is closed and picks up entries added, renamed
    // or deleted in it.
    fw::refillLookup(DBkategoria_szablonu_dok_id, auxiliaryCategoryItems(), keep);
}

// The same course for document types: check the right, remember the selection, show the
// dictionary, refill. typeItems() applies the user's type restriction again, so a type just added
// may not appear for a user without access to it.
void TSzablonyDokumentowNowyForm::BTListaTypowClick()
{
    if (!mayUse(kTypesRight))
        return;
    const QVariant keep = fw::lookupValue(DBtyp_dokumentu_id);
    showDocumentTypes(context(), this);
    fw::refillLookup(DBtyp_dokumentu_id, typeItems(), keep);
}

} // namespace arvena::documents
