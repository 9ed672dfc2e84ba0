#pragma once

class QComboBox;
class QWidget;

namespace arvena {

class KeyProfiles;

// LoadCertificates: a record window's key-profile combo gets "Brak
// certyfikatu" and the profile names with the profile `certificateIndex`
// selected, without raising its change signals, and is shown with its image.
// Without profiles both stay as the window designed them.
void LoadCertificates(const KeyProfiles &profiles, int certificateIndex, QComboBox *certCombo, QWidget *certImg);

} // namespace arvena
