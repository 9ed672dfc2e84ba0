#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace arvena {

// What the about window shows of the maker besides its name; empty lines are
// left out.
struct MakerContact {
    QString address;
    QString phone;
    QString phone2;
    QString web;
    QString email;
};

// "O programie": the program's name, version and maker. A click anywhere but
// on the web and e-mail links closes it; the links open in the desktop's
// browser and mail program.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(const QString &version, const MakerContact &maker, QWidget *parent = nullptr);

    QLabel *AboutImage;
    QLabel *VantorelImage; // the maker's picture: opens the web address
    QLabel *VersionLabel;
    QLabel *_vantorel_name;
    QLabel *_vantorel_address;
    QLabel *_vantorel_phone;
    QLabel *_vantorel_phone2;
    QLabel *_vantorel_www;
    QLabel *_vantorel_mail;
    QPushButton *OkButton;

    // Opens a link label's text: "mailto:" before an address with "@", else
    // "http://" unless it names its scheme.
    void LinkClick(QLabel *label);
    void VantorelImageClick() { LinkClick(_vantorel_www); }
    int showModal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *addLine(const char *name, const QString &text, bool link = false);
};

} // namespace arvena
