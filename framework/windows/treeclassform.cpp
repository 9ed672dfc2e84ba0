/*
 * Adapts the tree node window to a tree that keeps its names in `name` and has no trash.
 */
#include "framework/windows/treeclassform.h"

#include "shell/core/translation/translation.h"

#include <QGroupBox>
#include <QRadioButton>

namespace arvena::fw {

TTreeClassForm::TTreeClassForm(FrameworkContext &ctx, QWidget *owner)
    : TTreeFormClassForm(ctx, owner,
                         {QStringLiteral("name"), QStringLiteral("DBname"), QStringLiteral("Nazwa kategorii"),
                          QStringLiteral("TreeClass"), false})
{
    setObjectName(QStringLiteral("TreeClassForm"));
    DBname = DBNazwa;
    if (QRadioButton *top = DBParent_ID->findChildren<QRadioButton *>().value(0))
        top->setText(TranslateText(QStringLiteral("Główny poziom")));
}

void TTreeClassForm::RefreshForm()
{
    // Without the offersParent test, a refresh would enable the choice again after offerParent had
    // disabled it for lack of a parent.
    DBParent_ID->setEnabled(FormEditable() && offersParent());
}

} // namespace arvena::fw
