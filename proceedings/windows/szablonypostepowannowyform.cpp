/*
 * Edits one document template: its basic data and categories, the additional fields of its
 * document type, its files and the planned path of stages. The constructor builds the pages and
 * binds the pickers, which click handlers call through replaceable function members. Stages and
 * categories are written to their own tables as soon as a button is clicked, and the lists are
 * then read again from the database. The chosen document type drives the fields page: a new type
 * reloads the fields and the script and shows or hides the tab. The file list is docked at
 * activation, when the window's editability is known.
 */
#include "proceedings/windows/szablonypostepowannowyform.h"

#include "documents/core/typefields.h"
#include "documents/windows/typydokumentowform.h"
#include "documents/windows/typydokumentownowyform.h"
#include "framework/core/orderswap.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/formlistingform.h"
#include "framework/windows/kategoriedokumentowfilteredform.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/proceedingtemplates.h"
#include "proceedings/windows/szablonypostepowanform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "shell/positions/rolesform.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

namespace arvena::proceedings {

namespace {
const QString kStages = QStringLiteral("szablony_postepowan_osoby");
// These names are rights checked with CheckPriv or handed to a register's configuration; mayUse
// shows a message when one is missing.
const QString kTypesRight = QStringLiteral("ustawienia_typy_dokumentow");
const QString kTemplatesRight = QStringLiteral("ustawienia_szablony_postepowan");
const QString kDocumentsRight = QStringLiteral("moduly_dokumenty");
const int kMinRowHeight = 24;

// The path as listed: who handles each stage and what more there is to know of him.
const char *const kStagesSql =
    "select O.id, O.etap_aktywny, coalesce(dbo.UnQuotText(O.nazwa_etapu), ''), O.uczestnik_postepowania_id, "
    "O.stanowisko_id, left(case when coalesce(O.stanowisko_id, 0) > 0 then coalesce(dbo.UnQuotText(R.name), '') "
    "when O.uczestnik_postepowania_id = -1 then ? else coalesce(dbo.UnQuotText(U.imie_nazwisko), '') end, 100), "
    "left(case when coalesce(O.stanowisko_id, 0) > 0 then coalesce((select dbo.UnQuotText(min(H.imie_nazwisko)) from "
    "stanowiska_uzytkownicy S join uzytkownicy H on H.id = S.uzytkownik_id where S.stanowisko_id = O.stanowisko_id "
    "and S.sys_deleted = 'no' having count(*) = 1), '') else coalesce(dbo.UnQuotText(U.stanowisko), '') end, 100) "
    "from szablony_postepowan_osoby O left join uzytkownicy U on U.id = O.uczestnik_postepowania_id left join roles "
    "R on R.id = O.stanowisko_id where O.szablon_id = ? and O.sys_deleted = 'no' order by O.ordering, O.id";

// The first column is the id of the row linking template and category, not of the category itself.
// That id is kept in the list and later handed to DeleteTemplateCategories.
const char *const kCategoriesSql =
    "select KK.id, dbo.GetDocumentCategoryPath(KK.kategoria_id) as kategoria, coalesce(dbo.UnQuotText("
    "U.imie_nazwisko), '') from szablony_postepowan_kategorie KK left join uzytkownicy U on U.id = KK.sys_user "
    "where KK.szablon_id = ? and KK.sys_deleted = 'no' order by kategoria, KK.id";

QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setSizeHint(QSize(-1, kMinRowHeight));
    return item;
}

// Several rows can be selected for deleting, while moving and editing work on the current row
// alone. See selectedIds and currentId for the two ways of reading the list.
QTreeView *listView(QWidget *parent, const QString &name, QStandardItemModel *model)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    view->header()->setStretchLastSection(true);
    return view;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(TranslateText(caption), parent);
    b->setObjectName(name);
    // In a dialog Qt lets Enter press an auto-default button; with this off, Enter in an editor
    // does not add or delete rows.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TSzablonyPostepowanNowyForm::TSzablonyPostepowanNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("SzablonyPostepowanNowyForm"));
    setWindowTitle(TranslateText(QStringLiteral("Szablon dokumentu")));
    buildBasicPage();
    buildFieldsPage();
    buildFilesPage();
    buildProceedingPage();
    // The pickers are lambdas that read the window when they run, so binding them here does not
    // fix the template's id or type.
    defaultPickers();
    SkipCheckAddFieldsFilled = true;
    resize(860, 680);
    translateForm(QStringLiteral("SzablonyPostepowanNowyForm"));
}

