/*
 * Paints prepared pages with one routine that the printer and the PDF export share. The export
 * works in two stages: the pages are painted into a temporary file, then qpdf reads it, adds
 * properties, viewer preferences and encryption, and writes a second temporary file. That second
 * file takes the target's name at the end, so a failure in either stage leaves the target as it
 * was.
 */
#include "platform/report/output.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>

// Only the std::shared_ptr interfaces of qpdf are used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace arvena::report {
namespace {

// Report units kept free between an item's rectangle and its text, on all four sides.
constexpr qreal Gap = 2;

Qt::Alignment horizontal(Qt::Alignment alignment)
{
    // The vertical part is dropped because paintItem has already turned it into a y position.
    return alignment & Qt::AlignHorizontal_Mask;
}

void paintItem(QPainter &painter, const PlacedItem &item, qreal deviceDpi)
{
    // The page is white already.
    if (item.background.isValid() && item.background != Qt::white)
        painter.fillRect(item.rect, item.background);
    if (item.frame) {
        // A pen of width 0 is cosmetic: it stays one device pixel wide whatever the painter's
        // scale.
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(item.rect);
    }
    // An item without text still gets its background and frame, painted above.
    if (item.lines.isEmpty())
        return;
    // The font keeps its point size on paper whatever the device's resolution.
    QFont font = item.font;
    // The painter is already scaled from units to device pixels, and Qt converts points with the
    // device's dpi as well, so one of the two must be divided out. At 1200 dpi a 10 pt font is set
    // to 10 * UnitsPerInch / 1200, and the scale brings it back to 10 * 1200 / 72, about 167
    // pixels.
    font.setPointSizeF(item.font.pointSizeF() * UnitsPerInch / deviceDpi);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const qreal lineHeight = item.lineHeight;
    const QRectF inner = item.rect.adjusted(Gap, Gap, -Gap, -Gap);
    const qreal textHeight = item.lines.size() * lineHeight;
    // Top alignment is the fallback. With an inner height of 40 and two lines of 15, centred text
    // starts 5 below the inner top; with a height of 20 it starts 5 above it, so the overflow is
    // shared by both edges.
    qreal y = inner.top();
    if (item.alignment & Qt::AlignVCenter)
        y = inner.top() + (inner.height() - textHeight) / 2;
    else if (item.alignment & Qt::AlignBottom)
        y = inner.bottom() - textHeight;
    if (item.clip) {
        painter.save();
        // Cuts at the full rectangle, not the inner one, so overflowing text may use the gap. The
        // save and restore pair keeps the clip from reaching the next item.
        painter.setClipRect(item.rect);
    }
    for (const QString &line : item.lines) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight),
                         int(horizontal(item.alignment) | Qt::AlignVCenter | Qt::TextDontClip), line);
        y += lineHeight;
    }
    if (item.clip)
        painter.restore();
}

QString tempPdfIn(const QString &path)
{
    // Created in the target's own folder, so that the final rename stays on one volume.
    QTemporaryFile file(QFileInfo(path).absoluteDir().filePath(QStringLiteral("XXXXXX.pdf")));
    // The file must survive this object, as only its name is returned; exportPdf has to remove or
    // rename it.
    file.setAutoRemove(false);
    if (!file.open())
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return file.fileName();
}

void writePages(const PreparedReport &report, const QString &path, const PdfSettings &settings)
{
    QPdfWriter writer(path);
    // Same resolution as the default layout, so lines fit as they were measured. Resolution and
    // page layout must be set before the painter starts the first page.
    writer.setResolution(int(DefaultResolution));
    writer.setTitle(settings.title);
    writer.setCreator(settings.creator);
    writer.setPageLayout(QPageLayout(report.pageSize, report.orientation, QMarginsF()));
    QPainter painter(&writer);
    for (int i = 0; i < report.pageCount(); ++i) {
        // Starting the painter has already opened page one.
        if (i > 0)
            writer.newPage();
        paintPage(painter, report.pages.at(i));
    }
    painter.end();
}

QPDFObjectHandle text(const QString &value)
{
    // qpdf expects UTF-8 here, which toStdString gives.
    return QPDFObjectHandle::newUnicodeString(value.toStdString());
}

