/*
 * Shows and edits one contractor on a set of tabs, from address and people to categories, files,
 * tasks and datasets. The constructor builds the pages; FormShow fills them and hides those that
 * do not apply or that the user has no right to. A number passes through three steps: AppendSQL
 * proposes it, ValidateCustomerNumber checks it after editing and at OK, and SaveFields claims it
 * within the save. m_storedNumber and m_shownNumber tell whether its text has changed. Changes to
 * categories go to the database at once, without waiting for OK.
 */
#include "documents/windows/kontrahencinowyform.h"

#include "documents/core/contractorrules.h"
#include "documents/windows/kontrahenciform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/datasets/dockedregisters.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/windows/registerruns.h"
#include "framework/windows/treeformlistingform.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/numbering.h"
#include "shell/core/services/usersession.h"
#include "shell/core/services/uservalues.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace arvena::documents {

namespace {
// One name with three uses here: the right checked before copying, the docked register asked for
// its current row, and the module name given to the window.
const QString kModule = QStringLiteral("moduly_kontrahenci");

QWidget *formColumn(QBoxLayout *row)
{
    auto *column = new QWidget;
    row->addWidget(column, 1);
    return column;
}

// Two persons of one kind ("R", "P") on a page: name, position, phone, e-mail each.
void personEditors(fw::FormBuilder &f, const QString &prefix, int number, const QString &caption)
{
    // The names are put together from prefix and number: "R" and 1 give "R1_", hence the section
    // SectionR1_ and the editor DBR1_telefon.
    const QString p = prefix + QString::number(number) + QLatin1Char('_');
    f.section(QStringLiteral("Section") + p, caption);
    f.text(QStringLiteral("DB") + p + QStringLiteral("imie_nazwisko"), QStringLiteral("Imię i nazwisko"));
    f.text(QStringLiteral("DB") + p + QStringLiteral("stanowisko"), QStringLiteral("Stanowisko"));
    f.text(QStringLiteral("DB") + p + QStringLiteral("telefon"), QStringLiteral("Telefon"));
    f.masked(QStringLiteral("DB") + p + QStringLiteral("email"), QStringLiteral("E-mail"), contractorEmailMask());
}
} // namespace

TKontrahenciNowyForm::TKontrahenciNowyForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("KontrahenciNowyForm"));
    setWindowTitle(QStringLiteral("Dane kontrahenta"));
    buildMainPage();
    buildPeoplePage();
    buildCategoriesPage();
    addAdditionalFieldsPage(QStringLiteral("Dane uzupełniające"));
    buildPanelPage(DocumentsPanel, QStringLiteral("DocumentsPanel"), QStringLiteral("Dokumenty"));
    buildPanelPage(TasksPanel, QStringLiteral("TasksPanel"), QStringLiteral("Zadania"));
    buildDatasetsPage();
    ImportujDaneBtn->show();
    resize(980, 640);
    translateForm(QStringLiteral("KontrahenciNowyForm"));
}

