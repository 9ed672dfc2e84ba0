#pragma once
#include "framework/windows/formclassform.h"

class QLineEdit;

namespace arvena::fw {

// The entry of an ordered dictionary (statuses of proceedings, departments,
// kinds of documents): one name. The register fills `ordering`.
class TKonfiguracjaPozycjeNowaForm : public TFormClassForm {
    Q_OBJECT
public:
    TKonfiguracjaPozycjeNowaForm(FrameworkContext &ctx, QWidget *owner);

    QLineEdit *DBNazwa;
};

} // namespace arvena::fw
