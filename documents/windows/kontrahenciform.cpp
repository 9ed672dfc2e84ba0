/*
 * Lists contractors in a register narrowed by a category tree, by tabs for the first letters of
 * names and by filters. The constructor lays down the query, the columns and the widgets;
 * FirstShow then builds the tree and restores the user's settings. A change in the tree or its
 * tick goes through BuildTreeFilterCondition into TreeFilterCondition, and GetSearchCondition
 * joins that text with the current letter tab. PrevKategorie and PrevTabNames hold the last state
 * read, so an unchanged tree or row of tabs is left alone.
 */
#include "documents/windows/kontrahenciform.h"

#include "documents/core/contractorrules.h"
#include "framework/datasets/dockedregisters.h"
#include "framework/tree/treefunctions.h"
#include "framework/tree/treemodel.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/uservalues.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

namespace arvena::documents {

namespace {
// The root is no row of kategorie_firm but a node added by BuildCategoryTree, so its id has to
// differ from stored ids and from the -2 that selectedCategory returns for no node.
const int kRootId = -1;
const int kCategoryIcon = 3;

// The number column in its own colour, every other one black.
class ContractorCellDelegate : public QStyledItemDelegate {
public:
    explicit ContractorCellDelegate(fw::RegisterView *view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call comes first because it fills the option from the model and could overwrite
        // a colour set earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = index.column() == m_view->columnOf(QStringLiteral("DBViewnumer"))
                                 ? QColor(0x00, 0x66, 0xCC)
                                 : QColor(Qt::black);
        option->palette.setColor(QPalette::Text, color);
    }

private:
    fw::RegisterView *m_view;
};

// The tree draws its selection without a highlight.
class CategoryNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The state bits are read for the bold font before they are cleared; in the other order
        // the selected node would look like its neighbours.
        if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus))
            option->font.setBold(true);
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
};

// Builds a condition on the outer query's K: some undeleted file of the contractor has the column
// filled and passing the comparison. Being an exists, it adds no rows to the list, however many
// files match.
QString fileCondition(const QString &column, const QString &comparison)
{
    return QStringLiteral("exists (select 1 from kontrahenci_pliki KP where KP.kontrahent_id = K.id and "
                          "KP.sys_deleted = 'no' and KP.%1 is not null and KP.%1 %2)")
        .arg(column, comparison);
}

// The %USER% marker stays in the text until GetFilterQuery puts the user's id there. The extra
// part is glued straight behind it, so a non-empty one has to start with " and ".
QString taskCondition(const QString &extra)
{
    return QStringLiteral("exists (select 1 from zadania Z where Z.kontrahent_id = K.id and Z.sys_deleted = 'no' "
                          "and Z.wykonane = 'no' and Z.sys_user = %1%2)")
        .arg(QStringLiteral("%USER%"), extra);
}
} // namespace

