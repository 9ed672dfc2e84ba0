/*
 * Runs the window in which one row of a table is added, edited, viewed or deleted. SetId inserts
 * or loads the row into LocalQuery and settles the edit lock, SetFields copies the row into the
 * bound editors, and OkButtonClick checks them and has saveRow write them back in one transaction.
 * Accepting, rejecting and closing the window all end in done(), where FormCloseQuery removes a
 * cancelled new row and gives the lock back. The flags _append, _record_locked, CloseOK and
 * m_formEditable are shared by these steps, so their order matters: what closing does depends on
 * how opening and saving left them.
 */
#include "framework/windows/formclassform.h"

#include "framework/core/tableref.h"
#include "framework/core/transaction.h"
#include "framework/core/valuecheck.h"
#include "framework/widgets/addfieldsgrid.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

namespace arvena::fw {

namespace {
// Sections of m_trackInfo: this one keeps each column's text as it was stored when the row was
// shown, the next one the text its editor displayed.
const QString kOV = QStringLiteral("OV");
const QString kOV2 = QStringLiteral("OV2");

// The search starts at the owner itself, so an owner that is a record window is its own answer; a
// null owner gives null.
TFormClassForm *findParentFormClass(QWidget *owner)
{
    for (QWidget *w = owner; w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<TFormClassForm *>(w))
            return form;
    }
    return nullptr;
}

// An editor the user can type into or set (buttons and read-only texts are none).
bool takesInput(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    // Both are buttons as well, so they must be accepted before the last test turns buttons away.
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return true;
    // Whatever is not recognised counts as input, a combo box for example; only buttons, tab bars
    // and item views are refused.
    return !qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QTabBar *>(w)
           && !qobject_cast<const QAbstractItemView *>(w);
}

// The value of an editor as the required check sees it: NULL is empty.
QString requiredText(const EditorBinding &b)
{
    return valueText(b.value());
}
} // namespace

