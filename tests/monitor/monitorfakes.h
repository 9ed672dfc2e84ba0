/*
 * Replaces the outside world with objects in memory whose public fields are both the script and
 * the record. A test sets the rows, counts and reachability it wants, lets the monitor run, then
 * reads back what the monitor sent. The database fake also keeps the order of a session: its data
 * calls throw until open() has succeeded and again after close(), so a test notices work done
 * without a connection.
 */
#pragma once
// Fakes of the monitor's outside parts: the database, the tray and the window.
#include "monitor/core/monitormain.h"
#include "platform/db/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace arvena::test {

class FakeMonitorDatabase : public monitor::MonitorDatabase {
public:
    bool reachable = true;
    int tokenUser = 7;
    QString lastToken;
    monitor::CheckCounts counts;
    QList<monitor::ProceedingRow> proceedingRows;
    QList<monitor::TaskRow> taskRows;
    QStringList events; // "M", "X"
    QList<double> snoozes;
    int opens = 0;
    bool open_ = false;

    int open(const DatabaseConfig &, const QString &token) override
    {
        // Counted before the reachability check, so a refused attempt raises opens too, while
        // lastToken and open_ keep their earlier values.
        ++opens;
        if (!reachable)
            throw db::DatabaseError(QStringLiteral("could not connect to server"));
        lastToken = token;
        open_ = true;
        return tokenUser;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    QString login(int user) override { return QStringLiteral("user%1").arg(user); }
    void recordEvent(QChar kind, const QString &) override
    {
        requireOpen();
        events.append(QString(kind));
    }
    monitor::CheckCounts check() override
    {
        requireOpen();
        return counts;
    }
    QList<monitor::ProceedingRow> proceedings() override
    {
        requireOpen();
        return proceedingRows;
    }
    QList<monitor::TaskRow> tasks() override
    {
        requireOpen();
        return taskRows;
    }
    void snooze(double days) override
    {
        requireOpen();
        snoozes.append(days);
    }
    bool completeTask(int id) override
    {
        requireOpen();
        // removeIf gives the number of rows removed. With ids 5, 6 and 7, completing 6 leaves 5
        // and 7 and gives true; an unknown id changes nothing and gives false.
        return taskRows.removeIf([id](const monitor::TaskRow &r) { return r.id == id; }) > 0;
    }

private:
    void requireOpen() const
    {
        if (!open_)
            throw db::DatabaseError(QStringLiteral("not connected"));
    }
};

struct Balloon {
    QString title;
    QString text;
    monitor::TrayNotifier::Icon icon;
    int milliseconds;
};

class FakeTray : public monitor::TrayNotifier {
public:
    QList<Balloon> balloons;
    void showBalloon(const QString &title, const QString &text, Icon icon, int milliseconds) override
    {
        balloons.append({title, text, icon, milliseconds});
    }
};

class FakeView : public monitor::MonitorView {
public:
    bool shown = false;
    QString caption;
    bool isShown() const override { return shown; }
    // The three calls share one flag, so a test may also set shown directly to pretend the window
    // is open without going through the monitor.
    void showFromTray() override { shown = true; }
    void hideToTray() override { shown = false; }
    void setCaption(const QString &text) override { caption = text; }
};

} // namespace arvena::test
