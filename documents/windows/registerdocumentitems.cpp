/*
 * Gives a register two services for its focused document: a summary preview and menu items for
 * stored files. SummaryPrinting holds the host's print settings, and source() joins them with a
 * context's database and session for PreviewDocumentSummary to prepare and show. PopupFileItems
 * marks the actions it adds to a shared menu, so that clear() removes just those. Each popup needs
 * clear() before add(), or the earlier items stay.
 */
#include "documents/windows/registerdocumentitems.h"

#include "documents/core/previewcache.h"
#include "framework/core/frameworkcontext.h"
#include "framework/listoutput/showpreview.h"
#include "framework/windows/clientmodule.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QAction>
#include <QMenu>

namespace arvena::documents {

namespace {
// Separators carry this mark too, so that clear() removes them; items() has to leave them out
// itself.
const char *const FileItemMark = "fileItem";
}

SummaryPrinting SummaryPrinting::of(fw::ModuleHost &host)
{
    // The lambda keeps a reference to the host, so the host must outlive this object and the
    // sources made from it.
    return {LocalSettings(host.programFolder()).reportsFolder(), host.languageCode(),
            [&host](report::Report &report) { host.prepareReport(report); }};
}

SummarySource SummaryPrinting::source(fw::FrameworkContext &ctx) const
{
    SummarySource source;
    source.db = ctx.db;
    // A pointer, not a copy: the context must live as long as the source is used.
    source.session = &ctx.session;
    source.reportsFolder = reportsFolder;
    source.languageCode = languageCode;
    source.prepareReport = prepareReport;
    return source;
}

void PreviewDocumentSummary(fw::FrameworkContext &ctx, const SummarySource &source, int documentId, SummaryUse use)
{
    report::PreparedReport prepared;
    try {
        prepared = PrepareDocumentSummary(source, documentId, use);
    } catch (const std::exception &e) {
        ctx.showError(AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas generowania wydruku."))));
        return;
    }
    // Outside the try block: errors of the preview itself arrive through this callback.
    ShowReportPreview(prepared, [&ctx](const std::exception &e) { ctx.showError(e); });
}

// The menu is the QObject parent, so this object is deleted with it and m_menu does not dangle.
PopupFileItems::PopupFileItems(fw::FrameworkContext &ctx, QMenu *menu, QWidget *owner, TransferMember member)
    : QObject(menu), m_ctx(ctx), m_menu(menu), m_member(member), m_view(ctx, owner)
{
    // A type that would run is offered for saving: no other command of a register saves it.
    m_view.setOfferSave(true);
}

void PopupFileItems::clear()
{
    // actions() returns a copy of the list, so removing from the menu inside the loop is allowed.
    // deleteLater keeps an action alive until control returns to the event loop, in case it is
    // still emitting its signal.
    for (QAction *item : m_menu->actions())
        if (item->property(FileItemMark).toBool()) {
            m_menu->removeAction(item);
            item->deleteLater();
        }
}

void PopupFileItems::add(const QList<PopupFile> &files)
{
    if (files.isEmpty())
        return;
    m_menu->addSeparator()->setProperty(FileItemMark, true);
    for (const PopupFile &file : files) {
        QAction *item = m_menu->addAction(file.caption);
        item->setProperty(FileItemMark, true);
        item->setObjectName(QStringLiteral("FileItem"));
        // File 7 gets 107 here; the click handler uses the captured plain id, not this value.
        item->setData(file.id + 100); // the item's Tag
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        connect(item, &QAction::triggered, this, [this, fileId = file.id] { open(fileId); });
    }
}

QList<QAction *> PopupFileItems::items() const
{
    QList<QAction *> found;
    for (QAction *item : m_menu->actions())
        if (item->property(FileItemMark).toBool() && !item->isSeparator())
            found << item;
    return found;
}

void PopupFileItems::open(int fileId)
{
    // A new source is made for each opening and lives only until openStored returns.
    std::unique_ptr<PreviewSource> source = ClientPreviewSources(m_ctx, m_member)();
    m_view.openStored(fileId, *source);
}

} // namespace arvena::documents
