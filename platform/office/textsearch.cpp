/*
 * Searches forward with QTextDocument::find and edits through cursors. Both the finding and the
 * replacing rest on nextMatch, which passes over hits that hold an object character. findText adds
 * a wrap to the start, isMatch searches again from a selection's start and compares both ends, and
 * replaceAll hands the cursor that replaceMatch moved to the next search.
 */
#include "platform/office/textsearch.h"

namespace arvena::office {

namespace {

// The next match from `from` on, skipping those an object lies in; null at
// the end of the document.
QTextCursor nextMatch(QTextDocument *document, const TextSearch &search, QTextCursor from)
{
    if (search.text.isEmpty())
        return {};
    // Other flags are masked out: with FindBackward the loop would walk towards the start.
    const QTextDocument::FindFlags flags =
        search.flags & (QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    for (;;) {
        QTextCursor found = document->find(search.text, from, flags);
        if (found.isNull() || !found.selectedText().contains(QChar::ObjectReplacementCharacter))
            return found;
        from = found;
    }
}

QTextCursor at(QTextDocument *document, int position)
{
    QTextCursor cursor(document);
    cursor.setPosition(position);
    return cursor;
}

} // namespace

QTextCursor findText(QTextDocument *document, const TextSearch &search, const QTextCursor &from)
{
    if (QTextCursor found = nextMatch(document, search, from); !found.isNull())
        return found;
    return nextMatch(document, search, at(document, 0));
}

bool isMatch(const QTextCursor &selection, const TextSearch &search)
{
    if (!selection.hasSelection() || !selection.document())
        return false;
    QTextDocument *document = selection.document();
    const QTextCursor found = nextMatch(document, search, at(document, selection.selectionStart()));
    return !found.isNull() && found.selectionStart() == selection.selectionStart()
           && found.selectionEnd() == selection.selectionEnd();
}

void replaceMatch(QTextCursor &match, const QString &with)
{
    // charFormat() describes the character before the cursor, hence one past the start to read the
    // first character of the match.
    QTextCursor first = at(match.document(), match.selectionStart() + 1);
    QTextCharFormat format = first.charFormat();
    format.clearProperty(QTextFormat::ObjectType);
    match.insertText(with, format);
}

int replaceAll(QTextDocument *document, const TextSearch &search, const QString &with)
{
    int count = 0;
    QTextCursor edit(document);
    edit.beginEditBlock();
    // Each search resumes after the inserted text, so replacing "a" with "aa" ends instead of
    // matching its own output.
    for (QTextCursor found = nextMatch(document, search, at(document, 0)); !found.isNull();
         found = nextMatch(document, search, found)) {
        replaceMatch(found, with);
        ++count;
    }
    edit.endEditBlock();
    return count;
}

} // namespace arvena::office
