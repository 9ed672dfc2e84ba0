/*
 * Builds the record window of one document type, a set of tabs made in the constructor. Contents
 * that depend on the record arrive later: `showEvent` fills the script editor and hands the type's
 * id to the three link lists, once per window. The plain fields go through the base form, while
 * the script is converted by hand, on loading in `showEvent` and on saving in `SaveFields`. The
 * link lists work on their own tables with the SQL configured here. The script page reads the
 * linked fields afresh on each visit and before each test run, so it follows changes made on the
 * fields page.
 */
#include "documents/windows/typydokumentownowyform.h"

#include "documents/core/typefields.h"
#include "documents/windows/nagloweknowyform.h"
#include "documents/windows/scripthighlighter.h"
#include "documents/windows/typelinklist.h"
#include "framework/core/userfielddefs.h"
#include "framework/datasets/datasetsform.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "framework/widgets/widgethelpers.h"
#include "framework/windows/appfieldseditform.h"
#include "framework/windows/appfieldsform.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/numbering.h"
#include "shell/core/translation/translation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// The edit rights a type offers, by their stored value.
const char *const kEditRights[] = {
    "Dla wszystkich użytkowników widzących wybrany typ i kategorie",
    "Dla wszystkich użytkowników biorących udział w postępowaniu",
    "Dla użytkowników z tego samego działu co osoba odpowiedzialna",
    "Tylko dla osoby odpowiedzialnej",
    "Dla użytkowników z poziomem uprawnień nie niższym niż:",
};
// The last entry of `kEditRights`. Stored values count from 1, so 5 is the text at index 4;
// `followEditRight` compares the chosen button with it to decide whether a level can be picked.
constexpr int kRightByLevel = 5;

// Pairs each value with its text at index value - 1, so 4 gives `kEditRights[3]`, the responsible
// person alone. Every value passed in must lie between 1 and 5. The value travels with the text,
// so a page may leave out rights without shifting the meaning of the others.
fw::EditorItems editRightItems(const QList<int> &rights)
{
    fw::EditorItems items;
    for (int right : rights)
        items.append({right, QString::fromUtf8(kEditRights[right - 1])});
    return items;
}

// The permission levels, led by the choice that leaves the level to the
// user who adds the document (stored as NULL).
fw::EditorItems levelItems(const QSqlDatabase &db)
{
    fw::EditorItems items{
        {QVariant(), TranslateText(QStringLiteral("(poziom uprawnień użytkownika, który dodał dokument)"))}};
    // Deleted levels are not offered. Names are stored quoted, hence the `UnQuotText` before they
    // are shown.
    for (const auto &[id, name] : fw::lookupItems(
             db, QStringLiteral("select id, nazwa from poziomy where sys_deleted = 'no' order by ordering, id")))
        items.append({id, UnQuotText(name)});
    return items;
}
// The links of a type in `table` to the items of `source`: "Dodaj" links an
// item unless it is linked already or deleted, "Usuń" deletes the link rows.
// An ordered list keeps its rows in `ordering` under the type and asks about
// the "chosen" rows (the others about the "marked" ones).
TypeLinkList::Config typeLinks(const char *table, const char *owner, const char *item, const char *source, bool ordered)
{
    const QString linkTable = QLatin1String(table);
    TypeLinkList::Config config;
    // The parameters are the type, the item and the user, in that order; the casts give the bare
    // placeholders a type inside the subquery. The statement inserts no row, and returns no id,
    // when the join finds the item deleted or `not exists` finds the pair. Linking item 3 to type
    // 7 twice therefore leaves one row. `%1` to `%4` are table and column names, which cannot be
    // bound as parameters, so they must come from constants in the code.
    config.linkSql = QStringLiteral("insert into %1 (%2, %3, sys_date, sys_user) select T.typ, S.id, localtimestamp, "
                                    "T.usr from (select ?::integer as typ, ?::integer as item, ?::integer as usr) T "
                                    "join %4 S on S.id = T.item and S.sys_deleted = 'no' where not exists (select 1 "
                                    "from %1 L where L.%2 = T.typ and L.%3 = T.item) returning id")
                         .arg(linkTable, QLatin1String(owner), QLatin1String(item), QLatin1String(source));
    // The id here is that of the link row, not of the linked item, which is why the row queries of
    // the lists select `L.id` first.
    config.unlinkSql = QStringLiteral("delete from %1 where id = ?").arg(linkTable);
    // The order is kept per owner: `orderOwner` names the column holding the type's id, so moving
    // a row in one type does not concern the rows of another. An unordered list leaves these
    // settings at their defaults.
    if (ordered) {
        config.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?");
        config.orderTable = linkTable;
        config.orderOwner = QLatin1String(owner);
        config.accentColumn = 1;
    }
    return config;
}
} // namespace

TTypyDokumentowNowyForm::TTypyDokumentowNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("TypyDokumentowNowyForm"));
    setWindowTitle(QStringLiteral("Typ dokumentu"));
    // `basicPage` takes over the page the form already has and the other calls append theirs, so
    // the order of the calls is the order of the tabs. All pages have to exist before the window
    // is shown, because `showEvent` uses widgets from several of them without checking for null.
    basicPage();
    documentPage();
    proceedingPage();
    contractorsPage();
    fieldsPage();
    datasetsPage();
    scriptPage();
    resize(760, 620);
    translateForm(QStringLiteral("TypyDokumentowNowy"));
}

// The script a new type starts with, in its stored form with CR LF line ends. `clearScript` uses
// the same text with plain line feeds, as the editor holds it.
QString TTypyDokumentowNowyForm::emptyScript()
{
    return QStringLiteral("begin\r\n\r\nend.");
}

