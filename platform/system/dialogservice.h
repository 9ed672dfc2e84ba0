#pragma once
#include <QString>

#include <functional>

class QObject;
class QUrl;

namespace arvena {

// Every modal interaction of the programs goes through this service, so that
// tests can answer it and nothing blocks in a real modal loop.
class DialogService {
public:
    enum Icon {
        NoIcon,
        Information,
        Warning,
        Error,
        Question
    };
    enum Button {
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Retry = 0x10,
        Abort = 0x20,
        Ignore = 0x40
    };

    virtual ~DialogService() = default;

    // Shows a message box with the given buttons (an or of Button) and returns
    // the button chosen.
    virtual Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) = 0;

    // A question box with a default button (the one Enter chooses); by
    // default the same as messageBox with the Question icon.
    virtual Button question(const QString &text, const QString &caption, int buttons, Button defaultButton);

    // Runs a modal window of our own: `run` is the window's real modal loop
    // and returns its result. Tests answer in its place; without a window
    // system the window is refused (result 0, rejected).
    virtual int execModal(QObject *window, const std::function<int()> &run);

    // Opens a hyperlink with the desktop's handler; only http, https and
    // mailto links are opened (see isSafeHyperlink). True when the desktop
    // took the link.
    virtual bool openUrl(const QUrl &url);

    // Opens a local file with the desktop's handler. The caller decides which
    // files may be opened (for example only files inside the program folder,
    // or a private copy: ShellOpenFile). True when the desktop took the file.
    virtual bool openFile(const QString &path);

    // The service in force; a non-interactive default when none was installed.
    static DialogService &instance();
    // The first of the offered buttons (an or of Button); Ok when none.
    static Button firstButton(int buttons);
    // Installs a service (not owned); nullptr restores the default.
    static void install(DialogService *service);
};

// Answers every box with its first button and writes the text to stderr;
// used where no window system or answerer is installed.
class NonInteractiveDialogService : public DialogService {
public:
    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override;
};

// The links the programs may hand to the desktop: http, https and mailto.
bool isSafeHyperlink(const QUrl &url);

} // namespace arvena