void TSzablonyPostepowanNowyForm::buildBasicPage()
{
    PC->setTabText(0, TranslateText(QStringLiteral("Ustawienia podstawowe")));
    QWidget *page = firstPage();
    fw::FormBuilder f = fields(page);
    DBnazwa = f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required | fw::RecordTitle);
    // The register declares the same length of 100 for this field.
    DBnazwa->setMaxLength(100);
    DBtyp_dokumentu_id = f.lookup(QStringLiteral("DBtyp_dokumentu_id"), QStringLiteral("Typ dokumentu"), typeItems());
    ListaTypowBtn = fw::sideButton(page, QStringLiteral("ListaTypowBtn"), QStringLiteral("document-properties"),
                                   QStringLiteral("Lista typów"));
    fw::besideEditor(DBtyp_dokumentu_id, ListaTypowBtn);
    DBuzyj_klasyfikacji = fw::checkRow(f, page, QStringLiteral("DBuzyj_klasyfikacji"),
                                       QStringLiteral("Użyj typu dokumentu i kategorii"));
    f.section(QStringLiteral("ZastosowanieLabel"), QStringLiteral("Zastosowanie szablonu"));
    DBszablon_dokumentu =
        fw::checkRow(f, page, QStringLiteral("DBszablon_dokumentu"), QStringLiteral("Moduł dokumentów"));
    DBszablon_postepowania =
        fw::checkRow(f, page, QStringLiteral("DBszablon_postepowania"), QStringLiteral("Moduł postępowań"));
    DBopis = f.memo(QStringLiteral("DBopis"), QStringLiteral("Opis dokumentu"));
    DBopis->setFixedHeight(DBopis->fontMetrics().lineSpacing() * 5 + 10);

    f.section(QStringLiteral("KategorieLabel"), QStringLiteral("Kategorie"));
    m_categories = new QStandardItemModel(0, 2, this);
    // The captions follow the order of the cells that refreshCategories appends: the path, then
    // who added it.
    m_categories->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Kategoria")), TranslateText(QStringLiteral("Dodane przez"))});
    CategoriesView = listView(page, QStringLiteral("CategoriesView"), m_categories);
    CategoriesView->header()->resizeSection(0, 380);
    CategoryAddButton = button(page, QStringLiteral("CategoryAddButton"), QStringLiteral("Dodaj"));
    CategoryDeleteButton = button(page, QStringLiteral("CategoryDeleteButton"), QStringLiteral("Usuń"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CategoryAddButton);
    buttons->addWidget(CategoryDeleteButton);
    buttons->addStretch(1);
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    form->addRow(CategoriesView);
    form->addRow(buttons);
    // These two buttons are left to the form builder; RefreshForm sets the state of the stage
    // buttons but not of these.
    f.follow(CategoryAddButton);
    f.follow(CategoryDeleteButton);
    connect(CategoryAddButton, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::CategoryAddButtonClick);
    connect(CategoryDeleteButton, &QPushButton::clicked, this,
            &TSzablonyPostepowanNowyForm::CategoryDeleteButtonClick);
    connect(ListaTypowBtn, &QToolButton::clicked, this, &TSzablonyPostepowanNowyForm::ListaTypowClick);
    // Connected after the list has been filled; later changes made before the window is shown are
    // dropped by typeChanged itself.
    connect(DBtyp_dokumentu_id, &QComboBox::currentIndexChanged, this, &TSzablonyPostepowanNowyForm::typeChanged);
}

// An administrator gets the undeleted types, another user those granted to him. A template may
// therefore carry a type missing from this list, which is why documentTypeId has a fallback.
fw::EditorItems TSzablonyPostepowanNowyForm::typeItems() const
{
    if (context().isAdmin())
        return fw::lookupItems(context().db, QStringLiteral("select id, dbo.UnQuotText(nazwa) from typy_dokumentow "
                                                            "where sys_deleted = 'no' order by ordering, id"));
    return fw::lookupItems(context().db,
                           QStringLiteral("select T.id, dbo.UnQuotText(T.nazwa) from typy_dokumentow T where "
                                          "T.sys_deleted = 'no' and T.id in (select typ_id from "
                                          "uzytkownicy_uprawnienia_typy_dok where sys_deleted = 'no' and "
                                          "uzytkownik_id = ?) order by T.ordering, T.id"),
                           {context().userId()});
}

void TSzablonyPostepowanNowyForm::buildFieldsPage()
{
    AddFields = addAdditionalFieldsPage(TranslateText(QStringLiteral("Dane uzupełniające")));
    // The page made by the base class is reached through the grid's parent, and the tools row is
    // later inserted at position 0 of its layout, above the fields.
    QWidget *page = AddFields->parentWidget();
    auto *tools = new QWidget(page);
    tools->setObjectName(QStringLiteral("FormularzToolsPanel"));
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    auto *copyPanel = new QWidget(tools);
    // The switch gets a panel and a form builder of its own so that it can share one row with the
    // tools button.
    fw::FormBuilder f = fields(copyPanel);
    DBkopiuj_pola_dodatkowe = fw::checkRow(f, copyPanel, QStringLiteral("DBkopiuj_pola_dodatkowe"),
                                           QStringLiteral("Kopiuj wartości formularza do dokumentu docelowego"));
    // The panel has its layout once the builder has worked on it, so the margins are cleared after
    // the row is made.
    copyPanel->layout()->setContentsMargins(0, 0, 0, 0);
    NarzedziaFormularzaBtn =
        button(tools, QStringLiteral("NarzedziaFormularzaBtn"), QStringLiteral("Narzędzia formularza"));
    row->addWidget(copyPanel);
    row->addStretch(1);
    row->addWidget(NarzedziaFormularzaBtn);
    qobject_cast<QVBoxLayout *>(page->layout())->insertWidget(0, tools);

    FormularzPopupMenu = new QMenu(this);
    FormularzPopupMenu->setObjectName(QStringLiteral("FormularzPopupMenu"));
    // The names become the actions' object names, by which FormularzPopupMenuPopup finds them. A
    // name changed here alone would leave that method with a null action.
    const struct {
        const char *name;
        const char *caption;
        std::function<void()> run;
    } items[] = {
        {"ImportFormData1Item", "Wczytaj dane z dowolnego dokumentu...",
         [this] {
             // The right is checked at the click as well as when the menu opens, and here a
             // refusal is explained to the user.
             if (!mayUse(kDocumentsRight))
                 return;
             // An unbound picker and a cancelled one both give 0, so nothing is loaded.
             if (const int id = PickDocument ? PickDocument() : 0; id > 0)
                 LoadFieldsFromDocument(id);
         }},
        {"ImportFormData2Item", "Wczytaj dane z aktualnie zaznaczonego dokumentu",
         [this] {
             if (const int id = focusedDocument(); id > 0)
                 LoadFieldsFromDocument(id);
         }},
        {"ImportFormData3Item", "Wczytaj dane z dowolnego szablonu...",
         [this] {
             if (!mayUse(kTemplatesRight))
                 return;
             if (const int id = PickTemplate ? PickTemplate() : 0; id > 0)
                 LoadFieldsFromTemplate(id);
         }},
        {"ImportFormData4Item", "Wczytaj dane z aktualnie zaznaczonego szablonu",
         [this] {
             // The window's parent is the register it was opened from; with another kind of parent
             // the cast gives null and the entry does nothing.
             auto *opener = qobject_cast<fw::TFormListingForm *>(parent());
             // The edited template itself is not accepted as a source.
             if (const int id = opener ? opener->GetSelectedID() : 0; id > 0 && id != this->id())
                 LoadFieldsFromTemplate(id);
         }},
        {"ClearDataItem", "Wyczyść pola formularza", [this] { ClearDataItemClick(); }},
        {"RunScriptItem", "Uruchom skrypt", [this] { RunScriptItemClick(); }},
    };
    // connect copies the function, so the actions keep working after this local table is gone.
    for (const auto &item : items) {
        QAction *action = FormularzPopupMenu->addAction(TranslateText(QString::fromUtf8(item.caption)));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, item.run);
    }
    connect(FormularzPopupMenu, &QMenu::aboutToShow, this, &TSzablonyPostepowanNowyForm::FormularzPopupMenuPopup);
    connect(NarzedziaFormularzaBtn, &QPushButton::clicked, this, [this] {
        FormularzPopupMenu->popup(NarzedziaFormularzaBtn->mapToGlobal(QPoint(0, NarzedziaFormularzaBtn->height())));
    });
    // The same menu also opens with a right click on the fields, at the mouse position.
    AddFields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AddFields, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { FormularzPopupMenu->popup(AddFields->mapToGlobal(at)); });
}

