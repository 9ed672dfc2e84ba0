/*
 * Builds and drives a register window: a grid over one table with search, filters, tabs and
 * buttons for its records. The constructor creates the widgets, SetListing binds the table, the
 * rights and the derived hooks, and the first activation loads the saved layout and allows
 * searching. SearchButtonClick gathers the conditions into one line of LocalQuery; runQuery gives
 * the text to LocalDS, which feeds DBView, then restores the current record, the footer and the
 * buttons. Until FormActivated is set, SearchButtonClick does nothing, so filters can be prepared
 * freely. Changes made elsewhere arrive as record events and read the data again.
 */
#include "framework/windows/formlistingform.h"

#include "framework/core/tableref.h"
#include "framework/listoutput/eksportdanychform.h"
#include "framework/listoutput/gridreport.h"
#include "framework/widgets/widgethelpers.h"
#include "framework/windows/formclassform.h"
#include "framework/windows/formlistingpopups.h"
#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "platform/widgets/popupmenu.h"
#include "platform/widgets/tabbar.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QBoxLayout>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena::fw {

using namespace popups;

namespace {

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text, const QString &hint = {})
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

QPushButton *pushButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // In a dialog push buttons are auto-default, and Enter would click one of them; here Enter
    // belongs to the search and the grid.
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    return b;
}

QToolButton *arrowButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(Qt::DownArrow);
    b->setFixedWidth(18);
    // Hidden at first; the arrows of Add and Delete appear when showRecordButtons finds a default
    // item in their menus.
    b->setVisible(false);
    return b;
}

QFrame *separator(QWidget *parent, const QString &name)
{
    auto *s = new QFrame(parent);
    s->setObjectName(name);
    s->setFrameShape(QFrame::VLine);
    s->setFixedWidth(1);
    s->setVisible(false);
    return s;
}

} // namespace

// Leaves an empty but complete window: no table is known yet and no query runs before SetListing
// and the first activation.
TFormListingForm::TFormListingForm(FrameworkContext &ctx, QWidget *owner)
    : QDialog(owner), LocalDS(new RegisterModel(ctx.db, this)), m_ctx(ctx)
{
    // Finds the nearest register above this one, however many other windows or widgets lie between
    // them.
    for (QObject *o = owner; o; o = o->parent())
        if (auto *l = qobject_cast<TFormListingForm *>(o)) {
            ParentFormListing = l;
            break;
        }
    connect(&ctx.events, &RecordEvents::recordChanged, this,
            [this](const QString &table, int, RecordChange, const QObject *origin) { recordChanged(table, origin); });
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order of building matters: widgets enter the layout from top to bottom, and buildPopups
    // connects to the grid and to buttons that must exist by then.
    buildSearchPanel();
    layout->addWidget(SearchPanel);
    WhitePanel = new QFrame(this);
    WhitePanel->setObjectName(QStringLiteral("WhitePanel"));
    WhitePanel->setFixedHeight(4);
    layout->addWidget(WhitePanel);
    TC = new TTabBar(this);
    TC->setObjectName(QStringLiteral("TC"));
    TC->addTab(QStringLiteral("Wszystkie"));
    TC->setExpanding(false);
    layout->addWidget(TC);
    DBView = new RegisterView(this);
    DBView->setObjectName(QStringLiteral("DBView"));
    DBView->setRegisterModel(LocalDS);
    layout->addWidget(DBView, 1);
    Footer = new RegisterFooter(DBView, this);
    Footer->setObjectName(QStringLiteral("Footer"));
    Footer->setVisible(false);
    layout->addWidget(Footer);
    FilterPanel = new QLabel(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    FilterPanel->setContentsMargins(8, 2, 8, 2);
    FilterPanel->setWordWrap(true); // long filters must not widen the window
    FilterPanel->setVisible(false);
    layout->addWidget(FilterPanel);
    buildButtonPanel();
    layout->addWidget(ButtonPanel);
    buildPopups();

    // These two fields are the start set. declareFields and declareColumns replace the whole list,
    // so a register that wants to keep them must include them in its own.
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"record_user", "Dodane przez", FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    // Must follow declareFields, where a column without a caption finds its label.
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false}, {"DBViewRecordOwner", "record_user", "Dodane przez"}});

    connect(TC, &QTabBar::currentChanged, this, [this] {
        // Set while RefreshAll puts the tab back, so that this does not start a search of its own.
        if (!TCBusy)
            SearchButtonClick();
    });
    // A double click picks the record in a register opened for choosing; otherwise it opens the
    // record, but only if the user has the record buttons.
    connect(DBView, &RegisterView::recordDoubleClicked, this, [this] {
        if (_select_mode)
            OkButtonClick();
        else if (m_recordButtons)
            EditButtonClick();
    });
    // The section is an index into m_fields. The dialog starts with the column's present filter,
    // and an empty answer removes it.
    connect(DBView, &RegisterView::filterRequested, this, [this](int section) {
        if (section < 0 || section >= m_fields.size())
            return;
        const FieldDesc &field = m_fields[section];
        SetColumnFilter(field.name, InputText(ControlText(ControlFamily::Filter, u"Custom Filter"),
                                              LocalDS->headerData(section, Qt::Horizontal).toString(),
                                              m_columnFilters.value(field.name), QString()));
    });
    // Errors that the model reports by signal; those thrown by refresh() are handled in runQuery.
    connect(LocalDS, &RegisterModel::failed, this,
            [this](const QString &message) { m_ctx.showError(AppError(message, SearchErrorText())); });
    // Both signals are needed: a reset can leave the grid without a record, and moving to another
    // row does not reset the model.
    connect(LocalDS, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(DBView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
    szMode->installEventFilter(this);

    // Sized to the screen: an available area of 1920 by 1080 gives a window of 1440 by 756 that
    // can shrink to 1240 by 656.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->availableSize();
        resize(qRound(s.width() * 0.75), qRound(s.height() * 0.7));
        setMinimumSize(std::max(0, width() - 200), std::max(0, height() - 100));
    }
    // Comes after all building, so that the widgets and menu entries made above can be found and
    // translated.
    translateForm(QStringLiteral("FormListing"));
    updateButtons();
}