TFormClassForm::TFormClassForm(FrameworkContext &ctx, QWidget *owner) : TBaseLayoutForm(owner), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FormClassForm"));
    WindowIdentifier = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    ParentFormClass = findParentFormClass(owner);

    // The white panel on the left (with the data-import button) beside the pages.
    LeftPanel = new QFrame(this);
    // The style sheet below selects the panel by this name, so the two must change together.
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    LeftPanel->setFixedWidth(59);
    LeftPanel->setStyleSheet(QStringLiteral("#LeftPanel { background: white; border-right: 1px solid #D8DCE1; }"));
    ImportujDaneBtn = new QPushButton(LeftPanel);
    ImportujDaneBtn->setObjectName(QStringLiteral("ImportujDaneBtn"));
    ImportujDaneBtn->setFixedSize(40, 40);
    ImportujDaneBtn->setToolTip(QStringLiteral("Skopiuj dane z zaznaczonego/wybranego rekordu"));
    ImportujDaneBtn->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    // A push button in a dialog is an auto-default one unless told otherwise, and Enter pressed in
    // an editor could then start the copy.
    ImportujDaneBtn->setAutoDefault(false);
    ImportujDaneBtn->hide();
    auto *leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(9, 9, 9, 9);
    leftLayout->addWidget(ImportujDaneBtn);
    leftLayout->addStretch();
    // Relies on the base having built a vertical layout with PC in it. PC is taken out and put
    // back beside the panel in a row at the top, which gets all the spare height.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->removeWidget(PC);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(LeftPanel);
    row->addWidget(PC, 1);
    outer->insertLayout(0, row, 1);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // The record window's page rule replaces the base's.
    disconnect(PrevButton, &QPushButton::clicked, this, nullptr);
    disconnect(NextButton, &QPushButton::clicked, this, nullptr);
    connect(PrevButton, &QPushButton::clicked, this, [this] { PrevButtonClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
    connect(ImportujDaneBtn, &QPushButton::clicked, this, [this] { ImportDataFromRecord(); });
    // After the base's page rule: the record window looks at selectable pages.
    connect(PC, &QTabWidget::currentChanged, this, [this] { PCChange(); });
    resize(520, 360);
}

// Cleans up what closing did not. UnlockRecord clears _record_locked, so the lock is released here
// only if it is still held, as when Call_ReleaseEditForm is off or the window turned read-only
// after it was shown.
TFormClassForm::~TFormClassForm()
{
    if (m_registered)
        m_ctx.openRecords.DeleteRecordOpened(_table, m_id);
    if (_record_locked)
        Lock.release(false, CloseOK, _append);
}

void TFormClassForm::translateForm(const QString &section)
{
    // The section common to all record windows goes first and the window's own second; without a
    // translator the texts stay as they are.
    if (m_ctx.translateForm) {
        m_ctx.translateForm(this, QStringLiteral("FormClass"));
        m_ctx.translateForm(this, section);
    }
}

void TFormClassForm::warning(const QString &text) const
{
    DialogService::instance().messageBox(text, windowTitle(), DialogService::Warning, DialogService::Ok);
}

// Rereads at most once per call. A column that even the fresh schema lacks is left to the callers:
// SetFields and UpdateFields both test for a null column.
std::shared_ptr<const TableSchema> TFormClassForm::schema() const
{
    auto columns = m_ctx.schemas.get(m_ctx.db, _table);
    // A column added since the schema was read (another client's new
    // user-defined field) comes with the row: read the schema again.
    const QSqlRecord &row = LocalQuery.record();
    for (int i = 0; i < row.count(); ++i) {
        if (!columns->column(row.fieldName(i))) {
            m_ctx.schemas.drop(_table);
            return m_ctx.schemas.get(m_ctx.db, _table);
        }
    }
    return columns;
}

// An Id of 0 adds a row, any other opens that row. False means the window must not be shown; each
// refusal and each exception caught here has been put before the user already.
bool TFormClassForm::SetId(int Id, int SubId, const QString &TableName, const QString &ModuleCaption)
{
    try {
        // Only an existing row can be open in another window, so a new one, with Id 0, is not
        // looked up.
        if (CheckRecordOpened && Id > 0 && RecordOpened(TableName, Id)) {
            warning(TranslateText(QStringLiteral("Ten rekord jest teraz edytowany w innym oknie.")));
            return false;
        }
        _caption = ModuleCaption;
        // A title of "*" is a placeholder to be replaced; a window that has set a title of its own
        // keeps it.
        if (!ModuleCaption.isEmpty() && windowTitle() == QLatin1String("*"))
            setWindowTitle(ModuleCaption);
        tableRef(TableName); // refuses a name that is no identifier
        _table = TableName;
        _sub_id = SubId;
        if (Id == 0) {
            if (!insertNewRow())
                return false;
        } else {
            if (!LocalQuery.load(m_ctx.db, _table, Id, QStringLiteral("no"))) {
                warning(TranslateText(QStringLiteral("Nie odnaleziono rekordu.")));
                return false;
            }
            m_id = Id;
            _append = false;
            // A window already made read-only takes no lock, so it neither blocks others nor has
            // anything to release.
            if (m_formEditable && !lockOnOpen())
                return false;
        }
        // Comes last because lockOnOpen may have reloaded the row or made the window read-only,
        // and the form should be built on the final state.
        OpenFormQuery();
        SetFormElements();
        return true;
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        return false;
    }
}

// The row goes into the table at once, before the user has typed anything, so that it has an id to
// lock and to refer to. Cancelling therefore has to delete it again, which FormCloseQuery does.
bool TFormClassForm::insertNewRow()
{
    const int me = EditingUserID();
    _append = true;
    LocalQuery.clear();
    // The delete in FormCloseQuery looks for this mark, so it can remove only a row that still
    // carries it.
    LocalQuery.setValue(QStringLiteral("sys_deleted"), QStringLiteral("new"));
    LocalQuery.setValue(QStringLiteral("sys_user"), me);
    LocalQuery.setValue(QStringLiteral("sys_edit_user"), me);
    // Both hooks run before the insert, so the values they put into LocalQuery are inserted with
    // the row; the window's own comes second and can override the listing's.
    if (ListingAppendSQL)
        ListingAppendSQL(this);
    AppendSQL();
    // Others see the row only once its holder's key is taken, so a sign-in
    // elsewhere never takes it for an abandoned one.
    Transaction tx(m_ctx.db);
    LocalQuery.insert(m_ctx.db, _table);
    if (LocalQuery.isEmpty()) {
        tx.rollback();
        warning(TranslateText(QStringLiteral("Nie odnaleziono rekordu.")));
        return false;
    }
    m_id = LocalQuery.id();
    Lock.adoptNew(m_ctx.db, _table, m_id, me);
    tx.commit();
    // Set only after the commit: if anything above throws, the window does not take itself for the
    // holder of a row that was rolled back.
    _record_locked = true;
    return true;
}

// The edit lock of an editable window: taken, or the holder is reported and
// the window becomes read-only (an administrator may take the lock over).
bool TFormClassForm::lockOnOpen()
{
    const int me = EditingUserID();
    int holder = 0;
    // The result of this method says whether the window may open, not whether it holds the lock: a
    // row held by somebody else still gives true, with the window read-only.
    switch (Lock.acquire(m_ctx.db, _table, m_id, QStringLiteral("no"), me, &holder)) {
    case EditLock::Outcome::Missing:
        warning(TranslateText(QStringLiteral("Nie odnaleziono rekordu.")));
        return false;
    case EditLock::Outcome::Taken:
        break;
    case EditLock::Outcome::HeldByOther: {
        if (holder == me) { // the same user's other client
            warning(TranslateText(QStringLiteral("Ten rekord jest teraz edytowany w innym oknie.")));
            return false;
        }
        const QString text = EditLock::heldText(m_ctx.db, holder);
        if (m_ctx.isAdmin()) {
            const auto answer = DialogService::instance().question(
                text + QLatin1Char(' ') + TranslateText(QStringLiteral("Czy chcesz go odblokować?")),
                TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No);
            // A declined question and a takeover that fails end alike, in a read-only window. Only
            // a successful takeover leaves the switch and goes on as if the lock had been free.
            if (answer != DialogService::Yes || !Lock.takeOver(me)) {
                SetFormEditable(false);
                return true;
            }
        } else {
            warning(text);
            // Returning here leaves _record_locked false, so closing will not release a lock that
            // belongs to somebody else.
            SetFormEditable(false);
            return true;
        }
        break;
    }
    }
    _record_locked = true;
    // The row loaded by SetId may be out of date by now, as its last holder could have saved in
    // between; reading it under the lock brings those changes in.
    LocalQuery.load(m_ctx.db, _table, m_id, QStringLiteral("no")); // with the lock's value
    EditSQL();
    return true;
}

void TFormClassForm::SetFields()
{
    const auto columns = schema();
    const bool logged = loggedModule();
    for (const auto &b : m_bindings.all()) {
        const QString column = b->column();
        // The column's properties go to the editor before its value, and even when the row lacks
        // the column.
        if (const ColumnInfo *info = columns->column(column))
            b->applyColumn(*info);
        if (!LocalQuery.hasColumn(column))
            continue;
        const QVariant v = LocalQuery.value(column);
        // Text is kept in its quoted form and must be unquoted for display. A check list gets its
        // raw value, just as UpdateFields stores it without conversion.
        const bool text = v.typeId() == QMetaType::QString && b->kind() != EditorKind::CheckList;
        b->setValue(text ? QVariant(UnQuotText(v.toString())) : v);
        if (logged) {
            // These are the old values for the log. The display text is read after setValue,
            // otherwise it would describe what the editor held before.
            m_trackInfo[kOV].insert(column, valueText(v));
            m_trackInfo[kOV2].insert(column, b->displayText());
        }
    }
    LogRecordView();
    if (PreloadAdditionalFields)
        SetAdditionalFields(m_id, QString(), QString());
    // Has to be last: rowChanged measures every later edit against this snapshot, so the
    // additional fields must be loaded by now or they would all look changed.
    m_shownValues = editorValues();
}

// Keys are lower case because the names from the editors, the grid and the row may differ in case.
// The grid gives the same stored values that SaveAddFields writes.
QHash<QString, QVariant> TFormClassForm::editorValues() const
{
    QHash<QString, QVariant> values;
    for (const auto &b : m_bindings.all())
        values.insert(b->column().toLower(), b->value());
    if (AddFieldsGrid *grid = addFieldsGrid(); grid && m_additionalFields) {
        for (const auto &[column, value] : grid->storedValues())
            values.insert(column.toLower(), value);
    }
    return values;
}

// A modified column in the buffer is not proof of an edit, since converting a value can alter its
// form. It counts if its editor now holds something else than when the row was shown, or if no
// editor shows it, which means that code set it.
bool TFormClassForm::rowChanged() const
{
    const QHash<QString, QVariant> now = editorValues();
    for (const QString &column : LocalQuery.modifiedColumns()) {
        const QString key = column.toLower();
        if (!m_shownValues.contains(key) || now.value(key) != m_shownValues.value(key))
            return true;
    }
    return false;
}

bool TFormClassForm::loggedModule() const
{
    return SysLogWriter::IsLoggedModule(_ModuleName);
}

// The row must have the column because SetFields records old values only for such columns; without
// one there would be nothing to compare with.
bool TFormClassForm::loggable(const EditorBinding &binding) const
{
    return loggedModule() && SysLogWriter::IsLoggableControl(binding.widget())
           && LocalQuery.hasColumn(binding.column());
}

// Builds the sort number of a field in the log from its page and the count of earlier bindings
// with the same parent. The third binding placed directly on the second page gets 1 * 100 + 2 =
// 102. An editor inside a panel has a parent that is no page, so the third one there gets 2 + 1000
// = 1002.
int TFormClassForm::ordering(const EditorBinding &binding) const
{
    QWidget *editor = binding.widget();
    int tabOrder = 0;
    for (const auto &b : m_bindings.all()) {
        if (b.get() == &binding)
            break;
        if (b->widget() && b->widget()->parentWidget() == editor->parentWidget())
            ++tabOrder;
    }
    const int page = PC->indexOf(editor->parentWidget());
    return page >= 0 ? page * 100 + tabOrder : tabOrder + 1000;
}

QString TFormClassForm::GetTrackFieldValue(const QString &SectName, const QString &FieldName) const
{
    return m_trackInfo.value(SectName).value(FieldName.toLower());
}

void TFormClassForm::LogRecordView()
{
    // A row being added has not been viewed; UpdateFields logs it as "add" when it is saved.
    if (!loggedModule() || _append)
        return;
    const SysLogWriter log = m_ctx.sysLog();
    const int logId = log.AddSysLog(_ModuleName, QStringLiteral("view"), m_id, GetRecordTitle());
    for (const auto &b : m_bindings.all()) {
        if (!loggable(*b))
            continue;
        // The two empty strings stand where UpdateFields passes the new values; viewing has only
        // old ones.
        log.AddSysLogField(logId, b->column(), b->displayLabel(), QString(), QString(),
                           GetTrackFieldValue(kOV2, b->column()), GetTrackFieldValue(kOV, b->column()), ordering(*b));
    }
}

// Takes the first text editor marked "record_title" and reads what it holds now, so a title edited
// but not yet saved already appears in the log. Without such an editor the title is empty.
QString TFormClassForm::GetRecordTitle()
{
    for (const auto &b : m_bindings.all()) {
        if (b->isTextEditor() && b->hintRole() == QLatin1String("record_title"))
            return valueText(b->value());
    }
    return {};
}

// Changes the editors and buttons but never the lock. If the window turns read-only before it is
// first shown, showEvent gives the lock back; if later, ReleaseEditForm skips it and the
// destructor does so.
void TFormClassForm::SetFormEditable(bool Value)
{
    if (Value == m_formEditable)
        return;
    m_formEditable = Value;
    m_bindings.setEditable(Value);
    if (AddFieldsGrid *grid = addFieldsGrid())
        grid->setAllReadOnly(!Value);
    OkButton->setVisible(Value);
    CancelButton->setText(Value ? TranslateText(QStringLiteral("Anuluj"))
                                : TranslateText(QStringLiteral("Zamknij okno")));
    CancelButton->setMinimumWidth(Value ? 80 : 168);
}

// Touches the bound editors only. m_formEditable stays as it was, so the window still counts as
// editable when it closes, and the additional fields keep their state.
void TFormClassForm::SetFieldsEnabled(bool St)
{
    m_bindings.setEditable(St);
}

void TFormClassForm::FieldsClear()
{
    for (const auto &b : m_bindings.all())
        b->setValue(QVariant());
}

void TFormClassForm::SetFieldFocus(QWidget *Field)
{
    if (!Field)
        return;
    // The editor may sit in a panel of its page.
    for (QWidget *w = Field->parentWidget(); w; w = w->parentWidget()) {
        // The nearest ancestor that is a page is brought to the front; a field outside the pages
        // leaves the current page as it is.
        if (const int page = PC->indexOf(w); page >= 0) {
            PC->setCurrentIndex(page);
            break;
        }
    }
    // A disabled field gets no focus, though its page has been opened. OkButtonClick therefore
    // enables the editor of a bad value before calling this.
    if (Field->isEnabled() && Field->focusPolicy() != Qt::NoFocus)
        Field->setFocus();
}

// Reaches widgets at any depth in the box. With -1 all of them are switched, otherwise those whose
// "tag" equals chTag; a widget without that property reads as 0, so chTag 0 includes the untagged
// ones.
void TFormClassForm::SetGroupBoxState(QGroupBox *grBox, bool grState, int chTag)
{
    for (QWidget *w : grBox->findChildren<QWidget *>()) {
        if (chTag == -1 || w->property("tag").toInt() == chTag)
            w->setEnabled(grState);
    }
}

bool TFormClassForm::RecordOpened(const QString &ATable, int ARecordID) const
{
    return m_ctx.openRecords.RecordOpened(ATable, ARecordID);
}

bool TFormClassForm::AnotherRecordOpened() const
{
    return m_ctx.openRecords.AnotherRecordOpened(_table, m_id);
}

// Gives no result: whether the lock was obtained shows in _record_locked. On success lockOnOpen
// reloads LocalQuery but does not refill the editors.
void TFormClassForm::LockRecord()
{
    if (!_record_locked && !LocalQuery.isEmpty())
        lockOnOpen();
}

void TFormClassForm::UnlockRecord(bool FinalUnlock)
{
    if (!_record_locked)
        return;
    // Cleared before the release, so that the destructor does not try a second time if the release
    // throws.
    _record_locked = false;
    Lock.release(FinalUnlock, CloseOK, _append);
}

void TFormClassForm::ReleaseEditForm()
{
    if (m_formEditable)
        UnlockRecord(true);
}

bool TFormClassForm::isUniqueValueTaken(const EditorBinding &binding, const QString &value)
{
    const QString column = db::quoteIdentifier(binding.column());
    // A column whose name is no plain identifier is not queried and counts as free.
    if (!db::isSafeIdentifier(binding.column()))
        return false;
    // Case is ignored and the row itself is left out, so saving it again with its own value
    // passes. Rows still marked 'new' do count, since only 'yes' is excluded. The value is quoted
    // first to match the stored form.
    QString sql = QStringLiteral("select id from %1 where sys_deleted <> 'yes' and %2 is not null "
                                 "and lower(%2::text) = lower(?) and id <> ?")
                      .arg(tableRef(_table), column);
    QVariantList values{QuotText(value), m_id};
    const QString scope = binding.widget()->property("uniqueScope").toString();
    if (scope.contains(QLatin1Char('='))) {
        sql += QStringLiteral(" and ") + scope; // a condition the window declares
    } else if (!scope.isEmpty() && db::isSafeIdentifier(scope)) {
        sql += QStringLiteral(" and %1 = ?").arg(db::quoteIdentifier(scope));
        // Placeholders are filled by position, so this value must come after the text and the id.
        // A scope naming a column limits the check to rows with this window's _sub_id in it: the
        // same name may then appear under another parent.
        values << _sub_id;
    }
    QSqlQuery q = db::execute(m_ctx.db, sql + QStringLiteral(" limit 1"), values);
    return q.next();
}

bool TFormClassForm::IsFormOK()
{
    for (const auto &b : m_bindings.all()) {
        const QLabel *label = b->label();
        // A label may stand beside several editors; only the one that is its buddy is checked.
        // Uniqueness is tested further down, so it applies to labels that pass this line.
        if (!label || !FormBuilder::isRequired(label) || label->buddy() != b->widget())
            continue;
        const QString value = requiredText(*b);
        if (value.isEmpty()) {
            warning(TranslateFormat(QStringLiteral("Wypełnij pole \"%s\"."), {b->displayLabel()}));
            SetFieldFocus(b->widget());
            return false;
        }
        if (FormBuilder::isUnique(label) && isUniqueValueTaken(*b, value)) {
            warning(TranslateText(QStringLiteral("W bazie występuje już wartość wprowadzona w polu"))
                    + QStringLiteral(" \"") + b->displayLabel() + QStringLiteral("\"."));
            SetFieldFocus(b->widget());
            return false;
        }
    }
    // Runs once every required field is known to be filled. No message is shown here, so a
    // CheckField that refuses has to tell the user why.
    for (const auto &b : m_bindings.all()) {
        if (!CheckField(*b)) {
            SetFieldFocus(b->widget());
            return false;
        }
    }
    return true;
}

// Copies the editors into LocalQuery and writes the log as it goes, so a bad value found halfway
// leaves log rows and a partly changed buffer behind. It must run inside the transaction of
// saveRow, whose rollback removes the rows, while restoreAfterFailedSave discards the buffer.
bool TFormClassForm::UpdateFields(EditorBinding **badValue)
{
    BeforeUpdateFields();
    const SysLogWriter log = m_ctx.sysLog();
    const int logId =
        log.AddSysLog(_ModuleName, _append ? QStringLiteral("add") : QStringLiteral("edit"), m_id, GetRecordTitle());
    const auto columns = schema();
    for (const auto &b : m_bindings.all()) {
        const QString column = b->column();
        const ColumnInfo *info = columns->column(column);
        if (!info || !LocalQuery.hasColumn(column))
            continue;
        QVariant stored;
        if (b->kind() == EditorKind::CheckList) {
            stored = b->value();
            // A check list may have a twin column holding its readable text: for "groups" that is
            // "groups_text", filled only if the row has it.
            if (LocalQuery.hasColumn(column + QStringLiteral("_text")))
                LocalQuery.setValue(column + QStringLiteral("_text"), QuotText(b->twinValue().toString()));
        } else {
            const auto converted = storedValue(*info, b->value());
            // The conversion failed for this column's type. The caller gets a pointer to the
            // binding, which m_bindings still owns, to name the value and move the focus.
            if (!converted) {
                *badValue = b.get();
                return false;
            }
            stored = *converted;
        }
        LocalQuery.setValue(column, stored);
        const QString newText = valueText(stored);
        // Compared with the text stored when the row was shown, so only fields that really differ
        // are logged.
        if (loggable(*b) && newText != GetTrackFieldValue(kOV, column))
            log.AddSysLogField(logId, column, b->displayLabel(), b->displayText(), newText,
                               GetTrackFieldValue(kOV2, column), GetTrackFieldValue(kOV, column), ordering(*b));
    }
    SubmitDataAudits();
    return true;
}

// Writes the present value of each "data_audit" editor, changed or not; when nothing changed, the
// rollback in saveRow takes these rows away as well.
void TFormClassForm::SubmitDataAudits()
{
    const SysLogWriter log = m_ctx.sysLog();
    for (const auto &b : m_bindings.all()) {
        if (b->hintRole() == QLatin1String("data_audit"))
            log.AddDataAudit(_ModuleName, _table, m_id, b->column(), valueText(b->value()), b->displayLabel(),
                             GetRecordTitle());
    }
}

void TFormClassForm::setSaveButtonsEnabled(bool enabled)
{
    for (QPushButton *b : {OkButton, CancelButton, PrevButton, NextButton})
        b->setEnabled(enabled);
}

void TFormClassForm::restoreAfterFailedSave()
{
    LocalQuery.discardChanges();
    OkButton->setEnabled(true);
    CancelButton->setEnabled(true);
    // Recalculates the page buttons instead of enabling both, as there may be no page to go to.
    // CloseOK then drops back, so that closing now counts as a cancel.
    PCChange();
    CloseOK = false;
}

TFormClassForm::SaveOutcome TFormClassForm::saveRow(EditorBinding **badValue)
{
    // Logs, audits, the window's own rows and the row itself: all or nothing.
    Transaction tx(m_ctx.db);
    const bool ownChanges = HasOwnChanges(); // before SaveFields does that work
    if (!UpdateFields(badValue))
        return SaveOutcome::BadValue;
    if (!SaveFields())
        return SaveOutcome::Refused;
    // The additional fields must be in the buffer before rowChanged looks at its modified columns
    // and before PostRecord writes them.
    SaveAddFields(true);
    // A new row is posted even if nothing was typed, because its insert was only provisional.
    if (!_append && !ownChanges && !rowChanged())
        return SaveOutcome::Unchanged; // the log rows go with the rollback
    if (!PostRecord())
        return SaveOutcome::LockLost;
    tx.commit();
    return SaveOutcome::Saved;
}

bool TFormClassForm::PostRecord()
{
    return LocalQuery.post(m_ctx.db, _table, EditingUserID(), _append);
}

void TFormClassForm::OkButtonClick()
{
    // All checks come before CloseOK is set and the buttons are disabled, so a refusal here has
    // nothing to undo.
    if (!SkipCheckAddFieldsFilled && !CheckAddFieldsFilled(false))
        return;
    if (!IsFormOK())
        return;
    // Closing and releasing the lock both read this flag, so it must be set for a save and
    // withdrawn on each path that does not save.
    CloseOK = true;
    setSaveButtonsEnabled(false);
    EditorBinding *badValue = nullptr;
    SaveOutcome outcome = SaveOutcome::Refused;
    try {
        outcome = saveRow(&badValue);
        // The window is made usable again before any message appears, and by now saveRow has ended
        // its transaction, so no row stays locked while the user reads.
        if (outcome != SaveOutcome::Saved && outcome != SaveOutcome::Unchanged)
            restoreAfterFailedSave();
        if (outcome == SaveOutcome::BadValue) {
            warning(TranslateFormat(QStringLiteral("Nieprawidłowa wartość: \"%s\"."), {badValue->value().toString()}));
            badValue->widget()->setEnabled(true);
            SetFieldFocus(badValue->widget());
        } else if (outcome == SaveOutcome::LockLost) {
            QSqlQuery q = db::execute(
                m_ctx.db,
                QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ?").arg(tableRef(_table)), {m_id});
            // One who took the row while the connection was away may have saved and gone since.
            const int holder = q.next() ? q.value(0).toInt() : 0;
            warning(EditLock::heldText(m_ctx.db, holder != 0 ? holder : Lock.lostTo()));
        }
    } catch (const std::exception &e) {
        restoreAfterFailedSave();
        m_ctx.showError(e);
        return;
    }
    if (outcome == SaveOutcome::Unchanged) {
        // Closes as a window left without changes: the lock goes, the row stays.
        LocalQuery.discardChanges();
        // An unchanged row is never a new one, so FormCloseQuery deletes nothing here although
        // CloseOK is false.
        CloseOK = false;
        accept();
        return;
    }
    if (outcome != SaveOutcome::Saved)
        return;
    // Sent only after the commit, so that listeners reading the row find the saved values.
    m_ctx.events.notify(_table, m_id, _append ? RecordChange::Added : RecordChange::Changed, this);
    PrevButton->hide();
    NextButton->hide();
    try {
        // After the commit: these may open dialogs while holding no row locks.
        if (_append)
            RecordAdded();
        else
            RecordModified();
    } catch (const std::exception &e) {
        // The row is already saved, so a failure in these hooks is reported and the window closes
        // all the same.
        m_ctx.showError(e);
    }
    accept();
}

void TFormClassForm::showEvent(QShowEvent *event)
{
    TBaseLayoutForm::showEvent(event);
    // Repeated at each showing; everything after the m_shown test happens once.
    PCChange();
    if (m_shown)
        return;
    m_shown = true;
    underlineSectionLabels();
    // The window was made read-only while holding the lock, so the lock goes back at once and
    // others can edit the row.
    if (!m_formEditable && _record_locked)
        UnlockRecord(false);
    if (CheckRecordOpened) {
        m_ctx.openRecords.AddRecordOpened(_table, m_id, this);
        m_registered = true;
    }
    ImportujDaneBtn->setEnabled(_append);
    RefreshForm();
    // Queued, so that it runs from the event loop after the showing is finished; the window may be
    // closed by then, which ActivateForm checks.
    QMetaObject::invokeMethod(this, &TFormClassForm::ActivateForm, Qt::QueuedConnection);
}

void TFormClassForm::underlineSectionLabels()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        const int tag = label->property("tag").toInt();
        if ((tag != 999 && tag != -999) || !label->parentWidget() || label->isHidden())
            continue;
        // The name ties the line to its label: eventFilter finds it again by this name, and a line
        // that already exists is not created twice.
        const QString name = label->objectName() + QStringLiteral("_underline");
        if (label->parentWidget()->findChild<QFrame *>(name))
            continue;
        auto *line = new QFrame(label->parentWidget());
        line->setObjectName(name);
        line->setStyleSheet(QStringLiteral("background: #D8DCE1;"));
        line->setGeometry(label->x(), label->y() + 16, label->width(), 1);
        line->show();
        label->setAutoFillBackground(false);
        // The label moves with its layout: the line follows.
        label->installEventFilter(this);
    }
}

