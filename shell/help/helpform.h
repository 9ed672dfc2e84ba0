#pragma once
#include <QString>
#include <QUrl>
#include <QWidget>

class QSplitter;
class QTextBrowser;
class QToolButton;

namespace arvena {

// The page name of a help context: a window class name loses its ending
// "Form" ("TDokumentyForm" opens "TDokumenty"), unless "Form" occurs earlier
// in it as well.
QString HelpPageName(const QString &context);

// "Pomoc": the help pages of one language, plain HTML files in
// <program folder>/help/<language code>/, with a contents pane on the left
// (the page's "<page>_contents.html" when there is one) and the page on the
// right. Created once with the main window and shown, not modally, again and
// again; links inside the help folder open in the page pane, web and e-mail
// links in the desktop's programs, other links nowhere.
class THelpForm : public QWidget {
    Q_OBJECT
public:
    // The pages of the language's help folder beside the program
    // (LocalSettings::helpFolder).
    THelpForm(const QString &appPath, const QString &languageCode, QWidget *parent = nullptr);

    QString HelpStartPage; // the page name without extension
    bool ContentsLoaded = false;
    // In debug mode a missing page shows a placeholder naming it (so it can be
    // written) instead of the index; nothing is written into the program folder.
    bool DebugMode = false;

    QTextBrowser *ContentsIE;
    QTextBrowser *InfoIE;
    QToolButton *MainPageButton;
    QToolButton *SubjectsButton;
    QToolButton *BackButton;
    QToolButton *ForwardButton;
    QToolButton *PageTopButton;
    QToolButton *ExitButton;

    QString helpFolder() const { return m_folder; }

    // Opens the page of a context under its caption ("Co nowego?" for
    // "whatsnew", "Pomoc - <caption>" with a caption, else "Pomoc") and
    // shows the window above `popupParent`.
    void ShowContext(const QString &context, const QString &caption, QWidget *popupParent);

    void MainPageButtonClick();
    void SubjectsButtonClick();
    void PageTopButtonClick();
    void BackButtonClick();
    void ForwardButtonClick();
    void ExitButtonClick();

private:
    QToolButton *addButton(const char *name, const char *caption, const char *icon);
    void ContentsIEBeforeNavigate2(const QUrl &url);
    void InfoIENavigate(const QUrl &url);
    // A link target of the help folder, or an empty URL for anything else.
    QUrl helpUrl(const QUrl &link, const QUrl &base) const;
    void openPage(const QString &file);

    QString m_folder; // ends with "/"
    QSplitter *m_splitter;
};

} // namespace arvena
