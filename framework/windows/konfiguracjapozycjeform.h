#pragma once
#include "framework/windows/formlistingform.h"

namespace arvena::fw {

// The register of an ordered dictionary (statuses of proceedings,
// departments, kinds of documents): names in their order; a new entry goes
// last.
class TKonfiguracjaPozycjeForm : public TFormListingForm {
    Q_OBJECT
public:
    TKonfiguracjaPozycjeForm(FrameworkContext &ctx, QWidget *owner);

protected:
    // The group the ordering counts in; none in the base.
    virtual QString GetGroupCode() { return {}; }
    int GetMaxOrdering(const QString &groupCode);
    void AppendSQL(TFormClassForm *Form) override;
};

} // namespace arvena::fw
