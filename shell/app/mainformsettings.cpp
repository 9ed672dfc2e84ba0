/*
 * Connects two settings buttons whose handlers check the right before opening a window.
 */
#include "shell/app/mainform.h"

#include "shell/settings/settingswindows.h"

namespace arvena {

void TMainForm::connectSettings()
{
    connectRibbonButton(QStringLiteral("DaneFirmyBtn"), [this] {
        if (CheckPrivMsg(QStringLiteral("ustawienia_dane_firmy")))
            OpenCompanyData(frameworkContext(), this);
    });
    // A true result reloads the current ustawienia row; without that UstawieniaQuery would keep
    // the old values.
    connectRibbonButton(QStringLiteral("UstawieniaProgramuBtn"), [this] {
        if (CheckPrivMsg(QStringLiteral("ustawienia_ustawienia_programu"))
            && OpenProgramSettings(frameworkContext(), this))
            LoadQueryForm();
    });
}

} // namespace arvena
