/*
 * Keeps the fixed tables of operation types and logged modules, and turns stored values into the
 * names, icons and texts shown. Lookups walk the tables in order and match exact text; an unknown
 * value gives null or is returned as it came. Names are translated when asked for, not when the
 * type table is built.
 */
#include "shell/logs/logcatalogue.h"

#include "platform/widgets/themeicon.h"
#include "shell/core/translation/translation.h"

#include <QPair>

namespace arvena::logs {

const QList<OperationType> &operationTypes()
{
    // Built on the first call and kept for the life of the program, so the pointers
    // findOperationType returns into it stay valid.
    static const QList<OperationType> types = {
        {"add", "Dodanie", 0, "list-add", QColor(), true},
        {"edit", "Edycja", 1, "document-edit", QColor(0, 102, 204), false},
        {"delete", "Usunięcie", 2, "edit-delete", QColor(206, 0, 0), false},
        {"restore", "Przywrócenie", 3, "edit-undo", QColor(128, 128, 128), false},
        {"remove", "Trwałe usunięcie", 7, "edit-delete-shred", QColor(206, 0, 0), false},
        {"export", "Eksport", 5, "document-export", QColor(128, 0, 128), false},
        {"view", "Podgląd", 6, "document-preview", QColor(), false},
        {"anonymize", "Anonimizacja", 8, "view-hidden", QColor(0, 128, 0), false},
    };
    return types;
}

// Blanks at both ends are dropped, but case counts: "edit " is found, "Edit" is not.
const OperationType *findOperationType(const QString &value)
{
    const QString key = value.trimmed();
    for (const OperationType &t : operationTypes())
        if (key == QLatin1String(t.value))
            return &t;
    return nullptr;
}

QString operationName(const QString &value)
{
    const OperationType *t = findOperationType(value);
    return t ? TranslateText(QString::fromUtf8(t->name)) : value;
}

QIcon operationIcon(const OperationType &type)
{
    return themeIcon(QString::fromLatin1(type.icon));
}

// The order matters to the operation log, which maps its tabs to these positions.
QList<QPair<QString, QString>> moduleNames()
{
    return {{QStringLiteral("moduly_kontrahenci"), TranslateText(QStringLiteral("Baza kontrahentów"))},
            {QStringLiteral("ustawienia_uzytkownicy"), TranslateText(QStringLiteral("Baza użytkowników"))}};
}

QString moduleName(const QString &module)
{
    for (const auto &[right, name] : moduleNames())
        if (module == right)
            return name;
    return module;
}

// "Tak" with stored "yes" gives "Tak [yes]". An empty displayed text with stored "5" first gives "
// [5]", and the loop then strips the leading blank to leave "[5]".
QString shownValue(const QString &displayed, const QString &stored)
{
    QString text = displayed;
    if (!stored.isEmpty() && displayed != stored)
        text += QStringLiteral(" [") + stored + QLatin1Char(']');
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return text.mid(blanks);
}

} // namespace arvena::logs
