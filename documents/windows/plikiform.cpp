/*
 * Keeps a docked list of the files stored for one owner row and runs the actions on it: adding,
 * duplicating, deleting, and copying between owners. Paths from a drop or the file dialog meet in
 * addFiles, which passes them one by one to the FileTransfer worker, moves the list to the new row
 * and emits fileAdded. A file made in the record window takes another path: AddButtonClick clears
 * m_newFromWindow, RefreshSQL fills it, and AddButtonClick then emits the same signal. Actions
 * that read or remove stored content first go through CheckFilesInTransfer. A derived list
 * supplies its FileListKind and declares its query and fields before it is embedded.
 */
#include "documents/windows/plikiform.h"

#include "documents/windows/datasheetservice.h"
#include "documents/windows/dokumentyform.h"
#include "documents/windows/plikinowyform.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "shell/core/translation/translation.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QUrl>

namespace arvena::documents {

namespace {
QStringList chooseFiles(QWidget *parent)
{
    QFileDialog dialog(parent, TranslateText(QStringLiteral("Wczytaj pliki")), QString(),
                       TranslateText(QStringLiteral("Wszystkie pliki (*);;Pliki Microsoft Office (*.doc *.docx *.dot "
                                                    "*.xls *.xlsx *.ppt *.pps)")));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

// Null data and data without URLs both give an empty list, which dragEnterEvent reads as nothing
// to accept. Web addresses are left out, so a mixed drop keeps its local files.
QStringList droppedPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// The two tests of `message` work together: "-" skips the warning and then returns false even for
// an administrator, while an empty text is replaced by the general one. `condition` becomes part
// of the SQL, so values belong in `params`.
bool CheckFilesInTransfer(fw::FrameworkContext &ctx, const QString &table, const QString &condition,
                          const QVariantList &params, const QString &message)
{
    if (filesInTransfer(ctx.db, table, condition, params) == 0)
        return true;
    const QString silent = QStringLiteral("-");
    if (message != silent) {
        const QString text = message.isEmpty()
                                 ? TranslateText(QStringLiteral("Nie możesz wykonać tej operacji, ponieważ niektóre "
                                                                "wymagane pliki są aktualnie przesyłane na serwer. "
                                                                "Spróbuj później."))
                                 : message;
        DialogService::instance().messageBox(text, TranslateText(QStringLiteral("Informacja")), DialogService::Warning,
                                             DialogService::Ok);
    }
    // The administrator's question speaks of the warning shown a moment ago, so it has to come
    // after the message box. A silent call has shown none and therefore ends here.
    if (!ctx.isAdmin() || message == silent)
        return false;
    const QString question =
        TranslateText(QStringLiteral("Jako administrator możesz zignorować wyświetlone przed chwilą ostrzeżenie."))
        + QLatin1Char(' ')
        + TranslateText(QStringLiteral("Pamiętaj jednak, że może to spowodować nieprawidłowości w funkcjonowaniu "
                                       "programu."))
        + QStringLiteral("\n\n") + TranslateText(QStringLiteral("Czy mimo to chcesz kontynuować?"));
    return DialogService::instance().question(question, TranslateText(QStringLiteral("Potwierdź")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
           == DialogService::Yes;
}

// Returns true only after copyFiles has run without an exception. The owner column is placed into
// the condition as text and must be a column name from the code; the owner id is bound.
bool CopyFiles(fw::FrameworkContext &ctx, const FileOwner &source, const FileOwner &target, const QString &message)
{
    // Source and target being the same row is refused without a message, before the transfer check
    // could bother the user. With the same table and ids 5 and 5 the answer is false; ids 5 and 6
    // go on.
    if (source.table == target.table && source.ownerId == target.ownerId)
        return false;
    if (!CheckFilesInTransfer(ctx, source.table,
                              QStringLiteral("%1 = ? and sys_deleted = 'no'").arg(source.ownerColumn), {source.ownerId},
                              message))
        return false;
    try {
        copyFiles(ctx.db, source, target, ctx.userId());
        return true;
    } catch (const std::exception &e) {
        ctx.showError(e);
        return false;
    }
}

bool CopyDocumentFiles(fw::FrameworkContext &ctx, int sourceDocumentId, int targetDocumentId, const QString &message)
{
    const QString table = QStringLiteral("pliki");
    const QString owner = QStringLiteral("dokument_id");
    return CopyFiles(ctx, {table, owner, sourceDocumentId}, {table, owner, targetDocumentId}, message);
}

// The register lives on the stack for the length of the pick. An empty result becomes 0, so
// callers can test for an id above 0.
int pickDocument(fw::TFormListingForm *owner, const QString &condition)
{
    TDokumentyForm documents(owner->frameworkContext(), owner);
    documents.GlobalSearchCondition = condition;
    const QList<int> ids = fw::pickIds(
        documents,
        fw::listingOf(QStringLiteral("dokumenty"), QStringLiteral("moduly_dokumenty"), QStringLiteral("Dokumenty")),
        false);
    return ids.isEmpty() ? 0 : ids.constFirst();
}

// `kind` is moved into m_kind, so the body must read m_kind and not the parameter. The transfer is
// given m_waiter, which the class declares before m_transfer; keep that order, so that the waiter
// is built first and destroyed last.
TPlikiForm::TPlikiForm(fw::FrameworkContext &ctx, QWidget *owner, FileListKind kind)
    : fw::TFormListingForm(ctx, owner),
      m_kind(std::move(kind)),
      m_chooseFiles(chooseFiles),
      m_transfer(std::make_unique<FileTransfer>(ctx.db, keyProfilesOf(ctx), m_waiter))
{
    setObjectName(m_kind.objectName);
    if (m_kind.loadsMany) {
        QAction *newFile = addMenuItem(QStringLiteral("NowyPlikItem"), QStringLiteral("Nowy plik..."));
        QFont bold = newFile->font();
        bold.setBold(true);
        newFile->setFont(bold);
        connect(newFile, &QAction::triggered, this, [this] { AddButtonClick(); });
        connect(
            addMenuItem(QStringLiteral("WczytajWielePlikowItem"), QStringLiteral("Wczytaj wiele plików z dysku...")),
            &QAction::triggered, this, &TPlikiForm::WczytajWielePlikowClick);
    }
    setAcceptDrops(true);
}

TPlikiForm::~TPlikiForm() = default;

// `moreColumns` is glued to the end of the select line and so must begin with a comma. The fixed
// condition ends in an open "=", which the owner id on SubIdLine completes: for a contractor with
// id 7 the pieces read "K.kontrahent_id =" and "7".
void TPlikiForm::declareQuery(const QString &moreColumns, const QString &moreJoins)
{
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '(system)' "
                                         "end) as record_user, K.id, K.data_dodania, K.opis, K.nazwa, "
                                         "K.nazwa_pliku, K.sys_date")
                              + moreColumns);
    if (!moreJoins.isEmpty())
        LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1, moreJoins);
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("K.sys_deleted = 'no' and K.%1 =").arg(m_kind.ownerColumn));
}

// The names must match the columns declareQuery selects. record_user is computed by a case
// expression there, so its field also names the real column, SU.imie_nazwisko.
void TPlikiForm::declareStandardFields(const QList<fw::FieldDesc> &more)
{
    declareFields(QList<fw::FieldDesc>{
                      {"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                      {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 200, {}, true},
                      {"nazwa_pliku", "Oryginalna nazwa pliku", fw::FieldTag::Searched, FieldKind::Text, 200},
                      {"opis", "Opis", fw::FieldTag::Searched, FieldKind::Text, 1000},
                      {"data_dodania", "Data dodania", fw::FieldTag::Listed, FieldKind::Date},
                      {"sys_date", "Data modyfikacji", fw::FieldTag::Listed, FieldKind::DateTime},
                      {"record_user", "Dodane przez", fw::FieldTag::Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}}
                  + more);
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 260},
                    {"data_dodania", 0, true, 110},
                    {"sys_date", 0, true, 140},
                    {"record_user", 0, true, 160},
                    {"nazwa_pliku", 0, false, 200},
                    {"opis", 0, false, 200}});
    // The id settles the order among files added on the same day, since data_dodania is shown and
    // stored as a day.
    setDefaultOrder({QStringLiteral("data_dodania"), QStringLiteral("id")});
}