TFormListingForm::~TFormListingForm()
{
    // The grid's header and the menu items still exist here; Qt deletes the child widgets later,
    // in the base destructor.
    SaveViewLayout();
}

void TFormListingForm::buildSearchPanel()
{
    SearchPanel = new QFrame(this);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    SearchPanel->setFixedHeight(43);
    auto *row = new QHBoxLayout(SearchPanel);
    row->setContentsMargins(8, 4, 8, 4);
    HeaderImage = new QLabel(SearchPanel);
    HeaderImage->setObjectName(QStringLiteral("HeaderImage"));
    row->addWidget(HeaderImage);
    SpecialFilterButton =
        toolButton(SearchPanel, QStringLiteral("SpecialFilterButton"), QString(), QStringLiteral("Filtr zewnętrzny"));
    SpecialFilterButton->setIcon(themeIcon(QStringLiteral("view-filter")));
    SpecialFilterButton->setCheckable(true);
    row->addWidget(SpecialFilterButton);
    FiltrBtn = toolButton(SearchPanel, QStringLiteral("FiltrBtn"), QStringLiteral("Filtr"));
    Shape4 = separator(SearchPanel, QStringLiteral("Shape4"));
    ExtFilter1Btn = toolButton(SearchPanel, QStringLiteral("ExtFilter1Btn"), QStringLiteral("Filtr"));
    // A register that uses an extra filter enables its button before SetListing; both
    // prepareFilterButton and fitExtraFilters keep a disabled one hidden.
    ExtFilter1Btn->setEnabled(false);
    // Shown only when they fit (fitExtraFilters): they add nothing to the window's minimum width.
    ExtFilter1Btn->setMinimumWidth(1);
    Shape5 = separator(SearchPanel, QStringLiteral("Shape5"));
    ExtFilter2Btn = toolButton(SearchPanel, QStringLiteral("ExtFilter2Btn"), QStringLiteral("Filtr"));
    ExtFilter2Btn->setEnabled(false);
    ExtFilter2Btn->setMinimumWidth(1);
    for (QWidget *w :
         {static_cast<QWidget *>(FiltrBtn), static_cast<QWidget *>(Shape4), static_cast<QWidget *>(ExtFilter1Btn),
          static_cast<QWidget *>(Shape5), static_cast<QWidget *>(ExtFilter2Btn)})
        row->addWidget(w);
    // Takes up the free width, so the filters stay on the left and the search on the right.
    row->addStretch(1);
    CaptionLabel = new QLabel(QStringLiteral("Szukaj"), SearchPanel);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(CaptionLabel);
    szMode = new QComboBox(SearchPanel);
    szMode->setObjectName(QStringLiteral("szMode"));
    szMode->setMinimumWidth(140);
    row->addWidget(szMode);
    szText = new QLineEdit(SearchPanel);
    szText->setObjectName(QStringLiteral("szText"));
    szText->setMinimumWidth(160);
    row->addWidget(szText);
    SearchButton = toolButton(SearchPanel, QStringLiteral("SearchButton"), QString(), QStringLiteral("Szukaj"));
    SearchButton->setIcon(themeIcon(QStringLiteral("edit-find")));
    row->addWidget(SearchButton);
    ExportButton =
        toolButton(SearchPanel, QStringLiteral("ExportButton"), QString(), QStringLiteral("Eksportuj do pliku CSV"));
    ExportButton->setIcon(themeIcon(QStringLiteral("document-export")));
    row->addWidget(ExportButton);
    RefreshButton = toolButton(SearchPanel, QStringLiteral("RefreshButton"), QString(), QStringLiteral("Odśwież"));
    RefreshButton->setIcon(themeIcon(QStringLiteral("view-refresh")));
    row->addWidget(RefreshButton);

    connect(SearchButton, &QToolButton::clicked, this, [this] { SearchButtonClick(); });
    connect(ExportButton, &QToolButton::clicked, this, [this] { ExportButtonClick(); });
    connect(RefreshButton, &QToolButton::clicked, this, [this] { RefreshAll(); });
    connect(szText, &QLineEdit::returnPressed, this, [this] { SearchButtonClick(); });
    // Emitted for the user's own choice only, so filling the list or setting the index in code
    // does not move the focus.
    connect(szMode, &QComboBox::activated, this, [this] {
        if (!m_creating)
            szText->setFocus();
    });
}

void TFormListingForm::buildButtonPanel()
{
    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setFixedHeight(45);
    auto *row = new QHBoxLayout(ButtonPanel);
    row->setContentsMargins(8, 6, 8, 6);
    // No spacing, so that each arrow touches the button it belongs to; the gaps between the pairs
    // are added by hand.
    row->setSpacing(0);
    AddButton = pushButton(ButtonPanel, QStringLiteral("AddButton"), QStringLiteral("Dodaj"));
    ExpandAddButton = arrowButton(ButtonPanel, QStringLiteral("ExpandAddButton"));
    EditButton = pushButton(ButtonPanel, QStringLiteral("EditButton"), QStringLiteral("Edytuj"));
    DeleteButton = pushButton(ButtonPanel, QStringLiteral("DeleteButton"), QStringLiteral("Usuń"));
    ExpandDeleteButton = arrowButton(ButtonPanel, QStringLiteral("ExpandDeleteButton"));
    PrintButton = pushButton(ButtonPanel, QStringLiteral("PrintButton"), QStringLiteral("Drukuj"));
    PrintButton->setVisible(false);
    ExpandPrintButton = arrowButton(ButtonPanel, QStringLiteral("ExpandPrintButton"));
    OkButton = pushButton(ButtonPanel, QStringLiteral("OkButton"), QStringLiteral("Wybierz"));
    OkButton->setVisible(false);
    CancelButton = pushButton(ButtonPanel, QStringLiteral("CancelButton"), QStringLiteral("Zamknij"));
    ReservedButton = pushButton(ButtonPanel, QStringLiteral("ReservedButton"), QStringLiteral("Odśwież"));
    ReservedButton->setVisible(false);
    row->addWidget(AddButton);
    row->addWidget(ExpandAddButton);
    row->addSpacing(5);
    row->addWidget(EditButton);
    row->addSpacing(5);
    row->addWidget(DeleteButton);
    row->addWidget(ExpandDeleteButton);
    row->addSpacing(5);
    row->addWidget(PrintButton);
    row->addWidget(ExpandPrintButton);
    row->addStretch(1);
    row->addWidget(ReservedButton);
    row->addWidget(OkButton);
    row->addSpacing(5);
    row->addWidget(CancelButton);

    // A default entry of the menu takes the place of the plain action; the plain one runs only
    // when no such entry did. Delete works the same way.
    connect(AddButton, &QPushButton::clicked, this, [this] {
        if (!defaultItemRan(AddPopup, ExpandAddButton))
            AddButtonClick();
    });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] {
        if (!defaultItemRan(DeletePopup, ExpandDeleteButton))
            DeleteButtonClick();
    });
    // Printing has no plain action: without a default entry in the menu a click does nothing.
    connect(PrintButton, &QPushButton::clicked, this, [this] {
        if (QAction *item = GetDefaultItem(PrintPopup))
            item->trigger();
    });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

