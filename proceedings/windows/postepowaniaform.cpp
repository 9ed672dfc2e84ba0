/*
 * Lists proceedings as a register whose condition is put together from the current tab, the
 * category tree and the user's rights. Each search passes through GetSearchCondition(), which
 * first brings the tree in line with the tab and then joins both conditions. The focused row's
 * postepowanie_status decides what may be done: a running proceeding opens in the stage window and
 * cannot be deleted, others open in the document window, and each of the two cancel items belongs
 * to one status. Bulk acceptance and cancelling change data in the database, tell other windows
 * and then reload the list.
 */
#include "proceedings/windows/postepowaniaform.h"

#include "documents/core/documentregister.h"
#include "documents/windows/documentcells.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/plikiform.h"
#include "documents/windows/registerdocumentitems.h"
#include "framework/core/editlock.h"
#include "framework/widgets/registercell.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/popupmenu.h"
#include "platform/widgets/themeicon.h"
#include "proceedings/core/stageactions.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace arvena::proceedings {

namespace {
const QString kModule = QStringLiteral("moduly_postepowania");
const QString kBulkRight = QStringLiteral("postepowanie_akceptacja_kilku_postepowan_naraz");
const QString kSubstituteNewRight = QStringLiteral("postepowanie_edycja_nowych_postepowan_w_zastepstwie");
const QString kRunning = QStringLiteral("run");
const QString kNew = QStringLiteral("new");
// Tree width for a user with no usable stored one; FirstShow() widens it when the tree's minimum
// is larger.
const int kDesignedTreeWidth = 220;

// Maps the value of the "ikona" column to a theme icon name. A value outside the map gives a null
// string.
QString rowIcon(const QString &value)
{
    static const QHash<QString, QString> icons{{QStringLiteral("1"), QStringLiteral("document-new")},
                                               {QStringLiteral("2"), QStringLiteral("mail-unread-new")},
                                               {QStringLiteral("3"), QStringLiteral("view-pim-tasks")},
                                               {QStringLiteral("4"), QStringLiteral("emblem-important")}};
    return icons.value(value);
}

// "Postęp": a bar over the cell's background with "<p> %" in the middle,
// orange past half, blue up to it.
class ProgressDelegate : public QStyledItemDelegate {
public:
    // The view is also the parent, so the delegate goes away together with it and m_view stays
    // valid.
    explicit ProgressDelegate(fw::RegisterView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The view's draw hook is called by hand because this paint() does not hand over to the
        // base class. It works on opt, so a background brush it sets is picked up just below.
        if (m_view->customDrawCell())
            m_view->customDrawCell()(opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        // A brush set for the row wins even over the selection; without one a selected cell takes
        // the highlight colour and others the plain base.
        const QBrush background = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush
                                  : selected                                  ? opt.palette.highlight()
                                                                              : opt.palette.base();
        // Text that is not a number, or null, reads as 0, and values out of range are cut: 130 is
        // drawn as 100 %, -5 as 0 %.
        const int p = std::clamp(index.data().toInt(), 0, 100);
        const QRect r = opt.rect;
        painter->save();
        painter->fillRect(r, background);
        const QRect track(QPoint(r.left() + 3, r.top() + 4), QPoint(r.right() - 4, r.bottom() - 5));
        painter->fillRect(track, p > 50 ? QColor(255, 238, 221) : QColor(232, 245, 255));
        // The bar is measured on a slightly wider span than the track, hence the std::min below.
        // In a cell 90 wide the track is 83: 50 % gives 42.5, rounded to 43, while 100 % gives 85
        // and is cut to 83.
        const int width = int(std::lround(p / 100.0 * (r.width() - 5)));
        painter->fillRect(QRect(track.left(), track.top(), std::min(width, track.width()), track.height()),
                          p > 50 ? QColor(255, 148, 40) : QColor(108, 189, 255));
        painter->setPen(Qt::black);
        painter->drawText(r, Qt::AlignCenter, QStringLiteral("%1 %").arg(p));
        painter->setPen(opt.palette.color(QPalette::Midlight));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

private:
    fw::RegisterView *m_view;
};
} // namespace

// The order matters: the fields must be declared before the progress column is looked up by name,
// and the tree must exist before a search or a tab change reaches followTabInTree(), which uses it
// without a test.
TPostepowaniaForm::TPostepowaniaForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TFormListingForm(ctx, owner), m_request(ctx.startRequest)
{
    setObjectName(QStringLiteral("PostepowaniaForm"));
    setWindowTitle(TranslateText(QStringLiteral("Postępowania")));
    declareQuery();
    buildTabs();
    declareFilters();
    followTables(ActingForTables());
    fw::SetCellStyle(*DBView, [this](fw::RegisterCell &cell) { styleCell(cell); });
    // The delegate goes by the field's place in LocalDS, not by its place in the column list,
    // where the order is different.
    for (int i = 0; i < LocalDS->fields().size(); ++i)
        if (LocalDS->fields().at(i).name == QLatin1String("procent_postepu"))
            DBView->setItemDelegateForColumn(i, new ProgressDelegate(DBView));

    Tree = new CategorySelectionTree(ctx, QStringLiteral("Pokazuj postępowania także z podkategorii"), this);
    Tree->setObjectName(QStringLiteral("LeftPanel"));
    Tree->setMinimumWidth(Tree->SumTreeCategories->sizeHint().width() + 8);
    Splitter = placeLeftPanel(Tree);
    connect(Tree, &CategorySelectionTree::conditionChanged, this, &TPostepowaniaForm::SelectionTreeChange);

    AcceptSelectedButton = new QPushButton(TranslateText(QStringLiteral("Zaakceptuj wybrane")), ButtonPanel);
    AcceptSelectedButton->setObjectName(QStringLiteral("AcceptSelectedButton"));
    AcceptSelectedButton->setIcon(themeIcon(QStringLiteral("dialog-ok-apply")));
    AcceptSelectedButton->setAutoDefault(false);
    // The button goes straight after EditButton. Were that one not in the layout, indexOf() would
    // give -1 and the button would come first.
    if (auto *row = qobject_cast<QBoxLayout *>(ButtonPanel->layout()))
        row->insertWidget(row->indexOf(EditButton) + 1, AcceptSelectedButton);
    connect(AcceptSelectedButton, &QPushButton::clicked, this, &TPostepowaniaForm::AcceptSelectedButtonClick);
    // Two signals are needed: a model reset clears the current row without currentChanged, so
    // after a reload the button could otherwise keep its old state.
    connect(DBView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TPostepowaniaForm::updateAcceptButton);
    connect(LocalDS, &QAbstractItemModel::modelReset, this, &TPostepowaniaForm::updateAcceptButton);

    GridPopup->addSeparator();
    // Both cancel items carry the same caption and differ in colour. UpdateCancelItems() shows at
    // most one of them, as each asks for another status.
    CancelProceedingItem = GridPopup->addAction(themeIcon(QStringLiteral("dialog-cancel")),
                                                TranslateText(QStringLiteral("Anuluj postępowanie")));
    CancelProceedingItem->setObjectName(QStringLiteral("CancelProceedingItem"));
    setMenuItemColour(CancelProceedingItem, Qt::red);
    CancelNewProceedingItem = GridPopup->addAction(themeIcon(QStringLiteral("edit-delete-remove")),
                                                   TranslateText(QStringLiteral("Anuluj postępowanie")));
    CancelNewProceedingItem->setObjectName(QStringLiteral("CancelNewProceedingItem"));
    setMenuItemColour(CancelNewProceedingItem, Qt::blue);
    m_fileItems =
        new documents::PopupFileItems(ctx, GridPopup, this, documents::TransferMember::PostepowaniaLoadFile);
    connect(GridPopup, &QMenu::aboutToShow, this, &TPostepowaniaForm::GridPopupPopup);
    connect(CancelProceedingItem, &QAction::triggered, this, &TPostepowaniaForm::CancelProceedingItemClick);
    connect(CancelNewProceedingItem, &QAction::triggered, this, &TPostepowaniaForm::CancelNewProceedingItemClick);
    PrintSummaryItem = PrintPopup->addAction(TranslateText(QStringLiteral("Drukuj podsumowanie postępowania")));
    PrintSummaryItem->setObjectName(QStringLiteral("PrintSummaryItem"));
    QFont bold = PrintSummaryItem->font();
    bold.setBold(true); // the print button's own
    PrintSummaryItem->setFont(bold);
    connect(PrintSummaryItem, &QAction::triggered, this, &TPostepowaniaForm::PrintSummaryItemClick);
    resize(1000, 600);
    translateForm(QStringLiteral("Postepowania"));
}

TPostepowaniaForm::~TPostepowaniaForm()
{
    // A window that was never activated has no layout of the user's to keep, so the values stored
    // earlier are left alone.
    if (!FormActivated)
        return;
    // An exception leaving a destructor would end the program, so failures of the database stop
    // here. Tree can still be read, because child widgets are deleted later, by the QObject
    // destructor.
    try {
        const UserValues values = context().userValues();
        values.SetUserVar(context().userId(), userValueName(QStringLiteral("_splitter")),
                          QString::number(Tree->width()));
        values.SetUserVar(context().userId(), userValueName(QStringLiteral("_show_all_subelements")),
                          Tree->subcategories() ? QStringLiteral("yes") : QStringLiteral("no"));
    } catch (const std::exception &) {
        // Values that cannot be stored are not worth an error at closing.
    }
}

// Builds the key under which a setting is stored, so that a register with its own grid view name
// keeps its own values. With no such name the splitter is kept as "moduly_postepowania_splitter".
// Reading and writing must both go through here, or the stored value is not found again.
QString TPostepowaniaForm::userValueName(const QString &suffix) const
{
    return (_grid_view_name.isEmpty() ? kModule : _grid_view_name) + suffix;
}

void TPostepowaniaForm::declareQuery()
{
    // Puts the translated stage kinds into SQL. The select and the search expression of
    // rodzaj_etapu_str both pass through it, so a search compares with the same words the user
    // sees in the column.
    const auto words = [](const QString &sql) {
        return ReplaceStageKindWords(sql, TranslateText(QStringLiteral("Akceptacja")),
                                     TranslateText(QStringLiteral("Opiniowanie")),
                                     TranslateText(QStringLiteral("Zamykanie")));
    };
    LocalQuery.setLine(0, words(ProceedingSelectSql()));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, ProceedingJoinSql());
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, ProceedingFixedCondition());
    using fw::FieldTag::Internal;
    using fw::FieldTag::Listed;
    using fw::FieldTag::Searched;
    QList<fw::FieldDesc> fields{{"lp", "L.p.", Internal, FieldKind::Integer},
                                {"ikona", "", Internal, FieldKind::Text, 1}};
    fields += documents::DocumentListingFields(FieldKind::DateTime);
    // Several internal fields are needed by code rather than by the reader: postepowanie_status
    // steers opening, deleting and cancelling, sys_user decides who may cancel, and the priority
    // and czy_zastepstwo colour the cells. Removing one from the list breaks those places, which
    // ask for it by name.
    fields += QList<fw::FieldDesc>{
        {"postepowanie_uruchomione", "Uruchomione", fw::FieldTag::Tick, FieldKind::Text, 3},
        {"procent_postepu", "Postęp", Listed, FieldKind::Integer},
        {"data_etapu", "Data rozpoczęcia etapu", Searched, FieldKind::DateTime},
        {"status_dodatkowy", "Status pomocniczy", Searched, FieldKind::Text, 100, "SP.nazwa"},
        {"rodzaj_etapu_str", "Rodzaj etapu", Searched, FieldKind::Text, 20, words(ProceedingStageKindSql())},
        {"etap_postepowania", "Nazwa etapu", Listed, FieldKind::Text, 100},
        {"uzytkownik_str", "Zadanie dla", Searched, FieldKind::Text, 100, "UE.imie_nazwisko"},
        {"uzytkownik_odpowiedzialny_str", "Osoba odpowiedzialna", Searched, FieldKind::Text, 100, "UO.imie_nazwisko"},
        {"record_user", "Dodane przez", Listed, FieldKind::Text, 100, "SU.imie_nazwisko"},
        {"opis", "Opis", Searched, FieldKind::Text, 1, "K.opis"},
        {"uwagi", "Uwagi", Searched, FieldKind::Text, 1, "K.uwagi"},
        {"postepowanie_priorytet", "", Internal, FieldKind::Integer},
        {"priorytet_kolejnosc", "", Internal, FieldKind::Integer},
        {"postepowanie_status", "", Internal, FieldKind::Text, 3},
        {"typ_dokumentu_id", "", Internal, FieldKind::Integer},
        {"sys_user", "", Internal, FieldKind::Integer},
        {"group_id", "", Internal, FieldKind::Integer},
        {"aneks_do_id", "", Internal, FieldKind::Integer},
        {"czy_zastepstwo", "", Internal, FieldKind::Text, 3},
        {"wymaga_dzialania", "", Internal, FieldKind::Text, 3}};
    declareFields(fields);
    declareColumns({{"DBViewLp", "lp", "L.p.", 123, false, 50},
                    {"DBViewIkona", "ikona", "", 0, true, 28},
                    {"nazwa", 0, true, 260},
                    {"numer", 0, true, 120},
                    {"sygnatura", 0, false, 110},
                    {"customers_names", 0, false, 180},
                    {"typ_str", 0, true, 140},
                    {"szablon_dokumentu_str", 0, false, 160},
                    {"data_dodania", 0, true, 140},
                    {"data_dokumentu", 0, false, 110},
                    {"data_sygnalizacji", 0, false, 140},
                    {"data_waznosci", 0, false, 140},
                    {"postepowanie_uruchomione", 10, true, 90},
                    {"procent_postepu", 0, true, 90},
                    {"data_etapu", 0, true, 150},
                    {"status_dodatkowy", 0, true, 130},
                    {"rodzaj_etapu_str", 0, false, 110},
                    {"etap_postepowania", 0, false, 150},
                    {"uzytkownik_str", 0, true, 160},
                    {"uzytkownik_odpowiedzialny_str", 0, false, 160},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, false, 150},
                    {"DBViewID", "id", "Numer ID", 0, false}});
    // The icon value sorts first, then the priority order, and the name settles what is left
    // equal.
    setDefaultOrder({QStringLiteral("ikona"), QStringLiteral("priorytet_kolejnosc"), QStringLiteral("nazwa")});
}

