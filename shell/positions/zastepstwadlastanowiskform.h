#pragma once
#include "shell/positions/assignmentslisting.h"

#include <functional>

class QPushButton;

namespace arvena {

// "Zastępstwa dla stanowisk": the signed-in user's own assignments, for
// which he names a deputy or takes the deputy away, several at once.
class TZastepstwaDlaStanowiskForm : public AssignmentsListing {
    Q_OBJECT
public:
    TZastepstwaDlaStanowiskForm(fw::FrameworkContext &ctx, QWidget *owner);

    void UstawZastepstwaButtonClick();
    void AnulujZastepstwaButtonClick();

    QPushButton *UstawZastepstwaButton;
    QPushButton *AnulujZastepstwaButton;
    // Chooses the deputy among the other active users; 0 when cancelled.
    // The opener gives it (the user picker); without one nothing is chosen.
    std::function<int(QWidget *owner)> PickDeputy;

private:
    // Writes the deputy (null: none) of the chosen assignments.
    void setDeputy(const QVariant &deputyId);
};

} // namespace arvena
