#pragma once
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace arvena {
class TMemIniFile;
}

namespace arvena::test {

// One interface text of a window as the language file addresses it: the
// object path (`o`), the property kind (`t`) and the text shown.
struct WindowText {
    QString object;
    QString kind;
    QString text;
    bool operator==(const WindowText &other) const = default;
};

// A window that translated itself, the sections it read (in order, lower
// case) and its texts at the time it was read.
struct WindowRecord {
    QString className;
    QStringList sections;
    QList<WindowText> texts;
    // Texts that pass through the [dialogs] section instead: register column
    // captions and filter menu items.
    QStringList dialogTexts;
    // Texts no entry can reach: controls without a name of their own or with
    // a name an earlier control has.
    QStringList unreachable;
};

// Watches TranslateForm while it lives and reads the texts of every window
// that translated itself, without going into the windows nested in it that
// translate themselves.
class WindowTextCollector {
public:
    WindowTextCollector();
    ~WindowTextCollector();
    WindowTextCollector(const WindowTextCollector &) = delete;
    WindowTextCollector &operator=(const WindowTextCollector &) = delete;

    // Reads the windows seen since the last call that still exist.
    void collect();
    // Windows read so far, by their first section name (the own section).
    const QList<WindowRecord> &records() const { return m_records; }
    // The windows seen that still exist (list windows, say).
    QList<QObject *> liveWindows() const;

private:
    struct Seen {
        QPointer<QObject> window;
        QStringList sections;
        bool read = false;
    };
    Seen *seen(QObject *window);
    WindowRecord read(QObject *window, const QStringList &sections) const;

    QList<Seen> m_seen;
    QList<WindowRecord> m_records;
};

// True when a text is worth translating: it has a letter and is not a name
// used alike in both languages.
bool isInterfaceText(const QString &text);

// The (object, kind) pairs that the table's window sections `sections` address.
QSet<QString> addressedTexts(const TMemIniFile &table, const QStringList &sections);
QString addressKey(const QString &object, const QString &kind);

// The .lni form of a value: "#" for a blank, "%23" for "#", "\n" for a break.
QString escapeLniValue(const QString &text);

} // namespace arvena::test