void TPostepowaniaForm::buildTabs()
{
    // Removing and adding tabs makes the tab bar report a changed index, while the tree and the
    // accept button do not exist yet. The flag is held up for that time and must come down at the
    // end.
    TCBusy = true;
    while (TC->count() > 0)
        TC->removeTab(0);
    TC->addTab(TranslateText(QStringLiteral("Postępowania wymagające mojego działania")));
    TC->addTab(TranslateText(QStringLiteral("Postępowania w których biorę udział")));
    // The tab that depends on rights is added last, so its absence does not move the others. Other
    // methods compare the current index directly with MyActionTab and AllProceedingsTab.
    const UserSession &session = context().session;
    if (session.CheckPriv(kSeeAllProceedingsRight) || session.CheckPriv(kSeeTypesProceedingsRight))
        TC->addTab(TranslateText(QStringLiteral("Wszystkie postępowania")));
    TC->setCurrentIndex(0);
    TCBusy = false;
}

void TPostepowaniaForm::declareFilters()
{
    // Paired conditions complement each other, nulls included: no data_sygnalizacji means not
    // urgent and no data_waznosci means not overdue. At the very moment itself they differ: a
    // signal date equal to now already counts as urgent, an expiry date equal to now is not yet
    // overdue.
    const QList<QAction *> items = addFilterItems({{"Wszystkie postępowania", QString(), 0, true},
                    {"Uruchomione", QStringLiteral("K.postepowanie_status = 'run'"), 1},
                    {"Nieuruchomione", QStringLiteral("K.postepowanie_status = 'new'"), 1},
                    {"Priorytet: Normalny", QStringLiteral("K.postepowanie_priorytet = 0"), 2},
                    {"Priorytet: Wysoki", QStringLiteral("K.postepowanie_priorytet = 1"), 2},
                    {"Priorytet: Krytyczny", QStringLiteral("K.postepowanie_priorytet = 2"), 2},
                    {"Dokumenty główne", QStringLiteral("K.aneks_do_id is null or K.aneks_do_id = 0"), 3},
                    {"Aneksy", QStringLiteral("K.aneks_do_id is not null and K.aneks_do_id > 0"), 3},
                    {"Nie wymagające pilnego działania",
                     QStringLiteral("K.data_sygnalizacji is null or K.data_sygnalizacji > localtimestamp"), 4},
                    {"Wymagające pilnego działania",
                     QStringLiteral("K.data_sygnalizacji is not null and K.data_sygnalizacji <= localtimestamp"), 4},
                    {"Nieprzeterminowane",
                     QStringLiteral("K.data_waznosci is null or K.data_waznosci >= localtimestamp"), 5},
                    {"Przeterminowane",
                     QStringLiteral("K.data_waznosci is not null and K.data_waznosci < localtimestamp"), 5}});
    // High priority and lateness in red, annexes in blue, urgency in orange (by the items' places above).
    const QColor orange(255, 128, 0);
    // The places count from 0 with the "all" item as 0, so 4 and 5 are the two raised priorities,
    // 7 the annexes, 9 the urgent and 11 the overdue ones. An item inserted above shifts them all.
    for (const auto &[index, colour] : {std::pair{4, QColor(Qt::red)}, std::pair{5, QColor(Qt::red)},
                                        std::pair{7, QColor(Qt::blue)}, std::pair{9, orange},
                                        std::pair{11, QColor(Qt::red)}})
        setMenuItemColour(items.at(index), colour);
    declareTypeAndStatusFilters();
    addExternalFilters({{"Postępowania dodane przeze mnie", 100},
                        {"Postępowania, za które jestem odpowiedzialny", 101},
                        {"Postępowania zgrupowane z zaznaczonym dokumentem", 102},
                        {"Postępowania związane z zaznaczonym kontrahentem", 103},
                        {"Postępowania posiadające zadania", 110},
                        {"Postępowania posiadające zadania, które wymagają działania", 111},
                        {"Postępowania posiadające zadania przeterminowane", 112},
                        {"Postępowanie powiązane z zaznaczonym zadaniem", 113}});
    // An action without a tag reads as 0 and is passed over. The same tags reach GetFilterQuery(),
    // so a new number has to be known there as well.
    for (QAction *item : FiltrZewnPopup->actions())
        if (const int tag = item->property("tag").toInt(); tag == 111 || tag == 112)
            setMenuItemColour(item, tag == 111 ? orange : QColor(Qt::red));
    prepareFilterButtons();
}

