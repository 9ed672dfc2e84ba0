#pragma once
#include "shell/helpers/texthelpers.h"

#include <QList>
#include <QString>

namespace arvena::fw {

// A field of a register's query: its name, display label, tag (3 searchable,
// above 1 exported and printed, 10 a tick column), kind, size, the SQL
// expression it comes from, and whether it is required (the first required
// field is the record title).
struct FieldDesc {
    FieldDesc(QString fieldName, QString displayLabel, int fieldTag = 0, FieldKind fieldKind = FieldKind::Text,
              int fieldSize = 0, QString fieldOrigin = {}, bool isRequired = false, QString format = {})
        : name(std::move(fieldName)),
          label(std::move(displayLabel)),
          tag(fieldTag),
          kind(fieldKind),
          size(fieldSize),
          origin(std::move(fieldOrigin)),
          required(isRequired),
          displayFormat(std::move(format))
    {}

    QString name;
    QString label;
    int tag = 0;
    FieldKind kind = FieldKind::Text;
    int size = 0;
    QString origin;
    bool required = false;
    QString displayFormat;
};

// Index of the first field whose tag is above 1 and whose display label equals
// `label` without regard to letter case; -1 when none.
int FindFieldByDisplayLabel(const QList<FieldDesc> &fields, const QString &label);

} // namespace arvena::fw
