/*
 * Gives the document window its ways into the document register: the listing configuration, the
 * check of the module right, a picker made for one call, and the current row of a register already
 * open. Functions that return an id use 0 for "nothing chosen", with or without a message before
 * it.
 */
#include "documents/windows/documentpicker.h"

#include "documents/windows/dokumentyform.h"
#include "documents/windows/dokumentynowyform.h"
#include "framework/windows/registerruns.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

namespace arvena::documents {

namespace {
const QString kModule = QStringLiteral("moduly_dokumenty");
} // namespace

fw::ListingConfig documentListing()
{
    fw::ListingConfig config = fw::listingOf(QStringLiteral("dokumenty"), kModule, TranslateText(QStringLiteral("Dokumenty")));
    // Captures nothing and takes the context from the listing that asks, so the configuration does
    // not depend on the window that requested it.
    config.FormClass = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TDokumentyNowyForm(owner->frameworkContext(), owner);
    };
    return config;
}

bool moduleGranted(TDokumentyNowyForm &window)
{
    if (window.frameworkContext().session.CheckPriv(kModule))
        return true;
    DialogService::instance().messageBox(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")),
                                         window.windowTitle(), DialogService::Warning, DialogService::Ok);
    return false;
}

int pickDocument(TDokumentyNowyForm &window, const QString &condition)
{
    TDokumentyForm picker(window.frameworkContext(), &window);
    // The condition has to be in place before pickIds receives the picker.
    picker.GlobalSearchCondition = condition;
    const QList<int> picked = fw::pickIds(picker, documentListing(), false);
    return picked.isEmpty() ? 0 : picked.first();
}

int focusedDocumentOfOpenRegister(TDokumentyNowyForm &window)
{
    // FindDocumentRegister may be unset or may find nothing; both lead to the message below.
    fw::TFormListingForm *documents = window.FindDocumentRegister ? window.FindDocumentRegister() : nullptr;
    if (!documents) {
        DialogService::instance().messageBox(TranslateText(QStringLiteral("Moduł dokumentów nie jest otwarty.")),
                                             window.windowTitle(), DialogService::Information, DialogService::Ok);
        return 0;
    }
    return documents->IsRecord() ? documents->GetSelectedID() : 0;
}

bool confirmedByUser(const QString &question)
{
    // An answer other than Yes counts as a refusal.
    return DialogService::instance().question(TranslateText(question), TranslateText(QStringLiteral("Potwierdź")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
           == DialogService::Yes;
}

} // namespace arvena::documents
