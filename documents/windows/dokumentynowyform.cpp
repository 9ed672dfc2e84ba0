/*
 * Builds and runs the tabbed document window as a set of pages that share one row and are told of
 * each step: new row, load, refresh, type change, OK checks, save, cancel and close. At each step
 * a fresh DocumentState snapshot is taken and forPages hands it to the pages in the order of their
 * places, so whatever changes the row or the type has to happen before state() is called. Choosing
 * a document type resets the layout, loads that type's script, rebuilds the additional fields and
 * raises a script event, which may in turn act on the window through ExternalScriptAction. OK goes
 * through the pages' checks before the base form saves, and the change history compares editor
 * values with the row before saving and related lists on closing.
 */
#include "documents/windows/dokumentynowyform.h"

#include "documents/core/registrationnumbers.h"
#include "documents/core/typefields.h"
#include "documents/windows/additionalfieldspage.h"
#include "documents/windows/annexpage.h"
#include "documents/windows/documentcustomersform.h"
#include "documents/windows/documentlayout.h"
#include "documents/windows/documentpicker.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/datasetspage.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/editrightpage.h"
#include "documents/windows/grouppage.h"
#include "documents/windows/numberpage.h"
#include "shell/core/services/usersession.h"
#include "framework/core/transaction.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "framework/widgets/formrows.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/services/apperror.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>

#include <algorithm>

namespace arvena::documents {

// One object for the whole process, made on the first call and returned by reference, so a module
// adds its pages by changing it in place. The constructor reads the hooks once, so later changes
// do not reach windows already built.
DocumentHooks &installedDocumentHooks()
{
    static DocumentHooks hooks;
    return hooks;
}

// Each page is held by a unique_ptr, so its raw pointer is taken before the move into addPage;
// afterwards the local pointer is empty. The named members only point into m_pages, which owns the
// pages.
TDokumentyNowyForm::TDokumentyNowyForm(fw::FrameworkContext &ctx, QWidget *owner, DocumentOpening opening,
                                       const DocumentHooks &hooks)
    : fw::TFormClassForm(ctx, owner), m_opening(opening), m_changes(ctx.session)
{
    setObjectName(QStringLiteral("DokumentyNowyForm"));
    setWindowTitle(QStringLiteral("Dokument"));
    delete firstPage(); // the pages below take its place
    auto description = std::make_unique<DescriptionPage>(*this);
    Metryczka = description.get();
    addPage(std::move(description));
    auto number = std::make_unique<NumberPage>(*this);
    Numery = number.get();
    addPage(std::move(number));
    auto annex = std::make_unique<AnnexPage>(*this);
    Aneks = annex.get();
    addPage(std::move(annex));
    auto customers = std::make_unique<DocumentCustomersPage>(*this);
    Kontrahenci = customers.get();
    addPage(std::move(customers));
    auto groups = std::make_unique<GroupPage>(*this);
    Grupy = groups.get();
    addPage(std::move(groups));
    auto additional = std::make_unique<AdditionalFieldsPage>(*this);
    PolaDodatkowe = additional.get();
    addPage(std::move(additional));
    auto datasets = std::make_unique<DatasetsPage>(*this);
    Zbiory = datasets.get();
    addPage(std::move(datasets));
    auto classification = std::make_unique<ClassificationPage>(*this);
    Klasyfikacja = classification.get();
    addPage(std::move(classification));
    addPage(std::make_unique<EditRightPage>(*this));
    // A factory may return null to add no page to this window; such a result is skipped, so
    // m_pages holds no null entries and the loops over it need no check.
    for (const DocumentHooks::PageFactory &make : hooks.pages)
        if (std::unique_ptr<DocumentPage> page = make(*this))
            addPage(std::move(page));
    // Runs once all pages, the hooks' included, are in m_pages, because it sorts them and only
    // then makes the tabs.
    placePages();
    m_copyFiles = hooks.copyFiles;
    Layout = std::make_unique<DocumentLayout>(*this);
    // Connected after the tabs are in place, so adding them and choosing the first one does not
    // call PCChange.
    connect(PC, &QTabWidget::currentChanged, this, [this] { PCChange(); });
    connectGridEvents();
    // Held as a replaceable function and called by ImportFormData1ItemClick and
    // ImportDataFromRecord; a result of 0 or less means that nothing was picked.
    PickDocumentToCopy = [this] { return pickDocument(*this, QString()); };
    resize(900, 640);
    // Both ways of closing end in FormClose, which learns from the flag whether the dialog was
    // accepted.
    connect(this, &QDialog::finished, this, [this](int result) { FormClose(result == QDialog::Accepted); });
    translateForm(QStringLiteral("DokumentyNowy"));
}

TDokumentyNowyForm::~TDokumentyNowyForm()
{
    dropWindowWorkbooks(context(), WindowIdentifier);
}

void TDokumentyNowyForm::addPage(std::unique_ptr<DocumentPage> page)
{
    m_pages.push_back(std::move(page));
}

// Turns the flat list of pages into the visible window: a page whose place has a host panel goes
// inside another page, the others become tabs. The sort also fixes the order in which forPages
// calls them later.
void TDokumentyNowyForm::placePages()
{
    // Every page is asked in the order of its place; those of one place in
    // the order they came.
    std::stable_sort(m_pages.begin(), m_pages.end(),
                     [](const auto &a, const auto &b) { return int(a->place()) < int(b->place()); });
    for (const auto &page : m_pages) {
        QWidget *w = page->widget();
        // A page without a widget gets no tab but stays in m_pages, so it still takes part in
        // loading, checks and saving.
        if (!w)
            continue;
        if (QWidget *host = panel(page->place())) {
            host->layout()->addWidget(w);
            // A host panel is shown only once a page has been put into it.
            host->show();
        } else {
            PC->addTab(w, page->caption());
        }
    }
    PC->setCurrentIndex(0);
}

// Two places lie inside other pages, so Metryczka and PolaDodatkowe must exist before this is
// called. Null tells placePages to make a tab instead.
QWidget *TDokumentyNowyForm::panel(PagePlace place) const
{
    switch (place) {
    case PagePlace::ContractorsPanel:
        return Metryczka->CustomersPanel;
    case PagePlace::PreviewPanel:
        return PolaDodatkowe->PreviewPanel;
    default:
        return nullptr;
    }
}

void TDokumentyNowyForm::forPages(const std::function<void(DocumentPage &)> &work)
{
    for (const auto &page : m_pages)
        work(*page);
}

// A copy of the window's situation at this moment, not a live view. Callers take a new one after
// changing the row, the type or the editability, otherwise the pages would act on old values.
DocumentState TDokumentyNowyForm::state() const
{
    DocumentState s;
    s.id = id();
    s.isNew = _append;
    s.asProceeding = m_opening.asProceeding;
    s.status = fieldValue(QStringLiteral("postepowanie_status")).toString().trimmed();
    // The type chosen in the combo, which may differ from the one still stored in the row.
    s.typeId = GetDocumentTypeId();
    s.editable = FormEditable();
    return s;
}

// The choice in the combo wins over the row: with 7 chosen and 3 in the row the answer is 7. An
// empty combo falls back to the row, and a null there gives 0, which callers treat as no type.
int TDokumentyNowyForm::GetDocumentTypeId() const
{
    const QVariant chosen = fw::lookupValue(Klasyfikacja->DBtyp_dokumentu_id);
    return chosen.isNull() ? fieldValue(QStringLiteral("typ_dokumentu_id")).toInt() : chosen.toInt();
}

void TDokumentyNowyForm::UpdateDocumentDateAlias(int ADocType)
{
    Metryczka->UpdateDocumentDateAlias(ADocType);
}

// Fills the new row's defaults first and lets the pages add theirs afterwards, so a page's newRow
// already finds the proceeding status in the state and may override the values set here.
void TDokumentyNowyForm::AppendSQL()
{
    if (m_opening.asProceeding)
        setFieldValue(QStringLiteral("postepowanie_status"), QStringLiteral("new"));
    setFieldValue(QStringLiteral("postepowanie_priorytet"), 0);
    // The date comes from the database server, so a wrong clock on the workstation does not get
    // into the document.
    QSqlQuery today = db::execute(context().db, QStringLiteral("select current_date"), {}, db::Access::Read);
    if (today.next())
        setFieldValue(QStringLiteral("data_dodania"), today.value(0));
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.newRow(LocalQuery, s); });
}

