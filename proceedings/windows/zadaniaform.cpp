/*
 * Lists tasks in a register that can stand alone, serve as a picker or sit inside a document's or
 * contractor's window. The constructor declares the query, columns, filters, tabs and menu; each
 * search then joins the visibility rule, the tab's condition and the chosen filter. The query
 * computes yes/no flags such as zadanie_obce and do_zrobienia, and styleCell paints from them
 * without further reads. The menu actions write straight to the database, announce the change and
 * search again. An embedded list gets its owner's condition before SetListing is called.
 */
#include "proceedings/windows/zadaniaform.h"

#include "framework/widgets/registercell.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/zadanianowyform.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>

namespace arvena::proceedings {

namespace {
// The permission name an embedded list is opened with; a standalone one takes its name from the
// config it is given.
const QString kModule = QStringLiteral("moduly_zadania");

// Tasks from somebody else: a light row, darker when selected.
const QColor kForeignRow(0xFF, 0xEE, 0x99);
const QColor kForeignSelected(0xDD, 0xCC, 0x77);

// Priority 0 and any value outside -1 to 2 get the green flag, whereas priorityName gives an empty
// text outside that range.
QString priorityIcon(int priority)
{
    switch (priority) {
    case -1:
        return QStringLiteral("flag-blue");
    case 1:
        return QStringLiteral("flag-red");
    case 2:
        return QStringLiteral("emblem-important");
    default:
        return QStringLiteral("flag-green");
    }
}

QString priorityName(int priority)
{
    static const QStringList names{QStringLiteral("Niski"), QStringLiteral("Normalny"), QStringLiteral("Wysoki"),
                                   QStringLiteral("Krytyczny")};
    // Priorities start at -1 and the list at 0, hence the shift by one: -1 reads names[0],
    // "Niski", and 2 reads names[3], "Krytyczny". The range test keeps the index inside the list.
    return priority >= -1 && priority <= 2 ? TranslateText(names[priority + 1]) : QString();
}
} // namespace

TZadaniaForm::TZadaniaForm(fw::FrameworkContext &ctx, QWidget *owner) : TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("ZadaniaForm"));
    setWindowTitle(TranslateText(QStringLiteral("Zadania")));
    declareQuery();
    declareFilters();
    // The tab captions are translated with their full stop, which they drop.
    TCBusy = true;
    // Tabs already present are renamed and lacking ones added, so the tab index always equals the
    // index in TaskTabKeys. GetSearchCondition relies on this when it passes the current index to
    // the task rules.
    for (int i = 0; i < TaskTabCount; ++i) {
        QString caption = TranslateText(TaskTabKeys()[i]);
        if (const qsizetype dot = caption.indexOf(QLatin1Char('.')); dot >= 0)
            caption.remove(dot, 1);
        if (i < TC->count())
            TC->setTabText(i, caption);
        else
            TC->addTab(caption);
    }
    TC->setCurrentIndex(0);
    TCBusy = false;
    followTables(ActingForTables());
    // The painter captures this form, and DBView calls it for the cells it draws.
    fw::SetCellStyle(*DBView, [this](fw::RegisterCell &cell) { styleCell(cell); });
    LocalDS->setGroupCaption(TaskDateGroupCaption);

    GridPopup->addSeparator();
    MarkDoneItem = GridPopup->addAction(TranslateText(QStringLiteral("Oznacz zadanie jako wykonane")));
    MarkDoneItem->setObjectName(QStringLiteral("MarkDoneItem"));
    MarkNotDoneItem = GridPopup->addAction(TranslateText(QStringLiteral("Oznacz zadanie jako niewykonane")));
    MarkNotDoneItem->setObjectName(QStringLiteral("MarkNotDoneItem"));
    DeleteDoneItem = GridPopup->addAction(TranslateText(QStringLiteral("Usuń wszystkie wykonane zadania")));
    DeleteDoneItem->setObjectName(QStringLiteral("DeleteDoneItem"));
    // Which of the items are shown depends on the selected row, so it is decided each time the
    // menu opens.
    connect(GridPopup, &QMenu::aboutToShow, this, &TZadaniaForm::UpdateTaskItems);
    connect(MarkDoneItem, &QAction::triggered, this, [this] { MarkDone(true); });
    connect(MarkNotDoneItem, &QAction::triggered, this, [this] { MarkDone(false); });
    connect(DeleteDoneItem, &QAction::triggered, this, &TZadaniaForm::DeleteAllDone);
    // Called last, when the menu actions exist and carry their object names.
    translateForm(QStringLiteral("ZadaniaForm"));
}