// The names fill the test menu in this order, and the chosen one goes unchanged through
// `testScript` to the script run, so the spelling matters. The list is built on the first call and
// shared afterwards, which makes returning a reference valid.
const QStringList &TTypyDokumentowNowyForm::scriptEvents()
{
    static const QStringList events{
        QStringLiteral("OnCreate"),        QStringLiteral("OnShow"),
        QStringLiteral("OnEnter"),         QStringLiteral("OnExit"),
        QStringLiteral("OnValueChange"),   QStringLiteral("OnChange"),
        QStringLiteral("OnClick"),         QStringLiteral("OnLoadFile"),
        QStringLiteral("OnPrepareProceeding"), QStringLiteral("OnStartProceeding"),
        QStringLiteral("OnAction"),        QStringLiteral("OnCheck"),
        QStringLiteral("OnSave"),          QStringLiteral("OnDatasetRecordAdded"),
        QStringLiteral("OnDatasetRecordEdited"), QStringLiteral("OnDatasetRecordDeleted")};
    return events;
}

void TTypyDokumentowNowyForm::basicPage()
{
    BasicPage = firstPage();
    PC->setTabText(0, QStringLiteral("Ustawienia podstawowe"));
    fw::FormBuilder f = fields(BasicPage);
    DBnazwa = f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa typu"), fw::Unique | fw::RecordTitle);
    // The same limit of 30 appears for `nazwa` in the field list of the register.
    DBnazwa->setMaxLength(30);
    DBdomyslny = fw::checkRow(f, BasicPage, QStringLiteral("DBdomyslny"), QStringLiteral("Typ domyślny"));
    DBalias_daty_dokumentu = f.text(QStringLiteral("DBalias_daty_dokumentu"),
                                    QStringLiteral("Alternatywna nazwa daty dokumentu"), fw::Required);
    fw::checkRow(f, BasicPage, QStringLiteral("DBdata_dokumentu_wymagana"),
                 QStringLiteral("Wprowadzenie daty jest wymagane"));
    DBformat_numeracji = f.text(QStringLiteral("DBformat_numeracji"), QStringLiteral("Format numeracji"));
    DBformat_numeracji->setMaxLength(40);
    // The help panel and the group of boxes are added past the builder, straight to the page's
    // layout, which must be a `QFormLayout` for this cast to hold. A row added with a single
    // widget spans both the label and the field column.
    auto *form = static_cast<QFormLayout *>(BasicPage->layout());
    form->addRow(fw::numberingHelpPanel(
        BasicPage, QStringLiteral("Do zdefiniowania formatu numeracji możesz użyć poniższych zmiennych:")));
    // What an annex copies, in three columns of boxes.
    auto *copies = new QGroupBox(QStringLiteral("Elementy kopiowane z dokumentu głównego przy tworzeniu aneksu"),
                                 BasicPage);
    copies->setObjectName(QStringLiteral("KopiujGroup"));
    auto *columns = new QHBoxLayout(copies);
    const char *const copied[][2] = {{"kopiuj_nazwa", "Nazwa"},
                                     {"kopiuj_sygnatura", "Opcjonalna sygnatura"},
                                     {"kopiuj_opis_dok", "Opis dokumentu"},
                                     {"kopiuj_kontrahenci", "Kontrahenci"},
                                     {"kopiuj_kategorie", "Kategorie"},
                                     {"kopiuj_typ_dokumentu", "Typ dokumentu"},
                                     {"kopiuj_osoba_odp", "Osoba odpowiedzialna"},
                                     {"kopiuj_pliki", "Pliki składowe"},
                                     {"kopiuj_daty", "Daty"}};
    // Column `c` takes the entries from c * 3 to c * 3 + 2, so the middle one (c = 1) shows
    // entries 3 to 5: contractors, categories and document type. The bounds are fixed for nine
    // entries; a tenth would not be shown until they are changed.
    for (int c = 0; c < 3; ++c) {
        auto *column = new QWidget(copies);
        fw::FormBuilder boxes = fields(column);
        for (int i = c * 3; i < c * 3 + 3; ++i)
            fw::checkRow(boxes, column, QStringLiteral("DB") + QString::fromLatin1(copied[i][0]),
                         QString::fromUtf8(copied[i][1]));
        columns->addWidget(column, 1);
    }
    form->addRow(copies);
}

void TTypyDokumentowNowyForm::documentPage()
{
    DocumentPage = fw::addTabPage(PC, QStringLiteral("DocumentPage"), QStringLiteral("Opcje dla dokumentu"));
    fw::FormBuilder f = fields(DocumentPage);
    // Right 2 concerns people taking part in a proceeding and is left out on this page. The second
    // button thus stands for the value 3, not 2: what counts is the value, not the position.
    DBdokument_prawo_do_edycji = editRight(f, QStringLiteral("DBdokument_prawo_do_edycji"), {1, 3, 4, 5});
    DBdokument_minimalny_poziom_id =
        f.lookup(QStringLiteral("DBdokument_minimalny_poziom_id"), QStringLiteral("Poziom uprawnień"),
                 levelItems(context().db));
    // Both widgets must exist by now. The call only connects them; the first real update waits for
    // `showEvent`.
    followEditRight(DBdokument_prawo_do_edycji, DBdokument_minimalny_poziom_id);
    const char *const options[][2] = {
        {"dokument_blokuj_zmiany_prawa_do_edycji", "Zablokuj możliwość zmiany wartości domyślnej"},
        {"dokument_brak_usuwania", "Brak możliwości usuwania dokumentu"},
        {"dokument_kopiowanie_do_aneksu", "Arbitralne kopiowanie parametrów z dokumentu głównego do aneksu"},
        {"dokument_wymagane_dodanie_kontrahenta", "Wymagane dodanie przynajmniej jednego kontrahenta"}};
    // The widget name is "DB" plus the column name, the same pairing as between
    // `DBdokument_prawo_do_edycji` and the field set in `AppendSQL`. Captions hold Polish letters
    // and need UTF-8, whereas the names are plain ASCII.
    for (const auto &o : options)
        fw::checkRow(f, DocumentPage, QStringLiteral("DB") + QString::fromLatin1(o[0]), QString::fromUtf8(o[1]));
}