bool TFormClassForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        auto *label = qobject_cast<QLabel *>(watched);
        QWidget *parent = label ? label->parentWidget() : nullptr;
        if (auto *line =
                parent ? parent->findChild<QFrame *>(label->objectName() + QStringLiteral("_underline")) : nullptr)
            line->setGeometry(label->x(), label->y() + 16, label->width(), 1);
    }
    // The event is only observed, never consumed, so the label still gets its move or resize.
    return TBaseLayoutForm::eventFilter(watched, event);
}

void TFormClassForm::ActivateForm()
{
    if (!isVisible())
        return;
    FormActivation();
    // Typing goes into the window at once, new row or not; a window that
    // focused an editor of its own keeps it.
    QWidget *focused = focusWidget();
    // Focus on OK or Cancel, or outside the current page, does not count as a choice made by the
    // window, so the first editor takes over.
    if (focused && focused != OkButton && focused != CancelButton && PC->currentWidget()->isAncestorOf(focused))
        return;
    if (QWidget *editor = firstEditor())
        editor->setFocus(Qt::OtherFocusReason);
}

QWidget *TFormClassForm::firstEditor() const
{
    QWidget *page = PC->currentWidget();
    if (!page)
        return nullptr;
    // In tab order, as the user would reach it with Tab.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // A widget with a focus proxy is passed over because it hands the focus on; its target is
        // judged when the walk reaches it.
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)
            && !w->focusProxy() && takesInput(w))
            return w;
    }
    return nullptr;
}

