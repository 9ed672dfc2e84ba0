// The stage window worker of "arvena-bench stage": the real stage window,
// without a screen, on a running proceeding with 30 planned stages and 50
// files of 100 kB. Timed from the call that creates the window until it is
// shown and activated, and "accept and pass on" from OK until the window is
// closed (the action's whole transaction inside); beside it, the bare
// server-side copy of the stage's 50 copies, rolled back. Each the best of
// five runs, each run on the next stage.
#include "bench/workerstart.h"
#include "framework/core/frameworkcontext.h"
#include "framework/core/openrecords.h"
#include "platform/db/connection.h"
#include "proceedings/core/proceedingstart.h"
#include "proceedings/core/stageactions.h"
#include "proceedings/windows/postepowanieetapyform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "tests/support/dbfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTextStream>

#include <algorithm>

using namespace arvena;

namespace {

// Each run passes the proceeding on by one stage, so Runs has to stay below Stages.
constexpr int Stages = 30;
constexpr int Files = 50;
constexpr int FileBytes = 100 * 1024;
constexpr int Runs = 5;

// The statement must return the new id as its first column. 0 stands for no row returned.
int insertId(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = db::execute(db, sql, values);
    return q.next() ? q.value(0).toInt() : 0;
}

struct Setup {
    int user = 0;
    int document = 0;
};

// Builds the data in order of dependence: the user, the right to the module, the document, its
// files, then the path, the participants and the start. The later steps use the ids that the
// earlier ones returned.
Setup prepare(const QSqlDatabase &db)
{
    Setup s;
    s.user = insertId(db, QStringLiteral("insert into uzytkownicy (login, imie_nazwisko, administrator, sys_user) "
                                         "values ('anna', 'Anna Nowak', 'no', 0) returning id"));
    db::execute(db, QStringLiteral("update uprawnienia set dostepne = 'yes' where nazwa_systemowa = "
                                   "'moduly_postepowania'"));
    // The right is found by its system name and its id goes straight into the insert. If no right
    // has that name, the select is empty and nothing is inserted, without an error.
    db::execute(db,
                QStringLiteral("insert into uzytkownicy_uprawnienia (uzytkownik_id, uprawnienie_id, dodawanie, "
                               "edycja, usuwanie, sys_user) select ?, id, 'yes', 'yes', 'yes', 0 from "
                               "uprawnienia where nazwa_systemowa = 'moduly_postepowania'"),
                {s.user});
    s.document = insertId(db,
                          QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user, "
                                         "nr_rejestracyjny) values ('Umowa', 'new', ?, 'DOK/1') returning id"),
                          {s.user});
    // The fixed seed gives the same file contents each time. Random bytes hardly compress, so the
    // copies are moved at about full size.
    QRandomGenerator random(30);
    for (int i = 0; i < Files; ++i) {
        QByteArray bytes(FileBytes, Qt::Uninitialized);
        // Fills the buffer in whole 32-bit words: 102400 / 4 = 25600 words cover it exactly. A
        // FileBytes that is not a multiple of 4 would leave uninitialized bytes at the end.
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), FileBytes / int(sizeof(quint32)));
        db::execute(db,
                    QStringLiteral("insert into pliki (dokument_id, nazwa, nazwa_pliku, plik, sys_user) values (?, ?, "
                                   "?, ?, ?)"),
                    {s.document, QStringLiteral("Plik %1").arg(i), QStringLiteral("plik%1.bin").arg(i), bytes, s.user});
    }
    proceedings::PrepareInitialPath(s.document, s.user, db);
    // The same user is listed 30 times, once per stage, so the one signed-in user can act on each
    // stage that the runs reach.
    proceedings::AddParticipants(s.document, QList<int>(Stages, s.user), db);
    const auto started = proceedings::StartProceeding(s.document, QDate::currentDate(), {}, db);
    if (!started.go)
        qWarning() << "start:" << started.refusal;
    return s;
}

