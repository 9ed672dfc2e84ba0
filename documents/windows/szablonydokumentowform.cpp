/*
 * Lists the templates of document files and narrows them in two ways at once: by a tab for each
 * document type and by a tree of categories at the left. RefreshTC builds the tabs along with
 * m_tabTypes, the type id behind each of them, and the tree delivers its choice as
 * TreeFilterCondition; GetSearchCondition joins the two for the search. TCBusy is raised while the
 * code itself changes tabs. The functions at the end open the form as a modal register or as a
 * picker that returns one template id.
 */
#include "documents/windows/szablonydokumentowform.h"

#include "documents/windows/categoryselectiontree.h"
#include "documents/windows/plikiform.h"
#include "documents/windows/szablonydokumentownowyform.h"
#include "framework/windows/registerruns.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

namespace arvena::documents {

namespace {
// Also the key under which the tree's state and width are kept for the user, so changing it loses
// what was stored.
const QString kTable = QStringLiteral("szablony_dokumentow");
const QString kRight = QStringLiteral("ustawienia_szablony_dokumentow");
const int kDesignedTreeWidth = 220;
// SDK is the alias of the link table joined in the constructor; the two must change together.
const QString kLinkColumn = QStringLiteral("SDK.kategoria_id");
} // namespace

TSzablonyDokumentowForm::TSzablonyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("SzablonyDokumentowForm"));
    setWindowTitle(QStringLiteral("Szablony plików"));
    // K and SU are not joined in the lines set here; they have to come from the base form's part
    // of the query.
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' "
                                         "end) as record_user, K.id, K.nazwa, K.nazwa_pliku, K.data_dodania, "
                                         "SP.nazwa as szablon_postepowania, TD.nazwa as typ_dokumentu, "
                                         "KSD.nazwa as kategoria_pomocnicza"));
    // Left joins keep templates that lack a type, a procedure template or a category. The
    // sys_deleted test sits in the join and not in a where clause, so a template whose auxiliary
    // category was deleted stays listed with an empty name. The last join gives one row per
    // category link, three for a template in three categories, which the grouping below folds into
    // one.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1,
                       QStringLiteral("left join typy_dokumentow TD on TD.id = K.typ_dokumentu_id "
                                      "left join szablony_postepowan SP on SP.id = K.szablon_postepowania_id "
                                      "left join kategorie_szablonow_dokumentow KSD on KSD.id = "
                                      "K.kategoria_szablonu_dok_id and KSD.sys_deleted = 'no' "
                                      "left join szablony_dokumentow_kategorie SDK on SDK.szablon_id = K.id"));
    // A template in several categories is listed once.
    LocalQuery.setGroupBy(QStringLiteral("K.id, SU.imie_nazwisko, SP.nazwa, TD.nazwa, KSD.nazwa"));
    using fw::FieldTag::Listed;
    using fw::FieldTag::Searched;
    // Field names repeat the aliases of the select above, while the last text names the real
    // column: standard SQL does not let a where clause use a select alias, so a search on
    // typ_dokumentu has to go to TD.nazwa.
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa szablonu", Searched, FieldKind::Text, 200, "K.nazwa", true},
                   {"nazwa_pliku", "Nazwa pliku", Searched, FieldKind::Text, 200, "K.nazwa_pliku"},
                   {"szablon_postepowania", "Szablon postępowania", Searched, FieldKind::Text, 100, "SP.nazwa"},
                   {"typ_dokumentu", "Typ dokumentu", Searched, FieldKind::Text, 100, "TD.nazwa"},
                   {"kategoria_pomocnicza", "Kategoria pomocnicza", Searched, FieldKind::Text, 100, "KSD.nazwa"},
                   {"data_dodania", "Data dodania", Listed, FieldKind::Date, 0, "K.data_dodania"},
                   {"record_user", "Dodane przez", Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 260},
                    {"nazwa_pliku", 0, false, 200},
                    {"szablon_postepowania", 0, true, 200},
                    {"typ_dokumentu", 0, false, 160},
                    {"kategoria_pomocnicza", 0, true, 180},
                    {"data_dodania", 0, false, 110}});
    setDefaultOrder({QStringLiteral("nazwa")});
    followTables({QStringLiteral("szablony_dokumentow_kategorie"), QStringLiteral("kategorie_dokumentow"),
                  QStringLiteral("typy_dokumentow"), QStringLiteral("kategorie_szablonow_dokumentow")});
    DBView->setItemDelegate(new fw::BlackTextDelegate(DBView));
    TC->setTabText(0, QStringLiteral("Wszystkie szablony"));
    Tree = new CategorySelectionTree(ctx, QStringLiteral("Pokazuj szablony także z podkategorii"), this);
    Tree->setObjectName(QStringLiteral("LeftPanel"));
    Tree->setMinimumWidth(Tree->SumTreeCategories->sizeHint().width() + 8);
    Splitter = placeLeftPanel(Tree);
    connect(Tree, &CategorySelectionTree::conditionChanged, this, &TSzablonyDokumentowForm::SelectionTreeChange);
    resize(1000, 600);
    translateForm(QStringLiteral("SzablonyDokumentow"));
}

