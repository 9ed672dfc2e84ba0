/*
 * Gives a test a whole client to drive: a temporary folder, a test database, a config.ini naming
 * that database and a main window. The constructor writes the settings, and the window is built on
 * the first client() or connected() call. A test seeds users and rights by SQL, queues an answer
 * for the dialog it expects, and only then triggers the action that opens it. Afterwards it checks
 * the window, the recorded events or the settings file.
 */
#pragma once
#include "platform/system/namedlock.h"
#include "shell/app/mainform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/instancelocks.h"
#include "shell/core/services/signin.h"
#include "storage/ini/meminifile.h"
#include "tests/support/dbfixture.h"
#include "tests/support/dialoganswerer.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace arvena::test {

// One client on its own database and program folder: config.ini, lock folder
// and dialog answerer of its own.
class ClientFixture {
public:
    explicit ClientFixture(TestDatabase::Kind kind = TestDatabase::WithSchema) : database(kind)
    {
        // Runs in the body because the lock folder is the temporary directory, which exists once
        // the members are constructed.
        locks = std::make_unique<InstanceLocks>(lockFolder());
        state.firstInstance = false;
        writeConfig({});
    }

    // Ends with a slash, so a file name can be appended directly; lockFolder() is the same folder
    // without it.
    QString appPath() const { return dir.path() + QLatin1Char('/'); }
    QString lockFolder() const { return dir.path(); }
    QString configFile() const { return appPath() + QStringLiteral("config.ini"); }
    QSqlDatabase db() const { return database.database(); }

    // A plain config.ini reaching the test database; `extra` lines are added.
    void writeConfig(const QStringList &extra, const QString &databaseName = {})
    {
        TMemIniFile ini(configFile());
        // Drops whatever an earlier call or the client left in the file, so each call produces a
        // fresh configuration, not a merge.
        ini.Clear();
        ini.WriteString("Database", "Name", databaseName.isEmpty() ? database.name() : databaseName);
        ini.WriteString("Database", "Server", "");
        // The local server's socket as the plain member of arvena_users
        // (DirectMode keeps the server text as it is written).
        ini.WriteInteger("Database", "WinAuth", 0);
        ini.WriteInteger("Database", "DirectMode", 1);
        ini.WriteString("Database", "User", TesterRole);
        ini.WriteInteger("System", "ConfigEncrypted", 0);
        for (const QString &line : extra) {
            // Each line reads section|key|value: "System|LastUser|5" stores LastUser=5 under
            // System. A missing part becomes an empty string and anything after a third bar is
            // ignored. As these come after the defaults, a line with the same section and key
            // replaces one.
            const QStringList parts = line.split('|');
            ini.WriteString(parts.value(0), parts.value(1), parts.value(2));
        }
        // The changes live in memory until this call writes them to disk.
        ini.UpdateFile();
    }
    // Reads the file anew on each call, so it sees what has been saved by then; -1 means no such
    // entry.
    int lastUser() const { return TMemIniFile(configFile()).ReadInteger("System", "LastUser", -1); }

    TMainForm &client()
    {
        // Later calls return the same window, so anything the constructor should find in place
        // must be set before the first one.
        if (!main)
            main = std::make_unique<TMainForm>(state, *locks, appPath());
        return *main;
    }
    // The main window connected (no retry dialog expected).
    TMainForm &connected()
    {
        TMainForm &m = client();
        m.DBConnect();
        // A failed connection only leaves a warning listing the windows that appeared; the caller
        // still gets the window, and its own checks decide.
        if (!m._connected)
            qWarning() << "not connected:" << answerer.windows();
        return m;
    }

    // Returns the new user's id, or 0 when the insert fails.
    int addUser(const QString &login, const QString &password, const QString &admin = "no",
                const QString &changeRequired = "no", const QString &active = "yes")
    {
        QSqlQuery q(db());
        q.prepare("insert into uzytkownicy (login, imie_nazwisko, administrator, change_password_required, aktywny, "
                  "sys_user) values (?, ?, ?, ?, ?, 0) returning id");
        q.addBindValue(login);
        q.addBindValue("Jan " + login);
        q.addBindValue(admin);
        q.addBindValue(changeRequired);
        q.addBindValue(active);
        if (!q.exec() || !q.next())
            return 0;
        const int id = q.value(0).toInt();
        // The digest takes the id as well as the password, so it can only be stored after the
        // insert. A null password leaves the column untouched, while an empty but non-null one is
        // still digested.
        if (!password.isNull())
            exec("update uzytkownicy set pass = ? where id = ?", {signin::passwordDigest(id, password), id});
        return id;
    }
    void grant(int userId, const QString &right, const QString &available = "yes")
    {
        // Availability belongs to the right, not to the user: granting with "no" switches it off
        // for users who got it earlier too.
        exec("update uprawnienia set dostepne = ? where nazwa_systemowa = ?", {available, right});
        // The id is looked up by name, so an unknown right inserts no row and raises no error.
        exec("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, edycja, usuwanie, "
             "sys_user) "
             "select ?, id, 'yes', 'yes', 'no', 0 from uprawnienia where nazwa_systemowa = ?",
             {userId, right});
    }
    bool exec(const QString &sql, const QVariantList &values = {}) { return ExecSQLText({sql, values}, db()); }
    QStringList events() const
    {
        // Entries look like "5:I", oldest first.
        QStringList out;
        QSqlQuery q(db());
        q.exec("select user_id || ':' || kind from sys_login_events order by id");
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // Answers the next sign-in dialog: types login and password and presses
    // "Zaloguj" `attempts` times (the dialog stays open after a refusal), then
    // Cancel if it is still open. `look` first sees the dialog as it opened.
    void answerSignIn(const QString &login, const QString &password, int attempts = 1,
                      const std::function<void(QObject *)> &look = {})
    {
        // Captures by copy, since the callback runs after this method has returned and its
        // arguments are gone.
        answerer.answerWindow([=](QObject *w) {
            if (look)
                look(w);
            auto *form = qobject_cast<QDialog *>(w);
            // The loop below clicks only while the dialog is visible, so without this no attempt
            // would be made. With attempts = 3 and a sign-in accepted at once, the loop ends after
            // one click.
            form->show();
            auto *loginEdit = form->findChild<QLineEdit *>("login");
            auto *passwordEdit = form->findChild<QLineEdit *>("password");
            loginEdit->setText(login);
            passwordEdit->setText(password);
            for (int i = 0; i < attempts && form->isVisible(); ++i)
                form->findChild<QPushButton *>("OkButton")->click();
            if (form->isVisible())
                form->findChild<QPushButton *>("CancelButton")->click();
            return form->result();
        });
    }

    // Members are destroyed in reverse order: the window goes first, then the locks and state it
    // was given, then the database, and the folder last. Keep this order when adding members.
    QTemporaryDir dir;
    TestDatabase database;
    DialogAnswerer answerer;
    StartupState state;
    std::unique_ptr<InstanceLocks> locks;
    std::unique_ptr<TMainForm> main;
};

} // namespace arvena::test
