#pragma once
#include "framework/windows/formclassform.h"

#include <QByteArray>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace arvena {

// "Dane firmy": the company's name, register, address, contact, numbers,
// bank and logo, and the two persons authorised to represent it. One row of
// `dane_firmy`: the live row with the largest id.
class TTwojeDaneForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // Asks for a file to load (save = false) or to write; empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter, bool save)>;

    TTwojeDaneForm(fw::FrameworkContext &ctx, QWidget *owner);

    void SetFields() override;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The logo as stored (the picture file's bytes); empty when none.
    const QByteArray &logo() const { return m_logo; }

    QLabel *LogoImage;
    QMenu *LogoPopup;
    QAction *TBXItem4; // "Wytnij"
    QAction *TBXItem5; // "Kopiuj"
    QAction *TBXItem6; // "Wklej"
    QAction *TBXItem7; // "Wyczyść"
    QAction *TBXItem8; // "Załaduj z dysku..."
    QAction *TBXItem9; // "Zapisz jako..."

    void TBXItem4Click();
    void TBXItem5Click();
    void TBXItem6Click();
    void TBXItem7Click();
    void TBXItem8Click();
    void TBXItem9Click();

protected:
    bool SaveFields() override;
    bool CheckField(fw::EditorBinding &binding) override;

private:
    QWidget *companyPage();
    QWidget *representativesPage();
    QWidget *logoBox(QWidget *parent);
    void setLogo(const QByteArray &bytes);
    void updateLogoMenu();

    QByteArray m_logo;
    bool m_logoChanged = false;
    FileChooser m_chooseFile;
};

} // namespace arvena
