/*
 * Hands callers one process-wide service: the installed object, or a static fallback that writes
 * to stderr and opens no window. The base methods refuse modal runs, links and files with 0 or
 * false, so a desktop service overrides them.
 */
#include "platform/system/dialogservice.h"

#include <QUrl>

#include <cstdio>

namespace arvena {

namespace {
DialogService *g_installed = nullptr;
} // namespace

DialogService::Button DialogService::firstButton(int buttons)
{
    // The lowest set bit wins: Yes|No (0xC) skips 0x1 and 0x2 and gives Yes.
    for (int b = Ok; b <= Ignore; b <<= 1)
        if (buttons & b)
            return Button(b);
    return Ok;
}

DialogService &DialogService::instance()
{
    static NonInteractiveDialogService fallback;
    return g_installed ? *g_installed : fallback;
}

void DialogService::install(DialogService *service)
{
    g_installed = service;
}

DialogService::Button DialogService::question(const QString &text, const QString &caption, int buttons, Button)
{
    // The default button is ignored here.
    return messageBox(text, caption, Question, buttons);
}

int DialogService::execModal(QObject *, const std::function<int()> &)
{
    return 0;
}

bool DialogService::openUrl(const QUrl &)
{
    return false;
}

bool DialogService::openFile(const QString &)
{
    return false;
}

bool isSafeHyperlink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    // A mailto link has no host; its address is the path, so "mailto:?subject=x" is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

DialogService::Button NonInteractiveDialogService::messageBox(const QString &text, const QString &caption, Icon,
                                                              int buttons)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return firstButton(buttons);
}

} // namespace arvena