// Each insert selects its id from the parent table, so a category or contractor that is deleted or
// unknown adds no row instead of failing. Both inserts share one transaction committed at the end;
// an error is shown and the window opens all the same.
void TDokumentyNowyForm::insertCallerRows()
{
    // What the caller chose goes in at once, as the window's other lists do.
    if (!_append || (m_opening.categoryId <= 0 && m_opening.contractorId <= 0))
        return;
    try {
        fw::Transaction tx(context().db);
        if (m_opening.categoryId > 0)
            db::execute(context().db,
                        QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_date, sys_user) "
                                       "select ?, id, localtimestamp, ? from kategorie_dokumentow "
                                       "where id = ? and sys_deleted = 'no'"),
                        {id(), context().userId(), m_opening.categoryId});
        if (m_opening.contractorId > 0)
            db::execute(context().db,
                        QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id, sys_date, "
                                       "sys_user) select ?, id, localtimestamp, ? from kontrahenci "
                                       "where id = ? and sys_deleted = 'no'"),
                        {id(), context().userId(), m_opening.contractorId});
        tx.commit();
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TDokumentyNowyForm::showEvent(QShowEvent *event)
{
    // Loading happens on the first show only; hiding and showing again must not insert the
    // caller's rows twice. The flag is set before FormShow because SetAdditionalFields holds its
    // script event back while it is false.
    if (!m_loaded) {
        m_loaded = true;
        FormShow();
    }
    fw::TFormClassForm::showEvent(event);
}

// New documents, documents not cancelled and administrators are answered without a query.
// Otherwise the setting is read from the newest settings row not deleted; no such row, or a null
// value, means not locked.
bool TDokumentyNowyForm::cancelledAndLocked() const
{
    if (_append || state().status != QLatin1String("can") || context().isAdmin())
        return false;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select blokuj_edycje_dokumentow_anulowanych = 'yes' from ustawienia "
                                             "where id = (select max(id) from ustawienia where sys_deleted = 'no')"),
                              {}, db::Access::Read);
    return q.next() && q.value(0).toBool();
}

