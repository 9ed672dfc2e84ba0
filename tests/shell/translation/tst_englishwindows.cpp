// Every window the client's modules offer, opened in English, shows no text
// left in Polish. With ARVENA_LANG_MISSING naming a file, the entries missing
// from en.lni are also written there in the language file's form
// (scripts/lang-missing.sh).
#include "tests/shell/app/clientfixture.h"
#include "tests/shell/translation/nestedwindows.h"
#include "tests/shell/translation/windowtexts.h"

#include "framework/windows/formclassform.h"
#include "framework/windows/formlistingform.h"
#include "platform/widgets/baselayoutform.h"
#include "platform/widgets/ribbon.h"
#include "shell/core/translation/translation.h"
#include "tests/support/programfolder.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

using namespace arvena;
using namespace arvena::test;

namespace {

// Buttons that end the session or the program, or hand work to the desktop.
const QStringList kNotPressed{"LoginBtn",        "LogoutBtn",          "ZamknijBtn",         "WyczyscCacheBtn",
                              "PodrecznikBtn",   "WhatsNewBtn",        "RemoteSupportBtn",   "StronaWWWBtn",
                              "KontaktHandlowyBtn", "KontaktTechnicznyBtn", "AnulujZastepstwoBtn",
                              "DomyslneUstawieniaOkienBtn"};

// Controls that show data (the signed-in user, the server), not interface texts.
const QStringList kDataControls{"StatusPanel3", "StatusPanel4"};

QString languageFile()
{
    return programFolder() + QStringLiteral("en.lni");
}

// The client of an administrator with every right, signed in on a furnished
// office.
struct SignedIn {
    explicit SignedIn(const std::function<void(QObject *)> &look = {})
    {
        const int admin = f.addUser("admin", "Haslo#123", "yes");
        f.exec("update uprawnienia set dostepne = 'yes'");
        office = furnishOffice(f, admin);
        TMainForm &m = f.connected();
        f.answerSignIn("admin", "Haslo#123", 1, look);
        m.LoginUser(false);
    }
    TMainForm &main() { return *f.main; }
    ClientFixture f;
    Office office;
};

// Opens every window of the client: the main window, what each ribbon button
// opens (registers, dialogs), the record window of every register, and the
// windows opened from inside others.
QList<WindowRecord> openEveryWindow(bool english)
{
    if (english)
        LoadLanguageFile(languageFile());
    WindowTextCollector collector;
    TBaseLayoutForm::setFormTranslator([](QWidget *w, const QString &section) { TranslateForm(w, section); });
    SignedIn client([&collector](QObject *) { collector.collect(); });
    ClientFixture &f = client.f;
    TMainForm &m = client.main();
    collector.collect();
    // The record window of each register opened, made while the register
    // lives (a later command may close the module pages).
    QSet<QObject *> withRecords;
    const auto openRecordWindows = [&collector, &withRecords] {
        for (QObject *window : collector.liveWindows()) {
            auto *listing = qobject_cast<fw::TFormListingForm *>(window);
            if (!listing || !listing->_form_class || withRecords.contains(window))
                continue;
            withRecords.insert(window);
            try {
                std::unique_ptr<fw::TFormClassForm> record(listing->_form_class(listing));
                collector.collect();
            } catch (const std::exception &e) {
                qWarning() << listing->objectName() << e.what();
            }
        }
    };
    QList<TRibbonButton *> buttons = m.Ribbon->buttons();
    std::sort(buttons.begin(), buttons.end(),
              [](const QObject *a, const QObject *b) { return a->objectName() < b->objectName(); });
    for (TRibbonButton *button : buttons) {
        if (kNotPressed.contains(button->objectName()) || button->menu() || !button->isEnabled())
            continue;
        for (int i = 0; i < 4; ++i)
            f.answerer.answerWindow([&](QObject *) {
                collector.collect();
                openRecordWindows();
                return 0;
            });
        try {
            button->click();
        } catch (const std::exception &e) {
            qWarning() << button->objectName() << e.what();
        }
        collector.collect();
        openRecordWindows();
        f.answerer.clear();
    }
    NestedRun run(f, m, client.office);
    for (const NestedWindow &nested : nestedWindows()) {
        try {
            nested.open(run, [&collector](QWidget *) { collector.collect(); });
        } catch (const std::exception &e) {
            qWarning() << nested.name << e.what();
        }
        f.answerer.clear();
    }
    const QList<WindowRecord> records = collector.records();
    TBaseLayoutForm::setFormTranslator(nullptr);
    f.main.reset();
    FreeLanguageFile();
    return records;
}

// The English run's window that matches a window of the Polish run: the same
// class and sections, and the same controls where there is such a window,
// not matched before (timers may change the order in which windows open).
const WindowRecord *counterpart(const WindowRecord &pl, const QList<WindowRecord> &english,
                                QSet<const WindowRecord *> &used)
{
    const auto controls = [](const WindowRecord &r) {
        QSet<QString> out;
        for (const WindowText &t : r.texts)
            out.insert(addressKey(t.object, t.kind));
        return out;
    };
    const WindowRecord *found = nullptr;
    for (const WindowRecord &en : english)
        if (!used.contains(&en) && en.className == pl.className && en.sections == pl.sections
            && (!found || controls(en) == controls(pl))) {
            found = &en;
            if (controls(en) == controls(pl))
                break;
        }
    if (found)
        used.insert(found);
    return found;
}

struct Missing {
    QString section;
    WindowText text;
};

// The section an entry belongs in: a base section when every window that
// reads it shows the same text there (OK and Cancel of the dialog base, say),
// else the window's own, its last.
QString sectionFor(const WindowRecord &window, const WindowText &text, const QList<WindowRecord> &all)
{
    for (const QString &base : window.sections.mid(0, window.sections.size() - 1)) {
        int readers = 0;
        bool everywhere = true;
        for (const WindowRecord &r : all)
            if (r.sections.contains(base) && r.sections.last() != base) {
                ++readers;
                everywhere = everywhere && r.texts.contains(text);
            }
        if (readers >= 2 && everywhere)
            return base;
    }
    return window.sections.value(window.sections.size() - 1);
}

QString lniEntries(const QList<Missing> &missing, const QStringList &dialogKeys)
{
    QString out;
    if (!dialogKeys.isEmpty())
        out += QStringLiteral("[dialogs]\n") + dialogKeys.join(QStringLiteral("=\n")) + QStringLiteral("=\n");
    QSet<QString> written;
    for (const Missing &m : missing) {
        static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]"));
        const int item = int(m.text.object.count(QLatin1String(".vacollection")));
        QString key = m.text.object.section(u'.', 0, 0).toLower().replace(unsafe, QStringLiteral("_"))
                      + (item > 0 ? QStringLiteral("_item%1").arg(item - 1) : QString()) + u'_'
                      + QString(m.text.kind).replace(u'.', u'_');
        if (written.contains(m.section + u'_' + key))
            continue;
        written.insert(m.section + u'_' + key);
        out += QStringLiteral("[%1]\n%2=\n[%1_%2]\no=%3\nt=%4\nl=%5\nd=\n")
                   .arg(m.section, key, m.text.object, m.text.kind, escapeLniValue(m.text.text));
    }
    return out;
}

