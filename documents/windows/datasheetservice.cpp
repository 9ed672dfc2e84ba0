/*
 * Gives a context its workbook service, which is built on the first request after a login and not
 * at installation. It is kept while the same user stays logged in, and dropped when a request
 * finds nobody logged in. Workbooks are put into it under a window's identifier and taken out by
 * the same identifier. Exceptions from building the service or registering a workbook are logged
 * and go no further.
 */
#include "documents/windows/datasheetservice.h"

#include "documents/core/spreadsheets.h"
#include "documents/windows/spreadsheeteditorform.h"
#include "framework/core/frameworkcontext.h"
#include "framework/scripthost/scripthost.h"
#include "framework/windows/formclassform.h"
#include "platform/office/sheetpdf.h"
#include "shell/core/services/usersession.h"
#include "storage/ini/meminifile.h"

#include <QDebug>
#include <QFileInfo>

namespace arvena::documents {

namespace {

// userId tells whom the helper was made for and has meaning only while helper is set.
struct ServiceHolder {
    std::unique_ptr<TSpreadsheetsHelper> helper;
    int userId = 0;
};

QByteArray sheetAsPdf(const office::Workbook &book, const DatasheetPdfRequest &request)
{
    office::SheetPdfOptions options;
    options.creator = QStringLiteral("Vantorel Arvena");
    if (!request.title.isEmpty())
        options.title = request.title;
    options.password = request.password;
    options.fromPage = request.fromPage;
    options.toPage = request.toPage;
    return office::sheetPdf(book, request.sheet, options);
}

// Returns a copy. Without profiles in the script host it returns ones made from an empty ini, so
// the caller needs no test.
KeyProfiles profilesOf(fw::FrameworkContext &context)
{
    if (const auto &profiles = scripthost::scriptHostOf(context).context().keyProfiles)
        return *profiles;
    return KeyProfiles(TMemIniFile());
}

} // namespace

void installDatasheetService(fw::FrameworkContext &context)
{
    auto holder = std::make_shared<ServiceHolder>();
    // Copies of the lambda share one holder, and so one helper. The context is held by reference
    // and must outlive them.
    context.workbooks = [holder, &context]() -> fw::WorkbookService * {
        const UserSession &session = context.session;
        if (!session.IsUserLogged()) {
            holder->helper.reset();
            return nullptr;
        }
        if (holder->helper && holder->userId == session.userID())
            return holder->helper.get();
        // Dropped before the new one is built, so a failure gives null and not the service of the
        // previous user.
        holder->helper.reset();
        try {
            holder->helper = CreateSpreadsheetsHelper(context.db, session, profilesOf(context));
            holder->helper->setPdfWriter(sheetAsPdf);
            holder->helper->setSheetPrinter([](const office::Workbook &book, const DatasheetPdfRequest &request) {
                return printSheet(book, request.sheet, nullptr, request.fromPage, request.toPage);
            });
            // Set before preloading: if that throws, the helper stays and later calls use it. If
            // creating the helper throws, there is none and the next call tries again.
            holder->userId = session.userID();
            holder->helper->PreloadDatasheets();
        } catch (const std::exception &e) {
            // Scripts then get the service's failure values.
            qWarning().noquote() << "Datasheet service:" << e.what();
        }
        return holder->helper.get();
    };
}

fw::WorkbookService *workbookService(fw::FrameworkContext &context)
{
    return context.workbooks ? context.workbooks() : nullptr;
}

// The search starts at the parent, so a form passed in gives the identifier of a form above it,
// not its own.
QString owningWindowIdentifier(const QWidget *widget)
{
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto *window = qobject_cast<const fw::TFormClassForm *>(w))
            return window->WindowIdentifier;
    }
    return {};
}

void registerStoredWorkbook(fw::FrameworkContext &context, const QByteArray &plain, const QString &fileName,
                            QChar tableSymbol, int fileId, const QString &windowIdentifier)
{
    // Together these form the key of the workbook: symbol 'D' and file 15 give "D#15".
    if (fileId < 1 || (tableSymbol != QLatin1Char('D') && tableSymbol != QLatin1Char('P')))
        return;
    try {
        fw::WorkbookService *service = workbookService(context);
        const QString name = QFileInfo(fileName).fileName();
        if (service && service->AllowedFileFormat(name))
            service->OpenDatasheetFromStream(plain, windowIdentifier, name,
                                             tableSymbol + QStringLiteral("#") + QString::number(fileId));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Datasheet service:" << e.what();
    }
}

void dropWindowWorkbooks(fw::FrameworkContext &context, const QString &windowIdentifier)
{
    if (fw::WorkbookService *service = workbookService(context))
        service->DeleteDatasheets(windowIdentifier);
}

} // namespace arvena::documents
