/*
 * Shows the document register: a category tree on the left, tabs of document types above the list,
 * and an optional file preview on the right. The tree, the current tab and the filter items
 * together make the search condition, while the visibility condition fixed at construction limits
 * what the user sees. Column layouts are kept per type tab, so a tab change saves the old layout
 * before the new one is shown. Row changes reach the preview through a one-second timer and the
 * currentDocumentChanged signal. Most handlers wait for FormActivated, because tabs and tree are
 * filled before the first search.
 */
#include "documents/windows/dokumentyform.h"

#include "documents/core/periodfilters.h"
#include "documents/windows/categoryselectiontree.h"
#include "documents/windows/documentcells.h"
#include "documents/windows/documentpreview.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "documents/windows/plikidokumentuform.h"
#include "framework/core/querytemplate.h"
#include "framework/datasets/dockedregisters.h"
#include "framework/widgets/registercell.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/datachanges.h"
#include "shell/core/services/usersession.h"
#include "shell/core/services/uservalues.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

namespace arvena::documents {

namespace {
const QString kModule = QStringLiteral("moduly_dokumenty");
const QString kFilesRight = QStringLiteral("okno_dokumentu_pliki");
const QColor kAnnexNumberColour(0xCE, 0x00, 0x00);
constexpr int kPreviewMinimum = 410;

// The extra text lands inside the subselect, so it tests the same task as the fixed part: open,
// not deleted and belonging to the user. It must start with " and". The %USER% mark stays in the
// text until GetFilterQuery replaces it.
QString taskCondition(const QString &extra)
{
    return QStringLiteral("K.id in (select ZA.dokument_id from zadania ZA where ZA.sys_deleted = 'no' and "
                          "ZA.wykonane = 'no' and ZA.sys_user = %USER%")
           + extra + QLatin1Char(')');
}
} // namespace

// One set for the whole run, made at the first call. It is returned by reference, so what a caller
// changes here is seen by later callers.
DocumentRegisterHooks &installedDocumentRegisterHooks()
{
    static DocumentRegisterHooks hooks;
    return hooks;
}

// The viewer comes first, because declareQuery puts it into the fixed condition and declareFilters
// uses it to show or hide the filter for running proceedings. The tab signal is connected after
// the panels are built, and the hook for proceeding commands runs when the menus and items already
// exist.
TDokumentyForm::TDokumentyForm(fw::FrameworkContext &ctx, QWidget *owner, const DocumentRegisterHooks &hooks)
    : fw::TFormListingForm(ctx, owner), m_hooks(hooks)
{
    setObjectName(QStringLiteral("DokumentyForm"));
    setWindowTitle(TranslateText(QStringLiteral("Dokumenty")));
    const UserSession &session = ctx.session;
    const bool running = session.CheckPriv(QStringLiteral("postepowanie_podglad_wszystkich_postepowan"))
                         || session.CheckPriv(QStringLiteral("postepowanie_podglad_postepowan_widzianych_typow"));
    try {
        m_viewer = ReadDocumentViewer(ctx.db, ctx.userId(), running,
                                      session.CheckPriv(QStringLiteral("show_proceedings_from_the_same_group")));
    } catch (const std::exception &e) {
        // Without the positions the user sees what he takes part in himself.
        m_viewer.userId = ctx.userId();
        m_viewer.runningListed = running;
        ctx.showError(e);
    }
    declareQuery();
    declareFilters();
    buildPanels();
    followTables({QStringLiteral("typy_dokumentow"), QStringLiteral("kategorie_dokumentow"),
                  QStringLiteral("dokumenty_kategorie")});
    fw::SetCellStyle(*DBView, [this](fw::RegisterCell &cell) { styleCell(cell); });
    // The caption depends on which grouping is on. By linked documents, an empty key or "0" is the
    // group of unlinked documents and any other key gets one general caption. Otherwise the key is
    // the registration number itself, so a key of "12/A" is shown as "12/A" and a blank one as
    // documents without a number.
    LocalDS->setGroupCaption([this](const QString &key) {
        if (GroupLinkedItem->isChecked())
            return TranslateText(key.isEmpty() || key == QLatin1String("0") ? QStringLiteral("Dokumenty niepowiązane")
                                                                            : QStringLiteral("Grupa powiązanych "
                                                                                             "dokumentów"));
        return key.trimmed().isEmpty() ? TranslateText(QStringLiteral("Dokumenty bez numeru")) : key;
    });
    auto *preview = new QTimer(this);
    preview->setObjectName(QStringLiteral("PreviewTimer"));
    // Each start() begins the second anew, so moving quickly through twenty rows ends in one call
    // for the last of them. The model's reset starts it too, since new search results can put
    // another document under the focus.
    preview->setSingleShot(true);
    preview->setInterval(1000);
    connect(preview, &QTimer::timeout, this, &TDokumentyForm::focusedRowChanged);
    connect(DBView->selectionModel(), &QItemSelectionModel::currentChanged, preview, qOverload<>(&QTimer::start));
    connect(LocalDS, &QAbstractItemModel::modelReset, preview, qOverload<>(&QTimer::start));
    connect(TC, &QTabBar::currentChanged, this, &TDokumentyForm::tabChanged);
    if (m_hooks.addProceedingCommands)
        m_hooks.addProceedingCommands(this);
    translateForm(QStringLiteral("Dokumenty"));
}

TDokumentyForm::~TDokumentyForm()
{
    if (_grid_view_name.isEmpty())
        return;
    // The tab's layout under the tab's name; the base would store it as the first tab's.
    SaveViewLayout();
    // Cleared only after the save above, which returns at once when the form is not activated.
    // From here on a further SaveViewLayout does nothing.
    FormActivated = false;
    try {
        const UserValues values = context().userValues();
        const int user = context().userId();
        values.SetUserVar(user, userValueName(QStringLiteral("_splitter")), QString::number(Tree->width()));
        values.SetUserVar(user, userValueName(QStringLiteral("_show_all_subelements")),
                          Tree->subcategories() ? QStringLiteral("yes") : QStringLiteral("no"));
        values.SetUserVar(user, userValueName(QStringLiteral("_show_files_in_popup")),
                          ShowFilesItem->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
        // A closed preview is stored as 0. FirstActivation only asks whether the number is above 0
        // and then opens the panel at kPreviewMinimum, so a stored 600 reopens it but not at 600.
        values.SetUserVar(user, userValueName(QStringLiteral("_preview_panel_size")),
                          QString::number(PreviewItem->isChecked() ? PreviewPanel->width() : 0));
    } catch (const std::exception &) {
        // Values that cannot be stored are not worth an error at closing.
    }
}

void TDokumentyForm::declareQuery()
{
    const QStringList columns = DocumentListingColumns();
    for (int line = 0; line < columns.size(); ++line)
        LocalQuery.setLine(line, columns[line]);
    const QStringList joins = DocumentListingJoins();
    for (int line = 0; line < joins.size(); ++line)
        LocalQuery.setLine(fw::QueryTemplate::JoinLine + line, joins[line]);
    // Built once from the viewer read in the constructor. Rights or positions changed while the
    // register is open do not alter it.
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, DocumentVisibilityCondition(m_viewer));
    using fw::FieldTag::Internal;
    using fw::FieldTag::Listed;
    using fw::FieldTag::Searched;
    QList<fw::FieldDesc> fields{{"lp", "L.p.", Internal, FieldKind::Integer}};
    fields += DocumentListingFields(FieldKind::Date);
    fields += QList<fw::FieldDesc>{
        {"uzytkownik_odpowiedzialny_str", "Osoba odpowiedzialna", Searched, FieldKind::Text, 100, "UO.imie_nazwisko"},
        {"opis", "Opis", Searched, FieldKind::Text, 1, "K.opis"},
        {"uwagi", "Uwagi", Searched, FieldKind::Text, 1, "K.uwagi"},
        {"nr_rejestracyjny", "Nr rejestracyjny", Listed, FieldKind::Text, 50},
        {"status_dodatkowy", "Status dodatkowy", Listed, FieldKind::Text, 100, "SP.nazwa"},
        {"record_user", "Dodane przez", Listed, FieldKind::Text, 100, "SU.imie_nazwisko"},
        {"postepowanie_status", "", Internal, FieldKind::Text, 3},
        {"wymaga_dzialania", "", Internal, FieldKind::Text, 3},
        {"aneks_do_id", "", Internal, FieldKind::Integer},
        {"nr_aneksu", "", Internal, FieldKind::Integer},
        {"group_id", "", Internal, FieldKind::Integer},
        {"typ_dokumentu_id", "", Internal, FieldKind::Integer},
        {"prawo_do_edycji", "", Internal, FieldKind::Integer},
        {"uzytkownik_odpowiedzialny_id", "", Internal, FieldKind::Integer},
        {"minimalny_poziom_id", "", Internal, FieldKind::Integer},
        {"szablon_dokumentu_id", "", Internal, FieldKind::Integer}};
    declareFields(fields);
    declareColumns({{"DBViewLp", "lp", "L.p.", 123, true, 56},
                    {"DBViewStatus", "postepowanie_status", QString(), 0, true, 30},
                    {"nazwa", 0, true, 280},
                    {"numer", 0, true, 130},
                    {"sygnatura", 0, false, 110},
                    {"customers_names", 0, true, 200},
                    {"typ_str", 0, true, 150},
                    {"szablon_dokumentu_str", 0, false, 160},
                    {"data_dodania", 0, true, 150},
                    {"data_dokumentu", 0, true, 110},
                    {"data_sygnalizacji", 0, false, 120},
                    {"data_waznosci", 0, false, 110},
                    {"uzytkownik_odpowiedzialny_str", 0, true, 170},
                    {"status_dodatkowy", 0, false, 140},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, false, 160},
                    {"DBViewID", "id", "Numer ID", 0, false}});
    setDefaultOrder({QStringLiteral("data_dodania"), QStringLiteral("nazwa")});
}

