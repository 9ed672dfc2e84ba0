#include "framework/listoutput/eksportdanychform.h"
#include "shell/core/services/apperror.h"
#include "tests/support/dialoganswerer.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace arvena;

namespace {

// A register query of three contractors.
class ContractorsQuery : public ExportQuery {
public:
    // Only Nazwa, Miasto and Uwagi reach the form's left list. Id and Kwota differ from them in
    // the number after the label, and Ukryte in its final false, so the three show what the form
    // leaves out.
    QList<ExportField> fields() const override
    {
        return {{"id", "Id", 0},       {"nazwa", "Nazwa", 3}, {"miasto", "Miasto", 2}, {"ukryte", "Ukryte", 2, false},
                {"uwagi", "Uwagi", 2}, {"kwota", "Kwota", 1}};
    }
    int rowCount() const override { return int(m_rows.size()); }
    // A field the row does not hold, such as kwota, gives an invalid QVariant, just like one
    // stored without a value.
    QVariant value(int row, const QString &field) const override { return m_rows.at(row).value(field); }
    int id(int row) const override { return m_rows.at(row).value("id").toInt(); }

private:
    // Each row carries its own hard cases: quotes stored as entities and a semicolon in row 7, a
    // line break and an empty city in row 8, a text that looks like a formula and empty remarks in
    // row 9.
    QList<QVariantMap> m_rows{
        {{"id", 7}, {"nazwa", "&#34;Łąka&#34; sp. z o.o."}, {"miasto", "Łódź"}, {"uwagi", "a;b"}},
        {{"id", 8}, {"nazwa", "Kowalski"}, {"miasto", QVariant()}, {"uwagi", "linia 1\r\nlinia 2"}},
        {{"id", 9}, {"nazwa", "=HYPERLINK(\"x\")"}, {"miasto", "Kraków"}, {"uwagi", QVariant()}},
    };
};

QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->text());
    return result;
}

} // namespace

class TestEksportDanych : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportableFieldsAreListed();
    void moves_data();
    void moves();
    void noColumnWarnsAndStays();
    void chosenColumnsAreWrittenThenLogged();
    void failedWriteLogsNothing();
    void cancelledSaveStillCloses();

private:
    struct LogCall {
        QString what;
        // Taken at the moment of the call, not afterwards, so that a test can prove the file was
        // written before anything was logged.
        bool fileExisted;
    };
    void chooseColumns(const QStringList &labels);
    void recordLogs(const QString &path);

    std::unique_ptr<test::DialogAnswerer> m_answerer;
    std::unique_ptr<TEksportDanychForm> m_form;
    ContractorsQuery m_query;
    // One folder serves all the tests, so a file written by one is still there for the next. Tests
    // that must not find a file need a path of their own.
    QTemporaryDir m_dir;
    QList<LogCall> m_logs;
    QStringList m_errors;
};

void TestEksportDanych::init()
{
    // Made before the form and released after it, so it is in place for the whole life of the
    // form.
    m_answerer = std::make_unique<test::DialogAnswerer>();
    m_form = std::make_unique<TEksportDanychForm>();
    m_form->SetQuery(&m_query);
    m_form->setErrorHandler([this](const std::exception &e) {
        // The pointer form of dynamic_cast gives null for other exceptions instead of throwing. An
        // AppError is recorded by its InfoMessage, which is the text failedWriteLogsNothing
        // compares.
        const auto *app = dynamic_cast<const AppError *>(&e);
        m_errors.append(app ? app->InfoMessage() : AppError::messageOf(e));
    });
    // The same test object runs all the tests, so records left from the previous one would be
    // counted here.
    m_logs.clear();
    m_errors.clear();
}

void TestEksportDanych::cleanup()
{
    m_form.reset();
    m_answerer.reset();
}

// The order of the labels becomes the order of the exported columns, because MoveRight appends to
// the right list. Each label must still be on the left: first() on an empty search result is not
// allowed.
void TestEksportDanych::chooseColumns(const QStringList &labels)
{
    for (const QString &label : labels) {
        m_form->Lista1->setCurrentItem(m_form->Lista1->findItems(label, Qt::MatchExactly).first());
        m_form->MoveRight();
    }
}

// The path is captured by value because the callbacks run later, inside OkButtonClick, when the
// reference passed here need not be valid.
void TestEksportDanych::recordLogs(const QString &path)
{
    m_form->setLogFunctions(
        [this, path](const QString &module, const QString &operation, int id, const QString &title) {
            // The title goes in with the last arg(), so a percent sign followed by a digit in it
            // could not be taken for a place marker.
            m_logs.append(
                {QStringLiteral("%1 %2 %3 %4").arg(module, operation).arg(id).arg(title), QFile::exists(path)});
            // The returned log id shows which record a field entry belongs to: contractor 7 gives
            // 70, and the entries of its fields then begin with 70.
            return id * 10;
        },
        [this, path](int logId, const QString &field, const QString &label, int ordering, const QString &text) {
            m_logs.append({QStringLiteral("%1 %2 %3 %4 %5").arg(logId).arg(field, label).arg(ordering).arg(text),
                           QFile::exists(path)});
            return 1;
        });
}