void TSzablonyPostepowanNowyForm::buildFilesPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("PlikiTab"), TranslateText(QStringLiteral("Pliki składowe dokumentu")));
    auto *layout = new QVBoxLayout(page);
    auto *note = new QLabel(TranslateText(QStringLiteral(
                                "Na tej zakładce możesz dodać pliki, które zostaną automatycznie dodane do dokumentu "
                                "lub postępowania po wczytaniu danego szablonu. Przy dodawaniu plików DOCX możesz "
                                "oznaczyć czy mają one być automatycznie wypełnione danymi z metryczki dokumentu.")),
                            page);
    note->setObjectName(QStringLiteral("PlikiInfoLabel"));
    note->setWordWrap(true);
    layout->addWidget(note);
    // An empty place for now: dockFiles puts the file register into it at activation.
    FilesPanel = new QWidget(page);
    FilesPanel->setObjectName(QStringLiteral("FilesPanel"));
    auto *files = new QVBoxLayout(FilesPanel);
    files->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FilesPanel, 1);
}

void TSzablonyPostepowanNowyForm::buildProceedingPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("PostepowanieTab"), TranslateText(QStringLiteral("Postępowanie")));
    fw::FormBuilder f = fields(page);
    DBpostepowanie_opis =
        f.memo(QStringLiteral("DBpostepowanie_opis"), QStringLiteral("Wstępne informacje o postępowaniu"));
    DBpostepowanie_opis->setFixedHeight(DBpostepowanie_opis->fontMetrics().lineSpacing() * 4 + 10);
    // The priority is bound to a hidden text editor, and the radio buttons mirror it in both
    // directions: a click writes the button's tag as text, and a changed text checks the matching
    // button.
    DBPostepowanie_priorytet = f.text(QStringLiteral("DBpostepowanie_priorytet"), QString(), fw::Hidden);
    auto *priorities = new QWidget(page);
    auto *row = new QHBoxLayout(priorities);
    row->setContentsMargins(0, 0, 0, 0);
    Priorytet = new QButtonGroup(this);
    // The tag is the stored value. The group id is the tag plus one, so -1 to 2 become 0 to 3;
    // "Krytyczny" has tag 2 and id 3.
    const struct {
        const char *name;
        const char *caption;
        int tag;
    } choices[] = {{"PriorytetRB1", "Normalny", 0},
                   {"PriorytetRB2", "Wysoki", 1},
                   {"PriorytetRB3", "Krytyczny", 2},
                   {"PriorytetRB4", "Nie zmieniaj", -1}};
    for (const auto &c : choices) {
        auto *radio = new QRadioButton(TranslateText(QString::fromUtf8(c.caption)), priorities);
        radio->setObjectName(QString::fromLatin1(c.name));
        radio->setProperty("Tag", c.tag);
        // Group ids are the buttons' order: a negative id would be one Qt chooses.
        Priorytet->addButton(radio, c.tag + 1);
        row->addWidget(radio);
    }
    row->addStretch(1);
    // Id 1 is "Normalny", tag 0. Checking it in code does not emit buttonClicked, so the hidden
    // editor stays untouched.
    Priorytet->button(1)->setChecked(true);
    qobject_cast<QFormLayout *>(page->layout())
        ->addRow(TranslateText(QStringLiteral("Priorytet postępowania")), priorities);
    // buttonClicked comes from the user's clicks and not from setChecked, so the handler below
    // cannot start a loop through this one.
    connect(Priorytet, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
        DBPostepowanie_priorytet->setText(QString::number(b->property("Tag").toInt()));
    });
    connect(DBPostepowanie_priorytet, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int tag = text.toInt(&ok);
        // The text "2" finds the button with id 3. Empty text, other text or an unused number
        // finds none, and then no button may stay checked.
        QAbstractButton *b = ok ? Priorytet->button(tag + 1) : nullptr;
        if (b) {
            b->setChecked(true);
        } else if (QAbstractButton *checked = Priorytet->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for that one step.
            Priorytet->setExclusive(false);
            checked->setChecked(false);
            Priorytet->setExclusive(true);
        }
    });

    f.section(QStringLiteral("PowiadomLabel"), QStringLiteral("Powiadom następujące osoby o zakończeniu postępowania"));
    DBnotify_initiator = fw::checkRow(f, page, QStringLiteral("DBnotify_initiator"), QStringLiteral("Inicjatora"));
    DBnotify_person_responsible = fw::checkRow(f, page, QStringLiteral("DBnotify_person_responsible"),
                                               QStringLiteral("Osobę odpowiedzialną"));
    // The entries read "name (login, department)". Joining text with a null department gives null,
    // which coalesce turns into nothing, leaving "name (login)".
    const fw::EditorItems persons = fw::lookupItems(
        context().db,
        QStringLiteral("select U.id, dbo.UnQuotText(U.imie_nazwisko) || ' (' || dbo.UnQuotText(U.login) || "
                       "coalesce(', ' || dbo.UnQuotText(DF.nazwa), '') || ')' from uzytkownicy U left join "
                       "dzialy_firmy DF on DF.id = U.dzial_id where U.sys_deleted = 'no' and U.aktywny = 'yes' "
                       "order by U.imie_nazwisko"));
    DBnotify_person_id = f.lookup(QStringLiteral("DBnotify_person_id"), QStringLiteral("Inną osobę"), persons);
    ClearNotifyPersonID = fw::sideButton(page, QStringLiteral("ClearNotifyPersonID"), QStringLiteral("edit-clear"),
                                         QStringLiteral("Wyczyść"));
    fw::besideEditor(DBnotify_person_id, ClearNotifyPersonID);
    // Index -1 means that no person is chosen.
    connect(ClearNotifyPersonID, &QToolButton::clicked, this, [this] { DBnotify_person_id->setCurrentIndex(-1); });

    f.section(QStringLiteral("EtapyLabel"), QStringLiteral("Etapy postępowania"));
    m_stages = new QStandardItemModel(0, 3, this);
    // The captions must keep the order in which refreshStages appends its cells: participant,
    // further information, stage name.
    m_stages->setHorizontalHeaderLabels({TranslateText(QStringLiteral("Uczestnik etapu")),
                                         TranslateText(QStringLiteral("Informacje uzupełniające")),
                                         TranslateText(QStringLiteral("Nazwa etapu"))});
    UsersView = listView(page, QStringLiteral("UsersView"), m_stages);
    UsersView->header()->resizeSection(0, 240);
    UsersView->header()->resizeSection(1, 200);
    DodajUzytkownikowBtn = button(page, QStringLiteral("DodajUzytkownikowBtn"), QStringLiteral("Dodaj użytkowników"));
    DodajStanowiskoBtn = button(page, QStringLiteral("DodajStanowiskoBtn"), QStringLiteral("Dodaj stanowisko"));
    DodajInicjatoraBtn = button(page, QStringLiteral("DodajInicjatoraBtn"), QStringLiteral("Dodaj inicjatora"));
    UsunEtapyBtn = button(page, QStringLiteral("UsunEtapyBtn"), QStringLiteral("Usuń wybrane etapy"));
    PrzesunWGoreBtn = button(page, QStringLiteral("PrzesunWGoreBtn"), QStringLiteral("Przesuń do góry"));
    PrzesunWDolBtn = button(page, QStringLiteral("PrzesunWDolBtn"), QStringLiteral("Przesuń do dołu"));
    EditStageButton = button(page, QStringLiteral("EditStageButton"), QStringLiteral("Edytuj etap"));
    auto *adding = new QHBoxLayout;
    for (QPushButton *b : {DodajUzytkownikowBtn, DodajStanowiskoBtn, DodajInicjatoraBtn, UsunEtapyBtn})
        adding->addWidget(b);
    adding->addStretch(1);
    auto *moving = new QHBoxLayout;
    for (QPushButton *b : {PrzesunWGoreBtn, PrzesunWDolBtn})
        moving->addWidget(b);
    moving->addStretch(1);
    moving->addWidget(EditStageButton);
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    form->addRow(UsersView);
    form->addRow(adding);
    form->addRow(moving);
    connect(DodajUzytkownikowBtn, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::DodajUzytkownikowClick);
    connect(DodajStanowiskoBtn, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::DodajStanowiskoClick);
    connect(DodajInicjatoraBtn, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::DodajInicjatoraClick);
    connect(UsunEtapyBtn, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::UsunEtapyClick);
    connect(PrzesunWGoreBtn, &QPushButton::clicked, this, [this] { MoveStage(true); });
    connect(PrzesunWDolBtn, &QPushButton::clicked, this, [this] { MoveStage(false); });
    connect(EditStageButton, &QPushButton::clicked, this, &TSzablonyPostepowanNowyForm::EditStageButtonClick);
    // A double click does the same as the button, including opening the stage for viewing when the
    // window is not editable.
    connect(UsersView, &QTreeView::doubleClicked, this, &TSzablonyPostepowanNowyForm::EditStageButtonClick);
}