void TKontrahenciNowyForm::buildMainPage()
{
    PC->setTabText(0, QStringLiteral("Dane podstawowe"));
    auto *row = new QHBoxLayout(firstPage());
    auto left = fields(formColumn(row));
    DBnazwa = left.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required | fw::RecordTitle);
    DBnumer = left.text(QStringLiteral("DBnumer"), QStringLiteral("Numer"), fw::Required);
    // Hidden from the user: it carries the counter that belongs to the number and is set or
    // cleared by the number checks.
    DBnumer_indeks = left.text(QStringLiteral("DBnumer_indeks"), QStringLiteral("Licznik numeru"), fw::Hidden);
    left.date(QStringLiteral("DBdata_dodania"), QStringLiteral("Data dodania"))->setReadOnly(true);
    DBdostawca = left.check(QStringLiteral("DBdostawca"), QStringLiteral("Dostawca"));
    DBodbiorca = left.check(QStringLiteral("DBodbiorca"), QStringLiteral("Odbiorca"));
    left.text(QStringLiteral("DBnumer_dostawcy"), QStringLiteral("Numer dostawcy"));
    left.text(QStringLiteral("DBnumer_odbiorcy"), QStringLiteral("Numer odbiorcy"));
    DBnip = left.masked(QStringLiteral("DBnip"), QStringLiteral("NIP"), contractorTaxNumberMask());
    DBregon = left.masked(QStringLiteral("DBregon"), QStringLiteral("REGON"), contractorStatisticalMask());
    left.text(QStringLiteral("DBurzedowy_nr_ewid"), QStringLiteral("KRS / EDG"));
    left.text(QStringLiteral("DBpesel"), QStringLiteral("PESEL"));
    left.text(QStringLiteral("DBsad_gospodarczy"), QStringLiteral("Sąd gospodarczy"));
    left.text(QStringLiteral("DBtelefon"), QStringLiteral("Telefon"));
    left.text(QStringLiteral("DBtelefon2"), QStringLiteral("Telefon 2"));
    DBemail = left.masked(QStringLiteral("DBemail"), QStringLiteral("E-mail"), contractorEmailMask());
    left.text(QStringLiteral("DBwww"), QStringLiteral("WWW"));

    auto right = fields(formColumn(row));
    right.section(QStringLiteral("SectionSeat"), QStringLiteral("Adres siedziby"));
    DBUlica = right.text(QStringLiteral("DBulica"), QStringLiteral("Ulica"));
    DBKod = right.text(QStringLiteral("DBkod"), QStringLiteral("Kod pocztowy"));
    DBMiasto = right.text(QStringLiteral("DBmiasto"), QStringLiteral("Miasto"));
    DBKraj = right.text(QStringLiteral("DBkraj"), QStringLiteral("Kraj"));
    right.section(QStringLiteral("SectionMail"), QStringLiteral("Adres korespondencyjny"));
    DBUlica2 = right.text(QStringLiteral("DBulica2"), QStringLiteral("Ulica"));
    DBKod2 = right.text(QStringLiteral("DBkod2"), QStringLiteral("Kod pocztowy"));
    DBMiasto2 = right.text(QStringLiteral("DBmiasto2"), QStringLiteral("Miasto"));
    DBKraj2 = right.text(QStringLiteral("DBkraj2"), QStringLiteral("Kraj"));
    right.section(QStringLiteral("SectionBank"), QStringLiteral("Bank"));
    right.text(QStringLiteral("DBbank_nazwa"), QStringLiteral("Nazwa banku"));
    right.text(QStringLiteral("DBbank_numer"), QStringLiteral("Numer rachunku"));
    right.text(QStringLiteral("DBbank_swift"), QStringLiteral("SWIFT"));
    DBuwagi = right.memo(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"), fw::DataAudit);

    connect(DBnumer, &QLineEdit::editingFinished, this, &TKontrahenciNowyForm::DBNumerPropertiesEditValueChanged);
    // textEdited comes from typing and not from setText, so loading a record into the editors does
    // not overwrite the mailing address.
    for (QLineEdit *seat : {DBUlica, DBKod, DBMiasto, DBKraj})
        connect(seat, &QLineEdit::textEdited, this, &TKontrahenciNowyForm::copySeatAddress);
}

void TKontrahenciNowyForm::buildPeoplePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PeoplePage"));
    auto *row = new QHBoxLayout(page);
    auto left = fields(formColumn(row));
    auto right = fields(formColumn(row));
    for (int n : {1, 2}) {
        personEditors(left, QStringLiteral("R"), n, QStringLiteral("Osoby uprawnione do reprezentacji"));
        personEditors(right, QStringLiteral("P"), n, QStringLiteral("Przedstawiciele kontrahenta"));
    }
    PC->addTab(page, QStringLiteral("Reprezentanci i przedstawiciele"));
}

