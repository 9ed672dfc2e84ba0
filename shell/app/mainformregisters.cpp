/*
 * Builds the framework context on the first call and returns the same object afterwards. The
 * open-record store is made before the context that refers to it, then come the callbacks and the
 * script host. The database connection and the transfer panel are renewed on each call, so ask
 * here again rather than keep either of them.
 */
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "framework/scripthost/scripthost.h"
#include "framework/windows/addfieldpickers.h"
#include "shell/app/filestransferpanel.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/translation/translation.h"

namespace arvena {

fw::FrameworkContext &TMainForm::frameworkContext()
{
    if (!m_frameworkContext) {
        m_openRecords = std::make_shared<fw::OpenRecords>();
        m_frameworkContext = std::make_shared<fw::FrameworkContext>(MainDB, m_session, *m_openRecords);
        m_frameworkContext->appException = [this](const std::exception &e) { AppException(e); };
        m_frameworkContext->translateForm = [](QWidget *w, const QString &section) { TranslateForm(w, section); };
        m_frameworkContext->mainWindow = this;
        // A pointer, so the letter and record number that serveStartRequest sets later are seen
        // through the context.
        m_frameworkContext->startRequest = &m_state.start;
        // Connected in the first-call block: repeated on each call, the connections would add up
        // and one request would run ForceLogout several times.
        connect(&m_frameworkContext->events, &fw::RecordEvents::signOutRequested, this, &TMainForm::ForceLogout);
        // A raw pointer, because a shared one held by the context's own callback would keep the
        // context alive for good.
        m_frameworkContext->pickAddField = [ctx = m_frameworkContext.get()](const fw::UserFieldDef &field,
                                                                            QWidget *owner) {
            return fw::PickAddFieldValue(*ctx, field, owner);
        };
        // Scripts read and write stored files with this workstation's keys;
        // an unreadable configuration is reported by the start-up, and then
        // the scripts' file functions give their failure values.
        if (m_state.scriptTimeLimitMs > 0)
            scripthost::scriptHostOf(*m_frameworkContext).setTimeLimit(m_state.scriptTimeLimitMs);
        try {
            scripthost::scriptHostOf(*m_frameworkContext).context().keyProfiles =
                std::make_shared<const KeyProfiles>(KeyProfiles::fromConfigFile(configFile()));
        } catch (const std::exception &) {
        }
    }
    m_frameworkContext->db = MainDB; // the connection of the signed-in session
    m_frameworkContext->fileTransfers = FilesTransferPanel;
    return *m_frameworkContext;
}

} // namespace arvena
