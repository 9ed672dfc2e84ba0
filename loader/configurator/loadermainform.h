/*
 * Declares the configurator window and the bundle of services it works with. The window holds its
 * pages and editors as plain pointers to widgets that Qt's parent ownership deletes, while the
 * download object belongs to it alone. Between pages, progress is carried by the editors' text,
 * two button tags and the shared LoaderMain.
 */
#pragma once
#include "loader/core/httpexchange.h"
#include "loader/core/loadermain.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace arvena::loader {

class AccountClient;
class Clock;
class ProcessLauncher;
class UpdateClient;
class UpdateDownload;

// The four services are references, so their objects must outlive the window; the endpoints and
// the folder are held by value.
struct ConfiguratorServices {
    AccountClient &account;
    UpdateClient &updates;
    ProcessLauncher &launcher;
    Clock &clock;
    LoaderEndpoints endpoints;
    QString tempRoot; // where the installer's private folder is made
};

// The loader's only window: signing in to the account, connecting this
// workstation with its data key, or downloading the required update.
class TLoaderMainForm : public QWidget {
    Q_OBJECT
public:
    // The state is kept by reference and must outlive the form, which reads the stored account and
    // versions from it and leaves the update lock in it.
    TLoaderMainForm(LoaderMain &state, ConfiguratorServices services, QWidget *parent = nullptr);
    ~TLoaderMainForm() override;

    // True only when the service accepts the text now in the login and password editors.
    bool LogInToSystem();
    // Closes the window on success; a declined question, a refused account or a storing error
    // leaves it open.
    void ActivateComputer(const QString &login, const QString &password, const QString &key);

    // The handlers the pages' buttons call.
    void InfoZakonczBtnClick();
    void InfoZalogujSieBtnClick();
    void LoginBtnClick();
    void LogowaniePowrotBtnClick();
    void OdzyskajHasloBtnClick();
    void AktywujStanowiskoBtnClick();
    void KluczPowrotBtnClick();
    void KluczDalejBtnClick();
    void PobierzInstalujClick();
    void UpdateZamknijClick();
    void Image1Click();
    void TabsChange();

    QWidget *activePage() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *addPage(const QString &name, const QString &heading);
    QPushButton *button(QWidget *page, const QString &name, const QString &caption, void (TLoaderMainForm::*handler)());
    void setPage(QWidget *page);
    void warn(const QString &text, const QString &caption, QWidget *focus);
    void onDownloadFinished(const HttpResult &result);

    LoaderMain &m_state;
    ConfiguratorServices m_services;
    // Created in the constructor before build(), so it exists when its signals are connected.
    std::unique_ptr<UpdateDownload> m_download;
    QStackedWidget *m_tabs = nullptr; // Tabs
    QLabel *m_image = nullptr;        // Image1
    QWidget *m_info = nullptr;
    QWidget *m_logowanie = nullptr;
    QWidget *m_aktualneParametry = nullptr;
    QWidget *m_klucz = nullptr;
    QWidget *m_update = nullptr;
    QLineEdit *m_login = nullptr;         // Login
    QLineEdit *m_password = nullptr;      // Password
    QLineEdit *m_encryptionKey = nullptr; // EncryptionKey
    QLabel *m_kluczOpis = nullptr;        // KluczOpis1
    QLabel *m_yourVersion = nullptr;      // YourVersion
    QLabel *m_newVersion = nullptr;       // NewVersion
    QProgressBar *m_progress = nullptr;   // _pb
    QPushButton *m_logowaniePowrot = nullptr;
    QPushButton *m_aktywujStanowisko = nullptr;
    QPushButton *m_kluczDalej = nullptr;
    QPushButton *m_pobierzInstaluj = nullptr;
    int m_logowaniePowrotTag = 0; // LogowaniePowrotBtn.Tag: 1 closes the window
    int m_kluczDalejTag = 0;      // KluczDalejBtn.Tag: 2 connects this workstation
};

} // namespace arvena::loader