// Fills the two extra filter menus, document types in the first and auxiliary statuses in the
// second. The fixed entries come before any reading, so the menus are usable even when the
// database fails.
void TPostepowaniaForm::declareTypeAndStatusFilters()
{
    ExtFilter1Btn->setEnabled(true);
    ExtFilter2Btn->setEnabled(true);
    addFilterItem(ExtFilter1Popup, TranslateText(QStringLiteral("Wszystkie typy dokumentów")), QString(), 1, 0, true);
    addFilterItem(ExtFilter2Popup, TranslateText(QStringLiteral("Dowolne statusy pomocnicze")), QString(), 1, 0, true);
    addFilterItem(ExtFilter2Popup, TranslateText(QStringLiteral("Brak statusów pomocniczych")),
                  QStringLiteral("coalesce(K.status_dodatkowy_id, 0) = 0"), 1);
    // Without a user there is nobody to read the types for, and the menus keep their fixed
    // entries.
    if (context().userId() <= 0)
        return;
    try {
        // Each item also carries its type id, which checkedTypeId() reads back to preset the type
        // of a new document.
        for (const documents::DocumentTypeTab &type :
             documents::ReadDocumentTypeTabs(context().db, context().userId(), context().isAdmin()))
            addFilterItem(ExtFilter1Popup, type.name, QStringLiteral("K.typ_dokumentu_id = %1").arg(type.id), 1)
                ->setProperty("typeId", type.id);
        QSqlQuery statuses = db::execute(context().db,
                                         QStringLiteral("select id, dbo.UnQuotText(nazwa) from statusy_postepowan "
                                                        "where sys_deleted = 'no' order by ordering, id"),
                                         {}, db::Access::Read);
        while (statuses.next())
            addFilterItem(ExtFilter2Popup, statuses.value(1).toString(),
                          QStringLiteral("K.status_dodatkowy_id = %1").arg(statuses.value(0).toInt()), 1);
    } catch (const std::exception &e) {
        // Entries added before the failure stay: when the statuses cannot be read, the types are
        // already in their menu.
        context().showError(e);
    }
}

