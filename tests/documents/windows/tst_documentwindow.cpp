#include "documents/windows/additionalfieldspage.h"
#include "documents/windows/classificationpage.h"
#include "documents/windows/datasetspage.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/grouppage.h"
#include "framework/core/recordbuffer.h"
#include "framework/datasets/datasetform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "documents/windows/dokumentyform.h"
#include "tests/documents/windows/documentfixture.h"
#include "tests/support/registercontract.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

using namespace arvena;
using namespace arvena::documents;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;
namespace contract = arvena::test::contract;
namespace registers = arvena::test::registers;

namespace {

contract::RecordWindowSpec windowSpec()
{
    contract::RecordWindowSpec spec;
    spec.table = QStringLiteral("dokumenty");
    spec.module = kModule;
    spec.prepare = [](FrameworkFixture &f) {
        addType(f, QStringLiteral("Pismo"));
        addCategory(f, QStringLiteral("Korespondencja"));
    };
    spec.create = [](fw::FrameworkContext &ctx) {
        return std::make_unique<TDokumentyNowyForm>(ctx, nullptr, DocumentOpening{}, DocumentHooks{});
    };
    spec.fill = [](fw::TFormClassForm *form) {
        auto *w = static_cast<TDokumentyNowyForm *>(form);
        w->Metryczka->DBnazwa->setText(QStringLiteral("Umowa najmu"));
        // A document is saved with a category; a new one gets it as the user adds it.
        w->Klasyfikacja->PickCategories = [w] {
            QSqlQuery q(w->frameworkContext().db);
            q.exec(QStringLiteral("select min(id) from kategorie_dokumentow"));
            q.next();
            return QList<int>{q.value(0).toInt()};
        };
        w->Klasyfikacja->CategoryAddButtonClick();
    };
    spec.existingRow = [](FrameworkFixture &f) {
        const int type = f.count(QStringLiteral("select min(id) from typy_dokumentow"));
        const int id = addDocument(f, QStringLiteral("Faktura 1/2026"), type);
        link(f, id, f.count(QStringLiteral("select min(id) from kategorie_dokumentow")));
        return id;
    };
    return spec;
}

// A stored document of the first type and category, both made when there are none yet.
int addFiledDocument(FrameworkFixture &f, const QString &name, const QVariant &status = {})
{
    if (f.count(QStringLiteral("select count(*) from typy_dokumentow")) == 0)
        addType(f, QStringLiteral("Pismo"));
    if (f.count(QStringLiteral("select count(*) from kategorie_dokumentow")) == 0)
        addCategory(f, QStringLiteral("Korespondencja"));
    const int id = addDocument(f, name, f.count(QStringLiteral("select min(id) from typy_dokumentow")), status);
    link(f, id, f.count(QStringLiteral("select min(id) from kategorie_dokumentow")));
    return id;
}

registers::RegisterSpec registerSpec()
{
    registers::RegisterSpec spec;
    spec.table = QStringLiteral("dokumenty");
    spec.module = kModule;
    spec.create = [](fw::FrameworkContext &ctx) { return std::make_unique<TDokumentyForm>(ctx, nullptr); };
    spec.recordWindow = [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
        return new TDokumentyNowyForm(owner->frameworkContext(), owner, DocumentOpening{}, DocumentHooks{});
    };
    spec.fill = [](fw::TFormClassForm *form, const QString &name) {
        windowSpec().fill(form);
        static_cast<TDokumentyNowyForm *>(form)->Metryczka->DBnazwa->setText(name);
    };
    spec.addRow = [](FrameworkFixture &f, const QString &name) { return addFiledDocument(f, name); };
    return spec;
}

// A page of a later module that writes down when the window asks it.
class RecordingPage : public DocumentPage {
public:
    RecordingPage(QStringList &log, PagePlace place, QString name = QStringLiteral("page"))
        : m_log(log), m_place(place), m_name(std::move(name))
    {
        if (place != PagePlace::None) {
            m_widget = new QWidget;
            m_widget->setObjectName(m_name);
        }
    }
    PagePlace place() const override { return m_place; }
    QWidget *widget() override { return m_widget; }
    QString caption() const override { return m_name; }
    void newRow(fw::RecordBuffer &, const DocumentState &s) override { note("newRow", s); }
    void load(const DocumentState &s) override { note("load", s); }
    void activated(const DocumentState &s) override { note("activated", s); }
    void refresh(const DocumentState &s) override { note("refresh", s); }
    void typeChanged(const DocumentState &s) override { note("typeChanged", s); }
    void classificationChanged(const DocumentState &s) override { note("classificationChanged", s); }
    QList<OkCheck> okChecks(const DocumentState &s) override
    {
        note("okChecks", s);
        return {{OkCheck::Number, m_name, [this] {
                     m_log << QStringLiteral("check");
                     return QString();
                 }}};
    }
    void save(const DocumentState &s) override { note("save", s); }
    void cancelled(const DocumentState &s) override { note("cancelled", s); }
    void closed(const DocumentState &s, bool confirmed) override
    {
        note(confirmed ? "closed confirmed" : "closed", s);
    }
    std::optional<QVariant> scriptAction(const QString &action, const QVariantList &params) override
    {
        if (action != QLatin1String("PROBE"))
            return std::nullopt;
        m_log << QStringLiteral("scriptAction");
        return params.value(0);
    }

private:
    void note(const char *moment, const DocumentState &)
    {
        if (m_log.isEmpty() || m_log.last() != QLatin1String(moment))
            m_log << QString::fromLatin1(moment);
    }
    QStringList &m_log;
    PagePlace m_place;
    QString m_name;
    QWidget *m_widget = nullptr;
};

DocumentHooks recordingHooks(QStringList &log, PagePlace place = PagePlace::None,
                             const QString &name = QStringLiteral("page"))
{
    DocumentHooks hooks;
    hooks.pages.append([&log, place, name](TDokumentyNowyForm &) {
        return std::make_unique<RecordingPage>(log, place, name);
    });
    return hooks;
}

QStringList tabCaptions(const QTabWidget *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

int dataChanges(FrameworkFixture &f, int id)
{
    return f.count(QStringLiteral("select count(*) from data_changes where table_name = 'dokumenty' and record_id = ?"),
                   {id});
}

QStringList changeColumns(FrameworkFixture &f, int id)
{
    QStringList columns;
    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("select change_type || ':' || coalesce(column_description, '') from data_changes "
                             "where table_name = 'dokumenty' and record_id = ? order by id"));
    q.addBindValue(id);
    q.exec();
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

} // namespace

class TestDocumentWindow : public QObject {
    Q_OBJECT
private slots:
    void closingPaths_data() { contract::closingPathRows(); }
    void closingPaths() { contract::closingPath(windowSpec()); }
    void liveLock_data() { contract::liveLockRows(); }
    void liveLock() { contract::liveLock(windowSpec()); }
    void takenOverWindowCannotSave() { contract::takenOverWindowCannotSave(windowSpec()); }
    void staleLockAndSecondWindow() { contract::staleLockAndSecondWindow(windowSpec()); }
    void signOutWithWindowOpen() { contract::signOutWithWindowOpen(windowSpec()); }
    void registerAddAndEdit() { registers::addAndEdit(registerSpec()); }
    void registerDeleting_data() { registers::deleting_data(); }
    void registerDeleting() { registers::deleting(registerSpec()); }
    void registerRights_data() { registers::rights_data(); }
    void registerRights() { registers::rights(registerSpec()); }