void TZadaniaForm::declareQuery()
{
    // The placeholders in the grouping expression are filled with translated names, in the order
    // TaskDateGroupNames gives them, so the rows come back with captions in the user's language.
    const QString group = ReplaceDateGroupPlaceholders(TaskDateGroupSql(), [] {
        QStringList names;
        for (const QString &name : TaskDateGroupNames())
            names << TranslateText(name);
        return names;
    }());
    LocalQuery.setLine(0, QStringLiteral("select 0 as lp, (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) "
                                         "as record_user, K.id, coalesce(UZ.imie_nazwisko, '') as "
                                         "uzytkownik_str, (case when dbo.GetSubstituteP(K.uzytkownik_id, K.prywatne) "
                                         "<> K.uzytkownik_id then 'yes' else 'no' end) as czy_zastepstwo,"));
    LocalQuery.setLine(1, QStringLiteral("K.priorytet, K.dokument_id, K.kontrahent_id, K.opis, K.data_dodania, "
                                         "K.data_sygnalizacji, K.termin_wykonania, K.prywatne, K.wykonane,"));
    // zadanie_obce is 'yes' when the user who added the task is not the one it is for.
    // do_zrobienia needs an undone task whose signal date is empty or past: an undone task
    // signalled tomorrow gives 'no', and the same task gives 'yes' once that moment has passed.
    LocalQuery.setLine(2, QStringLiteral("(case when K.sys_user = K.uzytkownik_id then 'no' else 'yes' end) as "
                                         "zadanie_obce, (case when K.wykonane = 'no' and (K.data_sygnalizacji is "
                                         "null or K.data_sygnalizacji < localtimestamp) then 'yes' else 'no' end) as "
                                         "do_zrobienia, ")
                              + group + QStringLiteral(" as grupa,"));
    // uwagi is only searched, never read; the order keys put tasks from
    // others first and the higher priority first.
    LocalQuery.setLine(3, QStringLiteral("cast(null as text) as uwagi, (case when K.sys_user = K.uzytkownik_id then 1 "
                                         "else 0 end) as obce_kolejnosc, -K.priorytet as priorytet_kolejnosc"));
    // Left joins keep a task in the list even when one of its users has no row in uzytkownicy.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user "
                                                                   "left join uzytkownicy UZ on UZ.id = "
                                                                   "K.uzytkownik_id"));
    using fw::FieldTag::Internal;
    using fw::FieldTag::Listed;
    using fw::FieldTag::Searched;
    // The first column carries the group rows' captions: the row number, always shown.
    declareFields({{"lp", "L.p.", Internal, FieldKind::Integer},
                   {"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"uzytkownik_str", "Zadanie dla", Searched, FieldKind::Text, 100, "UZ.imie_nazwisko"},
                   {"priorytet", "Priorytet", Listed, FieldKind::Integer},
                   {"opis", "Opis zadania", Searched, FieldKind::Text, 0, {}, true},
                   {"data_dodania", "Data dodania", Listed, FieldKind::DateTime},
                   {"data_sygnalizacji", "Data sygnalizacji", Listed, FieldKind::DateTime},
                   {"termin_wykonania", "Termin wykonania", Listed, FieldKind::DateTime},
                   {"prywatne", "Prywatne", fw::FieldTag::Tick, FieldKind::Text, 3},
                   {"wykonane", "Wykonane", fw::FieldTag::Tick, FieldKind::Text, 3},
                   {"record_user", "Dodane przez", Listed, FieldKind::Text, 100, "SU.imie_nazwisko"},
                   {"uwagi", "Uwagi", Searched, FieldKind::Text, 0, "K.uwagi"},
                   {"dokument_id", "Dokument", Internal, FieldKind::Integer},
                   {"kontrahent_id", "Kontrahent", Internal, FieldKind::Integer},
                   {"czy_zastepstwo", "Zastępstwo", Internal, FieldKind::Text, 3},
                   {"zadanie_obce", "Zadanie obce", Internal, FieldKind::Text, 3},
                   {"do_zrobienia", "Do zrobienia", Internal, FieldKind::Text, 3},
                   {"grupa", "Grupa", Internal, FieldKind::Text, 60},
                   {"obce_kolejnosc", "", Internal, FieldKind::Integer},
                   {"priorytet_kolejnosc", "", Internal, FieldKind::Integer}});
    declareColumns({{"DBViewLp", "lp", "L.p.", 123, true, 64},
                    {"uzytkownik_str", 0, true, 160},
                    {"priorytet", 0, true, 100},
                    {"opis", 0, true, 360},
                    {"data_dodania", 0, true, 150},
                    {"data_sygnalizacji", 0, true, 150},
                    {"termin_wykonania", 0, true, 150},
                    {"prywatne", 10, true, 70},
                    {"wykonane", 10, true, 80},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 150},
                    {"DBViewID", "id", "Numer ID", 0, false}});
    // The deadline ranks above the priority, which decides only between equal deadlines. Because
    // it is negated, critical (-2) sorts before high (-1), normal (0) and low (1).
    setDefaultOrder(
        {QStringLiteral("obce_kolejnosc"), QStringLiteral("termin_wykonania"), QStringLiteral("priorytet_kolejnosc")});
}

