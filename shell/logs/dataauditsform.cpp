/*
 * Lists data audit entries by approval state, lets the value of one waiting entry be corrected,
 * and approves the selected entries in a modal progress window. The register collects the chosen
 * ids and hands them over before the window is shown; the window then starts its run from a timer,
 * inside one transaction, and its dialog result tells the register whether to reload. The entry
 * window decides by the `approved` column what may still change, and reads that column again under
 * a row lock when saving.
 */
#include "shell/logs/dataauditsform.h"

#include "framework/core/editlock.h"
#include "framework/core/transaction.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/logs/core/dataauditapproval.h"
#include "shell/logs/logcatalogue.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace arvena::logs {

namespace {
// The right whose edit privilege enables the approve button; it is checked once more just before a
// run starts.
const QString kRight = QStringLiteral("system_data_audits");
// What the entry window shows of an entry besides its value.
const char *const kEntryColumns[] = {"module", "user_login", "user_id", "operation_date", "record_title", "record_id"};

// A local event loop runs until the timer quits it, so repainting and other timers go on during
// the wait. Key and mouse events are held back by Qt and delivered later, not dropped.
void waitWithoutInput(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

// ---- The register -------------------------------------------------------------

TDataAuditsForm::TDataAuditsForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TLogListingForm(ctx, owner, QStringLiteral("sys_data_audits"))
{
    setObjectName(QStringLiteral("DataAuditsForm"));
    setWindowTitle(TranslateText(QStringLiteral("Audyt danych")));
    // `K` is the alias that GetSearchCondition and the period filters use in their conditions.
    // `record_user` is selected as empty text, which gives the field declared under that name a
    // column to come from.
    LocalQuery.setLine(0, QStringLiteral("select '' as record_user, K.id, K.user_login, K.module, K.operation_date, "
                                         "K.record_id, K.record_title, K.field_title, K.field_value, K.approved, "
                                         "K.approved_date"));
    // `approved` has to stay among the fields although it is tagged Internal: DBViewCustomDrawCell
    // reads it from the row to choose the text colour.
    declareFields({{"id", "ID", fw::FieldTag::Searched, FieldKind::Integer},
                   {"user_login", "Użytkownik", fw::FieldTag::Searched, FieldKind::Text, 50},
                   {"module", "Moduł", fw::FieldTag::Listed, FieldKind::Text, 100},
                   {"operation_date", "Data operacji", fw::FieldTag::Searched, FieldKind::DateTime},
                   {"record_id", "ID rekordu", fw::FieldTag::Searched, FieldKind::Integer},
                   {"record_title", "Nazwa rekordu", fw::FieldTag::Searched, FieldKind::Text, 1000, {}, true},
                   {"field_title", "Pole", fw::FieldTag::Searched, FieldKind::Text, 255},
                   {"field_value", "Dane", fw::FieldTag::Searched, FieldKind::Text, 1000},
                   {"approved", "Zatwierdzone", fw::FieldTag::Internal, FieldKind::Text, 3},
                   {"approved_date", "Data zatwierdzenia", fw::FieldTag::Internal, FieldKind::DateTime},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100}});
    declareColumns({{"id", 0, true, 60},
                    {"user_login", 0, true, 120},
                    {"module", 0, true, 140},
                    {"operation_date", 0, true, 170},
                    {"record_id", 0, true, 80},
                    {"record_title", 0, true, 200},
                    {"field_title", 0, true, 120},
                    {"field_value", 0, true, 260},
                    {"approved", 0, false},
                    {"approved_date", 0, false},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, false}});
    sortNewestFirst();
    // The order of the tabs matters: GetSearchCondition takes index 0 as waiting and 1 as
    // approved, and LocalQueryAfterScroll compares with 1.
    TC->setTabText(0, TranslateText(QStringLiteral("Do zatwierdzenia")));
    TC->addTab(TranslateText(QStringLiteral("Zatwierdzone")));
    TC->addTab(TranslateText(QStringLiteral("Wszystkie")));
    ExportButton->setText(QStringLiteral(" "));

