/*
 * Collects the texts that translated windows show and sorts them by the way a language file can
 * reach them. While a WindowTextCollector lives, an observer notes each window passed to
 * TranslateForm() and the sections it read. collect() then reads each noted window that still
 * exists once, by a depth-first Walk over its children that skips other noted windows. The helpers
 * at the end decide which texts count, and bring addresses and values into the form used to
 * compare with, or write, a language table.
 */
#include "tests/shell/translation/windowtexts.h"

#include "platform/widgets/ribbon.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

namespace arvena::test {

namespace {

// Removes an & that is not followed by another one, so "&Zapisz" becomes "Zapisz" and "R&&D"
// becomes "R&D", as it appears on screen.
QString plain(QString text)
{
    // The accelerator marks are not part of what a translator writes.
    return text.replace(QRegularExpression(QStringLiteral("&(?!&)")), QString());
}

// One pass over the tree of one window. It holds references to the caller's set and record, so
// both must outlive it. `names` gathers the case-folded names met so far, which makes the result
// depend on the visiting order.
struct Walk {
    QObject *window;
    const QSet<QObject *> &nested;
    WindowRecord &record;
    QSet<QString> names;

    void add(const QString &object, const QString &kind, const QString &text)
    {
        if (isInterfaceText(text))
            record.texts.append({object, kind, text});
    }
    void dialogText(const QString &text)
    {
        if (isInterfaceText(text))
            record.dialogTexts << text;
    }
    void unreachable(const QObject *o, const QString &text)
    {
        if (isInterfaceText(text))
            record.unreachable << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(o->metaObject()->className()),
                                                                   text);
    }

