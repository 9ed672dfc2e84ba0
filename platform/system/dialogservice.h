#pragma once
#include <QString>

namespace arvena {

// Every modal interaction of the programs goes through this service, so that
// tests can answer it and nothing blocks in a real modal loop.
class DialogService {
public:
    enum Icon { NoIcon, Information, Warning, Error, Question };
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, Retry = 0x10, Abort = 0x20, Ignore = 0x40 };

    virtual ~DialogService() = default;

    // Shows a message box with the given buttons (an or of Button) and returns
    // the button chosen.
    virtual Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) = 0;

    // The service in force; a non-interactive default when none was installed.
    static DialogService &instance();
    // Installs a service (not owned); nullptr restores the default.
    static void install(DialogService *service);
};

// Answers every box with its first button and writes the text to stderr;
// used where no window system or answerer is installed.
class NonInteractiveDialogService : public DialogService {
public:
    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override;
};

} // namespace arvena
