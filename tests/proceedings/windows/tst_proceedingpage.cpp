/*
 * Opens the document window with the proceeding page hooked in and checks what the page lists,
 * what starting a proceeding writes, and that a plain document is left alone. The tests prepare
 * rows, queue the answers to expected questions and then call runWindow(), whose callback acts as
 * the user. Results are read from the database after the window is gone, so they show what was
 * really stored.
 */
#include "proceedings/windows/proceedingpage.h"
#include "tests/documents/windows/documentfixture.h"

#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace arvena;
using namespace arvena::proceedings;
using namespace arvena::test::documents;
using arvena::test::FrameworkFixture;

namespace {
// Returns the first page of the wanted class, or null when the window has none. The window's list
// keeps ownership, so the pointer must not be used after runWindow() returns.
ProceedingPage *pageOf(TDokumentyNowyForm *form)
{
    for (const auto &page : form->pages())
        if (auto *p = dynamic_cast<ProceedingPage *>(page.get()))
            return p;
    return nullptr;
}

// Reads the first column through the view's model, so the names come in the order the user sees
// them.
QStringList listed(ProceedingPage *page)
{
    QStringList out;
    const auto *model = page->UsersView->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

QString status(FrameworkFixture &f, int document)
{
    return f.value(QStringLiteral("select postepowanie_status from dokumenty where id = ?"), {document}).toString();
}
} // namespace

class TestProceedingPage : public QObject {
    Q_OBJECT
private slots:
    // The page of a proceeding being prepared: the user's default path is
    // its first path; starting it saves the document and starts the first
    // stage. Without participants the start stops with the reason and the
    // window stays open.
    void prepareAndStart_data()
    {
        QTest::addColumn<bool>("withDefaultPath");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<QStringList>("warnings");
        // The second default participant is stored as -1 and is listed as "Jan anna", after the
        // administrator's "Jan szef". The order follows the `ordering` values 1 and 2.
        QTest::newRow("default path") << true << QStringList{"Jan szef", "Jan anna"} << "run" << QStringList{};
        QTest::newRow("no participants") << false << QStringList{} << "new"
                                         << QStringList{"Nie zdefiniowano uczestników postępowania."};
    }
    void prepareAndStart()
    {
        QFETCH(bool, withDefaultPath);
        QFETCH(QStringList, path);
        FrameworkFixture f(kModule);
        f.grant(f.userId, QStringLiteral("moduly_postepowania"));
        const int type = addType(f, QStringLiteral("Umowa"));
        const int document = addDocument(f, QStringLiteral("Umowa najmu"), type, QStringLiteral("new"));
        link(f, document, addCategory(f, QStringLiteral("Umowy")));
        if (withDefaultPath) {
            f.exec(QStringLiteral("insert into uzytkownicy_domyslni_uczestnicy_postepowania (uzytkownik_id, "
                                  "uczestnik_postepowania_id, ordering) values (?, ?, 1), (?, -1, 2)"),
                   {f.userId, f.adminId, f.userId});
        }
        // The window gets the page through these hooks; without the factory pageOf() would find
        // nothing.
        DocumentHooks hooks;
        hooks.pages.append(ProceedingPage::factory());
        QStringList shown;
        f.answerer.answer(DialogService::Yes); // "Czy uruchomić postępowanie?"
        runWindow(
            f, document,
            [&](TDokumentyNowyForm *form) {
                ProceedingPage *page = pageOf(form);
                QVERIFY(page);
                shown = listed(page);
                page->UruchomPostepowanieBtn->click();
                // A successful start closes the window by itself. After the warning it is still
                // open and has to be cancelled here for runWindow() to end.
                if (form->isVisible())
                    form->CancelButton->click();
            },
            {}, hooks);
        QCOMPARE(shown, path);
        QTEST(status(f, document), "statusAfter");
        QStringList warnings;
        for (const auto &box : f.answerer.boxes())
            if (box.icon == DialogService::Warning)
                warnings << box.text;
        QTEST(warnings, "warnings");
        // A start leaves two history rows, and a refused one must leave none.
        QCOMPARE(f.count(QStringLiteral("select count(*) from postepowania_etapy where dokument_id = ?"), {document}),
                 withDefaultPath ? 2 : 0);
    }

    // A plain document has no page "Postępowanie" and gets no path.
    void plainDocument()
    {
        FrameworkFixture f(kModule);
        const int document = addDocument(f, QStringLiteral("Pismo"), addType(f, QStringLiteral("Pismo")));
        // A default path exists here too, so the empty path checked at the end comes from the
        // document being plain, not from a user without defaults.
        f.exec(QStringLiteral("insert into uzytkownicy_domyslni_uczestnicy_postepowania (uzytkownik_id, "
                              "uczestnik_postepowania_id, ordering) values (?, ?, 1)"),
               {f.userId, f.adminId});
        DocumentHooks hooks;
        hooks.pages.append(ProceedingPage::factory());
        // Starts as true, so the test also fails if the callback is not run.
        bool tabShown = true;
        runWindow(
            f, document,
            [&](TDokumentyNowyForm *form) {
                // The page object is there for a plain document as well; what must be missing is
                // its visible tab.
                tabShown = form->PC->isTabVisible(form->PC->indexOf(pageOf(form)->Page));
                form->CancelButton->click();
            },
            {}, hooks);
        QVERIFY(!tabShown);
        QCOMPARE(f.count(QStringLiteral("select count(*) from postepowania_osoby where dokument_id = ?"), {document}),
                 0);
    }
};

QTEST_MAIN(TestProceedingPage)
#include "tst_proceedingpage.moc"