void TTypyDokumentowNowyForm::proceedingPage()
{
    ProceedingPage = fw::addTabPage(PC, QStringLiteral("ProceedingPage"), QStringLiteral("Opcje dla postępowania"));
    fw::FormBuilder f = fields(ProceedingPage);
    // The numbers are the stored values, so the texts may be reworded but not renumbered without
    // changing the meaning of existing records. `AppendSQL` starts a new type at 1.
    f.radio(QStringLiteral("DBpostepowanie_edycja_metryczki"),
            QStringLiteral("Możliwość edycji metryczki dokumentu w trakcie postępowania przez"),
            {{1, QStringLiteral("Wszystkich uczestników postępowania posiadających stosowne uprawnienia")},
             {2, QStringLiteral("Inicjatora oraz ostatniego uczestnika postępowania")},
             {3, QStringLiteral("Inicjatora postępowania")}});
    fw::checkRow(f, ProceedingPage, QStringLiteral("DBedycja_metryczki_takze_poza_etapem"),
                 QStringLiteral("Możliwość edycji metryczki także poza własnym etapem"));
    // A proceeding offers all five rights, including 2 for its participants. The level box below
    // is separate from the one on the document page, and each follows its own group.
    DBpostepowanie_prawo_do_edycji_dokumentu =
        editRight(f, QStringLiteral("DBpostepowanie_prawo_do_edycji_dokumentu"), {1, 2, 3, 4, 5});
    DBpostepowanie_minimalny_poziom_id =
        f.lookup(QStringLiteral("DBpostepowanie_minimalny_poziom_id"), QStringLiteral("Poziom uprawnień"),
                 levelItems(context().db));
    followEditRight(DBpostepowanie_prawo_do_edycji_dokumentu, DBpostepowanie_minimalny_poziom_id);
    fw::checkRow(f, ProceedingPage, QStringLiteral("DBpostepowanie_blokuj_zmiany_prawa_do_edycji"),
                 QStringLiteral("Zablokuj możliwość zmiany wartości domyślnej"));
    // The boxes from here on sit under this heading, so the first two options, which share the
    // wording of boxes elsewhere, are read as being about visibility.
    f.section(QStringLiteral("WidocznoscLabel"),
              QStringLiteral("Ograniczenie widoczności dokumentu (wartość domyślna)"));
    const char *const options[][2] = {
        {"dok_widoczny_dla_uczestnikow", "Dokument widoczny tylko dla uczestników postępowania"},
        {"postepowanie_blokuj_zmiany_widocznosci", "Zablokuj możliwość zmiany wartości domyślnej"},
        {"postepowanie_brak_usuwania", "Brak możliwości usuwania dokumentu"},
        {"postepowanie_kopiowanie_do_aneksu", "Arbitralne kopiowanie parametrów z dokumentu głównego do aneksu"},
        {"postepowanie_wymagany_komplet_dokumentow",
         "Komplet dokumentów kontrahenta wymagany do uruchomienia postępowania"},
        {"postepowanie_wymagane_dodanie_kontrahenta", "Wymagane dodanie przynajmniej jednego kontrahenta"}};
    for (const auto &o : options)
        fw::checkRow(f, ProceedingPage, QStringLiteral("DB") + QString::fromLatin1(o[0]), QString::fromUtf8(o[1]));
}

void TTypyDokumentowNowyForm::contractorsPage()
{
    // The list is unordered: its rows follow the order of the kinds themselves, `R.ordering`, and
    // not one kept per type. That is why the query sorts by the joined table.
    TypeLinkList::Config kinds = typeLinks("typy_dokumentow_rodzaje_dok_kontrahenta", "typ_id", "rodzaj_id",
                                           "kontrahenci_rodzaje_dokumentow", false);
    kinds.caption = QStringLiteral("Wymagane rodzaje dokumentów kontrahenta");
    kinds.rowsSql = QStringLiteral("select L.id, R.nazwa from typy_dokumentow_rodzaje_dok_kontrahenta L "
                                   "join kontrahenci_rodzaje_dokumentow R on R.id = L.rodzaj_id "
                                   "where L.typ_id = ? order by R.ordering, R.id");
    kinds.columns = {TranslateText(QStringLiteral("Rodzaj dokumentu"))};
    ContractorKinds = new TypeLinkList(context(), QStringLiteral("ContractorKinds"), kinds, this);
    // A picker is built for every use and lives on the stack, so no earlier selection or search
    // carries over. What leaves the lambda is the result of `pickIds`, not the window.
    ContractorKinds->setPicker([this] {
        fw::TKonfiguracjaPozycjeForm picker(context(), this);
        return fw::pickIds(picker,
                           fw::listingOf(QStringLiteral("kontrahenci_rodzaje_dokumentow"), QString(),
                                         QStringLiteral("Rodzaje dokumentów kontrahenta")),
                           true);
    });
    ContractorsPage = linkPage(QStringLiteral("ContractorsPage"), QStringLiteral("Kontrahenci"), ContractorKinds);
}