    // The plain register lists live documents and ended proceedings, not
    // those being prepared or running.
    void registerListsDocuments()
    {
        FrameworkFixture f(kModule);
        addFiledDocument(f, QStringLiteral("Pismo"));
        addFiledDocument(f, QStringLiteral("Zakończone"), QStringLiteral("fin"));
        addFiledDocument(f, QStringLiteral("Przygotowywane"), QStringLiteral("new"));
        addFiledDocument(f, QStringLiteral("Trwające"), QStringLiteral("run"));
        const int deleted = addFiledDocument(f, QStringLiteral("Usunięte"));
        f.exec("update dokumenty set sys_deleted = 'yes' where id = ?", {deleted});
        auto form = registers::openRegister(registerSpec(), f);
        QVERIFY(form);
        QStringList names;
        for (int row = 0; row < form->GetRecordsCount(); ++row) {
            form->DBView->setCurrentIndex(form->DBView->model()->index(row, 0));
            names << form->GetRecordTitle();
        }
        names.sort();
        QCOMPARE(names, (QStringList{"Pismo", "Zakończone"}));
    }

    // The pages in their order; a later module's tab takes its place, and an
    // embedded page goes into its panel, which shows only with it.
    void pagesAndTheirPlaces_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("panel");
        const QStringList own{"Metryczka dokumentu", "Dane uzupełniające", "Zbiory danych", "Klasyfikacja dokumentu"};
        QTest::newRow("proceeding") << int(PagePlace::Proceeding) << QStringList{"Nowa"} + own << QString();
        QTest::newRow("files") << int(PagePlace::Files) << own + QStringList{"Nowa"} << QString();
        QTest::newRow("tasks") << int(PagePlace::Tasks) << own + QStringList{"Nowa"} << QString();
        QTest::newRow("contractors") << int(PagePlace::ContractorsPanel) << own << "CustomersPanel";
        QTest::newRow("preview") << int(PagePlace::PreviewPanel) << own << "PreviewPanel";
        QTest::newRow("behaviour only") << int(PagePlace::None) << own << QString();
    }
    void pagesAndTheirPlaces()
    {
        QFETCH(int, place);
        QFETCH(QStringList, tabs);
        QFETCH(QString, panel);
        FrameworkFixture f(kModule);
        QStringList log;
        TDokumentyNowyForm form(f.ctx, nullptr, {}, recordingHooks(log, PagePlace(place), QStringLiteral("Nowa")));
        QCOMPARE(tabCaptions(form.PC), tabs);
        QCOMPARE(form.pages().size(), std::size_t(10));
        for (const QString &name : {QStringLiteral("CustomersPanel"), QStringLiteral("PreviewPanel")}) {
            auto *host = form.findChild<QWidget *>(name);
            // The contractors panel always holds the document's own contractor list.
            QCOMPARE(!host->isHidden(), name == panel || name == QLatin1String("CustomersPanel"));
            QCOMPARE(host->findChild<QWidget *>(QStringLiteral("Nowa")) != nullptr, name == panel);
        }
        QCOMPARE(form.Metryczka->DescriptionTabs->tabText(0), QStringLiteral("Opis dokumentu"));
        QCOMPARE(form.Metryczka->DescriptionTabs->tabText(1), QStringLiteral("Uwagi"));
    }

