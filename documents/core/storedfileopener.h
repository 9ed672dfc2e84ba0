#pragma once
#include "documents/core/filetransfer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QProcess;

namespace arvena::documents {

// Starts the desktop's program on a file being edited outside the client and
// tells whether that program still runs. Tests put a fake in its place.
class EditorLauncher {
public:
    class Editor {
    public:
        virtual ~Editor() = default;
        virtual bool isRunning() = 0;
    };
    virtual ~EditorLauncher() = default;
    // nullptr when no program could be started for the file.
    virtual std::unique_ptr<Editor> start(const QString &path) = 0;
};

// Runs the desktop's opener ("xdg-open") on the file; the program it starts
// is judged by that process and by the office suite's lock file.
class DesktopEditorLauncher : public EditorLauncher {
public:
    std::unique_ptr<Editor> start(const QString &path) override;
};

// A stored file's copy being edited outside the client. Linux programs do
// not lock open files, so "still open" is judged from the program the client
// started and from the lock file an office suite keeps beside the document.
// The copy is removed with this object.
class OutsideEdit {
public:
    OutsideEdit(QString path, QByteArray stored, std::unique_ptr<EditorLauncher::Editor> editor);
    ~OutsideEdit();
    OutsideEdit(const OutsideEdit &) = delete;
    OutsideEdit &operator=(const OutsideEdit &) = delete;

    const QString &path() const { return m_path; }
    bool stillOpen();
    // The copy's content when it differs from what was stored last and the
    // program is done with it; nothing otherwise. A copy that cannot be read
    // or is too large for the store gives nothing and the reason in `error`.
    std::optional<QByteArray> changedContent(qint64 sizeLimit, QString *error = nullptr);
    // After a successful store: this content is what the database holds now.
    void markStored(const QByteArray &content) { m_stored = content; }

    // Stores the changed copy back through `transfer` (member, row and key
    // profile of the file window): FileTransferFinished when stored, None
    // when there was nothing to store, else the flag that ended the save;
    // `error` tells why a changed copy was not stored.
    TransferFlag storeBack(FileTransfer &transfer, TransferMember member, int id, int certId, TransferFlags &flags,
                           QString *error = nullptr);

private:
    QString m_path;
    QByteArray m_stored;
    std::unique_ptr<EditorLauncher::Editor> m_editor;
};

// Opens decoded stored files for the user: copies go only into the user's
// private temporary folders (viewing: Vantorel/ARVNFLPR, read-only; editing:
// Vantorel/ARVNFLED) under the plain stored name with an unpredictable part,
// are never executable, and only document and image types are handed to the
// desktop. Any other type can be saved to disk; the refusal says so.
class StoredFileOpener {
public:
    explicit StoredFileOpener(EditorLauncher &launcher) : m_launcher(launcher) {}

    struct Opened {
        QString path;  // the copy handed to the desktop; empty when refused
        QString error; // translated, for the user; empty when opened
        bool canSaveToDisk = false; // the refusal was the type: a save is offered
    };
    // A read-only copy opened with the desktop's default program.
    Opened openForViewing(const QString &storedName, const QByteArray &content);
    // A copy opened in the desktop's program, with `edit` watching it.
    Opened openForEditing(const QString &storedName, const QByteArray &content, std::unique_ptr<OutsideEdit> &edit);

    // The translated reason a file of this name is not opened, or empty.
    static QString refusalFor(const QString &storedName);
    // Writes the content to a file the user chose, whole or not at all: the
    // translated failure (which write failed and why), empty when written.
    static QString saveToDisk(const QByteArray &content, const QString &target);

private:
    // The copy written for `storedName`, or the refusal.
    Opened writeCopy(const QString &storedName, const QByteArray &content, bool editing);

    EditorLauncher &m_launcher;
};

} // namespace arvena::documents
