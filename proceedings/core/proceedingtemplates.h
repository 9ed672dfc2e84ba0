#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Proceeding templates ("Szablony dokumentów"): what their register lists by
// document type, and the statements that change a template's path and
// categories. The path and category changes are written at once, outside the
// template window's save.
namespace arvena::proceedings {

// The document types a user may see templates of, with the condition of the
// register's "all" tab: empty for an administrator; otherwise his types, or
// type -1 when he has none (templates without a type stay hidden from him).
struct TemplateTypes {
    QList<int> ids;
    QStringList names;
    QString allCondition;
};
QString TemplateTypesCondition(const QList<int> &typeIds, bool admin);
TemplateTypes ReadTemplateTypes(int userId, bool admin, const QSqlDatabase &db);

// The condition of a type tab; the tree's condition (when any) is added after it.
QString TemplateSearchCondition(const QString &tabCondition, const QString &treeCondition);

// "Zastosowanie" of a template, computed in the register's query from its two
// flags, with the texts given (translated by the caller).
QString TemplateKindSql(const QString &documents, const QString &proceedings, const QString &undefined);

// Adds one stage per live user of `userIds` to the template's path, after
// its stages; returns how many. Throws on a database error.
int AddTemplateUserStages(int templateId, const QList<int> &userIds, int signedInUser, const QSqlDatabase &db);
// Adds a stage of a live position; its id, 0 when the position is gone.
int AddTemplatePositionStage(int templateId, int positionId, int signedInUser, const QSqlDatabase &db);
// Adds a stage of the proceeding's initiator; its id.
int AddTemplateInitiatorStage(int templateId, int signedInUser, const QSqlDatabase &db);
// Deletes stages of the template outright; returns how many.
int DeleteTemplateStages(int templateId, const QList<int> &stageIds, const QSqlDatabase &db);

// Adds the live categories of `categoryIds` the template does not have yet;
// the id of the last row added, 0 when none was.
int AddTemplateCategories(int templateId, const QList<int> &categoryIds, int signedInUser, const QSqlDatabase &db);
int DeleteTemplateCategories(int templateId, const QList<int> &rowIds, const QSqlDatabase &db);

// What a template gives a document or proceeding it is applied to; texts
// turned back from their stored form.
struct TemplateValues {
    bool found = false;
    QString name;
    QString description;
    QString proceedingDescription;
    int priority = 0; // -1: the document keeps its own
    QString notifyInitiator;
    QString notifyResponsible;
    QVariant notifyPerson;
    int typeId = 0;
    bool useClassification = false;
    bool copyFields = false;
    bool forDocuments = false;
    bool forProceedings = false;
};
TemplateValues ReadTemplateValues(int templateId, const QSqlDatabase &db);

// The document's categories become the template's live ones, in one
// statement; nothing changes when the template has none. Whether they did.
bool ReplaceDocumentCategories(int documentId, int templateId, int signedInUser, const QSqlDatabase &db);

// Copies the template's live files (the stored bytes unchanged) into the
// document in their order; how many, or -1 (nothing copied) while one of
// them is still being sent to the server.
int CopyTemplateFiles(int documentId, int templateId, int signedInUser, const QSqlDatabase &db);

// How a template is applied: chosen by the user (everything), or completing
// a document created elsewhere whose row asks for it (`template_load_mode`):
// 1 the template has not been loaded yet, 2 loaded except its path.
enum class TemplateLoadMode { Full = 0, Pending = 1, PendingWithoutPath = 2 };
// The pending load a stored row asks for, when it asks for one: a row being
// prepared (no status or 'new') with mode 1 or 2 and a template.
std::optional<TemplateLoadMode> PendingTemplateLoad(const QString &status, const QVariant &loadMode,
                                                    const QVariant &templateId);
// Writes at once that the template's path has been loaded into the
// document, so a later opening does not load it again.
void MarkTemplatePathLoaded(int documentId, const QSqlDatabase &db);

} // namespace arvena::proceedings
