#pragma once
#include "framework/windows/formlistingform.h"

#include <QUrl>

#include <functional>
#include <memory>

class QListWidget;
class QPlainTextEdit;

namespace arvena::documents {

class EditorLauncher;

// What the mail window starts from.
struct MailStart {
    int mailId = 0;     // a queued mail whose recipients, attachments and text are taken over
    int documentId = 0; // the document the mail is about
    int stageId = 0;    // the proceeding stage whose files are offered instead
    QString subject;
};

// "Wyślij wiadomość e-mail": writes a mail into the outgoing queue, usually
// about one document, with the users one may write to listed on the left.
// Or hands the message to the workstation's mail program as a "mailto:" link.
class TDokumentyWysylanieMailaForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TDokumentyWysylanieMailaForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TDokumentyWysylanieMailaForm() override;

    // Lists the users, takes `start` over and shows the window modally; the
    // id of the mail queued, 0 when none was.
    static int write(fw::FrameworkContext &ctx, QWidget *owner, const MailStart &start);
    // Sets the window up as every opener does (before it is shown).
    void start(const MailStart &start);

    void AddUserClick();
    void AddDocumentContractorsClick();
    // "Wybierz odbiorcę z listy kontrahentów": contractors with an address,
    // picked from their register.
    void PickContractorsClick();
    void AddTypedRecipientClick();
    void RemoveRecipientClick();
    void AttachDocumentFilesClick();
    void AttachDiskFileClick();
    void RemoveAttachmentClick();
    // "Otwórz załącznik w domyślnej aplikacji": a stored file is read into a
    // private copy that the attachment then refers to, so what the program
    // changes is what is sent; only document and image types are opened.
    void OpenAttachmentClick();
    void SendClick();
    void MailtoClick();

    // The recipients' texts and the attachments' references as listed.
    QStringList recipients() const;
    QStringList attachments() const;
    // Lists a disk file as an attachment; false (and told) when refused.
    bool attachDiskFile(const QString &path);

    int ADokumentID = 0;
    int AEtapID = 0;
    int AMailID = 0;
    QListWidget *ListaOdbiorcow;
    QListWidget *AttachmentsList;
    QLineEdit *AdditionalRecipient;
    QLineEdit *MessageSubject;
    QPlainTextEdit *MessageBody;
    QPushButton *AddUserButton;
    QPushButton *AddContractorsButton;
    QPushButton *PickContractorsButton;
    QPushButton *AddRecipientButton;
    QPushButton *RemoveRecipientButton;
    QPushButton *AttachFilesButton;
    QPushButton *AttachDiskButton;
    QPushButton *RemoveAttachmentButton;
    QPushButton *OpenAttachmentButton;
    QToolButton *PriorityButton;
    // "Dołącz metryczkę dokumentu": the document's summary goes with the mail.
    QToolButton *SummaryButton;
    // The summary of document `documentId` as a PDF in the attachment folder;
    // empty when it could not be made. DocumentSummaryPdf unless replaced.
    std::function<QString(int documentId)> MakeSummaryPdf;
    QPushButton *SendButton;
    QPushButton *MailtoButton;

    // Hands a link to the workstation (the mail program, or the folder of
    // the copied attachments); tests put their own.
    std::function<bool(const QUrl &url)> openUrl;
    // The disk file the user picks; empty when none.
    std::function<QString()> chooseFile;
    // The contractors picked from their register; none when cancelled.
    std::function<QList<int>()> pickContractors;
    // The desktop's opener of attachments, replaceable in tests (not owned).
    void setEditorLauncher(EditorLauncher *launcher) { m_launcher = launcher; }

protected:
    int RefreshTC(const QString &name) override;
    QString GetSearchCondition() override;

private:
    void declareQuery();
    QWidget *buildComposePanel();
    void addRecipient(const QString &text);
    void addAttachment(const QString &caption, const QString &reference);
    void loadQueuedMail();
    void updateLists();
    // Copies the attachments into the attachment folder for the mail
    // program; false when there are none.
    QString summaryPdf() const;
    bool copyAttachmentsForMailProgram();

    void addContractors(const QString &sql, const QVariantList &values);
    void openListedFile(const QString &path);
    EditorLauncher &launcher();

    QList<int> m_levels; // the level of each tab after the first
    EditorLauncher *m_launcher = nullptr;
    std::unique_ptr<EditorLauncher> m_desktop;
};

} // namespace arvena::documents
