/*
 * Shows local HTML help in two panes, contents on the left and the page on the right. ShowContext
 * turns a context into HelpStartPage, and MainPageButtonClick loads both panes from that name,
 * falling back to the index. Links clicked in either pane end in InfoIENavigate, which keeps files
 * of the help folder in the page pane and offers the rest to the desktop. Back and Forward move
 * only through the page pane's history, which is cleared at each ShowContext.
 */
#include "shell/help/helpform.h"

#include "platform/system/dialogservice.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/translation/translation.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace arvena {

// The search finds the first "Form", which must also be the ending: in "FormularzForm" it is found
// at 0, not at 9, so the name stays whole. The length test keeps a bare "Form" from becoming an
// empty page name.
QString HelpPageName(const QString &context)
{
    const QString ending = QStringLiteral("Form");
    if (context.size() > ending.size() && context.indexOf(ending) == context.size() - ending.size())
        return context.left(context.size() - ending.size());
    return context;
}

THelpForm::THelpForm(const QString &appPath, const QString &languageCode, QWidget *parent) : QWidget(parent, Qt::Window)
{
    // FormCreate
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Pomoc"));
    // Fixed for the window's lifetime: page file names are built by appending to it, and helpUrl
    // uses it as the boundary for links.
    m_folder = LocalSettings(appPath).helpFolder(languageCode);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    MainPageButton = addButton("MainPageButton", "Strona główna", "go-home");
    SubjectsButton = addButton("SubjectsButton", "Spis tematów", "view-list-tree");
    BackButton = addButton("BackButton", "Poprzednia strona", "go-previous");
    ForwardButton = addButton("ForwardButton", "Następna strona", "go-next");
    PageTopButton = addButton("PageTopButton", "Przejdź na górę", "go-top");
    ExitButton = addButton("ExitButton", "Zamknij okno", "window-close");
    for (QToolButton *b : {MainPageButton, SubjectsButton, BackButton, ForwardButton, PageTopButton})
        toolbar->addWidget(b);
    toolbar->addStretch();
    toolbar->addWidget(ExitButton);

    // The panes, the splitter and the toolbar start without a parent; adding them to the splitter
    // and to the window's layout makes the window their owner.
    ContentsIE = new QTextBrowser;
    ContentsIE->setObjectName(QStringLiteral("ContentsIE"));
    InfoIE = new QTextBrowser;
    InfoIE->setObjectName(QStringLiteral("InfoIE"));
    for (QTextBrowser *pane : {ContentsIE, InfoIE}) {
        pane->setOpenLinks(false); // every link is checked before it opens
        pane->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_splitter = new QSplitter;
    m_splitter->addWidget(ContentsIE);
    m_splitter->addWidget(InfoIE);
    m_splitter->setStretchFactor(1, 3);
    // A quarter for the contents and three quarters for the page: 240 + 720 is the starting width
    // of 960, before margins and the splitter handle.
    m_splitter->setSizes({240, 720});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(toolbar);
    layout->addWidget(m_splitter, 1);
    resize(960, 640);

    connect(MainPageButton, &QToolButton::clicked, this, &THelpForm::MainPageButtonClick);
    connect(SubjectsButton, &QToolButton::clicked, this, &THelpForm::SubjectsButtonClick);
    connect(BackButton, &QToolButton::clicked, this, &THelpForm::BackButtonClick);
    connect(ForwardButton, &QToolButton::clicked, this, &THelpForm::ForwardButtonClick);
    connect(PageTopButton, &QToolButton::clicked, this, &THelpForm::PageTopButtonClick);
    connect(ExitButton, &QToolButton::clicked, this, &THelpForm::ExitButtonClick);
    // The buttons follow the page pane's history, the one they move in.
    connect(InfoIE, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(InfoIE, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
    connect(ContentsIE, &QTextBrowser::anchorClicked, this, &THelpForm::ContentsIEBeforeNavigate2);
    connect(InfoIE, &QTextBrowser::anchorClicked, this, &THelpForm::InfoIENavigate);
    // The history signals come only once a pane's history changes, so the initial state is set by
    // hand.
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    TranslateForm(this, QString());
}

// The caption is read as UTF-8 because it holds Polish letters; the object and icon names are
// plain ASCII. The caller still has to place the button in the toolbar.
QToolButton *THelpForm::addButton(const char *name, const char *caption, const char *icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setIcon(themeIcon(QString::fromLatin1(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

void THelpForm::ShowContext(const QString &context, const QString &caption, QWidget *popupParent)
{
    HelpStartPage = HelpPageName(context);
    if (context == QLatin1String("whatsnew"))
        setWindowTitle(Translate(QStringLiteral("Co nowego?")));
    else if (context != QLatin1String("index") && !caption.isEmpty())
        setWindowTitle(Translate(QStringLiteral("Pomoc")) + QStringLiteral(" - ") + caption);
    else
        setWindowTitle(Translate(QStringLiteral("Pomoc")));
    // Runs after the title is set, because the fallback to the index replaces that title with the
    // plain "Pomoc". The histories are cleared only after it, which leaves the loaded pages on
    // display.
    MainPageButtonClick();
    // Each showing starts with an empty history, as with new browsers.
    ContentsIE->clearHistory();
    InfoIE->clearHistory();
    // A widget inside the help window itself is passed over, since a window cannot be its own
    // transient parent.
    if (popupParent && popupParent->window() != this) {
        winId(); // the native window exists before it gets its transient parent
        if (QWindow *parentWindow = popupParent->window()->windowHandle())
            windowHandle()->setTransientParent(parentWindow);
    }
    // A window already on screen may lie behind others, and show() alone would not bring it
    // forward.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    show();
}

// For the start page "TDokumenty" this loads TDokumenty.html and, when it exists,
// TDokumenty_contents.html. If the page is missing outside debug mode, HelpStartPage itself
// becomes "index", so the contents pane follows and later presses of the button go to the index
// too.
void THelpForm::MainPageButtonClick()
{
    QString page = m_folder + HelpStartPage + QStringLiteral(".html");
    const bool missing = !QFileInfo(page).isFile();
    if (missing && !DebugMode) {
        HelpStartPage = QStringLiteral("index");
        setWindowTitle(Translate(QStringLiteral("Pomoc")));
        page = m_folder + QStringLiteral("index.html");
    }
    const QString contents = m_folder + HelpStartPage + QStringLiteral("_contents.html");
    if (QFileInfo(contents).isFile()) {
        // While this is false, ContentsIEBeforeNavigate2 ignores links, so loading the contents
        // cannot change the page pane.
        ContentsLoaded = false;
        ContentsIE->setSource(QUrl::fromLocalFile(contents));
        ContentsLoaded = true;
        ContentsIE->show();
    } else {
        ContentsIE->hide();
    }
    if (missing && DebugMode) {
        // The page name comes from the caller's context, so it is escaped before it becomes part
        // of the HTML.
        InfoIE->setHtml(QStringLiteral("<html>%1...</html>").arg(HelpStartPage.toHtmlEscaped()));
        return;
    }
    openPage(page);
}

void THelpForm::openPage(const QString &file)
{
    InfoIE->setSource(QUrl::fromLocalFile(file));
}

void THelpForm::SubjectsButtonClick()
{
    // HelpStartPage and the contents pane stay as they are, so the main page button still leads
    // back to the page of the current context.
    openPage(m_folder + QStringLiteral("index.html"));
}

void THelpForm::PageTopButtonClick()
{
    MainPageButtonClick();
}

void THelpForm::BackButtonClick()
{
    InfoIE->backward();
}

void THelpForm::ForwardButtonClick()
{
    InfoIE->forward();
}

void THelpForm::ExitButtonClick()
{
    close();
}

// Accepts a link only if it leads to an existing file under m_folder. Cleaning the path first
// resolves "..", so "../x.html" is compared by where it really points, and the "/" at the end of
// m_folder keeps a folder "pl2" from matching "pl". The local path leaves out a "#part", but the
// returned URL keeps it, so the pane can jump to that place.
QUrl THelpForm::helpUrl(const QUrl &link, const QUrl &base) const
{
    const QUrl target = base.resolved(link);
    if (!target.isLocalFile())
        return {};
    const QString path = QDir::cleanPath(target.toLocalFile());
    if (!path.startsWith(m_folder) || !QFileInfo(path).isFile())
        return {};
    return target;
}

void THelpForm::ContentsIEBeforeNavigate2(const QUrl &url)
{
    // The contents pane keeps its page; what it links to opens in the page pane.
    if (ContentsLoaded)
        InfoIENavigate(ContentsIE->source().resolved(url));
}

void THelpForm::InfoIENavigate(const QUrl &url)
{
    const QUrl target = helpUrl(url, InfoIE->source());
    if (!target.isEmpty()) {
        // setSource adds the page to the history, which is what enables the Back button.
        InfoIE->setSource(target);
        return;
    }
    if (isSafeHyperlink(url))
        DialogService::instance().openUrl(url);
}

} // namespace arvena
