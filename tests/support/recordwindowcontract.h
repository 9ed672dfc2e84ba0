#pragma once
#include "tests/support/frameworkfixture.h"

#include "framework/core/editlock.h"
#include "framework/core/recordbuffer.h"
#include "framework/windows/formclassform.h"

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

// The contract every record window keeps: its closing paths, its edit lock
// against other clients, and sign-out while it is open. A window's test
// describes the window once (RecordWindowSpec) and calls these from its own
// slots, e.g.
//     void closingPaths_data() { contract::closingPathRows(); }
//     void closingPaths() { contract::closingPath(spec()); }
namespace arvena::test::contract {

struct RecordWindowSpec {
    QString table;
    QString module; // the right name; logged modules get log rows
    std::function<std::unique_ptr<fw::TFormClassForm>(fw::FrameworkContext &)> create;
    // Types valid values into the editors of a window that will be confirmed.
    std::function<void(fw::TFormClassForm *)> fill;
    // Inserts a live row the window can open; returns its id.
    std::function<int(FrameworkFixture &)> existingRow;
    // Prepares the database before anything (e.g. test tables).
    std::function<void(FrameworkFixture &)> prepare = [](FrameworkFixture &) {};
};

enum class Opening {
    Add,
    Edit,
    ReadOnly
};
enum class Closing {
    Ok,
    OkUnchanged, // OK without typing anything: the window closes, nothing is written
    Cancel,
    Esc,
    CloseBox
};

// Opens the window as an opener does; null (after SetId's message) when it
// could not be opened.
inline std::unique_ptr<fw::TFormClassForm> open(const RecordWindowSpec &spec, FrameworkFixture &f, int id,
                                                bool editable = true)
{
    auto form = spec.create(f.ctx);
    form->_ModuleName = spec.module;
    if (!form->SetId(id, 0, spec.table, QStringLiteral("Moduł")))
        return nullptr;
    form->SetFields();
    if (!editable)
        form->SetFormEditable(false);
    return form;
}

// Shows the window in the answerer's place of its modal loop and waits for
// its deferred activation.
inline bool showAndActivate(fw::TFormClassForm *form)
{
    form->show();
    return QTest::qWaitFor([form] { return form->FormShowed; });
}

// Runs the window's modal loop with the answerer playing its user: once the
// window is shown and active, `act` works in it. The window's result; -1 when
// it was not shown or stayed open.
inline int playModal(DialogAnswerer &answerer, fw::TFormClassForm &form, const std::function<void()> &act)
{
    answerer.answerWindow([&](QObject *) {
        if (!showAndActivate(&form))
            return -1;
        act();
        return form.isVisible() ? -1 : form.result();
    });
    return form.showModal();
}

inline void closeBy(fw::TFormClassForm *form, Closing closing)
{
    switch (closing) {
    case Closing::Ok:
    case Closing::OkUnchanged:
        form->OkButton->click();
        break;
    case Closing::Cancel:
        form->CancelButton->click();
        break;
    case Closing::Esc:
        QTest::keyClick(form, Qt::Key_Escape);
        break;
    case Closing::CloseBox:
        form->close();
        break;
    }
}

inline QStringList logOperations(const FrameworkFixture &f, const QString &module)
{
    QStringList out;
    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("select operation_type from sys_logs where module = ? order by id"));
    q.addBindValue(module);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Windows that never add a row (the password window) leave out the add rows;
// windows that cannot be confirmed as they open, the unchanged OK.
inline void closingPathRows(bool withAdd = true, bool withUnchangedOk = true)
{
    QTest::addColumn<int>("opening");
    QTest::addColumn<int>("closing");
    QTest::addColumn<bool>("rowKept");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("logged");
    if (withAdd) {
        QTest::newRow("add, OK") << int(Opening::Add) << int(Closing::Ok) << true << true << QStringList{"add"};
        QTest::newRow("add, Cancel") << int(Opening::Add) << int(Closing::Cancel) << false << false << QStringList{};
        QTest::newRow("add, Esc") << int(Opening::Add) << int(Closing::Esc) << false << false << QStringList{};
        QTest::newRow("add, close box") << int(Opening::Add) << int(Closing::CloseBox) << false << false
                                        << QStringList{};
    }
    QTest::newRow("edit, OK") << int(Opening::Edit) << int(Closing::Ok) << true << true << QStringList{"view", "edit"};
    if (withUnchangedOk)
        QTest::newRow("edit, OK without a change")
            << int(Opening::Edit) << int(Closing::OkUnchanged) << true << false << QStringList{"view"};
    QTest::newRow("edit, Esc") << int(Opening::Edit) << int(Closing::Esc) << true << false << QStringList{"view"};
    QTest::newRow("read-only view") << int(Opening::ReadOnly) << int(Closing::CloseBox) << true << false
                                    << QStringList{"view"};
}

// The row's system columns and the log after each way in and out.
inline void closingPath(const RecordWindowSpec &spec)
{
    QFETCH(int, opening);
    QFETCH(int, closing);
    QFETCH(bool, rowKept);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, logged);
    FrameworkFixture f;
    spec.prepare(f);
    const QString t = spec.table;
    int id = 0;
    if (opening != int(Opening::Add)) {
        id = spec.existingRow(f);
        f.exec(QStringLiteral("update %1 set sys_date = '2001-01-01', sys_edit = null where id = ?").arg(t), {id});
    }
    auto form = open(spec, f, id, opening != int(Opening::ReadOnly));
    QVERIFY(form);
    id = form->id();
    int lockWhileShown = -1;
    f.answerer.answerWindow([&](QObject *) {
        if (!showAndActivate(form.get()))
            return -1;
        lockWhileShown = f.count(QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ?").arg(t), {id});
        if (closing == int(Closing::Ok))
            spec.fill(form.get());
        closeBy(form.get(), Closing(closing));
        return form->isVisible() ? -1 : form->result();
    });
    const int result = form->showModal();
    const bool accepted = confirmed || closing == int(Closing::OkUnchanged);
    QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(lockWhileShown, opening == int(Opening::ReadOnly) ? 0 : f.userId);
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.boxes().value(0).text));
    QCOMPARE(f.errors, QStringList());
    form.reset();

    QSqlQuery q(f.db());
    q.prepare(QStringLiteral("select sys_deleted, coalesce(sys_user, 0), coalesce(sys_edit, 0), "
                             "coalesce(sys_edit_user, 0), sys_date > '2001-01-01' from %1 where id = ?")
                  .arg(t));
    q.addBindValue(id);
    QVERIFY(q.exec());
    QCOMPARE(q.next(), rowKept);
    if (rowKept) {
        QCOMPARE(q.value(0).toString(), QStringLiteral("no"));
        if (opening == int(Opening::Add))
            QCOMPARE(q.value(1).toInt(), f.userId);
        QCOMPARE(q.value(2).toInt(), confirmed ? f.userId : 0);
        QCOMPARE(q.value(3).toInt(), 0);
        // sys_date moves with a confirmed edit; a new row has its default.
        if (opening != int(Opening::Add))
            QCOMPARE(q.value(4).toBool(), confirmed);
    }
    QCOMPARE(logOperations(f, spec.module), SysLogWriter::IsLoggedModule(spec.module) ? logged : QStringList());
    QCOMPARE(f.count("select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()"), 0);
}