    // The object's own texts; `name` is how an entry reaches it (empty: none can).
    void texts(QObject *o, const QString &name)
    {
        const auto caption = [&](const QString &text) { name.isEmpty() ? unreachable(o, text) : add(name, "caption", text); };
        // QAction returns its text as the tool tip when none was set, so a tip that equals the
        // shown text apart from the & marks is not recorded a second time.
        const auto hint = [&](const QString &text, const QString &shown) {
            if (text != shown && plain(text) != plain(shown))
                name.isEmpty() ? unreachable(o, text) : add(name, "hint", text);
        };
        // The cast is unchecked: a window handed to collect() must be a QWidget.
        if (o == window) {
            caption(static_cast<QWidget *>(o)->windowTitle());
            return;
        }
        // The branches run from special to general and return at the first match, so a new type
        // has to stand before any of its base classes. A page of a QTabWidget sits in an inner
        // stack, which is why the ribbon is two parents up.
        if (auto *tab = qobject_cast<TRibbonTab *>(o)) {
            auto *ribbon = qobject_cast<QTabWidget *>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr);
            if (ribbon && ribbon->indexOf(tab) >= 0)
                caption(ribbon->tabText(ribbon->indexOf(tab)));
            return;
        }
        if (auto *group = qobject_cast<TRibbonGroup *>(o)) {
            caption(group->title());
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(o)) {
            caption(plain(button->text()));
            hint(button->toolTip(), button->text());
            return;
        }
        if (auto *action = qobject_cast<QAction *>(o)) {
            const QObject *menu = action->parent();
            // Only an action without a usable name goes to the dialog texts; with a name it is
            // recorded as an ordinary caption and hint.
            if (name.isEmpty() && (action->property("groupIndex").isValid()
                                   || (menu && menu->objectName() == QLatin1String("FiltrZewnPopup")))) {
                dialogText(plain(action->text()));
            } else if (!action->isSeparator()) {
                caption(plain(action->text()));
                hint(action->toolTip(), action->text());
            }
            return;
        }
        if (auto *label = qobject_cast<QLabel *>(o)) {
            if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()))
                caption(label->text());
            hint(label->toolTip(), QString());
            return;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(o)) {
            // Set by code (no entry reaches it); a date editor's shows the date format.
            static const QRegularExpression dateFormat(QStringLiteral("^[dmyhs.:/ -]+$"),
                                                       QRegularExpression::CaseInsensitiveOption);
            if (!dateFormat.match(edit->placeholderText()).hasMatch())
                dialogText(edit->placeholderText());
            hint(edit->toolTip(), QString());
            return;
        }
        if (auto *box = qobject_cast<QGroupBox *>(o)) {
            caption(box->title());
            return;
        }
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            caption(plain(menu->title()));
            return;
        }
        // There is no return in this branch, so the tool tip of the view is still read below.
        // Column captions have no address even if the view has a name: those of a register pass
        // through the dialog texts, the others count as unreachable.
        if (auto *view = qobject_cast<QAbstractItemView *>(o); view && view->model()) {
            const auto *table = qobject_cast<QHeaderView *>(view->findChild<QHeaderView *>());
            const bool register_ = view->inherits("arvena::fw::RegisterView");
            for (int c = 0; table && !table->isHidden() && c < view->model()->columnCount(); ++c) {
                const QString header = view->model()->headerData(c, Qt::Horizontal).toString();
                if (table->isSectionHidden(c))
                    continue;
                register_ ? dialogText(header) : unreachable(view, header);
            }
        }
        if (auto *w = qobject_cast<QWidget *>(o))
            hint(w->toolTip(), QString());
    }

    void tabs(QTabWidget *tabs, const QString &name)
    {
        if (qobject_cast<TRibbon *>(tabs))
            return; // its tabs are TRibbonTab captions
        // Pages can be addressed singly if each has a name that no earlier control took. This must
        // run before the walk enters the pages, because by then their own names would be in
        // `names` and the test would fail.
        bool named = true;
        for (int i = 0; i < tabs->count(); ++i)
            named = named && !tabs->widget(i)->objectName().isEmpty()
                    && !names.contains(tabs->widget(i)->objectName().toCaseFolded());
        if (named) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->widget(i)->objectName(), "caption", tabs->tabText(i));
            return;
        }
        // Otherwise the tabs form one list entry, which needs a named widget that has
        // translateItem(). One interface text is enough to record the whole list, since a tab is
        // found by its place: "SQL" before "Pliki" has to stay in.
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        if (name.isEmpty() || tabs->metaObject()->indexOfMethod("translateItem(QString,int,QString)") < 0)
            unreachable(tabs, texts.join(u'|'));
        else if (std::any_of(texts.cbegin(), texts.cend(), isInterfaceText))
            record.texts.append({name, "tabs.strings", texts.join(QStringLiteral("\n"))});
    }

    // An item of a radio group is reached through the group's name and its place.
    QString itemPath(const QObject *o) const
    {
        const QObject *group = o->parent();
        if (!qobject_cast<const QRadioButton *>(o) || !group || !group->inherits("arvena::TRadioGroup")
            || group->objectName().isEmpty())
            return {};
        // The place is written as a repetition, so the third button (index 2) of a group gets the
        // group's name followed by .vacollection three times. addressKey() counts them again.
        const int index = int(group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly).indexOf(o));
        return group->objectName() + QStringLiteral(".vacollection").repeated(index + 1);
    }

    void run(QObject *o)
    {
        QString name = o->objectName();
        // The first control with a name keeps it. A later one whose name differs at most in letter
        // case gets an empty name, and its captions then count as unreachable. The window's own
        // name is not entered in `names`.
        if (o != window) {
            if (name.isEmpty())
                name = itemPath(o);
            else if (names.contains(name.toCaseFolded()))
                name.clear();
            else
                names.insert(name.toCaseFolded());
        }
        texts(o, name);
        if (auto *t = qobject_cast<QTabWidget *>(o))
            tabs(t, name);
        // A tab bar of its own (a register's tabs): a tab list entry reaches
        // it; tabs made at run time take their texts from code.
        if (auto *bar = qobject_cast<QTabBar *>(o); bar && !qobject_cast<QTabWidget *>(bar->parent())) {
            QStringList texts;
            for (int i = 0; i < bar->count(); ++i)
                if (!bar->tabData(i).isValid()) // a tab of a row (a document type) shows data
                    texts << bar->tabText(i);
            if (bar->count() == 1 && texts.size() == 1 && !name.isEmpty() && isInterfaceText(texts.first()))
                record.texts.append({name, "tabs.strings", texts.first()});
            else
                for (const QString &text : texts)
                    dialogText(text);
        }
        for (QObject *child : o->children())
            if (!nested.contains(child))
                run(child);
    }
};

} // namespace

