/*
 * Lists the templates, narrowed by the chosen document type tab and the chosen category node at
 * once. The constructor sets up the query, the fields and the tree; the first showEvent then loads
 * the tree and the tabs and preselects the caller's type before the base class shows the window.
 * GetSearchCondition joins the two conditions, taking the type from the tab bar and the category
 * from TreeFilterCondition, so TreeFilterCondition has to be read again after the tree is
 * reloaded. The tree's width and its subcategory switch are stored per user in the destructor and
 * restored at the next opening.
 */
#include "proceedings/windows/szablonypostepowanform.h"

#include "framework/windows/formclassform.h"
#include "framework/windows/registerruns.h"
#include "proceedings/core/proceedingtemplates.h"
#include "proceedings/windows/categoryselectiontree.h"
#include "proceedings/windows/szablonypostepowannowyform.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

namespace arvena::proceedings {

namespace {
const QString kTable = QStringLiteral("szablony_postepowan");
const QString kRight = QStringLiteral("ustawienia_szablony_postepowan");
const QString kSplitterVar = QStringLiteral("szablony_postepowan_splitter");
const QString kSubcategoriesVar = QStringLiteral("szablony_postepowan_show_all_subelements");
const int kDesignedTreeWidth = 220;

} // namespace

TSzablonyPostepowanForm::TSzablonyPostepowanForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("SzablonyPostepowanForm"));
    setWindowTitle(TranslateText(QStringLiteral("Szablony dokumentów")));
    // The same expression serves as a selected column and as the search expression of the
    // rodzaj_szablonu field, so a search matches the text the user sees.
    const QString kind = TemplateKindSql(TranslateText(QStringLiteral("Dokumenty")),
                                         TranslateText(QStringLiteral("Postępowania")),
                                         TranslateText(QStringLiteral("Nieokreślone")));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.nazwa, dbo.UnQuotText(TD.nazwa) as typ_dokumentu, "
                                         "%1 as rodzaj_szablonu, dbo.GetTemplateUsers(K.id) as osoby")
                              .arg(kind));
    // Left joins keep templates without a type or a category in the list. The sys_deleted test
    // belongs in the join for the same reason: in a where clause it would drop templates that have
    // no category row.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1,
                       QStringLiteral("left join typy_dokumentow TD on TD.id = K.typ_dokumentu_id left join "
                                      "szablony_postepowan_kategorie SPK on SPK.szablon_id = K.id and "
                                      "SPK.sys_deleted = 'no'"));
    // A template in several categories is listed once.
    LocalQuery.setGroupBy(QStringLiteral("K.id, SU.imie_nazwisko, TD.nazwa"));
    using fw::FieldTag::Searched;
    // The osoby field searches more than the select's osoby column holds: the result of
    // GetTemplateUsers2 is appended after a ';'.
    declareFields({{"nazwa", "Nazwa szablonu", Searched, FieldKind::Text, 100, "K.nazwa", true},
                   {"typ_dokumentu", "Typ dokumentu", Searched, FieldKind::Text, 30, "TD.nazwa"},
                   {"rodzaj_szablonu", "Zastosowanie", Searched, FieldKind::Text, 40, kind},
                   {"osoby", "Osoby uczestniczące", Searched, FieldKind::Text, 1000,
                    "dbo.GetTemplateUsers(K.id) || ';' || dbo.GetTemplateUsers2(K.id)"},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"nazwa", 0, true, 300}, {"typ_dokumentu", 0, true, 160}, {"rodzaj_szablonu", 0, true, 200}});
    setDefaultOrder({QStringLiteral("nazwa")});
    followTables({QStringLiteral("szablony_postepowan_kategorie"), QStringLiteral("szablony_postepowan_osoby"),
                  QStringLiteral("typy_dokumentow"), QStringLiteral("kategorie_dokumentow")});
    DBView->setItemDelegate(new fw::BlackTextDelegate(DBView));
    addFilterItem(FiltrPopup, QStringLiteral("Wszystkie"), QString(), 1, 0, true);
    addFilterItem(FiltrPopup, QStringLiteral("Szablony dokumentów"), QStringLiteral("K.szablon_dokumentu = 'yes'"), 1);
    addFilterItem(FiltrPopup, QStringLiteral("Szablony postępowań"), QStringLiteral("K.szablon_postepowania = 'yes'"),
                  1);
    prepareFilterButtons();

    // The tree at the left of the tabs and the grid.
    Tree = new CategorySelectionTree(ctx, QStringLiteral("Pokazuj szablony także z podkategorii"), this);
    Tree->setObjectName(QStringLiteral("LeftPanel"));
    // The 8 pixels are a margin around the switch. FirstShow uses this minimum too when no width
    // is stored.
    Tree->setMinimumWidth(Tree->SumTreeCategories->sizeHint().width() + 8);
    Splitter = placeLeftPanel(Tree);
    connect(Tree, &CategorySelectionTree::conditionChanged, this, &TSzablonyPostepowanForm::SelectionTreeChange);
    resize(1000, 600);
    translateForm(QStringLiteral("SzablonyPostepowan"));
}

