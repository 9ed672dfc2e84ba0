/*
 * Offers the document window a page with the document's tasks. Installing appends a factory
 * function to the shared hooks; the factory returns either a page or null, depending on the open
 * task records and the user's privilege. A new page holds just an empty panel, and the task list
 * is embedded in it when the page is first loaded.
 */
#include "proceedings/windows/documenttaskspage.h"

#include "documents/windows/dokumentynowyform.h"
#include "proceedings/windows/zadaniaform.h"
#include "shell/core/services/usersession.h"

#include <QVBoxLayout>
#include <QWidget>

namespace arvena::proceedings {

namespace {
class DocumentTasksPage : public documents::DocumentPage {
public:
    explicit DocumentTasksPage(documents::TDokumentyNowyForm &window) : m_window(window)
    {
        TasksPanel = new QWidget;
        TasksPanel->setObjectName(QStringLiteral("ZadaniaTab"));
        new QVBoxLayout(TasksPanel);
    }

    documents::PagePlace place() const override { return documents::PagePlace::Tasks; }
    QWidget *widget() override { return TasksPanel; }
    QString caption() const override { return QStringLiteral("Zadania"); }

    void load(const documents::DocumentState &state) override
    {
        // The first load supplies the document id for the list; later loads keep the list already
        // embedded.
        if (!Tasks)
            Tasks = TZadaniaForm::embed(m_window.frameworkContext(), TasksPanel, TaskOwner::Document, state.id);
    }

    QWidget *TasksPanel;
    TZadaniaForm *Tasks = nullptr;

private:
    documents::TDokumentyNowyForm &m_window;
};
} // namespace

std::unique_ptr<documents::DocumentPage> makeDocumentTasksPage(documents::TDokumentyNowyForm &window)
{
    if (window.RecordOpened(QStringLiteral("zadania"), 0)
        || !window.frameworkContext().session.CheckPriv(QStringLiteral("moduly_zadania")))
        return nullptr;
    return std::make_unique<DocumentTasksPage>(window);
}

void installDocumentTasksPage()
{
    // The static's initialiser runs once per process, so repeated calls do not append the factory
    // again.
    static const bool installed = [] {
        documents::installedDocumentHooks().pages.append(&makeDocumentTasksPage);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace arvena::proceedings