bool TFormClassForm::pageSelectable(int index) const
{
    return PC->isTabVisible(index) && PC->isTabEnabled(index);
}

// A page button is enabled if any page on its side can be selected, not just the next one. With
// three pages, the middle one disabled and the first current, Next is enabled because of the
// third, and selectPage(1) skips index 1 and lands on 2.
void TFormClassForm::PCChange()
{
    const int index = PC->currentIndex();
    bool before = false;
    bool after = false;
    for (int i = 0; i < PC->count(); ++i) {
        if (i < index)
            before = before || pageSelectable(i);
        else if (i > index)
            after = after || pageSelectable(i);
    }
    // isHidden tells whether the button itself was hidden, which also works while the window is
    // not yet on screen, as in showEvent.
    PrevButton->setEnabled(!PrevButton->isHidden() && before);
    NextButton->setEnabled(!NextButton->isHidden() && after);
}

void TFormClassForm::selectPage(int step)
{
    for (int i = PC->currentIndex() + step; i >= 0 && i < PC->count(); i += step) {
        if (pageSelectable(i)) {
            PC->setCurrentIndex(i);
            break;
        }
    }
    // Needed when no page was found: the index then stays the same and currentChanged is not
    // emitted.
    PCChange();
}

int TFormClassForm::showModal()
{
    ++m_ctx.modalDepth;
    const int result = DialogService::instance().execModal(this, [this] { return exec(); });
    --m_ctx.modalDepth;
    return result;
}

