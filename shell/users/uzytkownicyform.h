#pragma once
#include "framework/windows/formlistingform.h"
#include "shell/core/helpers/idlist.h"

class QAction;

namespace arvena::users {

// "Użytkownicy": the register of users with a tab per permission level;
// also the user picker of other windows.
class TUzytkownicyForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TUzytkownicyForm(fw::FrameworkContext &ctx, QWidget *owner);

    void DeleteButtonClick() override;

    // A picker of active users: inactive ones are neither listed nor filtered for.
    bool ActiveOnly = false;
    // A user the picker leaves out (0: none).
    int ExcludedId = 0;
    TIdList _Poziomy;
    QAction *ActiveItem;
    QAction *InactiveItem;

protected:
    int RefreshTC(const QString &CurrName) override;
    QString GetSearchCondition() override;
    void AppendSQL(fw::TFormClassForm *Form) override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    void FirstActivation() override;

private:
    int currentLevel() const;
    // The first reason the user may not be deleted, empty when none.
    QString deleteRefusal(int userId) const;
};

} // namespace arvena::users