void TSzablonyPostepowanNowyForm::defaultPickers()
{
    PickUsers = [this]() -> QList<int> {
        // The register is looked up by name at the click, so it may be registered after this
        // window was made. Without it the result is empty, which the caller treats as nothing
        // picked.
        const auto make = context().pickerRegisters.value(QStringLiteral("TUzytkownicyForm"));
        if (!make)
            return {};
        fw::ListingConfig config = fw::listingOf(QStringLiteral("uzytkownicy"), QStringLiteral("ustawienia_uzytkownicy"),
                                                 TranslateText(QStringLiteral("Użytkownicy")));
        config.SelectMode = true;
        config.MultiSelect = true;
        // The pointer deletes the picker on return instead of leaving it with its owner until this
        // window closes.
        std::unique_ptr<fw::TFormListingForm> form(make(this, config, fw::UserFieldDef{}));
        form->setWindowFlags(Qt::Dialog);
        // Restricts the choice to active users.
        form->GlobalSearchCondition = QStringLiteral("K.aktywny = 'yes'");
        form->PrintButton->hide();
        if (form->showModal() != QDialog::Accepted)
            return {};
        QList<int> ids;
        for (const QString &id : std::as_const(form->IDS))
            ids << id.toInt();
        // When no list of ids comes back, the single selected record is taken, so one chosen row
        // is enough.
        if (ids.isEmpty() && form->SelectedID > 0)
            ids << form->SelectedID;
        return ids;
    };
    PickPosition = [this] { return TRolesForm::ChooseRole(context(), this, 0, false); };
    PickCategories = [this] {
        fw::TKategorieDokumentowFilteredForm picker(context(), this);
        return fw::pickIds(picker,
                           fw::listingOf(QStringLiteral("kategorie_dokumentow"), QString(),
                                         TranslateText(QStringLiteral("Kategorie dokumentów"))),
                           true);
    };
    PickTemplate = [this] {
        TSzablonyPostepowanForm picker(context(), this);
        // The picker reads this once, in its first showEvent, so it must be set before it is
        // shown.
        picker.DocumentTypeId = documentTypeId();
        // The template being edited is not offered as its own source.
        picker.GlobalSearchCondition = QStringLiteral("K.id <> %1").arg(id());
        picker.FiltrBtn->setEnabled(false);
        fw::ModalLook look;
        // The tabs have to stay visible: the picker ignores the chosen type when its tab bar is
        // hidden.
        look.hideTabs = false;
        // value(0) gives 0 for an empty list, which the callers take as nothing picked.
        return fw::pickIds(picker, TSzablonyPostepowanForm::listing(TranslateText(QStringLiteral("Szablony dokumentów"))),
                           false, look)
            .value(0);
    };
    PickDocument = [this] {
        const auto make = context().pickerRegisters.value(QStringLiteral("TDokumentyForm"));
        if (!make)
            return 0;
        fw::ListingConfig config =
            fw::listingOf(QStringLiteral("dokumenty"), kDocumentsRight, TranslateText(QStringLiteral("Dokumenty")));
        config.SelectMode = true;
        std::unique_ptr<fw::TFormListingForm> form(make(this, config, fw::UserFieldDef{}));
        form->setWindowFlags(Qt::Dialog);
        if (form->showModal() != QDialog::Accepted)
            return 0;
        // Like PickUsers, this falls back to the selected record when the list of ids is empty,
        // but it returns one document.
        return form->IDS.isEmpty() ? form->SelectedID : form->IDS.first().toInt();
    };
}