QString describe(const Missing &m)
{
    return QStringLiteral("[%1] %2 %3: \"%4\"").arg(m.section, m.text.object, m.text.kind, m.text.text);
}

} // namespace

class TestEnglishWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(QFile::exists(languageFile()), qPrintable(languageFile())); }

    // Each text of a window, shown in English, is either translated (changed,
    // or named by an entry of the window's sections) or not meant to be.
    void everyWindowShowsEnglish()
    {
        const QList<WindowRecord> polish = openEveryWindow(false);
        const QList<WindowRecord> english = openEveryWindow(true);
        QVERIFY(polish.size() > 20);
        LoadLanguageFile(languageFile());
        const TMemIniFile &loaded = *LanguageTable();
        QList<Missing> missing;
        QStringList dialogKeys;
        QStringList unreachable;
        static const QRegularExpression keyForm(QStringLiteral("\u00AB([^\u00BB]*)\u00BB"));
        QSet<const WindowRecord *> used;
        for (const WindowRecord &pl : polish) {
            const WindowRecord *en = counterpart(pl, english, used);
            if (!pl.sections.isEmpty() && !en)
                unreachable << pl.className + QStringLiteral(": not opened in English");
            if (!en || pl.sections.isEmpty())
                continue;
            const QSet<QString> addressed = addressedTexts(loaded, en->sections);
            QHash<QString, QString> enTexts;
            for (const WindowText &t : en->texts)
                enTexts.insert(addressKey(t.object, t.kind), t.text);
            for (const WindowText &t : pl.texts) {
                if (kDataControls.contains(t.object))
                    continue;
                const QString address = addressKey(t.object, t.kind);
                const QString enText = enTexts.value(address, t.text);
                for (auto m = keyForm.globalMatch(enText); m.hasNext();)
                    dialogKeys << m.next().captured(1);
                if (enText.contains(u'\u00AB') || (enText == t.text && !addressed.contains(address)))
                    missing.append({sectionFor(pl, t, polish), t});
            }
            for (const QString &text : pl.dialogTexts) {
                const QString key = EscapeLangKey(RemovePolishLetters(text));
                const QString translation = loaded.ReadString(QStringLiteral("dialogs"), key, {});
                if (!en->dialogTexts.contains(text) || UnescapeLangKey(translation) == text)
                    continue;
                if (translation.isEmpty())
                    dialogKeys << key;
                else // the control does not pass it through the table
                    unreachable << pl.className + QStringLiteral(": \"") + text + QStringLiteral("\" not translated");
            }
            for (const QString &text : en->dialogTexts)
                for (auto m = keyForm.globalMatch(text); m.hasNext();)
                    dialogKeys << m.next().captured(1);
            // Listed when still Polish or marked; a missing key is reported.
            for (const QString &u : en->unreachable) {
                static const QRegularExpression quoted(QStringLiteral("\"(.*)\"$"));
                const QString text = quoted.match(u).captured(1);
                const QString same = loaded.ReadString(QStringLiteral("dialogs"), EscapeLangKey(RemovePolishLetters(text)), {});
                if (!same.isEmpty() && UnescapeLangKey(same) == text)
                    continue; // the table keeps it as it is (a name)
                if (pl.unreachable.contains(u) || u.contains(u'\u00AB'))
                    unreachable << pl.className + QStringLiteral(": ") + u;
                for (auto m = keyForm.globalMatch(u); m.hasNext();)
                    dialogKeys << m.next().captured(1);
            }
        }
        FreeLanguageFile();
        dialogKeys.removeDuplicates();
        std::sort(missing.begin(), missing.end(), [](const Missing &a, const Missing &b) {
            return std::tie(a.section, a.text.object, a.text.kind) < std::tie(b.section, b.text.object, b.text.kind);
        });
        if (const QString path = qEnvironmentVariable("ARVENA_LANG_MISSING"); !path.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(lniEntries(missing, dialogKeys).toUtf8());
            unreachable.removeDuplicates();
            for (const QString &u : unreachable)
                file.write(QStringLiteral("; no entry reaches %1\n").arg(u).toUtf8());
        }
        QStringList report;
        for (const Missing &m : missing)
            report << describe(m);
        for (const QString &key : dialogKeys)
            report << QStringLiteral("[dialogs] %1").arg(key);
        for (const QString &line : report)
            qInfo().noquote() << "missing:" << line;
        QVERIFY2(report.isEmpty(), qPrintable(QStringLiteral("%1 texts missing from en.lni, listed above "
                                                             "(scripts/lang-missing.sh prints them in .lni form)")
                                                  .arg(report.size())));
    }

    void nestedWindowShowsEnglish_data();
    void nestedWindowShowsEnglish();
};

void TestEnglishWindows::nestedWindowShowsEnglish_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < nestedWindows().size(); ++i)
        QTest::newRow(qPrintable(nestedWindows().at(i).name)) << i;
}

// A window opened only from inside another shows, in English, no text left
// in Polish and no marker of a missing one.
void TestEnglishWindows::nestedWindowShowsEnglish()
{
    QFETCH(int, index);
    LoadLanguageFile(languageFile());
    TBaseLayoutForm::setFormTranslator([](QWidget *w, const QString &section) { TranslateForm(w, section); });
    QStringList texts;
    bool opened = false;
    {
        SignedIn client;
        NestedRun run(client.f, client.main(), client.office);
        nestedWindows().at(index).open(run, [&](QWidget *window) {
            opened = true;
            texts = untranslatedTexts(window);
        });
        client.f.main.reset();
    }
    TBaseLayoutForm::setFormTranslator(nullptr);
    FreeLanguageFile();
    QVERIFY2(opened, "the window did not open");
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestEnglishWindows)
#include "tst_englishwindows.moc"
