/*
 * Keeps header layouts, column modes, preview sizes and named values per user in the main
 * database, and can reset them all. SaveLayout and LoadLayout are a pair: the key suffix, the
 * Base64 form and the "tag" property must stay the same in both. The tree-list versions are the
 * same calls without the two options. Resetting closes the open modules first and then deletes the
 * user's values.
 */
#include "shell/app/mainform.h"

#include "platform/system/dialogservice.h"
#include "platform/system/exception.h"
#include "shell/core/services/uservalues.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>

namespace arvena {

// Window layouts and values kept per user.

UserValues TMainForm::values() const
{
    return UserValues(MainDB);
}

QString TMainForm::GetUserVar(int userId, const QString &name, const QString &defaultValue) const
{
    return values().GetUserVar(userId, name, defaultValue);
}

void TMainForm::SetUserVar(int userId, const QString &name, const QString &value) const
{
    values().SetUserVar(userId, name, value);
}

void TMainForm::SaveLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                           QAction *showPreviewOption)
{
    // User 0 or an empty name gives no usable key, so nothing is written.
    if (user == 0 || layoutName.isEmpty())
        return;
    // Base64 is plain ASCII, so the binary header state survives storage as text without loss.
    values().saveLayout(user, layoutName, QString::fromLatin1(view->saveState().toBase64()));
    if (autoSizeOption)
        values().saveColumnsFixed(user, layoutName, autoSizeOption->isChecked());
    // The panel size is kept in the action's "tag" property. It is saved, as it is loaded, only
    // for users with the right to the document's files.
    if (showPreviewOption && CheckPriv(QStringLiteral("okno_dokumentu_pliki")))
        SetUserVar(user, layoutName + QStringLiteral("_preview_panel_size"),
                   QString::number(showPreviewOption->property("tag").toInt()));
}

// The tag is set before the signal so that a handler can read the new size. The blocker silences
// setChecked and ends with its block, so the emit below still gets out, and it does so even when
// the checked state has not changed.
void TMainForm::applyToggle(QAction *option, bool checked, int tag)
{
    // The window applies the state once: quietly set, then one trigger.
    option->setProperty("tag", tag);
    {
        const QSignalBlocker quiet(option);
        option->setChecked(checked);
    }
    emit option->triggered(checked);
}

bool TMainForm::LoadLayout(int user, const QString &layoutName, QHeaderView *view, QAction *autoSizeOption,
                           QAction *showPreviewOption)
{
    // loadLayout can report a different user as the source of the layout. The column mode and
    // preview size are then read for that same user, so the three values belong together.
    int usedUser = user;
    const auto layout = values().loadLayout(user, layoutName, &usedUser);
    if (!layout)
        return false;
    // Rows in an older or foreign form are ignored, not fatal.
    view->restoreState(QByteArray::fromBase64(layout->toLatin1()));
    if (autoSizeOption)
        applyToggle(autoSizeOption, values().loadColumnsFixed(usedUser, layoutName),
                    autoSizeOption->property("tag").toInt());
    if (showPreviewOption && CheckPriv(QStringLiteral("okno_dokumentu_pliki"))) {
        const QString size =
            GetUserVar(usedUser, layoutName + QStringLiteral("_preview_panel_size"), QStringLiteral("0"));
        bool ok = false;
        // "240" gives tag 240 and a checked option, "0" gives an unchecked one, and "abc" throws.
        // By then the header has already been restored.
        const int tag = size.toInt(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(size));
        applyToggle(showPreviewOption, tag > 0, tag);
    }
    return true;
}

void TMainForm::SaveTreeListLayout(int user, const QString &layoutName, QHeaderView *view)
{
    SaveLayout(user, layoutName, view, nullptr, nullptr);
}

void TMainForm::LoadTreeListLayout(int user, const QString &layoutName, QHeaderView *view)
{
    LoadLayout(user, layoutName, view, nullptr, nullptr);
}

void TMainForm::DomyslneUstawieniaOkienBtnClick()
{
    if (!_connected)
        return;
    const QString text =
        TranslateText(QStringLiteral("Czy chcesz przywrócić domyślne ustawienia okien dla Twojego konta?"))
        + QLatin1Char(' ')
        + TranslateText(
            QStringLiteral("Kontynuacja spowoduje konieczność zamknięcia wszystkich otwartych modułów programu."));
    if (DialogService::instance().question(text, TranslateText(QStringLiteral("Potwierdź")),
                                           DialogService::Yes | DialogService::No, DialogService::No)
        != DialogService::Yes)
        return;
    {
        // The inner block ends before the closing message, so painting is back on when the user
        // sees it.
        suspendPainting();
        const auto resume = qScopeGuard([this] { resumePainting(); });
        // Windows close before the values are deleted, so anything they save while closing is
        // deleted too.
        MainWindows.CloseAll();
        freeClosedPages();
        values().deleteAll(UserID());
    }
    DialogService::instance().messageBox(
        TranslateText(QStringLiteral("Przywrócono domyślne ustawienia okien dla Twojego konta.")), windowTitle(),
        DialogService::Information, DialogService::Ok);
}

} // namespace arvena
