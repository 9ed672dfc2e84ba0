#pragma once
#include "documents/core/filerules.h"
#include "documents/core/filetransfer.h"
#include "framework/windows/formlistingform.h"

#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace arvena::documents {

// The local files of a drop from the desktop, in order.
QStringList droppedPaths(const QMimeData *mime);

// True when no row of the file table `table` satisfying `condition` ("?"
// bound to `params`) has its content in transfer. Otherwise tells the user
// (`message`: empty for the general text, "-" for none, else the caller's
// translated text) and lets only an administrator go on, after a question;
// "-" refuses without asking.
bool CheckFilesInTransfer(fw::FrameworkContext &ctx, const QString &table, const QString &condition,
                          const QVariantList &params, const QString &message = {});

// Copies the files of one owner to another (CopyDocumentFiles and the copies
// into a proceeding template) once the source has no file in transfer, or an
// administrator chose to go on; `message` as CheckFilesInTransfer takes it.
// False when refused or when the statement failed (the error dialog told why).
bool CopyFiles(fw::FrameworkContext &ctx, const FileOwner &source, const FileOwner &target,
               const QString &message = {});
bool CopyDocumentFiles(fw::FrameworkContext &ctx, int sourceDocumentId, int targetDocumentId,
                       const QString &message = {});

// Picks a document through the document register restricted by `condition`
// (over its alias K; empty: none); 0 when none was chosen.
int pickDocument(fw::TFormListingForm *owner, const QString &condition);

// What tells the file lists apart.
struct FileListKind {
    QString objectName;
    QString section; // of the language file
    QString table;
    QString ownerColumn;
    QChar tableSymbol; // of the main window's file service
    bool loadsMany;    // "Nowy plik...", "Wczytaj wiele plików z dysku..." and "Powiel zaznaczony plik"
    std::function<fw::TFormClassForm *(fw::TFormListingForm *owner)> recordClass;
};

// A list of the stored files of one owner row, docked in the owner's record
// window: files dropped from the desktop or chosen on disk are stored at once,
// each as a new row, read and coded by the transfer worker while the window
// stays live, with a progress that can be cancelled for several; a file whose
// content is in transfer is neither copied nor deleted.
class TPlikiForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    ~TPlikiForm() override;

    // Docks the list of owner `ownerId`'s files in `panel`: read-only unless
    // `editable`, rights of `right` ("*": none).
    void embedIn(QWidget *panel, int ownerId, bool editable, const QString &right = QStringLiteral("*"));
    // Configures the list as a register given by class name configures it.
    bool SetListing(fw::ListingConfig config);

    // Stores each path as a new file of the owner, in order; one that
    // cannot be stored is skipped (`warn`: after a warning with its reason).
    // Cancelling keeps the files stored so far and stores no other. The ids
    // stored.
    QList<int> addFiles(const QStringList &paths, bool warn);
    void AddButtonClick() override;
    void DeleteButtonClick() override;
    // "Wczytaj wiele plików z dysku...".
    void WczytajWielePlikowClick();
    // "Powiel zaznaczony plik": the new row's id, 0 when none was made.
    int PowielPlikClick();

    using FilesChooser = std::function<QStringList(QWidget *parent)>;
    void setFilesChooser(FilesChooser chooser) { m_chooseFiles = std::move(chooser); }
    const FileListKind &kind() const { return m_kind; }
    FileTransfer &transfer() { return *m_transfer; }
    FileOwner fileOwner() const { return {m_kind.table, m_kind.ownerColumn, _sub_id}; }

    // The document window's identifier, for the files it registers.
    QString WindowIdentifier;
    // The row chosen in the open document register: nullopt when the
    // register is not open, 0 when no row is chosen.
    std::function<std::optional<int>()> SelectedDocument;

signals:
    // A file was stored as row `id` (its name without folder): once for
    // each file dropped, chosen or made in the record window.
    void fileAdded(const QString &fileName, int id);
    // Files of the owner were copied, duplicated or edited.
    void filesChanged();
    // `done` of `total` files of one drop or choice are handled.
    void addProgress(int done, int total);

protected:
    TPlikiForm(fw::FrameworkContext &ctx, QWidget *owner, FileListKind kind);

    // The list query: the columns after the common ones, the joins after the
    // file table K and the owner's user SU.
    void declareQuery(const QString &moreColumns = {}, const QString &moreJoins = {});
    // The fields and columns of the document and template lists, with `more` fields.
    void declareStandardFields(const QList<fw::FieldDesc> &more = {});
    QAction *addMenuItem(const QString &name, const QString &caption);
    void refreshAt(int id);
    // The row chosen in the open document register; nullopt after telling
    // the user that the register is not open.
    std::optional<int> selectedDocumentOrTell();
    bool RefreshSQL(fw::TFormClassForm *form, int AInfo) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Tells why a chosen file was not stored.
    void warnNotStored(const AddedFile &added);

    FileListKind m_kind;
    FilesChooser m_chooseFiles;
    EventLoopWaiter m_waiter;
    std::unique_ptr<FileTransfer> m_transfer;
    bool m_adding = false;     // files are being stored: another drop waits its turn
    AddedFile m_newFromWindow; // the row "Nowy plik..." made
};

} // namespace arvena::documents
