/*
 * Edits one node of a tree and decides where it hangs. When the record opens, AppendSQL or EditSQL
 * finds the parent and passes it to offerParent, which fills or removes the second radio item. On
 * OK the base class saves the record first, and moveTreeNodes then places the node if it is new or
 * its parent has changed. `m_saved`, set by the RecordAdded and RecordModified hooks, links the
 * two steps.
 */
#include "framework/windows/treeformclassform.h"

#include "framework/core/tableref.h"
#include "framework/tree/treestore.h"
#include "framework/windows/formlistingform.h"
#include "platform/db/connection.h"
#include "shell/core/translation/translation.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>

namespace arvena::fw {

namespace {
constexpr int kTrash = -1; // the parent id of nodes in "Kosz"
}

TTreeFormClassForm::TTreeFormClassForm(FrameworkContext &ctx, QWidget *owner)
    : TTreeFormClassForm(ctx, owner,
                         {QStringLiteral("nazwa"), QStringLiteral("DBNazwa"), QStringLiteral("Nazwa pozycji"),
                          QStringLiteral("TreeFormClass"), true})
{
    setObjectName(QStringLiteral("TreeFormClassForm"));
}

TTreeFormClassForm::TTreeFormClassForm(FrameworkContext &ctx, QWidget *owner, const NodeNames &names)
    : TFormClassForm(ctx, owner), m_names(names)
{
    setWindowTitle(QStringLiteral("*")); // the module's caption replaces it
    PC->setTabText(0, QStringLiteral("Kategoria"));
    FormBuilder page = fields(firstPage());
    DBNazwa = page.text(m_names.editor, m_names.label, Required | RecordTitle);
    // The second item is a blank placeholder until offerParent gives it an id and a caption.
    DBParent_ID = page.radio(QStringLiteral("DBParent_ID"), QStringLiteral("Dodaj do"),
                             {{0, QStringLiteral("Główny poziom")}, {0, QString()}});
    m_parentItem = DBParent_ID->findChildren<QRadioButton *>().value(1);
    resize(460, 260);
    translateForm(m_names.section);
}

TFormListingForm *TTreeFormClassForm::listing() const
{
    return qobject_cast<TFormListingForm *>(parentWidget());
}

void TTreeFormClassForm::offerParent(int id, const QString &caption)
{
    // Only the top level is left to choose, so the group is disabled. The null pointer is what
    // offersParent reads, and once the item is deleted no parent can be offered in this window
    // again.
    if (id == 0) {
        DBParent_ID->setEnabled(false);
        delete m_parentItem;
        m_parentItem = nullptr;
        return;
    }
    m_parentItem->setProperty("itemValue", id);
    m_parentItem->setText(caption);
}

void TTreeFormClassForm::AppendSQL()
{
    setFieldValue(QStringLiteral("sub_id"), _sub_id);
    TFormListingForm *owner = listing();
    // The new node goes under the row selected in the register; with no register or no selected
    // row it goes to the top level.
    PID = owner ? owner->GetSelectedID() : 0;
    if (PID <= 0) {
        PID = 0;
        setFieldValue(QStringLiteral("parent_id"), 0);
        offerParent(0, {});
        return;
    }
    setFieldValue(QStringLiteral("parent_id"), PID);
    offerParent(PID, owner->ViewGetField(m_names.column).toString());
}

void TTreeFormClassForm::EditSQL()
{
    // The row's own parent: the same as the register's focused row, and
    // right also when the window is opened without a register.
    PID = fieldValue(QStringLiteral("parent_id")).toInt();
    if (PID == kTrash && m_names.trash) {
        offerParent(PID, TranslateText(QStringLiteral("Kosz")));
    } else if (PID > 0 || PID == kTrash) {
        QSqlQuery q = db::execute(
            context().db,
            QStringLiteral("select dbo.UnQuotText(%1) from %2 where id = ?").arg(m_names.column, tableRef(_table)),
            {PID}, db::Access::Read);
        // A parent row that is not found leaves the item with its id but an empty caption.
        offerParent(PID, q.next() ? q.value(0).toString() : QString());
    } else {
        offerParent(0, {});
    }
}

void TTreeFormClassForm::OkButtonClick()
{
    // The old parent, the choice and the append flag are read before the base call, which may
    // change them by saving.
    const int stored = fieldValue(QStringLiteral("parent_id")).toInt();
    const EditorBinding *choice = bindings().find(QStringLiteral("parent_id"));
    const int chosen = choice ? choice->value().toInt() : stored;
    const bool added = _append;
    m_saved = false;
    TFormClassForm::OkButtonClick();
    // An edited node under 5 that stays under 5 keeps its place; choosing 0 moves it to the end of
    // the top level. A new node is placed in either case.
    if (!m_saved || (!added && chosen == stored))
        return;
    try {
        // Last among the new siblings; the node itself is not counted.
        moveTreeNodes(context().db, _table, _sub_id, {id()}, chosen);
    } catch (const std::exception &e) {
        // The record is already saved at this point; a failed move is only reported.
        context().showError(e);
    }
}

// With 7 as the highest top-level ordering, children ordered 2 and 5 get 8 and 9; an empty top
// level counts from 1. Equal orderings are settled by id.
void TTreeFormClassForm::DeleteSQL()
{
    // The live children go to the end of the top level, in their order.
    db::execute(context().db,
                QStringLiteral("update %1 t set parent_id = 0, ordering = top.m + c.rn "
                               "from (select coalesce(max(ordering), 0) as m from %1 where sub_id = ? and "
                               "parent_id = 0 and sys_deleted = 'no') top, "
                               "(select id, row_number() over (order by ordering, id) as rn from %1 where sub_id = ? "
                               "and parent_id = ? and sys_deleted = 'no') c where t.id = c.id")
                    .arg(tableRef(_table)),
                {_sub_id, _sub_id, id()});
}

} // namespace arvena::fw