// A new document has no stored right to check yet, so it may be edited. For a stored one the
// decision rests on its data read anew from the database and on the user of the session.
bool TDokumentyNowyForm::mayEditStored() const
{
    if (_append)
        return true;
    return mayEdit(readEditRightCase(context().db, id(), EditRightUser(context().session)));
}

// The order matters: editability is settled first because state() carries it, the caller's rows go
// in before the pages load, and the held script event comes after the pages have loaded, so that
// the script acts on a filled window.
void TDokumentyNowyForm::FormShow()
{
    try {
        if (!mayEditStored() || cancelledAndLocked())
            SetFormEditable(false);
    } catch (const std::exception &e) {
        context().showError(e);
        SetFormEditable(false); // when it cannot be told, nothing is changed
    }
    insertCallerRows();
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.load(s); });
    // The exchange empties the held event while reading it, so it is raised once even if the
    // script leads back into this window.
    if (const QString event = std::exchange(m_pendingEvent, QString()); !event.isEmpty()) {
        DocumentScriptArgs args;
        args.edited = false;
        RaiseScriptEvent(event, args);
    }
    AdjustWindowCaption(fieldValue(QStringLiteral("szablon_dokumentu_id")).toInt());
    Layout->showFirstPage();
}

void TDokumentyNowyForm::RefreshForm()
{
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.refresh(s); });
}

void TDokumentyNowyForm::FormActivation()
{
    fw::TFormClassForm::FormActivation();
    // The lists as they are now, kept for FormClose to compare with. A new document has no earlier
    // lists, so nothing is taken for it.
    if (!_append)
        m_snapshot = history().snapshotRelatedLists(id());
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.activated(s); });
}

// Handles changes of the classification editors. Only a change made by the type combo, with a type
// chosen, rebuilds the layout and the fields; another sender, or the null one passed by
// CopyAllData, goes straight to classificationChanged. Changes before the form is shown are
// ignored.
void TDokumentyNowyForm::DBuzytkownik_odpowiedzialny_idPropertiesChange(QObject *sender)
{
    if (!FormShowed)
        return;
    if (sender == Klasyfikacja->DBtyp_dokumentu_id && GetDocumentTypeId() > 0) {
        // The layout is rebuilt without drawing; drawing resumes on every path.
        setUpdatesEnabled(false);
        const auto resume = qScopeGuard([this] { setUpdatesEnabled(true); });
        // Comes before SetAdditionalFields, whose script event may disable controls or change
        // captions; a reset after it would undo what the new type's script has just set.
        ResetWindowLayout();
        try {
            // Values are taken from this document itself, and the empty event name lets
            // SetAdditionalFields choose between OnCreate and OnShow. An error is shown, yet the
            // pages below still hear of the new type.
            SetAdditionalFields(id(), QString(), QString());
        } catch (const std::exception &e) {
            context().showError(e);
        }
        const DocumentState s = state();
        forPages([&](DocumentPage &page) { page.typeChanged(s); });
        RefreshForm();
    }
    // Taken again rather than reused, since the steps above may have changed the row or the
    // editability.
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.classificationChanged(s); });
}

// Categories do not decide the layout or the additional fields, so the pages are told of the
// change without the rebuild done for a type.
void TDokumentyNowyForm::categoriesChanged()
{
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.classificationChanged(s); });
}

bool TDokumentyNowyForm::CheckAdditionalFields()
{
    return addFieldsGrid() && GetDocumentTypeId() > 0;
}

void TDokumentyNowyForm::loadTypeScript(int typeId)
{
    // Cleared before the query, so a type with no active script, or a failing query, does not
    // leave the previous type's script running on this one.
    AddFieldsScript.clear();
    if (typeId <= 0)
        return;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select skrypt from typy_dokumentow where id = ? and skrypt_aktywny = 'yes'"),
                              {typeId}, db::Access::Read);
    if (q.next())
        AddFieldsScript = UnQuotText(q.value(0).toString());
}

// Rebuilds the additional fields for the chosen type and raises the matching script event.
// ARecordID is the document whose values fill the fields: this one on loading or a type change,
// another one when importing, 0 to clear them. A given AScriptEvent is raised as it is; an empty
// one is worked out below.
void TDokumentyNowyForm::SetAdditionalFields(int ARecordID, const QString &AScriptEvent, const QString &)
{
    loadTypeScript(GetDocumentTypeId());
    fw::AddFieldsGrid *grid = addFieldsGrid();
    const bool typed = CheckAdditionalFields();
    setAdditionalFieldsMode(typed);
    {
        // Building the grid raises no script event.
        m_buildingFields = true;
        const auto built = qScopeGuard([this] { m_buildingFields = false; });
        if (typed)
            SetAddFields(documentTypeFieldsQuery(GetDocumentTypeId()), ARecordID, QString());
        else
            grid->setFields({});
    }
    // Decided a second time because a type may turn out to have no fields at all; only the built
    // grid can tell.
    setAdditionalFieldsMode(!grid->fieldNames().isEmpty());
    IsAddFieldsEdited = false;
    QString event = AScriptEvent;
    if (event.isEmpty())
        event = _append || fieldValue(QStringLiteral("typ_dokumentu_id")).toInt() != GetDocumentTypeId()
                    ? QStringLiteral("OnCreate")
                    : QStringLiteral("OnShow");
    const QString status = fieldValue(QStringLiteral("postepowanie_status")).toString().trimmed();
    // A status other than these two leaves _status empty; RunScriptEvent passes it to the scripts,
    // so it must be set before the event is raised.
    _status = status == QLatin1String("fin")   ? QStringLiteral("@finished")
              : status == QLatin1String("can") ? QStringLiteral("@cancelled")
                                               : QString();
    if (!m_loaded) {
        // Only the last event is kept: if the fields are built several times before the window is
        // shown, FormShow raises just the latest one.
        m_pendingEvent = event; // raised once the window is shown and its pages decided
        return;
    }
    DocumentScriptArgs args;
    args.edited = false;
    RaiseScriptEvent(event, args);
}

