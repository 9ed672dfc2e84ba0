/*
 * Builds the window that edits one row of uzytkownicy and the lists linked to it. The constructor
 * lays out the field page and the list pages, OpenFormQuery then fills the lookups and gives each
 * list the user's id, and SetFields ends in RefreshForm, which decides what the editor may change.
 * The administrator tick is the state most methods depend on: it empties the level, hides both
 * rights pages and leads the save to drop the user's rights. OkButtonClick turns a typed password
 * into a digest in a hidden field, and SaveFields compares the fields with the locked database row
 * and can still refuse the save.
 */
#include "shell/users/uzytkownicynowyform.h"

#include "framework/datasets/dataseteditform.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/positions/rolesform.h"
#include "shell/core/services/signin.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "shell/users/core/userlists.h"
#include "shell/users/core/userrules.h"
#include "shell/users/linkpanel.h"
#include "shell/users/pickers.h"
#include "shell/users/poziomyuprawnienform.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItem>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace arvena::users {

namespace {
// The one parameter is the user's id. The condition on U.dostepne also drops links whose right is
// not found, since a null there never equals 'yes', so the left join acts as an inner one. Sorting
// by nazwa_grupy first keeps the rows of a group together for the groupField of the panel. The
// text also goes through englishRightNames, so check that function when the query changes.
const char kRightsQuery[] =
    "select UU.id, UU.uprawnienie_id, U.nazwa_grupy, U.nazwa_uprawnienia, UU.dodawanie, UU.edycja, UU.usuwanie "
    "from uzytkownicy_uprawnienia UU left join uprawnienia U on (U.id = UU.uprawnienie_id) "
    "where UU.sys_deleted = 'no' and U.dostepne = 'yes' and UU.uzytkownik_id = ? "
    "order by U.nazwa_grupy, U.ordering";
} // namespace

TUzytkownicyNowyForm::TUzytkownicyNowyForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames)
    : TFormClassForm(ctx, owner), m_englishNames(englishNames)
{
    setObjectName(QStringLiteral("UzytkownicyNowyForm"));
    setWindowTitle(QStringLiteral("Dane użytkownika"));
    // Nothing may toggle DBadministrator before the later pages exist: buildMainPage connects the
    // box to a handler that runs RefreshForm, and that uses the panels made by buildRightsPages,
    // buildPathPage and buildDatasetsPage. Among the methods that call addTab, the order of the
    // calls is also the order of the tabs.
    buildMainPage();
    addAdditionalFieldsPage(QStringLiteral("Dane uzupełniające"));
    buildRightsPages();
    buildPathPage();
    buildDatasetsPage();
    buildDatasetRowsPage();
    // Five pages side by side on a 1024-pixel screen: tabs a little narrower.
    PC->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 7px; }"));
    resize(1000, 600);
    translateForm(QStringLiteral("UzytkownicyNowyForm"));
}