QAction *TPlikiForm::addMenuItem(const QString &name, const QString &caption)
{
    QAction *item = AddPopup->addAction(caption);
    item->setObjectName(name);
    return item;
}

// The order matters: the form becomes a child of the panel first, and SetListing comes last with
// the rights and the owner in place. Passing Qt::Widget as the flags makes it a plain child and
// not a window of its own.
void TPlikiForm::embedIn(QWidget *panel, int ownerId, bool editable, const QString &right)
{
    setParent(panel, Qt::Widget);
    setMinimumSize(0, 0);
    // An owner not saved yet may come with a negative id; it is raised to 0 so that the query
    // stays valid SQL.
    LocalQuery.setLine(fw::QueryTemplate::SubIdLine, QString::number(std::max(ownerId, 0)));
    if (panel->layout())
        panel->layout()->addWidget(this);
    CancelButton->hide();
    fw::ListingConfig config;
    config.PermissionName = right;
    config.PermissionFilter = editable ? QStringLiteral("*") : QStringLiteral("---");
    config.SubId = ownerId;
    SetListing(config);
}

// Table, selection mode and record class are taken from m_kind whatever the caller put in
// `config`; its permissions and SubId are kept. SubIdLine is written here too, because a list
// configured without embedIn would otherwise have no owner in its query.
bool TPlikiForm::SetListing(fw::ListingConfig config)
{
    config.GridViewName = m_kind.table;
    config.TableName = m_kind.table;
    config.SelectMode = false;
    config.MultiSelect = false;
    config.FormClass = m_kind.recordClass;
    LocalQuery.setLine(fw::QueryTemplate::SubIdLine, QString::number(std::max(config.SubId, 0)));
    const bool listed = fw::TFormListingForm::SetListing(config);
    translateForm(m_kind.section);
    return listed;
}

