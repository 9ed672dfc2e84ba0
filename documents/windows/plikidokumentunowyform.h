#pragma once
#include "documents/core/filetransfer.h"
#include "documents/core/storedfileopener.h"
#include "framework/windows/formclassform.h"
#include "storage/memorystream.h"

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace arvena::documents {

// The record window of one file of a document: its name and description,
// and its content held in memory, taken from disk, edited in the desktop's
// program or saved to disk, and stored (encrypted under the row's key
// profile) when the record is confirmed. A failed store keeps the row's
// previous content.
class TPlikiDokumentuNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // Picks a file on disk (`save`: a new one, offered `name`); empty when cancelled.
    using FileChooser =
        std::function<QString(QWidget *parent, const QString &title, const QString &filter, bool save,
                              const QString &name)>;

    TPlikiDokumentuNowyForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TPlikiDokumentuNowyForm() override;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Not owned; the desktop's opener when none is set.
    void setEditorLauncher(EditorLauncher *launcher) { m_launcher = launcher; }
    FileTransfer &transfer() { return *m_transfer; }

    void WczytajZDyskuBtnClick();
    void ZapiszBtnClick();
    void EdytujBtnClick();
    void CheckFileTimerTimer();
    void StartLoadingFileTimerTimer();
    void OkButtonClick() override;
    // Reads a disk file as the content, as the open dialog's choice does.
    void loadFromDisk(const QString &path);

    TMemoryStream MStream;
    TransferFlags Flags;
    QLineEdit *DBnazwa;
    QLineEdit *DBnazwa_pliku;
    QPlainTextEdit *DBopis;
    QProgressBar *FilesTransferPB;
    QPushButton *WczytajZDyskuBtn;
    QPushButton *ZapiszBtn;
    QPushButton *EdytujBtn;
    QTimer *StartLoadingFileTimer;
    QTimer *CheckFileTimer;

protected:
    void AppendSQL() override;
    void RefreshForm() override;
    bool SaveFields() override;
    bool HasOwnChanges() const override { return true; }
    bool CanClose() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buttonRow();
    void showBusy(const QString &text);
    void hideBusy();
    int certId() const;
    // Takes a changed outside copy into the content; false after telling
    // the user why a changed copy could not be read.
    bool takeOutsideEdit();
    void dropOutsideEdit() { m_edit.reset(); }
    void setContent(const QByteArray &bytes);
    void editTextDocument(const QByteArray &content);

    FileChooser m_chooseFile;
    EventLoopWaiter m_waiter;
    std::unique_ptr<FileTransfer> m_transfer;
    std::unique_ptr<DesktopEditorLauncher> m_desktop;
    EditorLauncher *m_launcher = nullptr;
    std::unique_ptr<OutsideEdit> m_edit;
    bool m_loadPending = false;
    bool m_shownOnce = false;
};

} // namespace arvena::documents
