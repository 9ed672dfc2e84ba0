/*
 * Sets up and runs the main window's own commands: help, support contacts, the about box, the
 * user's substitute and the interface language. buildCommands must run once the status-bar panels
 * exist and AppPath and the language code are set, because it attaches click filters to the panels
 * and hands the other two to the help window. The support handlers look up their setting at click
 * time and quietly stop when it is empty, and showHelpButtons hides their buttons by the same
 * lookups. Both substitute commands end in afterSubstituteChange, which reloads the session before
 * the window and the registers follow. The language panel changes the stored choice, while the
 * loaded texts stay until a restart.
 */
#include "shell/app/mainform.h"

#include "framework/core/frameworkcontext.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/baselayoutform.h"
#include "platform/widgets/ribbon.h"
#include "shell/help/aboutform.h"
#include "shell/help/helpform.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/substitutes.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/encryptedinifile.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace arvena {

namespace {
// "Wybierz swojego zastępcę": the active users other than the signed-in one.
// A plain list until the users' register can serve as the picker.
class TWybierzZastepceForm : public TBaseLayoutForm {
public:
    // Fills the list once from the candidates, so later changes to the users do not show while the
    // dialog is open. The dialog only picks: the caller reads selectedId() after showModal() and
    // does the saving itself.
    TWybierzZastepceForm(const QList<SubstituteCandidate> &candidates, QWidget *parent) : TBaseLayoutForm(parent)
    {
        // Set before translateForm at the end of the constructor, which is given this name.
        setObjectName(QStringLiteral("WybierzZastepceForm"));
        setWindowTitle(Translate(QStringLiteral("Wybierz swojego zastępcę")));
        setSizeGripEnabled(true);
        Users = new QTreeWidget(firstPage());
        Users->setObjectName(QStringLiteral("Users"));
        Users->setRootIsDecorated(false);
        Users->setHeaderLabels({Translate(QStringLiteral("Imię i nazwisko")), Translate(QStringLiteral("Login"))});
        Users->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (const SubstituteCandidate &c : candidates) {
            auto *item = new QTreeWidgetItem(Users, {c.fullName, c.login});
            // The id travels in the user role of column 0, and selectedId() must read the same
            // column and role.
            item->setData(0, Qt::UserRole, c.id);
        }
        auto *layout = new QVBoxLayout(firstPage());
        layout->addWidget(Users);
        // Only the first page is used, so a tab bar would offer nothing to choose.
        PC->tabBar()->hide();
        resize(480, 400);
        // Nothing is selected at first. The handler below enables the button with the first
        // selection and disables it again when the selection is cleared, so OK cannot accept an
        // empty choice.
        OkButton->setEnabled(false);
        connect(Users, &QTreeWidget::itemSelectionChanged, this,
                [this] { OkButton->setEnabled(!Users->selectedItems().isEmpty()); });
        // A double click accepts at once without passing through OkButton, which is one more
        // reason for the caller to check selectedId().
        connect(Users, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
        connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
        translateForm(objectName());
    }

    // Returns 0 when no row is selected, so 0 can never stand for a real user; the caller treats
    // anything up to 0 as no choice.
    int selectedId() const
    {
        const QList<QTreeWidgetItem *> selected = Users->selectedItems();
        return selected.isEmpty() ? 0 : selected.first()->data(0, Qt::UserRole).toInt();
    }

    QTreeWidget *Users;
};

// A click on a status-bar panel.
class PanelClick : public QObject {
public:
    // The panel is the parent and deletes this object with itself, which is why callers create it
    // with a bare new and keep no pointer.
    PanelClick(QLabel *panel, std::function<void()> onClick) : QObject(panel), m_onClick(std::move(onClick))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type is tested first because the cast to QMouseEvent holds only for mouse events.
        // Everything but a left-button release goes on to the label untouched.
        if (event->type() != QEvent::MouseButtonRelease
            || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        m_onClick();
        // True ends the event here, so the label does not handle the release as well.
        return true;
    }

private:
    std::function<void()> m_onClick;
};
// F1 in any window of the client: the help page of that window's class under
// its caption (the page of TUstawieniaForm is TUstawienia).
class HelpKey : public QObject {
public:
    // A filter on the application object sees the events of every window, so new windows need no
    // help code of their own. The owner deletes the filter, and the filter must not outlive what
    // onHelp captures.
    HelpKey(QObject *owner, std::function<void(QWidget *window)> onHelp) : QObject(owner), m_onHelp(std::move(onHelp))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // This runs for every event in the client, so the cheap test comes first; it also makes
        // the cast to QKeyEvent valid.
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt offers a key press to the native window object before the focused widget. That first
        // receiver is no QWidget, so the cast gives null and the press passes on, and help opens
        // once, for the widget.
        auto *widget = qobject_cast<QWidget *>(receiver);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
            return false;
        m_onHelp(widget->window());
        // Consumed, so the press does not travel on to the widget's parents and ask for help
        // again.
        return true;
    }

private:
    std::function<void(QWidget *)> m_onHelp;
};
} // namespace

