#pragma once
#include <QObject>
#include <QString>

namespace arvena::fw {

enum class RecordChange {
    Added,
    Changed,
    Deleted
};

// The one signal of committed changes: a record window or register operation
// reports the table and row it changed once its transaction has committed, and
// registers and windows showing that table read their rows again. A sign-out
// request reaches the main window the same way.
class RecordEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `table` as written in the database (compared case-insensitively); id 0
    // when several rows of the table changed. `origin` is the window that
    // made the change: it and the register that opened it show it already.
    void notify(const QString &table, int id, RecordChange change, const QObject *origin = nullptr);
    // Asks for a sign-out once the current event has been handled.
    void requestSignOut();

    static bool sameTable(const QString &a, const QString &b);

signals:
    void recordChanged(const QString &table, int id, arvena::fw::RecordChange change, const QObject *origin);
    void signOutRequested();
};

} // namespace arvena::fw
