#pragma once
#include <QString>

namespace arvena {

// Settings of one installation kept next to the program in local.ini (plain
// INI written by the installer, read only), and the outside files the help and support
// commands of the main window open from the program folder. No widgets.
//   [whatsnew] show        the what's-new page is shown once after the next sign-in
//                          (the user's own file keeps [whatsnew] shown = the version)
//   [support]  WebSite     address of the product's web site
//              SalesEmail  e-mail address of the sales contact
//              SupportEmail  e-mail address of technical support
//              RemoteSupport  the remote-support program (default <program folder>/RemoteSupport)
//              Address, Phone, Phone2  the maker's contact shown by the about window
class LocalSettings {
public:
    // `appPath` ends with "/".
    explicit LocalSettings(QString appPath);

    QString fileName() const { return m_appPath + QStringLiteral("local.ini"); }

    // True once per user and program version when [whatsnew] show is set.
    // The installer's file is only read (the program folder is usually not
    // the user's to write): that the page was shown is kept in the user's own
    // configuration folder (userFileName). When that cannot be kept the page
    // is not shown, rather than after every sign-in.
    bool takeWhatsNew() const;
    // The user's own state of the installation: local.ini under
    // <configuration folder>/Vantorel/Arvena.
    static QString userFileName();

    QString webSite() const;
    QString salesEmail() const;
    QString supportEmail() const;
    // Any other key of [support], trimmed; empty when missing.
    QString supportSetting(const QString &key) const;

    // The remote-support program, or empty when it must not be started: it
    // has to be an executable file that neither it nor its folder can be
    // changed by the user running the client (so nobody can slip another
    // program in its place).
    QString remoteSupportProgram() const;

    // The run-time resources beside the program, where the build and the
    // installation place them: the report templates, and the help pages of a
    // language (ends with "/"; a code that is no plain identifier gives "pl",
    // so it never becomes another path).
    QString reportsFolder() const;
    QString helpFolder(const QString &languageCode) const;

    // The manual of the language, help_<code>.pdf in the program folder, or
    // empty when there is none or the code is no plain identifier.
    QString manualFile(const QString &languageCode) const;

private:
    QString read(const char *section, const char *key) const;

    QString m_appPath;
};

} // namespace arvena