// Wall-clock milliseconds of the call, including the events it processes itself while it waits.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The server's share: the current stage's copies copied once more, rolled back.
double bareCopy(const QSqlDatabase &db, int document)
{
    // A second handle to the same connection, not a new connection; the transaction calls need one
    // that is not const.
    QSqlDatabase conn = db;
    conn.transaction();
    const double ms = timed([&] {
        db::execute(conn,
                    QStringLiteral("insert into postepowania_etapy_pliki (postepowanie_etap_id, poprzednie_id, nazwa, "
                                   "nazwa_pliku, plik, cert_id, opis, data_dodania, sys_user) select "
                                   "P.postepowanie_etap_id, P.id, P.nazwa, P.nazwa_pliku, P.plik, P.cert_id, P.opis, "
                                   "P.data_dodania, P.sys_user from postepowania_etapy_pliki P where "
                                   "P.postepowanie_etap_id = (select max(id) from postepowania_etapy where "
                                   "dokument_id = ?) and P.sys_deleted = 'no'"),
                    {document});
    });
    // Undone after the time is taken, so the stage keeps its 50 copies and the action timed next
    // does not find 100.
    conn.rollback();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runOnTestDatabase(argc, argv, [](QTextStream &out, const QSqlDatabase &db) {
        const Setup s = prepare(db);
        // Lives as long as the loop, because the context passed to the windows is its member.
        bench::SignedIn user(db, s.user);
        fw::FrameworkContext &ctx = user.ctx;
        // -1 means not measured yet.
        double open = -1, act = -1, copy = -1;
        int historyRows = 0;
        for (int i = 0; i < Runs; ++i) {
            std::unique_ptr<proceedings::TPostepowanieEtapyForm> form;
            // Covers construction, loading and showing. The window reports that it is shown only
            // through events, so they are processed here until the flag is set.
            const double o = timed([&] {
                form = std::make_unique<proceedings::TPostepowanieEtapyForm>(ctx, nullptr);
                form->SetId(s.document, 0, QStringLiteral("dokumenty"));
                form->SetFields();
                form->show();
                while (!form->FormShowed)
                    QCoreApplication::processEvents();
            });
            historyRows = form->EtapyModel->rowCount();
            // Taken before OK is pressed, while the stage shown is still the newest one. After the
            // action the newest stage would be another, and the copy would no longer match the one
            // the action makes.
            const double c = bareCopy(db, s.document);
            // The choice is made before the timer starts, so the second figure counts from OK
            // alone.
            form->ChceWykonacAkcje->setChecked(true);
            form->Opcje[0]->click();
            // Hiding the window is the sign that the action has ended; events are processed in
            // case part of it runs after the click returns.
            const double a = timed([&] {
                form->OkButton->click();
                while (form->isVisible())
                    QCoreApplication::processEvents();
            });
            // A window can also close without doing the action, and its time would then look very
            // good. The result code tells the two apart.
            if (form->result() != QDialog::Accepted) {
                out << "the action was not done\n";
                return 1;
            }
            // The old window is destroyed outside the timings, before the next run creates its
            // own.
            form.reset();
            // The first value replaces the -1, which a plain minimum would keep for good: -1 and
            // 180 give 180, then 150 gives 150.
            auto best = [](double &bestSoFar, double v) { bestSoFar = bestSoFar < 0 ? v : std::min(bestSoFar, v); };
            best(open, o);
            best(act, a);
            best(copy, c);
        }
        auto ms = [](double v) { return QString::number(v, 'f', 1); };
        out << "stage window (" << Stages << " stages, " << Files << " files of 100 kB, " << historyRows
            << " history rows at the last open)\tms\tgoal\n";
        out << "open until shown\t" << ms(open) << "\t< 200 ms\n";
        // The goal moves with the server's share: a bare copy of 60 ms allows 160 ms for the whole
        // action.
        out << "accept and pass on, OK until closed\t" << ms(act) << "\t< 100 ms + bare copy = " << ms(100 + copy)
            << " ms\n";
        out << "bare server-side copy of the stage's files\t" << ms(copy) << "\t\n";
        return 0;
    });
}