// The list comes in with the form as its parent; adding it to the page's layout makes the page its
// parent, and it is destroyed with the page.
QWidget *TTypyDokumentowNowyForm::linkPage(const QString &name, const QString &caption, QWidget *list)
{
    QWidget *page = fw::addTabPage(PC, name, caption);
    auto *column = new QVBoxLayout(page);
    column->addWidget(list);
    return page;
}

void TTypyDokumentowNowyForm::fieldsPage()
{
    // A row with `pole_dodatkowe_id` -1 is a header with its own name and no field behind it. The
    // left join keeps such rows, while the `where` clause still drops links whose field no longer
    // exists. A header named "Dane" with `header_opened` 'yes' reads "[+] Dane" and has an empty
    // identifier and type. The sort by `L.ordering`, then `L.id`, gives rows of equal ordering a
    // stable place.
    TypeLinkList::Config config =
        typeLinks("typy_dokumentow_pola_dodatkowe", "typ_id", "pole_dodatkowe_id", "app_fields", true);
    config.caption = QStringLiteral("Pola dodatkowe widoczne w ramach danego typu dokumentu");
    // Headers read "[+] name" (expanded) or "[–] name".
    config.rowsSql = QStringLiteral(
        "select L.id, case when L.pole_dodatkowe_id = -1 then (case when L.header_opened = 'yes' then '[+] ' "
        "else '[–] ' end) || dbo.UnQuotText(L.header_name) else F.description end, "
        "case when L.pole_dodatkowe_id = -1 then '' else F.nazwa_systemowa end, "
        "case when L.pole_dodatkowe_id = -1 then '' else F.field_type end, "
        "case when L.pole_dodatkowe_id = -1 then 'yes' else 'no' end as is_header "
        "from typy_dokumentow_pola_dodatkowe L left join app_fields F on F.id = L.pole_dodatkowe_id "
        "where L.typ_id = ? and L.sys_deleted = 'no' and (L.pole_dodatkowe_id = -1 or F.id is not null) "
        "order by L.ordering, L.id");
    // The captions match the query's columns after the id, so caption 0 belongs to the second
    // selected column. The reload handler below relies on the type being at index 2.
    config.columns = {TranslateText(QStringLiteral("Pole")), TranslateText(QStringLiteral("Identyfikator")),
                      TranslateText(QStringLiteral("Typ pola"))};
    config.addCaption = QStringLiteral("Dodaj pole formularza");
    config.deleteCaption = QStringLiteral("Usuń wybrane pola");
    // Names the fifth selected column, which has no caption. It tells header rows from fields, as
    // the -1 itself is not selected.
    config.headerField = QStringLiteral("is_header");
    AddFieldsList = new TypeLinkList(context(), QStringLiteral("AddFieldsList"), config, this);
    // The picker offers `app_fields` only. Headers are not in that table, so they are made by the
    // separate button and its own insert.
    AddFieldsList->setPicker([this] {
        fw::TAppFieldsForm picker(context(), this);
        return fw::pickIds(
            picker, fw::listingOf(QStringLiteral("app_fields"), QString(), QStringLiteral("Pola dodatkowe")), true);
    });
    AddHeaderBtn = AddFieldsList->addButton(QStringLiteral("AddHeaderBtn"), QStringLiteral("Dodaj nagłówek"));
    connect(AddHeaderBtn, &QPushButton::clicked, this, &TTypyDokumentowNowyForm::AddHeaderBtnClick);
    // The type shows the field types by their names.
    const fw::EditorItems types = fw::TAppFieldsEditForm::FieldTypeItems();
    // The query delivers type codes, so they must be swapped for names again after each reload.
    // Header rows have an empty type and match no non-empty code. `types` is captured by copy
    // because the handler outlives this method.
    connect(AddFieldsList, &TypeLinkList::reloaded, this, [this, types] {
        for (int row = 0; row < AddFieldsList->rowCount(); ++row)
            for (const auto &[code, name] : types)
                if (AddFieldsList->text(row, 2) == code.toString())
                    AddFieldsList->Grid->topLevelItem(row)->setText(2, name);
    });
    FieldsPage = linkPage(QStringLiteral("FieldsPage"), QStringLiteral("Pola dodatkowe"), AddFieldsList);
}

void TTypyDokumentowNowyForm::datasetsPage()
{
    // The column holding the type is `document_type_id` here, not `typ_id` as in the other two
    // link tables, and the row query has to use the same name.
    TypeLinkList::Config config =
        typeLinks("document_types_datasets", "document_type_id", "dataset_id", "datasets", true);
    config.caption = QStringLiteral("Dodatkowe zbiory danych tabelarycznych widoczne w ramach danego typu dokumentu");
    // The inner join leaves out a link whose dataset row is gone. Links are filtered by their own
    // `sys_deleted`, so a dataset that is merely marked as deleted still shows in the list while
    // its link stands.
    config.rowsSql = QStringLiteral("select L.id, dbo.UnQuotText(D.name), D.system_name from document_types_datasets L "
                                    "join datasets D on D.id = L.dataset_id where L.document_type_id = ? "
                                    "and L.sys_deleted = 'no' order by L.ordering, L.id");
    config.columns = {TranslateText(QStringLiteral("Nazwa zbioru")),
                      TranslateText(QStringLiteral("Identyfikator systemowy zbioru"))};
    config.addCaption = QStringLiteral("Dodaj zbiór danych");
    config.deleteCaption = QStringLiteral("Usuń wybrane zbiory danych");
    Datasets = new TypeLinkList(context(), QStringLiteral("Datasets"), config, this);
    Datasets->setPicker([this] { return pickDatasets(); });
    DatasetsPage = linkPage(QStringLiteral("DatasetsPage"), QStringLiteral("Zbiory danych"), Datasets);
}

