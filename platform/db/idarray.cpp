/*
 * Writes ids in list order, duplicates kept, as {3,1,3}; an empty list gives {}.
 */
#include "platform/db/idarray.h"

#include <QStringList>

namespace arvena::db {

QString idArray(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace arvena::db
