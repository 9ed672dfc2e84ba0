#pragma once
#include "documents/core/filetransfer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

class EditorLauncher;
class PreviewSource;

// Where the previews and file items read file rows (of `member`'s file
// table): a connection of their own cloned from the client's, bound to the
// signed-in user.
std::function<std::unique_ptr<PreviewSource>()>
ClientPreviewSources(fw::FrameworkContext &ctx, TransferMember member = TransferMember::DokumentyNowyLoadFile);

// Shows a document's stored file to the user, read-only: what the preview's
// buttons and the document register's file items open. A file being sent
// to the server or of a key profile the workstation lacks is refused; a
// Word document without Word opens in the client's own editor; anything
// else as a private read-only copy with the desktop's program. Refusals and
// failures are told in warning boxes titled with the owner window's caption.
class StoredFileView {
public:
    StoredFileView(fw::FrameworkContext &ctx, QWidget *owner);
    ~StoredFileView();

    // The desktop's opener, replaceable in tests (not owned).
    void setEditorLauncher(EditorLauncher *launcher) { m_launcher = launcher; }

    // Reads the file `fileId` (its row from `source`, through the source's
    // member) and shows it.
    void openStored(int fileId, PreviewSource &source);
    // Shows decoded content in the client's editor or the desktop's program.
    void show(const QString &fileName, const QByteArray &content);
    // Hands decoded content to the desktop's program alone.
    void openContent(const QString &fileName, const QByteArray &content);
    // A type refused for opening is offered for saving to a file the user
    // chooses (where no other command saves it). Off at first.
    void setOfferSave(bool offer) { m_offerSave = offer; }

private:
    void openInEditor(const QString &fileName, const QByteArray &content);
    void saveToDisk(const QString &fileName, const QByteArray &content);
    QString caption() const;
    void warning(const QString &text) const;
    EditorLauncher &launcher();

    fw::FrameworkContext &m_ctx;
    QWidget *m_owner;
    EditorLauncher *m_launcher = nullptr;
    bool m_offerSave = false;
    std::unique_ptr<EditorLauncher> m_desktop;
};

} // namespace arvena::documents
