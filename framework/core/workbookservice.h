#pragma once
// The client's workbook service as the framework reaches it: scripts and
// additional fields bound to named ranges read and write cells through it.
// The documents subsystem implements it; the framework never links that.
#include "shell/core/services/storedfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace arvena::fw {

// A rectangle of cells counted from 0; all four -1 when empty.
struct CellsRect {
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    bool isEmpty() const { return Left < 0; }
    bool operator==(const CellsRect &) const = default;
};

// As a WorkbookRegistry it takes the workbooks stored as files of documents
// and stages.
class WorkbookService : public WorkbookRegistry {
public:
    // Registers bytes under an identifier; keeps the names and restrictions
    // of an entry already there. The entry's index, -1 on failure.
    virtual int registerWorkbook(const QByteArray &bytes, const QString &fileName, const QString &identifier) = 0;
    virtual void UnloadDatasheet(const QString &AIdentifier) = 0;
    // Drops the workbooks registered for a window that closes.
    virtual void DeleteDatasheets(const QString &AExtIdentifier) = 0;
    virtual QString GetSheetNameFromRange(const QString &AIdentifier, const QString &ACellsRangeIdentifier) = 0;
    virtual CellsRect GetCellsRectFromRange(const QString &AIdentifier, const QString &ACellsRangeIdentifier,
                                            bool AIgnoreEmptyCells) = 0;
    virtual QVariant GetCellValue(const QString &AIdentifier, const QString &ASheetName, const QString &ACell) = 0;
    virtual QVariant GetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName, int ARow,
                                         int ACol) = 0;
    virtual QVariant GetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier) = 0;
    virtual void SetCellValue(const QString &AIdentifier, const QString &ASheetName, const QVariant &AValue,
                              const QString &ACell) = 0;
    virtual void SetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName, const QVariant &AValue,
                                     int ARow, int ACol) = 0;
    virtual void SetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier,
                                    const QVariant &AValue) = 0;
    virtual void LoadCellValuesFromDatabase(const QString &AIdentifier, const QString &ASheetName,
                                            const QString &ASQL, int ARow, int ACol) = 0;
    virtual void ClearCellValues(const QString &AIdentifier, const QString &ASheetName) = 0;
    virtual void SaveDatasheetToFile(const QString &AIdentifier, const QString &AFileName) = 0;
    virtual int AttachDatasheet(const QString &AIdentifier, const QString &AFileName, int ASubID,
                                const QString &ATableSymbol, const QString &AFileDescription) = 0;
    virtual void SavePDFToFile(const QString &AIdentifier, const QString &ASheetName, const QString &APassword,
                               int AToPage, int AFromPage, const QString &AFileDescription,
                               const QString &AFileName) = 0;
    virtual int AttachPDF(const QString &AIdentifier, const QString &ASheetName, const QString &APassword,
                          int AToPage, int AFromPage, int ASubID, const QString &ATableSymbol,
                          const QString &AFileDescription, const QString &AFileName) = 0;
    virtual bool PrintDatasheet(const QString &AIdentifier, const QString &ASheetName, int AToPage,
                                int AFromPage) = 0;
};

} // namespace arvena::fw

namespace arvena::fw {

struct FrameworkContext;

// The items of a list bound to a named range: the texts of the range's left
// column from its top to its bottom row, empty border cells trimmed; none
// when the range is not found.
std::optional<QStringList> RangeListItems(WorkbookService &service, const QString &identifier,
                                          const QString &rangeName);
// The same for a read range named by its `datasheets_cells` id; none without
// a workbook service. Throws the connection layer's errors.
std::optional<QStringList> RangeListItems(FrameworkContext &context, int rangeId);

} // namespace arvena::fw