void TZadaniaForm::declareFilters()
{
    // Has an empty condition and so narrows nothing.
    AllTasksItem = addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Wszystkie zadania")), QString(), 0, 0, true);
    const struct {
        const char *caption;
        int priority;
    } priorities[] = {
        {"Priorytet: Niski", -1}, {"Priorytet: Normalny", 0}, {"Priorytet: Wysoki", 1}, {"Priorytet: Krytyczny", 2}};
    // The condition is fixed here, for example "K.priorytet = -1" for the low priority, unlike the
    // external filters below.
    for (const auto &p : priorities)
        addFilterItem(FiltrPopup, TranslateText(QString::fromUtf8(p.caption)),
                      QStringLiteral("K.priorytet = %1").arg(p.priority), 1);
    // These items carry only a tag. GetFilterQuery builds the condition when it is needed, since
    // it depends on the user (200 to 203) or on the row focused in another register (100 to 102).
    addExternalFilters({{"Zadania dla mnie", 200},
                        {"Zadania dla mnie w zastępstwie", 203},
                        {"Zadania dla mnie od innych użytkowników", 201},
                        {"Zadania zlecone innym użytkownikom", 202},
                        {"Zadania powiązane z zaznaczonym dokumentem", 100},
                        {"Zadania powiązane z zaznaczonym postępowaniem", 101},
                        {"Zadania powiązane z zaznaczonym kontrahentem", 102}});
}

namespace {
// Declared ahead because embed and picker call it before its definition; the unnamed namespace
// blocks of one source file are the same namespace.
TZadaniaForm *embeddedIn(fw::FrameworkContext &ctx, QWidget *panel, TaskOwner owner, int ownerId,
                         std::function<fw::TFormClassForm *(fw::TFormListingForm *)> recordWindow);
} // namespace

TZadaniaForm *TZadaniaForm::embed(fw::FrameworkContext &ctx, QWidget *panel, TaskOwner owner, int ownerId,
                                  std::function<fw::TFormClassForm *(fw::TFormListingForm *)> recordWindow)
{
    TZadaniaForm *form = embeddedIn(ctx, panel, owner, ownerId, std::move(recordWindow));
    // The form is already a child of the panel, which deletes it along with itself. Without a
    // layout on the panel, the caller has to place the returned form.
    if (panel->layout())
        panel->layout()->addWidget(form);
    return form;
}

fw::PickerRegister TZadaniaForm::picker(fw::FrameworkContext &ctx)
{
    // The returned function keeps a reference to ctx, so the context must outlive it.
    return [&ctx](QWidget *owner, const fw::ListingConfig &config, const fw::UserFieldDef &) -> fw::TFormListingForm * {
        const fw::TFormClassForm *record = nullptr;
        // Climbs from the owner through its parents to the nearest record window; record stays
        // null when there is none.
        for (QWidget *w = owner; w && !record; w = w->parentWidget())
            record = dynamic_cast<const fw::TFormClassForm *>(w);
        // Inside a record window with a positive SubId, the list is bound to that record. A window
        // on kontrahenci gives a contractor's list, any other table a document's. Without such a
        // window, or with SubId 0, the standalone register below is built.
        if (record && config.SubId > 0) {
            const bool contractor = record->_table.compare(QLatin1String("kontrahenci"), Qt::CaseInsensitive) == 0;
            return embeddedIn(ctx, owner, contractor ? TaskOwner::Contractor : TaskOwner::Document, config.SubId,
                              config.FormClass);
        }
        auto *form = new TZadaniaForm(ctx, owner);
        // The config passed in is const, so a copy takes the default record window when none is
        // given.
        fw::ListingConfig own = config;
        if (!own.FormClass)
            own.FormClass = &TZadaniaNowyForm::create;
        form->SetListing(own);
        return form;
    };
}

