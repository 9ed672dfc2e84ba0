/*
 * Keeps a register whose rows have a stored order: the list sorts by `ordering`, and buttons
 * beside the grid move the current row. A click runs through moveCurrent to moveEntry, which works
 * on the database, and the list is then read again, so the order on screen is the stored one. Two
 * virtual methods name the group a row counts in, GetGroupCode for a new row and moveGroupCode for
 * a move, and a derived register narrows the group by overriding them.
 */
#include "framework/windows/konfiguracjapozycjeform.h"

#include "framework/tree/entrymoves.h"
#include "framework/windows/formclassform.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/sqlhelpers.h"

#include <QBoxLayout>
#include <QFrame>
#include <QItemSelectionModel>
#include <QToolButton>

namespace arvena::fw {

TKonfiguracjaPozycjeForm::TKonfiguracjaPozycjeForm(FrameworkContext &ctx, QWidget *owner) : TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("KonfiguracjaPozycjeForm"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.nazwa, K.ordering"));
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa", FieldTag::Searched, FieldKind::Text, 100, {}, true},
                   {"ordering", "Kolejność", FieldTag::Internal, FieldKind::Integer},
                   {"record_user", "Dodane przez", FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"DBViewnazwa", "nazwa", "Nazwa pozycji", 0, true, 360},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 200}});
    setDefaultOrder({QStringLiteral("ordering")});
    buildMovePanel();
    resize(640, 480);
    translateForm(QStringLiteral("KonfiguracjaPozycje"));
}

// `groupCode` is a piece of an SQL condition with its trailing "and ", as the tree register builds
// it; the base passes an empty one. The qualified call is needed because the member hides the free
// function of the same name.
int TKonfiguracjaPozycjeForm::GetMaxOrdering(const QString &groupCode)
{
    return arvena::GetMaxOrdering(_table, groupCode, context().db);
}

// With 7 as the highest ordering in the group, the new entry gets 8.
void TKonfiguracjaPozycjeForm::AppendSQL(TFormClassForm *Form)
{
    Form->setFieldValue(QStringLiteral("ordering"), GetMaxOrdering(GetGroupCode()) + 1);
}

void TKonfiguracjaPozycjeForm::buildMovePanel()
{
    // The grid shares its row with the 40 px panel at its right.
    auto *column = qobject_cast<QBoxLayout *>(layout());
    // Taken before the grid leaves the layout, so that the new row can go into the same slot.
    const int at = column->indexOf(DBView);
    column->removeWidget(DBView);
    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // The row becomes the grid's parent; TTreeFormListingForm finds this layout through that
    // parent to place its tree.
    DBView->setParent(row);
    rowLayout->addWidget(DBView, 1);
    MovePanel = new QFrame(row);
    MovePanel->setObjectName(QStringLiteral("MovePanel"));
    MovePanel->setFixedWidth(40);
    auto *buttons = new QVBoxLayout(MovePanel);
    buttons->setContentsMargins(4, 4, 4, 4);
    // The stretch has to come first: addPanelButton inserts before the last item and so relies on
    // it being there.
    buttons->addStretch(1);
    UpBtn = addPanelButton(QStringLiteral("UpBtn"), QStringLiteral("go-up"), QStringLiteral("Przesuń w górę"));
    DownBtn = addPanelButton(QStringLiteral("DownBtn"), QStringLiteral("go-down"), QStringLiteral("Przesuń w dół"));
    rowLayout->addWidget(MovePanel);
    column->insertWidget(at, row, 1);
    connect(UpBtn, &QToolButton::clicked, this, &TKonfiguracjaPozycjeForm::UpBtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TKonfiguracjaPozycjeForm::DownBtnClick);
    // Both signals are needed, since a selection model that is reset with its model does not emit
    // currentChanged.
    connect(LocalDS, &QAbstractItemModel::modelReset, this, [this] { updateMoveButtons(); });
    connect(DBView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateMoveButtons(); });
    updateMoveButtons();
}

QToolButton *TKonfiguracjaPozycjeForm::addPanelButton(const QString &name, const QString &icon, const QString &hint)
{
    auto *buttons = qobject_cast<QBoxLayout *>(MovePanel->layout());
    auto *b = new QToolButton(MovePanel);
    b->setObjectName(name);
    b->setIcon(themeIcon(icon));
    b->setToolTip(hint);
    b->setFixedSize(32, 32);
    // With only the stretch present count() is 1 and the button goes to 0; the next one goes to 1,
    // below it.
    buttons->insertWidget(buttons->count() - 1, b); // above the stretch
    return b;
}

void TKonfiguracjaPozycjeForm::updateMoveButtons()
{
    const bool movable = FormEditable() && GetSelectedID() > 0;
    UpBtn->setEnabled(movable);
    DownBtn->setEnabled(movable);
}

void TKonfiguracjaPozycjeForm::RefreshView()
{
    updateMoveButtons();
}

void TKonfiguracjaPozycjeForm::showEvent(QShowEvent *event)
{
    TFormListingForm::showEvent(event);
    // The tree register reads this visibility to decide whether nodes can be dragged.
    MovePanel->setVisible(_add || _edit);
}

void TKonfiguracjaPozycjeForm::UpBtnClick()
{
    moveCurrent(MoveDirection::Up);
}

void TKonfiguracjaPozycjeForm::DownBtnClick()
{
    moveCurrent(MoveDirection::Down);
}

void TKonfiguracjaPozycjeForm::moveCurrent(MoveDirection direction)
{
    const int id = GetSelectedID();
    // Checked again here because the buttons' state does not depend on `_add` and `_edit`.
    if (!FormEditable() || !(_add || _edit) || id <= 0)
        return;
    try {
        // A refused move changes nothing; the list shows what the database holds.
        int holder = 0;
        const bool moved = moveEntry(context().db, _table, moveGroupCode(), id, direction, &holder);
        // No move with a holder set means that another user's lock stopped it; without a holder
        // the code goes on to refresh the list, but notifies nobody.
        if (!moved && holder != 0) {
            warnLocked(holder);
            return;
        }
        if (moved)
            notifyChanged(id, RecordChange::Changed);
    } catch (const std::exception &e) {
        context().showError(e);
        return;
    }
    LocalQueryRefresh(); // keeps the moved entry current
}

} // namespace arvena::fw