// Another live client holds the row: a user gets the warning and a read-only
// window; an administrator who answers Yes takes the lock over, and the other
// client's save is refused.
inline void liveLockRows()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("answer");
    QTest::newRow("user") << false << int(DialogService::Ok);
    QTest::newRow("administrator keeps out") << true << int(DialogService::No);
    QTest::newRow("administrator takes over") << true << int(DialogService::Yes);
}

inline void liveLock(const RecordWindowSpec &spec)
{
    QFETCH(bool, administrator);
    QFETCH(int, answer);
    FrameworkFixture f;
    spec.prepare(f);
    const int id = spec.existingRow(f);
    const int holder = administrator ? f.userId : f.adminId;
    const int me = administrator ? f.adminId : f.userId;
    f.signIn(me);
    auto other = f.otherWorkstation();
    fw::EditLock theirs;
    int seen = 0;
    QCOMPARE(theirs.acquire(other->database(), spec.table, id, QStringLiteral("no"), holder, &seen),
             fw::EditLock::Outcome::Taken);

    f.answerer.answer(DialogService::Button(answer));
    auto form = open(spec, f, id);
    QVERIFY(form);
    const QString name =
        f.value(QStringLiteral("select imie_nazwisko from uzytkownicy where id = ?"), {holder}).toString();
    QCOMPARE(f.answerer.boxes().size(), 1);
    const QString warning = QStringLiteral("Ten rekord jest teraz edytowany przez użytkownika \"%1\".").arg(name);
    QCOMPARE(f.answerer.boxes().at(0).text,
             administrator ? warning + QStringLiteral(" Czy chcesz go odblokować?") : warning);
    const bool tookOver = answer == int(DialogService::Yes);
    QCOMPARE(form->FormEditable(), tookOver);
    bool losersSaveRefused = false;
    f.answerer.answerWindow([&](QObject *) {
        showAndActivate(form.get());
        if (!tookOver && (form->OkButton->isVisible() || form->CancelButton->text() != QStringLiteral("Zamknij okno")))
            return -1;
        if (tookOver) {
            fw::RecordBuffer losers;
            losers.load(other->database(), spec.table, id, QStringLiteral("no"));
            losersSaveRefused = !losers.post(other->database(), spec.table, holder, false);
        }
        form->close();
        return form->result();
    });
    QCOMPARE(form->showModal(), int(QDialog::Rejected));
    QCOMPARE(losersSaveRefused, tookOver);
    form.reset();
    // Taken over, the lock goes with the administrator's window; else it stays
    // with its holder.
    QCOMPARE(f.count(QStringLiteral("select sys_edit_user from %1 where id = ?").arg(spec.table), {id}),
             tookOver ? 0 : holder);
}

