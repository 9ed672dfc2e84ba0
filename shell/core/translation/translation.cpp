/*
 * Translates the program's texts and windows from one language table held in memory.
 * LoadLanguageFile fills it; the Translate functions look a text up in the "dialogs" section under
 * a key without Polish letters, and TranslateForm goes through a window's own section and writes
 * each entry to the component it names. While no table is loaded, texts and windows stay as they
 * are. With a table, a missing translation shows up between guillemets, except in TranslateKnown,
 * which gives the text back.
 */
#include "shell/core/translation/translation.h"

#include "platform/system/dialogservice.h"
#include "platform/system/exception.h"
#include "shell/core/translation/formattext.h"
#include "storage/ini/meminifile.h"
#include "storage/ini/textfile.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QRegularExpression>

#include <memory>

namespace arvena {

namespace {

// The one language table of the process: loaded at start-up, read afterwards.
std::unique_ptr<TMemIniFile> g_table;

const QString dialogsSection = QStringLiteral("dialogs");

std::function<void(QObject *, const QString &)> g_formObserver;

// The file holds a line break as a backslash and the letter n, two characters that become one CR
// LF pair here.
QString breakLines(QString text)
{
    return text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
}

QString guillemets(const QString &text)
{
    return QStringLiteral("\u00AB") + text + QStringLiteral("\u00BB");
}

// Writes a property that the object has, never adds a dynamic one.
bool writeProperty(QObject *target, const char *name, const QVariant &value)
{
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(name);
    // A declared property that is read-only ends in false; the dynamic ones are not tried after
    // it.
    if (index >= 0) {
        const QMetaProperty property = meta->property(index);
        return property.isWritable() && property.write(target, value);
    }
    // setProperty returns false for a dynamic property even when the value was set, so the result
    // is replaced with true.
    if (target->dynamicPropertyNames().contains(name))
        return target->setProperty(name, value), true;
    return false;
}

bool hasProperty(const QObject *target, const char *name)
{
    return target->metaObject()->indexOfProperty(name) >= 0 || target->dynamicPropertyNames().contains(name);
}

// indexOfMethod compares text, so this must stay in Qt's normalised form, without spaces or const
// references.
const char *const itemMethod = "translateItem(QString,int,QString)";

bool hasItemMethod(const QObject *target)
{
    return target->metaObject()->indexOfMethod(itemMethod) >= 0;
}

void translateItem(QObject *target, const QString &kind, int index, const QString &text)
{
    bool done = false;
    // The direct call finishes before the next entry is handled. The return argument requires a
    // target method that returns bool, but its answer is not used.
    QMetaObject::invokeMethod(target, "translateItem", Qt::DirectConnection, Q_RETURN_ARG(bool, done),
                              Q_ARG(QString, kind), Q_ARG(int, index), Q_ARG(QString, text));
}

void setCaption(QObject *target, bool isWindow, const QString &text)
{
    if (isWindow && writeProperty(target, "windowTitle", text))
        return;
    // windowTitle comes last because every QWidget has it: tried earlier, it would take the
    // caption meant for a button's text or a group box's title.
    for (const char *name : {"text", "title", "windowTitle"})
        if (writeProperty(target, name, text))
            return;
}

// One entry of a window section, applied to its target.
struct FormEntry {
    QString kind; // t
    QString path; // o
    QString text; // d, decoded
};

void applyEntry(QObject *target, bool isWindow, const FormEntry &entry)
{
    const QString &kind = entry.kind;
    // The depth is counted from the path: no "vacollection" gives -1, one gives 0, two give 1. The
    // target's translateItem receives this number.
    const int index = int(entry.path.count(QLatin1String("vacollection"), Qt::CaseInsensitive)) - 1;
    const bool itemTarget = hasItemMethod(target);
    if (kind == QLatin1String("caption")) {
        if (itemTarget)
            translateItem(target, kind, index, entry.text);
        else
            setCaption(target, isWindow, entry.text);
    } else if (kind == QLatin1String("hint")) {
        writeProperty(target, "toolTip", entry.text);
    } else if (kind == QLatin1String("displaylabel")) {
        writeProperty(target, "displayLabel", entry.text);
    } else if (kind == QLatin1String("tabs.strings") || kind == QLatin1String("properties.tabs.strings")) {
        if (itemTarget) {
            // The text is one string with marked breaks, so it is broken up first: "A\nB" calls
            // translateItem with 0 for A and 1 for B. Targets without that method are left alone.
            const QStringList tabs = ini::splitLines(breakLines(entry.text));
            for (int i = 0; i < tabs.size(); ++i)
                translateItem(target, kind, i, tabs.at(i));
        }
    } else if (kind == QLatin1String("header.text")) {
        writeProperty(target, "screenTipHeader", breakLines(entry.text));
    } else if (kind == QLatin1String("description.text")) {
        writeProperty(target, "screenTipDescription", breakLines(entry.text));
    } else if (kind == QLatin1String("text")) {
        // The readOnly property tells editors from the rest, so a plain label does not have its
        // text replaced by an entry of this kind.
        if (itemTarget)
            translateItem(target, kind, index, entry.text);
        else if (hasProperty(target, "readOnly"))
            writeProperty(target, "text", entry.text);
    }
}

QString sectionOfWindow(const QObject *window)
{
    // "KontrahenciForm" and "KontrahenciForm_2" both give "Kontrahenci", so numbered copies of a
    // window share one section. A name without "Form" gives an empty text.
    static const QRegularExpression formName(QStringLiteral("^(.+)Form(_[0-9]+)?$"));
    const QRegularExpressionMatch match = formName.match(window->objectName());
    return match.hasMatch() ? match.captured(1) : QString();
}

// Components of the window by folded name; the first of equal names wins.
QHash<QString, QObject *> componentsOf(QObject *window)
{
    QHash<QString, QObject *> components;
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *child : children) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !components.contains(name.toCaseFolded()))
            components.insert(name.toCaseFolded(), child);
    }
    return components;
}