TSzablonyPostepowanForm::~TSzablonyPostepowanForm()
{
    // A window that was built but not activated has no width chosen by the user, and storing it
    // would overwrite the one kept from before.
    if (_grid_view_name.isEmpty() || !FormActivated)
        return;
    // An exception leaving a destructor would end the program, so a failed write has to stop here.
    try {
        const UserValues values = context().userValues();
        values.SetUserVar(context().userId(), kSplitterVar, QString::number(Tree->width()));
        values.SetUserVar(context().userId(), kSubcategoriesVar,
                          Tree->subcategories() ? QStringLiteral("yes") : QStringLiteral("no"));
    } catch (const std::exception &) {
        // Values that cannot be stored are not worth an error at closing.
    }
}

fw::TFormClassForm *TSzablonyPostepowanForm::createRecordWindow(fw::TFormListingForm *owner)
{
    return new TSzablonyPostepowanNowyForm(owner->frameworkContext(), owner);
}

fw::ListingConfig TSzablonyPostepowanForm::listing(const QString &caption)
{
    fw::ListingConfig config = fw::listingOf(kTable, kRight, caption);
    config.FormClass = &TSzablonyPostepowanForm::createRecordWindow;
    return config;
}

void TSzablonyPostepowanForm::FirstShow()
{
    bool ok = false;
    const int width = context().userValues().GetUserVar(context().userId(), kSplitterVar, {}).toInt(&ok);
    // A stored width of 300 is used as it is. With nothing stored, or with text that is not a
    // positive number, the width is 220, or the tree's minimum if that is larger.
    const int left = ok && width > 0 ? width : std::max(kDesignedTreeWidth, Tree->minimumWidth());
    // The right side gets the rest: 700 of 1000 when the tree takes 300. The lower bound of 1
    // keeps a splitter narrower than the tree from giving a negative size.
    Splitter->setSizes({left, std::max(1, Splitter->width() - left)});
    TFormListingForm::FirstShow();
    Tree->SelectionTree->setFocus();
}

void TSzablonyPostepowanForm::showEvent(QShowEvent *event)
{
    // The tree, the tabs and the caller's type are in place before the first search.
    if (!m_prepared) {
        // Done once, so showing a hidden window again keeps the tab and the node the user has
        // chosen.
        m_prepared = true;
        Tree->setSubcategories(context().userValues().GetUserVar(context().userId(), kSubcategoriesVar,
                                                                 QStringLiteral("yes"))
                               == QLatin1String("yes"));
        Tree->load(true);
        TreeFilterCondition = Tree->condition();
        RefreshTC(QString());
        // This must follow RefreshTC, because selectType looks the type up in PrevTypyID, which
        // RefreshTC fills.
        if (DocumentTypeId > 0)
            selectType(DocumentTypeId);
    }
    TFormListingForm::showEvent(event);
}

void TSzablonyPostepowanForm::SelectionTreeChange()
{
    TreeFilterCondition = Tree->condition();
    // Before activation the condition is just remembered; searching then would run while showEvent
    // is still preparing the window.
    if (FormActivated)
        SearchButtonClick();
    Tree->SelectionTree->setFocus();
}

