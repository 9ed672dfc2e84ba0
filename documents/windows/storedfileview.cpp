/*
 * Takes a stored file from its database row to something the user can read. openStored checks the
 * row, has FileTransfer download and decode the bytes into memory, and passes them to show. From
 * there the file goes to the client's own editor or, through openContent, to the launcher, with
 * saving to disk as the fallback when opening is refused. ShownTransfer keeps the main window's
 * display in step with the transfer, sharing its waiter and reading its flags.
 * ClientPreviewSources stands apart: it builds the factory for the row sources that openStored is
 * given.
 */
#include "documents/windows/storedfileview.h"

#include "documents/core/filetransfer.h"
#include "documents/core/previewcache.h"
#include "documents/core/storedfileopener.h"
#include "documents/windows/edytor.h"
#include "documents/windows/plikinowyform.h"
#include "framework/core/filetransferdisplay.h"
#include "framework/core/frameworkcontext.h"
#include "platform/office/richdocument.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextEdit>
#include <QTimer>

namespace arvena::documents {

namespace {
QString text(const char *polish)
{
    return TranslateText(QString::fromUtf8(polish));
}

// Shows a file's reading on the main window's display while it runs, when
// there is one: first the download, then the decoding. The display is
// back to idle on every path.
class ShownTransfer {
public:
    // A null display turns the whole object into a no-op, pauses included, so callers need no
    // check of their own.
    ShownTransfer(fw::FileTransferDisplay *display, TransferWaiter &waiter) : m_display(display), m_waiter(waiter)
    {
        if (!m_display)
            return;
        m_display->showTransfer(text("Pobieranie pliku..."));
        pause(); // seen before the reading holds the thread
    }
    ~ShownTransfer()
    {
        if (m_display)
            m_display->endTransfer();
    }
    // A copy would call endTransfer a second time from its own destructor.
    ShownTransfer(const ShownTransfer &) = delete;
    ShownTransfer &operator=(const ShownTransfer &) = delete;

    // The stored bytes are read; they are being decoded.
    void decoding()
    {
        // Called on many turns of the wait and once more after it; m_decoding lets only the first
        // call change the text.
        if (m_display && !m_decoding) {
            m_decoding = true;
            m_display->showTransfer(text("Deszyfrowanie i dekompresja..."));
        }
    }
    // The last text stays a moment before the display goes idle.
    void finish()
    {
        if (m_display)
            pause();
    }

private:
    // Painting goes on, the user's input is dropped.
    void pause()
    {
        // A flag set of its own, apart from the transfer's: FileTransferFinished here means just
        // that the timer has run out, and it ends waitFor without touching the flags of the real
        // reading.
        TransferFlags elapsed;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&elapsed] { elapsed.set(TransferFlag::FileTransferFinished); });
        timer.start(kPauseMs);
        m_waiter.waitFor(elapsed, WaitMode::DiscardingInput, {});
    }

    // Spent twice per successful reading, in the constructor and in finish, so a displayed
    // transfer takes at least about a second.
    static constexpr int kPauseMs = 500;
    fw::FileTransferDisplay *m_display;
    TransferWaiter &m_waiter;
    bool m_decoding = false;
};
} // namespace

// The connection name, key profiles, member and token are copied when the factory is made, so a
// later change in ctx does not reach it. The session is held by pointer and must outlive the
// factory and the sources it makes.
std::function<std::unique_ptr<PreviewSource>()> ClientPreviewSources(fw::FrameworkContext &ctx, TransferMember member)
{
    const QString connection = ctx.db.connectionName();
    const QString token = ctx.session.clientToken();
    const KeyProfiles profiles = keyProfilesOf(ctx);
    UserSession *session = &ctx.session;
    return [connection, token, profiles, session, member]() -> std::unique_ptr<PreviewSource> {
        // Without a client token bind stays an empty function, and the source gets no call that
        // binds its connection to the session.
        std::function<void(const QSqlDatabase &)> bind;
        if (!token.isEmpty())
            bind = [session](const QSqlDatabase &db) { session->bindConnection(db); };
        return std::make_unique<DatabasePreviewSource>(connection, profiles, bind, member);
    };
}

StoredFileView::StoredFileView(fw::FrameworkContext &ctx, QWidget *owner) : m_ctx(ctx), m_owner(owner) {}

// Defined here because the header only forward-declares EditorLauncher, and the unique_ptr member
// needs the complete type to delete it.
StoredFileView::~StoredFileView() = default;

// A launcher set by the caller wins. Otherwise the desktop one is created on first use, owned by
// m_desktop and reached through m_launcher like the other.
EditorLauncher &StoredFileView::launcher()
{
    if (!m_launcher) {
        m_desktop = std::make_unique<DesktopEditorLauncher>();
        m_launcher = m_desktop.get();
    }
    return *m_launcher;
}

