#include "documents/windows/dokumentynowyform.h"

#include "documents/core/typefields.h"
#include "documents/windows/additionalfieldspage.h"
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
#include "framework/widgets/formrows.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/formatsettings.h"
#include "shell/core/services/apperror.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>

#include <algorithm>

namespace arvena::documents {

DocumentHooks &installedDocumentHooks()
{
    static DocumentHooks hooks;
    return hooks;
}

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
    addPage(std::make_unique<NumberPage>(*this));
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
    for (const DocumentHooks::PageFactory &make : hooks.pages)
        if (std::unique_ptr<DocumentPage> page = make(*this))
            addPage(std::move(page));
    placePages();
    resize(900, 640);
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

void TDokumentyNowyForm::placePages()
{
    // Every page is asked in the order of its place; those of one place in
    // the order they came.
    std::stable_sort(m_pages.begin(), m_pages.end(),
                     [](const auto &a, const auto &b) { return int(a->place()) < int(b->place()); });
    for (const auto &page : m_pages) {
        QWidget *w = page->widget();
        if (!w)
            continue;
        if (QWidget *host = panel(page->place())) {
            host->layout()->addWidget(w);
            host->show();
        } else {
            PC->addTab(w, page->caption());
        }
    }
    PC->setCurrentIndex(0);
}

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

DocumentState TDokumentyNowyForm::state() const
{
    DocumentState s;
    s.id = id();
    s.isNew = _append;
    s.asProceeding = m_opening.asProceeding;
    s.status = fieldValue(QStringLiteral("postepowanie_status")).toString().trimmed();
    s.typeId = GetDocumentTypeId();
    s.editable = FormEditable();
    return s;
}

int TDokumentyNowyForm::GetDocumentTypeId() const
{
    const QVariant chosen = fw::lookupValue(Klasyfikacja->DBtyp_dokumentu_id);
    return chosen.isNull() ? fieldValue(QStringLiteral("typ_dokumentu_id")).toInt() : chosen.toInt();
}

void TDokumentyNowyForm::UpdateDocumentDateAlias(int ADocType)
{
    Metryczka->UpdateDocumentDateAlias(ADocType);
}

void TDokumentyNowyForm::AppendSQL()
{
    if (m_opening.asProceeding)
        setFieldValue(QStringLiteral("postepowanie_status"), QStringLiteral("new"));
    setFieldValue(QStringLiteral("postepowanie_priorytet"), 0);
    QSqlQuery today = db::execute(context().db, QStringLiteral("select current_date"), {}, db::Access::Read);
    if (today.next())
        setFieldValue(QStringLiteral("data_dodania"), today.value(0));
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.newRow(LocalQuery, s); });
}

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
    if (!m_loaded) {
        m_loaded = true;
        FormShow();
    }
    fw::TFormClassForm::showEvent(event);
}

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

bool TDokumentyNowyForm::mayEditStored() const
{
    if (_append)
        return true;
    return mayEdit(readEditRightCase(context().db, id(), EditRightUser(context().session)));
}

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
    // The first page that is shown becomes the current one.
    for (int i = 0; i < PC->count(); ++i)
        if (PC->isTabVisible(i)) {
            PC->setCurrentIndex(i);
            break;
        }
}

void TDokumentyNowyForm::RefreshForm()
{
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.refresh(s); });
}

void TDokumentyNowyForm::FormActivation()
{
    fw::TFormClassForm::FormActivation();
    if (!_append)
        m_snapshot = history().snapshotRelatedLists(id());
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.activated(s); });
}