// Single way into the script for this window's events; it returns the script's message and leaves
// it to the caller to show. A row with any proceeding status counts as a proceeding even if the
// caller did not say so.
QString TDokumentyNowyForm::RunScriptEvent(const QString &AEvent, const DocumentScriptArgs &args)
{
    const bool proceeding = args.proceeding || !fieldValue(QStringLiteral("postepowanie_status")).isNull();
    // The script hears of an edit only if the caller allows it and the fields were really edited;
    // events raised by loading switch it off through args.edited.
    return AdditionalFieldsRunScript(AEvent, _status, 0, 0, 0, proceeding, args.edited && IsAddFieldsEdited,
                                     args.fileName, args.fileIdentifier, args.row, args.datasetName,
                                     args.datasetRecordId);
}

void TDokumentyNowyForm::RaiseScriptEvent(const QString &AEvent, const DocumentScriptArgs &args)
{
    const QString message = RunScriptEvent(AEvent, args);
    if (!message.isEmpty())
        warning(message);
}

// Runs the type's script for one loaded file, named to it as D# and the id, so file 15 is "D#15".
// A message from the script counts as a refusal, and the file's modified mark is then kept.
void TDokumentyNowyForm::RunOnLoadFileScript(int AFileId, const QString &AFileName)
{
    DocumentScriptArgs args;
    args.fileName = AFileName;
    args.fileIdentifier = QStringLiteral("D#%1").arg(AFileId);
    args.edited = false;
    const QString message = RunScriptEvent(QStringLiteral("OnLoadFile"), args);
    if (!message.isEmpty()) {
        warning(message); // the file stays modified: the next OK offers it again
        return;
    }
    db::execute(context().db, QStringLiteral("update pliki set zmodyfikowany = 'no' where id = ?"), {AFileId});
}

// Offers the template to the pages in order and stops at the first that takes it, so at most one
// page applies it. False means that no page did.
bool TDokumentyNowyForm::ApplyProceedingTemplate(int templateId)
{
    for (const auto &page : m_pages)
        if (page->applyProceedingTemplate(templateId))
            return true;
    return false;
}

// With a file id the script runs for that file alone; otherwise ASubId names a document and the
// script runs for its modified files that are neither deleted nor in transfer. With neither id
// nothing happens.
void TDokumentyNowyForm::FileLoadedEvent(const QString &AFileName, int AFileId, int ASubId)
{
    try {
        if (AFileId > 0) {
            RunOnLoadFileScript(AFileId, AFileName);
            return;
        }
        if (ASubId <= 0)
            return;
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select id, nazwa_pliku from pliki where dokument_id = ? and "
                                                 "zmodyfikowany = 'yes' and sys_deleted = 'no' and transfer = 'no' "
                                                 "order by id"),
                                  {ASubId}, db::Access::Read);
        // The files are read out in full before the first script runs, because each run may update
        // pliki, the very table being read.
        QList<QPair<int, QString>> files;
        while (q.next())
            files.append({q.value(0).toInt(), q.value(1).toString()});
        for (const auto &[fileId, name] : files)
            RunOnLoadFileScript(fileId, name);
    } catch (const std::exception &) {
        // A file's script is no reason to stop the work that loaded it.
    }
}

// Only tables of the data sets concern the document's script, and it gets the name without the
// prefix: "datasets_ext_abc" with record 12 becomes data set "abc", record 12. Other tables and
// ids of 0 or less are ignored.
void TDokumentyNowyForm::ExecuteScript(const QString &AEventName, const QString &ATableName, int ARecordId)
{
    static const QString prefix = QStringLiteral("datasets_ext_");
    if (!ATableName.startsWith(prefix) || ARecordId <= 0)
        return;
    DocumentScriptArgs args;
    args.datasetName = ATableName.mid(prefix.size());
    args.datasetRecordId = ARecordId;
    RaiseScriptEvent(AEventName, args);
}