void TFormListingForm::buildPopups()
{
    const auto menu = [this](const QString &name) {
        auto *m = new TPopupMenu(this);
        m->setObjectName(name);
        return m;
    };
    GridPopup = menu(QStringLiteral("GridPopup"));
    ColumnsFixedItem = GridPopup->addAction(QStringLiteral("Dopasuj kolumny do szerokości okna"));
    ColumnsFixedItem->setObjectName(QStringLiteral("ColumnsFixedItem"));
    ColumnsFixedItem->setCheckable(true);
    ColumnsAutoSizeItem = GridPopup->addAction(QStringLiteral("Ustaw rozmiary kolumn automatycznie"));
    ColumnsAutoSizeItem->setObjectName(QStringLiteral("ColumnsAutoSizeItem"));
    GridPopup->addSeparator();
    MultiselectItem = GridPopup->addAction(QStringLiteral("Zaznaczanie wielu pozycji"));
    MultiselectItem->setObjectName(QStringLiteral("MultiselectItem"));
    MultiselectItem->setCheckable(true);
    SelectAllItem = GridPopup->addAction(QStringLiteral("Zaznacz wszystkie pozycje"));
    SelectAllItem->setObjectName(QStringLiteral("SelectAllItem"));
    SelectAllItem->setEnabled(false);
    GridPopup->addSeparator();
    AnonymizeItem = GridPopup->addAction(QStringLiteral("Anonimizuj dane rekordu"));
    AnonymizeItem->setObjectName(QStringLiteral("AnonymizeItem"));
    AnonymizeItem->setVisible(false); // shown for anonymizable modules
    FiltrPopup = menu(QStringLiteral("FiltrPopup"));
    ExtFilter1Popup = menu(QStringLiteral("ExtFilter1Popup"));
    ExtFilter2Popup = menu(QStringLiteral("ExtFilter2Popup"));
    FiltrZewnPopup = menu(QStringLiteral("FiltrZewnPopup"));
    // This entry and the separator must stay the first two of the menu, because the external
    // filters are found by skipping two actions.
    DisableFilter = FiltrZewnPopup->addAction(QStringLiteral("Wyłącz filtr"));
    DisableFilter->setObjectName(QStringLiteral("DisableFilter"));
    FiltrZewnPopup->addSeparator();
    AddPopup = menu(QStringLiteral("AddPopup"));
    DeletePopup = menu(QStringLiteral("DeletePopup"));
    PrintPopup = menu(QStringLiteral("PrintPopup"));

    DBView->setContextMenuPolicy(Qt::CustomContextMenu);
    // GridPopupPopup runs before each opening, so the menu can be adjusted to the current record.
    // The position is relative to the viewport, not to the whole grid.
    connect(DBView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        GridPopupPopup();
        GridPopup->popup(DBView->viewport()->mapToGlobal(pos));
    });
    connect(AnonymizeItem, &QAction::triggered, this, [this] { AnonymizeItemClick(); });
    // Bound to toggled and not to triggered, so it also takes effect when LoadViewLayout restores
    // the tick. Stretched columns share the window's width, so resizing them to their contents and
    // scrolling sideways are switched off.
    connect(ColumnsFixedItem, &QAction::toggled, this, [this](bool fixed) {
        DBView->header()->setSectionResizeMode(fixed ? QHeaderView::Stretch : QHeaderView::Interactive);
        ColumnsAutoSizeItem->setEnabled(!fixed);
        DBView->setHorizontalScrollBarPolicy(fixed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    });
    connect(ColumnsAutoSizeItem, &QAction::triggered, this, [this] {
        for (int c = 0; c < LocalDS->columnCount(); ++c)
            DBView->resizeColumnToContents(c);
    });
    // Also runs when the tick is changed in code; SetMultiSelect blocks the signal for that
    // reason.
    connect(MultiselectItem, &QAction::toggled, this, [this](bool on) {
        DBView->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        SelectAllItem->setEnabled(on);
    });
    connect(SelectAllItem, &QAction::triggered, this, [this] {
        if (DBView->selectionMode() == QAbstractItemView::ExtendedSelection)
            DBView->selectAll();
    });
    // The only menu entry that ends external filtering directly: the stored query is emptied
    // before the search that has to run without it.
    connect(DisableFilter, &QAction::triggered, this, [this] {
        _ExtFilterQuery.clear();
        SearchButtonClick();
        for (QAction *a : FiltrZewnPopup->actions().mid(2))
            a->setChecked(false);
        SpecialFilterButton->setChecked(false);
    });
    // The button is checkable, so the click has already switched it. It is held down while the
    // menu is open and afterwards shows whether an external filter is active, also when the menu
    // was left without a choice.
    connect(SpecialFilterButton, &QToolButton::clicked, this, [this] {
        SpecialFilterButton->setChecked(true);
        PopupMenuBelow(SpecialFilterButton, FiltrZewnPopup);
        SpecialFilterButton->setChecked(!_ExtFilterQuery.isEmpty());
    });
    // Keeps the button looking pressed for as long as its menu is open.
    const auto popupBelow = [this](QToolButton *button, QMenu *popup) {
        connect(button, &QToolButton::clicked, this, [button, popup] {
            button->setDown(true);
            PopupMenuBelow(button, popup);
            button->setDown(false);
        });
    };
    popupBelow(FiltrBtn, FiltrPopup);
    popupBelow(ExtFilter1Btn, ExtFilter1Popup);
    popupBelow(ExtFilter2Btn, ExtFilter2Popup);
    popupBelow(ExpandAddButton, AddPopup);
    popupBelow(ExpandDeleteButton, DeletePopup);
    popupBelow(ExpandPrintButton, PrintPopup);
}