// An id of 0 or less reloads the list without moving to a row.
void TPlikiForm::refreshAt(int id)
{
    LocalQueryRefresh();
    if (id > 0)
        DBView->locate(id);
}

// An unset SelectedDocument counts as a register that is not open. A result of 0 passes through
// without a message, so the caller still has to deal with "no row chosen".
std::optional<int> TPlikiForm::selectedDocumentOrTell()
{
    const std::optional<int> selected = SelectedDocument ? SelectedDocument() : std::nullopt;
    if (!selected)
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Moduł dokumentów nie jest otwarty.")),
                                             TranslateText(QStringLiteral("Informacja")), DialogService::Information,
                                             DialogService::Ok);
    return selected;
}

namespace {
std::unique_ptr<QProgressDialog> addingProgress(QWidget *list, int total)
{
    auto progress = std::make_unique<QProgressDialog>(TranslateText(QStringLiteral("Zapisywanie plików...")),
                                                      TranslateText(QStringLiteral("Anuluj")), 0, total, list);
    progress->setWindowTitle(TranslateText(QStringLiteral("Pliki")));
    // While the worker codes, events run: nothing but the progress may take
    // input, so no window (this list's owner least of all) closes meanwhile.
    progress->setWindowModality(Qt::ApplicationModal);
    // A store that is expected to finish within 300 ms shows no dialog, so a single small file
    // does not make one flash.
    progress->setMinimumDuration(300);
    progress->setValue(0);
    return progress;
}
} // namespace

// Files are stored strictly one after another, and a failed one does not stop the rest. The
// returned ids can therefore be fewer than the paths, and do not line up with them by position.
QList<int> TPlikiForm::addFiles(const QStringList &paths, bool warn)
{
    QList<int> stored;
    // Events run while a file is being coded, so this method can be entered again from a handler.
    // The inner call returns an empty list at once and leaves the running loop alone.
    if (m_adding || paths.isEmpty())
        return stored;
    // Resets m_adding on every way out, an exception included; left at true, it would block all
    // later additions.
    const QScopedValueRollback adding(m_adding, true);
    const std::unique_ptr<QProgressDialog> progress = addingProgress(this, int(paths.size()));
    const auto cancelled = [&progress] { return progress->wasCanceled(); };
    for (qsizetype i = 0; i < paths.size() && !cancelled(); ++i) {
        const QString &path = paths.at(i);
        progress->setLabelText(TranslateText(QStringLiteral("Zapisywanie pliku")) + QStringLiteral(" \"")
                               + QFileInfo(path).fileName() + QStringLiteral("\""));
        AddedFile added;
        TransferFlags flags;
        m_transfer->add(path, m_kind.tableSymbol, _sub_id, context().userId(), added, flags, cancelled);
        // Cancelling can come too late for the file in hand. If it already has an id, it is
        // reported like the others and the loop condition ends the run. Cancelling during the
        // second of three files thus returns one id or two, depending on whether the second was
        // written.
        if (added.id < 1 && cancelled())
            break; // the file in hand was not written
        // With a modal QProgressDialog, setValue also processes events, so a click on the cancel
        // button can be noticed between two files. Failed files count as handled too.
        progress->setValue(int(i + 1));
        emit addProgress(int(i + 1), int(paths.size()));
        if (added.id < 1) {
            if (warn)
                warnNotStored(added);
            continue;
        }
        // Workbook registration is for lists with the symbol 'D'; the contractor list, with 'C',
        // skips it.
        if (m_kind.tableSymbol == QLatin1Char('D'))
            registerStoredWorkbook(context(), added.plain, added.fileName, m_kind.tableSymbol, added.id,
                                   WindowIdentifier);
        stored.append(added.id);
        // The list is reloaded and moved to the new row before the signal, so receivers find it
        // already standing there.
        refreshAt(added.id);
        emit fileAdded(added.fileName, added.id);
    }
    return stored;
}

