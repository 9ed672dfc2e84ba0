/*
 * Fills a record window's key-profile combo from the available profile choices, then reveals it
 * with its image.
 */
#include "shell/app/certificates.h"

#include "shell/core/services/keyprofiles.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace arvena {

void LoadCertificates(const KeyProfiles &profiles, int certificateIndex, QComboBox *certCombo, QWidget *certImg)
{
    const auto choices = profiles.certificateChoices(certificateIndex);
    if (!choices || !certCombo)
        return;
    {
        // Clearing and refilling move the current index; the blocker mutes those signals and ends
        // with this block.
        const QSignalBlocker quiet(certCombo);
        certCombo->clear();
        certCombo->addItems(choices->items);
        certCombo->setCurrentIndex(choices->selected);
    }
    if (certImg)
        certImg->show();
    certCombo->show();
}

} // namespace arvena