// Ties the fields grid to the script events and builds its popup menu. Called once from the
// constructor, since a second call would connect the signals twice.
void TDokumentyNowyForm::connectGridEvents()
{
    fw::AddFieldsGrid *grid = addFieldsGrid();
    // A value edited, a row left: the edited flag first, then the event.
    const auto edited = [this](const QString &event) {
        return [this, event](const QString &row) {
            // Values set while the grid is being built, or before the form is shown, are not the
            // user's edits, so they neither mark the fields as edited nor reach the script.
            if (m_buildingFields || !FormShowed)
                return;
            IsAddFieldsEdited = true;
            DocumentScriptArgs args;
            args.row = row;
            RaiseScriptEvent(event, args);
        };
    };
    connect(grid, &fw::AddFieldsGrid::valueEdited, this, edited(QStringLiteral("OnValueChange")));
    connect(grid, &fw::AddFieldsGrid::rowLeft, this, edited(QStringLiteral("OnChange")));
    connect(grid, &fw::AddFieldsGrid::focusLeft, this, [this] {
        if (FormShowed)
            RaiseScriptEvent(QStringLiteral("OnExit"));
    });
    FormularzPopupMenu = new QMenu(grid);
    FormularzPopupMenu->setObjectName(QStringLiteral("FormularzPopupMenu"));
    // The handler is kept as a pointer to member and called on this window, so an item needs only
    // a name, a caption and a method.
    auto item = [this](const char *name, const QString &caption, void (TDokumentyNowyForm::*handler)()) {
        QAction *a = FormularzPopupMenu->addAction(TranslateText(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    ImportFormData1Item = item("ImportFormData1Item", QStringLiteral("Wczytaj dane z dowolnego dokumentu..."),
                               &TDokumentyNowyForm::ImportFormData1ItemClick);
    ImportFormData2Item = item("ImportFormData2Item", QStringLiteral("Wczytaj dane z aktualnie zaznaczonego dokumentu"),
                               &TDokumentyNowyForm::ImportFormData2ItemClick);
    ImportFormData3Item = item("ImportFormData3Item", QStringLiteral("Wczytaj dane z dokumentu głównego"),
                               &TDokumentyNowyForm::ImportFormData3ItemClick);
    FormularzPopupMenu->addSeparator();
    ClearDataItem = item("ClearDataItem", QStringLiteral("Wyczyść pola formularza"),
                         &TDokumentyNowyForm::ClearDataItemClick);
    FormularzPopupMenu->addSeparator();
    RunScriptItem = item("RunScriptItem", QStringLiteral("Uruchom skrypt"), &TDokumentyNowyForm::RunScriptItemClick);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        // The items are enabled anew just before each popup, because the register's focus, the
        // main document and the fields' read-only state may change while the window is open.
        FormularzPopupMenuPopup();
        FormularzPopupMenu->exec(grid->viewport()->mapToGlobal(at));
    });
}

// Importing and clearing replace the fields as a whole, so a single read-only field is enough to
// refuse them. A field without its own read-only setting counts as writable.
bool TDokumentyNowyForm::addFieldsWritable() const
{
    fw::AddFieldsGrid *grid = addFieldsGrid();
    if (!grid)
        return false;
    for (const fw::UserFieldDef &def : grid->fieldDefs())
        if (grid->fieldReadOnly(def.fieldName).value_or(false))
            return false;
    return true;
}

// The document focused in the register, or 0 when no register can be found, the focus is not on a
// record or the list is empty. Callers therefore need only test for a value above 0.
int TDokumentyNowyForm::focusedRegisterDocument() const
{
    fw::TFormListingForm *documents = FindDocumentRegister ? FindDocumentRegister() : nullptr;
    if (!documents || !documents->IsRecord() || documents->GetRecordsCount() == 0)
        return 0;
    return documents->GetSelectedID();
}

void TDokumentyNowyForm::FormularzPopupMenuPopup()
{
    const bool writable = addFieldsWritable();
    const int focused = focusedRegisterDocument();
    ImportFormData1Item->setEnabled(writable && context().session.CheckPriv(QStringLiteral("moduly_dokumenty")));
    // The document cannot be imported into itself, so the item is disabled when the register's
    // focused row is the one open here.
    ImportFormData2Item->setEnabled(writable && focused > 0 && focused != id());
    ImportFormData3Item->setEnabled(writable && Aneks->mainDocument() > 0);
    ClearDataItem->setEnabled(writable);
    RunScriptItem->setVisible(context().isAdmin() && !AddFieldsScript.trimmed().isEmpty());
}

void TDokumentyNowyForm::ImportFormData1ItemClick()
{
    if (!moduleGranted(*this))
        return;
    // OnCreate is named outright because the empty event would give OnShow for a stored document
    // whose type has not changed, although its fields are being filled anew.
    if (const int from = PickDocumentToCopy(); from > 0)
        SetAdditionalFields(from, QStringLiteral("OnCreate"), QString());
}

void TDokumentyNowyForm::ImportFormData2ItemClick()
{
    if (const int from = focusedRegisterDocument(); from > 0)
        SetAdditionalFields(from, QStringLiteral("OnCreate"), QString());
}

void TDokumentyNowyForm::ImportFormData3ItemClick()
{
    if (const int from = Aneks->mainDocument(); from > 0)
        SetAdditionalFields(from, QStringLiteral("OnCreate"), QString());
}

// Document 0 has no stored values, so the fields are rebuilt for the same type without data, and
// the script's OnCreate may then set its starting values.
void TDokumentyNowyForm::ClearDataItemClick()
{
    SetAdditionalFields(0, QStringLiteral("OnCreate"), QString());
}

void TDokumentyNowyForm::RunScriptItemClick()
{
    RaiseScriptEvent(QStringLiteral("OnExit"));
}

// The document focused in the register comes first and is confirmed by a question; answering no
// ends the action and does not fall back to the picker, which is used only when nothing is
// focused.
void TDokumentyNowyForm::ImportDataFromRecord()
{
    if (!moduleGranted(*this))
        return;
    if (const int focused = focusedRegisterDocument(); focused > 0) {
        if (confirmedByUser(QStringLiteral("Czy skopiować dane z zaznaczonego rekordu?")))
            CopyAllData(focused, id());
        return;
    }
    if (const int from = PickDocumentToCopy(); from > 0)
        CopyAllData(from, id());
}

// Copies lists, files, main fields, classification and additional fields, in that order. Lists and
// files go in at once, while the main fields are only set in the editors and wait for OK. A
// failure in copying the lists is shown and the remaining steps still run; a source that cannot be
// read, or is empty, stops the work after the files.
void TDokumentyNowyForm::CopyAllData(int FromID, int ToID)
{
    if (FromID <= 0 || ToID <= 0 || FromID == ToID)
        return;
    try {
        AnnexCopyFlags lists;
        lists.categories = true;
        lists.contractors = true;
        RegistrationNumbers(context().db, context().userId()).copyLists(ToID, FromID, lists);
    } catch (const std::exception &e) {
        context().showError(e); // rolled back: the lists stay as they were
    }
    refreshCategories();
    CopyDocumentFiles(FromID);
    refreshCustomers();
    QSqlRecord from;
    try {
        from = storedDocument(context().db, FromID);
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    if (from.isEmpty())
        return;
    // The texts are stored in quoted form and are turned back before they reach the editors; the
    // dates below need no such step.
    for (const char *column : {"nazwa", "sygnatura", "opis", "uwagi"})
        setEditorValue(QLatin1String(column), UnQuotText(from.value(QLatin1String(column)).toString()));
    for (const char *column : {"data_dokumentu", "data_sygnalizacji", "data_waznosci"})
        setEditorValue(QLatin1String(column), from.value(QLatin1String(column)));
    const QVariant responsible = from.value(QStringLiteral("uzytkownik_odpowiedzialny_id"));
    const QVariant type = from.value(QStringLiteral("typ_dokumentu_id"));
    // The values held now are noted before the editors are set, since afterwards there would be
    // nothing to compare with.
    const QVariant heldResponsible = fw::lookupValue(Klasyfikacja->DBuzytkownik_odpowiedzialny_id);
    const QVariant heldType = fw::lookupValue(Klasyfikacja->DBtyp_dokumentu_id);
    bool unchanged = false;
    if (confirmedByUser(QStringLiteral("Czy skopiować typ dokumentu?"))) {
        setEditorValue(QStringLiteral("uzytkownik_odpowiedzialny_id"), responsible);
        setEditorValue(QStringLiteral("typ_dokumentu_id"), type);
        // True when the copy brings nothing new: responsible 4 over 4 and type 9 over 9. With type
        // 9 over 2 it is false. When the type is not copied, only the responsible user counts.
        unchanged = responsible.toInt() == heldResponsible.toInt() && type.toInt() == heldType.toInt();
    } else {
        setEditorValue(QStringLiteral("uzytkownik_odpowiedzialny_id"), responsible);
        unchanged = responsible.toInt() == heldResponsible.toInt();
    }
    if (unchanged)
        DBuzytkownik_odpowiedzialny_idPropertiesChange(nullptr);
    try {
        // Last on purpose: the fields are built for the type chosen by now, and a type change
        // above fills them from this document, which this call replaces with the source's values.
        SetAdditionalFields(FromID, QStringLiteral("OnCreate"), QString());
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// Goes through the bound editor and not the row, so the change counts as an edit until OK. A
// column without an editor in this window is passed over.
void TDokumentyNowyForm::setEditorValue(const QString &column, const QVariant &value)
{
    if (fw::EditorBinding *b = bindings().find(column))
        b->setValue(value);
}

// The copying itself is supplied by a hook; without one no files are copied and the rest of the
// copy goes on.
void TDokumentyNowyForm::CopyDocumentFiles(int fromId)
{
    if (m_copyFiles)
        m_copyFiles(*this, fromId);
}

void TDokumentyNowyForm::refreshCustomers()
{
    Kontrahenci->refreshList();
}

void TDokumentyNowyForm::refreshCategories()
{
    Klasyfikacja->refreshCategories();
}

void TDokumentyNowyForm::refreshFiles()
{
    // The files list is looked up by its object name because this window holds no pointer to it;
    // without such a list there is nothing to refresh.
    if (auto *files = findChild<fw::TFormListingForm *>(QStringLiteral("PlikiDokumentuForm")))
        files->LocalQueryRefresh();
}

void TDokumentyNowyForm::DisableWindowControl(const QString &AControl)
{
    Layout->DisableWindowControl(AControl);
}

void TDokumentyNowyForm::SetControlCaption(const QString &AControl, const QString &ACaption)
{
    Layout->SetControlCaption(AControl, ACaption);
}

void TDokumentyNowyForm::ResetWindowLayout()
{
    Layout->ResetWindowLayout();
}

// Changes the title only while the proceeding tab is visible; a plain document keeps its own. For
// a cancelled proceeding with template X the untranslated title reads "Postępowanie (postępowanie
// anulowane) - X".
void TDokumentyNowyForm::AdjustWindowCaption(int ATemplateId)
{
    QWidget *proceeding = Layout->page(QStringLiteral("proceeding_tab"));
    if (!proceeding || !PC->isTabVisible(PC->indexOf(proceeding)))
        return;
    QString caption = TranslateText(QStringLiteral("Postępowanie"));
    if (fieldValue(QStringLiteral("postepowanie_status")).toString() == QLatin1String("can"))
        caption += TranslateText(QStringLiteral(" (postępowanie anulowane)"));
    try {
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select dbo.UnQuotText(nazwa) from szablony_postepowan where id = ?"),
                                  {ATemplateId}, db::Access::Read);
        if (q.next() && !q.value(0).toString().isEmpty())
            caption += QStringLiteral(" - ") + q.value(0).toString();
    } catch (const std::exception &) {
        // An unreadable template name adds nothing, as an unknown one.
    }
    setWindowTitle(caption);
}

// Acts only when the additional fields page has just become the visible current tab of a shown
// window; other tab changes raise no event.
void TDokumentyNowyForm::PCChange()
{
    QWidget *fieldsPage = PolaDodatkowe->Page;
    const int index = PC->indexOf(fieldsPage);
    if (!FormShowed || index < 0 || !PC->isTabVisible(index) || PC->currentIndex() != index)
        return;
    // Focus is moved only if the grid accepts it at all, and before OnEnter, so the script finds
    // the fields already entered.
    if (PolaDodatkowe->AddFields->focusPolicy() != Qt::NoFocus)
        PolaDodatkowe->AddFields->setFocus();
    RaiseScriptEvent(QStringLiteral("OnEnter"));
}

// The pages contribute their checks in page order; orderedChecks then settles the order in which
// OkButtonClick asks them.
QList<OkCheck> TDokumentyNowyForm::okChecks()
{
    const DocumentState s = state();
    QList<OkCheck> checks;
    forPages([&](DocumentPage &page) { checks += page.okChecks(s); });
    return orderedChecks(checks);
}

void TDokumentyNowyForm::showPage(QWidget *page)
{
    // A widget that is not a tab itself, such as a page placed in a host panel, gives -1 here and
    // leaves the current tab as it is.
    const int index = PC->indexOf(page);
    if (index >= 0 && PC->isTabVisible(index))
        PC->setCurrentIndex(index);
}

// Asks the checks one at a time and stops at the first that refuses, so the user sees one problem
// per OK. The base form, which goes on with saving, is reached only when no check stands in the
// way.
void TDokumentyNowyForm::OkButtonClick()
{
    for (const OkCheck &check : okChecks()) {
        QString refusal;
        try {
            refusal = check.refusal();
        } catch (const std::exception &e) {
            context().showError(e); // a check that cannot tell stops OK
            return;
        }
        // An empty text means the check passed.
        if (refusal.isEmpty())
            continue;
        // A question lets the user go on with Yes, while No, the default, counts as a refusal.
        // Otherwise the text is shown as a warning, unless the check has already shown it itself.
        if (check.question) {
            if (DialogService::instance().question(refusal, TranslateText(QStringLiteral("Potwierdź")),
                                                   DialogService::Yes | DialogService::No, DialogService::No)
                == DialogService::Yes)
                continue;
        } else if (!check.shown) {
            warning(refusal);
        }
        // The check names its page by caption, so its text must be the very one the page returns
        // from caption().
        for (const auto &page : m_pages)
            if (page->caption() == check.page && page->widget())
                showPage(page->widget());
        // Runs after the page has been brought to the front, so the check can point to the field
        // in question.
        if (check.refused)
            check.refused();
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

// A light object made for each call around m_changes, which lives as long as the window. The date
// format is read each time, so the texts follow the current settings.
DocumentChangeHistory TDokumentyNowyForm::history() const
{
    return DocumentChangeHistory(m_changes, context().db, CurrentFormatSettings().shortDateFormat);
}

// Collects the values as the user sees them now, before saving, for the history. They come from
// the editors, except the annex link and annex number, which are read from the row.
DocumentTexts TDokumentyNowyForm::editedTexts() const
{
    const QString format = CurrentFormatSettings().shortDateFormat;
    auto value = [this](const QString &column) {
        const fw::EditorBinding *b = bindings().find(column);
        return b ? b->value() : QVariant();
    };
    // An empty combo may still display some text, so the text is used only when a value is really
    // chosen; otherwise the name is empty.
    auto chosen = [](const QComboBox *combo) {
        return fw::lookupValue(combo).isNull() ? QString() : combo->currentText();
    };
    const ClassificationPage &k = *Klasyfikacja;
    DocumentTexts t;
    t.name = Metryczka->DBnazwa->text();
    t.number = Metryczka->DBnr_rejestracyjny->text();
    t.annexOf = fieldValue(QStringLiteral("aneks_do_id")).toInt();
    t.annexNumber = fieldValue(QStringLiteral("nr_aneksu")).toInt();
    t.signature = Metryczka->DBsygnatura->text();
    t.description = Metryczka->DBopis->toPlainText();
    t.remarks = Metryczka->DBuwagi->toPlainText();
    t.addedDate = historyDateText(value(QStringLiteral("data_dodania")), format);
    t.documentDate = historyDateText(value(QStringLiteral("data_dokumentu")), format);
    t.signalDate = historyDateText(value(QStringLiteral("data_sygnalizacji")), format);
    t.validDate = historyDateText(value(QStringLiteral("data_waznosci")), format);
    t.editRight = value(QStringLiteral("prawo_do_edycji")).toInt();
    t.levelId = fw::lookupValue(k.DBminimalny_poziom_id).toInt();
    t.levelName = chosen(k.DBminimalny_poziom_id);
    t.typeId = fw::lookupValue(k.DBtyp_dokumentu_id).toInt();
    t.typeName = chosen(k.DBtyp_dokumentu_id);
    t.responsibleId = fw::lookupValue(k.DBuzytkownik_odpowiedzialny_id).toInt();
    t.responsibleName = chosen(k.DBuzytkownik_odpowiedzialny_id);
    // The editor for this column may be absent from the window; the row's value is then used, so
    // that its absence does not look like a change.
    const fw::EditorBinding *onlyParticipants = bindings().find(QStringLiteral("widoczny_tylko_dla_uczestnikow"));
    t.onlyParticipants = (onlyParticipants ? onlyParticipants->value()
                                           : fieldValue(QStringLiteral("widoczny_tylko_dla_uczestnikow")))
                             .toString();
    return t;
}

// Pairs each field's value in the row with the one in the grid. This works only while the row
// still holds the old values, hence the call from BeforeUpdateFields.
QList<AdditionalFieldTexts> TDokumentyNowyForm::additionalTexts() const
{
    QList<AdditionalFieldTexts> texts;
    fw::AddFieldsGrid *grid = addFieldsGrid();
    if (!AdditionalFields() || !grid)
        return texts;
    const QString format = CurrentFormatSettings().shortDateFormat;
    QHash<QString, QVariant> edited;
    // Names are put in lower case on both sides, since the grid's stored values and the field
    // definitions may differ in case.
    for (const auto &[column, value] : grid->storedValues())
        edited.insert(column.toLower(), value);
    for (const fw::UserFieldDef &def : grid->fieldDefs()) {
        const QString column = def.fieldName.toLower();
        // A definition without a column, or one for which the grid has no stored value, has
        // nothing to compare and is left out.
        if (column.trimmed().isEmpty() || !edited.contains(column))
            continue;
        texts.append({def.caption, additionalFieldText(def.fieldType, fieldValue(column), format),
                      additionalFieldText(def.fieldType, edited.value(column), format)});
    }
    return texts;
}

void TDokumentyNowyForm::BeforeUpdateFields()
{
    try {
        history().recordConfirmation(id(), _append, editedTexts(), additionalTexts());
    } catch (const std::exception &e) {
        // The error is wrapped with a readable text and thrown on instead of being shown here, so
        // it reaches whoever is saving the form.
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas sprawdzania pól dodatkowych.")));
    }
}

// The result does not depend on the pages: save returns nothing that is looked at, so a page can
// stop the saving only by throwing.
bool TDokumentyNowyForm::SaveFields()
{
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.save(s); });
    return true;
}

void TDokumentyNowyForm::AfterAppendCancelled()
{
    // The row's own lists went with it (their foreign keys cascade).
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.cancelled(s); });
}

// The related lists are compared whether or not the window was confirmed, because their changes
// are stored at once and cancelling does not take them back. An error in the history is shown and
// the pages are still told of the closing.
void TDokumentyNowyForm::FormClose(bool confirmed)
{
    if (!_append) {
        try {
            history().recordRelatedListChanges(id(), m_snapshot);
        } catch (const std::exception &e) {
            context().showError(e);
        }
    }
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.closed(s, confirmed); });
}

