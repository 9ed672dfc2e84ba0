#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The script commands of a proceeding that work on its rows: its planned
// path, its history and its contractors. Commands never raise: a statement
// that fails changes nothing, a failed read gives 0 or an empty text, an
// empty name or number does nothing. Names and numbers are trimmed.
namespace arvena::proceedings {

class StageScriptCommands {
public:
    StageScriptCommands(int documentId, QSqlDatabase db) : m_document(documentId), m_db(std::move(db)) {}

    // Runs `command` (upper case, as the script host names it) with its
    // parameters during script event `event`: the result (Null for a
    // procedure), or nothing when the command is not one of these.
    // `pathChanged` is set when the planned path changed.
    std::optional<QVariant> run(const QString &command, const QVariantList &params, const QString &event,
                                bool *pathChanged = nullptr);

    void EnableStages(const QString &stage, bool enable, const QString &event);
    int GetStageId(const QString &stage);
    int GetInitiator();
    int GetStageUserOrRole(const QString &stage);
    void SetStageUserOrRole(const QString &stage, int handler);
    void DeleteStage(const QString &stage);
    void DeleteDisabledStages();
    int GetUserOrRoleFromHistory(const QString &stage);
    void AddCustomerToDocument(const QString &number);
    void DeleteCustomerFromDocument(const QString &number);
    void DeleteCustomersFromDocument();

private:
    void exec(const QString &sql, const QVariantList &values);
    int intValue(const QString &sql, const QVariantList &values);

    int m_document;
    QSqlDatabase m_db;
};

} // namespace arvena::proceedings
