#pragma once
// Finding and replacing text in a document the editor holds. What the
// document carries unmodelled (the objects holding a .docx's XML: fields,
// bookmarks, tracked changes, pictures) is never part of a match, so a
// replacement cannot cut into it or take it away.
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

namespace arvena::office {

struct TextSearch {
    QString text;
    // Only FindCaseSensitively and FindWholeWords; the search runs forward.
    QTextDocument::FindFlags flags;
};

// The first match after `from` (after its selection, when it has one),
// going round to the start of the document once; a null cursor when the
// document holds none.
QTextCursor findText(QTextDocument *document, const TextSearch &search, const QTextCursor &from);
// Whether `selection` selects exactly a match of `search`.
bool isMatch(const QTextCursor &selection, const TextSearch &search);
// Puts `with` in place of the match `match` selects, in the format of the
// match's first character; `match` ends up after the new text.
void replaceMatch(QTextCursor &match, const QString &with);
// Replaces every match, as one step of undo; how many were replaced.
int replaceAll(QTextDocument *document, const TextSearch &search, const QString &with);

} // namespace arvena::office
