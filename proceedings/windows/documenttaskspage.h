#pragma once
#include "documents/windows/documentpage.h"

namespace arvena::proceedings {

// The page "Zadania" of the document window: the document's tasks, for a
// user of the task module while no task window is open (a task window opened
// from here would otherwise sit beside another one); else the page is not made.
std::unique_ptr<documents::DocumentPage> makeDocumentTasksPage(documents::TDokumentyNowyForm &window);

// Puts the page into the document window's installed hooks, once.
void installDocumentTasksPage();

} // namespace arvena::proceedings
