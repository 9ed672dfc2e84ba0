/*
 * Builds the register windows of the user and level screens on the stack, runs them modally and
 * hands back the picked ids. The pickers set up a form and pass it to `run`, which builds the
 * listing and returns the picks; the two dictionary openers go through `openDictionary` and return
 * nothing. A form's own settings, such as `ActiveOnly`, have to be in place before `run`, because
 * the form reads them when it is first activated. `fillTabs` stands apart: the rights and users
 * registers call it to rebuild their tab bars.
 */
#include "shell/users/pickers.h"

#include "framework/datasets/datasetsform.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/konfiguracjapozycjenowaform.h"
#include "framework/windows/registerruns.h"
#include "framework/windows/treeformlistingform.h"
#include "shell/core/helpers/idlist.h"
#include "shell/core/translation/translation.h"
#include "shell/users/poziomyuprawnienform.h"
#include "shell/users/uprawnieniaform.h"
#include "shell/users/uzytkownicyform.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <memory>

namespace arvena::users {

// Item i lands on tab i + 1, an offset the registers rely on when they turn a tab back into an
// item. Removing and adding tabs makes QTabBar emit currentChanged, so the callers hold `TCBusy`
// around this call.
void fillTabs(QTabBar *tabs, const QString &first, const TIdList &items)
{
    // Remembered by position, since the removals below change the current index.
    const int current = tabs->currentIndex();
    while (tabs->count() > 0)
        tabs->removeTab(0);
    tabs->addTab(TranslateText(first));
    for (int i = 0; i < items.Count(); ++i)
        tabs->addTab(items.Value(i));
    // The old position may be gone: with 3 tabs left the valid indexes are 0 to 2, so a former 3
    // falls back to 0, as does the -1 of a bar that had no tabs.
    tabs->setCurrentIndex(current >= 0 && current < tabs->count() ? current : 0);
}

namespace {
QList<int> run(fw::TFormListingForm &form, const QString &table, const QString &caption, bool multi)
{
    return fw::pickIds(form, fw::listingOf(table, QString(), caption), multi);
}

// `make` builds the record window for an entry; the listing that needs it is passed in as its
// owner.
void openDictionary(fw::FrameworkContext &ctx, QWidget *owner, const QString &table, const QString &right,
                    const QString &caption, const std::function<fw::TFormClassForm *(fw::TFormListingForm *)> &make)
{
    fw::TKonfiguracjaPozycjeForm form(ctx, owner);
    fw::ListingConfig config = fw::listingOf(table, right, caption);
    config.ShowSearch = false;
    config.FormClass = make;
    fw::showRegisterModal(form, config);
}
} // namespace

QList<int> pickRights(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames)
{
    TUprawnieniaForm form(ctx, owner, englishNames);
    return run(form, QStringLiteral("uprawnienia"), QStringLiteral("Uprawnienia"), true);
}

// The table name decides the window: `kategorie_dokumentow` gets the tree, and another table gets
// the flat list under the document types caption.
QList<int> pickDictionary(fw::FrameworkContext &ctx, QWidget *owner, const QString &table, bool multi)
{
    // Both window kinds share a base class, so one pointer holds either and destroys it after the
    // ids are returned.
    const bool tree = table == QLatin1String("kategorie_dokumentow");
    std::unique_ptr<fw::TFormListingForm> form;
    if (tree)
        form = std::make_unique<fw::TTreeFormListingForm>(ctx, owner);
    else
        form = std::make_unique<fw::TKonfiguracjaPozycjeForm>(ctx, owner);
    return run(*form, table, tree ? QStringLiteral("Kategorie dokumentów") : QStringLiteral("Typy dokumentów"), multi);
}

QList<int> pickUsers(fw::FrameworkContext &ctx, QWidget *owner)
{
    TUzytkownicyForm form(ctx, owner);
    form.ActiveOnly = true;
    return run(form, QStringLiteral("uzytkownicy"), QStringLiteral("Użytkownicy"), true);
}

// A single pick comes back as a list of one id; `value(0)` gives that id, or int's default 0 when
// the list is empty.
int pickDeputy(fw::FrameworkContext &ctx, QWidget *owner)
{
    TUzytkownicyForm form(ctx, owner);
    form.ActiveOnly = true;
    // Takes effect only together with `ActiveOnly`, since the form adds the exclusion to the
    // active users' condition.
    form.ExcludedId = ctx.userId();
    return run(form, QStringLiteral("uzytkownicy"), QStringLiteral("Wybierz zastępcę dla zaznaczonych stanowisk"),
               false)
        .value(0);
}

QList<int> pickDatasets(fw::FrameworkContext &ctx, QWidget *owner)
{
    fw::TDatasetsForm form(ctx, owner);
    return run(form, QStringLiteral("datasets"), QStringLiteral("Zbiory danych"), true);
}

void openLevels(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames)
{
    openDictionary(ctx, owner, QStringLiteral("poziomy"), QStringLiteral("ustawienia_poziomy_uprawnien"),
                   QStringLiteral("Poziomy uprawnień"), [englishNames](fw::TFormListingForm *o) {
                       return new TPoziomyUprawnienNowyForm(o->frameworkContext(), o, englishNames);
                   });
}

void openDepartments(fw::FrameworkContext &ctx, QWidget *owner)
{
    openDictionary(ctx, owner, QStringLiteral("dzialy_firmy"), QStringLiteral("ustawienia_dzialy_firmy"),
                   QStringLiteral("Działy firmy"), [](fw::TFormListingForm *o) {
                       return new fw::TKonfiguracjaPozycjeNowaForm(o->frameworkContext(), o);
                   });
}

} // namespace arvena::users