void TKontrahenciNowyForm::buildCategoriesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("CategoriesPage"));
    auto *layout = new QVBoxLayout(page);
    CategoriesView = new QTreeWidget(page);
    CategoriesView->setObjectName(QStringLiteral("CategoriesView"));
    CategoriesView->setHeaderLabels(
        {TranslateText(QStringLiteral("Kategoria")), TranslateText(QStringLiteral("Dodane przez"))});
    CategoriesView->setRootIsDecorated(false);
    CategoriesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CategoriesView->setStyleSheet(QStringLiteral("QTreeView::item { min-height: 24px; }"));
    CategoriesView->header()->resizeSection(0, 420);
    layout->addWidget(CategoriesView, 1);
    auto *buttonRow = new QWidget(page);
    fw::FormBuilder rowFields = fields(buttonRow); // the buttons follow the editable state
    auto *buttons = new QHBoxLayout;
    CategoryAddButton = new QPushButton(QStringLiteral("Dodaj"), buttonRow);
    CategoryAddButton->setObjectName(QStringLiteral("CategoryAddButton"));
    CategoryDeleteButton = new QPushButton(QStringLiteral("Usuń"), buttonRow);
    CategoryDeleteButton->setObjectName(QStringLiteral("CategoryDeleteButton"));
    for (QPushButton *b : {CategoryAddButton, CategoryDeleteButton}) {
        // In a dialog an auto-default button can be pressed by Enter typed in another editor;
        // these two change the database, so they opt out.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        rowFields.follow(b);
    }
    buttons->addStretch(1);
    // The cast relies on fields() having given buttonRow a form layout above. The buttons' own
    // layout goes into it as a single row.
    qobject_cast<QFormLayout *>(buttonRow->layout())->addRow(buttons);
    buttonRow->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buttonRow);
    PC->addTab(page, QStringLiteral("Kategorie"));
    connect(CategoryAddButton, &QPushButton::clicked, this, &TKontrahenciNowyForm::CategoryAddButtonClick);
    connect(CategoryDeleteButton, &QPushButton::clicked, this, &TKontrahenciNowyForm::CategoryDeleteButtonClick);
}

// Makes an empty page and hands its inner panel back through the reference, for dockRegister to
// fill. The panel has to stay a direct child of the page, as removePage finds the tab through
// parentWidget, and it needs its own layout for the docked list.
void TKontrahenciNowyForm::buildPanelPage(QWidget *&panel, const QString &name, const QString &caption)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    panel = new QWidget(page);
    panel->setObjectName(name);
    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    PC->addTab(page, caption);
}

void TKontrahenciNowyForm::buildDatasetsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DatasetsPage"));
    auto *layout = new QVBoxLayout(page);
    Datasets = new fw::DatasetTabs(
        context(), {QStringLiteral("customer_id"), QStringLiteral("customer_window"), QStringLiteral("customers_")},
        page);
    layout->addWidget(Datasets);
    PC->addTab(page, QStringLiteral("Zbiory danych"));
}

QString TKontrahenciNowyForm::numberTemplate() const
{
    return GetSQLValue(QStringLiteral("select format_numeracji_kontrahentow from ustawienia order by id limit 1"),
                       varString, false, context().db)
        .toString()
        .trimmed();
}

// Gives a new contractor its date and proposed number. Both use the server's date, so a number
// built from the date agrees with data_dodania whatever the workstation's clock says.
// GetNextNumber fills index along with the number, and the two are set as a pair.
void TKontrahenciNowyForm::AppendSQL()
{
    const QDate today = GetServerDate(context().db);
    setFieldValue(QStringLiteral("data_dodania"), today);
    int index = 0;
    const QString number =
        Numbering(context().db)
            .GetNextNumber(NumberedTable::contractors(), numberTemplate(), QDateTime(today, QTime()), index);
    setFieldValue(QStringLiteral("numer"), number);
    setFieldValue(QStringLiteral("numer_indeks"), index);
}

void TKontrahenciNowyForm::showEvent(QShowEvent *event)
{
    // Show events can come again, for instance after the window was hidden; the flag keeps
    // FormShow from running over the user's edits then.
    if (!FormShowed)
        FormShow();
    TFormClassForm::showEvent(event);
}

// The tab is hidden, not taken out, so the panel stays alive and the other pages keep their
// indexes.
void TKontrahenciNowyForm::removePage(QWidget *panel)
{
    PC->setTabVisible(PC->indexOf(panel->parentWidget()), false);
}