// A form that was never activated has not loaded the user's tree, and storing it would replace the
// saved state with an untouched one.
TSzablonyDokumentowForm::~TSzablonyDokumentowForm()
{
    if (FormActivated)
        Tree->storeForUser(kTable);
}

// Before activation only the condition is kept, since FirstActivation reads it again and starts
// the first search. Focus returns to the tree so that the user can go on moving through it with
// the keyboard.
void TSzablonyDokumentowForm::SelectionTreeChange()
{
    TreeFilterCondition = Tree->condition(kLinkColumn);
    if (FormActivated)
        SearchButtonClick();
    Tree->SelectionTree->setFocus();
}

// The condition is read again after the tree is reloaded, as its categories may have changed, and
// before the base form refreshes with it.
void TSzablonyDokumentowForm::RefreshAll()
{
    Tree->load(false);
    TreeFilterCondition = Tree->condition(kLinkColumn);
    fw::TFormListingForm::RefreshAll();
}

// Returns the index of the tab to select, 0 for the first one. Despite its name, CurrName is
// compared with type ids: with ids 3 and 7, "7" gives tab 2. The result is also 0 when the types
// have not changed and the tabs are left alone.
int TSzablonyDokumentowForm::RefreshTC(const QString &CurrName)
{
    QStringList names;
    QStringList ids;
    const bool admin = context().isAdmin();
    // Administrators get every type that is not deleted, others only those granted to them in
    // uzytkownicy_uprawnienia_typy_dok.
    const QString sql =
        admin ? QStringLiteral("select id, nazwa from typy_dokumentow where sys_deleted = 'no' order by ordering, id")
              : QStringLiteral("select T.id, T.nazwa from typy_dokumentow T where T.sys_deleted = 'no' and T.id in "
                               "(select typ_id from uzytkownicy_uprawnienia_typy_dok where sys_deleted = 'no' and "
                               "uzytkownik_id = ?) order by T.ordering, T.id");
    SQLPairsToStrings({sql, admin ? QVariantList{} : QVariantList{context().userId()}}, ids, names, context().db);
    // Keeps the first tab within the user's types: ids 3 and 7 give " and TD.id in (3,7)", which
    // also leaves out templates without a type. With no types, -1 keeps the SQL valid, as an empty
    // list in brackets would not be, and matches nothing.
    WszystkieTabCondition = admin ? QString()
                                  : QStringLiteral(" and TD.id in (%1)")
                                        .arg(ids.isEmpty() ? QStringLiteral("-1") : ids.join(QLatin1Char(',')));
    const QString namesText = names.join(QLatin1Char('\n'));
    const QString idsText = ids.join(QLatin1Char(','));
    // Unchanged types keep their tabs and the current selection. The test of m_tabTypes makes the
    // first call build even for a user without types, whose empty lists equal the initial empty
    // texts.
    if (namesText == PrevTypyStr && idsText == PrevTypyID && !m_tabTypes.isEmpty())
        return 0;
    PrevTypyStr = namesText;
    PrevTypyID = idsText;
    // Removing and adding tabs can move the current index and emit signals; the flag marks these
    // changes as not the user's.
    TCBusy = true;
    while (TC->count() > 1)
        TC->removeTab(TC->count() - 1);
    TC->setTabText(0, TranslateText(QStringLiteral("Wszystkie szablony")));
    // Entry 0 stands for the first tab, so positions in this list and tab indexes match from here
    // on; each addTab below must have its append.
    m_tabTypes = {0};
    int current = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        TC->addTab(UnQuotText(names.at(i)));
        m_tabTypes.append(ids.at(i).toInt());
        if (ids.at(i) == CurrName)
            current = int(i + 1);
    }
    TCBusy = false;
    return current;
}

// 0 means no single type: the first tab, no current tab, or an index the list does not cover.
int TSzablonyDokumentowForm::selectedType() const
{
    const int tab = TC->currentIndex();
    return tab >= 0 && tab < m_tabTypes.size() ? m_tabTypes.at(tab) : 0;
}

// A type without a tab, for instance one the user has no right to, leaves the current tab as it
// is.
void TSzablonyDokumentowForm::selectType(int typeId)
{
    const qsizetype tab = m_tabTypes.indexOf(typeId);
    if (typeId > 0 && tab > 0)
        TC->setCurrentIndex(int(tab));
}

