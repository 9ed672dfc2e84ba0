/*
 * Edits one permission level: its name and, in an embedded panel, its default rights. The panel is
 * built in the constructor, gets its owner id when the record opens and follows the form's
 * editability on refresh. On OK the user may choose to push the level's rights to its users; the
 * answer is kept in `m_updatePrivileges`, which `HasOwnChanges` and `SaveFields` read, so it has
 * to be set before the base class takes over the click.
 */
#include "shell/users/poziomyuprawnienform.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/translation/translation.h"
#include "shell/users/core/userlists.h"
#include "shell/users/core/userrules.h"
#include "shell/users/linkpanel.h"
#include "shell/users/pickers.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace arvena::users {

TPoziomyUprawnienNowyForm::TPoziomyUprawnienNowyForm(fw::FrameworkContext &ctx, QWidget *owner, bool englishNames)
    : TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("PoziomyUprawnienNowyForm"));
    setWindowTitle(QStringLiteral("Poziomy uprawnień"));
    PC->setTabText(0, QStringLiteral("Definicja poziomu"));
    auto f = fields(firstPage());
    DBNazwa = f.text(QStringLiteral("DBNazwa"), QStringLiteral("Nazwa"), fw::Required | fw::RecordTitle);
    f.section(QStringLiteral("RightsSectLabel"), QStringLiteral("Domyślne uprawnienia"));
    LinkPanel::Config config;
    config.list = &kLevelRights;
    // The condition on `U.dostepne` also drops rows whose right is missing, since a null there
    // fails the test despite the left join. Sorting by group first keeps the rows of a group
    // together for the panel.
    const QString sql = QStringLiteral(
        "select UU.id, UU.uprawnienie_id, U.nazwa_grupy, U.nazwa_uprawnienia, UU.dodawanie, UU.edycja, UU.usuwanie "
        "from poziomy_uprawnienia_domyslne UU left join uprawnienia U on (U.id = UU.uprawnienie_id) "
        "where UU.sys_deleted = 'no' and U.dostepne = 'yes' and UU.poziom_id = ? order by U.nazwa_grupy, U.ordering");
    // The column and group settings below name the same fields in both languages, so the English
    // query has to keep those output names.
    config.query = englishNames ? englishRightNames(sql) : sql;
    config.columns = {{QStringLiteral("nazwa_uprawnienia"), QStringLiteral("Uprawnienie"), 300}};
    config.groupField = QStringLiteral("nazwa_grupy");
    config.deleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje?");
    config.pick = [this, englishNames] { return pickRights(context(), this, englishNames); };
    RightsPanel = new LinkPanel(ctx, QStringLiteral("LevelRights"), config, firstPage());
    // Needs the first page to be laid out by a QFormLayout; the one-widget `addRow` lets the panel
    // span both the label and the field column.
    qobject_cast<QFormLayout *>(firstPage()->layout())->addRow(RightsPanel);
    resize(760, 520);
    translateForm(QStringLiteral("PoziomyUprawnienNowyForm"));
}

void TPoziomyUprawnienNowyForm::OpenFormQuery()
{
    RightsPanel->setOwner(id());
}

void TPoziomyUprawnienNowyForm::RefreshForm()
{
    RightsPanel->setChangeable(FormEditable());
}

// A new level or a read-only window skips the question and leaves the flag false. The flag is
// worked out again on each click, so a Yes from an earlier attempt does not linger.
void TPoziomyUprawnienNowyForm::OkButtonClick()
{
    m_updatePrivileges =
        !_append && FormEditable()
        && DialogService::instance().question(
               TranslateText(QStringLiteral("Czy zaktualizować uprawnienia użytkowników?")),
               TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
               == DialogService::Yes;
    TFormClassForm::OkButtonClick();
}

// Returns true with or without a push, so declining the question does not stop the save.
bool TPoziomyUprawnienNowyForm::SaveFields()
{
    // In the save's transaction: the level and its users' rights change together.
    if (m_updatePrivileges)
        UserLists(context().db, context().userId(), context().isAdmin()).pushLevelDefaults(id());
    return true;
}

} // namespace arvena::users