// Gives the type chosen in the filter menu. The "all types" item has no typeId property, and a
// missing property converts to 0, the same as when nothing is checked.
int TPostepowaniaForm::checkedTypeId() const
{
    for (const QAction *item : ExtFilter1Popup->actions())
        if (item->isChecked())
            return item->property("typeId").toInt();
    return 0;
}

void TPostepowaniaForm::showEvent(QShowEvent *event)
{
    // The tree is in place before the first search.
    if (!m_prepared) {
        // Set before the work, so a failed preparation is reported once and not tried again at
        // every show.
        m_prepared = true;
        try {
            // The tick is restored before followTabInTree() turns the tree's selection into a
            // condition. A user with nothing stored starts with subcategories included.
            Tree->setSubcategories(context().userValues().GetUserVar(context().userId(),
                                                                     userValueName(QStringLiteral(
                                                                         "_show_all_subelements")),
                                                                     QStringLiteral("yes"))
                                   == QLatin1String("yes"));
            followTabInTree();
        } catch (const std::exception &e) {
            context().showError(e);
        }
    }
    TFormListingForm::showEvent(event);
}

void TPostepowaniaForm::FirstShow()
{
    bool ok = false;
    // A missing value is an empty string, for which toInt() clears ok, and zero or less is refused
    // too. With nothing stored, a tree minimum below 220 and a splitter 1000 wide, the parts
    // become 220 and 780.
    const int width =
        context().userValues().GetUserVar(context().userId(), userValueName(QStringLiteral("_splitter")), {}).toInt(&ok);
    const int left = ok && width > 0 ? width : std::max(kDesignedTreeWidth, Tree->minimumWidth());
    Splitter->setSizes({left, std::max(1, Splitter->width() - left)});
    TFormListingForm::FirstShow();
    // The focus is moved after the base's first show, so that the tree ends up with it.
    Tree->SelectionTree->setFocus();
}

