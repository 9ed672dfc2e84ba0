#pragma once
#include "framework/windows/treeclassform.h"

class QComboBox;

namespace arvena {

// "Stanowisko": a node of the positions tree, a position or a position group,
// with the table's additional fields when it has any.
class TRolesEditForm : public fw::TTreeClassForm {
    Q_OBJECT
public:
    TRolesEditForm(fw::FrameworkContext &ctx, QWidget *owner);

    QComboBox *DBIcon;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_fitted = false;
};

} // namespace arvena