void TDokumentyNowyForm::DBuzytkownik_odpowiedzialny_idPropertiesChange(QObject *sender)
{
    if (!FormShowed)
        return;
    if (sender == Klasyfikacja->DBtyp_dokumentu_id && GetDocumentTypeId() > 0) {
        // The layout is rebuilt without drawing; drawing resumes on every path.
        setUpdatesEnabled(false);
        const auto resume = qScopeGuard([this] { setUpdatesEnabled(true); });
        try {
            SetAdditionalFields(id(), QString(), QString());
        } catch (const std::exception &e) {
            context().showError(e);
        }
        const DocumentState s = state();
        forPages([&](DocumentPage &page) { page.typeChanged(s); });
        RefreshForm();
    }
    const DocumentState s = state();
    forPages([&](DocumentPage &page) { page.classificationChanged(s); });
}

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
    AddFieldsScript.clear();
    if (typeId <= 0)
        return;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select skrypt from typy_dokumentow where id = ? and skrypt_aktywny = 'yes'"),
                              {typeId}, db::Access::Read);
    if (q.next())
        AddFieldsScript = UnQuotText(q.value(0).toString());
}

void TDokumentyNowyForm::SetAdditionalFields(int ARecordID, const QString &, const QString &)
{
    loadTypeScript(GetDocumentTypeId());
    fw::AddFieldsGrid *grid = addFieldsGrid();
    const bool typed = CheckAdditionalFields();
    setAdditionalFieldsMode(typed);
    if (typed)
        SetAddFields(documentTypeFieldsQuery(GetDocumentTypeId()), ARecordID, QString());
    else
        grid->setFields({});
    setAdditionalFieldsMode(!grid->fieldNames().isEmpty());
}

QList<OkCheck> TDokumentyNowyForm::okChecks()
{
    const DocumentState s = state();
    QList<OkCheck> checks;
    forPages([&](DocumentPage &page) { checks += page.okChecks(s); });
    return orderedChecks(checks);
}

void TDokumentyNowyForm::showPage(QWidget *page)
{
    const int index = PC->indexOf(page);
    if (index >= 0 && PC->isTabVisible(index))
        PC->setCurrentIndex(index);
}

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
        if (refusal.isEmpty())
            continue;
        if (check.question) {
            if (DialogService::instance().question(refusal, TranslateText(QStringLiteral("Potwierdź")),
                                                   DialogService::Yes | DialogService::No, DialogService::No)
                == DialogService::Yes)
                continue;
        } else if (!check.shown) {
            warning(refusal);
        }
        for (const auto &page : m_pages)
            if (page->caption() == check.page && page->widget())
                showPage(page->widget());
        if (check.refused)
            check.refused();
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

DocumentChangeHistory TDokumentyNowyForm::history() const
{
    return DocumentChangeHistory(m_changes, context().db, CurrentFormatSettings().shortDateFormat);
}

DocumentTexts TDokumentyNowyForm::editedTexts() const
{
    const QString format = CurrentFormatSettings().shortDateFormat;
    auto value = [this](const QString &column) {
        const fw::EditorBinding *b = bindings().find(column);
        return b ? b->value() : QVariant();
    };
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
    const fw::EditorBinding *onlyParticipants = bindings().find(QStringLiteral("widoczny_tylko_dla_uczestnikow"));
    t.onlyParticipants = (onlyParticipants ? onlyParticipants->value()
                                           : fieldValue(QStringLiteral("widoczny_tylko_dla_uczestnikow")))
                             .toString();
    return t;
}

QList<AdditionalFieldTexts> TDokumentyNowyForm::additionalTexts() const
{
    QList<AdditionalFieldTexts> texts;
    fw::AddFieldsGrid *grid = addFieldsGrid();
    if (!AdditionalFields() || !grid)
        return texts;
    const QString format = CurrentFormatSettings().shortDateFormat;
    QHash<QString, QVariant> edited;
    for (const auto &[column, value] : grid->storedValues())
        edited.insert(column.toLower(), value);
    for (const fw::UserFieldDef &def : grid->fieldDefs()) {
        const QString column = def.fieldName.toLower();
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
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas sprawdzania pól dodatkowych.")));
    }
}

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

QVariant TDokumentyNowyForm::ExternalScriptAction(const QString &AAction, const QVariant &Param1,
                                                  const QVariant &Param2, const QVariant &Param3)
{
    for (const auto &page : m_pages)
        if (std::optional<QVariant> answer = page->scriptAction(AAction, {Param1, Param2, Param3}))
            return *answer;
    return {};
}

} // namespace arvena::documents
