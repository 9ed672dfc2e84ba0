// Workbook functions of scripts: the methods of the object
// "SpreadsheetsHelper", handed to the client's workbook service. This client
// has no workbook service yet, so every method gives the service's failure
// value; the methods are registered so that scripts using them compile.
#include "framework/scripthost/functions.h"

namespace arvena::scripthost {

namespace {

using script::Value;

Value nothing(HostCall &)
{
    return {};
}

Value noText(HostCall &)
{
    return Value(QString());
}

Value failed(HostCall &)
{
    return Value(false);
}

// The rectangle of a range that is not found: -1 on every side.
Value noRectangle(HostCall &c)
{
    for (std::size_t side = 3; side <= 6; ++side)
        c.set(side, Value(-1));
    return {};
}

Value noValue(HostCall &)
{
    return Value::null();
}

const HostFunction kMethods[] = {
    {"function GetSheetNameFromRange(AIdentifier, ACellsRangeIdentifier: String): String", noText},
    {"procedure GetCellsRectFromRange(AIdentifier, ACellsRangeIdentifier: String; AIgnoreEmptyCells: Boolean; var "
     "ALeft, ATop, ARight, ABottom: Integer)",
     noRectangle},
    {"function GetCellValue(AIdentifier, ASheetName, ACell: String): Variant", noValue},
    {"function GetCellValueByPoint(AIdentifier, ASheetName: String; ACol, ARow: Integer): Variant", noValue},
    {"function GetCellValueByName(AIdentifier, ACellsRangeIdentifier: String): Variant", noValue},
    {"procedure SetCellValue(AIdentifier, ASheetName, ACell: String; AValue: Variant)", nothing},
    {"procedure SetCellValueByPoint(AIdentifier, ASheetName: String; ACol, ARow: Integer; AValue: Variant)", nothing},
    {"procedure SetCellValueByName(AIdentifier, ACellsRangeIdentifier: String; AValue: Variant)", nothing},
    {"procedure LoadCellValuesFromDatabase(AIdentifier, ASheetName: String; ACol, ARow: Integer; ASQL: String)",
     nothing},
    {"procedure ClearCellValues(AIdentifier, ASheetName: String)", nothing},
    {"procedure UnloadWorkbook(AIdentifier: String)", nothing},
    {"procedure SaveWorkbookToFile(AIdentifier, AFileName: String)", nothing},
    {"function AttachWorkbookToDocument(AIdentifier, AFileName, AFileDescription: String; ADocumentID: Integer): "
     "String",
     noText},
    {"function AttachWorkbookToCustomer(AIdentifier, AFileName, AFileDescription: String; ACustomerID: Integer): "
     "String",
     noText},
    {"function AttachWorkbookToProceedingStep(AIdentifier, AFileName, AFileDescription: String; AStepID: Integer): "
     "String",
     noText},
    {"procedure SavePDFToFile(AIdentifier, ASheetName, AFileName, AFileDescription: String; AFromPage: Integer = 0; "
     "AToPage: Integer = 0; APassword: String = '')",
     nothing},
    {"function AttachPDFToDocument(AIdentifier, ASheetName, AFileName, AFileDescription: String; ADocumentID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     noText},
    {"function AttachPDFToCustomer(AIdentifier, ASheetName, AFileName, AFileDescription: String; ACustomerID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     noText},
    {"function AttachPDFToProceedingStep(AIdentifier, ASheetName, AFileName, AFileDescription: String; AStepID: "
     "Integer; AFromPage: Integer = 0; AToPage: Integer = 0; APassword: String = ''): String",
     noText},
    {"function PrintSheet(AIdentifier, ASheetName: String; AFromPage: Integer = 0; AToPage: Integer = 0): Boolean",
     failed},
    {"function LoadWorkbookFromFile(AFileName, AIdentifier: String): Boolean", failed},
    {"function LoadWorkbookFromAttachment(AFileIdentifier, AIdentifier: String): Boolean", failed},
};

} // namespace

bool registerWorkbookFunctions(script::Engine &engine, ScriptHostContext &host)
{
    const QString helper = QStringLiteral("TSpreadsheetsHelper");
    return engine.addClass(helper, QStringLiteral("TObject")) && addHostMethods(engine, host, helper, kMethods)
           && engine.addObject(QStringLiteral("SpreadsheetsHelper"), helper);
}

} // namespace arvena::scripthost
