#pragma once
#include "tests/support/frameworkfixture.h"

#include "framework/core/editlock.h"
#include "framework/windows/formclassform.h"
#include "framework/windows/formlistingform.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>

// The contract every register keeps: add, edit and delete through its record
// window with the row located afterwards, the delete's lock check, rights
// that disable operations (and handlers that refuse when called directly),
// and picking. A register's test describes it once (RegisterSpec) and calls
// these from its own slots.
namespace arvena::test::registers {

struct RegisterSpec {
    QString table;
    QString module; // the right name
    std::function<std::unique_ptr<fw::TFormListingForm>(fw::FrameworkContext &)> create;
    std::function<fw::TFormClassForm *(fw::TFormListingForm *)> recordWindow;
    // Types a valid row into a record window, `name` as its title.
    std::function<void(fw::TFormClassForm *, const QString &name)> fill;
    // Inserts a live row named `name`; returns its id.
    std::function<int(FrameworkFixture &, const QString &name)> addRow;
};

inline fw::ListingConfig config(const RegisterSpec &spec, bool selectMode = false, bool multiSelect = false)
{
    fw::ListingConfig c;
    c.PermissionName = spec.module;
    c.GridViewName = spec.table;
    c.TableName = spec.table;
    c.ModuleCaption = QStringLiteral("Rejestr");
    c.SelectMode = selectMode;
    c.MultiSelect = multiSelect;
    c.FormClass = spec.recordWindow;
    return c;
}

// A register configured, shown and activated as a modal register is.
inline std::unique_ptr<fw::TFormListingForm> openRegister(const RegisterSpec &spec, FrameworkFixture &f,
                                                          bool selectMode = false, bool multiSelect = false)
{
    auto form = spec.create(f.ctx);
    form->SetListing(config(spec, selectMode, multiSelect));
    form->show();
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    return form;
}

// Plays the user of the next record window: waits for its activation, lets
// `act` work in it and returns its result.
inline void answerRecordWindow(FrameworkFixture &f, std::function<void(fw::TFormClassForm *)> act)
{
    f.answerer.answerWindow([act](QObject *window) {
        auto *form = qobject_cast<fw::TFormClassForm *>(window);
        if (!form)
            return -1;
        form->show();
        if (!QTest::qWaitFor([form] { return form->FormShowed; }))
            return -1;
        act(form);
        return form->isVisible() ? -1 : form->result();
    });
}

// Docked in the main window on a screen 1024 pixels wide, the register asks
// for no more width than there is, and at that width none of its buttons
// is narrower than its text needs.
inline void fitsNarrowScreen(fw::TFormListingForm &form)
{
    constexpr int ScreenWidth = 1024;
    constexpr int MainWindowFrame = 24; // the main window's frame and margins
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    form.setParent(&page, Qt::Widget); // as the main window docks a module
    form.setMinimumSize(0, 0);
    layout->addWidget(&form);
    const int minimum = page.minimumSizeHint().width();
    page.resize(ScreenWidth - MainWindowFrame, 700);
    page.show();
    QTest::qWait(50); // the layout settles and the filter bar fits itself
    QStringList squeezed;
    for (QAbstractButton *button : form.findChildren<QAbstractButton *>()) {
        bool ownWidth = true; // the buttons of tab bars and grids are theirs
        for (QWidget *up = button->parentWidget(); up && up != &form; up = up->parentWidget())
            ownWidth = ownWidth && !qobject_cast<QTabBar *>(up) && !qobject_cast<QAbstractItemView *>(up);
        if (ownWidth && button->isVisibleTo(&form)
            && button->width() < std::min(button->sizeHint().width(), button->maximumWidth()))
            squeezed << button->objectName() + QLatin1Char(' ') + button->text();
    }
    page.hide();
    layout->removeWidget(&form);
    form.setParent(nullptr);
    QVERIFY2(minimum <= ScreenWidth - MainWindowFrame, qPrintable(QString::number(minimum)));
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral(", "))));
}

inline void fitsNarrowScreen(const RegisterSpec &spec)
{
    FrameworkFixture f(spec.module);
    auto form = openRegister(spec, f);
    QVERIFY(form);
    fitsNarrowScreen(*form);
}

inline QStringList boxTexts(const DialogAnswerer &a)
{
    QStringList texts;
    for (const auto &b : a.boxes())
        texts << b.text;
    return texts;
}

inline QString rowState(const FrameworkFixture &f, const RegisterSpec &spec, int id)
{
    return f.value(QStringLiteral("select sys_deleted from %1 where id = ?").arg(spec.table), {id}).toString();
}

