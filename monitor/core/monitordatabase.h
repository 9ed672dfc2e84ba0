#pragma once
#include "platform/db/connection.h"
#include "shell/core/services/dbconnect.h"
#include "shell/core/services/monitortoken.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace arvena::monitor {

// One row of the proceedings waiting for the watched user.
struct ProceedingRow {
    int id = 0;
    QDateTime dataEtapu;
    QString nazwa;
    QString opis;
    QVariant procentPostepu; // null when never set
    QDateTime nastepnePrzypomnienie;
    QString etapStatus;
    QString etapNazwa;
    QString ikona; // "1", "2" or "3"
};

// One due task of the watched user.
struct TaskRow {
    int id = 0;
    QDateTime dataSygnalizacji;
    QDateTime terminWykonania;
    QString opis;
    QString dodanePrzez;
    QDateTime nastepnePrzypomnienie;
};

struct CheckCounts {
    int proceedings = 0; // liczba_postepowan
    int tasks = 0;       // liczba_zadan
};

// The watched user and his token from the desktop user's monitor.ini; throws
// db::DatabaseError when nobody signed in on this desktop.
MonitorIdentity WatchedIdentity(const QString &identityFolder);

// Opens `db` with the settings and binds it with the monitor token; returns
// the token's user. Throws db::DatabaseError.
int OpenMonitorConnection(QSqlDatabase &db, const DatabaseConfig &config, const QString &token,
                          const QString &computerNameUpper);

// The monitor's side of the database: a connection bound with the narrow
// monitor token of the watched user, which reaches nothing but that user's
// waiting items, their reminders, his tasks' completion and the monitor's
// session events. Failures throw db::DatabaseError.
class MonitorDatabase {
public:
    virtual ~MonitorDatabase() = default;
    // Connects and binds with the token; returns the token's user.
    virtual int open(const DatabaseConfig &config, const QString &token) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString login(int user) = 0;
    // 'M' (start, another user watched) or 'X' (end).
    virtual void recordEvent(QChar kind, const QString &computerNameUpper) = 0;
    virtual CheckCounts check() = 0;
    virtual QList<ProceedingRow> proceedings() = 0;
    virtual QList<TaskRow> tasks() = 0;
    // Every listed proceeding and task is reminded again after `days` from
    // the server's current time.
    virtual void snooze(double days) = 0;
    // False when the task is not one of the user's due tasks (any more).
    virtual bool completeTask(int id) = 0;
};

// The real one over PostgreSQL; the connection belongs to the GUI thread.
class PgMonitorDatabase : public MonitorDatabase {
public:
    explicit PgMonitorDatabase(QString computerNameUpper);
    ~PgMonitorDatabase() override;

    int open(const DatabaseConfig &config, const QString &token) override;
    void close() override;
    bool isOpen() const override;
    QString login(int user) override;
    void recordEvent(QChar kind, const QString &computerNameUpper) override;
    CheckCounts check() override;
    QList<ProceedingRow> proceedings() override;
    QList<TaskRow> tasks() override;
    void snooze(double days) override;
    bool completeTask(int id) override;

    QSqlDatabase database() const;

private:
    QString m_computerName;
    std::unique_ptr<db::ScopedConnection> m_connection; // DB
    int m_restoreHook = -1;
};

} // namespace arvena::monitor