void TFormClassForm::closeEvent(QCloseEvent *event)
{
    // Closing never waits for the Cancel button: done() decides.
    QDialog::closeEvent(event);
}

void TFormClassForm::FormCloseQuery()
{
    try {
        // The delete comes before the lock is released, since UnlockRecord clears the flag tested
        // here. An error below is shown but does not keep the window open.
        if (!CloseOK && _append && _record_locked) {
            db::execute(m_ctx.db,
                        QStringLiteral("delete from %1 where id = ? and sys_deleted = 'new'").arg(tableRef(_table)),
                        {m_id});
            AfterAppendCancelled();
        }
        if (Call_ReleaseEditForm)
            ReleaseEditForm();
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
}

void TFormClassForm::done(int r)
{
    if (m_scriptRunning) {
        m_closeAfterScript = r; // the window outlives the script that works on it
        return;
    }
    // FormCloseQuery can open dialogs and let a second close request in; m_closing turns it away.
    // It is reset at the end so that the same window can be shown and closed again.
    if (m_closing || !CanClose())
        return;
    m_closing = true;
    FormCloseQuery();
    QDialog::done(r);
    m_closing = false;
}

bool TFormClassForm::DeleteRecord()
{
    if (LocalQuery.isEmpty() || _append || !CanDeleteRecord())
        return false;
    try {
        Transaction tx(m_ctx.db);
        int holder = 0;
        if (!EditLock::softDelete(m_ctx.db, _table, m_id, &holder)) {
            // Rolled back before the message, so no transaction stays open while the user reads
            // it. A holder of 0 means nobody holds the row, and the method returns false without a
            // message.
            tx.rollback();
            if (holder != 0)
                warning(EditLock::heldText(m_ctx.db, holder));
            return false;
        }
        m_ctx.sysLog().AddSysLog(_ModuleName, QStringLiteral("delete"), m_id, GetRecordTitle());
        // The log entry and the window's own deletions share the transaction with the row, so a
        // failure in either brings the row back.
        DeleteSQL();
        tx.commit();
        m_ctx.events.notify(_table, m_id, RecordChange::Deleted, this);
        RecordDeleted();
        return true;
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        return false;
    }
}

void TFormClassForm::AnonymizeRecord()
{
    if (LocalQuery.isEmpty() || _append || !CanAnonymizeRecord())
        return;
    // A failure goes to the caller, which tells the user what failed.
    tableRef(_table); // throws for a name that is no identifier
    // Calls the database function named after the table in lower case: for "Clients" it is
    // dbo.anonymize_clients, given the row's id. The log entry follows only if the call did not
    // throw.
    db::execute(m_ctx.db,
                QStringLiteral("select dbo.%1(?)").arg(db::quoteIdentifier(QStringLiteral("anonymize_") + _table.toLower())),
                {m_id});
    m_ctx.sysLog().AddSysLog(_ModuleName, QStringLiteral("anonymize"), m_id, GetRecordTitle());
}

// Asks the open record windows to close, going from the end of the list to its start, and reports
// whether all of them did. One refusal does not stop the rest from being asked.
bool rejectRecordWindows(FrameworkContext &ctx)
{
    const QList<QObject *> windows = ctx.openRecords.windows();
    bool allClosed = true;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto *form = qobject_cast<TFormClassForm *>(*it);
        if (!form || !form->isVisible())
            continue;
        form->reject();
        // Still being visible means that done() held the window back, through CanClose or a script
        // that is running.
        allClosed = allClosed && !form->isVisible();
    }
    return allClosed;
}

} // namespace arvena::fw
