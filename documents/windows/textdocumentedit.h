#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace arvena::fw {
struct FrameworkContext;
}

namespace arvena::documents {

class TemplateMarkerSource;

// Edits `content`, a text document named `fileName`, in the client's editor,
// modal over `owner`: with the markers of `markers` on offer (null: a plain
// editor) and, with `insertTab`, on its tab "Wstawianie". The editor works
// on a copy in a private temporary folder, removed afterwards. The bytes the
// copy holds when the editor is closed; nullopt when the editor could not
// open it (the error dialog told why) or the copy could not be read back
// (after a warning).
std::optional<QByteArray> editTextDocument(fw::FrameworkContext &ctx, QWidget *owner, const QByteArray &content,
                                           const QString &fileName, TemplateMarkerSource *markers, bool insertTab);

} // namespace arvena::documents