// Runs the general dataset register as a picker narrowed to what a document type can use, and
// returns the chosen ids to the list. The changes made to the filter menu are lost with the local
// picker, so the register opened elsewhere keeps all its filters.
QList<int> TTypyDokumentowNowyForm::pickDatasets()
{
    fw::TDatasetsForm picker(context(), this);
    // Only the sets a document or a proceeding can show, under one filter.
    picker.GlobalSearchCondition =
        QStringLiteral("(K.show_in_document_window = 'yes' or K.show_in_proceeding_window = 'yes')");
    const QList<QAction *> filters = picker.FiltrPopup->actions();
    // Each filter carries its SQL condition as the action's data. An empty condition means no
    // filter of its own, but the global condition still applies, so its text becomes "all
    // matching". A condition that mentions either window stays, for example one on
    // `show_in_proceeding_window`; one that mentions neither is hidden.
    for (QAction *filter : filters) {
        const QString condition = filter->data().toString();
        if (condition.isEmpty())
            filter->setText(TranslateText(QStringLiteral("Wszystkie pasujące")));
        else if (!condition.contains(QLatin1String("show_in_document_window"))
                 && !condition.contains(QLatin1String("show_in_proceeding_window")))
            filter->setVisible(false);
    }
    return fw::pickIds(picker, fw::listingOf(QStringLiteral("datasets"), QString(), QStringLiteral("Zbiory danych")),
                       true);
}

void TTypyDokumentowNowyForm::AddHeaderBtnClick()
{
    // A header row refers to the type by id, so a record without a positive id cannot take one.
    // The check comes before the dialog, so no name is asked for in vain.
    if (!FormEditable() || id() <= 0)
        return;
    TNaglowekNowyForm dialog(this);
    if (dialog.showModal() != QDialog::Accepted)
        return;
    try {
        // The insert goes directly to the link table because `linkSql` joins the source table and
        // would find no item -1. The name is stored quoted, and the list's query removes the
        // quoting with `dbo.UnQuotText`. No duplicate check applies: a type may have several
        // headers, even with the same name.
        db::execute(
            context().db,
            QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, header_name, "
                           "header_opened, sys_user) values (?, -1, ?, ?, ?)"),
            {id(), QuotText(dialog.Nazwa->text().trimmed()),
             dialog.Rozwiniety->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"), context().userId()});
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Runs after a failed insert too, so the list shows what the table really holds.
    AddFieldsList->reload();
    AddFieldsList->selectLast();
}

// This and the next three handlers hold no logic of their own. The list does the move, using the
// `orderTable` and `orderOwner` that `typeLinks` set.
void TTypyDokumentowNowyForm::AddFieldUpBtnClick()
{
    AddFieldsList->UpButtonClick();
}

void TTypyDokumentowNowyForm::AddFieldDownBtnClick()
{
    AddFieldsList->DownButtonClick();
}

void TTypyDokumentowNowyForm::DatasetsUpBtnClick()
{
    Datasets->UpButtonClick();
}

void TTypyDokumentowNowyForm::DatasetsDownBtnClick()
{
    Datasets->DownButtonClick();
}

void TTypyDokumentowNowyForm::scriptPage()
{
    ScriptPage = fw::addTabPage(PC, QStringLiteral("ScriptPage"), QStringLiteral("Skrypt"));
    fw::FormBuilder f = fields(ScriptPage);
    fw::checkRow(f, ScriptPage, QStringLiteral("DBskrypt_aktywny"), QStringLiteral("Włącz działanie skryptu"));
    auto *area = new QWidget(ScriptPage);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    // The editor area must be built before the side panel, since the panel reads `Skrypt` while it
    // is being built. Swapping these two lines would use an unset pointer.
    row->addWidget(scriptEditorArea(area), 1);
    row->addWidget(scriptSidePanel(area));
    static_cast<QFormLayout *>(ScriptPage->layout())->addRow(area);
    // Links may change on the fields page without this page knowing, so it reloads whenever it
    // becomes current. The connection is made after the last tab was added, so building the tabs
    // does not start any query.
    connect(PC, &QTabWidget::currentChanged, this, [this] {
        if (PC->currentWidget() == ScriptPage)
            refreshScriptPage();
    });
}

QWidget *TTypyDokumentowNowyForm::scriptEditorArea(QWidget *parent)
{
    auto *area = new QWidget(parent);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *stack = new QStackedWidget(area);
    Skrypt = new QPlainTextEdit(stack);
    Skrypt->setObjectName(QStringLiteral("Skrypt"));
    Skrypt->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Skrypt->setLineWrapMode(QPlainTextEdit::NoWrap);
    new ScriptHighlighter(Skrypt->document());
    Skrypt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Skrypt, &QWidget::customContextMenuRequested, this, &TTypyDokumentowNowyForm::scriptContextMenu);
    AddFields = new fw::AddFieldsGrid(stack);
    AddFields->setObjectName(QStringLiteral("AddFields"));
    AddFields->setDatabase(context().db);
    // The stack and the tab bar share their indexes: 0 is the script, 1 the field preview. Widgets
    // and tabs must be added in the same order, because the handler below passes the tab's index
    // straight to the stack.
    stack->addWidget(Skrypt);
    stack->addWidget(AddFields);
    ScriptTabs = new QTabBar(area);
    ScriptTabs->setObjectName(QStringLiteral("ScriptTabs"));
    ScriptTabs->setShape(QTabBar::RoundedSouth);
    ScriptTabs->addTab(TranslateText(QStringLiteral("Skrypt")));
    ScriptTabs->addTab(TranslateText(QStringLiteral("Podgląd pól")));
    ScriptTabs->setExpanding(false);
    MessageBar = new QLabel(area);
    MessageBar->setObjectName(QStringLiteral("MessageBar"));
    MessageBar->hide();
    // With `WidgetShortcut` the key works only while the editor itself has the focus, so it does
    // not open the search from the preview or another tab.
    auto *find = new QShortcut(QKeySequence::Find, Skrypt, this, &TTypyDokumentowNowyForm::findInScript);
    find->setContext(Qt::WidgetShortcut);
    column->addWidget(stack, 1);
    column->addWidget(MessageBar);
    column->addWidget(ScriptTabs);
    // Connected after both tabs exist, so adding them does not set `_IsEdited`. The flag is true
    // while the preview is in front, and `testScript` passes it on to the run.
    connect(ScriptTabs, &QTabBar::currentChanged, this, [this, stack](int index) {
        stack->setCurrentIndex(index);
        _IsEdited = index == 1;
    });
    return area;
}

QWidget *TTypyDokumentowNowyForm::scriptSidePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("Dostępne zmienne"), panel);
    caption->setObjectName(QStringLiteral("ZmienneLabel"));
    Zmienne = new QListWidget(panel);
    Zmienne->setObjectName(QStringLiteral("Zmienne"));
    Zmienne->setFixedWidth(200);
    WstawZmiennaBtn = new QPushButton(QStringLiteral("Wstaw do kodu"), panel);
    WstawZmiennaBtn->setObjectName(QStringLiteral("WstawZmiennaBtn"));
    TestScriptBtn = new QPushButton(QStringLiteral("Testuj skrypt"), panel);
    TestScriptBtn->setObjectName(QStringLiteral("TestScriptBtn"));
    EventMenu = new QMenu(TestScriptBtn);
    EventMenu->setObjectName(QStringLiteral("EventMenu"));
    // The event name is captured by copy: the lambda runs when the menu entry is picked, long
    // after the loop has ended.
    for (const QString &event : scriptEvents())
        EventMenu->addAction(event, this, [this, event] { testScript(event); });
    column->addWidget(caption);
    column->addWidget(Zmienne, 1);
    column->addWidget(WstawZmiennaBtn);
    column->addWidget(TestScriptBtn);
    // Inserting needs a chosen variable and an editable script.
    auto followChoice = [this] { WstawZmiennaBtn->setEnabled(Zmienne->currentItem() && !Skrypt->isReadOnly()); };
    // Clearing the list leaves no current item, so the button goes off during a refresh until a
    // variable is chosen again. A change of the read-only state alone does not reach this handler.
    // The direct call sets the starting state, as no signal has come yet.
    connect(Zmienne, &QListWidget::currentItemChanged, this, followChoice);
    followChoice();
    // The name goes in at the caret and replaces a selection if there is one. The click moved the
    // focus to the button, so it is given back for typing to continue.
    connect(WstawZmiennaBtn, &QPushButton::clicked, this, [this] {
        if (const QListWidgetItem *item = Zmienne->currentItem())
            Skrypt->insertPlainText(item->text());
        Skrypt->setFocus();
    });
    connect(TestScriptBtn, &QPushButton::clicked, this, [this] { fw::PopupMenuBelow(TestScriptBtn, EventMenu); });
    return panel;
}