// Adding and editing through the record window; the row is current afterwards.
inline void addAndEdit(const RegisterSpec &spec)
{
    FrameworkFixture f(spec.module);
    spec.addRow(f, QStringLiteral("Alfa"));
    spec.addRow(f, QStringLiteral("Beta"));
    auto form = openRegister(spec, f);
    QVERIFY(form);
    QCOMPARE(form->GetRecordsCount(), 2);

    answerRecordWindow(f, [&](fw::TFormClassForm *w) {
        spec.fill(w, QStringLiteral("Gamma"));
        w->OkButton->click();
    });
    form->AddButton->click();
    QCOMPARE(boxTexts(f.answerer), QStringList());
    QCOMPARE(form->GetRecordsCount(), 3);
    const int added = form->GetSelectedID();
    QCOMPARE(form->GetRecordTitle(), QStringLiteral("Gamma"));
    QCOMPARE(rowState(f, spec, added), QStringLiteral("no"));

    form->DBView->GridGoFirst();
    const int first = form->GetSelectedID();
    answerRecordWindow(f, [&](fw::TFormClassForm *w) {
        spec.fill(w, QStringLiteral("Żmija"));
        w->OkButton->click();
    });
    form->EditButton->click();
    QCOMPARE(form->GetSelectedID(), first);
    QCOMPARE(form->GetRecordTitle(), QStringLiteral("Żmija"));
    QCOMPARE(f.count(QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ?").arg(spec.table), {first}),
             0);

    // A cancelled add leaves nothing behind and the list as it was.
    answerRecordWindow(f, [&](fw::TFormClassForm *w) { w->CancelButton->click(); });
    form->AddButton->click();
    QCOMPARE(form->GetRecordsCount(), 3);
    QCOMPARE(f.count(QStringLiteral("select count(*) from %1 where sys_deleted = 'new'").arg(spec.table)), 0);
    QCOMPARE(f.errors, QStringList());
}

// A committed change reaches every register of the table: a second register
// shows the rows added, renamed and deleted through the first one's record
// window, keeping its own current row.
inline void recordEvents(const RegisterSpec &spec)
{
    FrameworkFixture f(spec.module);
    const int alfa = spec.addRow(f, QStringLiteral("Alfa"));
    auto first = openRegister(spec, f);
    auto second = openRegister(spec, f);
    QVERIFY(first && second);
    QVERIFY(second->DBView->locate(alfa));

    answerRecordWindow(f, [&](fw::TFormClassForm *w) {
        spec.fill(w, QStringLiteral("Gamma"));
        w->OkButton->click();
    });
    first->AddButton->click();
    const int gamma = first->GetSelectedID();
    QCOMPARE(second->GetRecordsCount(), 2);
    QCOMPARE(second->GetSelectedID(), alfa);

    QVERIFY(first->DBView->locate(alfa));
    answerRecordWindow(f, [&](fw::TFormClassForm *w) {
        spec.fill(w, QStringLiteral("Delta"));
        w->OkButton->click();
    });
    first->EditButton->click();
    QCOMPARE(second->GetRecordTitle(), QStringLiteral("Delta"));

    QVERIFY(first->DBView->locate(gamma));
    f.answerer.answer(DialogService::Yes);
    first->DeleteButton->click();
    QCOMPARE(rowState(f, spec, gamma), QStringLiteral("yes"));
    QCOMPARE(second->GetRecordsCount(), 1);
    QCOMPARE(f.errors, QStringList());
}

inline void deleting_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("which"); // 0 first, 1 last
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("selectedAfter");
    QTest::newRow("yes, first row: the next is selected") << int(DialogService::Yes) << 0 << "yes"
                                                          << "Beta";
    QTest::newRow("yes, last row: the previous is selected") << int(DialogService::Yes) << 1 << "yes"
                                                             << "Beta";
    QTest::newRow("no") << int(DialogService::No) << 0 << "no"
                        << "Alfa";
}

inline void deleting(const RegisterSpec &spec)
{
    QFETCH(int, answer);
    QFETCH(int, which);
    QFETCH(QString, state);
    QFETCH(QString, selectedAfter);
    FrameworkFixture f(spec.module);
    const int ids[] = {spec.addRow(f, QStringLiteral("Alfa")), spec.addRow(f, QStringLiteral("Beta")),
                       spec.addRow(f, QStringLiteral("Gamma"))};
    auto form = openRegister(spec, f);
    QVERIFY(form);
    const int id = which == 0 ? ids[0] : ids[2];
    QVERIFY(form->DBView->locate(id));
    f.answerer.answer(DialogService::Button(answer));
    form->DeleteButton->click();
    QCOMPARE(boxTexts(f.answerer), QStringList{"Czy na pewno chcesz usunąć wybraną pozycję?"});
    QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Potwierdź"));
    QCOMPARE(rowState(f, spec, id), state);
    QCOMPARE(form->GetRecordsCount(), state == QLatin1String("yes") ? 2 : 3);
    QCOMPARE(form->GetRecordTitle(),
             which == 1 && state == QLatin1String("no") ? QStringLiteral("Gamma") : selectedAfter);
    QCOMPARE(form->_last_deleted_id, state == QLatin1String("yes") ? id : 0);
    QCOMPARE(f.errors, QStringList());
}

// A row that another live client holds is refused with the holder's name,
// also when the holder is the signed-in user's own window; a stale lock of a
// crashed client does not stop the delete.
inline void deleteLock_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("another live client") << "other" << false;
    QTest::newRow("own window") << "own" << false;
    QTest::newRow("stale after a crash") << "stale" << true;
}

