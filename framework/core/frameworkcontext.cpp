/*
 * Forwards user queries to the session and errors to the application dialog.
 */
#include "framework/core/frameworkcontext.h"

#include "shell/core/services/usersession.h"

namespace arvena::fw {

int FrameworkContext::userId() const
{
    return session.userID();
}

bool FrameworkContext::isAdmin() const
{
    return session.IsAdmin();
}

void FrameworkContext::showError(const std::exception &e) const
{
    // A bare throw needs an exception in flight, so call this from a catch block.
    if (!appException)
        throw;
    appException(e);
}

} // namespace arvena::fw
