#pragma once
#include "documents/windows/plikinowyform.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace arvena::documents {

// The record window of one document of a contractor: a stored file with its
// kind, a signal date and an expiry date that the list checks.
class TPlikiKontrahentaNowyForm : public TPlikiNowyForm {
    Q_OBJECT
public:
    TPlikiKontrahentaNowyForm(fw::FrameworkContext &ctx, QWidget *owner);

    void BTListaRodzajowBtnClick();

    QLineEdit *DBdata_sygnalizacji = nullptr;
    QLineEdit *DBdata_waznosci = nullptr;
    QCheckBox *DBPrzypomnienie = nullptr;
    QComboBox *DBrodzaj_pliku_id = nullptr;
    QToolButton *BTListaRodzajowBtn = nullptr;

protected:
    void AppendSQL() override;
    void RefreshForm() override;

private:
    void refreshKinds();
};

} // namespace arvena::documents
