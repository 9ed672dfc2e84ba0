#pragma once
#include "platform/system/dialogservice.h"

#include <functional>

class QMessageBox;

namespace arvena {

// A window manager elides a caption wider than its window: a box with a
// short text and a long caption is widened to show the caption whole.
void fitCaption(QMessageBox &box);

// The dialog service of the programs with a window system: Qt message boxes,
// real modal loops and the desktop's URL handler.
class WidgetDialogService : public DialogService {
public:
    // Passes the text and caption of every box through `translate` (the
    // program installs the language table's look-up), so a Polish text that
    // reaches a box untranslated is still shown in the chosen language.
    using TextTranslator = std::function<QString(const QString &)>;
    explicit WidgetDialogService(TextTranslator translate = {}) : m_translate(std::move(translate)) {}

    Button messageBox(const QString &text, const QString &caption, Icon icon, int buttons) override;
    Button question(const QString &text, const QString &caption, int buttons, Button defaultButton) override;
    int execModal(QObject *window, const std::function<int()> &run) override;
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;

private:
    QString translated(const QString &text) const { return m_translate ? m_translate(text) : text; }
    TextTranslator m_translate;
};

} // namespace arvena