    ApproveButton = new QPushButton(TranslateText(QStringLiteral("Zatwierdź zmiany")), ButtonPanel);
    ApproveButton->setObjectName(QStringLiteral("ApproveButton"));
    ApproveButton->setIcon(themeIcon(QStringLiteral("dialog-ok-apply")));
    // In a dialog a push button can otherwise become the default one and be pressed by Enter.
    ApproveButton->setAutoDefault(false);
    ApproveButton->setEnabled(false);
    auto *buttons = qobject_cast<QBoxLayout *>(ButtonPanel->layout());
    // The spacing takes an index of its own: with EditButton at 2, the gap goes in at 3 and the
    // new button at 4.
    const int at = buttons->indexOf(EditButton) + 1;
    buttons->insertSpacing(at, 5);
    buttons->insertWidget(at + 1, ApproveButton);
    // Exceptions must not leave a slot, because Qt does not support them passing through its event
    // loop; they are shown here instead.
    connect(ApproveButton, &QPushButton::clicked, this, [this] {
        try {
            ApproveButtonClick();
        } catch (const std::exception &e) {
            context().showError(e);
        }
    });
    // The button's state depends on the current row, the loaded rows and the tab, so a change of
    // any of them recomputes it. The model reset needs its own connection, as the selection model
    // then clears its current index without emitting currentChanged.
    connect(DBView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { LocalQueryAfterScroll(); });
    connect(LocalDS, &QAbstractItemModel::modelReset, this, [this] { LocalQueryAfterScroll(); });
    connect(TC, &QTabBar::currentChanged, this, [this] { LocalQueryAfterScroll(); });
    DBView->setCustomDrawCell(
        [this](QStyleOptionViewItem &option, const QModelIndex &index) { DBViewCustomDrawCell(option, index); });
    resize(1000, 600);
    translateForm(QStringLiteral("DataAudits"));
}

// A non-empty result begins with " and ", so it must be appended to an existing condition. On the
// third tab the result is empty and both kinds of entry are listed.
QString TDataAuditsForm::GetSearchCondition()
{
    switch (TC->currentIndex()) {
    case 0:
        return QStringLiteral(" and K.approved = 'no'");
    case 1:
        return QStringLiteral(" and K.approved = 'yes'");
    default:
        return {};
    }
}

void TDataAuditsForm::SetFormElements()
{
    hideAddAndDelete();
}

// Looks at the tab, not at the row's own approval: on the third tab the button is enabled for an
// approved row too. Which of the selected entries still await approval is settled by pending()
// during the run.
void TDataAuditsForm::LocalQueryAfterScroll()
{
    ApproveButton->setEnabled(FormEditable() && context().session.CheckPrivEdit(kRight) && GetSelectedID() > 0
                              && TC->currentIndex() != 1);
}

// The method is public and can be called without a click, so it tests the button's state itself. A
// false result from PrepareIDS ends it before the question is asked.
void TDataAuditsForm::ApproveButtonClick()
{
    if (!ApproveButton->isEnabled() || !PrepareIDS())
        return;
    if (DialogService::instance().question(
            TranslateText(QStringLiteral("Czy na pewno chcesz zaakceptować wszystkie zaznaczone wpisy?")),
            TranslateText(QStringLiteral("Akceptacja danych")), DialogService::Yes | DialogService::No,
            DialogService::Yes)
        != DialogService::Yes)
        return;
    QList<int> ids;
    for (const QString &id : IDS)
        ids << id.toInt();
    AcceptEntries(ids);
}

// The ids must be set before showModal, because the run starts by itself once the window is on
// screen. The list is reloaded after a successful run; after a failed one nothing was committed,
// so the rows shown are left as they are.
void TDataAuditsForm::AcceptEntries(const QList<int> &ids)
{
    if (!context().session.CheckPrivEdit(kRight))
        return;
    TDataAuditsAcceptForm form(context(), this);
    form.setIds(ids);
    if (form.showModal() != QDialog::Accepted)
        return;
    LocalQueryRefresh();
    AfterSearch();
}

// The colour applies to whichever cell is being drawn, so the whole row takes it: green when
// approved, red otherwise. A cell without a data row yields an empty value and is drawn red.
void TDataAuditsForm::DBViewCustomDrawCell(QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawModuleName(option, index);
    const bool approved = rowValue(index, QStringLiteral("approved")).toString() == QLatin1String("yes");
    option.palette.setColor(QPalette::Text, approved ? QColor(0, 128, 0) : QColor(0xCE, 0, 0));
}

// ---- The entry window ---------------------------------------------------------

