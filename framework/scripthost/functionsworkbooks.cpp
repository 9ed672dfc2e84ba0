// Workbook functions of scripts: the methods of the object
// "SpreadsheetsHelper", handed to the client's workbook service. Without a
// service (a program that has none, nobody signed in) every method gives the
// service's failure value.
#include "framework/core/frameworkcontext.h"
#include "framework/core/workbookservice.h"
#include "framework/scripthost/functions.h"
#include "shell/core/services/storedfiles.h"
#include "storage/memorystream.h"

#include <QFile>
#include <QFileInfo>

namespace arvena::scripthost {

namespace {

using script::Value;

// The hook is tested before it is called, and what it returns may itself be null, so a body has to
// test the pointer before using it.
fw::WorkbookService *service(HostCall &c)
{
    return c.host.fw.workbooks ? c.host.fw.workbooks() : nullptr;
}

// An invalid or null cell value becomes the script's Null here, so only values that hold something
// go through the general conversion.
Value nullable(const QVariant &v)
{
    return v.isNull() || !v.isValid() ? Value::null() : Value::fromQVariant(v);
}

Value getSheetNameFromRange(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    return Value(s ? s->GetSheetNameFromRange(c.text(0), c.text(1)) : QString());
}

// The results go back through the var arguments at positions 3 to 6, after the flag at 2. They are
// written without a service too, from a value-initialised rectangle, so the script's variables do
// not keep their old contents.
Value getCellsRectFromRange(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    const fw::CellsRect r = s ? s->GetCellsRectFromRange(c.text(0), c.text(1), c.boolean(2)) : fw::CellsRect{};
    c.set(3, Value(r.Left));
    c.set(4, Value(r.Top));
    c.set(5, Value(r.Right));
    c.set(6, Value(r.Bottom));
    return {};
}

Value getCellValue(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    return s ? nullable(s->GetCellValue(c.text(0), c.text(1), c.text(2))) : Value::null();
}

// The script gives the column, then the row (positions 2 and 3), but the service is handed
// position 3 first: a call with ACol 2 and ARow 5 passes 5, then 2.
Value getCellValueByPoint(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    return s ? nullable(s->GetCellValueByPoint(c.text(0), c.text(1), int(c.integer(3)), int(c.integer(2))))
             : Value::null();
}

Value getCellValueByName(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    return s ? nullable(s->GetCellValueByName(c.text(0), c.text(1))) : Value::null();
}

// The value comes last in the script's list (3) but goes to the service ahead of the cell (2). It
// travels as a QVariant, so it is not turned into text on the way.
Value setCellValue(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->SetCellValue(c.text(0), c.text(1), c.variant(3), c.text(2));
    return {};
}

// The last three arguments are reversed: the script's column, row and value (2, 3, 4) go over as
// value, row, column.
Value setCellValueByPoint(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->SetCellValueByPoint(c.text(0), c.text(1), c.variant(4), int(c.integer(3)), int(c.integer(2)));
    return {};
}

Value setCellValueByName(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->SetCellValueByName(c.text(0), c.text(1), c.variant(2));
    return {};
}

// The SQL text is last in the script's list (4) but goes over third, followed by the row (3) and
// the column (2).
Value loadCellValuesFromDatabase(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->LoadCellValuesFromDatabase(c.text(0), c.text(1), c.text(4), int(c.integer(3)), int(c.integer(2)));
    return {};
}

Value clearCellValues(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->ClearCellValues(c.text(0), c.text(1));
    return {};
}

Value unloadWorkbook(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->UnloadDatasheet(c.text(0));
    return {};
}

Value saveWorkbookToFile(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->SaveDatasheetToFile(c.text(0), c.text(1));
    return {};
}

// Only a positive id makes an identifier. Zero or a negative id gives empty text, which also
// covers the 0 that the attach functions pass when there is no service.
Value fileIdentifier(QChar symbol, int id)
{
    return Value(id > 0 ? FileIdentifier{symbol, id}.text() : QString());
}

// The owner id moves ahead of the description: for the arguments 'A', 'b.xlsx', 'Note', 7 and the
// letter D, the service gets 'A', 'b.xlsx', 7, "D", 'Note'. The same letter goes into the returned
// identifier, so the two must not be set apart.
Value attachWorkbook(HostCall &c, QChar symbol)
{
    fw::WorkbookService *s = service(c);
    return fileIdentifier(symbol, s ? s->AttachDatasheet(c.text(0), c.text(1), int(c.integer(3)), QString(symbol),
                                                         c.text(2))
                                    : 0);
}

// The stored file's owner table is fixed by the function's name.
template <char Symbol>
Value attachWorkbookTo(HostCall &c)
{
    // The letter is a template argument because the method table holds plain function pointers
    // taking only a HostCall, which leaves no other place to bind it.
    return attachWorkbook(c, QLatin1Char(Symbol));
}

// After the sheet name the order is fully reversed: file name, description, first page, last page,
// password (2 to 6) go over as password, last page, first page, description, file name. An
// argument absent from the call reads as 0 or empty text, the same as the defaults in the
// signature.
Value savePdfToFile(HostCall &c)
{
    if (fw::WorkbookService *s = service(c))
        s->SavePDFToFile(c.text(0), c.text(1), c.text(6), int(c.integer(5)), int(c.integer(4)), c.text(3),
                         c.text(2));
    return {};
}

// The owner id at 4 moves the pages to 5 and 6 and the password to 7, one place further than in
// savePdfToFile; the indices of the two cannot be copied across.
Value attachPdf(HostCall &c, QChar symbol)
{
    fw::WorkbookService *s = service(c);
    return fileIdentifier(symbol, s ? s->AttachPDF(c.text(0), c.text(1), c.text(7), int(c.integer(6)),
                                                   int(c.integer(5)), int(c.integer(4)), QString(symbol), c.text(3),
                                                   c.text(2))
                                    : 0);
}

template <char Symbol>
Value attachPdfTo(HostCall &c)
{
    return attachPdf(c, QLatin1Char(Symbol));
}

// The last page (3) is handed over before the first (2). Without a service the && stops before the
// call and the script gets False.
Value printSheet(HostCall &c)
{
    fw::WorkbookService *s = service(c);
    return Value(s && s->PrintDatasheet(c.text(0), c.text(1), int(c.integer(3)), int(c.integer(2))));
}

// Judges by the name alone, not the content, and only by what follows the last dot:
// "C:\in\Report.XLSX" gives "xlsx" and passes, "report.xlsx.txt" gives "txt" and is refused. The
// separators are replaced in a copy, so the caller's path stays as it was.
bool allowedWorkbook(const QString &fileName)
{
    static const QStringList kFormats = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("ods")};
    return kFormats.contains(QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/')))
                                 .suffix()
                                 .toLower());
}

// The workbook keeps the names and restrictions it had under that identifier.
Value registerBytes(HostCall &c, const QByteArray &bytes, const QString &fileName)
{
    fw::WorkbookService *s = service(c);
    // Both loaders have the workbook's identifier at position 1, which this relies on. Empty
    // content is refused before the service sees it, and 0 from the service counts as success;
    // only a negative result is a failure.
    return Value(s && !bytes.isEmpty() && s->registerWorkbook(bytes, fileName, c.trimmed(1)) >= 0);
}

Value loadWorkbookFromFile(HostCall &c)
{
    const QString fileName = c.trimmed(0);
    // Everything that can be refused without touching the disk is tested first, so a wrong format
    // or a blank identifier never opens the file.
    if (!allowedWorkbook(fileName) || c.trimmed(1).isEmpty() || !service(c))
        return Value(false);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Value(false);
    // A read that yields nothing gives an empty array, which registerBytes turns into False. The
    // workbook is registered under the bare file name, without its folder.
    return registerBytes(c, file.readAll(), QFileInfo(fileName).fileName());
}

Value loadWorkbookFromAttachment(HostCall &c)
{
    const std::optional<FileIdentifier> file = ParseFileIdentifier(c.text(0));
    std::optional<StoredFiles> files = c.host.storedFiles();
    // Both optionals are tested here because they are dereferenced below; text that does not parse
    // as a file identifier ends in False, not in an error.
    if (!file || c.trimmed(1).isEmpty() || !files || !service(c))
        return Value(false);
    TMemoryStream content;
    QString name, description;
    // The format can only be tested after the read, because the read is what fills in the name.
    // Swapping the two conditions would test an empty name and refuse every file.
    if (!files->InternalReadFileToStream(file->symbol, file->id, &content, name, description) || !allowedWorkbook(name))
        return Value(false);
    return registerBytes(c, content.bytes(), name);
}

// The bodies fetch arguments by position, so a parameter moved or inserted in a signature needs
// the indices in its body changed as well. The result type after the closing bracket also decides
// what a throwing body returns.
const HostFunction kMethods[] = {
    {"function GetSheetNameFromRange(AIdentifier, ACellsRangeIdentifier: String): String", getSheetNameFromRange},
    {"procedure GetCellsRectFromRange(AIdentifier, ACellsRangeIdentifier: String; AIgnoreEmptyCells: Boolean; var "
     "ALeft, ATop, ARight, ABottom: Integer)",
     getCellsRectFromRange},
    {"function GetCellValue(AIdentifier, ASheetName, ACell: String): Variant", getCellValue},
    {"function GetCellValueByPoint(AIdentifier, ASheetName: String; ACol, ARow: Integer): Variant", getCellValueByPoint},
    {"function GetCellValueByName(AIdentifier, ACellsRangeIdentifier: String): Variant", getCellValueByName},
    {"procedure SetCellValue(AIdentifier, ASheetName, ACell: String; AValue: Variant)", setCellValue},
    {"procedure SetCellValueByPoint(AIdentifier, ASheetName: String; ACol, ARow: Integer; AValue: Variant)", setCellValueByPoint},
    {"procedure SetCellValueByName(AIdentifier, ACellsRangeIdentifier: String; AValue: Variant)", setCellValueByName},
    {"procedure LoadCellValuesFromDatabase(AIdentifier, ASheetName: String; ACol, ARow: Integer; ASQL: String)",
     loadCellValuesFromDatabase},
    {"procedure ClearCellValues(AIdentifier, ASheetName: String)", clearCellValues},
    {"procedure UnloadWorkbook(AIdentifier: String)", unloadWorkbook},
    {"procedure SaveWorkbookToFile(AIdentifier, AFileName: String)", saveWorkbookToFile},
    {"function AttachWorkbookToDocument(AIdentifier, AFileName, AFileDescription: String; ADocumentID: Integer): "
     "String",
     attachWorkbookTo<'D'>},
    {"function AttachWorkbookToCustomer(AIdentifier, AFileName, AFileDescription: String; ACustomerID: Integer): "
     "String",
     attachWorkbookTo<'C'>},
    {"function AttachWorkbookToProceedingStep(AIdentifier, AFileName, AFileDescription: String; AStepID: Integer): "
     "String",
     attachWorkbookTo<'P'>},
    {"procedure SavePDFToFile(AIdentifier, ASheetName, AFileName, AFileDescription: String; AFromPage: Integer = 0; "
     "AToPage: Integer = 0; APassword: String = '')",
     savePdfToFile},
    {"function AttachPDFToDocument(AIdentifier, ASheetName, AFileName, AFileDescription: String; ADocumentID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     attachPdfTo<'D'>},
    {"function AttachPDFToCustomer(AIdentifier, ASheetName, AFileName, AFileDescription: String; ACustomerID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     attachPdfTo<'C'>},
    {"function AttachPDFToProceedingStep(AIdentifier, ASheetName, AFileName, AFileDescription: String; AStepID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     attachPdfTo<'P'>},
    {"function PrintSheet(AIdentifier, ASheetName: String; AFromPage: Integer = 0; AToPage: Integer = 0): Boolean",
     printSheet},
    {"function LoadWorkbookFromFile(AFileName, AIdentifier: String): Boolean", loadWorkbookFromFile},
    {"function LoadWorkbookFromAttachment(AFileIdentifier, AIdentifier: String): Boolean", loadWorkbookFromAttachment},
};

} // namespace

// The order matters: the methods are added to a class that must already be known, and the object
// is an instance of it. The && chain stops at the first step that fails and reports False.
bool registerWorkbookFunctions(script::Engine &engine, ScriptHostContext &host)
{
    const QString helper = QStringLiteral("TSpreadsheetsHelper");
    return engine.addClass(helper, QStringLiteral("TObject")) && addHostMethods(engine, host, helper, kMethods)
           && engine.addObject(QStringLiteral("SpreadsheetsHelper"), helper);
}

} // namespace arvena::scripthost
