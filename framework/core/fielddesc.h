#pragma once
#include "shell/core/helpers/texthelpers.h"

#include <QList>
#include <QString>

namespace arvena::fw {

// What a field's tag makes of it in its register.
namespace FieldTag {
enum : int {
    Internal = 0,   // in the query only
    Listed = 2,     // exported and printed (so is every tag above it)
    Searched = 3,   // listed, and offered to the search text
    Identifier = 4, // the row's number: listed, never searched as text
    Tick = 10,      // a tick column
};
} // namespace FieldTag

// A field of a register's query: its name, display label, tag (FieldTag),
// kind, size, the SQL expression it comes from, and whether it is required
// (the first required field is the record title).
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

// A filter item of a register: its untranslated caption, condition, exclusive
// group (0: the item that clears the others) and whether it starts checked.
struct FilterItemSpec {
    const char *caption;
    QString condition;
    int group = 0;
    bool checked = false;
};

} // namespace arvena::fw
