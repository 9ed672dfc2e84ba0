#pragma once
#include <QChar>
#include <QSqlDatabase>
#include <QString>

namespace arvena::fw {

class SchemaCache;

// The columns behind additional fields. The client has no DDL rights: each
// column is added and dropped by the database's own checked functions
// (dbo.add_field, dbo.drop_field), never by statement text built here. A
// document field has a twin column in the proceeding templates, added and
// dropped in the same transaction, so a failure leaves neither.
class UserFieldDdl {
public:
    explicit UserFieldDdl(QSqlDatabase db, SchemaCache *schemas = nullptr);

    // "cln_" + the type letter in lower case + the definition's id.
    static QString FieldName(QChar fieldType, int definitionId);
    // The table that copies a table's fields ("szablony_postepowan" for
    // "dokumenty"), empty when none.
    static QString TwinTable(const QString &tableName);

    // Adds the column (and its twin) in one transaction; throws the
    // connection layer's errors, leaving no column.
    void AddField(const QString &tableName, QChar fieldType, const QString &fieldName, int fieldSize);
    // Drops the column (and its twin) in one transaction; throws.
    void DeleteField(const QString &tableName, const QString &fieldName);

    // The schema change after the definition `id` of app_fields was saved as
    // new: its column is added. On failure the definition is deleted and
    // AppError "Wystąpił błąd podczas dodawania nowego pola." is thrown.
    void FieldDefined(int id);
    // After the definition `id` was deleted (sys_deleted = 'yes'): its column
    // is dropped and the definition removed for good, in one transaction. On
    // failure the definition is live again and AppError "Wystąpił błąd podczas
    // usuwania pola." is thrown. False when the definition is not deleted;
    // throws when there is none.
    bool FieldDeleted(int id);

    // Deletes every user's saved grid layouts of the table's registers, so
    // that they show the changed columns.
    void DeleteLayouts(const QString &tableName);

private:
    struct Definition {
        QString table;
        QChar type;
        QString field;
        int size = 0;
        bool deleted = false;
    };
    // Throws arvena::Exception when there is no such definition.
    Definition definition(int id) const;
    void addColumns(const QString &tableName, QChar fieldType, const QString &fieldName, int fieldSize);
    void dropColumns(const QString &tableName, const QString &fieldName);
    void schemaChanged(const QString &tableName);

    QSqlDatabase m_db;
    SchemaCache *m_schemas = nullptr;
};

} // namespace arvena::fw