// An administrator takes the lock over while the window is open: its OK is
// refused with the holder's name, nothing is saved, the window stays open, and
// closing it leaves the administrator's lock alone.
inline void takenOverWindowCannotSave(const RecordWindowSpec &spec)
{
    FrameworkFixture f;
    spec.prepare(f);
    const int id = spec.existingRow(f);
    auto form = open(spec, f, id);
    QVERIFY(form);
    auto other = f.otherWorkstation();
    fw::EditLock admins;
    bool stayedOpen = false;
    f.answerer.answerWindow([&](QObject *) {
        showAndActivate(form.get());
        int seen = 0;
        if (admins.acquire(other->database(), spec.table, id, QStringLiteral("no"), f.adminId, &seen)
                != fw::EditLock::Outcome::HeldByOther
            || !admins.takeOver(f.adminId))
            return -1;
        spec.fill(form.get());
        form->OkButton->click();
        stayedOpen = form->isVisible() && form->OkButton->isEnabled() && !form->CloseOK;
        form->close();
        return form->result();
    });
    QCOMPARE(form->showModal(), int(QDialog::Rejected));
    QVERIFY(stayedOpen);
    const QString name =
        f.value(QStringLiteral("select imie_nazwisko from uzytkownicy where id = ?"), {f.adminId}).toString();
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().at(0).text,
             QStringLiteral("Ten rekord jest teraz edytowany przez użytkownika \"%1\".").arg(name));
    form.reset();
    QCOMPARE(f.count(QStringLiteral("select sys_edit_user from %1 where id = ?").arg(spec.table), {id}), f.adminId);
    QCOMPARE(
        f.count(QStringLiteral("select count(*) from %1 where id = ? and sys_edit is not null").arg(spec.table), {id}),
        0);
    QVERIFY(!logOperations(f, spec.module).contains(QStringLiteral("edit")));
}

// A killed client's lock is taken silently; a row open in this client cannot
// be opened twice.
inline void staleLockAndSecondWindow(const RecordWindowSpec &spec)
{
    FrameworkFixture f;
    spec.prepare(f);
    const int id = spec.existingRow(f);
    {
        auto other = f.otherWorkstation();
        auto theirs = std::make_unique<fw::EditLock>();
        int seen = 0;
        QCOMPARE(theirs->acquire(other->database(), spec.table, id, QStringLiteral("no"), f.adminId, &seen),
                 fw::EditLock::Outcome::Taken);
    } // the other client is gone
    auto form = QTest::qWaitFor([&] { return f.advisoryLocks() == 0; }) ? open(spec, f, id) : nullptr;
    QVERIFY(form);
    QVERIFY(f.answerer.boxes().isEmpty());
    QVERIFY(form->FormEditable());
    QCOMPARE(f.count(QStringLiteral("select sys_edit_user from %1 where id = ?").arg(spec.table), {id}), f.userId);

    f.answerer.answerWindow([&](QObject *) {
        showAndActivate(form.get());
        auto second = spec.create(f.ctx);
        const bool opened = second->SetId(id, 0, spec.table, QString());
        form->close();
        return opened ? -1 : form->result();
    });
    QCOMPARE(form->showModal(), int(QDialog::Rejected));
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().at(0).text, QStringLiteral("Ten rekord jest teraz edytowany w innym oknie."));
    form.reset();
    QCOMPARE(f.count(QStringLiteral("select sys_edit_user from %1 where id = ?").arg(spec.table), {id}), 0);
}

// Sign-out arrives while a new row's window is in its modal run: the window
// is rejected through its one closing path, the unconfirmed row deleted and
// the lock released; the window is deleted only after its modal run returned.
inline void signOutWithWindowOpen(const RecordWindowSpec &spec)
{
    FrameworkFixture f;
    spec.prepare(f);
    auto form = open(spec, f, 0);
    QVERIFY(form);
    const int id = form->id();
    int depthInside = 0;
    bool signedOut = false;
    f.answerer.answerWindow([&](QObject *) {
        showAndActivate(form.get());
        depthInside = f.ctx.modalDepth;
        QMetaObject::invokeMethod(
            &f.openRecords, [&] { signedOut = fw::rejectRecordWindows(f.ctx); }, Qt::QueuedConnection);
        return QTest::qWaitFor([&] { return !form->isVisible(); }) ? form->result() : -1;
    });
    QCOMPARE(form->showModal(), int(QDialog::Rejected));
    QVERIFY(signedOut);
    QCOMPARE(depthInside, 1);
    QCOMPARE(f.ctx.modalDepth, 0);
    QCOMPARE(f.count(QStringLiteral("select count(*) from %1 where id = ?").arg(spec.table), {id}), 0);
    form.reset();
    QVERIFY(!f.openRecords.RecordOpened(spec.table, 0));
}

} // namespace arvena::test::contract