// The menu is built for each request because its entries depend on the moment: whether the script
// can be edited, whether text is selected and whether there is anything to undo. Copying needs a
// selection only, so it also works in a read-only script.
void TTypyDokumentowNowyForm::scriptContextMenu(const QPoint &at)
{
    QMenu menu(Skrypt);
    const bool editable = !Skrypt->isReadOnly();
    const bool selected = Skrypt->textCursor().hasSelection();
    menu.addAction(TranslateText(QStringLiteral("Cofnij")), Skrypt, &QPlainTextEdit::undo)
        ->setEnabled(editable && Skrypt->document()->isUndoAvailable());
    menu.addSeparator();
    menu.addAction(TranslateText(QStringLiteral("Kopiuj do schowka")), Skrypt, &QPlainTextEdit::copy)
        ->setEnabled(selected);
    menu.addAction(TranslateText(QStringLiteral("Wklej ze schowka")), Skrypt, &QPlainTextEdit::paste)
        ->setEnabled(editable);
    menu.addAction(TranslateText(QStringLiteral("Wytnij do schowka")), Skrypt, &QPlainTextEdit::cut)
        ->setEnabled(editable && selected);
    // `textCursor()` returns a copy, but removing text through it changes the shared document, so
    // the cursor need not be set back.
    menu.addAction(TranslateText(QStringLiteral("Usuń zaznaczone")), this, [this] {
            Skrypt->textCursor().removeSelectedText();
        })->setEnabled(editable && selected);
    menu.addSeparator();
    menu.addAction(TranslateText(QStringLiteral("Wstaw przykładowy skrypt")), this,
                   &TTypyDokumentowNowyForm::insertSampleScript)
        ->setEnabled(editable);
    menu.addAction(TranslateText(QStringLiteral("Wyczyść skrypt")), this, &TTypyDokumentowNowyForm::clearScript)
        ->setEnabled(editable);
    menu.exec(Skrypt->mapToGlobal(at));
}

