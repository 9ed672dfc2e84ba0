/*
 * Lets the user edit a document held in memory by passing it through a file on disk. The bytes are
 * written to a temporary folder, the editor window works on that file modally, and the file is
 * then read back as the result. Failures before the editor opens go to the context's error dialog,
 * a failed read afterwards gives a warning, and both return nullopt.
 */
#include "documents/windows/textdocumentedit.h"

#include "documents/windows/edytor.h"
#include "framework/core/frameworkcontext.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace arvena::documents {

namespace {
void warn(QWidget *owner, const QString &text)
{
    DialogService::instance().messageBox(TranslateText(text), owner->window()->windowTitle(), DialogService::Warning,
                                         DialogService::Ok);
}
} // namespace

std::optional<QByteArray> editTextDocument(fw::FrameworkContext &ctx, QWidget *owner, const QByteArray &content,
                                           const QString &fileName, TemplateMarkerSource *markers, bool insertTab)
{
    const QTemporaryDir folder; // private to the user, removed with the copy
    // Only the last extension of the name is kept, so "umowa.v2.docx" is edited as "arvntmp.docx".
    const QString path = folder.filePath(QStringLiteral("arvntmp.") + QFileInfo(fileName).suffix());
    QFile copy(path);
    // A short write counts as a failure, and flush() brings out errors that buffering would
    // otherwise hide until the file is closed.
    if (!folder.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size()
        || !copy.flush()) {
        ctx.showError(AppError(copy.errorString(), TranslateText(QStringLiteral("Błąd podczas wczytywania pliku."))));
        return std::nullopt;
    }
    // Closed before the editor opens the same path; the object is opened again below for reading.
    copy.close();
    TEdytorMSWordForm editor(owner, [&ctx](const std::exception &e) { ctx.showError(e); });
    editor.ParentForm = markers;
    editor.showInsertTab(insertTab);
    try {
        editor.OpenFile(path, fileName);
    } catch (const std::exception &e) {
        ctx.showError(AppError(e, TranslateText(QStringLiteral("Błąd podczas wczytywania pliku."))));
        return std::nullopt;
    }
    // The dialog's result is not looked at: whatever the file holds on closing is returned, so a
    // caller that needs to know about changes has to compare the bytes.
    DialogService::instance().execModal(&editor, [&] { return editor.exec(); });
    if (!copy.open(QIODevice::ReadOnly)) {
        warn(owner, QStringLiteral("Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany przez inną "
                                   "aplikację."));
        return std::nullopt;
    }
    return copy.readAll();
}

} // namespace arvena::documents