void TFormListingForm::declareFields(const QList<FieldDesc> &fields)
{
    m_fields = fields;
    LocalDS->setFields(m_fields);
    // Sets the view's present columns again, because they refer to fields by name and the model's
    // columns have just been replaced.
    DBView->setColumns(DBView->columns());
}

// Completes what the caller left out: the name becomes "DBView" plus the field, so "ordering"
// gives "DBViewordering", and the caption comes from the field's label. It works on a copy, so an
// exception leaves the view's columns as they were.
void TFormListingForm::declareColumns(const QList<ColumnDesc> &columns)
{
    QList<ColumnDesc> complete = columns;
    for (ColumnDesc &c : complete) {
        if (c.name.isEmpty())
            c.name = QStringLiteral("DBView") + c.field;
        if (!c.caption.isEmpty())
            continue;
        const auto declared =
            std::find_if(m_fields.cbegin(), m_fields.cend(), [&c](const FieldDesc &f) { return f.name == c.field; });
        // Only a column without a caption of its own is checked, since only it needs the declared
        // field.
        if (declared == m_fields.cend())
            throw Exception(QStringLiteral("Column of the undeclared field %1").arg(c.field));
        c.caption = declared->label;
    }
    // Captions are written in Polish like every text; one that the callers
    // translated already stays as it is.
    for (ColumnDesc &c : complete)
        c.caption = TranslateKnown(c.caption);
    DBView->setColumns(complete);
}

void TFormListingForm::setDefaultOrder(const QStringList &outputColumns)
{
    LocalDS->setOrder(outputColumns);
}

void TFormListingForm::declareFooter(const QStringList &outputColumns)
{
    // Takes effect at the next query, when updateFooter asks for the sums of these columns.
    m_footer = outputColumns;
}

// The action itself carries the filter: the SQL condition as its data, the group and the tag as
// properties. Group 0 is for the item that means "everything"; items sharing another group exclude
// each other. The click is connected later, in prepareFilterButtons.
QAction *TFormListingForm::addFilterItem(QMenu *popup, const QString &caption, const QString &conditionText, int group,
                                         int tag, bool checked)
{
    QAction *a = popup->addAction(TranslateKnown(caption));
    a->setData(conditionText);
    a->setProperty("groupIndex", group);
    a->setProperty("tag", tag);
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
}

QAction *TFormListingForm::addExternalFilter(const QString &caption, int tag)
{
    // Appended after the separator, where the external filters are looked for; the tag tells
    // GetFilterQuery which query to build.
    QAction *a = FiltrZewnPopup->addAction(TranslateKnown(caption));
    a->setProperty("tag", tag);
    a->setCheckable(true);
    return a;
}

QList<QAction *> TFormListingForm::addFilterItems(const QList<FilterItemSpec> &items)
{
    QList<QAction *> actions;
    // The caption is translated already, and addFilterItem leaves such a text as it is. These
    // items carry tag 0, so they never set the button's tag.
    for (const FilterItemSpec &item : items)
        actions << addFilterItem(FiltrPopup, TranslateText(QString::fromUtf8(item.caption)), item.condition,
                                 item.group, 0, item.checked);
    return actions;
}

void TFormListingForm::addExternalFilters(std::initializer_list<ExternalFilterItem> filters)
{
    for (const ExternalFilterItem &f : filters)
        addExternalFilter(TranslateText(QString::fromUtf8(f.caption)), f.tag);
}

// Moves the grid and its footer, and the tabs if wanted, into a new panel, and puts the
// replacement where the list was. The panel is returned without a place of its own: the caller
// must add it to the replacement, as placeLeftPanel does.
QWidget *TFormListingForm::takeList(QWidget *parent, QWidget *replacement, bool withTabs)
{
    auto *layout = qobject_cast<QBoxLayout *>(this->layout());
    // Read before anything is moved, because removing the tabs from the layout would lose the
    // position.
    const int at = layout->indexOf(TC);
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget *> moved{DBView, Footer};
    if (withTabs)
        moved.prepend(TC);
    for (QWidget *w : moved) {
        layout->removeWidget(w);
        // Only the grid stretches; the tabs and the footer keep their own height.
        column->addWidget(w, w == DBView ? 1 : 0);
    }
    layout->insertWidget(at, replacement, 1);
    return panel;
}

void TFormListingForm::warning(const QString &text) const
{
    DialogService::instance().messageBox(text, windowTitle(), DialogService::Warning, DialogService::Ok);
}