// Uses line feeds since the text goes into the editor. `SaveFields` turns it into exactly the text
// that `emptyScript` returns.
void TTypyDokumentowNowyForm::clearScript()
{
    replaceScript(QStringLiteral("begin\n\nend."));
}

// Reads the sample from the program's embedded resources. If it cannot be opened, the result is a
// null string and no message appears.
QString TTypyDokumentowNowyForm::sampleScript()
{
    QFile file(QStringLiteral(":/documents/samplescript.pas"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The dialog starts with the selected text. A hit becomes the selection, so opening the search
// again offers the same text and goes on from behind the hit. `find` runs forward from the caret
// without regard to case and does not wrap to the beginning.
void TTypyDokumentowNowyForm::findInScript()
{
    TInputTextForm dialog(this);
    dialog.setWindowTitle(TranslateText(QStringLiteral("Szukaj")));
    dialog.TextLabel->setText(TranslateText(QStringLiteral("Wprowadź tekst")));
    dialog.OkButton->setText(TranslateText(QStringLiteral("Szukaj")));
    dialog.CancelButton->setText(TranslateText(QStringLiteral("Anuluj")));
    dialog.Text->setText(Skrypt->textCursor().selectedText());
    if (dialog.showModal() != QDialog::Accepted)
        return;
    const QString text = dialog.Text->text();
    const bool found = Skrypt->find(text);
    // A hit clears and hides the message left by an earlier failed search. The text is put in by
    // replacing `%s`, so the translated sentence has to keep that mark.
    MessageBar->setText(found ? QString()
                              : TranslateText(QStringLiteral("Tekst \"%s\" nie został znaleziony"))
                                    .replace(QStringLiteral("%s"), text));
    MessageBar->setVisible(!found);
    Skrypt->setFocus();
}

void TTypyDokumentowNowyForm::insertSampleScript()
{
    replaceScript(sampleScript());
}

void TTypyDokumentowNowyForm::replaceScript(const QString &text)
{
    // One step of the editor's undo, with the caret at the start of line 2.
    QTextCursor all(Skrypt->document());
    // Inserting over a full selection keeps the undo history, whereas `setPlainText` would erase
    // it. This is what lets the user take back a cleared script or an inserted sample.
    all.select(QTextCursor::Document);
    all.insertText(text);
    // Blocks count from 0, so number 1 is the second line. After `clearScript` that is the empty
    // line between "begin" and "end.", ready for typing.
    Skrypt->setTextCursor(QTextCursor(Skrypt->document()->findBlockByNumber(1)));
}

// Refills both views of the type's fields: the variable names and the preview grid. The names are
// emptied first, so a failing query leaves them empty or incomplete, never stale, and the error is
// shown instead of leaving through a signal handler.
void TTypyDokumentowNowyForm::refreshScriptPage()
{
    try {
        Zmienne->clear();
        // The inner join on `app_fields` drops the header rows, whose -1 matches no field. Fields
        // without a system name are left out too, since the name is the very text that gets
        // inserted into the script.
        for (const auto &[name, caption] : fw::lookupItems(
                 context().db, QStringLiteral("select F.nazwa_systemowa, F.description from "
                                              "typy_dokumentow_pola_dodatkowe L join app_fields F "
                                              "on F.id = L.pole_dodatkowe_id where L.typ_id = ? "
                                              "and L.sys_deleted = 'no' and F.sys_deleted = 'no' "
                                              "and coalesce(F.nazwa_systemowa, '') <> '' order by L.ordering, L.id"),
                 {id()})) {
            // Passing the list as parent also appends the item and gives the list its ownership.
            auto *item = new QListWidgetItem(name.toString(), Zmienne);
            item->setToolTip(UnQuotText(caption));
        }
        AddFields->setFields(fw::ReadUserFieldDefs(context().db, documentTypeFieldsQuery(id()), QString()));
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TTypyDokumentowNowyForm::showScriptTab(int index)
{
    // If another page was current, this switch triggers `refreshScriptPage` through the tab
    // signal. If the script page is already in front no signal comes, and the fields stay as last
    // read.
    PC->setCurrentWidget(ScriptPage);
    ScriptTabs->setCurrentIndex(index);
}

// Runs the script for one event as it stands in the editor, saved or not. An empty answer counts
// as success and brings up the preview; any other answer is shown as a warning, and the caret goes
// to the place it names. The refresh comes first, so the run meets the fields that are linked now.
void TTypyDokumentowNowyForm::testScript(const QString &event)
{
    refreshScriptPage();
    AddFieldsScript = Skrypt->toPlainText();
    const bool fieldsMode = AdditionalFields();
    // The mode is needed for the run only, but it is switched back by the guard when the method
    // ends, on every return and also on an exception. It is therefore still on while the message
    // box is open.
    setAdditionalFieldsMode(true);
    const auto restore = qScopeGuard([this, fieldsMode] { setAdditionalFieldsMode(fieldsMode); });
    const QString answer = AdditionalFieldsRunScript(event, QString(), 0, 0, 0, false, _IsEdited, QString(),
                                                     QString(), QString(), QString(), 0);
    if (answer.isEmpty()) {
        showScriptTab(1);
        return;
    }
    DialogService::instance().messageBox(answer, TranslateText(QStringLiteral("Skrypt")), DialogService::Warning,
                                         DialogService::Ok);
    showScriptTab(0);
    // The place is expected at the very end of the answer, as "(line:column)". An answer without
    // it leaves the caret where it was. Being static, the pattern is built once.
    static const QRegularExpression place(QStringLiteral("\\((\\d+):(\\d+)\\)$"));
    const QRegularExpressionMatch m = place.match(answer.trimmed());
    if (!m.hasMatch())
        return;
    // Reported lines count from 1 and blocks from 0. For an answer ending in "(3:7)" this is block
    // 2, and the caret then moves 6 characters to the right. A line number of 0 or past the end
    // gives an invalid block, and the caret stays.
    const QTextBlock line = Skrypt->document()->findBlockByNumber(m.captured(1).toInt() - 1);
    if (!line.isValid())
        return;
    QTextCursor caret(line);
    // A block's length counts its closing separator, so length - 1 is the end of the visible text.
    // A column beyond it stops there and does not run into the next line; column 0 is raised to
    // the line's start.
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                       qBound(0, m.captured(2).toInt() - 1, line.length() - 1));
    Skrypt->setTextCursor(caret);
    Skrypt->setFocus();
}

// Both pages share this wording, while the object name and the list of rights differ, which keeps
// the two groups apart as separate fields.
QGroupBox *TTypyDokumentowNowyForm::editRight(fw::FormBuilder &f, const QString &name, const QList<int> &rights)
{
    return f.radio(name, QStringLiteral("Prawo do edycji i usuwania dokumentu (wartość domyślna)"),
                   editRightItems(rights));
}

// Ties a level box to a group of rights: it is enabled only when the form can be edited and the
// chosen button's value is `kRightByLevel`. With no button chosen it stays disabled. The group box
// must contain a `QButtonGroup`, since the search result is used without a check.
void TTypyDokumentowNowyForm::followEditRight(QGroupBox *right, QComboBox *level)
{
    auto *group = right->findChild<QButtonGroup *>();
    auto update = [this, group, level] {
        const QAbstractButton *chosen = group->checkedButton();
        level->setEnabled(FormEditable() && chosen && chosen->property("itemValue").toInt() == kRightByLevel);
    };
    connect(group, &QButtonGroup::buttonToggled, this, update);
    // The update is kept because it cannot give a final answer yet; `showEvent` runs it once the
    // form is on its way to the screen. Buttons toggled in the meantime run it through the
    // connection.
    m_levelUpdates.push_back(update);
}

// Starting values for a new type: the empty script, quoted as it is stored, and the choice with
// value 1 in each of the three radio groups, so none of them begins without a chosen button.
void TTypyDokumentowNowyForm::AppendSQL()
{
    setFieldValue(QStringLiteral("skrypt"), QuotText(emptyScript()));
    setFieldValue(QStringLiteral("postepowanie_edycja_metryczki"), 1);
    setFieldValue(QStringLiteral("postepowanie_prawo_do_edycji_dokumentu"), 1);
    setFieldValue(QStringLiteral("dokument_prawo_do_edycji"), 1);
}

void TTypyDokumentowNowyForm::showEvent(QShowEvent *event)
{
    fw::TFormClassForm::showEvent(event);
    // The window may receive more than one show event. Without this check a later one would load
    // the script from the field again and discard what the user has typed since.
    if (m_levelsFilled)
        return;
    m_levelsFilled = true;
    // A stored NULL is the first choice, the adding user's own level.
    for (QComboBox *level : {DBdokument_minimalny_poziom_id, DBpostepowanie_minimalny_poziom_id}) {
        // An index below 0 means the field's value selected no item. A level that was found keeps
        // its index.
        if (level->currentIndex() < 0)
            level->setCurrentIndex(0);
    }
    for (const auto &update : m_levelUpdates)
        update();
    // The editor works in lines; the stored script keeps CR LF.
    Skrypt->setPlainText(UnQuotText(fieldValue(QStringLiteral("skrypt")).toString()).replace(QStringLiteral("\r\n"),
                                                                                             QStringLiteral("\n")));
    // The script is not read-only by itself when the form is, so it has to be told; the menu and
    // the insert button both look at this flag.
    Skrypt->setReadOnly(!FormEditable());
    // The lists were built before the id was known, so they learn the type here, together with
    // whether rows may be added or removed.
    for (TypeLinkList *list : {ContractorKinds, AddFieldsList, Datasets}) {
        list->setType(id());
        list->setChangeable(FormEditable());
    }
}

void TTypyDokumentowNowyForm::OkButtonClick()
{
    // Checked before the base handler, so a bad numbering format keeps the window open and nothing
    // is passed on for saving.
    if (!PoprawnyFormatNumeracji(DBformat_numeracji->text())) {
        warning(TranslateText(QStringLiteral("Nieprawidłowy format numeracji dokumentów.")));
        // The page comes to the front first, because a field on a hidden tab cannot take the
        // focus.
        PC->setCurrentWidget(BasicPage);
        SetFieldFocus(DBformat_numeracji);
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

// Adds to the save what the base form cannot do by itself: it stores the script and keeps the
// default unique. With the box checked, any other type marked as default loses the mark; with it
// unchecked nothing else changes, so there may be no default at all.
bool TTypyDokumentowNowyForm::SaveFields()
{
    // The reverse of the conversion in `showEvent`. The editor returns bare line feeds, so
    // "begin\n\nend." is stored as "begin\r\n\r\nend." and no CR is doubled, however often the
    // type is saved.
    setFieldValue(QStringLiteral("skrypt"),
                  QuotText(Skrypt->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    // In the save's transaction: at most one type is the default.
    if (DBdomyslny->isChecked())
        db::execute(context().db, QStringLiteral("update typy_dokumentow set domyslny = 'no' where id <> ? "
                                                 "and domyslny = 'yes'"),
                    {id()});
    return true;
}

} // namespace arvena::documents