void TUzytkownicyNowyForm::buildMainPage()
{
    PC->setTabText(0, QStringLiteral("Dane podstawowe"));
    auto f = fields(firstPage());
    // Admits 1 to 50 characters: unaccented letters, digits, space, hyphen, underscore, dot and @.
    // So "jan_k-2" fits, while "żuk" does not, as ż lies outside a-z.
    DBlogin = f.masked(QStringLiteral("DBlogin"), QStringLiteral("Login"), QStringLiteral("[a-zA-Z0-9 \\-_.@]{1,50}"),
                       fw::Required);
    DBimie_nazwisko =
        f.text(QStringLiteral("DBimie_nazwisko"), QStringLiteral("Imię i nazwisko"), fw::Required | fw::RecordTitle);
    DBinicjaly = f.text(QStringLiteral("DBinicjaly"), QStringLiteral("Inicjały"));
    DBstanowisko = f.text(QStringLiteral("DBstanowisko"), QStringLiteral("Stanowisko"));
    // The department, superior and level lookups start without items. OpenFormQuery loads them
    // through fillDepartments, fillSuperiors and fillLevels, because their entries depend on the
    // record shown.
    DBdzial_id = f.lookup(QStringLiteral("DBdzial_id"), QStringLiteral("Dział firmy"), {});
    DBprzelozony_id = f.lookup(QStringLiteral("DBprzelozony_id"), QStringLiteral("Przełożony"), {});
    DBemail = f.masked(QStringLiteral("DBemail"), QStringLiteral("E-mail"), emailPattern());
    DBuwagi = f.text(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"), fw::DataAudit);
    // The order of the entries matters: showEvent selects index 0 for a new user who has no
    // language yet.
    DBdefault_language_code = f.lookup(
        QStringLiteral("DBdefault_language_code"), QStringLiteral("Język komunikacji"),
        {{QStringLiteral("pl"), QStringLiteral("polski")}, {QStringLiteral("en"), QStringLiteral("angielski")}});
    DBaktywny = f.check(QStringLiteral("DBaktywny"), QStringLiteral("Użytkownik aktywny"));
    f.section(QStringLiteral("RightsSectLabel"), QStringLiteral("Uprawnienia"));
    DBadministrator = f.check(QStringLiteral("DBadministrator"), QStringLiteral("Administrator"));
    DBpoziom_id = f.lookup(QStringLiteral("DBpoziom_id"), QStringLiteral("Poziom uprawnień"), {});
    f.section(QStringLiteral("PasswordSectLabel"), QStringLiteral("Hasło"));
    DBchange_password_required = f.check(QStringLiteral("DBchange_password_required"),
                                         QStringLiteral("Wymagaj zmiany hasła przy kolejnym logowaniu"));
    // Holds the digest, not the typed password. OkButtonClick writes it from Password1, and
    // SaveFields compares it with the stored one. Password1 and Password2 are created apart from
    // the record's fields, so what is typed there reaches the record only through this editor.
    DBpass = f.text(QStringLiteral("DBpass"), QString(), fw::Hidden);
    auto *layout = qobject_cast<QFormLayout *>(firstPage()->layout());
    Password1 = fw::passwordEditor(firstPage(), QStringLiteral("Password1"));
    Password2 = fw::passwordEditor(firstPage(), QStringLiteral("Password2"));
    layout->addRow(TranslateText(QStringLiteral("Hasło")), Password1);
    layout->addRow(TranslateText(QStringLiteral("Powtórz hasło")), Password2);

    BTListaDzialowBtn = fw::sideButton(this, QStringLiteral("BTListaDzialowBtn"), QStringLiteral("view-list-details"),
                                       QStringLiteral("Działy firmy"));
    BTUsunPrzelozonegoBtn = fw::sideButton(this, QStringLiteral("BTUsunPrzelozonegoBtn"), QStringLiteral("edit-clear"),
                                           QStringLiteral("Usuń przełożonego"));
    BTListaPoziomowBtn = fw::sideButton(this, QStringLiteral("BTListaPoziomowBtn"), QStringLiteral("view-list-details"),
                                        QStringLiteral("Poziomy uprawnień"));
    BTKopiujUprawnieniaBtn = fw::sideButton(this, QStringLiteral("BTKopiujUprawnieniaBtn"), QStringLiteral("edit-copy"),
                                            QStringLiteral("Kopiuj domyślne uprawnienia"));
    fw::besideEditor(DBdzial_id, BTListaDzialowBtn);
    fw::besideEditor(DBprzelozony_id, BTUsunPrzelozonegoBtn);
    fw::besideEditor(DBpoziom_id, BTListaPoziomowBtn);
    fw::besideEditor(DBpoziom_id, BTKopiujUprawnieniaBtn);
    f.follow(BTUsunPrzelozonegoBtn);

    // Set once here by privilege, as RefreshForm does not touch this button.
    // BTListaDzialowBtnClick checks the same privilege again.
    BTListaDzialowBtn->setEnabled(context().session.CheckPriv(QStringLiteral("ustawienia_dzialy_firmy")));
    connect(DBimie_nazwisko, &QLineEdit::editingFinished, this, &TUzytkownicyNowyForm::DBimie_nazwiskoExit);
    // The toggled signal also comes when code changes the box, not just on a click, so the handler
    // has to cope with a record being loaded.
    connect(DBadministrator, &QCheckBox::toggled, this,
            &TUzytkownicyNowyForm::DBadministratorPropertiesEditValueChanged);
    connect(BTListaPoziomowBtn, &QToolButton::clicked, this, &TUzytkownicyNowyForm::BTListaPoziomowBtnClick);
    connect(BTListaDzialowBtn, &QToolButton::clicked, this, &TUzytkownicyNowyForm::BTListaDzialowBtnClick);
    connect(BTKopiujUprawnieniaBtn, &QToolButton::clicked, this, &TUzytkownicyNowyForm::BTKopiujUprawnieniaBtnClick);
    connect(BTUsunPrzelozonegoBtn, &QToolButton::clicked, this, &TUzytkownicyNowyForm::BTUsunPrzelozonegoBtnClick);
}

// Both pages are kept in members because RefreshForm shows and hides them by widget. The pick
// functions run later, when a panel calls them, and capture this, so the window must outlive its
// panels' use of them.
void TUzytkownicyNowyForm::buildRightsPages()
{
    m_rightsPage = new QWidget;
    m_rightsPage->setObjectName(QStringLiteral("RightsPage"));
    auto *rights = new QVBoxLayout(m_rightsPage);
    LinkPanel::Config config;
    config.list = &kUserRights;
    const QString sql = QString::fromLatin1(kRightsQuery);
    config.query = m_englishNames ? englishRightNames(sql) : sql;
    config.columns = {{QStringLiteral("nazwa_uprawnienia"), QStringLiteral("Uprawnienie"), 300}};
    config.groupField = QStringLiteral("nazwa_grupy");
    config.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?");
    config.pick = [this] { return pickRights(context(), this, m_englishNames); };
    RightsPanel = new LinkPanel(context(), QStringLiteral("Rights"), config, m_rightsPage);
    rights->addWidget(RightsPanel);
    PC->addTab(m_rightsPage, QStringLiteral("Uprawnienia funkcjonalne"));

    m_documentsPage = new QWidget;
    m_documentsPage->setObjectName(QStringLiteral("DocumentsPage"));
    auto *documents = new QVBoxLayout(m_documentsPage);
    LinkPanel::Config types;
    types.list = &kUserDocTypes;
    // The inner join drops links to document types that were deleted. The author comes through a
    // left join, so a link whose author is not found stays listed with an empty name.
    types.query = QStringLiteral(
        "select UU.id, UU.typ_id, T.nazwa, SU.imie_nazwisko as created_by from uzytkownicy_uprawnienia_typy_dok UU "
        "join typy_dokumentow T on (T.id = UU.typ_id and T.sys_deleted = 'no') "
        "left join uzytkownicy SU on SU.id = UU.sys_user where UU.sys_deleted = 'no' and UU.uzytkownik_id = ? "
        "order by T.ordering");
    types.columns = {{QStringLiteral("nazwa"), QStringLiteral("Typy dokumentów"), 300},
                     {QStringLiteral("created_by"), QStringLiteral("Dodane przez"), 180}};
    types.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?");
    types.pick = [this] { return pickDictionary(context(), this, QStringLiteral("typy_dokumentow"), true); };
    TypesPanel = new LinkPanel(context(), QStringLiteral("Types"), types, m_documentsPage);
    // A copy of the types' settings: whatever is set on types above this line applies to
    // categories too, unless it is replaced below. The columns are shared as well, with just the
    // first caption changed, so the query has to return its text as nazwa and the author as
    // created_by.
    LinkPanel::Config categories = types;
    categories.list = &kUserCategories;
    // Here the join to the dictionary is a left one without a check for deletion, so a link to a
    // deleted category stays listed, unlike a link to a deleted document type.
    categories.query = QStringLiteral(
        "select UU.id, UU.kategoria_id, dbo.GetDocumentCategoryPath(UU.kategoria_id) as nazwa, "
        "SU.imie_nazwisko as created_by from uzytkownicy_uprawnienia_kategorie_dok UU "
        "left join kategorie_dokumentow T on T.id = UU.kategoria_id left join uzytkownicy SU on SU.id = UU.sys_user "
        "where UU.sys_deleted = 'no' and UU.uzytkownik_id = ? order by T.nazwa");
    categories.columns[0].caption = QStringLiteral("Kategorie dokumentów");
    categories.pick = [this] { return pickDictionary(context(), this, QStringLiteral("kategorie_dokumentow"), false); };
    CategoriesPanel = new LinkPanel(context(), QStringLiteral("Categories"), categories, m_documentsPage);
    documents->addWidget(TypesPanel);
    documents->addWidget(CategoriesPanel);
    PC->addTab(m_documentsPage, QStringLiteral("Uprawnienia dotyczące dokumentów"));
}

void TUzytkownicyNowyForm::buildPathPage()
{
    m_pathPage = new QWidget;
    m_pathPage->setObjectName(QStringLiteral("PathPage"));
    auto *path = new QVBoxLayout(m_pathPage);
    LinkPanel::Config config;
    config.list = &kPathUsers;
    // A stage belongs either to a position (stanowisko_id above 0) or to a user. For a position,
    // kolumna1 is its name and kolumna2 the holder's name, given just when there is exactly one:
    // with one holder his name appears, with none or two the column is empty. For a user the
    // columns show his name and his own stanowisko. The fields etap_aktywny and stanowisko_id have
    // no column, but decorate reads them, so they must stay in the query.
    config.query = QStringLiteral(
        "select SP.id, SP.etap_aktywny, "
        "cast(case when SP.stanowisko_id is not null and SP.stanowisko_id > 0 then S.name else U.imie_nazwisko end "
        "as varchar(100)) as kolumna1, "
        "cast(case when SP.stanowisko_id is not null and SP.stanowisko_id > 0 then "
        "case when (select count(*) from stanowiska_uzytkownicy where stanowisko_id = SP.stanowisko_id and "
        "sys_deleted = 'no') = 1 then (select imie_nazwisko from uzytkownicy where id = (select uzytkownik_id from "
        "stanowiska_uzytkownicy where stanowisko_id = SP.stanowisko_id and sys_deleted = 'no' limit 1)) else '' end "
        "else U.stanowisko end as varchar(100)) as kolumna2, "
        "SP.nazwa_etapu, SP.uczestnik_postepowania_id, SP.stanowisko_id, SP.ordering "
        "from uzytkownicy_domyslni_uczestnicy_postepowania SP left join uzytkownicy U on U.id = "
        "SP.uczestnik_postepowania_id left join roles S on S.id = SP.stanowisko_id where SP.uzytkownik_id = ? "
        "order by SP.ordering");
    config.columns = {{QStringLiteral("kolumna1"), QStringLiteral("Uczestnik etapu"), 240},
                      {QStringLiteral("kolumna2"), QStringLiteral("Informacje uzupełniające"), 200},
                      {QStringLiteral("nazwa_etapu"), QStringLiteral("Nazwa etapu"), 200}};
    config.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?");
    config.pick = [this] { return pickUsers(context(), this); };
    config.decorate = [](const QSqlRecord &r, const QList<QStandardItem *> &cells) {
        // Inactive stages struck out; a position's participant in bold.
        for (QStandardItem *cell : cells) {
            QFont font = cell->font();
            // Only the value 'no' strikes a stage out; a null reads as an empty string and leaves
            // the text plain. In the same way a null stanowisko_id reads as 0 and gives no bold.
            font.setStrikeOut(r.value(QStringLiteral("etap_aktywny")).toString() == QLatin1String("no"));
            font.setBold(cell == cells.first() && r.value(QStringLiteral("stanowisko_id")).toInt() > 0);
            cell->setFont(font);
        }
    };
    PathPanel = new LinkPanel(context(), QStringLiteral("Path"), config, m_pathPage);
    // A second way to add to the same panel: the chosen id goes to kPathPositions instead of
    // kPathUsers. ChooseRole gives a single number, so a positive one becomes a list of one id and
    // anything else an empty list, meaning nothing was picked.
    AddPositionButton = PathPanel->addPicker(QStringLiteral("AddPositionButton"), QStringLiteral("user-group-new"),
                                             QStringLiteral("Dodaj stanowisko"), kPathPositions, [this] {
                                                 const int role = TRolesForm::ChooseRole(context(), this, 0, false);
                                                 return role > 0 ? QList<int>{role} : QList<int>{};
                                             });
    EditStageButton = PathPanel->addCommand(QStringLiteral("EditStageButton"), QStringLiteral("document-edit"),
                                            QStringLiteral("Edytuj etap"), [this] { EditStageButtonClick(); });
    connect(PathPanel, &LinkPanel::doubleClicked, this, [this] { EditStageButtonClick(); });
    path->addWidget(PathPanel);
    PC->addTab(m_pathPage, QStringLiteral("Postępowanie wstępne"));
}

// Reached from the button and from a double click. The double click works even when RefreshForm
// has hidden the button, so the missing editor has to be checked here too. An id of 0 or less
// means no stage is selected.
void TUzytkownicyNowyForm::EditStageButtonClick()
{
    const int stage = PathPanel->currentId();
    if (stage <= 0 || !context().editPlannedStage)
        return;
    // FormEditable goes along, so a read-only window opens the stage just to show it. Afterwards
    // the rows are read again and the stage is selected by its id, because its place in the list
    // may have changed.
    context().editPlannedStage(this, QStringLiteral("uzytkownicy_domyslni_uczestnicy_postepowania"), stage,
                               FormEditable());
    PathPanel->reload();
    PathPanel->selectId(stage);
}

// Lists the sets linked to the user being edited. The condition on D.sys_deleted hides links to
// deleted sets, although the join is a left one. The same links decide which tabs that user gets
// in showDatasetTabs when he opens this window himself.
void TUzytkownicyNowyForm::buildDatasetsPage()
{
    m_datasetsPage = new QWidget;
    m_datasetsPage->setObjectName(QStringLiteral("DatasetsPage"));
    auto *sets = new QVBoxLayout(m_datasetsPage);
    LinkPanel::Config config;
    config.list = &kUserDatasets;
    config.query = QStringLiteral("select TD.id, TD.dataset_id, TD.ordering, dbo.UnQuotText(D.name) as name, "
                                  "D.system_name from users_datasets TD left join datasets D on D.id = TD.dataset_id "
                                  "where TD.user_id = ? and D.sys_deleted = 'no' order by TD.ordering");
    config.columns = {{QStringLiteral("name"), QStringLiteral("Zbiór danych"), 300},
                      {QStringLiteral("system_name"), QStringLiteral("Nazwa systemowa"), 200}};
    config.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?");
    config.pick = [this] { return pickDatasets(context(), this); };
    DatasetsPanel = new LinkPanel(context(), QStringLiteral("Datasets"), config, m_datasetsPage);
    sets->addWidget(DatasetsPanel);
    PC->addTab(m_datasetsPage, QStringLiteral("Dostęp do zbiorów danych"));
}

// The page holds no data yet: showDatasetTabs loads it on first show and hides it when there is no
// tab to offer. DatasetsTabs and DatasetPanel point to parts of Datasets and are valid just as
// long as it is.
void TUzytkownicyNowyForm::buildDatasetRowsPage()
{
    m_datasetRowsPage = new QWidget;
    m_datasetRowsPage->setObjectName(QStringLiteral("DatasetRowsPage"));
    auto *rows = new QVBoxLayout(m_datasetRowsPage);
    Datasets = new fw::DatasetTabs(context(),
                                   {QStringLiteral("user_id"), QStringLiteral("user_window"), QStringLiteral("users_")},
                                   m_datasetRowsPage);
    DatasetsTabs = Datasets->Tabs;
    DatasetPanel = Datasets->Panel;
    rows->addWidget(Datasets);
    PC->addTab(m_datasetRowsPage, QStringLiteral("Zbiory danych"));
}

fw::TDatasetForm *TUzytkownicyNowyForm::datasetRegister() const
{
    return Datasets->shownRegister();
}

// Needs the record's values, as the fill methods read the stored ids with fieldValue. The panels
// were built in the constructor without a user, so each one must be told here whose links it
// lists; a new panel has to join this list.
void TUzytkownicyNowyForm::OpenFormQuery()
{
    fillLevels();
    fillDepartments();
    fillSuperiors();
    for (LinkPanel *panel : {RightsPanel, TypesPanel, CategoriesPanel, PathPanel, DatasetsPanel})
        panel->setOwner(id());
}

// The table name is put into the text because SQL cannot bind it as a parameter, so pass constants
// only; the stored id is bound. A null id becomes 0. The selection is read before the items are
// replaced: with level 3 stored and 5 chosen but not saved, a refill keeps 5, while a combo
// without a value gets 3.
void TUzytkownicyNowyForm::fillDictionary(QComboBox *combo, const QString &table, const QString &column)
{
    // The user's own entry stays listed after it was deleted.
    const QVariant stored = fieldValue(column);
    fw::refillLookup(
        combo,
        fw::lookupItems(context().db,
                        QStringLiteral("select id, dbo.UnQuotText(nazwa) as nazwa from %1 where sys_deleted = 'no' "
                                       "or id = ? order by ordering")
                            .arg(table),
                        {stored.toInt()}),
        fw::lookupValue(combo).isNull() ? stored : fw::lookupValue(combo));
}

void TUzytkownicyNowyForm::fillLevels()
{
    fillDictionary(DBpoziom_id, QStringLiteral("poziomy"), QStringLiteral("poziom_id"));
}

void TUzytkownicyNowyForm::fillDepartments()
{
    fillDictionary(DBdzial_id, QStringLiteral("dzialy_firmy"), QStringLiteral("dzial_id"));
}

// Offers active users who are not deleted, leaving out the edited one so that nobody becomes his
// own superior. Joining text with a null gives null, so coalesce turns a missing department into
// nothing: the entry reads "name (Kadry)" with a department and just "name" without one.
void TUzytkownicyNowyForm::fillSuperiors()
{
    fw::refillLookup(
        DBprzelozony_id,
        fw::lookupItems(context().db,
                        QStringLiteral("select U.id, dbo.UnQuotText(U.imie_nazwisko) || coalesce(' (' || "
                                       "dbo.UnQuotText(DF.nazwa) || ')', '') from uzytkownicy U left join "
                                       "dzialy_firmy DF on DF.id = U.dzial_id where U.sys_deleted = 'no' and "
                                       "U.aktywny = 'yes' and U.id <> ? order by U.imie_nazwisko"),
                        {id()}),
        fieldValue(QStringLiteral("przelozony_id")));
}

void TUzytkownicyNowyForm::SetFields()
{
    TFormClassForm::SetFields();
    RefreshForm(); // what the editor may change holds before the window shows
}

// The editor is editing himself. Unless he is an administrator this closes the level and the
// rights; it also opens the password fields in an editable window, and makes a save end in signing
// out.
bool TUzytkownicyNowyForm::ownRow() const
{
    return id() == context().userId();
}

// Reads the box and not the stored value, so the pages follow a tick at once, before anything is
// saved.
bool TUzytkownicyNowyForm::isAdministratorTicked() const
{
    return DBadministrator->isChecked();
}

// A hidden tab keeps its page and index, so the panel on it stays intact and can be shown again
// when the tick is taken off.
void TUzytkownicyNowyForm::showPage(QWidget *page, bool shown)
{
    PC->setTabVisible(PC->indexOf(page), shown);
}

// Works everything out anew from the window's mode, the session and the tick, so it can be called
// after any change of these. Example, for an editor who is no administrator in an editable window,
// with the tick off: on his own row the rights are closed and the password open; on another user's
// existing row the rights are open and the password closed.
void TUzytkownicyNowyForm::RefreshForm()
{
    const bool editable = FormEditable();
    const bool admin = context().isAdmin();
    // Nobody changes his own level or rights; only administrators change the
    // administrator flag and other users' passwords. The save and the lists
    // check it again.
    const bool rightsEditable = editable && (admin || !ownRow()) && !isAdministratorTicked();
    DBadministrator->setEnabled(editable && admin);
    DBpoziom_id->setEnabled(rightsEditable);
    BTListaPoziomowBtn->setEnabled(rightsEditable
                                   && context().session.CheckPriv(QStringLiteral("ustawienia_poziomy_uprawnien")));
    BTKopiujUprawnieniaBtn->setEnabled(rightsEditable);
    RightsPanel->setChangeable(rightsEditable);
    TypesPanel->setChangeable(rightsEditable);
    CategoriesPanel->setChangeable(rightsEditable);
    showPage(m_rightsPage, !isAdministratorTicked());
    showPage(m_documentsPage, !isAdministratorTicked());
    // With _append set anyone who may edit can type the password, since a new user needs a first
    // one.
    const bool passwords = editable && (admin || ownRow() || _append);
    Password1->setEnabled(passwords);
    Password2->setEnabled(passwords);
    PathPanel->setChangeable(editable);
    // The stage editor comes with the proceedings; a read-only window shows the stage's details.
    EditStageButton->setVisible(bool(context().editPlannedStage));
    EditStageButton->setToolTip(
        TranslateText(editable ? QStringLiteral("Edytuj etap") : QStringLiteral("Szczegóły etapu")));
    // Without a row in roles that meets the condition there is nothing to choose, so the button is
    // off. Testing editable first spares the query in a read-only window; otherwise it runs at
    // each refresh.
    AddPositionButton->setEnabled(
        editable
        && GetSQLValue(QStringLiteral("select count(*) from roles where sys_deleted = 'no' and icon = 0"), varInteger,
                       false, context().db)
                   .toInt()
               > 0);
    DatasetsPanel->setChangeable(editable);
}

// FormShowed keeps this set-up to the first show, and it is done before the base class handles the
// event. Later shows leave the chosen tab and the caption width as they are.
void TUzytkownicyNowyForm::showEvent(QShowEvent *event)
{
    if (!FormShowed) {
        if (_append && fieldValue(QStringLiteral("default_language_code")).toString().isEmpty())
            DBdefault_language_code->setCurrentIndex(0);
        // The page is found by its caption, as no pointer to it is kept. The text must therefore
        // stay the same as the one given to addAdditionalFieldsPage in the constructor, or the
        // empty page would remain visible.
        if (AdditionalFields())
            sizeAddFieldsCaptions();
        else
            for (int i = 0; i < PC->count(); ++i)
                if (PC->tabText(i) == TranslateText(QStringLiteral("Dane uzupełniające")))
                    PC->setTabVisible(i, false);
        showDatasetTabs();
    }
    TFormClassForm::showEvent(event);
}

// The width is a setting of the signed-in user. A missing or non-numeric value, zero and negative
// numbers all give 370; a stored "420" gives 420.
void TUzytkownicyNowyForm::sizeAddFieldsCaptions()
{
    if (fw::AddFieldsGrid *grid = addFieldsGrid()) {
        bool ok = false;
        const int width =
            context().userValues().GetUserVar(context().userId(), QStringLiteral("user_addfields"), {}).toInt(&ok);
        grid->setCaptionWidth(ok && width > 0 ? width : 370);
    }
}

// Two different users matter here: id() says whose rows the tabs show, and the signed-in user's
// links say which tabs there are. If user 5 opens user 9, the tabs come from the links of 5 and
// the rows belong to 9. The record id is set before loading, so that the tabs have it when they
// are built.
void TUzytkownicyNowyForm::showDatasetTabs()
{
    // Only the data sets the administrator himself reaches, marked for this window.
    Datasets->setRecordId(id());
    Datasets->load(QStringLiteral("select dbo.UnQuotText(D.name), D.system_name from datasets D "
                                  "left join users_datasets UD on UD.dataset_id = D.id and UD.user_id = ? "
                                  "where D.sys_deleted = 'no' and D.show_in_user_window = 'yes' "
                                  "and UD.id is not null order by UD.ordering"),
                   {context().userId()});
    showPage(m_datasetRowsPage, Datasets->count() > 0);
    // With no tabs there is no index 0 to show.
    if (Datasets->count() > 0)
        Datasets->showTab(0);
}

// The initials are computed again from the name each time editing of it finishes, replacing those
// already there; an empty name leaves them alone.
void TUzytkownicyNowyForm::DBimie_nazwiskoExit()
{
    if (!DBimie_nazwisko->text().isEmpty())
        DBinicjaly->setText(MakeInitials(DBimie_nazwisko->text()));
}

// Clearing the level here keeps the window in step with what SaveFields will store. Taking the
// tick off again does not bring the level back, so it has to be chosen anew.
void TUzytkownicyNowyForm::DBadministratorPropertiesEditValueChanged()
{
    // Nothing is written here: the save drops the rights of an administrator,
    // so Cancel loses nothing.
    if (isAdministratorTicked())
        DBpoziom_id->setCurrentIndex(-1);
    RefreshForm();
}

void TUzytkownicyNowyForm::BTListaPoziomowBtnClick()
{
    if (!context().session.CheckPriv(QStringLiteral("ustawienia_poziomy_uprawnien")))
        return;
    openLevels(context(), this, m_englishNames);
    // The list of levels may have changed in the window just closed. The refill keeps the level
    // selected in the combo, saved or not.
    fillLevels();
}

void TUzytkownicyNowyForm::BTListaDzialowBtnClick()
{
    if (!context().session.CheckPriv(QStringLiteral("ustawienia_dzialy_firmy")))
        return;
    openDepartments(context(), this);
    fillDepartments();
}

// Copies from the level selected in the combo, which need not be saved yet: with 2 stored and 5
// selected, the defaults of 5 are copied. Without a level there is nothing to copy. The panel is
// reloaded after a failure too, so it shows what the database really holds.
void TUzytkownicyNowyForm::BTKopiujUprawnieniaBtnClick()
{
    const QVariant level = fw::lookupValue(DBpoziom_id);
    if (level.isNull() || !FormEditable())
        return;
    try {
        UserLists(context().db, context().userId(), context().isAdmin()).copyLevelDefaults(id(), level.toInt());
    } catch (const std::exception &e) {
        context().showError(e);
    }
    RightsPanel->reload();
}

void TUzytkownicyNowyForm::BTUsunPrzelozonegoBtnClick()
{
    DBprzelozony_id->setCurrentIndex(-1);
}

// The password is checked before anything else, and a message keeps the window open with nothing
// handed on.
void TUzytkownicyNowyForm::OkButtonClick()
{
    const QString message = checkUserPassword(_append, DBlogin->text(), Password1->text(), Password2->text());
    if (!message.isEmpty()) {
        warning(TranslateText(message));
        Password1->setFocus();
        return;
    }
    // When nothing was typed, DBpass keeps the stored digest and SaveFields sees no change of
    // password. The digest is made with the user's id, so id() must already be the final one.
    if (!Password1->text().isEmpty())
        DBpass->setText(signin::passwordDigest(id(), Password1->text()));
    TFormClassForm::OkButtonClick();
}

// Returning false stops the save. The "for update" lock keeps another session from changing the
// row between this comparison and the write, as long as both run in one transaction.
bool TUzytkownicyNowyForm::SaveFields()
{
    // The stored row as it is now, not as the window was opened: what the
    // editor may change is decided against the database.
    QSqlQuery stored = db::execute(context().db,
                                   QStringLiteral("select coalesce(administrator, 'no'), coalesce(poziom_id, 0), "
                                                  "coalesce(pass, ''), coalesce(aktywny, 'yes'), coalesce(login, '') "
                                                  "from uzytkownicy where id = ? for update"),
                                   {id()});
    // The row has to exist even for a new user: a missing one ends the save without a message.
    if (!stored.next())
        return false;
    const QString login = fieldValue(QStringLiteral("login")).toString();
    // Case is ignored, so "Ala" and "ala" clash. The user's own row is left out, and the login of
    // a deleted user can be used again.
    QSqlQuery taken = db::execute(context().db,
                                  QStringLiteral("select count(*) from uzytkownicy where lower(login) = lower(?) "
                                                 "and sys_deleted <> 'yes' and id <> ?"),
                                  {login, id()}, db::Access::Read);
    if (taken.next() && taken.value(0).toInt() > 0) {
        warning(TranslateText(QStringLiteral("Użytkownik o podanym loginie już istnieje.")));
        DBlogin->setFocus();
        return false;
    }
    const bool admin = fieldValue(QStringLiteral("administrator")).toString() == QLatin1String("yes");
    // An administrator has no level. This must come before the comparison of levels below: with 3
    // stored, the null reads as 0 and the level counts as changed, while a stored null also reads
    // as 0 and counts as unchanged.
    if (admin)
        setFieldValue(QStringLiteral("poziom_id"), QVariant());
    GuardedChange change;
    // Both directions count, granting the flag as well as taking it away.
    change.administrator = (stored.value(0).toString() == QLatin1String("yes")) != admin;
    change.level = stored.value(1).toInt() != fieldValue(QStringLiteral("poziom_id")).toInt();
    // A new user's first password is no change of someone's password.
    change.password = !_append && stored.value(2).toString() != fieldValue(QStringLiteral("pass")).toString();
    // Only going from active to inactive is marked; switching a user back on is not.
    change.deactivated = stored.value(3).toString() == QLatin1String("yes")
                         && fieldValue(QStringLiteral("aktywny")).toString() == QLatin1String("no");
    // Compared exactly, unlike the search for a taken login: changing "Ala" to "ala" passes that
    // search, yet counts as renaming.
    change.renamed = !_append && stored.value(4).toString() != login;
    const UserLists lists(context().db, context().userId(), context().isAdmin());
    // An empty answer means the change is allowed. The question comes before any rights are
    // dropped, so a refused save removes none.
    const QString refused = refusedChange(context().isAdmin(), lists.editedUser(id()), change);
    if (!refused.isEmpty()) {
        warning(TranslateText(refused));
        return false;
    }
    // Runs only when the user becomes an administrator with this save, not at later saves of one
    // and not when the flag is taken away.
    if (admin && change.administrator)
        lists.dropRightsOfAdministrator(id());
    return true;
}

// No field is compared here, so even a changed remark in one's own row asks for the sign-out.
void TUzytkownicyNowyForm::RecordModified()
{
    // Saving one's own row signs one out, to sign in with what was saved.
    if (ownRow())
        context().events.requestSignOut();
}

} // namespace arvena::users