// Prepares the window for the record just loaded. m_storedNumber is what the database holds, empty
// for a new contractor; m_shownNumber is the last text dealt with, so leaving the number untouched
// causes no check. Changing the number takes an editable form and a right, which differs between a
// new contractor and an existing one.
void TKontrahenciNowyForm::FormShow()
{
    const UserSession &session = context().session;
    m_storedNumber = _append ? QString() : fieldValue(QStringLiteral("numer")).toString();
    m_shownNumber = DBnumer->text();
    refreshCategories();
    DBnumer->setEnabled(FormEditable()
                        && session.CheckPriv(_append ? QStringLiteral("okno_kontrahenta_zmiana_domyslnego_numeru")
                                                     : QStringLiteral("okno_kontrahenta_edycja_numeru_klienta")));
    fw::AddFieldsGrid *grid = addFieldsGrid();
    const bool addFields = AdditionalFields() && session.CheckPriv(QStringLiteral("kontrahent_dane_uzupelniajace"));
    if (addFields && grid) {
        bool ok = false;
        const int width =
            context()
                .userValues()
                .GetUserVar(context().userId(), QStringLiteral("customer_addfields"), QStringLiteral("370"))
                .toInt(&ok);
        // A stored width that is no number, or is not above 0, falls back to 370.
        grid->setCaptionWidth(ok && width > 0 ? width : 370);
    } else if (grid) {
        PC->setTabVisible(PC->indexOf(grid->parentWidget()), false);
    }
    // The right is tested first, so no register is created for a user without it. A register that
    // cannot be made also hides the page instead of leaving it blank.
    if (!session.CheckPriv(QStringLiteral("okno_kontrahenta_dokumenty_kontrahenta"))
        || !dockRegister(QStringLiteral("TPlikiKontrahentaForm"), DocumentsPanel,
                         QStringLiteral("okno_kontrahenta_dokumenty_kontrahenta"), QStringLiteral("kontrahenci_pliki"),
                         QStringLiteral("K.sys_deleted = 'no' and K.kontrahent_id =")))
        removePage(DocumentsPanel);
    if (RecordOpened(QStringLiteral("zadania"), 0) || !session.CheckPriv(QStringLiteral("moduly_zadania"))
        || !dockRegister(QStringLiteral("TZadaniaForm"), TasksPanel, QStringLiteral("moduly_zadania"),
                         QStringLiteral("zadania"), QStringLiteral("K.sys_deleted = 'no' and K.kontrahent_id =")))
        removePage(TasksPanel);
    LoadCustomerDatasetTabs();
    PC->setTabVisible(PC->indexOf(Datasets->parentWidget()), Datasets->count() > 0);
    if (Datasets->count() > 0)
        Datasets->showTab(0);
    DBuwagi->setReadOnly(!FormEditable());
    DBuwagi->setEnabled(true); // a read-only window still scrolls its remarks
    PC->setCurrentIndex(0);
}

// Creates a register from its class name and fits it into the panel, limited to this contractor's
// rows. False means that no factory is registered under the name or that it gave no list; FormShow
// then hides the page. The condition ends at its equals sign and carries no id; the contractor's
// id goes in through SubId.
bool TKontrahenciNowyForm::dockRegister(const QString &className, QWidget *panel, const QString &right,
                                        const QString &table, const QString &condition)
{
    const fw::PickerRegister make = context().pickerRegisters.value(className);
    if (!make)
        return false;
    fw::ListingConfig config;
    config.PermissionName = right;
    config.ShowSearch = true;
    config.SubId = id();
    config.TableName = table;
    config.GridViewName = table;
    fw::TFormListingForm *list = make(panel, config, {});
    if (!list)
        return false;
    // Qt::Widget drops the window flags, without which the form would stay a separate window.
    // setParent also hides a widget, hence the show() further down.
    list->setParent(panel, Qt::Widget);
    list->setMinimumSize(0, 0);
    list->SpecialFilterButton->hide();
    list->FiltrBtn->setEnabled(false);
    list->CancelButton->hide();
    // This has to come before RefreshAll, or the first reading would not be limited to the
    // contractor.
    list->LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, condition);
    panel->layout()->addWidget(list);
    list->show();
    list->RefreshAll();
    return true;
}

