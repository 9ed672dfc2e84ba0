// Mail functions of scripts: mail queued as the system's, with the script's
// reference document and stored files or the client's temporary files attached.
#include "framework/core/frameworkcontext.h"
#include "framework/mail/mailqueue.h"
#include "framework/mail/scriptmail.h"
#include "framework/scripthost/functions.h"

#include "shell/core/services/storedfiles.h"
#include "storage/ini/meminifile.h"

namespace arvena::scripthost {

namespace {

using script::Value;

// The arguments from the subject on, which both functions share.
mail::ScriptMail scriptMail(HostCall &c, std::size_t subject)
{
    mail::ScriptMail m;
    m.subject = c.text(subject);
    m.message = c.text(subject + 1);
    m.ccEmails = c.text(subject + 2);
    m.replyEmail = c.text(subject + 3);
    m.fileIdentifiers = c.text(subject + 4);
    m.highPriority = c.boolean(subject + 5);
    m.referenceDocumentId = int(c.integer(subject + 6));
    return m;
}

// Runs `send` with a queue of the signed-in user. Without the workstation's
// key profiles stored files cannot be read, so naming one fails the mail.
template <class Send>
Value withQueue(HostCall &c, Send send)
{
    std::optional<StoredFiles> files = c.host.storedFiles();
    if (!files)
        files.emplace(c.host.db(), KeyProfiles(TMemIniFile()), c.host.fw.userId());
    mail::MailQueue queue(c.host.db(), *files, c.host.fw.userId());
    return Value(send(queue));
}

Value sendMailToUser(HostCall &c)
{
    return withQueue(c, [&c](mail::MailQueue &queue) {
        return mail::SendMailToUser(queue, c.host.db(), int(c.integer(0)), scriptMail(c, 1));
    });
}

Value sendMail(HostCall &c)
{
    return withQueue(
        c, [&c](mail::MailQueue &queue) { return mail::SendMail(queue, c.text(0), c.text(1), scriptMail(c, 2)); });
}

const HostFunction kFunctions[] = {
    {"function SendMailToUser(AUserId: Integer; ASubject, AMessage: String; ACCEmails: String = ''; AReplyEmail: "
     "String = ''; AFileIdentifiers: String = ''; AHighPriority: Boolean = False; AReferenceDocumentId: integer = "
     "0): Boolean",
     sendMailToUser},
    {"function SendMail(ARecipientName, AEmail, ASubject, AMessage: String; ACCEmails: String = ''; AReplyEmail: "
     "String = ''; AFileIdentifiers: String = ''; AHighPriority: Boolean = False; AReferenceDocumentId: integer = "
     "0): Boolean",
     sendMail},
};

} // namespace

bool registerMailFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions, Value(false));
}

} // namespace arvena::scripthost