// Brings the tree in line with the current tab. It is reloaded the first time, while PrevTabIndex
// is negative, and when the user enters or leaves the "all" tab, because the set of allowed
// categories changes just then. Between the first two tabs the loaded tree is kept, though the
// condition is built anew in every case.
void TPostepowaniaForm::followTabInTree()
{
    const int tab = TC->currentIndex();
    const bool allFamily = tab == AllProceedingsTab;
    if (PrevTabIndex < 0 || allFamily != (PrevTabIndex == AllProceedingsTab)) {
        // A participant sees his proceedings whatever their categories.
        Tree->setAllAllowed(!allFamily);
        Tree->load(true);
    }
    PrevTabIndex = tab;
    TreeFilterCondition = documents::DocumentCategoryCondition(Tree->selection());
}

// Before activation only the condition is kept for the first search to use; afterwards each change
// of the tree searches at once.
void TPostepowaniaForm::SelectionTreeChange()
{
    TreeFilterCondition = documents::DocumentCategoryCondition(Tree->selection());
    if (FormActivated)
        SearchButtonClick();
    Tree->SelectionTree->setFocus();
}

void TPostepowaniaForm::RefreshAll()
{
    try {
        // Loading rebuilds the nodes, so the chosen category is remembered by id and selected
        // again. Ids below AllCategoriesNode stand for no node that could be restored.
        const int selected = Tree->selectedId();
        Tree->load(false);
        if (selected >= AllCategoriesNode)
            Tree->selectId(selected);
        // Built again because the reloaded tree may hold other subcategories under the same node.
        // If loading throws, the previous condition stays in force and the list is still
        // refreshed.
        TreeFilterCondition = documents::DocumentCategoryCondition(Tree->selection());
    } catch (const std::exception &e) {
        context().showError(e);
    }
    TFormListingForm::RefreshAll();
}

// Gives the id carried by a start request with the letter 'S', provided CheckSupervisor() accepts
// it, and 0 otherwise. std::abs() makes 7 and -7 the same id, since serveStartRequest() turns a
// positive one negative once it is served.
int TPostepowaniaForm::supervisedId() const
{
    if (!m_request || m_request->letter != QLatin1Char('S') || m_request->recordId == 0)
        return 0;
    return context().session.CheckSupervisor(m_request->recordId) ? std::abs(m_request->recordId) : 0;
}