    // Each moment of the window reaches the installed pages.
    void hooksAtTheirMoments_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("moments");
        QTest::newRow("new, OK") << true << true
                                 << QStringList{"newRow", "load", "refresh", "activated", "okChecks", "check",
                                                "save", "closed confirmed"};
        QTest::newRow("new, Cancel") << true << false
                                     << QStringList{"newRow", "load", "refresh", "activated", "cancelled", "closed"};
        QTest::newRow("edit, Cancel") << false << false << QStringList{"load", "refresh", "activated", "closed"};
    }
    void hooksAtTheirMoments()
    {
        QFETCH(bool, add);
        QFETCH(bool, confirm);
        QFETCH(QStringList, moments);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int category = addCategory(f, QStringLiteral("Korespondencja"));
        int id = 0;
        if (!add) {
            id = addDocument(f, QStringLiteral("Pismo 1"), type);
            link(f, id, category);
        }
        QStringList log;
        const DocumentHooks hooks = recordingHooks(log);
        DocumentOpening opening;
        opening.categoryId = category;
        const int result = runWindow(
            f, id,
            [&](TDokumentyNowyForm *w) {
                w->Metryczka->DBnazwa->setText(QStringLiteral("Pismo 2"));
                if (confirm)
                    w->OkButton->click();
                else
                    w->CancelButton->click();
            },
            opening, hooks);
        QCOMPARE(result, confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(log, moments);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    // A type change rebuilds what depends on the type and tells the pages;
    // a responsible person's change and a category change re-run their checks.
    void typeAndClassificationChanges()
    {
        FrameworkFixture f(kModule);
        const int pismo = addType(f, QStringLiteral("Pismo"));
        const int umowa = addType(f, QStringLiteral("Umowa"), {QStringLiteral("data_dokumentu_wymagana")},
                                  QStringLiteral("Data zawarcia"));
        f.exec(QStringLiteral("select dbo.add_field('dokumenty', 'kwota', 'T', 50)"));
        const int field = f.insert("insert into app_fields (table_name, field_name, field_type, description, "
                                   "nazwa_systemowa, ordering, sys_user) values ('dokumenty', 'kwota', 'T', "
                                   "'Kwota', 'kwota', 1, 0) returning id");
        f.exec("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) values (?, ?, 1)",
               {umowa, field});
        f.grant(f.userId, QStringLiteral("dokument_dane_uzupelniajace"));
        f.signIn(f.userId); // the rights are read at sign-in
        const int id = addDocument(f, QStringLiteral("Pismo 1"), pismo);
        QStringList log;
        QString aliasBefore;
        bool fieldsBefore = true;
        runWindow(
            f, id,
            [&](TDokumentyNowyForm *w) {
                aliasBefore = w->Metryczka->DataDokumentuLabel->text();
                fieldsBefore = w->PC->isTabVisible(w->PC->indexOf(w->PolaDodatkowe->Page));
                log.clear();
                QComboBox *type = w->Klasyfikacja->DBtyp_dokumentu_id;
                type->setCurrentIndex(type->findData(umowa));
                QCOMPARE(w->Metryczka->DataDokumentuLabel->text(), QStringLiteral("Data zawarcia"));
                QVERIFY(fw::FormBuilder::isRequired(w->Metryczka->DataDokumentuLabel));
                QVERIFY(w->PC->isTabVisible(w->PC->indexOf(w->PolaDodatkowe->Page)));
                QCOMPARE(w->PolaDodatkowe->AddFields->fieldNames(), QStringList{"kwota"});
                QVERIFY(w->updatesEnabled());
                QComboBox *person = w->Klasyfikacja->DBuzytkownik_odpowiedzialny_id;
                person->setCurrentIndex(person->findData(f.adminId));
                w->CancelButton->click();
            },
            {}, recordingHooks(log));
        QCOMPARE(aliasBefore, QStringLiteral("Data pisma"));
        QVERIFY(!fieldsBefore);
        QCOMPARE(log, (QStringList{"typeChanged", "refresh", "classificationChanged", "closed"}));
    }

    // A new document takes its type's next number at once; a type change
    // replaces a number that no longer fits, a fitting one stays; Cancel frees it.
    void registrationNumbers()
    {
        FrameworkFixture f(kModule);
        const int pismo = addType(f, QStringLiteral("Pismo"));
        const int umowa = addType(f, QStringLiteral("Umowa"));
        const int bez = addType(f, QStringLiteral("Bez numeru"));
        f.exec(QStringLiteral("update typy_dokumentow set format_numeracji = case id when ? then 'P/{N2}' "
                              "when ? then 'U/{N2}' end"),
               {pismo, umowa});
        f.exec(QStringLiteral("update ustawienia set format_numeracji_dokumentow = 'P/{N2}'"));
        addDocument(f, QStringLiteral("Stare"), pismo);
        f.exec(QStringLiteral("update dokumenty set nr_rejestracyjny = 'P/01', nr_rej_indeks = 1"));
        QStringList numbers;
        auto stored = [&](TDokumentyNowyForm *w) {
            QSqlQuery q = db::execute(f.db(), QStringLiteral("select nr_rejestracyjny from dokumenty where id = ?"),
                                      {w->id()}, db::Access::Read);
            return q.next() ? q.value(0).toString() : QStringLiteral("?");
        };
        DocumentOpening opening;
        opening.typeId = pismo;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                QComboBox *type = w->Klasyfikacja->DBtyp_dokumentu_id;
                numbers << w->Metryczka->DBnr_rejestracyjny->text() << stored(w);
                type->setCurrentIndex(type->findData(umowa));
                numbers << w->Metryczka->DBnr_rejestracyjny->text() << stored(w);
                // The settings' format of a type without its own, which "U/01" does not fit either.
                type->setCurrentIndex(type->findData(bez));
                numbers << w->Metryczka->DBnr_rejestracyjny->text();
                type->setCurrentIndex(type->findData(pismo));
                numbers << w->Metryczka->DBnr_rejestracyjny->text();
                w->CancelButton->click();
            },
            opening);
        QCOMPARE(numbers, (QStringList{"P/02", "P/02", "U/01", "U/01", "P/02", "P/02"}));
        QCOMPARE(f.insert("select count(*) from dokumenty where nr_rejestracyjny is not null"), 1);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    // A stored document's edit right decides, as the window opens, whether
    // it can change anything.
    void editRightOnOpening_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("responsibleIsMe");
        QTest::addColumn<bool>("editable");
        QTest::newRow("everybody") << 1 << false << true;
        QTest::newRow("responsible person, me") << 4 << true << true;
        QTest::newRow("responsible person, another") << 4 << false << false;
    }
    void editRightOnOpening()
    {
        QFETCH(int, right);
        QFETCH(bool, responsibleIsMe);
        QFETCH(bool, editable);
        FrameworkFixture f(kModule);
        const int id = addDocument(f, QStringLiteral("Pismo"), addType(f, QStringLiteral("Pismo")));
        f.exec(QStringLiteral("update dokumenty set prawo_do_edycji = ?, uzytkownik_odpowiedzialny_id = ?"),
               {right, responsibleIsMe ? f.userId : f.adminId});
        bool opened = false;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            opened = w->FormEditable();
            w->CancelButton->click();
        });
        QCOMPARE(opened, editable);
    }

    // A type change gives the document the new type's edit right, level and
    // visibility; only an empty default right reads as 1.
    void typeDefaults_data()
    {
        QTest::addColumn<QVariant>("typeRight");
        QTest::addColumn<int>("right");
        QTest::newRow("the type's right") << QVariant(4) << 4;
        QTest::newRow("the level right") << QVariant(5) << 5;
        QTest::newRow("empty default") << QVariant() << 1;
    }
    void typeDefaults()
    {
        QFETCH(QVariant, typeRight);
        QFETCH(int, right);
        FrameworkFixture f(kModule);
        const int pismo = addType(f, QStringLiteral("Pismo"));
        const int umowa = addType(f, QStringLiteral("Umowa"));
        const int level = f.insert("insert into poziomy (nazwa, ordering, sys_user) values ('Kierownik', 1, 0) "
                                   "returning id");
        f.exec("update typy_dokumentow set dokument_prawo_do_edycji = ?, dokument_minimalny_poziom_id = ? where id = ?",
               {typeRight, level, umowa});
        const int id = addDocument(f, QStringLiteral("Pismo"), pismo);
        QVariant shownRight;
        QVariant shownLevel;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            QComboBox *type = w->Klasyfikacja->DBtyp_dokumentu_id;
            type->setCurrentIndex(type->findData(umowa));
            shownRight = w->bindings().find(QStringLiteral("prawo_do_edycji"))->value();
            shownLevel = w->bindings().find(QStringLiteral("minimalny_poziom_id"))->value();
            w->CancelButton->click();
        });
        QCOMPARE(shownRight.toInt(), right);
        QCOMPARE(shownLevel.toInt(), level);
    }

    // The responsible person must see the document's type and one of its
    // categories; until then an error panel shows and OK waits.
    void responsibleAccess_data()
    {
        QTest::addColumn<bool>("seesType");
        QTest::addColumn<bool>("seesCategory");
        QTest::addColumn<bool>("subcategory");
        QTest::addColumn<bool>("refused");
        QTest::newRow("sees both") << true << true << false << false;
        QTest::newRow("sees the parent category") << true << true << true << false;
        QTest::newRow("no category") << true << false << false << true;
        QTest::newRow("not the type") << false << true << false << true;
    }
    void responsibleAccess()
    {
        QFETCH(bool, seesType);
        QFETCH(bool, seesCategory);
        QFETCH(bool, subcategory);
        QFETCH(bool, refused);
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        int category = addCategory(f, QStringLiteral("Kadry"));
        const int granted = category;
        if (subcategory)
            category = f.insert("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                "values ('Urlopy', ?, 1, 0) returning id",
                                {granted});
        const int ewa = f.addUser(QStringLiteral("ewa"), QStringLiteral("no"));
        if (seesType)
            f.exec("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)", {ewa, type});
        if (seesCategory)
            f.exec("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) values (?, ?)",
                   {ewa, granted});
        const int id = addDocument(f, QStringLiteral("Pismo"), type);
        link(f, id, category);
        bool before = true;
        bool panel = false;
        bool ok = false;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            before = w->OkButton->isEnabled();
            QComboBox *person = w->Klasyfikacja->DBuzytkownik_odpowiedzialny_id;
            person->setCurrentIndex(person->findData(ewa));
            panel = !w->findChild<QLabel *>(QStringLiteral("ErrorPanel1"))->isHidden();
            ok = w->OkButton->isEnabled();
            w->CancelButton->click();
        });
        QVERIFY(before);
        QCOMPARE(panel, refused);
        QCOMPARE(ok, !refused);
    }

    // The left panel's group buttons: joining a picked document shows the
    // detach and list buttons; detaching after the question hides them again.
    void groupButtons()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("dokument_grupowanie"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int id = addDocument(f, QStringLiteral("Pismo"), type);
        const int partner = addDocument(f, QStringLiteral("Umowa"), type);
        QList<bool> shown;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            GroupPage &g = *w->Grupy;
            g.PickDocument = [partner] { return partner; };
            shown << !g.GrupujZDowolnymBtn->isHidden() << !g.OdlaczOdGrupyBtn->isHidden();
            g.GrupujZDowolnymBtn->click();
            shown << !g.OdlaczOdGrupyBtn->isHidden() << !g.PodgladGrupyBtn->isHidden();
            f.answerer.answer(DialogService::Yes);
            g.OdlaczOdGrupyBtn->click();
            shown << !g.OdlaczOdGrupyBtn->isHidden();
            w->CancelButton->click();
        });
        QCOMPARE(shown, (QList<bool>{true, false, true, true, false}));
        QCOMPARE(f.insert("select count(*) from dokumenty where group_id is not null"), 0);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    // OK's refusals in the order of its checks; each leaves the window open
    // on the page at fault, and a check that cannot run stops OK with an error.
    void okRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("page");
        QTest::newRow("no type") << "no type" << "Nie zdefiniowano typu dokumentu." << "Klasyfikacja dokumentu";
        QTest::newRow("no category") << "no category" << "Nie zdefiniowano kategorii dokumentu."
                                     << "Klasyfikacja dokumentu";
        QTest::newRow("no type and no category") << "no type, no category" << "Nie zdefiniowano typu dokumentu."
                                                 << "Klasyfikacja dokumentu";
        QTest::newRow("contractor required of a document")
            << "dokument_wymagane_dodanie_kontrahenta" << "Nie zdefiniowano żadnego kontrahenta."
            << "Metryczka dokumentu";
        QTest::newRow("the proceeding's flag, a plain document") << "postepowanie_wymagane_dodanie_kontrahenta"
                                                                 << "" << "";
        QTest::newRow("contractor required of a proceeding")
            << "postepowanie_wymagane_dodanie_kontrahenta, proceeding" << "Nie zdefiniowano żadnego kontrahenta."
            << "Metryczka dokumentu";
        QTest::newRow("the count cannot be read") << "broken count" << "" << "";
        QTest::newRow("the type's script on saving") << "script" << "Brak numeru umowy." << "Metryczka dokumentu";
        QTest::newRow("the type's script switched off") << "script off" << "" << "";
    }
    void okRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        QFETCH(QString, page);
        FrameworkFixture f(kModule);
        QStringList flags;
        if (setup.startsWith(QLatin1String("dokument_")) || setup.startsWith(QLatin1String("postepowanie_")))
            flags << setup.section(u',', 0, 0);
        const int type = addType(f, QStringLiteral("Pismo"), flags);
        const int category = addCategory(f, QStringLiteral("Korespondencja"));
        const bool proceeding = setup.contains(QLatin1String("proceeding"));
        const int id = addDocument(f, QStringLiteral("Pismo 1"), setup.contains(QLatin1String("no type")) ? 0 : type,
                                   proceeding ? QVariant(QStringLiteral("new")) : QVariant());
        if (!setup.contains(QLatin1String("no category")))
            link(f, id, category);
        if (setup.startsWith(QLatin1String("script")))
            f.exec("update typy_dokumentow set skrypt = ?, skrypt_aktywny = ? where id = ?",
                   {QStringLiteral("begin if sysEvent = 'OnSave' then ErrorMessage := 'Brak numeru umowy.'; end."),
                    setup == QLatin1String("script") ? QStringLiteral("yes") : QStringLiteral("no"), type});
        if (setup == QLatin1String("broken count"))
            // The links stay readable (the server's visibility of the document reads them); the count's
            // own column goes.
            f.database.execAsOwner(
                QStringLiteral("alter table dbo.dokumenty_kategorie rename column sys_deleted to sys_deleted_x"));
        QString shownPage;
        bool stayedOpen = false;
        int errorsBefore = 0;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            w->PC->setCurrentIndex(0);
            w->Metryczka->DBnazwa->setText(QStringLiteral("Pismo 2"));
            errorsBefore = f.errors.size();
            w->OkButton->click();
            stayedOpen = w->isVisible();
            shownPage = w->PC->tabText(w->PC->currentIndex());
            if (stayedOpen)
                w->CancelButton->click();
        });
        const bool refused = !refusal.isEmpty();
        const bool broken = setup == QLatin1String("broken count");
        QCOMPARE(stayedOpen, refused || broken);
        QCOMPARE(f.answerer.boxes().size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(f.answerer.boxes().at(0).text, refusal);
            QCOMPARE(f.answerer.boxes().at(0).caption, QStringLiteral("Dokument"));
            QCOMPARE(shownPage, page);
        }
        QCOMPARE(f.errors.size() - errorsBefore, broken ? 1 : 0);
        QCOMPARE(f.value(QStringLiteral("select nazwa from dokumenty where id = ?"), {id}).toString(),
                 refused || broken ? QStringLiteral("Pismo 1") : QStringLiteral("Pismo 2"));
    }

    // The checks of the pages make one list in OK's order, whichever page adds them.
    void okChecksInOrder()
    {
        FrameworkFixture f(kModule);
        QStringList log;
        TDokumentyNowyForm form(f.ctx, nullptr, {}, recordingHooks(log));
        QList<int> steps;
        for (const OkCheck &check : form.okChecks())
            steps << check.step;
        QCOMPARE(steps, (QList<int>{OkCheck::Classification, OkCheck::Classification, OkCheck::Number,
                                    OkCheck::Contractors, OkCheck::FileEvent, OkCheck::Script}));
    }

    // Everything a new document's window wrote goes with its Cancel: its
    // categories, contractors, files, participants and data-set rows, also
    // after a picker of the window was cancelled.
    void cancelledNewDocumentLeavesNothing()
    {
        FrameworkFixture f(kModule);
        addType(f, QStringLiteral("Pismo"));
        const int category = addCategory(f, QStringLiteral("Korespondencja"));
        const int other = addCategory(f, QStringLiteral("Umowy"));
        const int contractor = f.insert("insert into kontrahenci (nazwa, sys_user) values ('Jan Kowalski', 0) "
                                        "returning id");
        const int set = f.insert("insert into datasets (name, system_name, ordering, sys_user, "
                                 "show_in_document_window, document_window_add) values ('Auta', 'auta', 1, 0, "
                                 "'yes', 'yes') returning id");
        f.exec("select dbo.create_dataset_table('auta')");
        f.exec("insert into users_datasets (user_id, dataset_id, ordering) values (?, ?, 1)", {f.userId, set});
        f.exec("insert into document_types_datasets (document_type_id, dataset_id) select id, ? from typy_dokumentow",
               {set});
        const QStringList tables{"dokumenty", "dokumenty_kategorie", "dokumenty_kontrahenci", "pliki",
                                 "postepowania_osoby", "datasets_ext_auta", "data_changes"};
        auto counts = [&] {
            QList<int> n;
            for (const QString &t : tables)
                n << f.count(QStringLiteral("select count(*) from %1").arg(t));
            return n;
        };
        const QList<int> before = counts();
        DocumentOpening opening;
        opening.categoryId = category;
        opening.contractorId = contractor;
        bool written = false;
        const int result = runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                // The real picker, cancelled.
                f.answerer.answerWindow([](QObject *) { return int(QDialog::Rejected); });
                w->Klasyfikacja->CategoryAddButtonClick();
                w->Klasyfikacja->PickCategories = [other] { return QList<int>{other}; };
                w->Klasyfikacja->CategoryAddButtonClick();
                // What the pages of files, participants and data sets write at once.
                const int id = w->id();
                f.exec("insert into pliki (dokument_id, nazwa_pliku, sys_user) values (?, 'a.pdf', 0)", {id});
                f.exec("insert into postepowania_osoby (dokument_id, uzytkownik_id, sys_user) values (?, ?, 0)",
                       {id, f.userId});
                f.exec("insert into datasets_ext_auta (document_id, sys_user) values (?, 0)", {id});
                written = counts() != before;
                w->CancelButton->click();
            },
            opening);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(written);
        QCOMPARE(counts(), before);
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
    }

    // What the caller gives goes into a new row: a proceeding being prepared,
    // the type, the category and the contractor.
    void openingFromTheCaller_data()
    {
        QTest::addColumn<bool>("asProceeding");
        QTest::addColumn<bool>("callersType");
        QTest::newRow("plain document, default type") << false << false;
        QTest::newRow("proceeding, the caller's type") << true << true;
    }
    void openingFromTheCaller()
    {
        QFETCH(bool, asProceeding);
        QFETCH(bool, callersType);
        FrameworkFixture f(kModule);
        addType(f, QStringLiteral("Pismo"));
        const int standard = addType(f, QStringLiteral("Notatka"), {QStringLiteral("domyslny")});
        const int chosen = addType(f, QStringLiteral("Umowa"));
        const int category = addCategory(f, QStringLiteral("Korespondencja"));
        const int contractor = f.insert("insert into kontrahenci (nazwa, sys_user) values ('Jan Kowalski', 0) "
                                        "returning id");
        DocumentOpening opening;
        opening.asProceeding = asProceeding;
        opening.typeId = callersType ? chosen : 0;
        opening.categoryId = category;
        opening.contractorId = contractor;
        int id = 0;
        bool insertShown = false;
        const int result = runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                id = w->id();
                insertShown = !w->Klasyfikacja->InsertCategoryButton->isHidden();
                w->Metryczka->DBnazwa->setText(QStringLiteral("Pismo 1"));
                w->OkButton->click();
            },
            opening);
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(insertShown);
        QSqlQuery q(f.db());
        q.prepare("select coalesce(postepowanie_status, ''), typ_dokumentu_id, uzytkownik_odpowiedzialny_id, "
                  "prawo_do_edycji, data_dodania = current_date, sys_deleted from dokumenty where id = ?");
        q.addBindValue(id);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), asProceeding ? QStringLiteral("new") : QString());
        QCOMPARE(q.value(1).toInt(), callersType ? chosen : standard);
        QCOMPARE(q.value(2).toInt(), f.userId);
        QCOMPARE(q.value(3).toInt(), 1);
        QVERIFY(q.value(4).toBool());
        QCOMPARE(q.value(5).toString(), QStringLiteral("no"));
        QCOMPARE(f.count("select kategoria_id from dokumenty_kategorie where dokument_id = ?", {id}), category);
        QCOMPARE(f.count("select kontrahent_id from dokumenty_kontrahenci where dokument_id = ?", {id}), contractor);
    }

    // Rule M (description) and rule K (classification).
    void enablingRules_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("description");
        QTest::addColumn<bool>("classification");
        QTest::newRow("new row") << true << "" << "" << true << true;
        QTest::newRow("stored, no rights") << false << "" << "" << false << false;
        QTest::newRow("stored, proceeding being prepared") << false << "new" << "" << true << true;
        QTest::newRow("stored, description right") << false << "" << "dokument_edycja_metryczki_dokumentu" << true
                                                   << false;
        QTest::newRow("stored, classification right")
            << false << "" << "okno_dokumentu_zmiana_klasyfikacji_dokumentu" << false << true;
        QTest::newRow("finished proceeding, no rights") << false << "fin" << "" << false << false;
    }
    void enablingRules()
    {
        QFETCH(bool, add);
        QFETCH(QString, status);
        QFETCH(QString, right);
        QFETCH(bool, description);
        QFETCH(bool, classification);
        FrameworkFixture f(kModule);
        if (!right.isEmpty())
            f.grant(f.userId, right);
        f.signIn(f.userId); // the rights are read at sign-in
        const int type = addType(f, QStringLiteral("Pismo"));
        const int id = add ? 0 : addDocument(f, QStringLiteral("Pismo 1"), type,
                                             status.isEmpty() ? QVariant() : QVariant(status));
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            QCOMPARE(w->Metryczka->DBnazwa->isEnabled(), description);
            QCOMPARE(w->Metryczka->DBdata_waznosci->isEnabled(), description);
            QCOMPARE(w->Metryczka->DBopis->isReadOnly(), !description);
            QVERIFY(w->Metryczka->DBopis->isEnabled());
            QCOMPARE(w->Klasyfikacja->DBtyp_dokumentu_id->isEnabled(), classification);
            QCOMPARE(w->Klasyfikacja->DBuzytkownik_odpowiedzialny_id->isEnabled(), classification);
            QCOMPARE(w->Klasyfikacja->CategoryAddButton->isEnabled(), classification);
            w->CancelButton->click();
        });
    }

    void cancelledProceedings_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("editable");
        QTest::newRow("cancelled, locked by the settings") << "can" << "yes" << false << false;
        QTest::newRow("cancelled, administrator") << "can" << "yes" << true << true;
        QTest::newRow("cancelled, not locked") << "can" << "no" << false << true;
        QTest::newRow("finished, locked cancelled ones") << "fin" << "yes" << false << true;
    }
    void cancelledProceedings()
    {
        QFETCH(QString, status);
        QFETCH(QString, setting);
        QFETCH(bool, administrator);
        QFETCH(bool, editable);
        FrameworkFixture f(kModule);
        f.exec("insert into ustawienia (blokuj_edycje_dokumentow_anulowanych) values (?)", {setting});
        if (administrator)
            f.signIn(f.adminId);
        const int id = addFiledDocument(f, QStringLiteral("Pismo 1"), status);
        bool shownEditable = !editable;
        int lock = -1;
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            shownEditable = w->FormEditable() && w->OkButton->isVisible();
            lock = f.count("select coalesce(sys_edit_user, 0) from dokumenty where id = ?", {id});
            w->close();
        });
        QCOMPARE(shownEditable, editable);
        QCOMPARE(lock != 0, editable);
    }

    // Categories: the picked ones are added once, the selected ones removed
    // after the question, and the caller's category replaces them all.
    // "Usuń" of the categories is offered only while a category is chosen:
    // with none it would do nothing.
    void categoryDeleteNeedsAChoice()
    {
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("okno_dokumentu_zmiana_klasyfikacji_dokumentu"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int a = addCategory(f, QStringLiteral("Faktury"));
        const int id = addDocument(f, QStringLiteral("Pismo 1"), type);
        link(f, id, a);
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            ClassificationPage *k = w->Klasyfikacja;
            QVERIFY(k->CategoryAddButton->isEnabled());
            k->CategoriesView->selectAll();
            QVERIFY(k->CategoryDeleteButton->isEnabled());
            k->CategoriesView->clearSelection();
            QVERIFY(!k->CategoryDeleteButton->isEnabled());
            w->CancelButton->click();
        });
    }

    void categories()
    {
        FrameworkFixture f(kModule);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int a = addCategory(f, QStringLiteral("Faktury"));
        const int b = addCategory(f, QStringLiteral("Umowy"));
        const int c = addCategory(f, QStringLiteral("Korespondencja"));
        f.exec("update kategorie_dokumentow set sys_deleted = 'yes' where id = ?", {c});
        const int id = addDocument(f, QStringLiteral("Pismo 1"), type);
        link(f, id, a);
        auto categoriesOf = [&] {
            QList<int> ids;
            QSqlQuery q(f.db());
            q.prepare("select kategoria_id from dokumenty_kategorie where dokument_id = ? order by kategoria_id");
            q.addBindValue(id);
            q.exec();
            while (q.next())
                ids << q.value(0).toInt();
            return ids;
        };
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            ClassificationPage *k = w->Klasyfikacja;
            QCOMPARE(k->categoryRowCount(), 1);
            QVERIFY(k->InsertCategoryButton->isHidden()); // a stored document
            // An assigned one and a deleted one are skipped.
            k->PickCategories = [&] { return QList<int>{a, b, c}; };
            k->CategoryAddButtonClick();
            QCOMPARE(categoriesOf(), (QList<int>{a, b}));
            QCOMPARE(k->categoryRowCount(), 2);
            QCOMPARE(k->CategoriesView->currentIndex().data().toString(), QStringLiteral("Umowy"));
            k->PickCategories = [&] { return QList<int>{a}; };
            k->CategoryAddButtonClick();
            QCOMPARE(categoriesOf(), (QList<int>{a, b}));

            k->CategoriesView->selectAll();
            f.answerer.answer(DialogService::No);
            k->CategoryDeleteButtonClick();
            QCOMPARE(categoriesOf(), (QList<int>{a, b}));
            k->CategoriesView->selectAll();
            f.answerer.answer(DialogService::Yes);
            k->CategoryDeleteButtonClick();
            QCOMPARE(categoriesOf(), QList<int>{});
            QCOMPARE(k->categoryRowCount(), 0);
            w->CancelButton->click();
        });
        QCOMPARE(f.answerer.boxes().size(), 2);
        QCOMPARE(f.answerer.boxes().at(0).text, QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?"));
        QCOMPARE(f.answerer.boxes().at(0).caption, QStringLiteral("Potwierdź usunięcie"));
        QCOMPARE(f.answerer.boxes().at(0).buttons, int(DialogService::Yes | DialogService::No));
    }

    void insertCategoryReplacesAll()
    {
        FrameworkFixture f(kModule);
        addType(f, QStringLiteral("Pismo"));
        const int a = addCategory(f, QStringLiteral("Faktury"));
        const int b = addCategory(f, QStringLiteral("Umowy"));
        DocumentOpening opening;
        opening.categoryId = b;
        QList<int> after;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                w->Klasyfikacja->PickCategories = [a] { return QList<int>{a}; };
                w->Klasyfikacja->CategoryAddButtonClick();
                QCOMPARE(w->Klasyfikacja->categoryRowCount(), 2);
                w->Klasyfikacja->InsertCategoryButton->click();
                QSqlQuery q(f.db());
                q.prepare("select kategoria_id from dokumenty_kategorie where dokument_id = ?");
                q.addBindValue(w->id());
                q.exec();
                while (q.next())
                    after << q.value(0).toInt();
                w->CancelButton->click();
            },
            opening);
        QCOMPARE(after, QList<int>{b});
    }

    // The change history through the window: fields compared on OK, the
    // related lists against the snapshot taken at activation.
    void changeHistory_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("unchanged, OK") << "" << "ok" << QStringList{};
        QTest::newRow("name in another case") << "" << "case" << QStringList{"M:Nazwa"};
        QTest::newRow("name and signature") << "" << "name, signature"
                                            << QStringList{"M:Nazwa", "M:Sygnatura"};
        QTest::newRow("document date") << "" << "date" << QStringList{"M:Data dokumentu"};
        QTest::newRow("category added, Cancel") << "" << "category" << QStringList{"M:Kategorie dokumentu"};
        QTest::newRow("category added and removed") << "" << "category, remove" << QStringList{};
        QTest::newRow("proceeding being prepared") << "new" << "name, category" << QStringList{};
        QTest::newRow("running proceeding") << "run" << "name, category" << QStringList{};
    }
    void changeHistory()
    {
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(QStringList, records);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("dokument_edycja_metryczki_dokumentu"));
        f.grant(f.userId, QStringLiteral("okno_dokumentu_zmiana_klasyfikacji_dokumentu"));
        f.signIn(f.userId);
        const int type = addType(f, QStringLiteral("Pismo"));
        const int a = addCategory(f, QStringLiteral("Faktury"));
        const int b = addCategory(f, QStringLiteral("Umowy"));
        const int id = addDocument(f, QStringLiteral("Umowa najmu"), type,
                                   status.isEmpty() ? QVariant() : QVariant(status));
        link(f, id, a);
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            ClassificationPage *k = w->Klasyfikacja;
            if (action.contains(QLatin1String("case")))
                w->Metryczka->DBnazwa->setText(QStringLiteral("Umowa Najmu"));
            if (action.contains(QLatin1String("name")))
                w->Metryczka->DBnazwa->setText(QStringLiteral("Umowa dzierżawy"));
            if (action.contains(QLatin1String("date")))
                w->Metryczka->DBdata_dokumentu->setText(QStringLiteral("15.12.2026"));
            if (action.contains(QLatin1String("signature")))
                w->Metryczka->DBsygnatura->setText(QStringLiteral("AB/1"));
            if (action.contains(QLatin1String("category"))) {
                k->PickCategories = [b] { return QList<int>{b}; };
                k->CategoryAddButtonClick();
            }
            if (action.contains(QLatin1String("remove"))) {
                k->CategoriesView->setCurrentIndex(k->CategoriesView->model()->index(1, 0));
                f.answerer.answer(DialogService::Yes);
                k->CategoryDeleteButtonClick();
            }
            if (action.contains(QLatin1String("category")) && !action.contains(QLatin1String("name")))
                w->CancelButton->click();
            else
                w->OkButton->click();
        });
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.value(0)));
        QCOMPARE(changeColumns(f, id), records);
        if (action == QLatin1String("category")) {
            QCOMPARE(f.value("select old_value || '|' || new_value from data_changes where record_id = ?", {id})
                         .toString(),
                     QStringLiteral("Faktury|Faktury\nUmowy"));
            QCOMPARE(f.value("select external_data from data_changes where record_id = ?", {id}).toString(),
                     QStringLiteral("yes"));
        }
    }

    void addedDocumentRecord()
    {
        FrameworkFixture f(kModule);
        addType(f, QStringLiteral("Pismo"));
        const int category = addCategory(f, QStringLiteral("Faktury"));
        DocumentOpening opening;
        opening.categoryId = category;
        int id = 0;
        runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                id = w->id();
                w->Metryczka->DBnazwa->setText(QStringLiteral("Umowa"));
                w->Metryczka->DBnr_rejestracyjny->setText(QStringLiteral("12/2026"));
                w->OkButton->click();
            },
            opening);
        QCOMPARE(changeColumns(f, id), QStringList{"A:"});
        QCOMPARE(f.value("select record_description from data_changes where record_id = ?", {id}).toString(),
                 QStringLiteral("Umowa (12/2026)"));
        QCOMPARE(dataChanges(f, id), 1);
    }

    // A type's data sets for this user become tabs over the document's rows;
    // none hides the page.
    void datasetTabs()
    {
        FrameworkFixture f(kModule);
        const int pismo = addType(f, QStringLiteral("Pismo"));
        const int umowa = addType(f, QStringLiteral("Umowa"));
        f.exec("select dbo.create_dataset_table('auta')");
        const int set = f.insert("insert into datasets (name, system_name, ordering, sys_user, "
                                 "show_in_document_window, document_window_edit) values ('Auta', 'auta', 1, 0, "
                                 "'yes', 'yes') returning id");
        f.exec("insert into users_datasets (user_id, dataset_id, ordering) values (?, ?, 1)", {f.userId, set});
        f.exec("insert into document_types_datasets (document_type_id, dataset_id) values (?, ?)", {umowa, set});
        const int id = addDocument(f, QStringLiteral("Pismo 1"), pismo);
        runWindow(f, id, [&](TDokumentyNowyForm *w) {
            QTabWidget *pc = w->PC;
            QVERIFY(!pc->isTabVisible(pc->indexOf(w->Zbiory->Page)));
            QVERIFY(w->Zbiory->Tabs->SystemNames.isEmpty());
            QComboBox *type = w->Klasyfikacja->DBtyp_dokumentu_id;
            type->setCurrentIndex(type->findData(umowa));
            QVERIFY(pc->isTabVisible(pc->indexOf(w->Zbiory->Page)));
            QCOMPARE(w->Zbiory->Tabs->SystemNames, QStringList{"auta"});
            fw::TDatasetForm *rows = w->Zbiory->Tabs->shownRegister();
            QVERIFY(rows);
            QCOMPARE(rows->_grid_view_name, QStringLiteral("documents_datasets_ext_auta"));
            QCOMPARE((QList<bool>{rows->_add, rows->_edit, rows->_delete}), (QList<bool>{false, true, false}));
            w->CancelButton->click();
        });
    }

    // The server checks the documents right of the signed-in user again: a
    // plain user registers a document in a category only with the documents
    // or proceedings module's right, and edits with its edit flag; what the
    // database maintains itself and the edit lock need no right.
    void serverChecksTheModuleRight_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("edits");
        QTest::newRow("documents") << "moduly_dokumenty" << "yes,yes,yes" << true << true;
        QTest::newRow("proceedings") << "moduly_postepowania" << "yes,yes,no" << true << true;
        QTest::newRow("documents, adding only") << "moduly_dokumenty" << "yes,no,no" << true << false;
        QTest::newRow("documents, editing only") << "moduly_dokumenty" << "no,yes,no" << false << true;
        QTest::newRow("another module") << "moduly_kontrahenci" << "yes,yes,yes" << false << false;
    }
    void serverChecksTheModuleRight()
    {
        QFETCH(QString, right);
        QFETCH(QString, flags);
        QFETCH(bool, registers);
        QFETCH(bool, edits);
        FrameworkFixture f(QStringLiteral("moduly_raporty"));
        const int type = addType(f, QStringLiteral("Pismo"));
        const int category = addCategory(f, QStringLiteral("Korespondencja"));
        const int stored = addDocument(f, QStringLiteral("Pismo 1"), type);
        link(f, stored, category);
        const QStringList flag = flags.split(u',');
        f.exec("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = ?", {right});
        f.exec("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie, "
               "sys_user) select ?, id, ?, ?, ?, 0 from uprawnienia where nazwa_systemowa = ?",
               {f.userId, flag[0], flag[1], flag[2], right});
        f.signIn(f.userId);
        QVERIFY(!f.database.bindSession(f.db(), f.userId).isEmpty());
        const int documentsBefore = f.count("select count(*) from dokumenty");

        DocumentOpening opening;
        opening.categoryId = category;
        const int result = runWindow(
            f, 0,
            [&](TDokumentyNowyForm *w) {
                w->Metryczka->DBnazwa->setText(QStringLiteral("Pismo 2"));
                w->OkButton->click();
                if (w->isVisible())
                    w->CancelButton->click();
            },
            opening);
        QCOMPARE(result, registers ? int(QDialog::Accepted) : -1);
        QCOMPARE(f.count("select count(*) from dokumenty"), documentsBefore + (registers ? 1 : 0));
        if (!registers)
            QCOMPARE(f.told.value(0), QStringLiteral("Nie masz uprawnień do tego modułu."));

        f.errors.clear();
        const bool renamed = f.exec("update dokumenty set nazwa = 'Pismo 3' where id = ?", {stored});
        QCOMPARE(renamed, edits);
        QCOMPARE(f.exec("insert into dokumenty_kategorie (dokument_id, kategoria_id) values (?, ?)",
                        {stored, category}),
                 registers || edits);
        // What any bound session may do.
        QVERIFY(f.exec("update dokumenty set customers_names = 'Jan Kowalski' where id = ?", {stored}));
        QVERIFY(f.exec("update dokumenty set sys_edit_user = ? where id = ?", {f.userId, stored}));
    }

    // Commands of scripts the window does not know go to its pages.
    void scriptCommandsReachThePages()
    {
        FrameworkFixture f(kModule);
        QStringList log;
        TDokumentyNowyForm form(f.ctx, nullptr, {}, recordingHooks(log));
        QCOMPARE(form.ExternalScriptAction(QStringLiteral("PROBE"), 7, {}, {}), QVariant(7));
        QCOMPARE(form.ExternalScriptAction(QStringLiteral("UNKNOWN"), 7, {}, {}), QVariant());
        QCOMPARE(log, QStringList{"scriptAction"});
    }
};

QTEST_MAIN(TestDocumentWindow)
#include "tst_documentwindow.moc"