void TSzablonyPostepowanForm::RefreshAll()
{
    // Reloading the tree may lose the chosen node, so its id is taken first and selected again
    // afterwards.
    const int selected = Tree->selectedId();
    Tree->load(false);
    if (selected >= AllCategoriesNode)
        Tree->selectId(selected);
    // Read again before the base class refreshes, so that GetSearchCondition does not use a
    // condition from before the reload.
    TreeFilterCondition = Tree->condition();
    TFormListingForm::RefreshAll();
}

// Reads the types the user may see, rebuilds the tabs if they differ from the last ones, and
// returns the tab index for the type id given as text in CurrName.
int TSzablonyPostepowanForm::RefreshTC(const QString &CurrName)
{
    const TemplateTypes types = ReadTemplateTypes(context().userId(), context().isAdmin(), context().db);
    WszystkieTabCondition = types.allCondition;
    // m_tabsBuilt is needed for a user without types: his empty lists equal the initial ones, and
    // the "all" tab would not be made.
    if (!m_tabsBuilt || types.names != PrevTypyStr || types.ids != PrevTypyID) {
        m_tabsBuilt = true;
        // The open tab is remembered by type id, as its position may change; it must be read
        // before the tabs are removed.
        const int current = tabTypeId();
        PrevTypyStr = types.names;
        PrevTypyID = types.ids;
        TCBusy = true;
        while (TC->count() > 0)
            TC->removeTab(0);
        TC->addTab(TranslateText(QStringLiteral("Wszystkie szablony")));
        for (int i = 0; i < types.ids.size(); ++i) {
            TC->addTab(types.names[i]);
            TC->setTabData(i + 1, types.ids[i]); // TTypID
        }
        // Tab 0 is the "all" tab, so a type's tab is its list position plus one. A type that is
        // gone has position -1 and falls back to tab 0.
        TC->setCurrentIndex(std::max(0, int(types.ids.indexOf(current)) + 1));
        TCBusy = false;
    }
    bool ok = false;
    const int wanted = CurrName.toInt(&ok);
    // With ids 4, 7 and 9, "7" gives 2. An unknown id or text that is no number gives 0.
    return ok ? int(types.ids.indexOf(wanted)) + 1 : 0;
}

int TSzablonyPostepowanForm::tabTypeId() const
{
    return TC->currentIndex() > 0 ? TC->tabData(TC->currentIndex()).toInt() : 0;
}

void TSzablonyPostepowanForm::selectType(int typeId)
{
    // A type without a tab gives index 0 and leaves the current tab alone.
    const int index = int(PrevTypyID.indexOf(typeId)) + 1;
    if (index > 0 && index != TC->currentIndex())
        TC->setCurrentIndex(index); // searches again
}

QString TSzablonyPostepowanForm::GetSearchCondition()
{
    // isVisibleTo ignores that the window itself may not be on screen yet. When the tab bar is
    // hidden its type is not applied and the condition for all permitted types is used.
    const int type = TC->isVisibleTo(this) ? tabTypeId() : 0;
    const QString tab = type > 0 ? QStringLiteral(" and (TD.id = %1)").arg(type) : WszystkieTabCondition;
    return TemplateSearchCondition(tab, TreeFilterCondition);
}

void TSzablonyPostepowanForm::AppendSQL(fw::TFormClassForm *Form)
{
    // A template added from a type's tab starts with that type; from the "all" tab nothing is
    // preset.
    if (const int type = TC->isVisibleTo(this) ? tabTypeId() : 0; type > 0)
        Form->setFieldValue(QStringLiteral("typ_dokumentu_id"), type);
}

bool TSzablonyPostepowanForm::RefreshSQL(fw::TFormClassForm *Form, int AInfo)
{
    if (AInfo >= 0)
        return true;
    // The template window can open the register of types, so the tabs may be out of date by now.
    if (context().session.CheckPriv(QStringLiteral("ustawienia_typy_dokumentow")))
        RefreshTC(QString());
    // On a type's tab the list follows the record to the tab of its type, where it can be found;
    // on the "all" tab it is listed anyway.
    if (TC->currentIndex() > 0)
        if (const int type = Form->fieldValue(QStringLiteral("typ_dokumentu_id")).toInt(); type > 0)
            selectType(type);
    return true;
}

} // namespace arvena::proceedings