namespace {
TZadaniaForm *embeddedIn(fw::FrameworkContext &ctx, QWidget *panel, TaskOwner owner, int ownerId,
                         std::function<fw::TFormClassForm *(fw::TFormListingForm *)> recordWindow)
{
    auto *form = new TZadaniaForm(ctx, panel);
    // The Qt::Widget flag makes the form an ordinary child inside the panel instead of a window of
    // its own.
    form->setParent(panel, Qt::Widget);
    // Read by AfterLayoutLoaded, so it is set before SetListing.
    form->EmbeddedLayout = true;
    // Lifts the form's own size limits, so that the panel decides its size.
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form->SpecialFilterButton->hide();
    form->FiltrBtn->setEnabled(false);
    // The framework's sub-id line completes the condition.
    form->LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                             owner == TaskOwner::Document
                                 ? QStringLiteral("K.sys_deleted = 'no' and K.dokument_id =")
                                 : QStringLiteral("K.sys_deleted = 'no' and K.kontrahent_id ="));
    // For a document with id 15 the two lines read "... and K.dokument_id =" and "15". A negative
    // id becomes 0, which keeps the line a valid number.
    form->LocalQuery.setLine(fw::QueryTemplate::SubIdLine, QString::number(std::max(ownerId, 0)));
    form->CancelButton->hide();
    fw::ListingConfig config;
    config.PermissionName = kModule;
    config.GridViewName = QStringLiteral("zadania");
    config.TableName = QStringLiteral("zadania");
    config.SubId = ownerId;
    // An empty recordWindow falls back to the standard task window.
    config.FormClass = recordWindow ? std::move(recordWindow) : &TZadaniaNowyForm::create;
    form->SetListing(config);
    return form;
}
} // namespace

QString TZadaniaForm::GetSearchCondition()
{
    // The grouping follows the tab on every search: a tab change and a filter click both search.
    LocalDS->setGroupField(TaskTabGrouped(TC->currentIndex()) ? QStringLiteral("grupa") : QString());
    // The two texts are joined as they are, with nothing put between them, so a tab's condition
    // must bring its own connecting "and". The visibility rule is part of the search on every tab.
    return TaskVisibilityCondition(context().isAdmin(), context().userId()) + TaskTabCondition(TC->currentIndex());
}

// Gives 0 when FindRegister is unset, the register is not found or it has no rows, so callers need
// not tell these cases apart.
int TZadaniaForm::focusedRowOf(const QString &key) const
{
    fw::TFormListingForm *other = FindRegister ? FindRegister(key) : nullptr;
    if (!other || other->GetRecordsCount() == 0)
        return 0;
    return other->GetSelectedID();
}

bool TZadaniaForm::GetFilterQuery(int Tag, QString &Query)
{
    static const QHash<int, QString> registers{{100, QStringLiteral("moduly_dokumenty")},
                                               {101, QStringLiteral("moduly_postepowania")},
                                               {102, QStringLiteral("moduly_kontrahenci")}};
    // Tag 101 with row 15 focused in the proceedings register gives TaskLinkFilter(101, 15). A tag
    // outside the table, such as 200, goes to TaskUserFilter with the current user's id.
    Query = registers.contains(Tag) ? TaskLinkFilter(Tag, focusedRowOf(registers.value(Tag)))
                                    : TaskUserFilter(Tag, context().userId());
    // False tells the caller that no condition was made for this tag.
    return !Query.isEmpty();
}

void TZadaniaForm::AfterLayoutLoaded()
{
    if (!EmbeddedLayout)
        return;
    // The owner's tasks: who created them and whether they are private is not shown there.
    QList<fw::ColumnDesc> columns = DBView->columns();
    // Works on a copy of the grid's present columns, so the other columns keep what the loaded
    // layout gave them when the list is declared again.
    columns.removeIf([](const fw::ColumnDesc &c) {
        return c.field == QLatin1String("prywatne") || c.field == QLatin1String("record_user");
    });
    declareColumns(columns);
}

