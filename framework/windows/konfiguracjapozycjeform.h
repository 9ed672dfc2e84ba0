#pragma once
#include "framework/windows/formlistingform.h"

class QFrame;
class QToolButton;

namespace arvena::fw {

enum class MoveDirection;

// The register of an ordered dictionary (statuses of proceedings,
// departments, kinds of documents): names in their order; a new entry goes
// last, and the up and down buttons move the current entry in its group.
class TKonfiguracjaPozycjeForm : public TFormListingForm {
    Q_OBJECT
public:
    TKonfiguracjaPozycjeForm(FrameworkContext &ctx, QWidget *owner);

    virtual void UpBtnClick();
    virtual void DownBtnClick();

    QFrame *MovePanel;
    QToolButton *UpBtn;
    QToolButton *DownBtn;

protected:
    // The group the ordering counts in; none in the base.
    virtual QString GetGroupCode() { return {}; }
    // The group an entry moves in with the up and down buttons.
    virtual QString moveGroupCode() { return GetGroupCode(); }
    int GetMaxOrdering(const QString &groupCode);
    void AppendSQL(TFormClassForm *Form) override;
    void RefreshView() override;
    void showEvent(QShowEvent *event) override;
    // A button of MovePanel, below those already there.
    QToolButton *addPanelButton(const QString &name, const QString &icon, const QString &hint);

private:
    void buildMovePanel();
    void moveCurrent(MoveDirection direction);
    void updateMoveButtons();
};

} // namespace arvena::fw
