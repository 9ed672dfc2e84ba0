/*
 * Puts a decoded stored file on disk as a temporary copy, hands it to the desktop and, for an
 * edit, carries the changed bytes back to the store. Both open methods go through writeCopy, which
 * gives a path only once the name, the write and the written content have passed. An edit then
 * lives in OutsideEdit, which owns the copy and remembers the bytes stored last; storeBack gets
 * its content from changedContent, which yields nothing while the copy is still open. saveToDisk
 * stands apart and needs no earlier call.
 */
#include "documents/core/storedfileopener.h"

#include "platform/system/dialogservice.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/translation/translation.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <csignal>

namespace arvena::documents {

namespace {

// The opener runs detached, so that it outlives neither more nor less than
// it would from a file manager; the client only looks whether it still runs.
class DetachedEditor : public EditorLauncher::Editor {
public:
    explicit DetachedEditor(qint64 pid) : m_pid(pid) {}
    // Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
    // pid comes first because kill() takes 0 and negative numbers as process groups, and 0 would
    // find the client's own group running.
    bool isRunning() override { return m_pid > 0 && ::kill(pid_t(m_pid), 0) == 0; }

private:
    qint64 m_pid;
};

// The lock file an office suite keeps beside an open document.
QString officeLockFile(const QString &path)
{
    // For "/tmp/x/umowa.odt" this gives "/tmp/x/.~lock.umowa.odt#".
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#');
}

// The system's own texts are English: the user gets the kind of failure.
QString failureKind(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ReadError:
        return TranslateText(QStringLiteral("błąd odczytu."));
    case QFileDevice::WriteError:
        return TranslateText(QStringLiteral("błąd zapisu."));
    case QFileDevice::ResourceError:
        return TranslateText(QStringLiteral("brak miejsca na dysku."));
    case QFileDevice::PermissionsError:
        return TranslateText(QStringLiteral("brak uprawnień."));
    case QFileDevice::OpenError:
        return TranslateText(QStringLiteral("nie można otworzyć pliku lub folderu."));
    default:
        return TranslateText(QStringLiteral("nieznany błąd."));
    }
}

// Reads the error still held by `file`, so it must be called right after the step that failed.
QString writeFailure(const QString &target, const QFileDevice &file)
{
    // Both texts go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return TranslateText(QStringLiteral("Nie można zapisać pliku \"%1\": %2")).arg(target, failureKind(file.error()));
}

} // namespace

std::unique_ptr<EditorLauncher::Editor> DesktopEditorLauncher::start(const QString &path)
{
    qint64 pid = 0;
    // Success means that xdg-open itself started, not that a program accepted the file; the pid is
    // that of xdg-open.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}, QString(), &pid))
        return nullptr;
    return std::make_unique<DetachedEditor>(pid);
}

OutsideEdit::OutsideEdit(QString path, QByteArray stored, std::unique_ptr<EditorLauncher::Editor> editor)
    : m_path(std::move(path)), m_stored(std::move(stored)), m_editor(std::move(editor))
{}

OutsideEdit::~OutsideEdit()
{
    // The copy goes even when it holds changes not yet stored, so storeBack has to run before this
    // object is destroyed. The editor process is not stopped.
    QFile::remove(m_path);
}

bool OutsideEdit::stillOpen()
{
    // Either sign is enough: the started process may have ended while an office suite still holds
    // its lock file.
    return (m_editor && m_editor->isRunning()) || QFileInfo::exists(officeLockFile(m_path));
}

