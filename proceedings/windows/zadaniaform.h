#pragma once
#include "framework/windows/formlistingform.h"

#include <functional>

class QAction;

namespace arvena::fw {
class RegisterCell;
}

namespace arvena::proceedings {

// The record a register of tasks is embedded in: its tasks are listed and
// new tasks are linked to it.
enum class TaskOwner {
    Document,  // K.dokument_id
    Contractor // K.kontrahent_id
};

// "Zadania": the task register. Tasks by date group on the tabs "Do
// zrobienia" and "Przyszłe", the visibility rule in its query, marking done
// and not done, soft deletes of the selected tasks and of one's own done
// tasks. Also embedded in the document and contractor windows, and the
// task picker of the task window.
class TZadaniaForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TZadaniaForm(fw::FrameworkContext &ctx, QWidget *owner);

    // A register embedded in `panel` of a document's or contractor's record
    // window: the embedded layout, the owner's tasks only (its id as the
    // sub-id), the external filter hidden and the filter button disabled;
    // its rows open in `recordWindow` (the task window when none). The panel
    // owns it.
    static TZadaniaForm *embed(fw::FrameworkContext &ctx, QWidget *panel, TaskOwner owner, int ownerId,
                               std::function<fw::TFormClassForm *(fw::TFormListingForm *)> recordWindow = {});
    // The register as the program offers it to other modules ("TZadaniaForm"
    // of the picker registers): given a sub-id inside a record window, that
    // document's or contractor's tasks in the embedded layout; otherwise the
    // register configured as asked.
    static fw::PickerRegister picker(fw::FrameworkContext &ctx);

    void DeleteButtonClick() override;
    // Shows the task items of the grid's popup as the rights and the row allow.
    void UpdateTaskItems();
    void MarkDone(bool done);
    void DeleteAllDone();

    // The register docked under a module key (document, proceedings and
    // contractor registers); none when that module is not open.
    std::function<fw::TFormListingForm *(const QString &key)> FindRegister;

    bool EmbeddedLayout = false;
    QAction *MarkDoneItem;
    QAction *MarkNotDoneItem;
    QAction *DeleteDoneItem;
    QAction *AllTasksItem;

protected:
    QString GetSearchCondition() override;
    bool GetFilterQuery(int Tag, QString &Query) override;
    void AfterLayoutLoaded() override;

private:
    void declareQuery();
    void declareFilters();
    void styleCell(fw::RegisterCell &cell) const;
    // The focused row's id of the register docked under `key` (0: none).
    int focusedRowOf(const QString &key) const;
};

} // namespace arvena::proceedings