// An empty refusal means that the file could not be read, hence the hint about another
// application; otherwise the refusal itself is the reason shown.
void TPlikiForm::warnNotStored(const AddedFile &added)
{
    if (added.refusal.isEmpty())
        warning(TranslateText(QStringLiteral("Wystąpił błąd przy odczycie pliku")) + QStringLiteral(" \"")
                + added.fileName + QStringLiteral("\". ")
                + TranslateText(QStringLiteral("Upewnij się czy nie jest używany przez inną aplikację.")));
    else
        warning(TranslateText(QStringLiteral("Nie zapisano pliku")) + QStringLiteral(" \"") + added.fileName
                + QStringLiteral("\". ") + added.refusal);
}

// The note is cleared first so that a cancelled window cannot announce the file of an earlier
// call. The signal waits for the base method to return, when RefreshSQL has had its chance to note
// the new row.
void TPlikiForm::AddButtonClick()
{
    m_newFromWindow = AddedFile();
    fw::TFormListingForm::AddButtonClick();
    if (m_newFromWindow.id > 0)
        emit fileAdded(m_newFromWindow.fileName, m_newFromWindow.id);
}

// Notes id and file name while the record window still exists; other forms and other values of
// AInfo leave the note untouched.
bool TPlikiForm::RefreshSQL(fw::TFormClassForm *form, int AInfo)
{
    // A new row of the record window, told once the list stands on it.
    if (auto *window = qobject_cast<TPlikiNowyForm *>(form); window && AInfo == -1) {
        m_newFromWindow.id = window->id();
        m_newFromWindow.fileName = window->DBnazwa_pliku->text();
    }
    return true;
}

// The enabled state of AddButton stands for the right to add, here as in the two drop handlers.
void TPlikiForm::WczytajWielePlikowClick()
{
    if (AddButton->isEnabled())
        addFiles(m_chooseFiles(this), true);
}

// The transfer check comes before the database copy, and an administrator may override it. On
// refusal or an exception nothing is reloaded and filesChanged is not emitted.
int TPlikiForm::PowielPlikClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || GetRecordsCount() == 0
        || !CheckFilesInTransfer(context(), m_kind.table, QStringLiteral("id = ?"), {id},
                                 TranslateText(QStringLiteral("Nie możesz skopiować pliku, ponieważ jest aktualnie "
                                                              "przesyłany na serwer. Spróbuj później."))))
        return 0;
    int copy = 0;
    try {
        copy = duplicateFile(context().db, m_kind.table, m_kind.ownerColumn, id, context().userId());
    } catch (const std::exception &e) {
        context().showError(e);
        return 0;
    }
    refreshAt(copy);
    emit filesChanged();
    return copy;
}

// The base method does the actual deleting; this override just puts the transfer check in front of
// it. An empty list or no selected row ends quietly.
void TPlikiForm::DeleteButtonClick()
{
    const int id = GetSelectedID();
    if (id <= 0 || GetRecordsCount() == 0)
        return;
    if (!CheckFilesInTransfer(context(), m_kind.table, QStringLiteral("id = ?"), {id},
                              TranslateText(QStringLiteral("Nie możesz usunąć pliku, ponieważ jest aktualnie "
                                                           "przesyłany na serwer. Spróbuj później."))))
        return;
    fw::TFormListingForm::DeleteButtonClick();
}

// Qt delivers no drop to a widget that did not accept the drag, so a read-only or busy list
// refuses it here.
void TPlikiForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (AddButton->isEnabled() && !m_adding && !droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// Tests the state again, because it may have changed while the drag hovered. Files that cannot be
// stored are skipped without a warning.
void TPlikiForm::dropEvent(QDropEvent *event)
{
    if (!AddButton->isEnabled() || m_adding)
        return;
    addFiles(droppedPaths(event->mimeData()), false);
    event->acceptProposedAction();
}

} // namespace arvena::documents