TDataAuditsEditForm::TDataAuditsEditForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("DataAuditsEditForm"));
    setWindowTitle(TranslateText(QStringLiteral("Szczegóły audytu")));
    fw::EditorItems modules;
    for (const auto &[right, name] : moduleNames())
        modules.append({right, name});
    auto f = fields(firstPage());
    f.lookup(QStringLiteral("DBmodule"), TranslateText(QStringLiteral("Moduł")), modules);
    f.text(QStringLiteral("DBuser_login"), TranslateText(QStringLiteral("Użytkownik")));
    f.text(QStringLiteral("DBuser_id"), TranslateText(QStringLiteral("ID użytkownika")));
    f.dateTime(QStringLiteral("DBoperation_date"), TranslateText(QStringLiteral("Data operacji")));
    f.text(QStringLiteral("DBrecord_title"), TranslateText(QStringLiteral("Nazwa rekordu")));
    f.text(QStringLiteral("DBrecord_id"), TranslateText(QStringLiteral("ID rekordu")));
    m_value = f.memo(QStringLiteral("DBfield_value"), TranslateText(QStringLiteral("Dane")));
    // Fetched right after the memo is added, while the memo's label is still the last one made.
    // SetFormElements later puts the entry's field title into it.
    m_valueLabel = f.lastLabel();
    resize(560, 420);
    translateForm(QStringLiteral("DataAuditsEdit"));
}

// Any value other than "no", a missing one included, counts as not waiting, so an unexpected state
// leaves the value read-only.
bool TDataAuditsEditForm::awaitsApproval() const
{
    return fieldValue(QStringLiteral("approved")).toString() == QLatin1String("no");
}

void TDataAuditsEditForm::SetFormElements()
{
    // An entry without a field title keeps the general label set in the constructor.
    const QString title = fieldValue(QStringLiteral("field_title")).toString();
    if (!title.isEmpty())
        m_valueLabel->setText(title);
    // An approved value is final.
    if (!awaitsApproval())
        SetFormEditable(false);
}

// The editors are found by the object names given in the constructor. A name changed there but not
// here would be skipped by the null test, and that editor would stay enabled.
void TDataAuditsEditForm::RefreshForm()
{
    for (const char *name :
         {"DBmodule", "DBuser_login", "DBuser_id", "DBoperation_date", "DBrecord_title", "DBrecord_id"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->setEnabled(false);
    m_value->setEnabled(FormEditable() && awaitsApproval());
    PrevButton->hide();
    NextButton->hide();
}

// The `for update` lock lasts until the surrounding transaction ends, so an approval running in
// another client cannot mark the entry between this check and the correction. Returning false
// refuses the save.
bool TDataAuditsEditForm::SaveFields()
{
    // Approved meanwhile: the approved value is final.
    QSqlQuery state = db::execute(context().db,
                                  QStringLiteral("select approved from sys_data_audits where id = ? for update"), {id()});
    // An entry whose row no longer exists is refused in the same way as an approved one.
    if (!state.next() || state.value(0).toString() != QLatin1String("no")) {
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Ten wpis został już zatwierdzony, jego wartości nie można zmienić.")),
            windowTitle(), DialogService::Warning, DialogService::Ok);
        return false;
    }
    // Only the value is corrected here; the entry's own data stays exactly as
    // written (the date editor, for one, shows no seconds).
    for (const char *column : kEntryColumns)
        LocalQuery.setValue(QString::fromLatin1(column), LocalQuery.originalValue(QString::fromLatin1(column)));
    // Members do not change audit entries: the server corrects the value
    // (checking the right), and the row's own save then changes nothing more.
    const QVariant value = LocalQuery.value(QStringLiteral("field_value"));
    // Both sides come from the query's own buffer, so saving with the value untouched makes no
    // call to the server.
    if (value != LocalQuery.originalValue(QStringLiteral("field_value")))
        db::execute(context().db, QStringLiteral("select dbo.correct_data_audit(?, ?)"), {id(), value});
    return true;
}

// ---- The approval run ---------------------------------------------------------

TDataAuditsAcceptForm::TDataAuditsAcceptForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TBaseLayoutForm(owner), m_ctx(ctx)
{
    setObjectName(QStringLiteral("DataAuditsAcceptForm"));
    setWindowTitle(TranslateText(QStringLiteral("Zatwierdzanie danych")));
    PC->setTabText(0, windowTitle());
    // The run calls `pause` without testing it, and an empty std::function would throw. A
    // replacement therefore has to be callable and be set before the run starts.
    pause = waitWithoutInput;
    auto *column = new QVBoxLayout(firstPage());
    InfoLabel = new QLabel(firstPage());
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    ProgressBar = new QProgressBar(firstPage());
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0 to 0 makes Qt show a busy indicator, which stands until runEntries knows the
    // number of entries.
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
    column->addStretch(1);
    column->addWidget(InfoLabel);
    column->addWidget(ProgressBar);
    column->addStretch(1);
    PrevButton->hide();
    NextButton->hide();
    // CancelButton is the one button left; endRun turns it into the closing button.
    OkButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 190);
    translateForm(QStringLiteral("DataAuditsAccept"));
}