// Keeps the part after the last "::", so "arvena::TMainForm" becomes "TMainForm"; a name without a
// namespace comes back whole. A class that lacks Q_OBJECT reports the name of its nearest base
// that has it.
QString HelpContextOf(const QWidget *window)
{
    return QString::fromLatin1(window->metaObject()->className()).section(QStringLiteral("::"), -1);
}

void TMainForm::buildCommands()
{
    // A window of its own that stays above the main window and goes with it.
    m_helpForm = new THelpForm(AppPath, m_state.languageCode, this);
    // The main window passes an empty caption, while other windows pass their title. The filter
    // belongs to this window, so the pointer need not be kept.
    new HelpKey(this, [this](QWidget *window) {
        ShowContextHelp(HelpContextOf(window), window == this ? QString() : window->windowTitle(), window);
    });
    ShowHelpTimer = new QTimer(this);
    ShowHelpTimer->setObjectName(QStringLiteral("ShowHelpTimer"));
    // Fires once, two seconds after being started, and ends in ShowHelpTimerTimer.
    ShowHelpTimer->setInterval(2000);
    ShowHelpTimer->setSingleShot(true);
    connect(ShowHelpTimer, &QTimer::timeout, this, [this] { ShowHelpTimerTimer(); });
    // Turns a handler into a callable that reports its exceptions through AppException. The panels
    // call it from inside an event filter, and an exception must not escape into Qt's event loop.
    // The member pointer is captured by value because this local is gone by the time of a click.
    auto guarded = [this](void (TMainForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception &e) {
                AppException(e);
            }
        };
    };
    new PanelClick(StatusPanel[5], guarded(&TMainForm::StatusBarPanels5Click));
    new PanelClick(StatusPanel[6], guarded(&TMainForm::StatusBarPanels6Click));
    StatusPanel[5]->setCursor(Qt::PointingHandCursor);
    StatusPanel[6]->setCursor(Qt::PointingHandCursor);
}

LocalSettings TMainForm::localSettings() const
{
    return LocalSettings(AppPath);
}

void TMainForm::showHelpButtons()
{
    // A command that would find nothing to open is not offered.
    const LocalSettings local = localSettings();
    // The manual and the help folder depend on the language code, so this method has to run again
    // whenever the code changes, as StatusBarPanels6Click does.
    Ribbon->setButtonShown(QStringLiteral("PodrecznikBtn"), !local.manualFile(m_state.languageCode).isEmpty());
    Ribbon->setButtonShown(QStringLiteral("WhatsNewBtn"), QFileInfo(local.helpFolder(m_state.languageCode)).isDir());
    Ribbon->setButtonShown(QStringLiteral("RemoteSupportBtn"), !local.remoteSupportProgram().isEmpty());
    Ribbon->setButtonShown(QStringLiteral("StronaWWWBtn"), !local.webSite().isEmpty());
    Ribbon->setButtonShown(QStringLiteral("KontaktHandlowyBtn"), !local.salesEmail().isEmpty());
    Ribbon->setButtonShown(QStringLiteral("KontaktTechnicznyBtn"), !local.supportEmail().isEmpty());
    Ribbon->setButtonShown(QStringLiteral("OProgramieBtn"), true);
    Ribbon->setButtonShown(QStringLiteral("ZamknijBtn"), true);
}

