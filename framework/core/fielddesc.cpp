/*
 * Looks up a register field by its caption, passing over internal fields even when their label
 * matches.
 */
#include "framework/core/fielddesc.h"

namespace arvena::fw {

int FindFieldByDisplayLabel(const QList<FieldDesc> &fields, const QString &label)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).tag >= FieldTag::Listed && fields.at(i).label.compare(label, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace arvena::fw