QString TPostepowaniaForm::GetSearchCondition()
{
    // Must run first: it may reload the tree for the new tab and sets TreeFilterCondition, which
    // is read below. Otherwise the search would combine the new tab with the old tab's categories.
    followTabInTree();
    updateAcceptButton();
    const UserSession &session = context().session;
    ProceedingViewer viewer;
    viewer.userId = context().userId();
    viewer.editNewAsSubstitute = session.CheckPriv(kSubstituteNewRight);
    viewer.seeAll = session.CheckPriv(kSeeAllProceedingsRight);
    viewer.seeTypes = session.CheckPriv(kSeeTypesProceedingsRight);
    // The start request widens nothing on the other tabs, where 0 is passed.
    viewer.supervisedId = TC->currentIndex() == MyActionTab ? supervisedId() : 0;
    QString condition = ProceedingTabCondition(TC->currentIndex(), viewer);
    // The parentheses keep an "or" inside the tree condition from escaping the tab condition,
    // which limits what the user sees.
    if (!TreeFilterCondition.isEmpty())
        condition += QStringLiteral(" and (%1)").arg(TreeFilterCondition);
    return condition;
}

// Reads one number from the row focused in another register. The result is 0 when that register is
// not found, is empty or has no row selected, and also when the field is null.
int TPostepowaniaForm::focusedValueOf(const QString &key, const QString &field) const
{
    fw::TFormListingForm *other = FindRegister ? FindRegister(key) : nullptr;
    if (!other || other->GetRecordsCount() == 0 || other->GetSelectedID() <= 0)
        return 0;
    return field == QLatin1String("id") ? other->GetSelectedID() : other->ViewGetField(field).toInt();
}

bool TPostepowaniaForm::GetFilterQuery(int Tag, QString &Query)
{
    // Filters that do not depend on another register pass 0. The ones that do also pass 0 when
    // nothing is focused there, and leave it to ProceedingExternalFilter() to decide.
    int focused = 0;
    if (Tag == 102)
        focused = focusedValueOf(QStringLiteral("moduly_dokumenty"), QStringLiteral("group_id"));
    else if (Tag == 103)
        focused = focusedValueOf(QStringLiteral("moduly_kontrahenci"), QStringLiteral("id"));
    else if (Tag == 113)
        focused = focusedValueOf(QStringLiteral("moduly_zadania"), QStringLiteral("dokument_id"));
    Query = ProceedingExternalFilter(Tag, context().userId(), focused);
    // An empty query is reported as false, so the caller can tell it from a usable filter.
    return !Query.isEmpty();
}

// One rule for showing the button and for obeying its click, so the two cannot drift apart.
bool TPostepowaniaForm::mayAcceptInBulk() const
{
    return TC->currentIndex() == MyActionTab && context().session.CheckPriv(kBulkRight);
}

void TPostepowaniaForm::updateAcceptButton()
{
    // The tab and the right decide whether the button is there at all, the focused row only
    // whether it can be pressed.
    AcceptSelectedButton->setVisible(mayAcceptInBulk());
    AcceptSelectedButton->setEnabled(GetSelectedID() > 0);
}

void TPostepowaniaForm::FormActivation()
{
    // The base activation goes first, since locate() in serveStartRequest() can find only what the
    // view already lists.
    TFormListingForm::FormActivation();
    updateAcceptButton();
    serveStartRequest();
}

// The start request's proceeding opens once; one that is not listed drops the request.
void TPostepowaniaForm::serveStartRequest()
{
    if (!m_request || m_request->recordId <= 0)
        return;
    const int id = m_request->recordId;
    // The sign is turned before the window opens, because closing that window can activate this
    // one again. The negative id then fails the test at the top, so the request is not served
    // twice, yet the number itself is kept for supervisedId().
    m_request->recordId = -id;
    if (DBView->locate(id))
        EditButtonClick();
    else
        m_request->letter = QLatin1Char('-');
}

// With no row selected the status is empty, which equals neither kRunning nor kNew, so callers
// need no test of their own.
QString TPostepowaniaForm::focusedStatus() const
{
    return GetSelectedID() > 0 ? ViewGetField(QStringLiteral("postepowanie_status")).toString() : QString();
}

fw::TFormClassForm *TPostepowaniaForm::createDocumentWindow(fw::TFormListingForm *owner)
{
    // A register of another class gives nullptr here, and the window then opens with type 0 and
    // without the register lookup.
    auto *proceedings = qobject_cast<TPostepowaniaForm *>(owner);
    documents::DocumentOpening opening;
    opening.asProceeding = true;
    opening.typeId = proceedings ? proceedings->checkedTypeId() : 0;
    auto *window = new documents::TDokumentyNowyForm(owner->frameworkContext(), owner, opening);
    // The lookup happens at each call, so a documents register opened after this window is found
    // as well.
    if (proceedings && proceedings->FindRegister)
        window->FindDocumentRegister = [proceedings] {
            return proceedings->FindRegister(QStringLiteral("moduly_dokumenty"));
        };
    return window;
}