void TSzablonyPostepowanNowyForm::AppendSQL()
{
    // A new template starts with "Normalny", whose tag is 0.
    setFieldValue(QStringLiteral("postepowanie_priorytet"), 0);
}

int TSzablonyPostepowanNowyForm::documentTypeId() const
{
    // The choice on screen counts first, even if not saved yet. When the list has no value, for
    // example because the user has no right to the template's type, the record's own field is
    // used.
    const QVariant type = fw::lookupValue(DBtyp_dokumentu_id);
    return type.isNull() ? fieldValue(QStringLiteral("typ_dokumentu_id")).toInt() : type.toInt();
}

void TSzablonyPostepowanNowyForm::SetFormElements()
{
    // Both lists come from tables of their own, read by this template's id, and are not part of
    // the bound record.
    refreshStages();
    refreshCategories();
}

// Puts the register of the template's files into FilesPanel. False means that there is no such
// register to show, and FormActivation then hides the tab.
bool TSzablonyPostepowanNowyForm::dockFiles()
{
    const fw::PickerRegister make = context().pickerRegisters.value(QStringLiteral("TPlikiSzablonuForm"));
    if (!make)
        return false;
    fw::ListingConfig config;
    config.PermissionName = QStringLiteral("*");
    // The filter is fixed when the list is made, which is why FormEditable must already give its
    // final answer here.
    config.PermissionFilter = FormEditable() ? QString() : QStringLiteral("---");
    config.ShowSearch = true;
    // Ties the list to this template's id.
    config.SubId = id();
    config.TableName = QStringLiteral("szablony_postepowan_pliki");
    config.GridViewName = config.TableName;
    fw::TFormListingForm *list = make(FilesPanel, config, {});
    if (!list)
        return false;
    // Qt::Widget drops the window flags, so the register becomes part of the page instead of a
    // window of its own.
    list->setParent(FilesPanel, Qt::Widget);
    // Without this the register's own minimum size could force this window to be larger.
    list->setMinimumSize(0, 0);
    list->CancelButton->hide();
    FilesPanel->layout()->addWidget(list);
    list->show();
    return true;
}