bool confirmRemovingSelected()
{
    return DialogService::instance().question(
               TranslateText(QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?")),
               TranslateText(QStringLiteral("Potwierdź usunięcie")), DialogService::Yes | DialogService::No,
               DialogService::No)
           == DialogService::Yes;
}

TKontrahenciForm::TKontrahenciForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("KontrahenciForm"));
    setWindowTitle(QStringLiteral("Kontrahenci"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' end) "
                                         "as record_user, K.id, row_number() over (order by K.nazwa) as lp, K.nazwa, "
                                         "K.numer, K.odbiorca, K.dostawca, K.nip,"));
    LocalQuery.setLine(1, QStringLiteral("K.regon, K.urzedowy_nr_ewid, K.pesel, K.telefon, K.telefon2, K.ulica, "
                                         "K.kod, K.miasto, K.email, K.www"));
    // A left join keeps contractors that belong to no category; an inner join would drop them from
    // the list altogether.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1,
                       QStringLiteral("left join kontrahenci_kategorie KK on KK.kontrahent_id = K.id"));
    // A contractor in several categories is listed once.
    LocalQuery.setGroupBy(QStringLiteral("K.id, SU.imie_nazwisko"));
    using fw::FieldTag::Searched;
    declareFields({{"lp", "L.p.", 0, FieldKind::Integer},
                   {"nazwa", "Nazwa", Searched, FieldKind::Text, 100, "K.nazwa", true},
                   {"numer", "Numer", Searched, FieldKind::Text, 30, "K.numer"},
                   {"odbiorca", "Odbiorca", fw::FieldTag::Tick, FieldKind::Text, 3, "K.odbiorca"},
                   {"dostawca", "Dostawca", fw::FieldTag::Tick, FieldKind::Text, 3, "K.dostawca"},
                   {"nip", "NIP", Searched, FieldKind::Text, 15, "K.nip"},
                   {"regon", "REGON", Searched, FieldKind::Text, 15, "K.regon"},
                   {"urzedowy_nr_ewid", "KRS / EDG", Searched, FieldKind::Text, 20, "K.urzedowy_nr_ewid"},
                   {"pesel", "PESEL", Searched, FieldKind::Text, 15, "K.pesel"},
                   {"telefon", "Telefon", Searched, FieldKind::Text, 30, "K.telefon"},
                   {"telefon2", "Telefon 2", Searched, FieldKind::Text, 30, "K.telefon2"},
                   {"ulica", "Ulica", Searched, FieldKind::Text, 70, "K.ulica"},
                   {"kod", "Kod pocztowy", Searched, FieldKind::Text, 15, "K.kod"},
                   {"miasto", "Miasto", Searched, FieldKind::Text, 40, "K.miasto"},
                   {"email", "E-mail", Searched, FieldKind::Text, 100, "K.email"},
                   {"www", "WWW", Searched, FieldKind::Text, 100, "K.www"}});
    declareColumns({{"DBViewLp", "lp", "L.p.", 123, false, 50},
                    {"nazwa", 0, true, 260},
                    {"numer", 0, true, 110},
                    {"odbiorca", 10, true, 70},
                    {"dostawca", 10, true, 70},
                    {"nip", 0, true, 110},
                    {"regon", 0, false},
                    {"urzedowy_nr_ewid", 0, false},
                    {"pesel", 0, false},
                    {"telefon", 0, true, 110},
                    {"telefon2", 0, false},
                    {"ulica", 0, false},
                    {"kod", 0, false},
                    {"miasto", 0, true, 140},
                    {"email", 0, false},
                    {"www", 0, false}});
    setDefaultOrder({QStringLiteral("nazwa")});
    followTables({QStringLiteral("kontrahenci_kategorie"), QStringLiteral("kategorie_firm")});
    DBView->setItemDelegate(new ContractorCellDelegate(DBView));
    buildLeftPanel();
    buildFilters();
    translateForm(QStringLiteral("Kontrahenci"));
}

