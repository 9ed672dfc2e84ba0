#pragma once
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace arvena::logs {

// An operation type of the log: the stored value, the name shown, the image
// and how the register draws its row.
struct OperationType {
    const char *value;
    const char *name;
    int image;
    const char *icon;
    QColor colour; // invalid: the grid's own colour
    bool bold;
};

const QList<OperationType> &operationTypes();
// The type of a stored value (trailing blanks ignored); null when unknown.
const OperationType *findOperationType(const QString &value);
// The translated name of a stored type; the value itself when unknown.
QString operationName(const QString &value);
QIcon operationIcon(const OperationType &type);

// The logged modules with their translated names, in the tabs' order.
QList<QPair<QString, QString>> moduleNames();
// The translated name of a module; the right name itself when unknown.
QString moduleName(const QString &module);

// A logged value as the entry view shows it: the displayed text, then the
// stored value in brackets when the two differ.
QString shownValue(const QString &displayed, const QString &stored);

} // namespace arvena::logs