// The text starts with " and" because it is added to an existing condition. Type 3 with a tree
// choice gives " and (TD.id = 3) and (...)"; the brackets keep an "or" inside the tree's condition
// from undoing the limit to the type.
QString TSzablonyDokumentowForm::GetSearchCondition()
{
    const int type = selectedType();
    const QString tab = type > 0 ? QStringLiteral(" and (TD.id = %1)").arg(type) : WszystkieTabCondition;
    return TreeFilterCondition.isEmpty() ? tab : tab + QStringLiteral(" and (%1)").arg(TreeFilterCondition);
}

void TSzablonyDokumentowForm::FirstActivation()
{
    // The tabs, the caller's type and the tree are in place before the first
    // search, which a modal register runs before it is first shown.
    RefreshTC(QString());
    // Selecting the caller's type must not count as a click on a tab, as the tree's condition is
    // not ready yet; the base call at the end comes once both are.
    TCBusy = true;
    selectType(DocumentTypeId);
    TCBusy = false;
    Tree->loadForUser(kTable);
    TreeFilterCondition = Tree->condition(kLinkColumn);
    fw::TFormListingForm::FirstActivation();
}

void TSzablonyDokumentowForm::FirstShow()
{
    Tree->placeForUser(Splitter, kTable, kDesignedTreeWidth);
    fw::TFormListingForm::FirstShow();
    Tree->SelectionTree->setFocus();
}

// A template added from a type's tab starts with that type filled in; on the first tab the field
// is left alone.
void TSzablonyDokumentowForm::AppendSQL(fw::TFormClassForm *Form)
{
    if (const int type = selectedType(); type > 0 && Form)
        Form->setFieldValue(QStringLiteral("typ_dokumentu_id"), type);
}

bool TSzablonyDokumentowForm::RefreshSQL(fw::TFormClassForm *Form, int AInfo)
{
    if (AInfo >= 0 || !context().session.CheckPriv(QStringLiteral("ustawienia_typy_dokumentow")))
        return true;
    // Read before RefreshTC, which may rebuild the tabs and so lose the selection.
    const bool typeTab = selectedType() > 0;
    RefreshTC(QString());
    if (typeTab && Form) {
        TCBusy = true;
        // Follows the record to its type: a template moved from type 3 to type 7 while tab 3 was
        // open brings up tab 7. From the first tab the view does not move.
        selectType(Form->fieldValue(QStringLiteral("typ_dokumentu_id")).toInt());
        TCBusy = false;
    }
    return true;
}

void TSzablonyDokumentowForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (id <= 0)
        return;
    // Comes before the base deletion, so a template whose file is still being sent is refused with
    // the message and never reaches it.
    if (!CheckFilesInTransfer(context(), kTable, QStringLiteral("id = ?"), {id},
                              TranslateText(QStringLiteral("Nie możesz usunąć pliku, ponieważ jest aktualnie "
                                                           "przesyłany na serwer. Spróbuj później."))))
        return;
    fw::TFormListingForm::DeleteButtonClick();
}

// Shared by the register and the picker, so both work with the same table, right and editing form.
fw::ListingConfig fileTemplatesListing()
{
    fw::ListingConfig config = fw::listingOf(kTable, kRight, QStringLiteral("Szablony plików"));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TSzablonyDokumentowNowyForm(owner->frameworkContext(), owner);
    };
    return config;
}

void openFileTemplates(fw::FrameworkContext &ctx, QWidget *owner, const QIcon &header)
{
    TSzablonyDokumentowForm templates(ctx, owner);
    fw::showRegisterModal(templates, fileTemplatesListing(), {header, false});
}

int pickFileTemplate(fw::FrameworkContext &ctx, QWidget *owner, int documentTypeId)
{
    TSzablonyDokumentowForm templates(ctx, owner);
    // Must be set before pickIds runs the form, because FirstActivation reads it to choose the
    // tab. The user can still switch to another type; 0 comes back when nothing was picked.
    templates.DocumentTypeId = documentTypeId;
    const QList<int> ids = fw::pickIds(templates, fileTemplatesListing(), false, {{}, false});
    return ids.isEmpty() ? 0 : ids.constFirst();
}

std::function<int(QWidget *window)> fileTemplateChooser(fw::FrameworkContext &ctx)
{
    // The context is captured by reference and must outlive the returned function. Type 0 opens
    // the picker on the first tab.
    return [&ctx](QWidget *window) { return pickFileTemplate(ctx, window, 0); };
}

} // namespace arvena::documents