// Stores the panel width and the tick for FirstShow to read back at the next opening. Without a
// grid view name the keys would be bare suffixes, so nothing is stored. An exception leaving a
// destructor would end the program, hence the catch.
TKontrahenciForm::~TKontrahenciForm()
{
    if (_grid_view_name.isEmpty())
        return;
    try {
        const UserValues values = context().userValues();
        values.SetUserVar(context().userId(), userValueName(QStringLiteral("_splitter")),
                          QString::number(LeftPanel->width()));
        values.SetUserVar(context().userId(), userValueName(QStringLiteral("_show_all_subelements")),
                          SumTreeCategories->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    } catch (const std::exception &) {
        // Values that cannot be stored are not worth an error at closing.
    }
}

QString TKontrahenciForm::userValueName(const QString &suffix) const
{
    return _grid_view_name + suffix;
}

void TKontrahenciForm::buildLeftPanel()
{
    LeftPanel = new QWidget(this);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto *left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(4, 4, 0, 4);
    SumTreeCategories = new QCheckBox(QStringLiteral("Pokazuj kontrahentów także z podkategorii"), LeftPanel);
    SumTreeCategories->setObjectName(QStringLiteral("SumTreeCategories"));
    SumTreeCategories->setChecked(true);
    left->addWidget(SumTreeCategories);
    SelectionTree = new QTreeView(LeftPanel);
    SelectionTree->setObjectName(QStringLiteral("SelectionTree"));
    SelectionTreeModel = new fw::TreeModel({QStringLiteral("Kategoria")}, this);
    SelectionTreeModel->setDragEnabled(false);
    SelectionTree->setModel(SelectionTreeModel);
    SelectionTree->setItemDelegate(new CategoryNodeDelegate(SelectionTree));
    SelectionTree->setHeaderHidden(true);
    SelectionTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SelectionTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *expand = new QAction(TranslateText(QStringLiteral("Rozwiń wszystko")), SelectionTree);
    auto *collapse = new QAction(TranslateText(QStringLiteral("Zwiń wszystko")), SelectionTree);
    SelectionTree->addActions({expand, collapse});
    left->addWidget(SelectionTree, 1);
    // The tick's caption is never clipped.
    LeftPanel->setMinimumWidth(SumTreeCategories->sizeHint().width() + 8);

    QSplitter *splitter = placeLeftPanel(LeftPanel);
    splitter->setSizes({LeftPanel->minimumWidth(), 800});

    // The clicked signal answers the user's clicks and not setChecked, so setting the tick from
    // code starts no search. The tree's currentChanged is connected later, in BuildCategoryTree.
    connect(SumTreeCategories, &QCheckBox::clicked, this, &TKontrahenciForm::SumTreeCategoriesClick);
    connect(expand, &QAction::triggered, this, &TKontrahenciForm::ExpandAllItemClick);
    connect(collapse, &QAction::triggered, this, &TKontrahenciForm::CollapseAllItemClick);
}

void TKontrahenciForm::buildFilters()
{
    addFilterItem(FiltrPopup, QStringLiteral("Wszyscy kontrahenci"), QString(), 1, 0, true);
    addFilterItem(FiltrPopup, QStringLiteral("Dostawcy"), QStringLiteral("K.dostawca = 'yes'"), 1);
    addFilterItem(FiltrPopup, QStringLiteral("Odbiorcy"), QStringLiteral("K.odbiorca = 'yes'"), 1);
    // One condition serves two filters, plain and negated, so the pair splits the contractors
    // without overlap. A contractor with no files, or with files that lack the date, makes exists
    // false and lands under the "not" filter.
    const QString signal = fileCondition(QStringLiteral("data_sygnalizacji"), QStringLiteral("<= localtimestamp"));
    const QString expiry = fileCondition(QStringLiteral("data_waznosci"), QStringLiteral("< localtimestamp"));
    addFilterItem(FiltrPopup, QStringLiteral("Dokumenty nie wymagające działania"), QStringLiteral("not ") + signal, 2);
    addFilterItem(FiltrPopup, QStringLiteral("Dokumenty wymagające działania"), signal, 2);
    addFilterItem(FiltrPopup, QStringLiteral("Dokumenty nieprzeterminowane"), QStringLiteral("not ") + expiry, 3);
    addFilterItem(FiltrPopup, QStringLiteral("Dokumenty przeterminowane"), expiry, 3);
    // These filters carry a tag instead of a condition; the numbers have to match the cases in
    // GetFilterQuery.
    addExternalFilter(QStringLiteral("Kontrahenci posiadający zadania"), 110);
    addExternalFilter(QStringLiteral("Kontrahenci posiadający zadania, które wymagają działania"), 111);
    addExternalFilter(QStringLiteral("Kontrahenci posiadający zadania przeterminowane"), 112);
    addExternalFilter(QStringLiteral("Kontrahent powiązany z zaznaczonym zadaniem"), 113);
    prepareFilterButtons();
}

// Turns a tag from buildFilters into a condition on K. False means there is nothing to filter by,
// and Query stays as it came: the tag is unknown, no task is current, or the current task has no
// contractor.
bool TKontrahenciForm::GetFilterQuery(int Tag, QString &Query)
{
    QString condition;
    switch (Tag) {
    case 110:
        condition = taskCondition(QString());
        break;
    case 111:
        condition = taskCondition(QStringLiteral(" and Z.data_sygnalizacji < localtimestamp"));
        break;
    case 112:
        // The extra day lets the due day itself pass: a task due on 10 March at 00:00 is overdue
        // only after 11 March 00:00.
        condition = taskCondition(QStringLiteral(" and Z.termin_wykonania + interval '1 day' < localtimestamp"));
        break;
    case 113: {
        const std::optional<int> task = fw::DockedRegisterCurrentId(context(), QStringLiteral("moduly_zadania"));
        if (!task || *task <= 0)
            return false;
        QSqlQuery q = db::execute(context().db, QStringLiteral("select kontrahent_id from zadania where id = ?"),
                                  {*task}, db::Access::Read);
        if (!q.next() || q.value(0).isNull())
            return false;
        Query = QStringLiteral("K.id = ") + QString::number(q.value(0).toInt());
        return true;
    }
    default:
        return false;
    }
    Query = condition.replace(QStringLiteral("%USER%"), QString::number(context().userId()));
    return true;
}

// Restores the window before the base class takes over. The tree is built while the tick still has
// its starting state; the stored tick is set next, and BuildTreeFilterCondition brings the root's
// caption in line. With "no" stored, "Wszystkie kategorie" becomes "Nieprzypisane" there.
// Condition and tabs come before the base call because GetSearchCondition reads both.
void TKontrahenciForm::FirstShow()
{
    BuildCategoryTree(true);
    const UserValues values = context().userValues();
    bool ok = false;
    const int width = values.GetUserVar(context().userId(), userValueName(QStringLiteral("_splitter")), {}).toInt(&ok);
    // A width of 250 in a splitter of 1000 gives 250 and 750; a width larger than the splitter
    // leaves the list 1 rather than a negative size.
    if (ok && width > 0)
        if (auto *splitter = findChild<QSplitter *>(QStringLiteral("Splitter")))
            splitter->setSizes({width, std::max(1, splitter->width() - width)});
    {
        const QSignalBlocker quiet(SumTreeCategories);
        SumTreeCategories->setChecked(values.GetUserVar(context().userId(),
                                                        userValueName(QStringLiteral("_show_all_subelements")),
                                                        QStringLiteral("yes"))
                                      == QLatin1String("yes"));
    }
    BuildTreeFilterCondition();
    RefreshTC(QString());
    TFormListingForm::FirstShow();
    SelectionTree->setFocus();
}

// Reads the categories and puts them in the tree under the added root. If they equal the last
// reading it returns early and the rows stay. Unless ASelectRoot is set, restoring the selection
// is left to the caller.
void TKontrahenciForm::BuildCategoryTree(bool ASelectRoot)
{
    QVector<fw::TreeRow> rows;
    QStringList lines;
    QSqlQuery q = db::execute(
        context().db,
        QStringLiteral(
            "select id, coalesce(parent_id, 0), dbo.UnQuotText(nazwa), "
            "coalesce(ordering, 0) from kategorie_firm where sys_deleted = 'no' and coalesce(parent_id, 0) <> -1 "
            "order by parent_id, ordering"),
        {}, db::Access::Read);
    // The ids are gathered in full before parents are checked, because a child can come ahead of
    // its parent in this order.
    QSet<int> ids;
    while (q.next()) {
        fw::TreeRow row;
        row.id = q.value(0).toInt();
        row.parentId = q.value(1).toInt();
        row.ordering = q.value(3).toInt();
        row.values = {q.value(2)};
        row.imageIndex = kCategoryIcon;
        rows.append(row);
        ids.insert(row.id);
        lines << QStringLiteral("%1;%2;%3").arg(row.id).arg(row.parentId).arg(q.value(2).toString());
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (text == PrevKategorie && SelectionTreeModel->rowCount() > 0)
        return;
    PrevKategorie = text;
    // A category whose parent is gone sits right under the root.
    for (fw::TreeRow &row : rows)
        if (!ids.contains(row.parentId) || row.parentId == row.id)
            row.parentId = kRootId;
    fw::TreeRow root;
    root.id = kRootId;
    root.parentId = 0;
    root.values = {SumTreeCategories->isChecked() ? TranslateText(QStringLiteral("Wszystkie kategorie"))
                                                  : TranslateText(QStringLiteral("Nieprzypisane"))};
    root.imageIndex = kCategoryIcon;
    // The root has to stay row 0: BuildTreeFilterCondition renames rows[0] without looking at its
    // id.
    rows.prepend(root);
    // Replacing the rows and moving the current node could emit currentChanged and start a search
    // in the middle of the rebuild.
    const QSignalBlocker quiet(SelectionTree->selectionModel());
    SelectionTreeModel->setRows(rows);
    SelectionTree->expand(FindRootCategoryNode());
    if (ASelectRoot) {
        SelectionTree->setCurrentIndex(FindRootCategoryNode());
        SelectionTree->scrollTo(FindRootCategoryNode());
    }
    // This line is reached again at later rebuilds; UniqueConnection keeps a single link, as a
    // second one would search twice for one click.
    connect(SelectionTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TKontrahenciForm::SelectionTreeChange, Qt::UniqueConnection);
}

QModelIndex TKontrahenciForm::FindRootCategoryNode() const
{
    return SelectionTreeModel->indexOfId(kRootId);
}

int TKontrahenciForm::selectedCategory() const
{
    const QModelIndex current = SelectionTree->currentIndex();
    return current.isValid() ? SelectionTreeModel->idOf(current) : -2;
}

// An id that is not in the tree leaves the current node as it was. The move is signalled, so a
// caller that wants no search blocks the selection model first.
void TKontrahenciForm::selectCategory(int id)
{
    const QModelIndex node = SelectionTreeModel->indexOfId(id);
    if (node.isValid())
        SelectionTree->setCurrentIndex(node);
}

// Renames the root if its caption no longer fits the tick, then writes TreeFilterCondition for the
// current node. It starts no search; that is up to the callers. With no current node the condition
// is empty and categories do not limit the list.
void TKontrahenciForm::BuildTreeFilterCondition()
{
    const QModelIndex root = FindRootCategoryNode();
    const bool sum = SumTreeCategories->isChecked();
    if (root.isValid()) {
        fw::TreeRow rootRow = SelectionTreeModel->rows().value(0);
        const QString caption =
            TranslateText(sum ? QStringLiteral("Wszystkie kategorie") : QStringLiteral("Nieprzypisane"));
        if (SelectionTreeModel->data(root).toString() != caption) {
            // Only the root's caption changes: the rows stay, and so does the selection.
            const int selected = selectedCategory();
            QVector<fw::TreeRow> rows = SelectionTreeModel->rows();
            rows[0].values = {caption};
            const QSignalBlocker quiet(SelectionTree->selectionModel());
            SelectionTreeModel->setRows(rows);
            SelectionTree->expand(FindRootCategoryNode());
            selectCategory(selected);
        }
    }
    const QModelIndex node = SelectionTree->currentIndex();
    if (!node.isValid()) {
        TreeFilterCondition.clear();
        return;
    }
    const int id = SelectionTreeModel->idOf(node);
    // A closing comma would break the SQL list, so "4,7,9," becomes "4,7,9"; a list without one
    // stays whole.
    QString subtree = fw::GetNodeIds(node);
    subtree.chop(subtree.endsWith(QLatin1Char(',')) ? 1 : 0);
    TreeFilterCondition = contractorCategoryCondition(sum, id, id > 0, subtree);
}

// Until the form is active just the condition is updated, without a search. The focus returns to
// the tree so that the arrow keys keep moving through the categories.
void TKontrahenciForm::SelectionTreeChange()
{
    BuildTreeFilterCondition();
    if (FormActivated)
        SearchButtonClick();
    SelectionTree->setFocus();
}

void TKontrahenciForm::SumTreeCategoriesClick()
{
    SelectionTreeChange();
}

void TKontrahenciForm::ExpandAllItemClick()
{
    SelectionTree->expandAll();
}

void TKontrahenciForm::CollapseAllItemClick()
{
    SelectionTree->collapseAll();
    SelectionTree->expand(FindRootCategoryNode());
    SearchButtonClick();
}

// Reads the first letters in use, rebuilds the tabs if they differ and returns the tab of
// CurrName. Tab 0 holds everyone, so a letter's tab is its place in the list plus one: with A, K
// and M, "K" is at 1 and gives 2. An empty or unknown letter gives 0.
int TKontrahenciForm::RefreshTC(const QString &CurrName)
{
    QStringList letters;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select distinct %1 as letter from kontrahenci where sys_deleted = 'no' "
                                             "order by letter")
                                  .arg(contractorNameLetterSql(QStringLiteral("nazwa"))),
                              {}, db::Access::Read);
    while (q.next())
        if (!q.value(0).toString().isEmpty())
            letters << q.value(0).toString();
    const QString text = letters.join(QLatin1Char(';'));
    // Without m_tabsBuilt an empty table would yield a text equal to the starting PrevTabNames,
    // and the tab for everyone would be missing.
    if (!m_tabsBuilt || text != PrevTabNames) {
        m_tabsBuilt = true;
        PrevTabNames = text;
        const QString current = TC->currentIndex() > 0 ? TC->tabText(TC->currentIndex()) : QString();
        // Removing and adding tabs moves the current one, and TCBusy is up meanwhile. The letter
        // open before is then found by its caption; if it has gone, indexOf gives -1 and tab 0 is
        // chosen.
        TCBusy = true;
        while (TC->count() > 0)
            TC->removeTab(0);
        TC->addTab(TranslateText(QStringLiteral("Wszyscy kontrahenci")));
        for (const QString &letter : letters)
            TC->addTab(letter);
        TC->setCurrentIndex(std::max(0, int(letters.indexOf(current)) + 1));
        TCBusy = false;
    }
    const int index = CurrName.isEmpty() ? -1 : int(letters.indexOf(CurrName));
    return index + 1;
}

