#include "addfieldstests.h"
#include "framework/core/userfieldddl.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/nullablespinbox.h"
#include "framework/windows/formclassform.h"
#include "frameworkfixture.h"
#include "recordwindowcontract.h"
#include "shell/helpers/formatsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace arvena;
using arvena::fw::AddFieldsGrid;
using arvena::fw::TFormClassForm;
using arvena::test::defineField;
using arvena::test::enter;
using arvena::test::FrameworkFixture;
using arvena::test::shown;

namespace {
// A contractor window with its additional fields on a page of their own.
class ContractorForm : public TFormClassForm {
public:
    explicit ContractorForm(fw::FrameworkContext &ctx, bool withGrid = true) : TFormClassForm(ctx, nullptr)
    {
        setWindowTitle(QStringLiteral("Kontrahent"));
        fields(firstPage()).text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required);
        if (!withGrid)
            return;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new AddFieldsGrid(page));
        PC->addTab(page, QStringLiteral("Pola dodatkowe"));
    }
};

test::contract::RecordWindowSpec contractorSpec(bool withGrid = true)
{
    test::contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("kontrahenci");
    spec.module = QStringLiteral("moduly_kontrahenci");
    spec.create = [withGrid](fw::FrameworkContext &ctx) { return std::make_unique<ContractorForm>(ctx, withGrid); };
    return spec;
}

// Opens the window on row `id`, lets `act` work in it, and confirms it.
int confirm(FrameworkFixture &f, int id, const std::function<void(TFormClassForm *)> &act)
{
    auto form = test::contract::open(contractorSpec(), f, id);
    if (!form)
        return -1;
    f.answerer.answerWindow([&](QObject *) {
        test::contract::showAndActivate(form.get());
        act(form.get());
        form->OkButton->click();
        if (form->isVisible())
            form->close();
        return form->result();
    });
    return form->showModal();
}
} // namespace