inline void deleteLock(const RegisterSpec &spec)
{
    QFETCH(QString, holder);
    QFETCH(bool, deleted);
    FrameworkFixture f(spec.module);
    const int id = spec.addRow(f, QStringLiteral("Alfa"));
    auto other = f.otherWorkstation();
    fw::EditLock theirs;
    int seen = 0;
    if (holder != QLatin1String("own")) {
        QCOMPARE(theirs.acquire(other->database(), spec.table, id, QStringLiteral("no"), f.adminId, &seen),
                 fw::EditLock::Outcome::Taken);
        if (holder == QLatin1String("stale")) {
            // The server ends a closed session's backend a moment after the close.
            const int held = f.advisoryLocks();
            other.reset();
            QTRY_VERIFY_WITH_TIMEOUT(f.advisoryLocks() < held, 10000);
        }
    }
    auto form = openRegister(spec, f);
    QVERIFY(form);
    std::unique_ptr<fw::TFormClassForm> own;
    if (holder == QLatin1String("own")) {
        own.reset(spec.recordWindow(form.get()));
        QVERIFY(own->SetId(id, 0, spec.table, QStringLiteral("Rejestr")));
    }
    QVERIFY(form->DBView->locate(id));
    f.answerer.answer(DialogService::Yes);
    form->DeleteButtonClick();
    QCOMPARE(rowState(f, spec, id), deleted ? QStringLiteral("yes") : QStringLiteral("no"));
    if (!deleted) {
        const QString name = holder == QLatin1String("own") ? QStringLiteral("Jan anna") : QStringLiteral("Jan szef");
        QCOMPARE(boxTexts(f.answerer),
                 QStringList{QStringLiteral("Ten rekord jest teraz edytowany przez użytkownika \"%1\".").arg(name)});
    }
}

// Rights taken away disable the operations, and the handlers refuse too.
inline void rights_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canDelete");
    QTest::newRow("all") << "" << true << true << true;
    QTest::newRow("no add, no delete") << "-*-" << false << true << false;
    QTest::newRow("view only") << "---" << false << false << false;
}

inline void rights(const RegisterSpec &spec)
{
    QFETCH(QString, filter);
    QFETCH(bool, canAdd);
    QFETCH(bool, canEdit);
    QFETCH(bool, canDelete);
    FrameworkFixture f(spec.module);
    const int id = spec.addRow(f, QStringLiteral("Alfa"));
    auto form = spec.create(f.ctx);
    fw::ListingConfig c = config(spec);
    c.PermissionFilter = filter;
    form->SetListing(c);
    form->show();
    QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
    QCOMPARE(form->AddButton->isEnabled(), canAdd);
    QCOMPARE(form->DeleteButton->isEnabled(), canDelete);
    QCOMPARE(form->EditButton->text(), canEdit ? QStringLiteral("Edytuj") : QStringLiteral("Zobacz"));

    // Called directly, past the buttons.
    f.answerer.answer(DialogService::Yes);
    form->DeleteButtonClick();
    QCOMPARE(rowState(f, spec, id), canDelete ? QStringLiteral("yes") : QStringLiteral("no"));
    if (canDelete)
        return;
    form->AddButtonClick();
    QCOMPARE(f.count(QStringLiteral("select count(*) from %1").arg(spec.table)), canAdd ? 2 : 1);
    bool editable = true;
    int lock = -1;
    answerRecordWindow(f, [&](fw::TFormClassForm *w) {
        editable = w->FormEditable();
        lock = f.count(QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ?").arg(spec.table), {id});
        w->close();
    });
    form->EditButtonClick();
    QCOMPARE(editable, canEdit);
    QCOMPARE(lock, canEdit ? f.userId : 0);
}

// Picking returns the focused row, or the selected rows with multi-selection;
// nothing picked keeps the window open with a warning; cancelling clears it.
inline void picking(const RegisterSpec &spec)
{
    FrameworkFixture f(spec.module);
    const int a = spec.addRow(f, QStringLiteral("Alfa"));
    const int b = spec.addRow(f, QStringLiteral("Beta"));
    {
        auto form = openRegister(spec, f, true);
        QVERIFY(form);
        QVERIFY(form->OkButton->isVisible());
        QVERIFY(form->DBView->locate(b));
        form->OkButton->click();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(form->SelectedID, b);
        QCOMPARE(form->IDS, QStringList{QString::number(b)});
    }
    {
        auto form = openRegister(spec, f, true, true);
        QVERIFY(form);
        form->DBView->selectAll();
        form->OkButton->click();
        QCOMPARE(form->IDS, (QStringList{QString::number(a), QString::number(b)}));
        form->CancelButton->click();
        QCOMPARE(form->SelectedID, 0);
    }
    {
        auto form = spec.create(f.ctx);
        form->GlobalSearchCondition = QStringLiteral("K.id = 0");
        form->SetListing(config(spec, true));
        form->show();
        QVERIFY(QTest::qWaitFor([&] { return form->FormActivated; }));
        form->OkButton->click();
        QVERIFY(form->isVisible());
        QCOMPARE(boxTexts(f.answerer), QStringList{"Wybierz przynajmniej jedną pozycję."});
    }
}

} // namespace arvena::test::registers
