#pragma once
// The datasheet service: workbooks kept in memory under a text identifier,
// loaded from the register of datasheets ("internal_name"), from a stored
// file of a document or proceeding stage ("D#12", "P#7") or handed over as
// bytes. Scripts, text templates and file windows read and write their cells
// through it. Every cell, attach and PDF operation swallows its errors and
// gives its neutral result; only PreloadDatasheets throws.
#include "framework/core/workbookservice.h"
#include "platform/office/workbook.h"
#include "shell/core/services/keyprofiles.h"
#include "shell/core/services/storedfiles.h"

#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace arvena {
class UserSession;
}

namespace arvena::documents {

using DatasheetRect = fw::CellsRect;

// Named ranges: "R@name" / "W@name" (case-insensitive) to "Sheet!A1:B4".
using CellsNames = QMap<QString, QString>;

// One cached workbook.
struct TDatasheetInfo {
    office::Workbook Spreadsheet;
    CellsNames names; // keys lower case
    bool ReadFromSpecifiedCellsOnly = false;
    bool WriteToSpecifiedCellsOnly = false;
    QString FileName;
    QString ExtIdentifier;
    bool Busy = false;
    bool Loaded = false;
    bool LoadError = false;
    QString LastErrorMsg;
};

// Page range and protection of a sheet's PDF.
struct DatasheetPdfRequest {
    int sheet = 0;
    int fromPage = 0; // both greater than 0: only these pages
    int toPage = 0;
    QString title;
    QString password;
};

class TSpreadsheetsHelper : public QObject, public fw::WorkbookService {
    Q_OBJECT
public:
    // The PDF of a sheet (empty when it has none); needs the GUI's paginator,
    // so the program installs it. Printing likewise: true when printed.
    using PdfWriter = std::function<QByteArray(const office::Workbook &, const DatasheetPdfRequest &)>;
    using SheetPrinter = std::function<bool(const office::Workbook &, const DatasheetPdfRequest &)>;

    // `connection` is the service's own connection, already bound to the
    // signed-in user; `mainDb` the client's. `encryptionKey` codes the
    // register's workbooks; the profiles decode stored files and code new ones.
    TSpreadsheetsHelper(QSqlDatabase connection, QSqlDatabase mainDb, KeyProfiles profiles, int userId,
                        QString encryptionKey, QObject *parent = nullptr);
    ~TSpreadsheetsHelper() override;

    void setPdfWriter(PdfWriter writer) { m_pdfWriter = std::move(writer); }
    void setSheetPrinter(SheetPrinter printer) { m_printer = std::move(printer); }

    bool AllowedFileFormat(const QString &AFileName) const override;
    void PreloadDatasheets();
    bool PreloadingFinished() const { return !m_preloadTimer.isActive(); }

    int OpenDatasheetFromDatabase(const QString &AIdentifier);
    int OpenDatasheetFromStream(const QByteArray &AStream, const CellsNames *ACellsNames,
                                const QString &AExtIdentifier, bool WaitIfBusy, bool AWriteToSpecifiedCellsOnly,
                                bool AReadFromSpecifiedCellsOnly, const QString &AFileName,
                                const QString &AIdentifier, bool APreserveCellsAccessSettings);
    // The registry's form, used after a workbook file was stored.
    void OpenDatasheetFromStream(const QByteArray &content, const QString &windowIdentifier, const QString &fileName,
                                 const QString &identifier) override;
    int registerWorkbook(const QByteArray &bytes, const QString &fileName, const QString &identifier) override;
    void UnloadDatasheet(const QString &AIdentifier) override;
    void DeleteDatasheets(const QString &AExtIdentifier) override;

