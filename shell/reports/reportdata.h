#pragma once
#include "platform/report/datasets.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace arvena {

class UserSession;

// The report function that every report of the client may call:
// UnQuotText(text), the stored form of a text turned back; and the report's
// dates, times and values shown in the program's format settings.
void RegisterReportFunctions(report::Report &report);

// "UserInfo": the variable "pracownik" (any letter case) is the signed-in
// user's full name; other variables are empty.
class UserInfoDataSet : public report::UserDataSet {
public:
    explicit UserInfoDataSet(const UserSession &session);
};

// What a document's summary shows of its proceeding and tasks.
struct DocumentSummaryScope {
    bool stages = true;  // the proceeding's stages (a reader without the proceedings module gets none)
    int tasksOfUser = 0; // above 0: only the tasks this user does (or his substitute does) or gave
};

// The data sets of a document's summary printout read from the database:
// "DocumentCustomers", "DocumentStages" and "DocumentTasks". "Document",
// "DocumentExt" and "DocumentAdditionalFields" come from the caller.
class DocumentSummaryDataSets {
public:
    // Throws the database layer's errors.
    DocumentSummaryDataSets(const QSqlDatabase &db, int documentId, const DocumentSummaryScope &scope = {});
    void addTo(report::Report &report);

private:
    QSqlQuery m_customers; // CustomersQuery
    QSqlQuery m_stages;    // StagesQuery
    QSqlQuery m_tasks;     // TasksQuery
    std::unique_ptr<report::QueryDataSet> m_customersSet;
    std::unique_ptr<report::QueryDataSet> m_stagesSet;
    std::unique_ptr<report::QueryDataSet> m_tasksSet;
};

} // namespace arvena