void TPostepowaniaForm::EditButtonClick()
{
    if (focusedStatus() != kRunning) {
        TFormListingForm::EditButtonClick();
        return;
    }
    // A running proceeding goes on in the stage window.
    const auto documentWindow = _form_class;
    // The base opens whatever _form_class creates, so the factory is exchanged for this one call
    // and put back below; new and unstarted proceedings still need the document window. An unset
    // factory is left unset, since filling it would give an edit window to a register that has
    // none.
    if (documentWindow)
        _form_class = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
            return new TPostepowanieEtapyForm(owner->frameworkContext(), owner);
        };
    TFormListingForm::EditButtonClick();
    _form_class = documentWindow;
}

// Refuses in steps before the base deletes: first when deleting is not available here, then for a
// running proceeding, which has to be cancelled instead, and last while any of its files is still
// being sent.
void TPostepowaniaForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (!_form_class || !_delete || !FormEditable() || id <= 0)
        return;
    if (focusedStatus() == kRunning) {
        warning(TranslatePChar(QStringLiteral("Nie możesz usunąć uruchomionego postępowania.")));
        return;
    }
    if (!documents::CheckFilesInTransfer(
            context(), QStringLiteral("pliki"), QStringLiteral("dokument_id = ?"), {id},
            TranslateText(QStringLiteral("Nie możesz usunąć tego postępowania, ponieważ niektóre pliki składowe są "
                                         "aktualnie przesyłane na serwer. Spróbuj później."))))
        return;
    TFormListingForm::DeleteButtonClick();
}

void TPostepowaniaForm::AcceptSelectedButtonClick()
{
    if (!mayAcceptInBulk())
        return;
    if (!PrepareIDS()) {
        warning(TranslatePChar(QStringLiteral("Wybierz przynajmniej jedną pozycję.")));
        return;
    }
    // The ids are copied because processEvents() in the loop lets other handlers run, and one of
    // them could refill IDS meanwhile.
    const QStringList ids = IDS;
    try {
        // The database words the question from the language and the ids joined as "12;15". The
        // default answer is No, so a stray Enter accepts nothing.
        QSqlQuery text = db::execute(context().db, QStringLiteral("select dbo.Ext_GetConfirmationMessage(1, ?, ?)"),
                                     {LanguageCode, ids.join(QLatin1Char(';'))}, db::Access::Read);
        const QString question = text.next() ? text.value(0).toString() : QString();
        if (DialogService::instance().question(question, TranslateText(QStringLiteral("Potwierdź")),
                                               DialogService::Yes | DialogService::No, DialogService::No)
            != DialogService::Yes)
            return;
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    for (const QString &id : ids) {
        // One proceeding's failure leaves the others to go on.
        try {
            // Asked for each proceeding just before its turn, since the state may have changed
            // after the selection. One that is not taken is passed over without a message.
            if (BulkAcceptanceTakes(id.toInt(), context().db))
                TPostepowanieEtapyForm::AcceptInBulk(context(), id.toInt());
        } catch (const std::exception &) {
        }
        // Lets the windows repaint between acceptances, as the loop holds the main thread.
        QApplication::processEvents();
    }
    // Sent once with id 0 for the whole batch, instead of a notice for each proceeding.
    notifyChanged(0, fw::RecordChange::Changed);
    RefreshAll();
}

// A running proceeding can be cancelled by an administrator or by the user in its sys_user field,
// a new one by anyone for whom the form is editable. With no row selected the status is empty and
// both items hide.
void TPostepowaniaForm::UpdateCancelItems()
{
    const QString status = focusedStatus();
    const bool initiator =
        context().isAdmin() || ViewGetField(QStringLiteral("sys_user")).toInt() == context().userId();
    CancelProceedingItem->setVisible(FormEditable() && status == kRunning && initiator);
    CancelNewProceedingItem->setVisible(FormEditable() && status == kNew);
}

void TPostepowaniaForm::GridPopupPopup()
{
    UpdateCancelItems();
    // Cleared before the tests, so an early return does not leave the previous row's files in the
    // menu.
    m_fileItems->clear();
    const int id = GetSelectedID();
    if (id <= 0 || !IsRecord() || focusedStatus() != kRunning
        || !context().session.CheckPriv(QStringLiteral("postepowanie_pliki_dokumentu")))
        return;
    try {
        m_fileItems->add(ReadStagePopupFiles(context().db, id));
    } catch (const std::exception &) {
        // the files are only offered
    }
}

// Reads the document's extra data from the database at each call, for the row selected at that
// moment. Without a selected row the text is empty.
QString TPostepowaniaForm::GetRecordFieldText(const QString &name) const
{
    const int id = GetSelectedID();
    if (id <= 0)
        return QString();
    return documents::DocumentExtText(documents::ReadDocumentExt(context().db, id), name);
}

void TPostepowaniaForm::PrintSummaryItemClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || !IsRecord() || GetRecordsCount() == 0)
        return;
    documents::SummarySource source = m_summaryPrinting.source(context());
    // The proceeding as this register lists it, the stages whatever the reader's rights.
    source.listingSql = LocalQuery.selectFrom();
    // The function goes by the row selected when it is called, not by the id taken above, so the
    // selection has to stay put while the summary is being made.
    source.recordFieldText = [this](const QString &name) { return GetRecordFieldText(name); };
    documents::PreviewDocumentSummary(context(), source, id, documents::SummaryUse::ProceedingPrintout);
}