void setProperties(QPDF &pdf, const PdfSettings &settings)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        // A PDF trailer refers to its Info dictionary indirectly, so a new one is made an indirect
        // object first.
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/Title", text(settings.title));
    info.replaceKey("/Creator", text(settings.creator));
    info.replaceKey("/Subject", text(settings.subject));
    info.replaceKey("/Author", text(settings.author));

    QPDFObjectHandle prefs = QPDFObjectHandle::newDictionary();
    prefs.replaceKey("/HideToolbar", QPDFObjectHandle::newBool(settings.hideToolbar));
    prefs.replaceKey("/HideMenubar", QPDFObjectHandle::newBool(settings.hideMenubar));
    prefs.replaceKey("/HideWindowUI", QPDFObjectHandle::newBool(settings.hideWindowUI));
    prefs.replaceKey("/FitWindow", QPDFObjectHandle::newBool(settings.fitWindow));
    prefs.replaceKey("/CenterWindow", QPDFObjectHandle::newBool(settings.centerWindow));
    prefs.replaceKey("/PrintScaling", QPDFObjectHandle::newName(settings.printScaling ? "/AppDefault" : "/None"));
    pdf.getRoot().replaceKey("/ViewerPreferences", prefs);
}

void finishPdf(const QString &pagesPath, const QString &path, const PdfSettings &settings)
{
    // The writer keeps the file name and password pointers until write(): they must outlive it.
    const QByteArray pagesFile = QFile::encodeName(pagesPath);
    const QByteArray outputFile = QFile::encodeName(path);
    QPDF pdf;
    // qpdf reads objects from the input on demand, so the pages file must stay in place until
    // write() is done.
    pdf.processFile(pagesFile.constData());
    setProperties(pdf, settings);
    QPDFWriter writer(pdf, outputFile.constData());
    if (!settings.minimumVersion.isEmpty())
        writer.setMinimumPDFVersion(settings.minimumVersion.toStdString());
    const std::string user = settings.userPassword.toStdString();
    const std::string owner =
        (settings.ownerPassword.isEmpty() ? settings.userPassword : settings.ownerPassword).toStdString();
    // Without a password nothing is encrypted and the allow flags have no effect. With just an
    // owner password the file opens freely but carries the restrictions; with just a user
    // password, that one serves as both.
    if (!settings.userPassword.isEmpty() || !settings.ownerPassword.isEmpty()) {
        writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, settings.allowCopy, settings.allowModify,
                                         settings.allowAnnotate, settings.allowAnnotate, settings.allowModify,
                                         settings.allowPrint ? qpdf_r3p_full : qpdf_r3p_none, true);
    }
    writer.write();
}

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page, qreal zoom)
{
    // paintItem needs the dpi for its font size. Zoom is not passed on, so text grows with the
    // scale like everything else.
    const qreal dpi = painter.device()->logicalDpiY();
    painter.save();
    painter.scale(zoom * dpi / UnitsPerInch, zoom * painter.device()->logicalDpiX() / UnitsPerInch);
    for (const PlacedItem &item : page.items)
        paintItem(painter, item, dpi);
    painter.restore();
}

void printReport(const PreparedReport &report, QPrinter &printer)
{
    // Item positions count from the paper's corner, so the origin must be there and not at the
    // printable area.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(report.pageSize, report.orientation, QMarginsF()));
    printer.setDocName(report.title);
    // Qt reports 0 for a range that was not set. Asking for pages 2 to 5 of a 3-page report prints
    // 2 and 3.
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), report.pageCount()) : report.pageCount();
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("The printer cannot be opened."));
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        paintPage(painter, report.pages.at(page - 1));
    }
    painter.end();
}

void exportPdf(const PreparedReport &report, const QString &path, const PdfSettings &settings)
{
    // The lambda selects the other overload, which does the temporary file work for both.
    exportPdf([&](const QString &pagesPath) { writePages(report, pagesPath, settings); }, path, settings);
}

void exportPdf(const std::function<void(const QString &)> &writePages, const QString &path,
               const PdfSettings &settings)
{
    const QString pagesPath = tempPdfIn(path);
    const QString finalTemp = tempPdfIn(path);
    try {
        writePages(pagesPath);
        finishPdf(pagesPath, finalTemp, settings);
    } catch (const std::exception &e) {
        QFile::remove(pagesPath);
        QFile::remove(finalTemp);
        throw ReportError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    }
    QFile::remove(pagesPath);
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!QFile::rename(finalTemp, path)) {
        QFile::remove(finalTemp);
        throw ReportError(QStringLiteral("Cannot write %1").arg(path));
    }
}

} // namespace arvena::report
