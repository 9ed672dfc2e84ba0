/*
 * Builds and runs the edit window for one row of a data set. Each link pairs a hidden, bound id
 * editor with a read-only name; the id is what gets stored, and showName derives the name from it
 * after a change. The constructor creates all three links, SetFields refreshes their names, and
 * the first show applies the data set's settings, which decide the links that are visible and
 * enabled. CopyAllData respects those enabled states when it fills the window from another row.
 * After a row is added, modified or deleted, the parent window is asked to run its script.
 */
#include "framework/datasets/dataseteditform.h"

#include "framework/core/tableref.h"
#include "framework/core/userfielddefs.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/dockedregisters.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/addfieldpickers.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>

namespace arvena::fw {

namespace {
// SQL for a document's number: the registration number alone, or with the annex number when
// aneks_do_id is set, so 12 with annex 3 reads "12 - 3". A NULL part makes the joined text NULL,
// which LinkedName sees as empty.
const char kDocumentNumber[] = "case when aneks_do_id is null or aneks_do_id = 0 then nr_rejestracyjny "
                               "else nr_rejestracyjny || ' - ' || nr_aneksu::text end";
} // namespace

// m_listing becomes null when the owner is not a TDatasetForm, so its uses must test it. The
// links' columns and picker ids have to be set before addLink, which builds object names from the
// column and decides from the picker id whether the select button shows.
TDatasetEditForm::TDatasetEditForm(FrameworkContext &ctx, TFormListingForm *owner)
    : TFormClassForm(ctx, owner), m_listing(qobject_cast<TDatasetForm *>(owner))
{
    setObjectName(QStringLiteral("DatasetEditForm"));
    QWidget *page = firstPage();
    auto *links = new QWidget(page);
    links->setObjectName(QStringLiteral("LinksPanel"));
    auto *grid = new QGridLayout(links);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    m_document = {QStringLiteral("document_id"), QStringLiteral("moduly_dokumenty"),
                  QStringLiteral("Moduł dokumentów nie jest otwarty."), -1};
    m_customer = {QStringLiteral("customer_id"), QStringLiteral("moduly_kontrahenci"),
                  QStringLiteral("Moduł kontrahentów nie jest otwarty."), -2};
    m_user = {QStringLiteral("user_id"), QStringLiteral("ustawienia_uzytkownicy"),
              QStringLiteral("Moduł użytkowników nie jest otwarty."), -3};
    addLink(links, m_document, QStringLiteral("Doc"), QStringLiteral("Dokument"),
            QStringLiteral("Wstaw dokument zaznaczony w aktywnym oknie dokumentów"),
            QStringLiteral("Wybierz dokument z bazy"));
    addLink(links, m_customer, QStringLiteral("Customer"), QStringLiteral("Kontrahent"),
            QStringLiteral("Wstaw kontrahenta zaznaczonego w aktywnym oknie kontrahentów"),
            QStringLiteral("Wybierz kontrahenta z bazy"));
    addLink(links, m_user, QStringLiteral("User"), QStringLiteral("Użytkownik"),
            QStringLiteral("Wstaw użytkownika zaznaczonego w aktywnym oknie użytkowników"),
            QStringLiteral("Wybierz użytkownika z bazy"));
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    form->addRow(links);
    m_fields = new AddFieldsGrid(page);
    m_fields->setObjectName(QStringLiteral("AddFields"));
    form->addRow(m_fields);
    // A new row may copy another row of the data set.
    ImportujDaneBtn->show();
    resize(720, 520);
    translateForm(QStringLiteral("DatasetEdit"));
}

void TDatasetEditForm::addLink(QWidget *panel, Link &link, const QString &prefix, const QString &caption,
                               const QString &insertHint, const QString &selectHint)
{
    // The id editor is bound but hidden; its label moves into the link's row.
    auto f = fields(firstPage());
    // The "DB" prefix plus the column name is how CopyAllData later matches this editor to a
    // column of the source row.
    link.id = f.spin(QStringLiteral("DB") + link.column, caption, Hidden);
    link.label = f.lastLabel();
    link.label->setObjectName(prefix == QLatin1String("Doc") ? QStringLiteral("DocumentLabel")
                                                             : prefix + QStringLiteral("Label"));
    link.label->setText(TranslateText(caption));
    qobject_cast<QFormLayout *>(firstPage()->layout())->removeWidget(link.label);
    link.row = new QWidget(panel);
    link.row->setObjectName(prefix + QStringLiteral("Row"));
    auto *h = new QHBoxLayout(link.row);
    h->setContentsMargins(0, 0, 0, 0);
    link.label->setParent(link.row);
    link.label->setMinimumWidth(90);
    // Changing a widget's parent hides it in Qt, so the label has to be shown again.
    link.label->show();
    h->addWidget(link.label);
    link.name = new QLineEdit(link.row);
    // The "_id" ending is replaced: "document_id" gives "document_name". A link column must
    // therefore end in those three characters.
    link.name->setObjectName(link.column.left(link.column.size() - 3) + QStringLiteral("_name"));
    link.name->setReadOnly(true);
    h->addWidget(link.name, 1);
    auto *insert = new QToolButton(link.row);
    insert->setObjectName(QStringLiteral("Insert") + prefix + QStringLiteral("Btn"));
    insert->setIcon(themeIcon(QStringLiteral("go-previous")));
    insert->setToolTip(TranslateText(insertHint));
    h->addWidget(insert);
    auto *select = new QToolButton(link.row);
    select->setObjectName(QStringLiteral("Select") + prefix + QStringLiteral("Btn"));
    select->setIcon(themeIcon(QStringLiteral("edit-find")));
    select->setToolTip(TranslateText(selectHint));
    // Only a register the program has can be picked from.
    select->setVisible(context().pickerRegisters.contains(PickerRegisterName(link.pickerId)));
    h->addWidget(select);
    auto *clear = new QPushButton(TranslateText(QStringLiteral("Wyczyść")), link.row);
    clear->setObjectName(QStringLiteral("Clear") + prefix + QStringLiteral("Btn"));
    // In a dialog a push button is auto-default, and Enter could then clear the link.
    clear->setAutoDefault(false);
    h->addWidget(clear);
    f.follow(insert);
    f.follow(select);
    f.follow(clear);
    // The handlers keep a reference to the link, not a copy, so addLink must be given a member of
    // the window and never a local Link.
    connect(select, &QToolButton::clicked, this, [this, &link] { selectFromDatabase(link); });
    connect(insert, &QToolButton::clicked, this, [this, &link] { insertFromRegister(link); });
    connect(clear, &QPushButton::clicked, this, [this, &link] { clearLink(link); });
    auto *grid = qobject_cast<QGridLayout *>(panel->layout());
    // rowCount grows with each added row, so the links stack in the order of the addLink calls.
    grid->addWidget(link.row, grid->rowCount(), 0, 1, 2);
}

// The three queries return the same shape: name, second text and a flag for a running procedure,
// which is constantly false outside documents. A column other than document_id and customer_id is
// looked up among users. An id without a row gives an empty text, unlike a missing link, which
// gives the "no link" text. Database errors go to the caller.
QString TDatasetEditForm::LinkedName(const QSqlDatabase &db, const QString &linkColumn, const QVariant &id)
{
    if (id.isNull() || id.toInt() == 0)
        return TranslateText(QStringLiteral("(brak powiązania)"));
    QString sql;
    if (linkColumn == QLatin1String("document_id"))
        sql = QStringLiteral("select nazwa, ") + QString::fromLatin1(kDocumentNumber)
              + QStringLiteral(", postepowanie_status in ('new', 'run') from dokumenty where id = ?");
    else if (linkColumn == QLatin1String("customer_id"))
        sql = QStringLiteral("select nazwa, numer, false from kontrahenci where id = ?");
    else
        sql = QStringLiteral("select imie_nazwisko, login, false from uzytkownicy where id = ?");
    QSqlQuery q = db::execute(db, sql, {id.toInt()}, db::Access::Read);
    if (!q.next())
        return {};
    QString text = UnQuotText(q.value(0).toString());
    const QString second = UnQuotText(q.value(1).toString());
    // Only a document drops the brackets when its number is empty. A running document named "A"
    // with number 12 reads "A (12) - " followed by the translated status.
    if (linkColumn != QLatin1String("document_id") || !second.isEmpty())
        text += QStringLiteral(" (") + second + u')';
    if (q.value(2).toBool())
        text += QStringLiteral(" - ") + TranslateText(QStringLiteral("postępowanie w toku"));
    return text;
}

void TDatasetEditForm::showName(const Link &link)
{
    try {
        // An empty id editor becomes a null variant, which LinkedName reports as no link. If the
        // query throws, the previous name stays on screen.
        const auto n = link.id->number();
        link.name->setText(LinkedName(context().db, link.column, n ? QVariant(*n) : QVariant()));
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TDatasetEditForm::SetFields()
{
    // The names are derived from the id editors, so the base class runs first.
    TFormClassForm::SetFields();
    for (const Link *l : {&m_document, &m_customer, &m_user})
        showName(*l);
}

void TDatasetEditForm::showEvent(QShowEvent *event)
{
    TFormClassForm::showEvent(event);
    // Show events can come again, for instance after the window is hidden and reopened. The flag
    // is raised before the call, so a show event arriving during FormShow does not start it twice.
    if (!m_formShown) {
        m_formShown = true;
        FormShow();
    }
}

// The data set is found from the table name: a system_name of "Cars " is trimmed, prefixed and
// lowered to match "datasets_ext_cars". If no live data set matches, the window keeps the state
// the constructor gave it.
void TDatasetEditForm::FormShow()
{
    try {
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select name, link_to_document, link_to_customer, link_to_user, "
                                                 "link_to_document_required, link_to_customer_required, "
                                                 "link_to_user_required from datasets where sys_deleted = 'no' and "
                                                 "lower('datasets_ext_' || trim(system_name)) = lower(?)"),
                                  {_table}, db::Access::Read);
        if (!q.next())
            return;
        setWindowTitle(q.value(0).toString());
        const QString under = m_listing ? m_listing->embeddedLink() : QString();
        // This order must follow the select list, because the flags are read by offset: the
        // contractor, index 1, takes its visibility from column 2 and its required mark from
        // column 5.
        const Link *links[] = {&m_document, &m_customer, &m_user};
        for (int i = 0; i < 3; ++i) {
            const Link &l = *links[i];
            FormBuilder::setRequired(l.label, q.value(4 + i).toString() == QLatin1String("yes"));
            const bool shown = q.value(1 + i).toString() == QLatin1String("yes") && under != l.column;
            l.row->setVisible(shown);
            // A hidden link is also disabled, which makes CopyAllData pass over it. Copying a row
            // in a listing embedded under a contractor thus keeps the contractor already in the
            // window.
            l.id->setEnabled(shown && FormEditable());
            // An empty text means that no name has been set yet or that the linked row was not
            // found; a missing link already has its own text.
            if (l.name->text().isEmpty())
                showName(l);
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TDatasetEditForm::insertFromRegister(const Link &link)
{
    if (!FormEditable())
        return;
    const std::optional<int> id = DockedRegisterCurrentId(context(), link.module);
    // No value means the register is not docked, which the user is told. An id of 0 or less ends
    // quietly and leaves the link as it was.
    if (!id) {
        DialogService::instance().messageBox(TranslateText(link.notDocked), windowTitle(), DialogService::Information,
                                             DialogService::Ok);
        return;
    }
    if (*id <= 0)
        return;
    link.id->setNumber(*id);
    showName(link);
}

void TDatasetEditForm::selectFromDatabase(const Link &link)
{
    if (!FormEditable())
        return;
    // The register opens modally, single selection, after the right is checked.
    UserFieldDef picked;
    // The picker expects a field definition, so a blank one is passed with only the data set id
    // filled; the negative ids select the built-in registers.
    picked.datasetId = link.pickerId;
    const int id = PickAddFieldValue(context(), picked, this);
    if (id <= 0)
        return;
    link.id->setNumber(id);
    showName(link);
}

void TDatasetEditForm::clearLink(const Link &link)
{
    if (!FormEditable())
        return;
    // An empty number, not 0, is put in the editor, and storedValue turns a null value into NULL.
    link.id->setNumber(std::nullopt);
    showName(link);
}

// Fills the editors only; nothing is written to the database here. An error part way through is
// shown, and the editors already filled keep their new values.
void TDatasetEditForm::CopyAllData(int FromID, int)
{
    try {
        // A table name cannot be a bound parameter, so it is put into the text through tableRef,
        // while the id is bound.
        QSqlQuery q = db::execute(context().db, QStringLiteral("select * from %1 where id = ?").arg(tableRef(_table)),
                                  {FromID}, db::Access::Read);
        if (!q.next())
            return;
        const QSqlRecord row = q.record();
        for (const auto &binding : bindings().all()) {
            QWidget *editor = binding->widget();
            const QString name = editor->objectName();
            if (!editor->isEnabled() || !name.startsWith(QLatin1String("DB")))
                continue;
            // "DBdocument_id" looks for the column "document_id". An editor with no such column in
            // the source row keeps its value.
            const int column = row.indexOf(name.mid(2).toLower());
            if (column < 0)
                continue;
            const QVariant value = row.value(column);
            // Text columns hold the quoted form that storedValue produces, so strings are unquoted
            // before an editor shows them.
            binding->setValue(value.typeId() == QMetaType::QString ? QVariant(UnQuotText(value.toString())) : value);
        }
        // Setting the ids through their bindings does not touch the visible names, so they are
        // refreshed separately.
        for (const Link *l : {&m_document, &m_customer, &m_user})
            showName(*l);
        if (AdditionalFields())
            SetAddFields(QString(), FromID, _table);
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TDatasetEditForm::ImportDataFromRecord()
{
    // A row selected in the owning listing is offered first, with No as the default answer.
    // Declining ends the import; the register below opens only when there is no listing or no
    // selection.
    if (m_listing && m_listing->GetSelectedID() > 0) {
        if (DialogService::instance().question(
                TranslateText(QStringLiteral("Czy skopiować dane z zaznaczonego rekordu?")),
                TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
            == DialogService::Yes)
            CopyAllData(m_listing->GetSelectedID(), id());
        return;
    }
    // The register is a local object, so it is destroyed on every way out, before its parent
    // window. The picked ids have to be read while it still exists.
    TDatasetForm source(context(), this);
    ListingConfig config;
    config.PermissionName = QStringLiteral("modules_datasets");
    config.GridViewName = _table + QStringLiteral("_view");
    config.TableName = _table;
    config.SelectMode = true;
    if (!source.SetListing(config))
        return;
    source.setWindowTitle(windowTitle());
    source.HideTabs();
    // Only the first picked row is copied, even if the list holds more.
    if (source.showModal() == QDialog::Accepted && !source.IDS.isEmpty())
        CopyAllData(source.IDS.first().toInt(), id());
}

// The method is looked up by name when called, so a parent without it makes invokeMethod return
// false instead of failing. The name and the argument types must match the parent's method
// exactly.
void TDatasetEditForm::runParentScript(const QString &event)
{
    // The document and stage windows run their type's script on rows
    // changed from within them; other windows have no such method.
    if (ParentFormClass)
        QMetaObject::invokeMethod(ParentFormClass, "ExecuteScript", Q_ARG(QString, event), Q_ARG(QString, _table),
                                  Q_ARG(int, id()));
}

// This hook and the two below differ only in the event name they send; the parent's script
// receives that name with the table and this row's id.
void TDatasetEditForm::RecordAdded()
{
    runParentScript(QStringLiteral("OnDatasetRecordAdded"));
}

void TDatasetEditForm::RecordModified()
{
    runParentScript(QStringLiteral("OnDatasetRecordEdited"));
}

void TDatasetEditForm::RecordDeleted()
{
    runParentScript(QStringLiteral("OnDatasetRecordDeleted"));
}

} // namespace arvena::fw