void TPostepowaniaForm::CancelProceedingItemClick()
{
    cancel(true);
}

void TPostepowaniaForm::CancelNewProceedingItemClick()
{
    cancel(false);
}

// Common path of both cancel items; `running` picks the item, the checks and the wording. The
// items' visibility is worked out afresh and then serves as the permission test, so the rules stay
// in UpdateCancelItems() alone.
void TPostepowaniaForm::cancel(bool running)
{
    const int id = GetSelectedID();
    UpdateCancelItems();
    if (id <= 0 || !(running ? CancelProceedingItem : CancelNewProceedingItem)->isVisible())
        return;
    const QSqlDatabase &db = context().db;
    try {
        // A value of 1 or more is the user holding the document open: 7 means that user 7 is
        // editing it, and the cancelling stops with a notice. A null counts as free.
        QSqlQuery lock = db::execute(db, QStringLiteral("select coalesce(sys_edit_user, 0) from dokumenty where id = ?"),
                                     {id}, db::Access::Read);
        if (lock.next() && lock.value(0).toInt() >= 1) {
            warnLocked(lock.value(0).toInt());
            return;
        }
        if (running) {
            // The current stage is the one with the highest ordering, and among equals the highest
            // id: of ids 8 and 9 both at ordering 3, it is 9. A proceeding without stages gives 0.
            QSqlQuery stage = db::execute(db,
                                          QStringLiteral("select id from postepowania_etapy where dokument_id = ? "
                                                         "order by ordering desc, id desc limit 1"),
                                          {id}, db::Access::Read);
            const int current = stage.next() ? stage.value(0).toInt() : 0;
            if (!documents::CheckFilesInTransfer(context(), QStringLiteral("postepowania_etapy_pliki"),
                                                 QStringLiteral("postepowanie_etap_id = ? and sys_deleted = 'no'"),
                                                 {current}))
                return;
        }
        // The question comes after the lock and file checks, so the user is not asked to confirm
        // something that would then be refused.
        const QString question = TranslateText(QStringLiteral("Czy na pewno chcesz anulować postępowanie nr"))
                                 + QStringLiteral(" \"%1\"?").arg(ViewGetField(QStringLiteral("numer")).toString());
        if (DialogService::instance().question(question, TranslateText(QStringLiteral("Potwierdź")),
                                               DialogService::Yes | DialogService::No, DialogService::No)
            != DialogService::Yes)
            return;
        RegisterCancel request;
        request.documentId = id;
        request.userId = context().userId();
        request.running = running;
        request.comment = TranslateText(running ? QStringLiteral("Anulowanie postępowania")
                                                : QStringLiteral("Anulowanie nieuruchomionego postępowania"));
        request.noticeNumber = TranslateText(QStringLiteral("Postępowanie nr "));
        request.noticeConcerning = TranslateText(QStringLiteral("dotyczące dokumentu"));
        request.noticeCancelled = TranslateText(QStringLiteral("zostało anulowane"));
        // The answer is the reason for refusal, and an empty one means success. Other windows are
        // told only in that case.
        const QString refusal = StageActions(db).cancelFromRegister(request);
        if (refusal.isEmpty())
            notifyChanged(id, fw::RecordChange::Changed);
        else
            warning(refusal);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Runs after a refusal or an error as well, since the row may be out of date then. The early
    // returns above leave the list as it is.
    SearchButtonClick();
}

void TPostepowaniaForm::styleCell(fw::RegisterCell &cell) const
{
    // The common document style comes first, so that the column rules below can override it.
    documents::StyleDocumentRow(cell);
    // A selected row keeps black text: the colours would not read on the selection.
    cell.option.palette.setColor(QPalette::HighlightedText, Qt::black);
    const QString &field = cell.field();
    if (field == QLatin1String("nazwa")) {
        // Priority 0 or null leaves the text colour alone, 1 makes the name red, 2 and more red
        // and bold. The bold flag is set both ways, so a bold font from the common style does not
        // stay on a lower priority.
        const int priority = cell.value("postepowanie_priorytet").toInt();
        if (priority >= 1)
            cell.setTextColour(Qt::red);
        cell.option.font.setBold(priority >= 2);
    } else if (field == QLatin1String("numer")) {
        cell.setTextColour(QColor(documents::kDocumentNumberColour));
    } else if (field == QLatin1String("uzytkownik_str")) {
        if (cell.yes("czy_zastepstwo"))
            cell.setTextColour(Qt::red);
    } else if (field == QLatin1String("ikona")) {
        // The cell's text is the key of the icon, so it is read before the cell is turned into an
        // icon without text.
        cell.setIconOnly(themeIcon(rowIcon(cell.option.text)));
    }
}

} // namespace arvena::proceedings