void TKontrahenciNowyForm::LoadCustomerDatasetTabs()
{
    // The record id is set before load, so that the tabs are created for this contractor. The
    // inner join leaves out datasets not assigned to the user, and UD.ordering gives the user's
    // own order of tabs.
    Datasets->setRecordId(id());
    Datasets->load(QStringLiteral("select dbo.UnQuotText(D.name), D.system_name from datasets D "
                                  "join users_datasets UD on UD.dataset_id = D.id and UD.user_id = ? "
                                  "where D.sys_deleted = 'no' and D.show_in_customer_window = 'yes' "
                                  "order by UD.ordering"),
                   {context().userId()});
}

// Rebuilds the list from the database and selects the row whose link id is selectId, or the first
// row if there is none such. An empty list ends with no selection. Each item keeps the id of the
// link in kontrahenci_kategorie, not that of the category, because that is what
// CategoryDeleteButtonClick removes.
void TKontrahenciNowyForm::refreshCategories(int selectId)
{
    CategoriesView->clear();
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select KK.id, dbo.GetCustomerCategoryPath(KK.kategoria_id) as nazwa, "
                                             "U.imie_nazwisko from kontrahenci_kategorie KK left join uzytkownicy U "
                                             "on U.id = KK.sys_user where KK.kontrahent_id = ? "
                                             "order by nazwa"),
                              {id()}, db::Access::Read);
    QTreeWidgetItem *selected = nullptr;
    while (q.next()) {
        auto *item = new QTreeWidgetItem(CategoriesView, {q.value(1).toString(), q.value(2).toString()});
        item->setData(0, Qt::UserRole, q.value(0).toInt());
        if (q.value(0).toInt() == selectId)
            selected = item;
    }
    if (!selected)
        selected = CategoriesView->topLevelItem(0);
    if (selected) {
        CategoriesView->setCurrentItem(selected);
        selected->setSelected(true);
    }
}