QObject *findTarget(QObject *window, const QHash<QString, QObject *> &components, const QString &path)
{
    // The path may be just the beginning of the window's name: "Kontrahenci" addresses
    // "KontrahenciForm". This test comes before the components, so the window wins over a
    // component of that name. An empty path finds nothing, since unnamed components are not in the
    // table.
    if (!path.isEmpty() && window->objectName().toLower().startsWith(path.toLower()))
        return window;
    // Only the part before the first dot names the component: "Grid1.Columns" leads to Grid1.
    const QString name = path.section(u'.', 0, 0);
    return components.value(name.toCaseFolded(), nullptr);
}

} // namespace

void LoadLanguageFile(const QString &fileName)
{
    // Replaced before the file is read, so after a failure the table is empty but present, and
    // lookups then give marked keys instead of the original texts. The error message is plain
    // English because there is no translation to use.
    g_table = std::make_unique<TMemIniFile>();
    try {
        g_table->SetStrings(ini::splitLines(ini::decodeText(ini::readFileBytes(fileName)).text));
    } catch (const Exception &e) {
        DialogService::instance().messageBox(QStringLiteral("Language file error: ") + e.message(),
                                             QStringLiteral("Language"), DialogService::Error, DialogService::Ok);
    }
}

void FreeLanguageFile()
{
    g_table.reset();
}

const TMemIniFile *LanguageTable()
{
    // Null without a table. The pointer is valid only until the next LoadLanguageFile or
    // FreeLanguageFile.
    return g_table.get();
}

QString Translate(const QString &text)
{
    if (!g_table)
        return text;
    // The key must be built exactly as in the file: "Błąd #1" is looked up as "Blad %231". An
    // empty value counts as missing.
    const QString key = EscapeLangKey(RemovePolishLetters(text));
    const QString value = g_table->ReadString(dialogsSection, key, QString());
    return value.isEmpty() ? guillemets(key) : UnescapeLangKey(value);
}