void TDokumentyForm::declareFilters()
{
    const QString running = QStringLiteral("K.postepowanie_status = 'run'");
    // The date conditions come in pairs that leave no row out: a comparison with null is not true
    // in SQL, so each pair tests null explicitly. A document without data_waznosci counts as not
    // expired, and one that expires exactly now does too; one whose data_sygnalizacji is exactly
    // now requires action.
    const QList<QAction *> items = addFilterItems(
        QList<fw::FilterItemSpec>{{"Wszystkie dokumenty", QString(), 0}} + PeriodFilters(QStringLiteral("K.data_dodania"))
        + QList<fw::FilterItemSpec>{
            {"Dokumenty główne", QStringLiteral("K.aneks_do_id is null or K.aneks_do_id = 0"), 2},
            {"Aneksy", QStringLiteral("K.aneks_do_id is not null and K.aneks_do_id > 0"), 2},
            {"Nie wymagające działania",
             QStringLiteral("K.data_sygnalizacji is null or K.data_sygnalizacji > localtimestamp"), 3},
            {"Wymagające działania",
             QStringLiteral("K.data_sygnalizacji is not null and K.data_sygnalizacji <= localtimestamp"), 3},
            {"Nieprzeterminowane", QStringLiteral("K.data_waznosci is null or K.data_waznosci >= localtimestamp"), 4},
            {"Przeterminowane", QStringLiteral("K.data_waznosci is not null and K.data_waznosci < localtimestamp"), 4},
            {"Dokumenty bez postępowania", QStringLiteral("K.postepowanie_status is null"), 5},
            {"Postępowania w toku", running, 5},
            {"Postępowania zatwierdzone", QStringLiteral("K.postepowanie_status = 'fin'"), 5},
            {"Postępowania anulowane", QStringLiteral("K.postepowanie_status = 'can'"), 5}});
    // The item is recognised by its condition, which is why the text is held in one variable. It
    // has to be found, as RunningItem is used below without a check.
    for (QAction *item : items)
        if (item->data().toString() == running)
            RunningItem = item;
    // The two grouping items carry an empty condition: they do not narrow the rows.
    // GetSearchCondition reads whether they are checked and sets the group field from that.
    GroupAnnexesItem =
        addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Grupuj dokumenty z aneksami")), QString(), 6, 1);
    GroupLinkedItem =
        addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Grupuj dokumenty powiązane")), QString(), 6, 2);
    RunningItem->setVisible(m_viewer.runningListed);
    GroupLinkedItem->setVisible(context().session.CheckPriv(QStringLiteral("dokument_grupowanie")));
    // These numbers are the cases of GetFilterQuery. A filter added here needs a case there, or it
    // ends in the default branch and gives no condition.
    addExternalFilters({{"Dokumenty dodane przeze mnie", 100},
                        {"Dokumenty, za które jestem odpowiedzialny", 101},
                        {"Postępowania, w których brałem udział", 102},
                        {"Dokumenty związane z zaznaczonym kontrahentem", 103},
                        {"Dokumenty posiadające zadania", 110},
                        {"Dokumenty posiadające zadania, które wymagają działania", 111},
                        {"Dokumenty posiadające zadania przeterminowane", 112},
                        {"Dokument powiązany z zaznaczonym zadaniem", 113}});
    prepareFilterButtons();
}