class TestAddFieldsWindow : public QObject {
    Q_OBJECT
private slots:
    // Define → fill in the record window → save → read back → delete the
    // definition, for every field type.
    void everyTypeRoundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownAgain");
        const QString date = QDate(2026, 12, 17).toString(CurrentFormatSettings().shortDateFormat);
        QTest::newRow("T quotes") << "T" << 50 << "Ala \"ma\" 'kota'"
                                  << "Ala &#34;ma&#34; &#39;kota&#39;"
                                  << "Ala \"ma\" 'kota'";
        QTest::newRow("T memo") << "T" << 300 << "linia 1\nlinia 2"
                                << "linia 1\nlinia 2"
                                << "linia 1\nlinia 2";
        QTest::newRow("C untouched") << "C" << 0 << QString() << "no"
                                     << "no";
        QTest::newRow("C ticked") << "C" << 0 << "yes"
                                  << "yes"
                                  << "yes";
        QTest::newRow("D") << "D" << 0 << date << "2026-12-17 00:00:00" << date;
        QTest::newRow("N") << "N" << 0 << "42"
                           << "42"
                           << "42";
        QTest::newRow("R") << "R" << 0 << "1234,5"
                           << "1234.50"
                           << "1234,50";
        QTest::newRow("L typed") << "L" << 30 << "trzecia"
                                 << "trzecia"
                                 << "trzecia";
        QTest::newRow("X") << "X" << 50 << "Firma (K/1)"
                           << "Firma (K/1)"
                           << "Firma (K/1)";
        QTest::newRow("H") << "H" << 100 << "https://example.com/?a=1"
                           << "https://example.com/?a=1"
                           << "https://example.com/?a=1";
    }
    void everyTypeRoundTrip()
    {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(QString, shownAgain);
        FrameworkFixture f;
        const int id = defineField(f, type, size);
        const QString column = fw::UserFieldDdl::FieldName(type.at(0), id);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        f.exec(QStringLiteral("insert into uzytkownicy_uklady (uzytkownik_id, nazwa_ukladu) values (?, "
                              "'moduly_kontrahenci')"),
               {f.adminId});
        QCOMPARE(confirm(f, record,
                         [&](TFormClassForm *form) {
                             QVERIFY(form->AdditionalFields());
                             QCOMPARE(form->addFieldsGrid()->topLevelItem(0)->text(0), QStringLiteral("Opis \"pola\""));
                             if (!input.isNull())
                                 enter(form->addFieldsGrid()->findChild<QWidget *>(column), input);
                         }),
                 int(QDialog::Accepted));
        QCOMPARE(
            f.value(QStringLiteral("select %1::text from kontrahenci where id = ?").arg(column), {record}).toString(),
            stored);
        auto again = test::contract::open(contractorSpec(), f, record, false);
        QVERIFY(again);
        QCOMPARE(shown(again->addFieldsGrid()->findChild<QWidget *>(column)), shownAgain);
        again.reset();

        f.exec(QStringLiteral("update app_fields set sys_deleted = 'yes' where id = ?"), {id});
        fw::UserFieldDdl ddl(f.db(), &f.ctx.schemas);
        QVERIFY(ddl.FieldDeleted(id));
        ddl.DeleteLayouts(QStringLiteral("kontrahenci"));
        QCOMPARE(
            f.count(QStringLiteral("select count(*) from pg_attribute where attrelid = 'dbo.kontrahenci'::regclass "
                                   "and attname = ? and not attisdropped"),
                    {column}),
            0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from uzytkownicy_uklady")), 0);
        auto without = test::contract::open(contractorSpec(), f, record, false);
        QVERIFY(without);
        QVERIFY(!without->AdditionalFields());
        QCOMPARE(without->addFieldsGrid()->topLevelItemCount(), 0);
    }

    // A required field left empty stops OK on its own page; the window stays
    // open with nothing saved.
    void requiredFieldStopsTheSave()
    {
        FrameworkFixture f;
        const int id = defineField(f, QStringLiteral("T"), 20, true);
        const QString column = fw::UserFieldDdl::FieldName('T', id);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        QString state;
        QCOMPARE(confirm(f, record,
                         [&](TFormClassForm *form) {
                             form->findChild<QLineEdit *>(QStringLiteral("DBnazwa"))->setText(QStringLiteral("Nowa"));
                             form->OkButton->click();
                             state = QStringLiteral("%1 %2").arg(form->isVisible()).arg(form->PC->currentIndex());
                             enter(form->addFieldsGrid()->findChild<QWidget *>(column), QStringLiteral("wpisane"));
                         }),
                 int(QDialog::Accepted));
        QCOMPARE(state, QStringLiteral("1 1"));
        QCOMPARE(f.answerer.boxes().size(), 1);
        QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Wypełnij pole \"Opis \"pola\"\"."));
        QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Kontrahent"));
        QCOMPARE(
            f.value(QStringLiteral("select nazwa || '|' || %1 from kontrahenci where id = ?").arg(column), {record})
                .toString(),
            QStringLiteral("Nowa|wpisane"));
    }

    // Values copied from a template row are saved into the window's own row.
    void copiedValuesAreSavedIntoTheOwnRow()
    {
        FrameworkFixture f;
        const int id = defineField(f, QStringLiteral("T"), 20);
        const QString column = fw::UserFieldDdl::FieldName('T', id);
        const int source = f.insert(
            QStringLiteral("insert into kontrahenci (nazwa, %1) values ('Wzór', 'z wzoru') returning id").arg(column));
        const int own = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Nowy') returning id"));
        QCOMPARE(confirm(f, own,
                         [&](TFormClassForm *form) {
                             form->SetAddFields(QString(), source, QStringLiteral("kontrahenci"));
                             QCOMPARE(form->GetFieldValue(column), QStringLiteral("z wzoru"));
                         }),
                 int(QDialog::Accepted));
        QCOMPARE(f.value(QStringLiteral("select %1 from kontrahenci where id = ?").arg(column), {own}).toString(),
                 QStringLiteral("z wzoru"));
        QCOMPARE(f.value(QStringLiteral("select %1 from kontrahenci where id = ?").arg(column), {source}).toString(),
                 QStringLiteral("z wzoru"));
    }

    // Without the grid, or without definitions, a window has no additional
    // fields and its check passes.
    void noGridOrNoDefinitions_data()
    {
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<bool>("withDefinition");
        QTest::newRow("no grid") << false << true;
        QTest::newRow("no definitions") << true << false;
    }
    void noGridOrNoDefinitions()
    {
        QFETCH(bool, withGrid);
        QFETCH(bool, withDefinition);
        FrameworkFixture f;
        if (withDefinition)
            defineField(f, QStringLiteral("T"), 20, true);
        const int record = f.insert(QStringLiteral("insert into kontrahenci (nazwa) values ('Firma') returning id"));
        auto form = test::contract::open(contractorSpec(withGrid), f, record);
        QVERIFY(form);
        QVERIFY(!form->AdditionalFields());
        QVERIFY(form->GetAddFieldValue(QStringLiteral("cln_t1")).isNull());
    }
};

QTEST_MAIN(TestAddFieldsWindow)
#include "tst_addfieldswindow.moc"
