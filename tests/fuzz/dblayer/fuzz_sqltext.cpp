// Text from users and administrators that the database layer turns into SQL:
// scripts split into statements, server texts, search texts.
#include "platform/db/connectionsettings.h"
#include "platform/db/sqlscript.h"
#include "shell/core/helpers/texthelpers.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const QString &s : arvena::db::splitSqlStatements(text))
        if (s.trimmed().isEmpty() || s.size() > text.size())
            std::abort();

    try {
        arvena::db::parseServerText(text, QStringLiteral("HOST"));
    } catch (const arvena::db::DatabaseError &) {
    }

    // A search text must never end the string literal it is put into.
    for (bool exact : {false, true}) {
        const QString c =
            arvena::BuildSearchCondition(text, QStringLiteral("f"), QString(), exact, arvena::FieldKind::Text);
        if (c.count(QLatin1Char('\'')) != 4)
            std::abort();
        const QString n =
            arvena::BuildSearchCondition(text, QStringLiteral("f"), QString(), exact, arvena::FieldKind::Float);
        if (n.contains(QLatin1Char('\'')) || n.contains(QLatin1Char(';')))
            std::abort();
    }
    arvena::StripHTML(text);
    return 0;
}