void TestEksportDanych::exportableFieldsAreListed()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Eksport danych"));
    QCOMPARE(m_form->OkButton->text(), QStringLiteral("Eksportuj"));
    QCOMPARE(m_form->CancelButton->text(), QStringLiteral("Zamknij"));
    QCOMPARE(texts(m_form->Lista1), QStringList({"Nazwa", "Miasto", "Uwagi"}));
    QCOMPARE(m_form->Lista1->currentRow(), 0);
    QVERIFY(texts(m_form->Lista2).isEmpty());
    QCOMPARE(m_form->GetFieldRealName("Miasto"), QStringLiteral("miasto"));
    // The lookup goes by label and respects case, so the field's own name finds nothing. Kwota
    // below is a real label, but of a field that cannot be exported, and gives an empty name too.
    QCOMPARE(m_form->GetFieldRealName("miasto"), QString());
    QCOMPARE(m_form->GetFieldRealName("Kwota"), QString());
}

void TestEksportDanych::moves_data()
{
    QTest::addColumn<QStringList>("steps"); // R, L, RA, LA
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<int>("leftCurrent");
    QTest::addColumn<QString>("enabled"); // R, RA, L, LA, Ok as 1/0
    QTest::newRow("start") << QStringList() << QStringList({"Nazwa", "Miasto", "Uwagi"}) << QStringList() << 0
                           << "11000";
    QTest::newRow("one right") << QStringList({"R"}) << QStringList({"Miasto", "Uwagi"}) << QStringList({"Nazwa"}) << 0
                               << "11111";
    // Each move takes the current row, 0, and the next item slides into its place, so three moves
    // keep the original order. An empty left list has current row -1.
    QTest::newRow("three right") << QStringList({"R", "R", "R"}) << QStringList()
                                 << QStringList({"Nazwa", "Miasto", "Uwagi"}) << -1 << "00111";
    QTest::newRow("all right") << QStringList({"RA"}) << QStringList() << QStringList({"Nazwa", "Miasto", "Uwagi"})
                               << -1 << "00111";
    // After two moves the right list holds Nazwa and Miasto, with Miasto current. Moving left
    // takes Miasto and appends it after Uwagi, where it becomes current at row 1, not back at its
    // first place.
    QTest::newRow("back left goes to the end")
        << QStringList({"R", "R", "L"}) << QStringList({"Uwagi", "Miasto"}) << QStringList({"Nazwa"}) << 1 << "11111";
    QTest::newRow("all back") << QStringList({"RA", "LA"}) << QStringList({"Nazwa", "Miasto", "Uwagi"}) << QStringList()
                              << 2 << "11000";
}

void TestEksportDanych::moves()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(int, leftCurrent);
    QFETCH(QString, enabled);
    for (const QString &step : steps) {
        if (step == "R")
            m_form->MoveRight();
        else if (step == "L")
            m_form->MoveLeft();
        else if (step == "RA")
            m_form->MoveRightAll();
        else
            m_form->MoveLeftAll();
    }
    QCOMPARE(texts(m_form->Lista1), left);
    QCOMPARE(texts(m_form->Lista2), right);
    QCOMPARE(m_form->Lista1->currentRow(), leftCurrent);
    // The item moved last stays current on the right, which is why a following L takes back the
    // latest one.
    if (!right.isEmpty())
        QCOMPARE(m_form->Lista2->currentRow(), right.size() - 1);
    QString states;
    // The order must match the letters of the "enabled" column: R, RA, L, LA, Ok. The casts give
    // the braced list a single element type, without which the loop would not compile.
    for (const QWidget *w :
         {static_cast<QWidget *>(m_form->MoveRightButton), static_cast<QWidget *>(m_form->MoveRightAllButton),
          static_cast<QWidget *>(m_form->MoveLeftButton), static_cast<QWidget *>(m_form->MoveLeftAllButton),
          static_cast<QWidget *>(m_form->OkButton)})
        states += w->isEnabled() ? u'1' : u'0';
    QCOMPARE(states, enabled);
}

