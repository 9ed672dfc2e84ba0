/*
 * Checks the table of control strings and the lookup that serves it: texts come back in English
 * before the switch and in Polish after it. The tests in between read the table directly for row
 * order, unique keys and the form of each translation, so they don't depend on the language in
 * force. SetResourcesStrings changes the whole process and Qt Test runs slots in declaration
 * order, so the English check has to stay ahead of the switching test.
 */
#include "platform/system/controlstrings.h"

#include <QRegularExpression>
#include <QTest>

using arvena::ControlFamily;
using arvena::ControlText;

namespace {
// Returns the markers %d, %s and %% in order of appearance: "Completed %d%%" gives %d, then %%. A
// percent sign followed by any other character is left out.
QStringList placeholders(const QString &text)
{
    QStringList found;
    for (const auto &m : QRegularExpression(QStringLiteral("%[%ds]")).globalMatch(text))
        found << m.captured();
    return found;
}
} // namespace

class TestControlStrings : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing has switched the process to Polish yet ("en").
    void englishUntilSwitched()
    {
        QCOMPARE(ControlText(ControlFamily::Grid, u"<No data to display>"), QString("<No data to display>"));
        QCOMPARE(ControlText(ControlFamily::Editors, u"(All)"), QString("(All)"));
        QCOMPARE(ControlText(ControlFamily::Printing, u"Pages"), QString("Pages"));
    }

    void familiesInRowOrder()
    {
        struct Range {
            ControlFamily family;
            int first;
            int last;
        };
        // The ranges join without a gap from 1 to 932, so the loops below cover the whole table. A
        // row inserted in one family shifts the bounds of those after it.
        const Range ranges[] = {{ControlFamily::Grid, 1, 10},
                                {ControlFamily::Filter, 11, 93},
                                {ControlFamily::Editors, 94, 146},
                                {ControlFamily::Spreadsheet, 147, 219},
                                {ControlFamily::RichEdit, 220, 653},
                                {ControlFamily::Styles, 654, 694},
                                {ControlFamily::SpreadsheetDialogs, 695, 749},
                                {ControlFamily::RichEditCommands, 750, 853},
                                {ControlFamily::Printing, 854, 932}};
        const auto rows = arvena::ControlStringRows();
        QCOMPARE(int(rows.size()), 932);
        for (const Range &range : ranges)
            for (int r = range.first; r <= range.last; ++r) {
                // Row numbers start at 1 and indexes at 0: row 11, the first of Filter, sits at
                // index 10.
                QCOMPARE(rows[r - 1].row, r);
                QVERIFY2(rows[r - 1].family == range.family, qPrintable(QString::number(r)));
            }
    }

    // Each row is found back by its family, English text and occurrence, so
    // no two rows stand for one text of a control.
    void everyRowIsFoundBack()
    {
        QHash<QPair<int, QString>, int> occurrences;
        for (const auto &row : arvena::ControlStringRows()) {
            const QString english = QString::fromUtf8(row.english);
            // A new key starts at 0 and is raised after use, so a text's first row in a family
            // asks for occurrence 0 and a repeat for 1.
            const int n = occurrences[{int(row.family), english}]++;
            // Compares addresses: the lookup has to return this very element, not another one with
            // equal text.
            QCOMPARE(arvena::FindControlString(row.family, english, n), &row);
        }
        // An occurrence past the last one gives null rather than the nearest match.
        QVERIFY(!arvena::FindControlString(ControlFamily::Grid, u"Delete record?", 1));
    }

    void rowsKeepTheRules_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        for (const auto &r : arvena::ControlStringRows())
            QTest::addRow("%d", r.row) << r.row << QString::fromUtf8(r.english) << QString::fromUtf8(r.polish);
    }
    void rowsKeepTheRules()
    {
        QFETCH(int, row);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        // Tab-page and frame captions that get a blank on each side.
        static const QList<int> padded = {159, 170, 241, 244, 295, 298, 299, 354, 356, 404, 406,
                                          415, 421, 450, 459, 492, 493, 494, 599, 600, 601};
        // The one row that has to be empty; the check after this block would reject it.
        if (row == 930) {
            QVERIFY(polish.isEmpty());
            return;
        }
        QVERIFY(!polish.trimmed().isEmpty());
        // Arguments are filled in by position, so the kinds of marker and their order both have to
        // match.
        QCOMPARE(placeholders(polish), placeholders(english));
        // A padded caption has a blank even where the English has none, as "Find" becomes " Znajdź
        // "; elsewhere the edges have to agree.
        QCOMPARE(polish.startsWith(' '), english.startsWith(' ') || padded.contains(row));
        QCOMPARE(polish.endsWith(' '), english.endsWith(' ') || padded.contains(row));
        QVERIFY(!polish.startsWith("  ") && !polish.endsWith("  "));
        QCOMPARE(polish.count("\r\n"), english.count("\r\n"));
        // Equal counts mean that no line feed stands without its carriage return.
        QCOMPARE(polish.count('\n'), polish.count("\r\n"));
        // Works both ways: row 106 has to contain an ampersand and no other row may.
        QCOMPARE(polish.contains('&'), row == 106);
    }

    void switchesToPolish_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("english");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("polish");
        // The family travels as int to match its column; the test casts it back.
        auto add = [](const char *name, ControlFamily f, const char *english, int n, const char *polish) {
            QTest::newRow(name) << int(f) << QString::fromUtf8(english) << n << QString::fromUtf8(polish);
        };
        add("grid without data", ControlFamily::Grid, "<No data to display>", 0, "<Brak danych do wyświetlenia>");
        add("delete confirmation", ControlFamily::Grid, "Delete record?", 0, "Czy usunąć zaznaczony element?");
        // Occurrences count from 0, so 1 asks for the second AND.
        add("second AND of the filter", ControlFamily::Filter, "AND", 1, "I");
        add("filter file name", ControlFamily::Filter, "untitled.flt", 0, "bez_nazwy.flt");
        add("filter file types", ControlFamily::Filter, "Filters (*.flt)|*.flt", 0, "Pliki filtrów (*.flt)|*.flt");
        add("one accelerator kept", ControlFamily::Editors, "&OK", 0, "&OK");
        add("(All) of the filter", ControlFamily::Filter, "(All)", 0, "(Wszystkie)");
        // Same English text as the case above, but the family selects a different translation.
        add("(All) of the editors", ControlFamily::Editors, "(All)", 0, "(Wszystkie kolumny)");
        add("second OK of the editors", ControlFamily::Editors, "OK", 1, "OK");
        add("padded caption", ControlFamily::Spreadsheet, "Find", 0, " Znajdź ");
        // An empty translation is returned as it is, without falling back to English.
        add("empty text", ControlFamily::Printing, "Pages", 0, "");
        add("printing progress", ControlFamily::Printing, "Generating Report. Completed %d%%", 0,
            "Generowanie raportu w toku (%d%%)");
        add("measurement out of range", ControlFamily::RichEdit, "The measurement must be between %s and %s.", 0,
            "Wymiar musi być w zakresie od %s do %s.");
        // A text without a row comes back unchanged, even after the switch.
        add("not in the table", ControlFamily::Grid, "Something else", 0, "Something else");
    }
    void switchesToPolish()
    {
        QFETCH(int, family);
        QFETCH(QString, english);
        QFETCH(int, occurrence);
        QFETCH(QString, polish);
        // Called again for each data row, so repeating the switch must not change the results.
        arvena::SetResourcesStrings();
        QCOMPARE(ControlText(ControlFamily(family), english, occurrence), polish);
    }
};

QTEST_GUILESS_MAIN(TestControlStrings)
#include "tst_controlstrings.moc"