    QString GetSheetNameFromRange(const QString &AIdentifier, const QString &ACellsRangeIdentifier) override;
    DatasheetRect GetCellsRectFromRange(const QString &AIdentifier, const QString &ACellsRangeIdentifier,
                                        bool AIgnoreEmptyCells) override;
    QVariant GetCellValue(const QString &AIdentifier, const QString &ASheetName, const QString &ACell) override;
    QVariant GetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName, int ARow, int ACol) override;
    QVariant GetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier) override;
    void SetCellValue(const QString &AIdentifier, const QString &ASheetName, const QVariant &AValue,
                      const QString &ACell) override;
    void SetCellValueByPoint(const QString &AIdentifier, const QString &ASheetName, const QVariant &AValue, int ARow,
                             int ACol) override;
    void SetCellValueByName(const QString &AIdentifier, const QString &ACellsRangeIdentifier, const QVariant &AValue) override;
    void LoadCellValuesFromDatabase(const QString &AIdentifier, const QString &ASheetName, const QString &ASQL,
                                    int ARow, int ACol) override;
    void ClearCellValues(const QString &AIdentifier, const QString &ASheetName) override;
    void SaveDatasheetToFile(const QString &AIdentifier, const QString &AFileName) override;
    int AttachDatasheet(const QString &AIdentifier, const QString &AFileName, int ASubID, const QString &ATableSymbol,
                        const QString &AFileDescription) override;
    void SavePDFToFile(const QString &AIdentifier, const QString &ASheetName, const QString &APassword, int AToPage,
                       int AFromPage, const QString &AFileDescription, const QString &AFileName) override;
    int AttachPDF(const QString &AIdentifier, const QString &ASheetName, const QString &APassword, int AToPage,
                  int AFromPage, int ASubID, const QString &ATableSymbol, const QString &AFileDescription,
                  const QString &AFileName) override;
    bool PrintDatasheet(const QString &AIdentifier, const QString &ASheetName, int AToPage, int AFromPage) override;

    // The cached entry, for the windows and the tests; nullptr when none.
    const TDatasheetInfo *entry(const QString &AIdentifier) const;
    int count() const { return int(m_list.size()); }

private:
    struct Item {
        QString identifier;
        std::unique_ptr<TDatasheetInfo> info;
    };

    int indexOf(const QString &identifier) const;
    TDatasheetInfo *opened(const QString &identifier);
    void waitWhileBusy(const QString &identifier);
    int loadFromFileRow(QChar symbol, int id, const QString &identifier);
    int loadFromRegister(const QString &identifier);
    int openDecoded(const QByteArray &plain, const CellsNames *names, bool write, bool read,
                    const QString &fileName, const QString &identifier);
    void setLoadError(const QString &identifier, const QString &message);
    void preloadTick();

    struct CellPlace {
        int sheet = -1;
        int row = 0;
        int col = 0;
    };
    static std::optional<CellPlace> locateCell(const office::Workbook &book, const QString &sheetName,
                                               const QString &cellText);
    std::optional<CellPlace> namedCell(const TDatasheetInfo &info, const QString &rangeName) const;
    // The sheet the caller chose: empty = active, "#n", or a caption; -1 none.
    static int chooseSheet(const office::Workbook &book, const QString &sheetName);
    QString rangeText(const TDatasheetInfo &info, const QString &rangeName) const;
    int storeFile(const QByteArray &bytes, const QString &fileName, const QString &description, int subId,
                  const QString &tableSymbol);
    // The workbook and sheet of a PDF or print request; nullptr when the
    // request cannot be served.
    const office::Workbook *sheetRequest(const QString &identifier, const QString &sheetName, int toPage,
                                         int fromPage, DatasheetPdfRequest &request);
    QByteArray sheetPdf(const QString &identifier, const QString &sheetName, const QString &password, int toPage,
                        int fromPage, const QString &title);

    friend std::unique_ptr<TSpreadsheetsHelper> CreateSpreadsheetsHelper(const QSqlDatabase &, const UserSession &,
                                                                         KeyProfiles);
    QSqlDatabase m_connection;
    QString m_ownConnection; // the name of a connection this object opened
    int m_restoreHook = -1;
    QSqlDatabase m_mainDb;
    KeyProfiles m_profiles;
    int m_userId;
    QString m_encryptionKey;
    std::vector<Item> m_list;
    QTimer m_preloadTimer;
    bool m_preloadingBusy = false;
    PdfWriter m_pdfWriter;
    SheetPrinter m_printer;
};

// The service of the signed-in user: a second connection with the settings
// of `mainDb`, bound to the user now and after every reconnect, and the key
// of the register's workbooks from the deployment settings. Throws the
// connection layer's errors when the connection cannot be made.
std::unique_ptr<TSpreadsheetsHelper> CreateSpreadsheetsHelper(const QSqlDatabase &mainDb, const UserSession &session,
                                                              KeyProfiles profiles);

} // namespace arvena::documents
