#pragma once
#include "framework/windows/formclassform.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "shell/core/helpers/idlist.h"

class QCheckBox;
class QLineEdit;

namespace arvena::users {

// "Uprawnienia": the catalogue of rights with a tab per group; rights move up
// and down within their group. Also the rights picker.
class TUprawnieniaForm : public fw::TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    // `englishNames`: groups and names in English.
    TUprawnieniaForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames = false);

    TIdList _Tabs;

protected:
    int RefreshTC(const QString &CurrName) override;
    bool RefreshSQL(fw::TFormClassForm *Form, int AInfo) override;
    QString GetSearchCondition() override;
    QString GetGroupCode() override;

private:
    // The group column of the language shown.
    QString groupColumn() const;

    bool m_englishNames;
};

// "Szczegóły uprawnienia": one right.
class TUprawnieniaNoweForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TUprawnieniaNoweForm(fw::FrameworkContext &ctx, QWidget *owner);

    void OkButtonClick() override;
    void DBNazwa_GrupyPropertiesChange();

    QLineEdit *DBnazwa_grupy;
    QLineEdit *DBnazwa_uprawnienia;
    QLineEdit *DBnazwa_systemowa;
    QCheckBox *DBdostepne;
    QString OldGrupa;

protected:
    void OpenFormQuery() override;
    void SetFormElements() override;
};

} // namespace arvena::users