// ---- Help and support ---------------------------------------------------------

void TMainForm::ShowContextHelp(const QString &context, const QString &caption, QWidget *parentWindow)
{
    if (context.isEmpty())
        return;
    // An installation without its help pages says so instead of doing nothing.
    const QString folder = m_helpForm->helpFolder();
    // The file name is appended directly, so helpFolder() has to end with a separator. The index
    // page serves as the sign that the pages are installed.
    if (!QFileInfo(folder + QStringLiteral("index.html")).isFile()) {
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Nie znaleziono stron pomocy w folderze:")) + QLatin1Char('\n')
                + QDir::toNativeSeparators(folder),
            windowTitle(), DialogService::Warning, DialogService::Ok);
        return;
    }
    try {
        // Set on each call before the page is shown, so the help window follows the current mode
        // rather than the one at start-up.
        m_helpForm->DebugMode = DebugMode();
        m_helpForm->ShowContext(context, caption, parentWindow);
    } catch (const std::exception &) {
        // Help that cannot be shown must not disturb the window that asked for it.
    }
}

void TMainForm::ShowHelpTimerTimer()
{
    // Changes nothing after a timeout of a single-shot timer, but cancels a pending one if this
    // method is called directly.
    ShowHelpTimer->stop();
    if (localSettings().takeWhatsNew())
        ShowContextHelp(QStringLiteral("whatsnew"), QString(), this);
}

void TMainForm::WhatsNewBtnClick()
{
    ShowContextHelp(QStringLiteral("whatsnew"), QString(), this);
}

void TMainForm::PodrecznikBtnClick()
{
    const QString manual = localSettings().manualFile(m_state.languageCode);
    if (!manual.isEmpty())
        DialogService::instance().openFile(manual);
}

void TMainForm::RemoteSupportBtnClick()
{
    const QString program = localSettings().remoteSupportProgram();
    if (program.isEmpty())
        return;
    // The program runs detached and outlives the client. False means it could not be started; how
    // it ends later is not noticed here.
    if (!QProcess::startDetached(program, {}))
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Nie udało się uruchomić programu zdalnej pomocy.")), windowTitle(),
            DialogService::Warning, DialogService::Ok);
}

void TMainForm::StronaWWWBtnClick()
{
    const QString address = localSettings().webSite();
    // fromUserInput supplies a scheme when the setting has none, so an address written without
    // "http" still opens.
    if (!address.isEmpty())
        DialogService::instance().openUrl(QUrl::fromUserInput(address));
}

void TMainForm::KontaktHandlowyBtnClick()
{
    const QString address = localSettings().salesEmail();
    if (!address.isEmpty())
        DialogService::instance().openUrl(QUrl(QStringLiteral("mailto:") + address));
}

void TMainForm::KontaktTechnicznyBtnClick()
{
    const QString address = localSettings().supportEmail();
    if (!address.isEmpty())
        DialogService::instance().openUrl(QUrl(QStringLiteral("mailto:") + address));
}

void TMainForm::ZamknijBtnClick()
{
    // Goes through the normal close event, so closing can still be refused there.
    close();
}

void TMainForm::OProgramieBtnClick()
{
    const LocalSettings local = localSettings();
    // The fields are filled by position: address, two phones, web site, e-mail. Reordering the
    // fields of MakerContact would put values under the wrong headings here.
    const MakerContact maker{local.supportSetting(QStringLiteral("Address")),
                             local.supportSetting(QStringLiteral("Phone")),
                             local.supportSetting(QStringLiteral("Phone2")), local.webSite(), local.supportEmail()};
    TAboutForm about(VersionStr, maker, this);
    about.showModal();
}

// ---- Substitute and language -------------------------------------------------------

