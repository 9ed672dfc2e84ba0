/*
 * Builds the summary of one document: a report template is filled from the document's listing row,
 * its texts, its additional fields and further data sets, then prepared, and for mail exported to
 * a PDF. PrepareDocumentSummary reports trouble by throwing; DocumentSummaryPdf turns a standard
 * exception into an empty path. The query and the data sets are locals of PrepareDocumentSummary
 * and the report gets pointers to them, so preparing has to finish before that function returns.
 * Settings the caller leaves empty in SummarySource are replaced by defaults on the way.
 */
#include "documents/summary/documentsummary.h"

#include "documents/core/documentregister.h"
#include "platform/db/connection.h"
#include "platform/report/datasets.h"
#include "platform/report/reporttemplate.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/services/localsettings.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "shell/reports/reportdata.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace arvena::documents {

namespace {

// The document's row as the register lists it.
QSqlQuery listingRow(const SummarySource &source, int documentId)
{
    const QString listing = !source.listingSql.isEmpty()
                                ? source.listingSql
                                : DocumentListingColumns().join(QLatin1Char('\n')) + QStringLiteral("\nfrom dokumenty K\n")
                                      + DocumentListingJoins().join(QLatin1Char('\n'));
    // The condition is appended as text, so a listing that already had a where or order by clause
    // would give broken SQL; the id itself is bound as a parameter.
    QSqlQuery q = db::execute(source.db, listing + QStringLiteral("\nwhere K.id = ?"), {documentId}, db::Access::Read);
    // Steps onto the row before handing the query over: the data set built on it works in
    // CurrentRow mode, so the query must already stand on the row.
    if (!q.next())
        throw report::ReportError(QStringLiteral("Document %1 not found").arg(documentId));
    return q;
}

DocumentSummaryScope scopeOf(const SummarySource &source, SummaryUse use)
{
    DocumentSummaryScope scope;
    // Without a reader there are no rights to ask for, and the scope keeps its defaults.
    if (!source.session)
        return scope;
    // The privilege counts for Printout alone. For Mail and ProceedingPrintout the left side is
    // already true and CheckPriv is not called.
    scope.stages = use != SummaryUse::Printout || source.session->CheckPriv(QStringLiteral("moduly_postepowania"));
    // An administrator passes 0, another reader his own id, for example 17.
    scope.tasksOfUser = source.session->IsAdmin() ? 0 : source.session->userID();
    return scope;
}

} // namespace

report::PreparedReport PrepareDocumentSummary(const SummarySource &source, int documentId, SummaryUse use)
{
    report::Report report;
    const QString folder = source.reportsFolder.isEmpty()
                               ? LocalSettings(QCoreApplication::applicationDirPath() + QLatin1Char('/')).reportsFolder()
                               : source.reportsFolder;
    const QString path = report::templatePath(folder, QStringLiteral("DocumentSummary"),
                                              source.languageCode.isEmpty() ? QStringLiteral("pl")
                                                                            : source.languageCode);
    // The template is loaded before the database is read for the document, so a missing one ends
    // the work without a query.
    if (!report::loadTemplate(report, path))
        throw report::ReportError(QStringLiteral("The report template %1 is missing").arg(path));
    // Without the main window's additions the summary brings what it prints itself.
    std::unique_ptr<UserInfoDataSet> userInfo;
    if (source.prepareReport) {
        source.prepareReport(report);
    } else {
        RegisterReportFunctions(report);
        if (source.session) {
            // Owned by the variable outside this block, because the report gets a raw pointer and
            // the object must still exist when the report is prepared at the end.
            userInfo = std::make_unique<UserInfoDataSet>(*source.session);
            report.addDataSet(userInfo.get());
        }
    }

    QSqlQuery row = listingRow(source, documentId);
    report::QueryDataSet document(QStringLiteral("Document"), &row, report::QueryDataSet::CurrentRow);
    std::function<QString(const QString &)> fieldText = source.recordFieldText;
    // The texts are read once and kept inside the lambda, so each field the template asks for is
    // answered without another query.
    if (!fieldText)
        fieldText = [ext = ReadDocumentExt(source.db, documentId)](const QString &name) {
            return DocumentExtText(ext, name);
        };
    report::UserDataSet documentExt(
        QStringLiteral("DocumentExt"), [&fieldText](const QString &field, int) -> QVariant { return fieldText(field); },
        1, {QStringLiteral("opis"), QStringLiteral("uwagi"), QStringLiteral("osoba_odpowiedzialna")});
    const QList<SummaryField> fields = ReadSummaryFields(source.db, documentId, use == SummaryUse::Mail);
    report::UserDataSet additionalFields(
        QStringLiteral("DocumentAdditionalFields"),
        [&fields](const QString &field, int line) -> QVariant {
            // The line is the index into the list, whose size is passed as the row count. A field
            // name other than the two tested below is answered with wartosc.
            const SummaryField &f = fields.at(line);
            if (field == QLatin1String("tytul"))
                return f.tytul;
            if (field == QLatin1String("typ_pola"))
                return f.typ_pola;
            return f.wartosc;
        },
        int(fields.size()), {QStringLiteral("tytul"), QStringLiteral("typ_pola"), QStringLiteral("wartosc")});
    DocumentSummaryDataSets data(source.db, documentId, scopeOf(source, use));
    data.addTo(report);
    report.addDataSet(&document);
    report.addDataSet(&documentExt);
    report.addDataSet(&additionalFields);
    return report::prepareReport(report);
}

report::PdfSettings DocumentSummaryPdfSettings()
{
    report::PdfSettings settings;
    settings.title = TranslateText(QStringLiteral("Metryczka dokumentu"));
    settings.subject = QStringLiteral("PDF");
    settings.creator = QStringLiteral("Vantorel Arvena");
    settings.author = QStringLiteral("Vantorel");
    settings.minimumVersion = QStringLiteral("1.7");
    settings.allowPrint = settings.allowModify = settings.allowCopy = settings.allowAnnotate = true;
    settings.hideToolbar = settings.hideMenubar = settings.hideWindowUI = true;
    return settings;
}

QString DocumentSummaryPdf(const SummarySource &source, int documentId)
{
    if (documentId == 0)
        return QString();
    // Declared before the try because the handler needs the path to remove a half-written file.
    const QString path = GetTempFileNameUnique(TranslateText(QStringLiteral("Metryczka dokumentu.pdf")),
                                               QStringLiteral("Vantorel/ARVNFLAT"));
    try {
        // Preparing runs before the export, so when it throws there may be no file yet;
        // QFile::remove then just returns false.
        report::exportPdf(PrepareDocumentSummary(source, documentId, SummaryUse::Mail), path,
                          DocumentSummaryPdfSettings());
        return path;
    } catch (const std::exception &) {
        // No summary is attached; the mail goes without it.
        QFile::remove(path);
        return QString();
    }
}

} // namespace arvena::documents
