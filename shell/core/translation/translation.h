#pragma once
#include <QString>
#include <QVariantList>

#include <functional>

class QObject;

namespace arvena {

class TMemIniFile;

// Interface texts are written in Polish in the program; a language file
// <lang>.lni supplies translations when another language is chosen. Without
// a loaded file every routine returns its input (apart from the "\n" rule of
// TranslateText). A text without a translation comes back as «key form» so a
// translator sees the exact key to add.

// Frees any current table, creates an empty one and fills it from the file.
// A file that cannot be read is reported by a message box; the empty table
// stays loaded.
void LoadLanguageFile(const QString &fileName);
void FreeLanguageFile();
// The loaded table, or nullptr.
const TMemIniFile *LanguageTable();

QString Translate(const QString &text);
// The translation of a text that the table knows, the text unchanged
// otherwise (no «key»): safe on a text that was translated already. The
// message boxes pass what they show through it.
QString TranslateKnown(const QString &text);
// Translate, then every backslash-"n" pair becomes CR LF.
QString TranslateText(const QString &text);
// TranslateText of the format, then formatted (FormatText); a format error
// reaches the caller.
QString TranslateFormat(const QString &format, const QVariantList &args);
// The copies for calls that take character data (message boxes): returned by
// value, so the caller owns them; utf16() is null-terminated.
QString TranslatePChar(const QString &text);
QString TranslateFormatPChar(const QString &format, const QVariantList &args);

// Applies the window sections of the table to a window and its descendants
// (found by objectName, without regard to letter case). An empty section name
// selects the section of the window's own name: "XForm" or "XForm_<n>" gives "x".
//
// Texts go to the Qt properties of the target: "caption" to windowTitle for
// the window itself, else to text, title or windowTitle; "hint" to toolTip;
// "displaylabel" to displayLabel; "text" to the text of editors (objects
// with a readOnly property); "header.text" and "description.text" to
// screenTipHeader and screenTipDescription. Properties are only written, never
// added. A target with items (status-bar panels, radio items, ribbon groups,
// tabs) has the invokable `bool translateItem(QString kind, int index, QString
// text)`, which then takes its "caption" and "text" entries: index is the
// number of "vacollection" parts of the path less one (-1 without), and for
// tab lists each line's number. The target decides what an index means and
// ignores one it does not have.
void TranslateForm(QObject *window, const QString &section);
// Called by TranslateForm with each window and the (lower-case) section it
// reads, table or not: the language-file tools learn from it which sections a
// window reads. One observer; an empty function removes it.
void SetFormTranslationObserver(std::function<void(QObject *window, const QString &section)> observer);

QString RemovePolishLetters(const QString &text);
QString EscapeLangKey(const QString &text);
QString UnescapeLangKey(const QString &text);

} // namespace arvena