WindowTextCollector::WindowTextCollector()
{
    // The observer captures `this`, so it must be removed before the collector goes away, which
    // the destructor does.
    SetFormTranslationObserver([this](QObject *window, const QString &section) {
        Seen *s = seen(window);
        if (!s) {
            m_seen.append({window, {}, false});
            s = &m_seen.last();
        }
        if (!section.isEmpty() && !s->sections.contains(section))
            s->sections << section;
    });
}

WindowTextCollector::~WindowTextCollector()
{
    SetFormTranslationObserver({});
}

WindowTextCollector::Seen *WindowTextCollector::seen(QObject *window)
{
    // A QPointer becomes null when its window is destroyed, so a new window at the same address is
    // not mistaken for the old one.
    for (Seen &s : m_seen)
        if (s.window == window)
            return &s;
    return nullptr;
}

QList<QObject *> WindowTextCollector::liveWindows() const
{
    QList<QObject *> out;
    for (const Seen &s : m_seen)
        if (s.window)
            out << s.window;
    return out;
}

void WindowTextCollector::collect()
{
    for (Seen &s : m_seen) {
        // A window is read once. Sections it translates with afterwards are added to its entry but
        // do not reach the record.
        if (s.read || !s.window)
            continue;
        s.read = true;
        m_records.append(read(s.window, s.sections));
    }
}

WindowRecord WindowTextCollector::read(QObject *window, const QStringList &sections) const
{
    QSet<QObject *> nested;
    // Only windows noted by now are left out. If a nested window translates itself after its
    // parent was read, its texts are already in the parent's record, so collect() should follow
    // the nested translations.
    for (const Seen &s : m_seen)
        if (s.window && s.window != window)
            nested.insert(s.window);
    WindowRecord record{QString::fromLatin1(window->metaObject()->className()), sections, {}, {}, {}};
    Walk{window, nested, record, {}}.run(window);
    return record;
}

// Numbers, single letters, the listed names and template markers give false. The comparisons
// respect letter case: "OK" is left out but "Ok" is not, and "OnCreate" counts as a name while
// "Online" is a text.
bool isInterfaceText(const QString &text)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    static const QStringList sameInBoth{QStringLiteral("OK"), QStringLiteral("PDF"), QStringLiteral("E-mail"),
                                        QStringLiteral("CSV"), QStringLiteral("ID"), QStringLiteral("SQL"),
                                        QStringLiteral("Login"), QStringLiteral("NIP"), QStringLiteral("REGON"),
                                        QStringLiteral("Arvena"), QStringLiteral("Vantorel Arvena")};
    // Template markers ("{company@name}") and script events ("OnCreate") are names.
    static const QRegularExpression name(QStringLiteral("^(\\{[\\w@]+\\}|On[A-Z]\\w+)$"));
    const QString t = text.trimmed();
    // One letter is a column's name (a sheet's "A"), not a word.
    return t.size() > 1 && t.contains(letter) && !sameInBoth.contains(t) && !name.match(t).hasMatch();
}

QString addressKey(const QString &object, const QString &kind)
{
    // Keeps the first part of the path, the item depth and the kind, so
    // "Grupa.vacollection.vacollection" with "caption" gives "grupa|2|caption".
    return object.section(u'.', 0, 0).toCaseFolded() + u'|'
           + QString::number(object.count(QLatin1String("vacollection"), Qt::CaseInsensitive)) + u'|' + kind;
}

QSet<QString> addressedTexts(const TMemIniFile &table, const QStringList &sections)
{
    QSet<QString> out;
    for (const QString &section : sections)
        for (const QString &key : table.ReadSection(section)) {
            // A key of the window's section names a further section, section_key, whose `o` and
            // `t` hold the address. If both are missing, the result is "|0|".
            const QString entry = section + u'_' + key;
            out.insert(addressKey(table.ReadString(entry, QStringLiteral("o"), QString()),
                                  table.ReadString(entry, QStringLiteral("t"), QString())));
        }
    return out;
}

QString escapeLniValue(const QString &text)
{
    QString out = text;
    // The # must be replaced before the blanks, or the # written for a blank would become %23 as
    // well: "Nr #1" gives "Nr#%231". Below, CR LF goes before a lone LF so that no CR is left
    // over.
    out.replace(u'#', QLatin1String("%23")).replace(u' ', u'#');
    return out.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(u'\n', QLatin1String("\\n"));
}

} // namespace arvena::test