void StoredFileView::openStored(int fileId, PreviewSource &source)
{
    try {
        const PreviewSource::Row row = source.fileParams(fileId);
        if (row.inTransfer) {
            warning(text("Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później."));
            return;
        }
        // Asked before the download, so a missing key is reported as a lack of rights and not,
        // after a long wait, as a decryption error.
        if (!source.keyKnown(row.certId)) {
            warning(text("Nie masz uprawnień do otwarcia tego pliku."));
            return;
        }
        EventLoopWaiter waiter;
        FileTransfer transfer(m_ctx.db, keyProfilesOf(m_ctx), waiter);
        TransferFlags flags;
        TMemoryStream content;
        TransferFlag result = TransferFlag::None;
        {
            // The inner block ends the display before a message box or the modal editor opens;
            // otherwise it would show a running transfer for as long as that window stayed up. A
            // throwing load leaves through the same destructor.
            ShownTransfer shown(m_ctx.fileTransfers, waiter);
            // The callback holds shown by reference, while transfer outlives it, so nothing that
            // waits may be called on transfer after this block.
            transfer.setOnWaitTurn([&] {
                if (flags.FileLoadedFromDatabase())
                    shown.decoding();
            });
            result = transfer.load(source.member(), fileId, row.certId, content, flags);
            if (flags.FileLoadedFromDatabase())
                shown.decoding(); // also when decoding ended before a turn of the wait
            shown.finish();
        }
        if (result == TransferFlag::DecryptionError)
            warning(text("Błąd przy deszyfracji pliku."));
        else if (result == TransferFlag::FileTransferFinished)
            show(row.fileName, content.bytes());
        else if (result == TransferFlag::EmptyFile)
            warning(text("Wybrany plik jest pusty."));
    } catch (const std::exception &) {
        warning(text("Nie udało się pobrać pliku z bazy danych."));
    }
}

void StoredFileView::show(const QString &fileName, const QByteArray &content)
{
    // The suffix is what follows the last dot: "umowa.v2.docx" gives ".docx", and a name without a
    // dot gives just ".".
    const QString ext = QStringLiteral(".") + QFileInfo(fileName).suffix();
    if (office::isWordDocumentExt(ext) && !office::isMSWordInstalled())
        openInEditor(fileName, content);
    else
        openContent(fileName, content);
}

// An empty error from the opener means success. Saving is offered only when the caller turned it
// on and the opener allows it for this content; otherwise the error is shown alone.
void StoredFileView::openContent(const QString &fileName, const QByteArray &content)
{
    StoredFileOpener opener(launcher());
    const StoredFileOpener::Opened opened = opener.openForViewing(fileName, content);
    if (opened.error.isEmpty())
        return;
    if (!m_offerSave || !opened.canSaveToDisk) {
        warning(opened.error);
        return;
    }
    if (DialogService::instance().messageBox(opened.error + QStringLiteral("\n\n") + text("Czy zapisać plik na dysku?"),
                                             caption(), DialogService::Question,
                                             DialogService::Yes | DialogService::No)
        == DialogService::Yes)
        saveToDisk(fileName, content);
}

void StoredFileView::saveToDisk(const QString &fileName, const QByteArray &content)
{
    QFileDialog dialog(m_owner, text("Zapisz plik"), QString(), text("Wszystkie pliki (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Only the last part of the stored name is proposed, so "pisma/umowa.docx" becomes
    // "umowa.docx" in the folder the dialog shows.
    dialog.selectFile(QFileInfo(fileName).fileName());
    if (DialogService::instance().execModal(&dialog, [&dialog] { return dialog.exec(); }) != QDialog::Accepted
        || dialog.selectedFiles().isEmpty())
        return;
    const QString error = StoredFileOpener::saveToDisk(content, dialog.selectedFiles().constFirst());
    if (!error.isEmpty())
        warning(error);
}

// A Word document without Word: read-only in the client's own editor, from
// a private copy removed afterwards.
void StoredFileView::openInEditor(const QString &fileName, const QByteArray &content)
{
    const QString copy = writeDecryptedCopy(TempFolder::Previews,
                                            QStringLiteral("arvntmp.") + QFileInfo(fileName).suffix(), content);
    try {
        if (copy.isEmpty())
            throw Exception(QStringLiteral("The copy of %1 could not be written.").arg(fileName));
        // The editor lives inside the try block, so it is destroyed before the copy is removed
        // below; Windows can refuse to delete a file that is still open.
        TEdytorMSWordForm editor(m_owner);
        editor.showInsertTab(false);
        editor.OpenFile(copy, fileName);
        editor.RichEditControl->setReadOnly(true);
        DialogService::instance().execModal(&editor, [&editor] { return editor.exec(); });
    } catch (const std::exception &e) {
        const AppError error(e, text("Błąd podczas wczytywania pliku."));
        // The application's handler, when set, takes the error in place of the warning box, so the
        // user is not told twice.
        if (m_ctx.appException)
            m_ctx.appException(error);
        else
            warning(error.InfoMessage());
    }
    // Placed after the handler so that the decoded copy goes away on failure as well as after
    // normal closing.
    if (!copy.isEmpty())
        QFile::remove(copy);
}

// The owner may be a widget deep inside a form, so the title is taken from its top-level window;
// without an owner it is empty.
QString StoredFileView::caption() const
{
    QWidget *top = m_owner ? m_owner->window() : nullptr;
    return top ? top->windowTitle() : QString();
}

void StoredFileView::warning(const QString &message) const
{
    DialogService::instance().messageBox(message, caption(), DialogService::Warning, DialogService::Ok);
}

} // namespace arvena::documents
