#include "platform/system/dialogservice.h"

#include <cstdio>

namespace arvena {

namespace {
DialogService *g_installed = nullptr;

DialogService::Button firstButton(int buttons)
{
    for (int b = DialogService::Ok; b <= DialogService::Ignore; b <<= 1)
        if (buttons & b)
            return DialogService::Button(b);
    return DialogService::Ok;
}
} // namespace

DialogService &DialogService::instance()
{
    static NonInteractiveDialogService fallback;
    return g_installed ? *g_installed : fallback;
}

void DialogService::install(DialogService *service)
{
    g_installed = service;
}

DialogService::Button NonInteractiveDialogService::messageBox(const QString &text, const QString &caption,
                                                              Icon, int buttons)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return firstButton(buttons);
}

} // namespace arvena
