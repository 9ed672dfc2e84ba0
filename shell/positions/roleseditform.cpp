/*
 * Builds the edit window of one node of the positions tree: a picture combo for its kind and a
 * grid for additional fields below it. The constructor always creates the grid, and the first
 * showing removes it when the table has no such fields.
 */
#include "shell/positions/roleseditform.h"

#include "framework/widgets/addfieldsgrid.h"
#include "shell/positions/rolesform.h"
#include "shell/core/translation/translation.h"

#include <QComboBox>
#include <QFormLayout>
#include <QTabWidget>

namespace arvena {

TRolesEditForm::TRolesEditForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TTreeClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("RolesEditForm"));
    setWindowTitle(TranslateText(QStringLiteral("Stanowisko")));
    PC->setTabText(0, TranslateText(QStringLiteral("Stanowisko")));
    fw::FormBuilder page = fields(firstPage());
    DBIcon = page.imageCombo(QStringLiteral("DBIcon"), QStringLiteral("Rodzaj elementu"),
                             {{TRolesForm::Position, TranslateText(QStringLiteral("Stanowisko"))},
                              {TRolesForm::PositionGroup, TranslateText(QStringLiteral("Grupa stanowisk"))}},
                             {positionIcon(TRolesForm::Position), positionIcon(TRolesForm::PositionGroup)});
    auto *grid = new fw::AddFieldsGrid(firstPage());
    grid->setObjectName(QStringLiteral("AddFields"));
    // The grid joins the builder's rows only if the page has a form layout; otherwise it stays a
    // plain child of the page.
    if (auto *rows = qobject_cast<QFormLayout *>(firstPage()->layout()))
        rows->addRow(grid);
    resize(520, 420);
    translateForm(QStringLiteral("RolesEdit"));
}

void TRolesEditForm::showEvent(QShowEvent *event)
{
    fw::TTreeClassForm::showEvent(event);
    if (m_fitted)
        return;
    // A window gets a show event each time it is shown, so the flag limits the removal and
    // resizing to the first.
    m_fitted = true;
    // Without additional fields the grid would stand empty.
    if (!AdditionalFields()) {
        delete addFieldsGrid();
        resize(width(), 281);
    }
}

} // namespace arvena
