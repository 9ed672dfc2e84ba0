/*
 * Exercises the additional-fields grid by itself, without a record window around it. Most tests
 * build definitions in memory, pass them to setFields and then find the editors by field name to
 * check their kind, state or value. The tests of loading and saving go through SetAddFields and
 * SaveAddFields on a FrameworkFixture database instead. Message boxes and opened links are
 * recorded by a DialogAnswerer that is created before the action that causes them.
 */
#include "addfieldstests.h"
#include "framework/core/userfieldddl.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/nullablespinbox.h"
#include "shell/core/services/apperror.h"
#include "tests/support/frameworkfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace arvena;
using arvena::fw::AddFieldsGrid;
using arvena::fw::UserFieldDef;
using arvena::test::defineField;
using arvena::test::enter;
using arvena::test::FrameworkFixture;
using arvena::test::shown;

namespace {
// The field name joins cln_, the lower-case type and the id, so type R with id 11 gives cln_r11.
// The grid uses that name as the object name of the editor, which is how the tests find it.
UserFieldDef field(int id, QChar type, int size = 50, const QString &internalName = {})
{
    UserFieldDef d;
    d.id = id;
    d.caption = QStringLiteral("Pole %1").arg(id);
    d.internalName = internalName;
    d.fieldName = QStringLiteral("cln_") + type.toLower() + QString::number(id);
    d.fieldType = type;
    d.fieldSize = size;
    // Two options, hence the count of 2 that editorsByType expects for the L type.
    d.fieldOptions = QStringLiteral("pierwsza;druga");
    // Both bounds fit a 32-bit int and are far from ordinary values, so a test about limits has to
    // set its own.
    d.spinEditMinValue = -2000000000;
    d.spinEditMaxValue = 2000000000;
    return d;
}

// Only the caption is filled in. Its prefix must not show up in the grid: HEADER_O: gives a group
// that starts expanded, HEADER_C: one that starts collapsed.
UserFieldDef header(const QString &caption)
{
    UserFieldDef d;
    d.caption = caption;
    return d;
}

} // namespace

class TestAddFieldsGrid : public QObject {
    Q_OBJECT
private slots:
    // Header rows group the fields after them; the lists scripts parse keep
    // their exact bytes.
    void buildsRowsUnderHeaders()
    {
        AddFieldsGrid grid;
        UserFieldDef amount = field(11, 'R', 0, QStringLiteral("kwota"));
        amount.fieldRequired = true;
        UserFieldDef pick = field(13, 'X', 50, QStringLiteral("klient"));
        pick.datasetId = 4;
        pick.listVisibleColumns = QStringLiteral("nazwa, miasto");
        pick.datasetValueColumn = QStringLiteral("@customer");
        // The order decides the grouping. Field 10 comes before any header and stays at the top
        // level, 11 falls under the first header, 12 and 13 under the second, which makes three
        // top-level items.
        grid.setFields({field(10, 'T'), header(QStringLiteral("HEADER_O:Umowa")), amount,
                        header(QStringLiteral("HEADER_C:Inne dane")), field(12, 'C'), pick});
        QCOMPARE(grid.topLevelItemCount(), 3);
        QCOMPARE(grid.topLevelItem(1)->text(0), QStringLiteral("Umowa"));
        QVERIFY(grid.topLevelItem(1)->isExpanded());
        QCOMPARE(grid.topLevelItem(2)->text(0), QStringLiteral("Inne dane"));
        QVERIFY(!grid.topLevelItem(2)->isExpanded());
        QCOMPARE(grid.topLevelItem(2)->childCount(), 2);
        // A header only groups rows, so it must not be selectable like a field.
        QVERIFY(!(grid.topLevelItem(2)->flags() & Qt::ItemIsSelectable));
        QCOMPARE(grid.fieldNames(), (QStringList{"cln_t10", "cln_r11", "cln_c12", "cln_x13"}));
        // Fields 10 and 12 have no internal name and are left out. Each entry is the id in
        // brackets, the type, the internal name and a #, ended by CR LF.
        QCOMPARE(grid.AddFieldsParams, QStringLiteral("[11]=R;kwota#\r\n[13]=X;klient#\r\n"));
        // The [Required] section has a line for each of the four fields, the other three sections
        // only for the X field. An empty string closes each section, the last one included.
        QCOMPARE(grid.extData().GetStrings(),
                 (QStringList{"[Required]", "cln_t10=0", "cln_r11=1", "cln_c12=0", "cln_x13=0", "", "[DatasetId]",
                              "cln_x13=4", "", "[ListVisibleColumns]", "cln_x13=nazwa, miasto", "",
                              "[DatasetValueColumn]", "cln_x13=@customer", ""}));
        // A second call replaces the rows and rebuilds the lists. Field 20 has no internal name,
        // so AddFieldsParams must become empty instead of keeping the entries of 11 and 13.
        grid.setFields({field(20, 'N')});
        QCOMPARE(grid.AddFieldsParams, QString());
        QCOMPARE(grid.topLevelItemCount(), 1);
    }

