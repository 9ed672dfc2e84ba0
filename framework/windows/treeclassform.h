#pragma once
#include "framework/windows/treeformclassform.h"

namespace arvena::fw {

// The node of the positions tree (`roles`): its name and where it hangs, the
// top level or the node focused in the register. Derived windows add their
// own fields.
class TTreeClassForm : public TTreeFormClassForm {
    Q_OBJECT
public:
    TTreeClassForm(FrameworkContext &ctx, QWidget *owner);

    QLineEdit *DBname; // the name editor (DBNazwa of the category trees)

protected:
    void RefreshForm() override;
};

} // namespace arvena::fw