std::optional<QByteArray> OutsideEdit::changedContent(qint64 sizeLimit, QString *error)
{
    // Cleared first, so that nothing returned with an empty error means "still open" or
    // "unchanged".
    if (error)
        error->clear();
    if (stillOpen())
        return std::nullopt;
    QString reason;
    std::optional<QByteArray> content;
    // The size is checked before reading, so a copy over the limit is not loaded into memory here.
    if (const auto tooLarge = checkStorableFile(m_path, sizeLimit)) {
        reason = *tooLarge;
    } else {
        QFile file(m_path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // One test covers a failed open and a failed read. It precedes the comparison because
        // readAll() may return part of the file, which would otherwise pass for a change.
        if (file.error() != QFileDevice::NoError)
            reason = TranslateText(QStringLiteral("Nie można odczytać pliku \"%1\": %2"))
                         .arg(QFileInfo(m_path).fileName(), failureKind(file.error()));
        else if (bytes != m_stored)
            content = std::move(bytes);
    }
    if (error)
        *error = reason;
    return content;
}

TransferFlag OutsideEdit::storeBack(FileTransfer &transfer, TransferMember member, int id, int certId,
                                    TransferFlags &flags, QString *error)
{
    const std::optional<QByteArray> content = changedContent(transfer.sizeLimit(), error);
    if (!content)
        return TransferFlag::None;
    // Only a finished transfer moves the baseline, so the next call with the same content returns
    // None. After a failure the baseline stays and the same content is offered again.
    const TransferFlag result = transfer.save(member, id, certId, TMemoryStream(*content), flags);
    if (result == TransferFlag::FileTransferFinished)
        markStored(*content);
    else if (error)
        *error = transfer.lastError();
    return result;
}

QString StoredFileOpener::refusalFor(const QString &storedName)
{
    const QString plain = PlainFileName(storedName);
    if (plain.isEmpty())
        return TranslateText(QStringLiteral("Nazwa pliku jest nieprawidłowa."));
    if (IsOpenableFileName(plain))
        return {};
    // The refusal names the last suffix, ".gz" for "dane.tar.gz", or the whole name when there is
    // no suffix.
    const QString suffix = QFileInfo(plain).suffix();
    return TranslateText(QStringLiteral("Ze względów bezpieczeństwa pliki typu \"%1\" nie są otwierane w programie "
                                        "domyślnym. Możesz zapisać plik na dysku."))
        .arg(suffix.isEmpty() ? plain : QLatin1Char('.') + suffix);
}

StoredFileOpener::Opened StoredFileOpener::writeCopy(const QString &storedName, const QByteArray &content,
                                                     bool editing)
{
    Opened opened;
    opened.error = refusalFor(storedName);
    if (!opened.error.isEmpty()) {
        // A name that reduces to nothing is refused without the offer to save; a refused type
        // keeps the offer.
        opened.canSaveToDisk = !PlainFileName(storedName).isEmpty();
        return opened;
    }
    const QString path =
        writeDecryptedCopy(editing ? TempFolder::Editing : TempFolder::Previews, PlainFileName(storedName), content);
    if (path.isEmpty()) {
        opened.error = TranslateText(QStringLiteral("Nie można zapisać kopii pliku w folderze tymczasowym."));
        return opened;
    }
    // A document's name on a program's content still runs.
    if (IsRunnableFile(path)) {
        // The content is checked on the written copy, so a refusal has to take that copy away
        // again.
        QFile::remove(path);
        opened.error = TranslateText(QStringLiteral("Plik zawiera program i nie zostanie otwarty. Możesz zapisać "
                                                    "plik na dysku."));
        opened.canSaveToDisk = true;
        return opened;
    }
    if (!editing)
        QFile::setPermissions(path, QFile::ReadOwner);
    opened.path = path;
    return opened;
}

StoredFileOpener::Opened StoredFileOpener::openForViewing(const QString &storedName, const QByteArray &content)
{
    Opened opened = writeCopy(storedName, content, false);
    // Only a copy that failed to open is removed here; one that opened must stay for the viewer to
    // read.
    if (!opened.path.isEmpty() && !DialogService::instance().openFile(opened.path)) {
        QFile::remove(opened.path);
        opened.path.clear();
        opened.error = TranslateText(QStringLiteral("Nie można otworzyć pliku w programie domyślnym."));
    }
    return opened;
}

StoredFileOpener::Opened StoredFileOpener::openForEditing(const QString &storedName, const QByteArray &content,
                                                          std::unique_ptr<OutsideEdit> &edit)
{
    // Destroys the previous edit and removes its copy; every failure below therefore leaves `edit`
    // null.
    edit.reset();
    Opened opened = writeCopy(storedName, content, true);
    if (opened.path.isEmpty())
        return opened;
    std::unique_ptr<EditorLauncher::Editor> editor = m_launcher.start(opened.path);
    if (!editor) {
        QFile::remove(opened.path);
        opened.path.clear();
        opened.error = TranslateText(QStringLiteral("Nie można otworzyć pliku w programie domyślnym."));
        return opened;
    }
    // From here the edit owns the copy, and `content` is the baseline its changes are measured
    // against.
    edit = std::make_unique<OutsideEdit>(opened.path, content, std::move(editor));
    return opened;
}

QString StoredFileOpener::saveToDisk(const QByteArray &content, const QString &target)
{
    // QSaveFile writes beside the target and replaces it at commit(). Each early return discards
    // the unfinished file and leaves an existing target as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return writeFailure(target, file);
    if (file.write(content) != content.size())
        return writeFailure(target, file);
    if (!file.commit())
        return writeFailure(target, file);
    return {};
}

} // namespace arvena::documents
