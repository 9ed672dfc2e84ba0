/*
 * Lists the signed-in user's own position assignments and lets him name or remove one deputy for
 * several of them at once. Both button handlers first have PrepareIDS() collect the chosen rows
 * into IDS, and both end in setDeputy(), which writes the deputy or null with a single update. The
 * list is then reloaded and the change announced through notifyChanged(). PickDeputy comes from
 * the opener and must be set before a deputy can be named.
 */
#include "shell/positions/zastepstwadlastanowiskform.h"

#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QPushButton>

namespace arvena {

TZastepstwaDlaStanowiskForm::TZastepstwaDlaStanowiskForm(fw::FrameworkContext &ctx, QWidget *owner)
    : AssignmentsListing(ctx, owner, false)
{
    setObjectName(QStringLiteral("ZastepstwaDlaStanowiskForm"));
    // Only the signed-in user's own assignments.
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("K.sys_deleted = 'no' and K.uzytkownik_id = %1").arg(ctx.userId()));

    UstawZastepstwaButton = new QPushButton(QStringLiteral("Ustaw zastępstwa"), ButtonPanel);
    UstawZastepstwaButton->setObjectName(QStringLiteral("UstawZastepstwaButton"));
    UstawZastepstwaButton->setToolTip(QStringLiteral("Ustaw zastępstwa dla wybranych stanowisk"));
    AnulujZastepstwaButton = new QPushButton(QStringLiteral("Anuluj zastępstwa"), ButtonPanel);
    AnulujZastepstwaButton->setObjectName(QStringLiteral("AnulujZastepstwaButton"));
    AnulujZastepstwaButton->setToolTip(QStringLiteral("Anuluj zastępstwa dla wybranych stanowisk"));
    // Each insert goes to index 0, so the code works backwards: the panel ends up as set button, 5
    // pixels, cancel button, then whatever it held before. The panel's layout has to be a
    // QBoxLayout, as the cast gives null for another kind.
    auto *row = qobject_cast<QBoxLayout *>(ButtonPanel->layout());
    row->insertWidget(0, AnulujZastepstwaButton);
    row->insertSpacing(0, 5);
    row->insertWidget(0, UstawZastepstwaButton);
    for (QPushButton *b : {UstawZastepstwaButton, AnulujZastepstwaButton})
        b->setMinimumWidth(140);
    connect(UstawZastepstwaButton, &QPushButton::clicked, this,
            &TZastepstwaDlaStanowiskForm::UstawZastepstwaButtonClick);
    connect(AnulujZastepstwaButton, &QPushButton::clicked, this,
            &TZastepstwaDlaStanowiskForm::AnulujZastepstwaButtonClick);
    // DBViewCellDblClick
    connect(DBView, &fw::RegisterView::recordDoubleClicked, this,
            &TZastepstwaDlaStanowiskForm::UstawZastepstwaButtonClick);
    resize(900, 480);
    translateForm(QStringLiteral("ZastepstwaDlaStanowisk"));
}

void TZastepstwaDlaStanowiskForm::UstawZastepstwaButtonClick()
{
    if (!PrepareIDS()) {
        warning(TranslatePChar(QStringLiteral("Wybierz przynajmniej jedną pozycję.")));
        return;
    }
    // IDS is a shared member and the picker runs in between, so the chosen ids are copied first
    // and put back before setDeputy() reads them.
    const QStringList chosen = IDS;
    const int deputy = PickDeputy ? PickDeputy(this) : 0;
    if (deputy <= 0)
        return;
    IDS = chosen;
    setDeputy(deputy);
}

void TZastepstwaDlaStanowiskForm::AnulujZastepstwaButtonClick()
{
    if (!PrepareIDS()) {
        warning(TranslatePChar(QStringLiteral("Wybierz przynajmniej jedną pozycję.")));
        return;
    }
    if (DialogService::instance().question(
            TranslatePChar(QStringLiteral("Czy chcesz anulować zastępstwa dla zaznaczonych stanowisk?")),
            TranslatePChar(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    setDeputy(QVariant());
}

// Joins IDS into one array literal, so ids 3 and 7 travel as {3,7} in a single parameter. The
// deputy is bound three times: as the new value, for the null test that lets a removal through,
// and for the comparison that leaves the rows unchanged when the deputy is the user himself.
void TZastepstwaDlaStanowiskForm::setDeputy(const QVariant &deputyId)
{
    try {
        // Only the user's own rows, whatever was chosen; never himself.
        db::execute(
            context().db,
            QStringLiteral("update stanowiska_uzytkownicy set zastepca_id = ? where id = any(?::integer[]) "
                           "and uzytkownik_id = ? and (?::integer is null or ?::integer <> uzytkownik_id)"),
            {deputyId, QStringLiteral("{%1}").arg(IDS.join(QLatin1Char(','))), context().userId(), deputyId, deputyId});
    } catch (const std::exception &) {
        // The statement function reports nothing: the reloaded list shows the deputies as they are.
    }
    LocalQueryRefresh();
    QCoreApplication::processEvents();
    notifyChanged(0, fw::RecordChange::Changed);
}

} // namespace arvena