void TMainForm::UstawZastepstwoBtnClick()
{
    if (!IsUserLogged())
        return;
    Substitutes substitutes(MainDB);
    TWybierzZastepceForm picker(substitutes.candidates(UserID()), this);
    // The picker is still alive after showModal() returns, so its selection can be read.
    // Cancelling, or accepting with no row (id 0), leaves the substitute as it was.
    if (picker.showModal() != QDialog::Accepted || picker.selectedId() <= 0)
        return;
    // On a cycle the user is told and the refresh is skipped; every other outcome goes on to
    // afterSubstituteChange.
    if (substitutes.setSubstitute(UserID(), picker.selectedId()) == Substitutes::Outcome::Cycle) {
        DialogService::instance().messageBox(
            TranslateText(
                QStringLiteral("To zastępstwo nie może zostać ustawione z powodu wystąpienia zamkniętego cyklu.")),
            windowTitle(), DialogService::Warning, DialogService::Ok);
        return;
    }
    afterSubstituteChange();
}

void TMainForm::AnulujZastepstwoBtnClick()
{
    // A click on status panel 5 comes here too, even while the ribbon button is hidden. The
    // button's visibility, set in afterSubstituteChange, tells whether there is a substitute to
    // cancel.
    if (!IsUserLogged() || !Ribbon->isButtonShown(QStringLiteral("AnulujZastepstwoBtn")))
        return;
    // No is the default button, so pressing Enter by habit cancels nothing.
    if (DialogService::instance().question(TranslateText(QStringLiteral("Czy chcesz anulować zastępstwo?")),
                                           Translate(QStringLiteral("Potwierdź")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    Substitutes(MainDB).cancelSubstitute(UserID());
    afterSubstituteChange();
}

void TMainForm::StatusBarPanels5Click()
{
    AnulujZastepstwoBtnClick();
}

void TMainForm::afterSubstituteChange()
{
    // The session must be reopened first: showUser() and the Substitute() test below would
    // otherwise work from the data loaded before the change.
    m_session.openUserById(UserID());
    showUser();
    Ribbon->setButtonShown(QStringLiteral("AnulujZastepstwoBtn"), !m_session.Substitute().isNull());
    // The registers whose rows depend on who acts for whom follow the users' rows.
    frameworkContext().events.notify(QStringLiteral("uzytkownicy"), UserID(), fw::RecordChange::Changed);
}

void TMainForm::StatusBarPanels6Click()
{
    // Any code other than "pl" switches to "pl", so the panel always lands on one of the two
    // languages. Running in "pl", the first click gives "en", red text and the restart message;
    // the second gives "pl", plain text and no message.
    const bool toEnglish = m_state.languageCode == QLatin1String("pl");
    m_state.languageCode = toEnglish ? QStringLiteral("en") : QStringLiteral("pl");
    m_state.languageName = Translate(toEnglish ? QStringLiteral("Język angielski") : QStringLiteral("Język polski"));
    StatusPanel[6]->setText(m_state.languageName);
    // Red while the chosen language waits for a restart; back at the running
    // one, the label is as it was and nothing waits.
    const bool pending = m_state.languageCode != m_runningLanguage;
    // An empty style sheet takes the red away and gives the label back its inherited colour.
    StatusPanel[6]->setStyleSheet(pending ? QStringLiteral("color: rgb(206, 0, 0);") : QString());
    StatusPanel[6]->repaint();
    try {
        // Written on every click, also when returning to the running language, since otherwise the
        // file would keep the choice the user has just undone.
        TEncryptedIniFile lang(AppPath + QStringLiteral("lang.ini"), TranslatePChar);
        lang.WriteString(QStringLiteral("Languages"), QStringLiteral("Default"), m_state.languageCode);
        lang.UpdateFile();
    } catch (const std::exception &) {
        // The warning below still tells the user what to do.
    }
    // The manual follows the new language at once; the loaded texts stay until a restart.
    showHelpButtons();
    // Shown last, after the file and the buttons are done, because the message box waits for the
    // user.
    if (pending)
        DialogService::instance().messageBox(
            TranslateText(QStringLiteral("Uruchom program ponownie w celu zmiany języka interfejsu.")), windowTitle(),
            DialogService::Warning, DialogService::Ok);
}

} // namespace arvena