// Returns a tail for the where clause that starts with " and ", or an empty text when neither
// letter nor category limits the list. The letter comes from the same SQL function as in
// RefreshTC, so a tab and its rows agree. Brackets keep an "or" in the tree condition from
// reaching past the other conditions.
QString TKontrahenciForm::GetSearchCondition()
{
    QString condition;
    if (TC->isVisibleTo(this) && TC->currentIndex() > 0)
        condition +=
            QStringLiteral(" and %1 = %2")
                .arg(contractorNameLetterSql(QStringLiteral("K.nazwa")),
                     QStringLiteral("'")
                         + QString(TC->tabText(TC->currentIndex())).replace(QLatin1Char('\''), QStringLiteral("''"))
                         + QStringLiteral("'"));
    if (!TreeFilterCondition.isEmpty())
        condition += QStringLiteral(" and (") + TreeFilterCondition + QStringLiteral(")");
    return condition;
}

// Rereads the categories and finds the user's node again by id, or takes the root if that category
// has gone. The selection model is silent meanwhile, so that reselecting starts no search of its
// own. The inner blocker in BuildCategoryTree restores the blocked state it found, so the silence
// lasts for the whole block.
void TKontrahenciForm::RefreshAll()
{
    const int selected = selectedCategory();
    {
        const QSignalBlocker quiet(SelectionTree->selectionModel());
        BuildCategoryTree(false);
        if (selected >= -1)
            selectCategory(selected);
        if (!SelectionTree->currentIndex().isValid())
            SelectionTree->setCurrentIndex(FindRootCategoryNode());
    }
    BuildTreeFilterCondition();
    SelectionTree->scrollTo(SelectionTree->currentIndex());
    TFormListingForm::RefreshAll();
}

