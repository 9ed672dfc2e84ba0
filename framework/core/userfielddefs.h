#pragma once
#include <QChar>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {

// One row of an additional-field definition query: a field of a table, or a
// header row whose caption is "HEADER_" + O (opened) or C (closed) + ":" +
// its title.
struct UserFieldDef {
    int id = 0;
    QString caption;
    QString internalName;
    QString fieldName;
    QChar fieldType;
    int fieldSize = 0;
    QString fieldMask;
    QString fieldOptions;
    int spreadsheetRangeId = 0;
    bool fieldEditable = true;
    bool fieldRequired = false;
    int spinEditMinValue = 0;
    int spinEditMaxValue = 0;
    int datasetId = 0;
    QString listVisibleColumns;
    QString datasetValueColumn;

    bool isHeader() const { return caption.startsWith(QLatin1String("HEADER_")); }
    bool headerExpanded() const { return caption.startsWith(QLatin1String("HEADER_O")); }
    // The caption from its tenth character on.
    QString headerTitle() const { return caption.mid(9); }
    // The line of AddFieldsParams: "[id]=T;name#" + CR LF; empty without an
    // internal name.
    QString paramsLine() const;
};

// The live definitions of a table's additional fields, in their order.
QString DefaultUserFieldsQuery();

// The register class that picks the value of an X field of that data set
// (-1 documents, -2 contractors, -3 users, above 0 a user data set); empty
// for any other.
QString PickerRegisterName(int datasetId);

// The rows of a definition query: `sql` when given (the same columns in the
// same order, run as it is), else the default query for `table`. Throws the
// connection layer's errors.
QList<UserFieldDef> ReadUserFieldDefs(const QSqlDatabase &db, const QString &sql, const QString &table);

// True when the table has live definitions.
bool HasUserFields(const QSqlDatabase &db, const QString &table);

} // namespace arvena::fw
