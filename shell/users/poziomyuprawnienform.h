#pragma once
#include "framework/windows/formclassform.h"

class QLineEdit;

namespace arvena::users {

class LinkPanel;

// "Poziomy uprawnień": a permission level and its default rights. Confirming
// an existing level may bring its users' rights in line, in the same save.
class TPoziomyUprawnienNowyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TPoziomyUprawnienNowyForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames = false);

    void OkButtonClick() override;

    QLineEdit *DBNazwa;
    LinkPanel *RightsPanel;

protected:
    void OpenFormQuery() override;
    void RefreshForm() override;
    bool SaveFields() override;
    // Pushing the level's rights to its users is work of its own.
    bool HasOwnChanges() const override { return m_updatePrivileges; }

private:
    bool m_updatePrivileges = false;
};

} // namespace arvena::users
