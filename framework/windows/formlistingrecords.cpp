// The register's record operations through its record window, anonymizing and picking.
#include "framework/windows/formlistingform.h"

#include "framework/core/tableref.h"
#include "framework/listoutput/eksportdanychform.h"
#include "framework/listoutput/gridreport.h"
#include "framework/widgets/widgethelpers.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <algorithm>

#include "framework/windows/formlistingpopups.h"
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena::fw {

using namespace popups;

// Runs the popup's bold item in place of the button's own action and returns true if there was
// one. A hidden arrow means the popup is not on offer, so its default item is ignored.
bool TFormListingForm::defaultItemRan(QMenu *popup, QToolButton *arrow)
{
    QAction *item = !arrow->isHidden() ? GetDefaultItem(popup) : nullptr;
    if (!item)
        return false;
    item->trigger();
    return true;
}

// Makes the record window for the handlers below, which own it until they return. _form_class must
// be set: each of them checks it before coming here. The hook captures this list, so the window
// must not outlive it.
std::unique_ptr<TFormClassForm> TFormListingForm::createRecordWindow()
{
    std::unique_ptr<TFormClassForm> form(_form_class(this));
    form->_ModuleName = _ModuleName;
    form->ListingAppendSQL = [this](TFormClassForm *f) { AppendSQL(f); };
    return form;
}

void TFormListingForm::AddButtonClick()
{
    if (!_form_class || !_add || !m_formEditable)
        return;
    auto form = createRecordWindow();
    // Id 0 stands for a record that does not exist yet. When SetId refuses, the handler ends
    // before any field is filled or the list is read again.
    if (!form->SetId(0, _sub_id, _table, _caption))
        return;
    form->SetFields();
    if (form->showModal() != QDialog::Accepted)
        return;
    LocalQueryRefresh();
    // The window is closed by now but still alive, because RefreshSQL takes it and the cursor goes
    // to the id it holds.
    if (RefreshSQL(form.get(), -1))
        relocate(form->id());
}

// Opens the selected record, or the group editor when the cursor is on a group row. Lacking the
// right to edit does not stop it: the same window then opens for viewing. The mode has to be set
// before SetId opens the record.
void TFormListingForm::EditButtonClick()
{
    if (!_form_class || !m_recordButtons)
        return;
    const QModelIndex current = DBView->currentIndex();
    if (LocalDS->isGroupRow(current)) {
        EditGroup();
        return;
    }
    const int id = GetSelectedID();
    if (id <= 0)
        return;
    auto form = createRecordWindow();
    const bool editable = m_formEditable && _edit;
    if (!editable)
        form->SetFormEditable(false); // a view takes no lock
    if (!form->SetId(id, _sub_id, _table, _caption))
        return;
    EditSQL(form.get());
    form->SetFields();
    form->showModal();
    // Runs whatever way the window was closed, unlike after adding, where a cancelled window
    // leaves the list as it was.
    LocalQueryRefresh();
    if (RefreshSQL(form.get(), -2))
        relocate(form->id());
}

// Returns the user who really holds the row, or 0 when it is free. The holder argument gets the
// stored sys_edit_user even when that mark is stale: with 7 stored and nobody holding the lock,
// the result is 0 and *holder is 7. DeleteButtonClick needs both values.
int TFormListingForm::liveLockHolder(int id, int *holder) const
{
    QSqlQuery q = db::execute(
        m_ctx.db, QStringLiteral("select coalesce(sys_edit_user, 0) from %1 where id = ?").arg(tableRef(_table)), {id},
        db::Access::Read);
    *holder = q.next() ? q.value(0).toInt() : 0;
    if (*holder <= 0)
        return 0;
    // The signed-in user's own window in this client holds the row too.
    if (*holder == m_ctx.userId())
        return *holder;
    const QString key = EditLock::keyText(_table, id, *holder);
    // The try variant answers at once instead of waiting: false means another session holds the
    // lock. PostgreSQL drops such locks when a session ends, so a mark left by a broken client no
    // longer has one. A session may take its own lock again, so this probe could not detect a
    // window of this same connection; the user check above comes first for that reason.
    QSqlQuery probe =
        db::execute(m_ctx.db, QStringLiteral("select pg_try_advisory_lock(hashtextextended(?, 0))"), {key});
    if (probe.next() && probe.value(0).toBool()) {
        // The probe has just taken the lock itself. Left in place it would last as long as the
        // session and make the row look held to others.
        db::execute(m_ctx.db, QStringLiteral("select pg_advisory_unlock(hashtextextended(?, 0))"), {key});
        return 0; // nobody alive holds it: stale
    }
    return *holder;
}

void TFormListingForm::warnLocked(int holder) const
{
    warning(EditLock::heldText(m_ctx.db, holder));
}

// Picks where the cursor goes once the current row is gone: the next record, else the previous
// one, else 0. In a list of ids 4, 9, 15, deleting 4 or 15 leads to 9. It must be asked before the
// list is read again, while the ordinal still fits the ids.
int TFormListingForm::neighbourId() const
{
    const int ordinal = GetSelectedIndex();
    const QVector<int> &ids = LocalDS->ids();
    if (ordinal + 1 < ids.size())
        return ids[ordinal + 1];
    if (ordinal > 0)
        return ids[ordinal - 1];
    return 0;
}

// Deletes in stages, each of which can stop it: a live lock, the window's SetId, the DeleteSQL
// hook, the user's answer and BeforeDelete. The window is never shown here; it is opened read-only
// to carry the record for the hooks and for DeleteRecord.
void TFormListingForm::DeleteButtonClick()
{
    if (!_form_class || !_delete || !m_formEditable)
        return;
    const int id = GetSelectedID();
    if (id <= 0)
        return;
    int holder = 0;
    // A lock check that fails ends the deletion too, since whether someone is editing the row is
    // then unknown.
    try {
        if (const int live = liveLockHolder(id, &holder)) {
            warnLocked(live);
            return;
        }
    } catch (const std::exception &e) {
        m_ctx.showError(e);
        return;
    }
    auto form = createRecordWindow();
    form->SetFormEditable(false);
    if (!form->SetId(id, _sub_id, _table, _caption))
        return;
    form->SetFields();
    if (!DeleteSQL(form.get()))
        return;
    if (DialogService::instance().question(
            TranslatePChar(QStringLiteral("Czy na pewno chcesz usunąć wybraną pozycję?")),
            TranslatePChar(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    const int next = neighbourId();
    _last_deleted_id = id;
    try {
        if (BeforeDelete()) {
            bool deleted = false;
            // The condition repeats the holder read before the question was asked. If that was 0
            // and user 7 has opened the row since, 0 no longer equals 7 and the statement matches
            // nothing. A stale mark still matches, because its value is what was passed.
            // "returning id" gives a row only for a real delete, which next() reports.
            if (PermanentDelete)
                deleted = db::execute(m_ctx.db,
                                      QStringLiteral("delete from %1 where id = ? and coalesce(sys_edit_user, 0) = ? "
                                                     "returning id")
                                          .arg(tableRef(_table)),
                                      {id, holder})
                              .next();
            if (deleted && PermanentDelete)
                notifyChanged(id, RecordChange::Deleted);
            else
                deleted = form->DeleteRecord();
            if (!deleted)
                _last_deleted_id = 0;
        }
    } catch (...) {
        _last_deleted_id = 0;
    }
    runQuery(0);
    if (RefreshSQL(form.get(), next) && GetRecordsCount() > 0)
        relocate(next);
}

bool TFormListingForm::anonymizable() const
{
    return SysLogWriter::IsAnonymizableModule(_ModuleName);
}

// Shared by the menu and the click, so the click tests the conditions again rather than relying on
// the state the menu had when it opened. The privilege comes last and is looked up only when the
// rest holds.
bool TFormListingForm::anonymizeAllowed() const
{
    return m_formEditable && _form_class && GetSelectedID() > 0 && anonymizable()
           && m_ctx.session.CheckPriv(QStringLiteral("system_anonymization"));
}

// A module that cannot be anonymized does not show the item at all; a missing selection or
// privilege only greys it out.
void TFormListingForm::GridPopupPopup()
{
    AnonymizeItem->setVisible(anonymizable());
    AnonymizeItem->setEnabled(anonymizeAllowed());
}

void TFormListingForm::AnonymizeItemClick()
{
    if (!anonymizeAllowed())
        return;
    if (DialogService::instance().question(
            TranslatePChar(QStringLiteral("Czy na pewno chcesz trwale zanonimizować dane wybranego rekordu?")),
            TranslatePChar(QStringLiteral("Anonimizuj dane rekordu")), DialogService::Yes | DialogService::No,
            DialogService::No)
        != DialogService::Yes)
        return;
    try {
        auto form = createRecordWindow();
        // Read-only, so that opening it takes no lock that would outlive it.
        form->SetFormEditable(false);
        if (!form->SetId(GetSelectedID(), _sub_id, _table, _caption))
            return;
        form->SetFields();
        form->AnonymizeRecord();
        LocalQueryRefresh();
        AfterSearch();
        RefreshSQL(form.get(), -2);
    } catch (const std::exception &e) {
        // Wraps the caught exception, so the user reads a plain sentence while the cause travels
        // with it.
        m_ctx.showError(AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas anonimizacji rekordu."))));
    }
}

// Fills IDS with the picked ids as text. Returns false, with IDS empty, when there is no current
// record or no selection.
bool TFormListingForm::PrepareIDS()
{
    IDS.clear();
    const int id = GetSelectedID();
    if (id <= 0 || GetSelectedCount() == 0)
        return false;
    // Both switches must be off for a single pick. Only this branch sets SelectedID; a multiple
    // pick is handed over through IDS alone.
    if (!_multi_select && !MultiselectItem->isChecked()) {
        SelectedID = id;
        IDS << QString::number(id);
        return true;
    }
    for (int selected : DBView->selectedIds())
        IDS << QString::number(selected);
    return true;
}

// With nothing picked the window stays open and only warns.
void TFormListingForm::OkButtonClick()
{
    if (PrepareIDS())
        accept();
    else
        warning(TranslatePChar(QStringLiteral("Wybierz przynajmniej jedną pozycję.")));
}

void TFormListingForm::CancelButtonClick()
{
    // Cleared so that a caller reading SelectedID after a cancel does not find an earlier pick.
    SelectedID = 0;
    reject();
}

} // namespace arvena::fw

namespace arvena::fw {

// Runs the caller's statement once for all marked rows, or for the current one when none is
// marked. The statement must have a single placeholder, and that placeholder takes a whole array
// of ids.
void TFormListingForm::deleteSelectedRows(const QString &statement)
{
    QList<int> ids = DBView->selectedIds();
    if (ids.isEmpty() && GetSelectedID() > 0)
        ids << GetSelectedID();
    if (ids.isEmpty()
        || DialogService::instance().question(
               TranslatePChar(QStringLiteral("Czy na pewno chcesz usunąć zaznaczone pozycje?")),
               TranslatePChar(QStringLiteral("Potwierdź usunięcie")), DialogService::Yes | DialogService::No,
               DialogService::No)
               != DialogService::Yes)
        return;
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    try {
        // The ids go as one PostgreSQL array literal: 3, 8 and 12 become {3,8,12}. The two lines
        // after this are reached only if the statement did not throw.
        db::execute(m_ctx.db, statement, {QStringLiteral("{%1}").arg(list.join(QLatin1Char(',')))});
        _last_deleted_id = ids.last();
        // Several records may be gone, so 0 is sent instead of the id of one.
        notifyChanged(0, RecordChange::Deleted);
    } catch (const std::exception &e) {
        // A refused delete is told, not passed over: the rows stay listed.
        m_ctx.showError(e);
    }
    // From here on the steps run after a failed delete as well. The old selection goes first, then
    // the list is searched again and its first row selected; an empty result has no valid index
    // and selects nothing.
    DBView->clearSelection();
    SearchButtonClick();
    GridGoFirst();
    if (DBView->currentIndex().isValid())
        DBView->selectionModel()->select(DBView->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace arvena::fw