    void editorsByType_data()
    {
        QTest::addColumn<QChar>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("editor"); // class, and what tells the kinds apart
        // A text of size 200 still gets a single line, 201 a multi-line editor. 32767 is the
        // default limit of QLineEdit, so the X row shows that its size of 50 is not applied, while
        // R is limited to 15 although its size is 0.
        QTest::newRow("T 200") << QChar('T') << 200 << "QLineEdit 200 rw";
        QTest::newRow("T 201") << QChar('T') << 201 << "QPlainTextEdit";
        QTest::newRow("C") << QChar('C') << 0 << "QCheckBox no";
        QTest::newRow("D") << QChar('D') << 0 << "QLineEdit 32767 rw";
        QTest::newRow("N") << QChar('N') << 0 << "arvena::fw::NullableSpinBox";
        QTest::newRow("R") << QChar('R') << 0 << "QLineEdit 15 rw";
        QTest::newRow("L") << QChar('L') << 30 << "QComboBox editable 2";
        QTest::newRow("X") << QChar('X') << 50 << "QLineEdit 32767 ro";
        QTest::newRow("H") << QChar('H') << 80 << "QLineEdit 80 rw";
    }
    void editorsByType()
    {
        QFETCH(QChar, type);
        QFETCH(int, size);
        QFETCH(QString, editor);
        AddFieldsGrid grid;
        const UserFieldDef d = field(1, type, size);
        grid.setFields({d});
        auto *w = grid.findChild<QWidget *>(d.fieldName);
        QVERIFY(w);
        // The class name alone does not tell a read-only line from a writable one or show a length
        // limit, so the casts below append those details. A spin box or a multi-line editor
        // matches none of them and keeps the bare class name.
        QString description = QString::fromLatin1(w->metaObject()->className());
        if (auto *e = qobject_cast<QLineEdit *>(w))
            description += QStringLiteral(" %1 %2").arg(e->maxLength()).arg(e->isReadOnly() ? "ro" : "rw");
        if (auto *c = qobject_cast<QComboBox *>(w))
            description += QStringLiteral(" %1 %2").arg(c->isEditable() ? "editable" : "fixed").arg(c->count());
        if (qobject_cast<QCheckBox *>(w))
            description += QLatin1Char(' ') + shown(w);
        QCOMPARE(description, editor);
        QVERIFY(w->isEnabled());
    }

    // Values read from another row (a template) are saved into the window's own row.
    void copiedValuesSaveIntoTheOwnRow()
    {
        FrameworkFixture f;
        const int id = defineField(f, QStringLiteral("T"), 20);
        const QString column = fw::UserFieldDdl::FieldName('T', id);
        // Only the template row gets a value in the new column, so a value found later in the own
        // row can only have come through the grid.
        const int source = f.insert(
            QStringLiteral("insert into kontrahenci (nazwa, %1) values ('Wzór', 'z wzoru') returning id").arg(column));
        const int own = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Nowy') returning id"));
        AddFieldsGrid grid;
        // The grid is loaded from one row and saved to another: the id passed to SaveAddFields
        // decides which row is written, not the id the values were read from.
        grid.SetAddFields(f.db(), {}, source, QStringLiteral("kontrahenci"));
        grid.SaveAddFields(f.db(), QStringLiteral("kontrahenci"), own);
        QCOMPARE(f.value(QStringLiteral("select %1 from kontrahenci where id = ?").arg(column), {own}).toString(),
                 QStringLiteral("z wzoru"));
    }