bool TSzablonyPostepowanNowyForm::CheckAdditionalFields()
{
    // Without a type the && stops before the query, so the database is asked only when a type is
    // known.
    const int type = documentTypeId();
    return type > 0 && AddFields
           && GetSQLValue(SqlCommand(QStringLiteral("select count(*) from typy_dokumentow_pola_dodatkowe where typ_id "
                                                    "= ? and sys_deleted = 'no' and pole_dodatkowe_id > 0"),
                                     {type}),
                          varInteger, false, context().db)
                      .toInt()
                  > 0;
}

// Sets up the fields of the type chosen in this window with the values of record ARecordID in
// ATable; an empty ATable means the templates' own table. The two may differ: with type 5 chosen
// here, loading from document 120 passes the field query of type 5 together with record 120 of
// dokumenty.
void TSzablonyPostepowanNowyForm::SetAdditionalFields(int ARecordID, const QString &, const QString &ATable)
{
    const bool has = CheckAdditionalFields();
    setAdditionalFieldsMode(has);
    const int type = documentTypeId();
    if (has)
        SetAddFields(documents::documentTypeFieldsQuery(type), ARecordID,
                     ATable.isEmpty() ? QStringLiteral("szablony_postepowan") : ATable);
    else
        AddFields->setFields({});
    // The script is taken over if it is switched on for the type; otherwise the text is empty, and
    // the menu then hides its entry for running it.
    AddFieldsScript = type > 0 ? UnQuotText(GetSQLValue(SqlCommand(QStringLiteral("select case when skrypt_aktywny = "
                                                                               "'yes' then skrypt else '' end from "
                                                                               "typy_dokumentow where id = ?"),
                                                                {type}),
                                                     varString, false, context().db)
                                              .toString())
                               : QString();
}

// Brings the tab in line with the current fields. typeChanged, the two loading methods and
// ClearDataItemClick call it right after SetAdditionalFields, so that visibility and read-only
// state match the new set.
void TSzablonyPostepowanNowyForm::showFieldsPage()
{
    const bool has = AdditionalFields();
    if (!has) {
        AddFields->setFields({});
        // Without fields there is nothing to copy, and a switch left on would sit unseen on a
        // hidden tab.
        DBkopiuj_pola_dodatkowe->setChecked(false);
    }
    PC->setTabVisible(PC->indexOf(AddFields->parentWidget()), has);
    AddFields->setAllReadOnly(!FormEditable());
}

void TSzablonyPostepowanNowyForm::FormActivation()
{
    // The file list follows the window's editability, known once it is shown.
    if (!m_filesDocked)
        m_filesDocked = dockFiles();
    // If docking did not succeed, the tab is hidden and the next activation tries again; after a
    // success the flag prevents a second list.
    PC->setTabVisible(PC->indexOf(FilesPanel->parentWidget()), m_filesDocked);
    showFieldsPage();
    TFormClassForm::FormActivation();
}

void TSzablonyPostepowanNowyForm::typeChanged()
{
    // Changes made while the window is being filled are ignored, and so is the empty choice, for
    // which there is no type to load.
    if (!FormShowed || DBtyp_dokumentu_id->currentIndex() < 0)
        return;
    // An exception must not travel out of a slot into Qt's event loop, so it is shown here. The
    // page is brought up to date even after a failure.
    try {
        SetAdditionalFields(id(), QString(), QString());
    } catch (const std::exception &e) {
        context().showError(e);
    }
    showFieldsPage();
}

void TSzablonyPostepowanNowyForm::RefreshForm()
{
    const bool editable = FormEditable();
    for (QPlainTextEdit *memo : {DBopis, DBpostepowanie_opis}) {
        // The memos stay enabled and become read-only instead, so long text can still be scrolled
        // and copied.
        memo->setEnabled(true);
        memo->setReadOnly(!editable);
    }
    for (QAbstractButton *b : Priorytet->buttons())
        b->setEnabled(editable);
    for (QPushButton *b : {DodajUzytkownikowBtn, DodajInicjatoraBtn, UsunEtapyBtn, PrzesunWGoreBtn, PrzesunWDolBtn})
        b->setEnabled(editable);
    ClearNotifyPersonID->setVisible(editable);
    // Needs at least one undeleted role with icon 0; without one the button is off even in an
    // editable window.
    DodajStanowiskoBtn->setEnabled(
        editable && GetSQLValue(QStringLiteral("select count(*) from roles where sys_deleted = 'no' and icon = 0"),
                                varInteger, false, context().db)
                            .toInt()
                        > 0);
    // Replaces the state set in the loop above: without a bound picker the button would do
    // nothing.
    DodajUzytkownikowBtn->setEnabled(editable && PickUsers);
    ListaTypowBtn->setEnabled(context().session.CheckPriv(kTypesRight));
    // This button is not disabled in a read-only window, because the stage can still be viewed;
    // the caption tells which of the two it will be.
    EditStageButton->setText(TranslateText(editable ? QStringLiteral("Edytuj etap") : QStringLiteral("Szczegóły etapu")));
}

// The state is worked out each time the menu opens, because the selection in the document and
// template registers can change while this window exists.
void TSzablonyPostepowanNowyForm::FormularzPopupMenuPopup()
{
    const auto item = [this](const char *name) {
        return FormularzPopupMenu->findChild<QAction *>(QString::fromLatin1(name));
    };
    const bool editable = FormEditable();
    item("ImportFormData1Item")->setEnabled(editable && context().session.CheckPriv(kDocumentsRight));
    item("ImportFormData2Item")->setEnabled(editable && focusedDocument() > 0);
    item("ImportFormData3Item")->setEnabled(editable && context().session.CheckPriv(kTemplatesRight));
    auto *opener = qobject_cast<fw::TFormListingForm *>(parent());
    // 0 stands for no opener or no record, which disables the entry just as selecting the edited
    // template does.
    const int selected = opener && opener->IsRecord() ? opener->GetSelectedID() : 0;
    item("ImportFormData4Item")->setEnabled(editable && selected > 0 && selected != id());
    item("ClearDataItem")->setEnabled(editable);
    // A type without an active script has the entry hidden, while the other entries are just
    // disabled.
    item("RunScriptItem")->setVisible(!AddFieldsScript.isEmpty());
}