void TKontrahenciNowyForm::CategoryAddButtonClick()
{
    fw::TTreeFormListingForm picker(context(), nullptr);
    fw::ListingConfig config =
        fw::listingOf(QStringLiteral("kategorie_firm"), QString(), QStringLiteral("Kategorie kontrahentów"));
    const QList<int> chosen = fw::pickIds(picker, config, false);
    if (chosen.isEmpty())
        return;
    try {
        // The result is the id of a link, which becomes the selected row. A result of 0 or less
        // leaves the list as it is.
        const int last = linkContractorCategories(context().db, id(), chosen, context().userId());
        if (last > 0)
            refreshCategories(last);
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TKontrahenciNowyForm::CategoryDeleteButtonClick()
{
    QList<int> links;
    for (QTreeWidgetItem *item : CategoriesView->selectedItems())
        links << item->data(0, Qt::UserRole).toInt();
    if (links.isEmpty())
        return;
    if (!confirmRemovingSelected())
        return;
    try {
        unlinkContractorCategories(context().db, links);
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // Reread after a failure as well, so the list shows what is really stored.
    refreshCategories();
}

// While a contractor is being added, the mailing address follows the seat as it is typed. An
// existing contractor may have a different one on purpose, so it is left alone.
void TKontrahenciNowyForm::copySeatAddress()
{
    if (!_append)
        return;
    DBUlica2->setText(DBUlica->text());
    DBKod2->setText(DBKod->text());
    DBMiasto2->setText(DBMiasto->text());
    DBKraj2->setText(DBKraj->text());
}

TKontrahenciNowyForm::~TKontrahenciNowyForm()
{
    // The editors are deleted in the base class's destructor, when this part of the object is
    // already gone. An editingFinished sent then would call a method of a half-destroyed window.
    disconnect(DBnumer, nullptr, this, nullptr); // no check while the editors go
}

void TKontrahenciNowyForm::DBNumerPropertiesEditValueChanged()
{
    // Editing ends again when a message takes the focus: only a new value is checked.
    if (!FormShowed || DBnumer->text() == m_shownNumber)
        return;
    // Noted before the check, because the warning in refuseNumber takes the focus and ends editing
    // a second time. That second call then finds the text equal to m_shownNumber and returns.
    m_shownNumber = DBnumer->text();
    if (_append || DBnumer->text() != m_storedNumber)
        ValidateCustomerNumber();
}

// Explains the refusal and brings the user back to the number. The first page is opened before
// setFocus, since an editor on a hidden page cannot take the focus. The counter is cleared because
// it belonged to the refused number. A new contractor's number is also emptied in the database,
// where its row exists before OK; an existing contractor's row is not touched.
void TKontrahenciNowyForm::refuseNumber(const QString &message)
{
    warning(TranslateText(message));
    PC->setCurrentIndex(0);
    DBnumer->setFocus();
    DBnumer_indeks->clear();
    if (_append) {
        setFieldValue(QStringLiteral("numer"), QVariant(QMetaType::fromType<QString>()));
        setFieldValue(QStringLiteral("numer_indeks"), QVariant(QMetaType::fromType<int>()));
        db::execute(context().db,
                    QStringLiteral("update kontrahenci set numer = null, numer_indeks = null where id = ?"), {id()});
    }
}

// Checks the number in the editor against the current template and stores the counter found for
// it. A refused number goes through refuseNumber, an exception is shown as an error, and both give
// false, which keeps OkButtonClick from saving. A number without a counter leaves the hidden
// editor empty.
bool TKontrahenciNowyForm::ValidateCustomerNumber()
{
    ContractorNumberCheck check;
    try {
        check = checkContractorNumber(context().db, numberTemplate(), DBnumer->text(), id());
    } catch (const std::exception &e) {
        context().showError(e);
        return false; // a check that could not run lets no number through
    }
    if (!check.error.isEmpty()) {
        refuseNumber(check.error);
        return false;
    }
    DBnumer_indeks->setText(check.counter.isNull() ? QString() : check.counter.toString());
    // For a new contractor the accepted number is written to its row at once, so it is on record
    // before OK. An existing contractor keeps the old number in the database until the save.
    if (_append) {
        setFieldValue(QStringLiteral("numer"), DBnumer->text());
        setFieldValue(QStringLiteral("numer_indeks"), check.counter);
        db::execute(context().db, QStringLiteral("update kontrahenci set numer = ?, numer_indeks = ? where id = ?"),
                    {DBnumer->text(), check.counter, id()});
    }
    return true;
}

void TKontrahenciNowyForm::OkButtonClick()
{
    if (!DBdostawca->isChecked() && !DBodbiorca->isChecked()) {
        warning(TranslateText(QStringLiteral("Proszę wybrać typ kontrahenta (dostawca lub/i odbiorca).")));
        PC->setCurrentIndex(0);
        return;
    }
    // The check made after editing leaves no mark of its result, so it is repeated here; otherwise
    // a number refused earlier could still go on to the save. An unchanged number of an existing
    // contractor is not checked.
    if ((_append || DBnumer->text() != m_storedNumber) && !ValidateCustomerNumber())
        return;
    TFormClassForm::OkButtonClick();
}

bool TKontrahenciNowyForm::CheckField(fw::EditorBinding &binding)
{
    // A mask lets a value through while it is typed; OK takes only a whole one.
    const auto *edit = qobject_cast<const QLineEdit *>(binding.widget());
    // Passes editors that are not line edits, empty ones, and those whose mask or validator
    // accepts the text. A line edit without either accepts what it holds, so in effect this stops
    // half-filled NIP, REGON and e-mail values.
    if (!edit || edit->text().isEmpty() || edit->hasAcceptableInput())
        return true;
    warning(TranslateFormat(QStringLiteral("Nieprawidłowa wartość: \"%s\"."), {edit->text()}));
    return false;
}

// The last word on the number. Another window may have stored the same one since
// ValidateCustomerNumber looked, so the earlier check is not enough. False tells the caller that
// the save must not go on.
bool TKontrahenciNowyForm::SaveFields()
{
    // Inside the save's transaction: two windows storing one number wait for each other here.
    const QString error = claimContractorNumber(context().db, DBnumer->text(), id());
    if (error.isEmpty())
        return true;
    refuseNumber(error);
    return false;
}

// Holds back just one case: a new contractor's window closed without CloseOK while its files are
// still being sent. The transfer is looked up last, so the other cases cost no query.
bool TKontrahenciNowyForm::CanClose()
{
    if (!_append || CloseOK || !contractorFilesInTransfer(context().db, id()))
        return true;
    warning(TranslateText(QStringLiteral("Nie możesz wykonać tej operacji, ponieważ niektóre pliki kontrahenta są "
                                         "aktualnie przesyłane na serwer. Spróbuj za chwilę.")));
    return false;
}

// Returns the id of the contractor to copy from, or 0 for none. If the docked register has a
// current row, the user is asked about that one, and a refusal gives 0 without opening the picker.
// The picker is for the case with no current row.
int TKontrahenciNowyForm::pickCopySource()
{
    const std::optional<int> current = fw::DockedRegisterCurrentId(context(), kModule);
    if (current && *current > 0) {
        if (DialogService::instance().question(
                TranslateText(QStringLiteral("Czy skopiować dane z zaznaczonego rekordu?")),
                TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
            == DialogService::Yes)
            return *current;
        return 0;
    }
    TKontrahenciForm picker(context(), nullptr);
    fw::ListingConfig config = fw::listingOf(QStringLiteral("kontrahenci"), kModule, QStringLiteral("Kontrahenci"),
                                             QStringLiteral("kontrahenci"));
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TKontrahenciNowyForm(owner->frameworkContext(), owner);
    };
    const QList<int> chosen = fw::pickIds(picker, config, false);
    // value(0) gives 0 for an empty list, so a cancelled choice needs no test of its own.
    return chosen.value(0);
}

void TKontrahenciNowyForm::ImportDataFromRecord()
{
    if (!context().session.CheckPriv(kModule)) {
        warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
        return;
    }
    const int source = pickCopySource();
    // Copying a contractor onto itself would link its categories and files a second time.
    if (source > 0 && source != id())
        CopyAllData(source, id());
}

// Copies in two ways: column values are put into this window's editors, while categories and files
// are written straight to ToID in the database. Files still being sent are left out with a
// warning, and the rest of the copying goes on. A source that no longer exists changes nothing.
void TKontrahenciNowyForm::CopyAllData(int FromID, int ToID)
{
    try {
        QSqlQuery q = db::execute(context().db, QStringLiteral("select * from kontrahenci where id = ?"), {FromID},
                                  db::Access::Read);
        if (!q.next())
            return;
        const QSqlRecord source = q.record();
        for (const auto &b : bindings().all()) {
            const QString column = b->column();
            // The number and its counter belong to one contractor and stay as they are. Editors
            // not visible to the window and columns missing from the source record are skipped
            // too.
            if (column == QLatin1String("numer") || column == QLatin1String("numer_indeks")
                || !b->widget()->isVisibleTo(this) || source.indexOf(column) < 0)
                continue;
            const QVariant v = source.value(column);
            // Text goes through UnQuotText before it is shown; dates, numbers and other types are
            // handed over unchanged.
            b->setValue(v.typeId() == QMetaType::QString ? QVariant(UnQuotText(v.toString())) : v);
        }
        copyContractorCategories(context().db, FromID, ToID, context().userId());
        refreshCategories();
        if (contractorFilesInTransfer(context().db, FromID, true))
            warning(TranslateText(QStringLiteral("Pliki nie zostały skopiowane, ponieważ niektóre z nich są aktualnie "
                                                 "przesyłane na serwer. Spróbuj później.")));
        else
            copyContractorFiles(context().db, FromID, ToID, context().userId());
        SetAdditionalFields(FromID, QString(), QString());
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// Opens the window for a stored contractor and waits until it is closed. Editability is settled
// before the record is loaded and FormShow reads it. False means SetId could not open the record
// and nothing was shown; true says that the window was shown, not that something was saved.
bool ShowContractorWindow(fw::FrameworkContext &ctx, QWidget *owner, int contractorId, bool editable,
                          const QString &caption)
{
    TKontrahenciNowyForm form(ctx, owner);
    form._ModuleName = kModule;
    if (!editable)
        form.SetFormEditable(false);
    if (!form.SetId(contractorId, 0, QStringLiteral("kontrahenci"), caption))
        return false;
    form.SetFields();
    form.showModal();
    return true;
}

} // namespace arvena::documents