void TestEksportDanych::noColumnWarnsAndStays()
{
    m_form->OkButtonClick();
    QCOMPARE(m_answerer->boxes().size(), 1);
    QCOMPARE(m_answerer->boxes().first().text, QStringLiteral("Wybierz kolumny do eksportu."));
    QCOMPARE(m_answerer->boxes().first().caption, QStringLiteral("Eksport danych"));
    QCOMPARE(m_answerer->boxes().first().icon, DialogService::Warning);
    // Zero is the result of a dialog that was never accepted, so the form stays open for the user
    // to choose columns.
    QCOMPARE(m_form->result(), 0);
}

void TestEksportDanych::chosenColumnsAreWrittenThenLogged()
{
    const QString path = m_dir.filePath("kontrahenci.csv");
    m_form->setFileChooser([&](QWidget *, const QString &filter) {
        // QCOMPARE leaves its function with a plain return, which a lambda returning a string
        // cannot contain. The inner lambda returns nothing and so can hold it.
        [&] { QCOMPARE(filter, QStringLiteral("Pliki CSV (*.csv)")); }();
        return path;
    });
    m_form->SetTrackChanges("moduly_kontrahenci", "nazwa");
    recordLogs(path);
    // Deliberately not the order of the query's fields: the file and the log must both follow the
    // user's order.
    chooseColumns({"Uwagi", "Nazwa", "Miasto"});

    m_form->OkButtonClick();

    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text is in Windows-1250, with \xa3 for Ł and \xb9 for ą. The d of Łódź is written \x64
    // because a plain d would be read as part of the hex escape before it. Fields with a
    // semicolon, quote or line break are quoted and inner quotes doubled, entities are decoded,
    // missing values are left empty, and a leading equals sign gets an apostrophe.
    QCOMPARE(file.readAll(), QByteArray("Uwagi;Nazwa;Miasto\r\n"
                                        "\"a;b\";\"\"\"\xa3\xb9ka\"\" sp. z o.o.\";\xa3\xf3\x64\x9f\r\n"
                                        "\"linia 1\r\nlinia 2\";Kowalski;\r\n"
                                        ";\"'=HYPERLINK(\"\"x\"\")\";Krak\xf3w\r\n"));
    QStringList calls;
    for (const LogCall &call : m_logs) {
        QVERIFY(call.fileExisted);
        calls.append(call.what);
    }
    // The record's title is the raw stored value, entities included, while field texts are
    // decoded. A missing value gets no entry but keeps its number: contractor 9 has no Uwagi, so
    // its entries start at 1. The apostrophe of the file does not appear in the log.
    QCOMPARE(calls, QStringList({"moduly_kontrahenci export 7 &#34;Łąka&#34; sp. z o.o.", "70 uwagi Uwagi 0 a;b",
                                 "70 nazwa Nazwa 1 \"Łąka\" sp. z o.o.", "70 miasto Miasto 2 Łódź",
                                 "moduly_kontrahenci export 8 Kowalski", "80 uwagi Uwagi 0 linia 1\r\nlinia 2",
                                 "80 nazwa Nazwa 1 Kowalski", "moduly_kontrahenci export 9 =HYPERLINK(\"x\")",
                                 "90 nazwa Nazwa 1 =HYPERLINK(\"x\")", "90 miasto Miasto 2 Kraków"}));
    // The folder is opened, not the file itself.
    QCOMPARE(m_answerer->openedUrls(), QList<QUrl>({QUrl::fromLocalFile(m_dir.path())}));
}

void TestEksportDanych::failedWriteLogsNothing()
{
    // The folder "brak" is never created, so the file cannot be opened for writing.
    const QString path = m_dir.filePath("brak/kontrahenci.csv");
    m_form->setFileChooser([&](QWidget *, const QString &) { return path; });
    m_form->SetTrackChanges("moduly_kontrahenci", "nazwa");
    recordLogs(path);
    chooseColumns({"Nazwa"});

    m_form->OkButtonClick();

    QCOMPARE(m_errors, QStringList({"Wystąpił błąd podczas zapisywania pliku."}));
    QVERIFY(m_logs.isEmpty());
    QVERIFY(m_answerer->openedUrls().isEmpty());
    // A failed write still closes the form as accepted; the error handler is the only sign of the
    // failure.
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
}

void TestEksportDanych::cancelledSaveStillCloses()
{
    // An empty path is how the chooser says that the user cancelled. It counts neither as an error
    // nor as an export.
    m_form->setFileChooser([](QWidget *, const QString &) { return QString(); });
    m_form->SetTrackChanges("moduly_kontrahenci", "nazwa");
    recordLogs(QString());
    chooseColumns({"Nazwa"});

    m_form->OkButtonClick();

    QCOMPARE(m_form->result(), int(QDialog::Accepted));
    QVERIFY(m_logs.isEmpty());
    QVERIFY(m_errors.isEmpty());
}

QTEST_MAIN(TestEksportDanych)
#include "tst_eksportdanych.moc"
