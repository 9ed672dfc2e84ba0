#include "framework/core/recordevents.h"

#include <QTimer>

namespace arvena::fw {

void RecordEvents::notify(const QString &table, int id, RecordChange change, const QObject *origin)
{
    emit recordChanged(table, id, change, origin);
}

void RecordEvents::requestSignOut()
{
    // Queued: the window asking is still inside its own closing path.
    QTimer::singleShot(0, this, [this] { emit signOutRequested(); });
}

bool RecordEvents::sameTable(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace arvena::fw
