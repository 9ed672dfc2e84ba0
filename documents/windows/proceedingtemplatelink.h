#pragma once
#include <QString>

class QWidget;

namespace arvena::fw {
struct FrameworkContext;
}

// A file template's (or a document file's) link to a proceeding template.
// The proceeding templates belong to the proceedings module, reached through
// the register it offers as "TSzablonyPostepowanForm"; without that module
// nothing can be chosen or opened.
namespace arvena::documents {

// Whether the proceedings module offers its register of templates.
bool proceedingTemplatesOffered(const fw::FrameworkContext &ctx);
// The name shown for link `id`: the template's name, or "(brak przypisanego
// szablonu)" for none.
QString proceedingTemplateName(fw::FrameworkContext &ctx, int id);
// Picks a proceeding template in that register, the tab of `documentTypeId`
// chosen first; 0 when none was chosen.
int pickProceedingTemplate(fw::FrameworkContext &ctx, QWidget *owner, int documentTypeId);
// Opens the window of proceeding template `id` modally (read-only without the
// edit right of the templates) once the user's right allows it; false when
// it was not opened.
bool editProceedingTemplate(fw::FrameworkContext &ctx, QWidget *owner, int id);

} // namespace arvena::documents