namespace {
// The window as the shared script commands change it.
class CommandWindow : public ScriptCommandWindow {
public:
    // Lives only for one script command and keeps a plain reference, so it must not outlast the
    // window it was made for.
    explicit CommandWindow(TDokumentyNowyForm &window) : m_window(window) {}
    void refreshCustomers() override { m_window.refreshCustomers(); }
    void refreshFiles() override { m_window.refreshFiles(); }
    void refreshCategories() override { m_window.refreshCategories(); }
    void disableControl(const QString &key) override { m_window.DisableWindowControl(key); }
    void setControlCaption(const QString &key, const QString &caption) override
    {
        m_window.SetControlCaption(key, caption);
    }

private:
    TDokumentyNowyForm &m_window;
};
} // namespace

// Answers a command called by a script: the shared document commands are tried first, then the
// pages in their order. The optional separates a command nobody knows from one answered with an
// empty value; only the former goes on to the next, and in the end gives an invalid QVariant.
QVariant TDokumentyNowyForm::ExternalScriptAction(const QString &AAction, const QVariant &Param1,
                                                  const QVariant &Param2, const QVariant &Param3)
{
    CommandWindow window(*this);
    ScriptCommandCall call;
    call.db = context().db;
    call.documentId = id();
    call.userId = context().userId();
    call.documentAdded = _append;
    call.event = _event;
    call.params = {Param1, Param2, Param3};
    // Points to the local object above, so it is valid only during the run call below.
    call.window = &window;
    if (std::optional<QVariant> answer = ScriptCommands::documentCommands().run(AAction, call))
        return *answer;
    for (const auto &page : m_pages)
        if (std::optional<QVariant> answer = page->scriptAction(AAction, {Param1, Param2, Param3}))
            return *answer;
    return {};
}

} // namespace arvena::documents
