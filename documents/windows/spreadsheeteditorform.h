#pragma once
// The client's own spreadsheet window: the sheets of one workbook as tabs,
// a grid that asks the workbook only for the rows it shows, editing with
// recalculation, the selected area in A1 notation, printing through the
// report layer. Callers load the workbook, set the captions of the two
// closing buttons and read the workbook back.
#include "platform/office/cellref.h"
#include "platform/office/workbook.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QTabBar;
class QTableView;

namespace arvena {
class TRibbon;
}

namespace arvena::documents {

// One sheet of a workbook as a table: rows and columns reach a little past
// the used range, so that the user can write beside it.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(office::Workbook &book, QObject *parent = nullptr);
    void setSheet(int sheet);
    int sheet() const { return m_sheet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void measure();

    office::Workbook &m_book;
    int m_sheet = 0;
    int m_rows = 0;
    int m_columns = 0;
};

// Prints a sheet through the report layer after the print dialog (pages 1 to
// the sheet's page count, or `fromPage` to `toPage` when both are above 0);
// true when printed. Throws what the paginator throws.
bool printSheet(const office::Workbook &book, int sheet, QWidget *parent, int fromPage = 0, int toPage = 0);

// The window's ribbon: "Wybór komórek" with the closing buttons callers
// caption and print, "Plik" with save as (.xlsx, .xls, .csv, .html), the
// clipboard and clearing of cells, a new sheet.
class TSpreadsheetEditorForm : public QDialog {
    Q_OBJECT
public:
    // The file to save as; empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter)>;

    explicit TSpreadsheetEditorForm(QWidget *parent = nullptr);
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // Reads the bytes of a workbook (.xlsx, .xls, .ods); throws OfficeError
    // with a Polish message when they are not one.
    void loadWorkbook(const QByteArray &bytes, const QString &extension);
    office::Workbook &workbook() { return m_book; }
    // The workbook as Office Open XML, whatever it was read from.
    QByteArray saveAsXlsx() const { return m_book.save(QStringLiteral("xlsx")); }

    QString activeSheetName() const;
    // False when the workbook has no sheet of that caption.
    bool setActiveSheet(const QString &caption);
    // The selected area: "B2", or "B2:D9" for more than one cell.
    QString selectedArea() const;
    // Selects an area given as "B2" or "B2:D9"; false when it does not parse.
    bool selectArea(const QString &area);

    QAbstractButton *OkBtn() const { return m_ok; }
    QAbstractButton *CancelBtn() const { return m_cancel; }
    QAbstractButton *PrintBtn() const { return m_print; }
    TRibbon *ribbon() const { return m_ribbon; }
    QTableView *grid() const { return m_grid; }

    void SaveAsBtnClick();
    void copyCells();
    void cutCells();
    void pasteCells();
    void clearCells();
    void addSheet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildRibbon();
    void showSheet(int sheet);
    void selectionChanged();
    void PrintBtnClick();
    QModelIndexList selectedCells() const;
    std::optional<office::CellRange> selectedRange() const;

    office::Workbook m_book;
    SheetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QTabBar *m_tabs = nullptr;
    QLabel *m_area = nullptr;
    TRibbon *m_ribbon = nullptr;
    QAbstractButton *m_ok = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QAbstractButton *m_print = nullptr;
    FileChooser m_chooseFile;
};

} // namespace arvena::documents
