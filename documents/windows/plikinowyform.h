#pragma once
#include "documents/core/filetransfer.h"
#include "documents/core/storedfileopener.h"
#include "framework/windows/formclassform.h"
#include "storage/memorystream.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSqlRecord;
class QPushButton;
class QTimer;

namespace arvena::fw {
class FormBuilder;
}

namespace arvena::documents {

class TemplateMarkerSource;

// What tells the members of the file record window family apart.
struct FileWindowKind {
    QString objectName; // of the window
    QString section;    // of the language file
    QString caption;
    QString table;
    TransferMember load;
    TransferMember save;
    QString emptyWarning; // OK without content
    QString editCaption;  // "Edytuj plik": the editable and the read-only text
    QString viewCaption;
    bool offersTemplates; // "Wczytaj plik z szablonu"
    QString nameLabel = QStringLiteral("Nazwa");
    QString descriptionLabel = QStringLiteral("Opis");
    // "Edytuj plik" opens a text document in the client's editor (there is
    // no word processor to hand it to).
    bool editsTextInside = false;
};

// The record window of one stored file: its name and description, its key
// profile, and its content held in memory, taken from disk or from a file
// template, edited in the desktop's program or saved to disk, and stored
// (encrypted under the chosen key profile) when the record is confirmed. A
// failed store keeps the row's previous content. The members add their own
// editors and the columns a new row of their table gets.
class TPlikiNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // Picks a file on disk (`save`: a new one, offered `name`); empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter, bool save,
                                              const QString &name)>;
    // Picks a file template over `window`; 0 when none was chosen.
    using TemplateChooser = std::function<int(QWidget *window)>;

    ~TPlikiNowyForm() override;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setTemplateChooser(TemplateChooser chooser) { m_chooseTemplate = std::move(chooser); }
    // Not owned; the desktop's opener when none is set.
    void setEditorLauncher(EditorLauncher *launcher) { m_launcher = launcher; }
    FileTransfer &transfer() { return *m_transfer; }
    const FileWindowKind &kind() const { return m_kind; }

    void WczytajZDyskuBtnClick();
    // "Nowy plik Microsoft Word": an empty .docx as the content.
    void PustyWordBtnClick();
    void WczytajZSzablonuBtnClick();
    void ZapiszBtnClick();
    void EdytujBtnClick();
    // "Edytuj pola szablonu": the text document in the client's editor on
    // its tab of markers, offering templateFieldMarkers().
    void EdytujInternalBtnClick();
    void CheckFileTimerTimer();
    void StartLoadingFileTimerTimer();
    void CertyfikatPropertiesChange();
    void OkButtonClick() override;
    // Reads a disk file as the content, as the open dialog's choice does.
    void loadFromDisk(const QString &path);
    // Takes the content, name and description of file template `templateId`
    // as the register's choice does; false (after a warning) when its
    // content could not be taken.
    bool loadFromTemplate(int templateId);
    // Runs what showing does (key profiles, the load) without showing the
    // window, as the bulk fill of the list does.
    void showHidden();

    TMemoryStream MStream;
    TransferFlags Flags;
    // The bulk fill of the file list: the window is never shown, loads at
    // once and fills without asking.
    bool ForceFillDocument = false;
    QLineEdit *DBnazwa = nullptr;
    QLineEdit *DBnazwa_pliku = nullptr;
    QPlainTextEdit *DBopis = nullptr;
    QComboBox *Certyfikat = nullptr;
    QLabel *CertyfikatImg = nullptr;
    QProgressBar *FilesTransferPB = nullptr;
    QPushButton *PustyWordBtn = nullptr;
    QPushButton *WczytajZDyskuBtn = nullptr;
    QPushButton *WczytajZSzablonuBtn = nullptr;
    QPushButton *ZapiszBtn = nullptr;
    QPushButton *EdytujBtn = nullptr;
    QPushButton *EdytujInternalBtn = nullptr; // only where a member puts it
    QTimer *StartLoadingFileTimer = nullptr;
    QTimer *CheckFileTimer = nullptr;

protected:
    TPlikiNowyForm(fw::FrameworkContext &ctx, QWidget *owner, FileWindowKind kind);

    // Builds the page: name, file name and description, then what `extra`
    // adds, then the key profile, the buttons and the progress bar. Every
    // member calls it once from its constructor.
    void buildPage(const std::function<void(fw::FormBuilder &)> &extra = {});
    // The common columns of a new row: the date added and the owner (none
    // when `ownerColumn` is empty).
    void appendCommon(const QString &ownerColumn);
    // "Wypełnij plik danymi z metryczki dokumentu" is offered only for a text
    // document with content, and cleared for any other file.
    void followTextDocument(QCheckBox *fill);
    // Runs the load of an existing row at once (the bulk fill) or from the
    // message loop; refuses a row in transfer or of an unknown key profile.
    void startShowing();
    // What the template brings besides the content (the document member
    // takes its fill flag and proceeding-template link).
    virtual void takeTemplateRow(const QSqlRecord &row) { Q_UNUSED(row); }
    // Content from elsewhere than a file template drops what the template brought.
    virtual void dropTemplateRow() {}
    // Edits the content inside the client instead of the desktop's program;
    // false when this window leaves the file to the desktop. The base takes
    // a text document when the kind says so, in the editor without markers.
    virtual bool editInside(const QByteArray &content);
    // Puts "Edytuj pola szablonu" beside "Edytuj plik".
    void addTemplateFieldsButton();
    // The markers "Edytuj pola szablonu" offers (the record the file's
    // template fields stand for); none in the base.
    virtual std::unique_ptr<TemplateMarkerSource> templateFieldMarkers();
    // Edits the content in the client's editor with `markers` on its tab of
    // markers (null: a plain editor); an outside copy is read back first
    // and forgotten.
    void editInEditor(TemplateMarkerSource *markers);
    bool isTextDocumentFile() const;

    void RefreshForm() override;
    bool SaveFields() override;
    bool HasOwnChanges() const override { return true; }
    bool CanClose() override;
    void showEvent(QShowEvent *event) override;
    bool busy() const;
    bool hasContent();
    void setContent(const QByteArray &bytes);
    // Writes the content; false after the user was told why it failed.
    bool storeContent();
    // Takes a changed outside copy into the content; false after telling
    // the user why a changed copy could not be read.
    bool takeOutsideEdit();
    // Forgets the outside copy (and deletes it).
    void dropOutsideEdit() { m_edit.reset(); }
    // Replaces the template markers of a text document's content with the
    // values of `markers`; false after the error dialog told why.
    bool fillMarkers(TemplateMarkerSource &markers);

private:
    QWidget *buttonRow();
    QWidget *certificateRow();
    void showCertificates(bool shown);
    void showBusy(const QString &text);
    void hideBusy();
    int certId() const;

    FileWindowKind m_kind;
    FileChooser m_chooseFile;
    TemplateChooser m_chooseTemplate;
    EventLoopWaiter m_waiter;
    std::unique_ptr<FileTransfer> m_transfer;
    std::unique_ptr<DesktopEditorLauncher> m_desktop;
    EditorLauncher *m_launcher = nullptr;
    std::unique_ptr<OutsideEdit> m_edit;
    QList<int> m_profileIds; // the key profile of each item of Certyfikat
    QWidget *m_certificateRow = nullptr;
    bool m_shownOnce = false;
};

// Whether the editor fills the markers of a file of this name in place.
bool isFillableTextDocument(const QString &fileName);

// The key profiles of the signed-in workstation.
KeyProfiles keyProfilesOf(fw::FrameworkContext &ctx);

} // namespace arvena::documents