// A negative AInfo brings the tabs in line with the name in Form, which must not be null then. If
// a letter's tab is open, the register follows the name: on tab A, a contractor now called Kowal
// opens tab K. For other values a filled list answers whether AInfo is above 0; an empty one is
// searched again here and gives false.
bool TKontrahenciForm::RefreshSQL(fw::TFormClassForm *Form, int AInfo)
{
    if (AInfo < 0) {
        const QString letter = contractorNameLetter(Form->fieldValue(QStringLiteral("nazwa")).toString());
        if (TC->currentIndex() <= 0) {
            RefreshTC(QString());
        } else {
            const int index = RefreshTC(letter);
            if (index > 0 && index != TC->currentIndex())
                TC->setCurrentIndex(index); // searches again
        }
        return true;
    }
    if (GetRecordsCount() > 0)
        return AInfo > 0;
    RefreshTC(QString());
    SearchButtonClick();
    return false;
}

// Stops before the base class deletes anything while files of the selected contractor are still on
// their way to the server.
void TKontrahenciForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (id > 0 && contractorFilesInTransfer(context().db, id)) {
        warning(TranslateText(QStringLiteral("Nie możesz usunąć tego kontrahenta, ponieważ niektóre pliki składowe "
                                             "są aktualnie przesyłane na serwer. Spróbuj później.")));
        return;
    }
    TFormListingForm::DeleteButtonClick();
}

} // namespace arvena::documents