// Prepares the register without reading its records; that waits for the first activation. False
// means that the table's name was refused. Errors in the hooks or in the additional fields are
// shown, but the window still opens.
bool TFormListingForm::SetListing(const ListingConfig &config)
{
    _table = config.TableName;
    QString from;
    try {
        // The name may come from data (a data set's system name): only an identifier reaches the SQL.
        from = tableRef(_table) + QStringLiteral(" K");
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        return false;
    }
    SearchPanel->setVisible(config.ShowSearch);
    // The filter items must have been added before this call, and it sets the conditions that the
    // first search will use.
    if (config.ShowSearch)
        prepareFilterButtons();
    _caption = config.ModuleCaption;
    if (!_caption.isEmpty())
        setWindowTitle(_caption);
    _ModuleName = config.PermissionName;
    _grid_view_name = config.GridViewName;
    _select_mode = config.SelectMode;
    _multi_select = config.MultiSelect;
    if (_multi_select)
        SetMultiSelect();
    _form_class = config.FormClass;
    applyRights(config);
    preparePrintButton();
    _sub_id = config.SubId;
    OkButton->setVisible(_select_mode);
    // The alias K is fixed here; the search conditions and the empty fallback query in runQuery
    // rely on it.
    LocalQuery.setLine(QueryTemplate::TableLine, from);
    // The line is set only for a positive id, so a register opened without a parent record is not
    // narrowed by one.
    if (_sub_id > 0)
        LocalQuery.setLine(QueryTemplate::SubIdLine, QString::number(_sub_id));
    // Each hook has its own try, so a failure in OpenFormQuery is shown and SetFormElements still
    // runs. Calling through the member pointer reaches the derived overrides.
    for (const auto hook : {&TFormListingForm::OpenFormQuery, &TFormListingForm::SetFormElements}) {
        try {
            (this->*hook)();
        } catch (const std::exception &e) {
            m_ctx.showError(e);
        }
    }
    // Follows the hooks, because the additional columns are appended to whatever fields and
    // columns the register has declared by then.
    m_additionalFields = HasAdditionalFields();
    if (m_additionalFields)
        AddAdditionalColumns();
    // Comes last, since the list of searchable fields is made from the final m_fields.
    if (config.ShowSearch)
        SetSzMode();
    return true;
}

// Counts hidden and deleted definitions as well, so a true answer may still lead to no added
// column. A failed query is shown and taken as none.
bool TFormListingForm::HasAdditionalFields()
{
    try {
        QSqlQuery q = db::execute(m_ctx.db, QStringLiteral("select count(*) from app_fields where table_name = ?"),
                                  {_table}, db::Access::Read);
        return q.next() && q.value(0).toInt() > 0;
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        return false;
    }
}

void TFormListingForm::AddAdditionalColumns()
{
    // Field kind, tag and display format of each field type; other types get no field.
    struct Kind {
        FieldKind kind;
        int tag;
        const char *format;
    };
    static const QHash<QString, Kind> kinds{
        {"T", {FieldKind::Text, 3, ""}},          {"C", {FieldKind::Text, 10, ""}},
        {"N", {FieldKind::Integer, 7, ",0"}},     {"D", {FieldKind::DateTime, 3, ""}},
        {"R", {FieldKind::Currency, 7, ",0.00"}}, {"L", {FieldKind::Text, 3, ""}},
        {"X", {FieldKind::Text, 3, ""}},          {"H", {FieldKind::Text, 3, ""}}};
    try {
        QSqlQuery q =
            db::execute(m_ctx.db,
                        QStringLiteral("select dbo.UnQuotText(F.nazwa) as caption, F.field_name, F.field_type, "
                                       "F.field_size from app_fields F where F.table_name = ? and "
                                       "F.field_visible = 'yes' and F.sys_deleted = 'no' order by F.ordering"),
                        {_table}, db::Access::Read);
        // The lists are extended as copies and declared after the last row has been read, so a
        // query that fails on the way does not leave half of the new fields and columns in the
        // grid.
        QList<FieldDesc> fields = m_fields;
        QList<ColumnDesc> columns = DBView->columns();
        QStringList names;
        while (q.next()) {
            const QString name = q.value(1).toString();
            const auto kind = kinds.constFind(q.value(2).toString());
            // The name becomes part of the SQL text, so one that is not a plain identifier is left
            // out, as is a field of a type missing from the table above.
            if (!db::isSafeIdentifier(name) || kind == kinds.cend())
                continue;
            const QString caption = q.value(0).toString();
            names << name;
            fields.append({name,
                           caption,
                           kind->tag,
                           kind->kind,
                           q.value(3).toInt(),
                           {},
                           false,
                           QString::fromLatin1(kind->format)});
            columns.append({QStringLiteral("col_") + name, name, caption, kind->tag, false});
            // Tag 7 marks the types "N" and "R", whose columns are summed in the footer.
            if (kind->tag == 7)
                m_footer << name;
        }
        // The query must deliver the new columns before the model and the grid declare them, and
        // declareFields must come before declareColumns, which looks the fields up.
        LocalQuery.AddAdditionalColumns(names);
        declareFields(fields);
        declareColumns(columns);
    } catch (const std::exception &e) {
        m_ctx.showError(AppError(
            e, TranslateText(QStringLiteral("Wystąpił błąd podczas pobierania informacji o polach dodatkowych."))));
    }
}

// An empty permission name or "*" means that no right is checked. With a named right, the session
// decides about adding, editing and deleting one by one. Without a record window nothing can be
// opened, so all three are off.
void TFormListingForm::applyRights(const ListingConfig &config)
{
    const QString &right = config.PermissionName;
    const bool checked = !right.isEmpty() && right != QLatin1String("*");
    if (_form_class) {
        _add = !checked || m_ctx.session.CheckPrivAdd(right);
        _edit = !checked || m_ctx.session.CheckPrivEdit(right);
        _delete = !checked || m_ctx.session.CheckPrivDelete(right);
    } else {
        _add = _edit = _delete = false;
    }
    // Runs before any button reads the flags, so that the filter has its say first.
    ApplyPermissionFilter(config.PermissionFilter, _add, _edit, _delete);
    // The general right to the module decides whether the buttons are there at all; the three
    // flags only enable or rename them.
    m_recordButtons = _form_class && (!checked || m_ctx.session.CheckPriv(right));
    showRecordButtons();
    if (!m_recordButtons)
        return;
    AddButton->setEnabled(_add);
    updateButtons();
}

// A read-only register keeps the Edit button, as its way to view a record, and hides those that
// would change data.
void TFormListingForm::showRecordButtons()
{
    const bool changes = m_recordButtons && m_formEditable;
    EditButton->setVisible(m_recordButtons);
    AddButton->setVisible(changes);
    DeleteButton->setVisible(changes);
    ExpandAddButton->setVisible(changes && GetDefaultItem(AddPopup));
    ExpandDeleteButton->setVisible(changes && GetDefaultItem(DeletePopup));
    // Three texts for one button: "Edytuj" with the right to edit, "Zobacz" without it, and
    // "Zobacz szczegóły" in a read-only register, which needs the wider minimum of 135.
    EditButton->setText(m_formEditable ? TranslateText(_edit ? QStringLiteral("Edytuj") : QStringLiteral("Zobacz"))
                                       : TranslateText(QStringLiteral("Zobacz szczegóły")));
    EditButton->setMinimumWidth(m_formEditable ? 90 : 135);
}