void TZadaniaForm::styleCell(fw::RegisterCell &cell) const
{
    QStyleOptionViewItem &option = cell.option;
    const bool foreign = cell.yes("zadanie_obce");
    // Fills the background for each column of the row, before the column's own styling below.
    if (foreign)
        cell.fillRow(kForeignRow, kForeignSelected);
    const int priority = cell.value("priorytet").toInt();
    const QString &field = cell.field();
    if (field == QLatin1String("opis")) {
        // Only the painted text is cut to 300 characters; the row's value is not changed.
        option.text = ShortenText(option.text, 300);
        // Low is blue, normal black, high and critical red. Critical stands out from high by the
        // bold font set below.
        const QColor colour = priority == -1 ? QColor(Qt::blue) : priority >= 1 ? QColor(Qt::red) : QColor(Qt::black);
        cell.setTextColour(colour);
        if (foreign) // on the light selection of a task from somebody else
            option.palette.setColor(QPalette::HighlightedText, colour);
        option.font.setBold(priority == 2);
        // One icon has to serve two flags, and private wins: a private task that is also due shows
        // the lock.
        const QIcon mark = cell.yes("prywatne")       ? themeIcon(QStringLiteral("object-locked"))
                           : cell.yes("do_zrobienia") ? themeIcon(QStringLiteral("view-pim-tasks-pending"))
                                                      : QIcon();
        if (!mark.isNull())
            cell.setIcon(mark);
    } else if (field == QLatin1String("uzytkownik_str")) {
        option.font.setBold(true);
        // Red marks a task whose user is currently represented by a substitute.
        if (cell.yes("czy_zastepstwo"))
            cell.setTextColour(Qt::red);
    } else if (field == QLatin1String("priorytet")) {
        // Replaces the stored number with its name, so the alignment is set to the left as for
        // text.
        option.text = priorityName(priority);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        cell.setIcon(themeIcon(priorityIcon(priority)));
    } else if (field.startsWith(QLatin1String("data_")) || field == QLatin1String("termin_wykonania")) {
        option.displayAlignment = Qt::AlignCenter;
    }
}

void TZadaniaForm::UpdateTaskItems()
{
    const int id = GetSelectedID();
    QString done;
    // An item that marks a task needs a selected row as well as the right to edit; deleting all
    // done tasks further down needs no row.
    const bool editable = FormEditable() && _edit && id > 0;
    if (editable) {
        try {
            // The state is read from the database rather than from the grid, whose row may be out
            // of date. When no row comes back, done stays empty and counts as not done.
            QSqlQuery q = db::execute(context().db, TaskDoneStateSql(), {id}, db::Access::Read);
            done = q.next() ? q.value(0).toString() : QString();
        } catch (const std::exception &e) {
            context().showError(e);
        }
    }
    // At most one of the two items is visible, the one that would change the task's state.
    MarkDoneItem->setVisible(editable && done != QLatin1String("yes"));
    MarkNotDoneItem->setVisible(editable && done == QLatin1String("yes"));
    DeleteDoneItem->setVisible(FormEditable() && _delete);
}

void TZadaniaForm::MarkDone(bool done)
{
    const int id = GetSelectedID();
    // Tested again here, so the method holds to the same conditions when it is called other than
    // from the menu.
    if (id <= 0 || !_edit || !FormEditable())
        return;
    try {
        db::execute(context().db, TaskMarkDoneSql(), {done ? QStringLiteral("yes") : QStringLiteral("no"), id});
        // Comes after the statement, so a failed update is not announced.
        notifyChanged(id, fw::RecordChange::Changed);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Stands outside the try block, so the list is read again after an error too and shows what
    // the database holds.
    SearchButtonClick();
}

void TZadaniaForm::DeleteAllDone()
{
    if (!_delete || !FormEditable())
        return;
    // No is the default button, so pressing Enter by habit deletes nothing.
    if (DialogService::instance().question(
            TranslatePChar(QStringLiteral("Czy na pewno chcesz usunąć wszystkie wykonane zadania (dodane przez "
                                          "Ciebie)?")),
            TranslatePChar(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    try {
        // The user's id is the only parameter: the current tab, filter and selection do not narrow
        // what is deleted.
        db::execute(context().db, TaskDeleteDoneSql(), {context().userId()});
        // Several rows may be gone, so 0 is passed instead of a single task's id.
        notifyChanged(0, fw::RecordChange::Deleted);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    SearchButtonClick();
}

void TZadaniaForm::DeleteButtonClick()
{
    if (!_form_class || !_delete || !FormEditable())
        return;
    // The framework's handling of the selected rows is kept, with the task list's own statement
    // for the deletion.
    deleteSelectedRows(TaskDeleteSelectedSql());
}

} // namespace arvena::proceedings