// Gives 0 when no register is bound, when the bound function finds none, or when the register has
// no record to offer. The callers test for a value above 0.
int TSzablonyPostepowanNowyForm::focusedDocument() const
{
    fw::TFormListingForm *documents = FindDocumentRegister ? FindDocumentRegister() : nullptr;
    return documents && documents->IsRecord() && documents->GetRecordsCount() > 0 ? documents->GetSelectedID() : 0;
}

void TSzablonyPostepowanNowyForm::LoadFieldsFromDocument(int documentId)
{
    // The table name is needed because the record id belongs to a document; left empty, it would
    // be looked up among the templates.
    SetAdditionalFields(documentId, QString(), QStringLiteral("dokumenty"));
    showFieldsPage();
}

void TSzablonyPostepowanNowyForm::LoadFieldsFromTemplate(int templateId)
{
    SetAdditionalFields(templateId, QString(), QString());
    showFieldsPage();
}

void TSzablonyPostepowanNowyForm::ClearDataItemClick()
{
    // Clears by loading record 0 instead of emptying the editors one by one; the fields of the
    // chosen type are set up again.
    SetAdditionalFields(0, QString(), QString());
    showFieldsPage();
}

void TSzablonyPostepowanNowyForm::RunScriptItemClick()
{
    // Runs the type's script for the OnCreate event. A text it returns is shown as a warning, and
    // an empty one means there is nothing to say.
    const QString text = AdditionalFieldsRunScript(QStringLiteral("OnCreate"), QString(), 0, 0, 0, false, false,
                                                   QString(), QString(), QString(), QString(), 0);
    if (!text.isEmpty())
        warning(text);
}

void TSzablonyPostepowanNowyForm::ListaTypowClick()
{
    if (!mayUse(kTypesRight))
        return;
    // Remembered before the register opens, since the list is filled anew afterwards: types may
    // have been added, renamed or deleted there.
    const QVariant keep = fw::lookupValue(DBtyp_dokumentu_id);
    documents::TTypyDokumentowForm types(context(), this);
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("typy_dokumentow"), kTypesRight, TranslateText(QStringLiteral("Typy dokumentów")));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new documents::TTypyDokumentowNowyForm(owner->frameworkContext(), owner);
    };
    fw::showRegisterModal(types, config);
    fw::refillLookup(DBtyp_dokumentu_id, typeItems(), keep);
}

QList<int> TSzablonyPostepowanNowyForm::selectedIds(QTreeView *view) const
{
    QList<int> ids;
    const auto *model = qobject_cast<const QStandardItemModel *>(view->model());
    // Each row keeps its database id in the first cell under Qt::UserRole, so the other columns
    // are free for display.
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        ids << model->item(index.row(), 0)->data(Qt::UserRole).toInt();
    return ids;
}

int TSzablonyPostepowanNowyForm::currentId(QTreeView *view) const
{
    const QModelIndex current = view->currentIndex();
    const auto *model = qobject_cast<const QStandardItemModel *>(view->model());
    // Without a current row the result is 0, which MoveStage and EditStageButtonClick take as
    // nothing to do.
    return current.isValid() ? model->item(current.row(), 0)->data(Qt::UserRole).toInt() : 0;
}

bool TSzablonyPostepowanNowyForm::mayUse(const QString &right) const
{
    if (context().session.CheckPriv(right))
        return true;
    warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
    return false;
}