    void loadingFailsWithItsMessage()
    {
        FrameworkFixture f;
        AddFieldsGrid grid;
        // This query returns two columns, against the sixteen of the query below, and must end in
        // an AppError.
        QVERIFY_THROWS_EXCEPTION(
            AppError, grid.SetAddFields(f.db(), QStringLiteral("select 1, 'x'"), 1, QStringLiteral("kontrahenci")));
        // The macro above checks the exception type only; the message needs the caught object. The
        // row here has all sixteen columns but a field name with a space in it.
        try {
            grid.SetAddFields(f.db(),
                              QStringLiteral("select 0, 'x', '', 'bad name', 'T', 10, '', '', 0, 'yes', 'no', "
                                             "0, 0, 0, '', ''"),
                              1, QStringLiteral("kontrahenci"));
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.InfoMessage(),
                     QStringLiteral("Wystąpił błąd podczas pobierania informacji o polach dodatkowych."));
        }
    }

    void nullNumberShowsMinimumOrZero_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("text");
        // The shown value is the larger of the minimum and 0: a minimum of 5 shows 5, while -3
        // shows 0 although -3 itself would be allowed.
        QTest::newRow("5") << 5 << "5";
        QTest::newRow("-3") << -3 << "0";
        QTest::newRow("0") << 0 << "0";
    }
    void nullNumberShowsMinimumOrZero()
    {
        QFETCH(int, minimum);
        QFETCH(QString, text);
        AddFieldsGrid grid;
        UserFieldDef d = field(1, 'N');
        d.spinEditMinValue = minimum;
        d.spinEditMaxValue = 10;
        grid.setFields({d});
        // An invalid QVariant plays the part of a database null.
        grid.SetAddFieldValue(d.fieldName, QVariant());
        QCOMPARE(shown(grid.findChild<QWidget *>(d.fieldName)), text);
    }

    void checkAddFieldsFilled_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("required, filled") << true << QString() << "x" << true;
        // Spaces alone do not count as a value.
        QTest::newRow("required, blank") << true << QString() << "  " << false;
        QTest::newRow("optional, empty") << false << QString() << "" << true;
        QTest::newRow("mask kept") << false << "[0-9]{2}-[0-9]{3}"
                                   << "20-400" << true;
        QTest::newRow("mask broken") << false << "[0-9]{2}-[0-9]{3}"
                                     << "20400" << false;
        // The mask is not applied to an empty optional field; otherwise [0-9]+, which needs at
        // least one digit, would make such a field impossible to leave blank.
        QTest::newRow("mask, optional and empty") << false << "[0-9]+"
                                                  << "" << true;
        QTest::newRow("mask, required and empty") << true << "[0-9]+"
                                                  << "" << false;
    }
    void checkAddFieldsFilled()
    {
        QFETCH(bool, required);
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QFETCH(bool, passes);
        test::DialogAnswerer answerer;
        // The grid is on the second tab while the first is current, so currentIndex tells whether
        // the check brought the grid's page forward. The tab widget takes ownership of both pages.
        QTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("Dane"));
        auto *grid = new AddFieldsGrid;
        tabs.addTab(grid, QStringLiteral("Pola dodatkowe"));
        UserFieldDef d = field(1, 'T');
        d.caption = QStringLiteral("Kod pocztowy");
        d.fieldRequired = required;
        d.fieldMask = mask;
        // The optional empty field comes first and has to be passed over, so the message must name
        // the second row and not simply the first.
        grid->setFields({field(2, 'T'), d});
        enter(grid->findChild<QWidget *>(d.fieldName), text);
        // With true the check is silent: it returns the same result but shows no box and leaves
        // the tab alone. With false a failure shows one box and switches to the grid's tab.
        QCOMPARE(grid->CheckAddFieldsFilled(true, QStringLiteral("Kontrahent")), passes);
        QVERIFY(answerer.boxes().isEmpty());
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(grid->CheckAddFieldsFilled(false, QStringLiteral("Kontrahent")), passes);
        QCOMPARE(answerer.boxes().size(), passes ? 0 : 1);
        if (!passes) {
            // A broken mask is reported with the same text as a missing value.
            QCOMPARE(answerer.boxes().first().text, QStringLiteral("Wypełnij pole \"Kod pocztowy\"."));
            QCOMPARE(answerer.boxes().first().caption, QStringLiteral("Kontrahent"));
            QCOMPARE(tabs.currentIndex(), 1);
        }
    }

    void hyperlinksOpenOnlyWebAndMail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opened");
        // An address with a raw space is refused, while the same address with %20 is opened.
        QTest::newRow("https") << "https://example.com/a b" << false;
        QTest::newRow("https encoded") << "https://example.com/a%20b" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:biuro@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // An address without a scheme is not completed to a web address.
        QTest::newRow("no scheme") << "example.com" << false;
    }
    void hyperlinksOpenOnlyWebAndMail()
    {
        QFETCH(QString, text);
        QFETCH(bool, opened);
        test::DialogAnswerer answerer;
        AddFieldsGrid grid;
        UserFieldDef d = field(1, 'H');
        d.fieldEditable = false; // a read-only link still opens
        grid.setFields({d});
        grid.SetAddFieldValue(d.fieldName, text);
        auto *open = grid.findChild<QAction *>(d.fieldName + QStringLiteral("_open"));
        QVERIFY(open);
        open->trigger();
        QCOMPARE(answerer.openedUrls().size(), opened ? 1 : 0);
        // The fully encoded form keeps %20 as it is, so the opened address can be compared with
        // the entered text.
        if (opened)
            QCOMPARE(answerer.openedUrls().first().toString(QUrl::FullyEncoded), text);
    }

    // The picker gives an id whose text the row shows; the clear button
    // empties it; a read-only row offers neither.
    void pickerFillsTheText()
    {
        FrameworkFixture f;
        const int customer =
            f.insert(QStringLiteral("insert into kontrahenci (nazwa, numer) values ('Firma', 'K/1') returning id"));
        AddFieldsGrid grid;
        grid.setDatabase(f.db());
        int asked = 0;
        // The callback returns a row id, not a text. The grid looks the text up in the database
        // given to setDatabase, here the name followed by the number in brackets.
        grid.setPicker([&](const UserFieldDef &d) {
            asked = d.datasetId;
            return customer;
        });
        UserFieldDef d = field(1, 'X');
        // Data set -2 stands for contractors, as the right compared at the end of this test
        // confirms.
        d.datasetId = -2;
        UserFieldDef locked = field(2, 'X');
        locked.fieldEditable = false;
        grid.setFields({d, locked});
        grid.findChild<QToolButton *>(QStringLiteral("cln_x1_pick"))->click();
        QCOMPARE(asked, -2);
        QCOMPARE(grid.GetAddFieldValue(d.fieldName).toString(), QStringLiteral("Firma (K/1)"));
        grid.findChild<QToolButton *>(QStringLiteral("cln_x1_clear"))->click();
        QCOMPARE(grid.GetAddFieldValue(d.fieldName).toString(), QString());
        QVERIFY(!grid.findChild<QToolButton *>(QStringLiteral("cln_x2_pick"))->isEnabled());
        QVERIFY(!grid.findChild<QToolButton *>(QStringLiteral("cln_x2_clear"))->isEnabled());
        QCOMPARE(AddFieldsGrid::PickerRight(-2), QStringLiteral("moduly_kontrahenci"));
    }

    void readOnlyRows()
    {
        AddFieldsGrid grid;
        // The check receives the field name and locks cln_t1 only. The second row is locked by its
        // own definition and the third by neither, so both ways of locking are seen beside an
        // editable row.
        grid.setReadOnlyCheck([](const QString &name) { return name == QLatin1String("cln_t1"); });
        UserFieldDef fixed = field(2, 'N');
        fixed.fieldEditable = false;
        grid.setFields({field(1, 'T'), fixed, field(3, 'C')});
        QVERIFY(!grid.findChild<QWidget *>(QStringLiteral("cln_t1"))->isEnabled());
        QVERIFY(!grid.findChild<QWidget *>(QStringLiteral("cln_n2"))->isEnabled());
        QVERIFY(grid.findChild<QWidget *>(QStringLiteral("cln_c3"))->isEnabled());
    }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// below for the program to link.
QTEST_MAIN(TestAddFieldsGrid)
#include "tst_addfieldsgrid.moc"