void TFormListingForm::SetSzMode()
{
    // Cleared first, so a second call does not list the fields twice.
    szMode->clear();
    for (const FieldDesc &f : m_fields)
        if (f.tag == FieldTag::Searched)
            szMode->addItem(TranslateKnown(f.label), f.label); // the field is found by its own label
}

void TFormListingForm::FirstShow()
{
    // Called once, from the first showEvent; isVisibleTo leaves the chooser alone in a register
    // opened without a search panel.
    if (SearchPanel->isVisibleTo(this) && szMode->count() > 0)
        szMode->setCurrentIndex(0);
}

// Runs at each showing, not just the first. With PreActivate the data is read at once; the queued
// request may then activate again, which repeats FormActivation but not FirstActivation.
void TFormListingForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (docked())
        CancelButton->hide(); // the main window closes a module
    QMetaObject::invokeMethod(this, &TFormListingForm::fitExtraFilters, Qt::QueuedConnection);
    if (PreActivate)
        ActivateForm();
    if (m_creating) {
        FirstShow();
        m_creating = false;
    }
    if (!DontSendActivationRequest)
        SendActivationRequest();
}

void TFormListingForm::SendActivationRequest()
{
    // Queued, so the window finishes showing before the first query holds it up.
    QMetaObject::invokeMethod(this, &TFormListingForm::ActivateForm, Qt::QueuedConnection);
}

// The first-time work runs once, while FormActivation runs on each activation.
void TFormListingForm::ActivateForm()
{
    if (!FormActivated)
        FirstActivation();
    FormActivation();
}

// The saved columns are restored before any data arrives. FormActivated must be set before
// AfterFiltrClick, because a search asked for while it is false returns at once. The flag also
// allows the layout to be saved, so a window that was never activated does not overwrite the
// stored one.
void TFormListingForm::FirstActivation()
{
    LoadViewLayout();
    AfterLayoutLoaded();
    FormActivated = true;
    AfterFiltrClick();
}

void TFormListingForm::FormActivation()
{
    reevaluateExternalFilters();
    // Follows the filters, whose new search could move the current row. The requested record is
    // used once, so later activations leave the user's own position alone.
    if (SelectedID > 0) {
        relocate(SelectedID);
        SelectedID = 0;
    }
    if (szText->isVisibleTo(this) && szText->isEnabled())
        szText->setFocus();
}

// Empty, which means no condition, when the chooser is hidden, no field is chosen or no text is
// typed.
QString TFormListingForm::searchFieldCondition()
{
    if (!szMode->isVisibleTo(this) || szMode->currentIndex() < 0 || szText->text().isEmpty())
        return {};
    // Looked up by the untranslated label that SetSzMode stored as the entry's data; the visible
    // text may be in another language.
    const int i = FindFieldByDisplayLabel(m_fields, szMode->currentData().toString());
    if (i < 0) {
        warning(TranslateFormat(QStringLiteral("Pole '%s' nie zostało znalezione."), {szMode->currentText()}));
        return {};
    }
    const FieldDesc &f = m_fields[i];
    // The origin goes along with the K. name because a field can come from another table:
    // "record_user" is read from SU.imie_nazwisko.
    return BuildSearchCondition(szText->text(), QStringLiteral("K.") + f.name, f.origin, false, f.kind);
}

// Builds the search line anew from all the sources, so conditions of an earlier search do not pile
// up. The column filters are not among them: SetColumnFilter gives those to the model directly.
void TFormListingForm::SearchButtonClick()
{
    if (!FormActivated)
        return;
    // Read before the query, because refreshing resets the model and with it the current row.
    const int keepId = GetSelectedID();
    SearchParts parts;
    parts.global = GlobalSearchCondition;
    parts.own = GetSearchCondition();
    parts.external = _ExtFilterQuery;
    // The conditions are read from the buttons whether they are visible or not, so an extra filter
    // hidden for lack of room still applies.
    for (const QToolButton *b : {FiltrBtn, ExtFilter1Btn, ExtFilter2Btn})
        parts.filters << b->property("condition").toString();
    parts.field = searchFieldCondition();
    LocalQuery.setLine(QueryTemplate::SearchLine, BuildSearchLine(parts));
    runQuery(keepId);
    AfterSearch();
}

// Runs the current text of LocalQuery and returns to the record keepId if it is still listed. It
// does not rebuild the conditions; that is the caller's task.
void TFormListingForm::runQuery(int keepId)
{
    if (!db::isSafeIdentifier(_table)) { // refused by SetListing, which told the user
        LocalDS->clear();
        return;
    }
    LocalDS->setQuery(LocalQuery.text());
    try {
        LocalDS->refresh();
    } catch (const std::exception &e) {
        // Record ids are positive, so this condition matches nothing and gives an empty grid
        // instead of a failed one. If even that query fails, the model is cleared. The line stays
        // in LocalQuery until the next SearchButtonClick sets it again.
        LocalQuery.setLine(QueryTemplate::SearchLine, QStringLiteral("and K.id = 0"));
        LocalDS->setQuery(LocalQuery.text());
        try {
            LocalDS->refresh();
        } catch (const std::exception &) {
            LocalDS->clear();
        }
        // Shown last, so the grid is in a defined state while the message is open. Returning here
        // also skips the sums, which would fail with the same query.
        m_ctx.showError(AppError(e, SearchErrorText()));
        return;
    }
    relocate(keepId);
    updateFooter();
}

void TFormListingForm::relocate(int id)
{
    // The record may have been deleted or filtered out, or the id may be 0; the grid then goes to
    // its first row.
    if (!DBView->locate(id))
        GridGoFirst();
    updateButtons();
}