bool TSzablonyPostepowanNowyForm::confirmDelete(const QString &text) const
{
    // "No" is the default answer, so a hasty Enter does not delete.
    return DialogService::instance().question(TranslateText(text), TranslateText(QStringLiteral("Potwierdź usunięcie")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
           == DialogService::Yes;
}

// Runs a change to the database and shows an error instead of letting it leave the click handler.
// The caller goes on afterwards, so a result variable set inside the work must start with a value
// that means failure, such as 0.
template <typename Work>
void TSzablonyPostepowanNowyForm::write(Work work)
{
    try {
        work();
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TSzablonyPostepowanNowyForm::refreshStages(int locateId)
{
    // The stage to return to must be read before the rows are removed, since currentId looks at
    // the current row. Without a locateId above 0 the present stage is kept.
    const int keep = locateId > 0 ? locateId : currentId(UsersView);
    m_stages->removeRows(0, m_stages->rowCount());
    // The values follow the order of the question marks: the initiator's caption, then the
    // template's id. The query shows a position's name in place of a user's, and names its holder
    // as further information if there is exactly one.
    QSqlQuery q = db::execute(context().db, QString::fromUtf8(kStagesSql),
                              {TranslateText(QStringLiteral("Inicjator postępowania")), id()}, db::Access::Read);
    int row = -1;
    while (q.next()) {
        // Query columns 5, 6 and 2 fill the three cells in the order of the captions.
        QList<QStandardItem *> items = {cell(q.value(5).toString()), cell(q.value(6).toString()),
                                        cell(q.value(2).toString())};
        items[0]->setData(q.value(0), Qt::UserRole);
        // A position outranks the participant: a row with stanowisko_id 7 and participant -1 is
        // shown as a position, bold and black. Without the position it would be the initiator, in
        // red.
        const bool position = q.value(4).toInt() > 0;
        const bool initiator = !position && q.value(3).toInt() < 0;
        for (QStandardItem *item : items) {
            QFont font = item->font();
            // An inactive stage stays in the list, struck out in all its cells.
            font.setStrikeOut(q.value(1).toString() == QLatin1String("no"));
            if (item == items[0])
                font.setBold(position);
            item->setFont(font);
            item->setForeground(item == items[0] && initiator ? QColor(Qt::red) : QColor(Qt::black));
        }
        m_stages->appendRow(items);
        if (q.value(0).toInt() == keep)
            row = m_stages->rowCount() - 1;
    }
    UsersView->clearSelection();
    // The first row is the fallback when the wanted stage is no longer there, so a filled list has
    // a current row.
    if (m_stages->rowCount() > 0)
        UsersView->setCurrentIndex(m_stages->index(row >= 0 ? row : 0, 0));
}

void TSzablonyPostepowanNowyForm::refreshCategories(int locateId)
{
    // Works as in refreshStages: the id is read before the rows go, and the first row is the
    // fallback.
    const int keep = locateId > 0 ? locateId : currentId(CategoriesView);
    m_categories->removeRows(0, m_categories->rowCount());
    QSqlQuery q = db::execute(context().db, QString::fromUtf8(kCategoriesSql), {id()}, db::Access::Read);
    int row = -1;
    while (q.next()) {
        QList<QStandardItem *> items = {cell(q.value(1).toString()), cell(q.value(2).toString())};
        items[0]->setData(q.value(0), Qt::UserRole);
        m_categories->appendRow(items);
        if (q.value(0).toInt() == keep)
            row = m_categories->rowCount() - 1;
    }
    CategoriesView->clearSelection();
    if (m_categories->rowCount() > 0)
        CategoriesView->setCurrentIndex(m_categories->index(row >= 0 ? row : 0, 0));
}

void TSzablonyPostepowanNowyForm::DodajUzytkownikowClick()
{
    const QList<int> users = PickUsers ? PickUsers() : QList<int>();
    if (users.isEmpty())
        return;
    // The selected users are handed over in one call, in the order in which the picker returned
    // them.
    write([&] { AddTemplateUserStages(id(), users, context().userId(), context().db); });
    // Several stages may have been added, so the newest is found by the highest id. A template
    // without stages gives null, which becomes 0 and asks for no particular row.
    refreshStages(GetSQLValue(SqlCommand(QStringLiteral("select max(id) from szablony_postepowan_osoby where "
                                                        "szablon_id = ?"),
                                         {id()}),
                              varInteger, false, context().db)
                      .toInt());
}

void TSzablonyPostepowanNowyForm::DodajStanowiskoClick()
{
    const int position = PickPosition ? PickPosition() : 0;
    if (position <= 0)
        return;
    // If the write fails this stays 0, and refreshStages keeps the present row.
    int stage = 0;
    write([&] { stage = AddTemplatePositionStage(id(), position, context().userId(), context().db); });
    refreshStages(stage);
}

void TSzablonyPostepowanNowyForm::DodajInicjatoraClick()
{
    int stage = 0;
    // The initiator needs no picker: the stage stands for whoever starts the proceeding, not for a
    // certain user.
    write([&] { stage = AddTemplateInitiatorStage(id(), context().userId(), context().db); });
    refreshStages(stage);
}

void TSzablonyPostepowanNowyForm::UsunEtapyClick()
{
    const QList<int> stages = selectedIds(UsersView);
    if (stages.isEmpty() || !confirmDelete(QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?")))
        return;
    write([&] { DeleteTemplateStages(id(), stages, context().db); });
    refreshStages();
    // After deleting, the first row becomes current even if the row that was current before still
    // exists.
    if (m_stages->rowCount() > 0)
        UsersView->setCurrentIndex(m_stages->index(0, 0));
}

void TSzablonyPostepowanNowyForm::MoveStage(bool up)
{
    const int stage = currentId(UsersView);
    if (stage <= 0)
        return;
    write([&] { fw::SwapWithNeighbour(context().db, kStages, QStringLiteral("szablon_id"), id(), stage, up); });
    // The stage is located by id, so it stays current after the move, and repeated clicks carry
    // the same stage further up or down.
    refreshStages(stage);
}

void TSzablonyPostepowanNowyForm::EditStageButtonClick()
{
    const int stage = currentId(UsersView);
    if (stage <= 0 || !context().editPlannedStage)
        return;
    // The table name tells the shared stage editor which kind of path the row belongs to. The list
    // is read again afterwards, because the editor may have changed what it shows.
    context().editPlannedStage(this, kStages, stage, FormEditable());
    refreshStages(stage);
}

void TSzablonyPostepowanNowyForm::CategoryAddButtonClick()
{
    const QList<int> picked = PickCategories ? PickCategories() : QList<int>();
    if (picked.isEmpty())
        return;
    int last = 0;
    write([&] { last = AddTemplateCategories(id(), picked, context().userId(), context().db); });
    // After a failed write this is still 0, and the list is left as it is.
    if (last > 0)
        refreshCategories(last);
}

void TSzablonyPostepowanNowyForm::CategoryDeleteButtonClick()
{
    // These are the ids of the link rows, so the categories themselves are not what is handed over
    // for deletion.
    const QList<int> rows = selectedIds(CategoriesView);
    if (rows.isEmpty() || !confirmDelete(QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?")))
        return;
    write([&] { DeleteTemplateCategories(id(), rows, context().db); });
    refreshCategories();
}

} // namespace arvena::proceedings