// Nests two splitters: the outer one holds the tree and a right-hand column, the inner one, inside
// that column, the list and the preview panel. The menu items are added afterwards, and the right
// to files decides whether the preview and file items show at all.
void TDokumentyForm::buildPanels()
{
    TreeSplitter = new QSplitter(Qt::Horizontal, this);
    TreeSplitter->setObjectName(QStringLiteral("TreeSplitter"));
    TreeSplitter->setChildrenCollapsible(false);
    Tree = new CategorySelectionTree(context(), QStringLiteral("Pokazuj dokumenty także z podkategorii"), TreeSplitter);
    // Wide enough for the whole text of the subcategory check box, with 8 pixels to spare.
    Tree->setMinimumWidth(Tree->SumTreeCategories->sizeHint().width() + 8);
    connect(Tree, &CategorySelectionTree::conditionChanged, this, &TDokumentyForm::treeChanged);

    auto *right = new QWidget(TreeSplitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    PreviewSplitter = new QSplitter(Qt::Horizontal, right);
    PreviewSplitter->setObjectName(QStringLiteral("PreviewSplitter"));
    QWidget *list = takeList(PreviewSplitter, TreeSplitter, false);
    // The tabs leave the base form's layout for the right-hand column, so they stand above the
    // list and the preview but not above the tree.
    layout()->removeWidget(TC);
    rightLayout->addWidget(TC);
    rightLayout->addWidget(PreviewSplitter, 1);
    PreviewPanel = new QWidget(PreviewSplitter);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    auto *previewLayout = new QVBoxLayout(PreviewPanel);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    PreviewSplitter->addWidget(list);
    PreviewSplitter->addWidget(PreviewPanel);
    PreviewSplitter->setStretchFactor(0, 1);
    PreviewSplitter->setCollapsible(0, false);
    // The preview starts with no width, which is what the rest of the code takes for closed. The
    // list cannot be collapsed, so only the preview can disappear.
    PreviewSplitter->setSizes({1, 0});
    TreeSplitter->addWidget(Tree);
    TreeSplitter->addWidget(right);
    TreeSplitter->setStretchFactor(1, 1);
    TreeSplitter->setSizes({Tree->minimumWidth(), 800});

    SendMailItem = GridPopup->addAction(TranslateText(QStringLiteral("Wyślij wiadomość")));
    SendMailItem->setObjectName(QStringLiteral("SendMailItem"));
    connect(SendMailItem, &QAction::triggered, this, &TDokumentyForm::SendMailClick);
    ShowFilesItem = GridPopup->addAction(TranslateText(QStringLiteral("Pokazuj listę plików")));
    ShowFilesItem->setObjectName(QStringLiteral("ShowFilesItem"));
    ShowFilesItem->setCheckable(true);
    m_fileItems = new PopupFileItems(context(), GridPopup, this, TransferMember::DokumentyLoadFile);
    // The file list is read each time the menu is about to open, for the row focused then.
    connect(GridPopup, &QMenu::aboutToShow, this, &TDokumentyForm::GridPopupFiles);
    PrintSummaryItem = PrintPopup->addAction(TranslateText(QStringLiteral("Drukuj informacje o dokumencie")));
    PrintSummaryItem->setObjectName(QStringLiteral("PrintSummaryItem"));
    connect(PrintSummaryItem, &QAction::triggered, this, &TDokumentyForm::PrintSummaryClick);
    PreviewItem = GridPopup->addAction(TranslateText(QStringLiteral("Pokazuj podgląd plików")));
    PreviewItem->setObjectName(QStringLiteral("PreviewItem"));
    PreviewItem->setCheckable(true);
    const bool files = context().session.CheckPriv(kFilesRight);
    PreviewItem->setVisible(files);
    ShowFilesItem->setVisible(files);
    // Without the right the panel is hidden as well as its item. Both matter: ensurePreview tests
    // the item and focusedRowChanged tests the panel.
    PreviewPanel->setVisible(files);
    connect(PreviewItem, &QAction::triggered, this, &TDokumentyForm::setPreviewShown);
    // Handles a drag by hand. Once the panel has been opened it gets its minimum width, so it is
    // either at least 410 wide or collapsed to nothing. setChecked does not emit triggered, so
    // marking the item does not call setPreviewShown back. The timer is looked up by name because
    // the constructor makes it only after this method; restarting it at each move leaves one
    // update after the drag.
    connect(PreviewSplitter, &QSplitter::splitterMoved, this, [this] {
        const bool open = PreviewPanel->width() > 0;
        if (open)
            ensurePreview();
        if (open && PreviewPanel->minimumWidth() < kPreviewMinimum)
            PreviewPanel->setMinimumWidth(kPreviewMinimum);
        PreviewItem->setChecked(open);
        if (auto *timer = findChild<QTimer *>(QStringLiteral("PreviewTimer")))
            timer->start();
    });
}

void TDokumentyForm::setPreviewWidget(QWidget *preview)
{
    preview->setParent(PreviewPanel);
    PreviewPanel->layout()->addWidget(preview);
}

// The preview is made when the panel is first opened: a closed panel costs
// nothing and keeps the list its whole width.
void TDokumentyForm::ensurePreview()
{
    if (m_preview || !PreviewItem->isVisible())
        return;
    m_preview = new TPreviewPanel(context(), PreviewPanel, TPreviewPanel::Place::Register);
    setPreviewWidget(m_preview);
    // The panel is the connection's context object, so the connection ends when the panel is
    // destroyed. An id of 0 means that there is nothing to show and empties it.
    connect(this, &TDokumentyForm::currentDocumentChanged, m_preview, [preview = m_preview](qint64 documentId) {
        if (documentId > 0)
            preview->showDocument(documentId);
        else
            preview->clear();
    });
}

// Opens or closes the preview from the menu or from the stored setting. Closing sends document 0,
// so that the panel drops what it shows. Opening makes the panel if needed, gives it its width and
// then shows the focused row at once, without waiting for the timer; the width has to come first,
// because focusedRowChanged does nothing at width 0.
void TDokumentyForm::setPreviewShown(bool shown)
{
    PreviewItem->setChecked(shown);
    if (!shown) {
        PreviewPanel->setMinimumWidth(0);
        PreviewSplitter->setSizes({1, 0});
        // focusedRowChanged works out 0 or a positive id, so -1 never equals it and the next call
        // is sure to emit.
        m_shownDocument = -1;
        emit currentDocumentChanged(0);
        return;
    }
    ensurePreview();
    PreviewPanel->setMinimumWidth(kPreviewMinimum);
    const int total = PreviewSplitter->width();
    // With a splitter 1200 wide the list gets 790 and the preview 410. At 300 the difference would
    // be -110, so the list is asked for 1 instead.
    PreviewSplitter->setSizes({std::max(1, total - kPreviewMinimum), kPreviewMinimum});
    m_shownDocument = -1;
    focusedRowChanged();
}

QString TDokumentyForm::userValueName(const QString &suffix) const
{
    return _grid_view_name + suffix;
}

// Without a focused record the value is an invalid QVariant, which reads as an empty text or 0.
// Callers can therefore compare it without asking first whether there is a row.
QVariant TDokumentyForm::focusedValue(const char *field) const
{
    return IsRecord() ? ViewGetField(QString::fromLatin1(field)) : QVariant();
}

// Tells listeners which document to show, but only while the preview can be seen; a closed panel
// leaves m_shownDocument as it was. A running proceeding is passed on as 0: row 57 with status
// "run" clears the preview, while the same row with "fin" shows document 57.
void TDokumentyForm::focusedRowChanged()
{
    if (!PreviewPanel->isVisibleTo(this) || PreviewPanel->width() == 0)
        return;
    const int id = GetSelectedID();
    const bool running = focusedValue("postepowanie_status").toString() == QLatin1String("run");
    const qint64 document = id > 0 && !running ? id : 0;
    // A search that ends on the same document does not load its files again.
    if (document == m_shownDocument)
        return;
    m_shownDocument = document;
    emit currentDocumentChanged(document);
}

void TDokumentyForm::FirstActivation()
{
    // The tree and the tabs make the first search's condition.
    const UserValues values = context().userValues();
    const int user = context().userId();
    // The subcategory setting goes in before the tree is loaded and its selection is read, since
    // the first condition comes from that tree.
    Tree->setSubcategories(
        values.GetUserVar(user, userValueName(QStringLiteral("_show_all_subelements")), QStringLiteral("yes"))
        == QLatin1String("yes"));
    Tree->load(true);
    bool ok = false;
    const int width = values.GetUserVar(user, userValueName(QStringLiteral("_splitter")), {}).toInt(&ok);
    // A missing or unreadable width leaves ok false and the default sizes in place. A stored 250
    // in a splitter of 1200 gives 250 and 950.
    if (ok && width > 0)
        TreeSplitter->setSizes({width, std::max(1, TreeSplitter->width() - width)});
    ShowFilesItem->setChecked(
        values.GetUserVar(user, userValueName(QStringLiteral("_show_files_in_popup")), QStringLiteral("no"))
        == QLatin1String("yes"));
    m_treeFilterCondition = DocumentCategoryCondition(Tree->selection());
    // An empty name matches no type id, so the register opens on the tab of all documents.
    RefreshTC(QString());
    TFormListingForm::FirstActivation();
    if (PreviewItem->isVisible()
        && values.GetUserVar(user, userValueName(QStringLiteral("_preview_panel_size")), QStringLiteral("0")).toInt()
               > 0)
        setPreviewShown(true);
}

void TDokumentyForm::FirstShow()
{
    TFormListingForm::FirstShow();
    Tree->SelectionTree->setFocus();
}

// Before activation only the condition is kept, because FirstActivation makes the first search
// itself; searching here as well would do it twice.
void TDokumentyForm::treeChanged()
{
    m_treeFilterCondition = DocumentCategoryCondition(Tree->selection());
    if (FormActivated)
        SearchButtonClick();
}

void TDokumentyForm::RefreshAll()
{
    Tree->load(false);
    // Made again from the reloaded tree before the base refreshes, so the refresh does not use a
    // condition from the old selection.
    m_treeFilterCondition = DocumentCategoryCondition(Tree->selection());
    TFormListingForm::RefreshAll();
}

// Rebuilds the type tabs when the list of types has changed. The name is a type id as text: with
// types 4 and 9, the name "9" selects tab 2. The result is the selected index, or 0 both for the
// tab of all documents and when nothing had to be rebuilt. A failed read is reported and goes on
// with an empty list, leaving only the first tab.
int TDokumentyForm::RefreshTC(const QString &name)
{
    QList<DocumentTypeTab> tabs;
    try {
        tabs = ReadDocumentTypeTabs(context().db, context().userId(), context().isAdmin());
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Set before the early return, so the condition of the first tab follows the list just read
    // even when the tabs stay as they are.
    m_allTypesCondition = AllTypesCondition(context().isAdmin(), tabs);
    const auto same = [&] {
        if (tabs.size() != m_tabs.size())
            return false;
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs[i].id != m_tabs[i].id || tabs[i].name != m_tabs[i].name)
                return false;
        return true;
    };
    // The flag matters on the first call: an empty list equals the empty m_tabs, yet the tab of
    // all documents still has to be added.
    if (m_tabsBuilt && same())
        return 0;
    m_tabs = tabs;
    m_tabsBuilt = true;
    // Removing and adding tabs changes the current one and emits currentChanged. The flag makes
    // tabChanged ignore this, or it would save and load layouts for tabs that are only passing by.
    TCBusy = true;
    while (TC->count() > 0)
        TC->removeTab(0);
    TC->addTab(TranslateText(QStringLiteral("Wszystkie dokumenty")));
    int found = 0;
    for (const DocumentTypeTab &tab : tabs) {
        const int index = TC->addTab(tab.name);
        TC->setTabData(index, tab.id);
        if (QString::number(tab.id) == name)
            found = index;
    }
    TC->setCurrentIndex(found);
    TCBusy = false;
    // Does what tabChanged was kept from doing. The save comes first, while m_layoutType still
    // names the type whose columns are on screen.
    if (FormActivated && currentTypeId() != m_layoutType) {
        SaveViewLayout();
        showTypeLayout(currentTypeId());
    }
    return found;
}

// Tab 0 holds all documents and carries no data; its type is 0, which the callers read as no
// particular type.
int TDokumentyForm::currentTypeId() const
{
    return TC->currentIndex() > 0 ? TC->tabData(TC->currentIndex()).toInt() : 0;
}

// Joins the condition of the tab with that of the tree. The tree's part is put in brackets, so
// that an "or" inside it cannot widen the whole condition. The method also sets the grouping,
// where annexes win if both items are checked.
QString TDokumentyForm::GetSearchCondition()
{
    const int type = currentTypeId();
    QString condition = type > 0 ? TypeTabCondition(type) : m_allTypesCondition;
    if (!m_treeFilterCondition.isEmpty())
        condition += QStringLiteral(" and (") + m_treeFilterCondition + QLatin1Char(')');
    // The grouping follows the checked item on every search.
    LocalDS->setGroupField(GroupAnnexesItem->isChecked()  ? QStringLiteral("nr_rejestracyjny")
                           : GroupLinkedItem->isChecked() ? QStringLiteral("group_id")
                                                          : QString());
    return condition;
}

void TDokumentyForm::AfterFiltrClick()
{
    // An item hidden for want of the right must not group. It is unchecked before the search,
    // which looks only at the check mark.
    if (GroupLinkedItem->isChecked() && !GroupLinkedItem->isVisible())
        GroupLinkedItem->setChecked(false);
    SearchButtonClick();
}

// Gives the condition of an extra filter by its number. False means that there is none, as with an
// unknown number or with no contractor or task focused in the other register; Query is then left
// untouched. The user's id replaces the %USER% mark at the end, in one place for the cases that
// use it.
bool TDokumentyForm::GetFilterQuery(int Tag, QString &Query)
{
    const int user = context().userId();
    QString condition;
    switch (Tag) {
    case 100:
        condition = QStringLiteral("K.sys_user = %USER%");
        break;
    case 101:
        condition = QStringLiteral("K.uzytkownik_odpowiedzialny_id = %USER%");
        break;
    case 102:
        // The semicolons belong to the match: for user 7 it looks for ";7;", so participants 17
        // and 70 are not taken for him.
        condition = QStringLiteral("K.lista_uczestnikow like '%;%USER%;%'");
        break;
    case 103: {
        const std::optional<int> contractor = fw::DockedRegisterCurrentId(context(), QStringLiteral("moduly_kontrahenci"));
        if (!contractor || *contractor <= 0)
            return false;
        condition = QStringLiteral("K.id in (select DKK.dokument_id from dokumenty_kontrahenci DKK where "
                                   "DKK.kontrahent_id = %1 and DKK.sys_deleted = 'no')")
                        .arg(*contractor);
        break;
    }
    case 110:
        condition = taskCondition(QString());
        break;
    case 111:
        condition = taskCondition(QStringLiteral(" and ZA.data_sygnalizacji < localtimestamp"));
        break;
    case 112:
        // The extra day lets the day of the deadline pass first: a task due on 10 May at 0:00 is
        // overdue only after 11 May at 0:00.
        condition = taskCondition(QStringLiteral(" and ZA.termin_wykonania + interval '1 day' < localtimestamp"));
        break;
    case 113: {
        const std::optional<int> task = fw::DockedRegisterCurrentId(context(), QStringLiteral("moduly_zadania"));
        if (!task || *task <= 0)
            return false;
        QSqlQuery q = db::execute(context().db, QStringLiteral("select dokument_id from zadania where id = ?"), {*task},
                                  db::Access::Read);
        // A task that is gone or has no document gives no condition.
        if (!q.next() || q.value(0).isNull())
            return false;
        condition = QStringLiteral("K.id = %1").arg(q.value(0).toInt());
        break;
    }
    default:
        return false;
    }
    Query = condition.replace(QStringLiteral("%USER%"), QString::number(user));
    return true;
}

DocumentOpening TDokumentyForm::newDocumentOpening() const
{
    DocumentOpening opening;
    opening.typeId = currentTypeId();
    // A negative id from the tree becomes 0, so the new document starts without a category.
    opening.categoryId = std::max(0, Tree->selectedId());
    return opening;
}

// Follows a saved document to the tab of its type. If tab type 3 is open and the document is
// stored with type 5, the tab of type 5 is selected. Nothing moves on the tab of all documents,
// where the row is listed anyway, nor when the stored type has no tab. The type is read from the
// database, and a failed read is only reported; the result is true in either case.
bool TDokumentyForm::RefreshSQL(fw::TFormClassForm *form, int info)
{
    const int type = currentTypeId();
    if (info >= 0 || type == 0 || !form || form->id() <= 0)
        return true;
    try {
        QSqlQuery q = db::execute(context().db, QStringLiteral("select typ_dokumentu_id from dokumenty where id = ?"),
                                  {form->id()}, db::Access::Read);
        const int stored = q.next() ? q.value(0).toInt() : 0;
        if (stored > 0 && stored != type)
            for (int i = 1; i < TC->count(); ++i)
                if (TC->tabData(i).toInt() == stored)
                    TC->setCurrentIndex(i); // searches again
    } catch (const std::exception &e) {
        context().showError(e);
    }
    return true;
}

// A running proceeding is not opened in the document's record window but handed to the hook. If no
// hook is set, the click does nothing.
void TDokumentyForm::EditButtonClick()
{
    if (focusedValue("postepowanie_status").toString() == QLatin1String("run")) {
        if (m_hooks.openRunningProceeding)
            m_hooks.openRunningProceeding(this, GetSelectedID());
        return;
    }
    TFormListingForm::EditButtonClick();
}

// An empty text means that there is no objection; any other is shown translated, and the caller
// has to stop.
bool TDokumentyForm::refused(const QString &text) const
{
    if (text.isEmpty())
        return false;
    warning(TranslatePChar(text));
    return true;
}

// Checks in turn that deletion is possible here, that nothing speaks against this document and
// that none of its files is being transferred, and only then lets the base delete it. A failed
// check by the database stops the deletion rather than letting it through.
void TDokumentyForm::DeleteButtonClick()
{
    if (!_form_class || !_delete || !FormEditable())
        return;
    const int id = GetSelectedID();
    if (id <= 0)
        return;
    try {
        if (refused(DocumentDeleteRefusal(context().db, id, EditRightUser(context().session))))
            return;
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    if (!CheckFilesInTransfer(context(), QStringLiteral("pliki"), QStringLiteral("dokument_id = ?"), {id},
                              TranslateText(QStringLiteral("Nie możesz usunąć tego dokumentu, ponieważ niektóre "
                                                           "pliki składowe są aktualnie przesyłane na serwer. "
                                                           "Spróbuj później."))))
        return;
    // The description is put together while the row is still focused; after the deletion these
    // values would come from another row or from none. A main document passes 0 as its annex
    // number.
    const bool annex = focusedValue("aneks_do_id").toInt() > 0;
    const QString description =
        DocumentDescription(focusedValue("nazwa").toString(), focusedValue("nr_rejestracyjny").toString(),
                            annex ? focusedValue("nr_aneksu").toInt() : 0);
    // Reset so that a number left by an earlier deletion cannot match. The change is registered
    // only if the base reports this very id as deleted, not when the deletion did not take place.
    _last_deleted_id = 0;
    TFormListingForm::DeleteButtonClick();
    if (_last_deleted_id == id)
        DataChanges(context().session).RegisterDataChange(QLatin1Char('D'), QStringLiteral("dokumenty"), id, description, false,
                                                {}, {}, {}, {}, {}, {});
}

// With number 12/A and a path named Zakup this gives "Dokument nr 12/A (Zakup) - wiadomość od
// użytkownika [...]"; without a path, or with an empty name, the bracketed part is left out. The
// query may throw, which SendMailClick catches, and then no mail window opens.
QString TDokumentyForm::mailSubject() const
{
    QString subject = TranslateText(QStringLiteral("Dokument nr")) + QLatin1Char(' ') + focusedValue("numer").toString();
    const int path = focusedValue("szablon_dokumentu_id").toInt();
    if (path > 0) {
        QSqlQuery q = db::execute(context().db, QStringLiteral("select nazwa from szablony_postepowan where id = ?"),
                                  {path}, db::Access::Read);
        if (q.next() && !q.value(0).toString().isEmpty())
            subject += QStringLiteral(" (") + q.value(0).toString() + QLatin1Char(')');
    }
    return subject + TranslateText(QStringLiteral(" - wiadomość od użytkownika [")) + context().session.UserName()
           + QLatin1Char(']');
}

void TDokumentyForm::SendMailClick()
{
    // Without a focused document this stays empty and the mail window opens with no document or
    // subject given.
    MailStart start;
    if (IsRecord() && GetSelectedID() > 0) {
        if (focusedValue("postepowanie_status").toString() == QLatin1String("run")) {
            DialogService::instance().messageBox(
                TranslatePChar(QStringLiteral("Funkcja niedostępna dla uruchomionego postępowania.")), windowTitle(),
                DialogService::Information, DialogService::Ok);
            return;
        }
        start.documentId = GetSelectedID();
        try {
            start.subject = mailSubject();
        } catch (const std::exception &e) {
            context().showError(e);
            return;
        }
    }
    TDokumentyWysylanieMailaForm::write(context(), this, start);
}

void TDokumentyForm::styleCell(fw::RegisterCell &cell) const
{
    // The styling of the whole row goes first, so the rules for single columns below can override
    // it.
    StyleDocumentRow(cell);
    QStyleOptionViewItem &option = cell.option;
    const QString &field = cell.field();
    if (field == QLatin1String("numer")) {
        cell.setTextColour(cell.value("aneks_do_id").toInt() > 0 ? kAnnexNumberColour : QColor(kDocumentNumberColour));
    } else if (field == QLatin1String("nazwa")) {
        // Set for each cell of this column, true or false, so only a cancelled proceeding has its
        // name struck out.
        option.font.setStrikeOut(cell.value("postepowanie_status").toString() == QLatin1String("can"));
    } else if (field == QLatin1String("postepowanie_status")) {
        cell.setIconOnly(statusIcon(cell.value("postepowanie_status")));
        // The date columns are recognised by their prefix, so a new field named with "data_" is
        // centred without a change here.
        option.displayAlignment = Qt::AlignCenter;
    } else if (field.startsWith(QLatin1String("data_"))) {
        option.displayAlignment = Qt::AlignCenter;
    }
}

QIcon TDokumentyForm::statusIcon(const QVariant &status) const
{
    const QString name = DocumentStatusIcon(status);
    if (name.isEmpty())
        return QIcon();
    // Cells are painted often, so each icon is made once per name and then taken from the map.
    auto icon = m_statusIcons.find(name);
    if (icon == m_statusIcons.end())
        icon = m_statusIcons.insert(name, themeIcon(name));
    return *icon;
}

// Type 5 adds "_5" to the view's name; the tab of all documents uses the plain name.
QString TDokumentyForm::layoutName(int typeId) const
{
    return typeId > 0 ? _grid_view_name + QLatin1Char('_') + QString::number(typeId) : _grid_view_name;
}

void TDokumentyForm::LoadViewLayout()
{
    showTypeLayout(currentTypeId());
}

void TDokumentyForm::SaveViewLayout()
{
    // Saves under m_layoutType, not under the current tab: when tabChanged calls this, the current
    // tab is already the new one while the columns still belong to the old. A negative type means
    // that no layout has been shown yet, so there is nothing to save.
    const int user = context().userId();
    if (!FormActivated || user == 0 || _grid_view_name.isEmpty() || m_layoutType < 0)
        return;
    try {
        const UserValues values = context().userValues();
        const QString name = layoutName(m_layoutType);
        values.saveLayout(user, name, QString::fromLatin1(DBView->header()->saveState().toBase64()));
        values.saveColumnsFixed(user, name, ColumnsFixedItem->isChecked());
    } catch (...) {
        // A layout that cannot be stored is not worth an error.
    }
}

void TDokumentyForm::tabChanged()
{
    if (TCBusy || !FormActivated)
        return;
    SaveViewLayout();
    showTypeLayout(currentTypeId());
}

// Puts the list's columns in the state kept for a type, in steps that build on each other: the
// stored layout or the declared one, then the status icon, then the additional fields that do not
// belong to the type, and last the footer, which depends on what is visible by then.
void TDokumentyForm::showTypeLayout(int typeId)
{
    m_layoutType = typeId;
    QStringList typeFields;
    bool stored = false;
    const int user = context().userId();
    try {
        if (typeId > 0)
            typeFields = ReadTypeFieldNames(context().db, typeId);
        if (user > 0 && !_grid_view_name.isEmpty()) {
            const UserValues values = context().userValues();
            // loadLayout may name another user as the source of the layout. The setting for fixed
            // columns is then read from that same user, so the two belong together.
            int usedUser = user;
            if (const auto layout = values.loadLayout(user, layoutName(typeId), &usedUser)) {
                // restoreState returns false for a state it cannot use, and the tab then starts
                // from the declared columns as if nothing had been stored.
                stored = DBView->header()->restoreState(QByteArray::fromBase64(layout->toLatin1()));
                ColumnsFixedItem->setChecked(values.loadColumnsFixed(usedUser, layoutName(typeId)));
            }
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Without a stored layout the tab starts from the declared columns, the
    // status icon beside the line number (the field stays where stored
    // layouts expect it).
    const int status = LocalDS->fieldColumn(QStringLiteral("postepowanie_status"));
    if (!stored) {
        DBView->setColumns(DBView->columns());
        if (status >= 0)
            DBView->header()->moveSection(DBView->header()->visualIndex(status), 1);
    }
    // The chooser does not offer the icon column: no layout hides it.
    if (status >= 0)
        DBView->setColumnHidden(status, false);
    // Columns starting with "col_" are tied to types. On a type's tab those of other types are
    // hidden and withheld from the column chooser; on the tab of all documents each counts as its
    // own. Without a stored layout its own ones start hidden too, but the chooser still offers
    // them.
    QSet<QString> withheld;
    for (const fw::ColumnDesc &column : DBView->columns()) {
        if (!column.name.startsWith(QLatin1String("col_")))
            continue;
        const bool own = typeId == 0 || typeFields.contains(column.field);
        const int section = LocalDS->fieldColumn(column.field);
        if (!own)
            withheld.insert(column.name);
        if (section >= 0 && (!own || !stored))
            DBView->setColumnHidden(section, true);
    }
    DBView->setWithheldColumns(withheld);
    // The sums are those of numeric additional fields: shown while one of their columns is.
    bool sums = false;
    // Has to come after the hiding above, since it asks which columns are visible now.
    for (const fw::FieldDesc &field : queryFields()) {
        const int section = LocalDS->fieldColumn(field.name);
        sums |= field.tag == 7 && section >= 0 && !DBView->isColumnHidden(section);
    }
    Footer->setVisible(sums && !HideFooter);
}

void TDokumentyForm::PrintSummaryClick()
{
    const int id = GetSelectedID();
    if (!IsRecord() || id <= 0)
        return;
    PreviewDocumentSummary(context(), m_summaryPrinting.source(context()), id, SummaryUse::Printout);
}

void TDokumentyForm::GridPopupFiles()
{
    // The menu is the same object at each opening, so the entries of the previous row go first,
    // even if the checks below then add none.
    m_fileItems->clear();
    const bool files = context().session.CheckPriv(kFilesRight);
    ShowFilesItem->setVisible(files);
    PreviewItem->setVisible(files);
    const int id = GetSelectedID();
    if (!files || !ShowFilesItem->isChecked() || !IsRecord() || id <= 0
        || focusedValue("postepowanie_status").toString() == QLatin1String("run"))
        return;
    try {
        m_fileItems->add(ReadPopupFiles(context().db, id));
    } catch (const std::exception &) {
        // the list is only offered
    }
}

void TDokumentyForm::openFile(int fileId)
{
    m_fileItems->open(fileId);
}

void TDokumentyForm::setEditorLauncher(EditorLauncher *launcher)
{
    m_fileItems->view().setEditorLauncher(launcher);
}

} // namespace arvena::documents