void TFormListingForm::recordChanged(const QString &table, const QObject *origin)
{
    // What this register or a window it opened changed, it shows after the operation.
    if (origin == this || (origin && origin->parent() == this) || RefreshBusy)
        return;
    // For its own table the register only repeats the last query. A followed table can also change
    // the tabs, so that case takes the full refresh.
    if (RecordEvents::sameTable(table, _table)) {
        if (FormActivated) // before its first search there is nothing to read again
            LocalQueryRefresh();
    } else if (std::any_of(m_followedTables.cbegin(), m_followedTables.cend(),
                           [&table](const QString &t) { return RecordEvents::sameTable(t, table); }))
        RefreshAll();
}

void TFormListingForm::translateForm(const QString &section)
{
    // The translation callback is optional; without it the texts stay as they were written.
    if (m_ctx.translateForm)
        m_ctx.translateForm(this, section);
}

void TFormListingForm::notifyChanged(int id, RecordChange change)
{
    // Passing this as the origin makes recordChanged skip the event here, so the caller refreshes
    // its own grid itself.
    m_ctx.events.notify(_table, id, change, this);
}

// Repeats the last search as it was; text typed since then is not applied. The flag keeps out a
// nested refresh and also makes recordChanged ignore events that arrive meanwhile.
void TFormListingForm::LocalQueryRefresh()
{
    if (RefreshBusy)
        return;
    RefreshBusy = true;
    runQuery(GetSelectedID());
    RefreshBusy = false;
}

void TFormListingForm::updateFooter()
{
    const bool shown = !m_footer.isEmpty() && !HideFooter;
    Footer->setVisible(shown);
    if (!shown)
        return;
    QHash<int, QString> texts;
    try {
        // If the sums cannot be read, the error is shown and the footer is emptied, so it never
        // keeps the totals of an earlier query.
        const QHash<QString, QString> sums = LocalDS->sums(m_footer);
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            const int c = LocalDS->fieldColumn(it.key());
            // A summed column that the model does not have is skipped; the others are formatted
            // with their field's own display format, such as ",0.00".
            if (c >= 0)
                texts.insert(c, RegisterModel::formatNumber(it.value(), m_fields[c].displayFormat));
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    Footer->setTexts(texts);
}

void TFormListingForm::updateButtons()
{
    const bool record = GetSelectedID() > 0;
    // Does not depend on the right to edit, because without it the button still opens the record
    // for viewing.
    EditButton->setEnabled(record);
    DeleteButton->setEnabled(_delete && record);
    ExpandDeleteButton->setEnabled(DeleteButton->isEnabled());
    // isHidden tests the button's own flag and works before the window is on screen. Exporting
    // follows printing, so it is enabled only where the Print button is in use and a record is
    // current.
    PrintButton->setEnabled(!PrintButton->isHidden() && record);
    ExpandPrintButton->setEnabled(PrintButton->isEnabled());
    ExportButton->setEnabled(PrintButton->isEnabled());
}

void TFormListingForm::GridGoFirst()
{
    DBView->GridGoFirst();
}

void TFormListingForm::RefreshAll()
{
    // The tab is remembered by its caption, because RefreshTC may rebuild the tabs and shift their
    // positions.
    const QString caption = TC->currentIndex() >= 0 ? TC->tabText(TC->currentIndex()) : QString();
    RefreshTC(QString());
    if (!caption.isEmpty()) {
        // Holds back the search that a tab change starts; one search follows below. If no tab has
        // the old caption any more, the selection stays as RefreshTC left it.
        TCBusy = true;
        for (int i = 0; i < TC->count(); ++i)
            if (TC->tabText(i) == caption)
                TC->setCurrentIndex(i);
        TCBusy = false;
    }
    SearchButtonClick();
}

void TFormListingForm::SetFormEditable(bool Value)
{
    if (Value == m_formEditable)
        return;
    // Set before the two calls below, since showRecordButtons chooses the buttons and their text
    // by it.
    m_formEditable = Value;
    showRecordButtons();
    RefreshView();
}

QSplitter *TFormListingForm::placeLeftPanel(QWidget *panel)
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    // The splitter is both the panel's parent and the replacement, so it takes the list's place in
    // the window and then receives the list as its right side.
    QWidget *right = takeList(splitter, splitter, true);
    splitter->addWidget(panel);
    splitter->addWidget(right);
    // Index 1 is the list: it takes the extra width when the window grows, while the left panel
    // keeps its own.
    splitter->setStretchFactor(1, 1);
    return splitter;
}

void TFormListingForm::SetListingWhite()
{
    for (QWidget *w : {static_cast<QWidget *>(SearchPanel), static_cast<QWidget *>(ButtonPanel)}) {
        // Without this a child widget does not paint its Window colour, and the palette below
        // would have no effect.
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::white);
        w->setPalette(p);
    }
}

void TFormListingForm::HideTabs()
{
    TC->setVisible(false);
    WhitePanel->setVisible(false);
}