QString TranslateKnown(const QString &text)
{
    if (!g_table || text.isEmpty())
        return text;
    const QString value = g_table->ReadString(dialogsSection, EscapeLangKey(RemovePolishLetters(text)), QString());
    return value.isEmpty() ? text : breakLines(UnescapeLangKey(value));
}

QString TranslateText(const QString &text)
{
    return breakLines(Translate(text));
}

QString TranslateFormat(const QString &format, const QVariantList &args)
{
    // The pattern is translated before the arguments go in, so the key holds the placeholders. A
    // translation must keep placeholders that fit the arguments, or FormatText throws.
    return FormatText(TranslateText(format), args);
}

QString TranslatePChar(const QString &text)
{
    return TranslateText(text);
}

QString TranslateFormatPChar(const QString &format, const QVariantList &args)
{
    return TranslateFormat(format, args);
}

void SetFormTranslationObserver(std::function<void(QObject *, const QString &)> observer)
{
    g_formObserver = std::move(observer);
}

void TranslateForm(QObject *window, const QString &section)
{
    if (!window)
        return;
    const QString name = (section.isEmpty() ? sectionOfWindow(window) : section).toLower();
    // Called before the table is checked, so the observer hears of windows even when no language
    // is loaded.
    if (g_formObserver)
        g_formObserver(window, name);
    if (!g_table)
        return;
    const QStringList keys = g_table->ReadSection(name);
    if (keys.isEmpty())
        return;
    const QHash<QString, QObject *> components = componentsOf(window);
    for (const QString &key : keys) {
        // Each key of the window's section names a further section: "kontrahenci" with key "12"
        // leads to "kontrahenci_12", which holds the kind, path and text.
        const QString entrySection = name + u'_' + key;
        FormEntry entry{g_table->ReadString(entrySection, QStringLiteral("t"), QString()),
                        g_table->ReadString(entrySection, QStringLiteral("o"), QString()),
                        g_table->ReadString(entrySection, QStringLiteral("d"), QString())};
        // Without a translation in d, the text in l is shown between guillemets.
        entry.text = entry.text.isEmpty()
                         ? guillemets(g_table->ReadString(entrySection, QStringLiteral("l"), QString()))
                         : UnescapeLangKey(entry.text);
        if (entry.path == dialogsSection || entry.kind.isEmpty())
            continue;
        if (QObject *target = findTarget(window, components, entry.path))
            applyEntry(target, target == window, entry);
    }
}

QString RemovePolishLetters(const QString &text)
{
    // The two strings are matched by position and must stay equally long: "Żółć" becomes "Zolc",
    // with the case kept.
    static const QString from = QStringLiteral("ĄąĆćĘęŁłŃńÓóŚśŹźŻż");
    static const QString to = QStringLiteral("AaCcEeLlNnOoSsZzZz");
    QString result = text;
    for (QChar &c : result) {
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to.at(i);
    }
    return result;
}

QString EscapeLangKey(const QString &text)
{
    QString result = text;
    // Real '#' characters are escaped before the outer spaces become '#', otherwise the new marks
    // would be escaped too. "  Nr #1 " gives "##Nr %231#"; inner spaces stay.
    result.replace(u'#', QLatin1String("%23"));
    for (qsizetype i = 0; i < result.size() && result.at(i) == u' '; ++i)
        result[i] = u'#';
    for (qsizetype i = result.size() - 1; i >= 0 && result.at(i) == u' '; --i)
        result[i] = u'#';
    return result;
}

QString UnescapeLangKey(const QString &text)
{
    QString result = text;
    // The reverse order of EscapeLangKey: spaces first, then "%23", or a restored '#' would turn
    // into a space. "#A%231" gives " A#1".
    result.replace(u'#', u' ');
    return result.replace(QLatin1String("%23"), QLatin1String("#"));
}

} // namespace arvena
