#pragma once
#include "framework/windows/formclassform.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTreeWidget;

namespace arvena::documents {

class TSpreadsheetEditorForm;

// The datasheet window: one workbook of the register, kept decoded in MStream
// while the window is open and written back coded by OK, and its named cell
// ranges to read and to write, picked in the spreadsheet window and stored at
// once. A restriction to named ranges can only be on while its list has ranges.
class TDatasheetsEditForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    // A file to open (save false) or to write (save true); empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &filter,
                                              const QString &fileName, const QString &extension, bool save)>;

    TDatasheetsEditForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TDatasheetsEditForm() override; // FormDestroy

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The workbook a new datasheet starts with.
    QString TemplatePath;

    void OkButtonClick() override;
    void LoadFileButtonClick();
    void SaveFileButtonClick();
    void EditSheetButtonClick();
    // One list of named ranges: its operation type ('R' or 'W') and controls.
    struct CellsList {
        QChar operationType;
        QString caption; // of the identifier prompt
        QTreeWidget *view = nullptr;
        QPushButton *addButton = nullptr;
        QPushButton *editButton = nullptr;
        QPushButton *deleteButton = nullptr;
        QCheckBox *restriction = nullptr;
        QString restrictionColumn;
    };
    void AddCellsToReadButtonClick(CellsList &list);
    void EditCellsToReadButtonClick(CellsList &list);
    void DeleteCellsButtonClick(CellsList &list);
    void ApplyCellsRestrictionRule();

    QByteArray MStream; // the plain workbook file
    QLineEdit *DBname;
    QLineEdit *DBinternal_name;
    QLineEdit *DBfile_name;
    QCheckBox *DBactive;
    QCheckBox *DBpreload_sheet;
    QCheckBox *DBread_from_specified_cells_only;
    QCheckBox *DBwrite_to_specified_cells_only;
    QPushButton *LoadFileButton;
    QPushButton *SaveFileButton;
    QPushButton *EditSheetButton;
    CellsList CellsToRead;
    CellsList CellsToWrite;

protected:
    bool SaveFields() override;
    void OpenFormQuery() override;
    void RefreshForm() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildDataPage();
    void buildCellsList(CellsList &list, QWidget *parent, const QString &rangeCaption);
    void readWorkbook();
    bool hasWorkbook() const;
    QString extension() const;
    void refreshList(CellsList &list, int selectId);
    void applyRule(CellsList &list);
    // The spreadsheet window loaded with the workbook, or none after telling why.
    std::unique_ptr<TSpreadsheetEditorForm> editorWithWorkbook(QWidget *owner, const QString &okCaption);
    bool runModal(TSpreadsheetEditorForm &editor);
    // The picked range ("Arkusz1!B2:C4") and its identifier; false when cancelled.
    bool pickRange(CellsList &list, TSpreadsheetEditorForm &editor, const QString &name, QString &newName,
                   QString &range);
    void clearWorkbook();

    FileChooser m_chooseFile;
    bool m_workbookRead = false;
    QByteArray m_storedWorkbook; // as decoded when the window opened
};

// "Arkusz1!B2" for one cell, "Arkusz1!B2:D9" for more.
QString datasheetRangeText(const QString &sheet, const QString &area);

} // namespace arvena::documents