void TFormListingForm::SetMultiSelect()
{
    DBView->setSelectionMode(_multi_select ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    {
        // Without the blocker, clearing the tick would run the toggled handler, which sets single
        // selection again right after it was extended.
        const QSignalBlocker quiet(MultiselectItem);
        MultiselectItem->setChecked(false);
    }
    // A register opened for choosing several records stays in that mode, so the user is not
    // offered the switch.
    MultiselectItem->setVisible(!_multi_select);
    SelectAllItem->setEnabled(_multi_select);
}

int TFormListingForm::GetSelectedIndex() const
{
    // The position among the records, negative when there is no current one; GetSelectedID gives
    // the record's id instead.
    return LocalDS->ordinalOf(DBView->currentIndex());
}

int TFormListingForm::GetSelectedID() const
{
    return DBView->currentId();
}

int TFormListingForm::GetRecordsCount() const
{
    return LocalDS->recordCount();
}

// With multiple selection a current row is required; with single selection it is enough that the
// register has any records.
bool TFormListingForm::IsRecord() const
{
    const bool multi = _multi_select || MultiselectItem->isChecked();
    return multi ? GetSelectedIndex() >= 0 : GetRecordsCount() > 0;
}

int TFormListingForm::GetSelectedCount() const
{
    return int(DBView->selectedIds().size());
}

QVariant TFormListingForm::ViewGetField(const QString &AFieldName) const
{
    // Without a current record the result is an invalid QVariant, which turns into an empty text
    // or zero.
    const int ordinal = GetSelectedIndex();
    return ordinal < 0 ? QVariant() : LocalDS->value(ordinal, AFieldName);
}

QString TFormListingForm::GetRecordTitleField() const
{
    // The first field declared as required serves as the record's title; a register without one
    // has no titles.
    for (const FieldDesc &f : m_fields)
        if (f.required)
            return f.name;
    return {};
}

QString TFormListingForm::GetRecordTitle()
{
    const QString field = GetRecordTitleField();
    if (field.isEmpty() || GetSelectedID() <= 0)
        return {};
    return UnQuotText(ViewGetField(field).toString());
}

void TFormListingForm::LoadViewLayout()
{
    const int user = m_ctx.userId();
    if (user == 0 || _grid_view_name.isEmpty())
        return;
    try {
        const UserValues values = m_ctx.userValues();
        int usedUser = user;
        // The layout found may belong to another user, whose id comes back in usedUser. The
        // setting for fitted columns is then read from the same user, so that both halves match.
        if (const auto layout = values.loadLayout(user, _grid_view_name, &usedUser)) {
            DBView->header()->restoreState(QByteArray::fromBase64(layout->toLatin1()));
            // Follows restoreState, so that the toggled handler has the last word on how the
            // columns resize.
            ColumnsFixedItem->setChecked(values.loadColumnsFixed(usedUser, _grid_view_name));
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
    Footer->setVisible(!m_footer.isEmpty() && !HideFooter);
}

void TFormListingForm::SaveViewLayout()
{
    const int user = m_ctx.userId();
    // SaveGridView returning true ends the saving here. Without a signed-in user or a view name
    // there is no key to store the layout under.
    if (SaveGridView() || !FormActivated || user == 0 || _grid_view_name.isEmpty())
        return;
    // This runs from the destructor, where an exception getting out would end the program, so each
    // kind is caught.
    try {
        const UserValues values = m_ctx.userValues();
        values.saveLayout(user, _grid_view_name, QString::fromLatin1(DBView->header()->saveState().toBase64()));
        values.saveColumnsFixed(user, _grid_view_name, ColumnsFixedItem->isChecked());
    } catch (...) {
        // A layout that cannot be stored is not worth an error at closing.
    }
}

void TFormListingForm::reject()
{
    // Esc and Cancel end up here. A docked register is part of the main window, which closes it
    // itself, so the request is ignored.
    if (!docked())
        QDialog::reject();
}

void TFormListingForm::keyPressEvent(QKeyEvent *event)
{
    // Enter belongs to the search and the grid, never to a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Sends the grid's own signal, so Enter does exactly what a double click does: choose or
        // open. Enter in the search text is handled by its returnPressed connection.
        if (DBView->hasFocus())
            DBView->recordDoubleClicked(GetSelectedID());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormListingForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the field chooser moves on to the search text.
    if (watched == szMode && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            szText->setFocus();
            // The key is used up here, so neither the chooser nor the dialog acts on it again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormListingForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // After the layouts have placed the bar for the new width.
    QMetaObject::invokeMethod(this, &TFormListingForm::fitExtraFilters, Qt::QueuedConnection);
}

void TFormListingForm::fitExtraFilters()
{
    // The bar's items at the width they ask for; the extra filter buttons,
    // which ask for no minimum (so no register widens the main window),
    // are shown while they fit in full and keep 50 px from the "Szukaj"
    // label, so they are never squeezed.
    auto *row = static_cast<QBoxLayout *>(SearchPanel->layout());
    // A layout without a spacing of its own may report a negative one, which would make the bar
    // look narrower than it is.
    const int spacing = std::max(0, row->spacing());
    const QList<QWidget *> extra{ExtFilter1Btn, Shape4, ExtFilter2Btn, Shape5};
    // The margins and the 50 px to be kept free are counted as used from the start.
    int used = row->contentsMargins().left() + row->contentsMargins().right() + 50;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        // Skips the stretch, which is no widget, the extra buttons being decided on here, and
        // whatever is hidden and takes no room.
        if (!item->widget() || extra.contains(item->widget()) || !item->widget()->isVisibleTo(SearchPanel))
            continue;
        used += item->sizeHint().width() + spacing;
    }
    int room = SearchPanel->width() - used;
    // The first filter is served first. With 200 px of room and spacing 6, a button of 120 with
    // its line of 1 wants 133 and is shown; the 67 left are too few for a second one of that size.
    // If the first does not fit, a narrower second one still may.
    for (const auto &[button, shape, popup] :
         {std::tuple{ExtFilter1Btn, Shape4, ExtFilter1Popup}, std::tuple{ExtFilter2Btn, Shape5, ExtFilter2Popup}}) {
        const int wanted = button->sizeHint().width() + shape->width() + 2 * spacing;
        const bool shown = button->isEnabled() && !popup->actions().isEmpty() && wanted <= room;
        if (shown)
            room -= wanted;
        button->setVisible(shown);
        shape->setVisible(shown);
    }
}

// QDialog closes by calling reject(), which does nothing in a docked register and would so refuse
// the close; the plain widget handler accepts it.
void TFormListingForm::closeEvent(QCloseEvent *event)
{
    if (docked())
        QWidget::closeEvent(event);
    else
        QDialog::closeEvent(event);
}

int TFormListingForm::showModal()
{
    // The event loop is started from within the dialog service, so the service knows about the
    // modal window for as long as it is open.
    return DialogService::instance().execModal(this, [this] { return exec(); });
}

bool TFormListingForm::multiSelecting() const
{
    // True only when the user switched multiple selection on from the menu; a register opened for
    // it keeps that entry unticked, see _multi_select.
    return MultiselectItem->isChecked() && DBView->selectionMode() == QAbstractItemView::ExtendedSelection;
}

} // namespace arvena::fw