// A window can receive further show events, for instance when it is hidden and shown again.
// `m_activated` lets the first one alone start the run.
void TDataAuditsAcceptForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    // The window is on screen before the work starts.
    QTimer::singleShot(100, this, [this] { ActivateTimerTimer(); });
}

// Runs as a timer callback, so the AppError from DoAccept has to end here. The window stays open
// after the message, and endRun has already enabled its button.
void TDataAuditsAcceptForm::ActivateTimerTimer()
{
    try {
        DoAccept();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
}

// The label is repainted by processEvents before the pause begins, so the user sees the step's
// text even when the following work blocks the window.
void TDataAuditsAcceptForm::showStep(const QString &text, int pauseMs)
{
    InfoLabel->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    pause(pauseMs);
}

// The transaction object lives inside the try block: on an exception it is destroyed before the
// handler runs, so the rollback precedes endRun and the rethrow. If the third of five entries
// throws, the first two are undone as well. endRun(true) comes after the commit, so a failing
// commit is reported as a failed run.
void TDataAuditsAcceptForm::DoAccept()
{
    CancelButton->setEnabled(false);
    try {
        fw::Transaction tx(m_ctx.db);
        showStep(TranslateText(QStringLiteral("Inicjalizacja...")), 500);
        if (!m_ids.isEmpty()) {
            showStep(TranslateText(QStringLiteral("Zatwierdzanie danych...")), 500);
            runEntries();
        }
        InfoLabel->setText(TranslateText(QStringLiteral("Zakończono")));
        tx.commit();
    } catch (const std::exception &e) {
        endRun(false);
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas akceptacji wpisu.")));
    }
    endRun(true);
}

// The bar's range comes from what pending() returns, not from the ids passed in: five ids of which
// two are already approved give a range of 0 to 3.
void TDataAuditsAcceptForm::runEntries()
{
    const DataAuditApproval approval(m_ctx.db);
    const QList<DataAuditApproval::Entry> entries = approval.pending(m_ids);
    ProgressBar->setRange(0, int(entries.size()));
    ProgressBar->setValue(0);
    for (const DataAuditApproval::Entry &entry : entries) {
        // Reset for each entry; the value is read only when the outcome is EntryEdited.
        int holder = 0;
        switch (approval.approve(entry, &holder)) {
        // A changed record or an entry being edited is not an error of the run: the user is told,
        // the loop goes on, and the other entries are still committed.
        case DataAuditApproval::Outcome::RecordChanged:
            DialogService::instance().messageBox(
                TranslateText(
                    QStringLiteral("Rekord został wcześniej zaktualizowany, nie można wykonać zatwierdzenia danych.")),
                TranslateText(QStringLiteral("Informacja")), DialogService::Information, DialogService::Ok);
            break;
        case DataAuditApproval::Outcome::EntryEdited:
            DialogService::instance().messageBox(
                fw::EditLock::heldText(m_ctx.db, holder), TranslateText(QStringLiteral("Informacja")), DialogService::Information, DialogService::Ok);
            break;
        case DataAuditApproval::Outcome::Applied:
            pause(10);
            break;
        }
        // Skipped entries advance the bar too, so it is full when the loop ends.
        ProgressBar->setValue(ProgressBar->value() + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Called once the transaction is over, whether committed or rolled back. `m_succeeded` is what
// done() later turns into the dialog result.
void TDataAuditsAcceptForm::endRun(bool succeeded)
{
    m_finished = true;
    m_succeeded = succeeded;
    CancelButton->setEnabled(true);
    CancelButton->setText(TranslateText(QStringLiteral("Zamknij")));
    if (succeeded)
        CancelButton->setIcon(themeIcon(QStringLiteral("dialog-ok")));
}

// QDialog's accept and reject both pass through done(), so overriding it covers the two. After a
// failed run `r` is kept, and the button, connected to reject, then leaves the register without a
// reload.
void TDataAuditsAcceptForm::done(int r)
{
    // After a completed run every way out reports success.
    TBaseLayoutForm::done(m_succeeded ? int(QDialog::Accepted) : r);
}

} // namespace arvena::logs
