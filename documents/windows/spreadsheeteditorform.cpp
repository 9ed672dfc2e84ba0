#include "documents/windows/spreadsheeteditorform.h"

#include "platform/office/sheetpdf.h"
#include "platform/report/output.h"
#include "shell/core/translation/translation.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace arvena::documents {

namespace {
// Rows and columns shown past the used range.
constexpr int kSpareRows = 100;
constexpr int kSpareColumns = 10;
} // namespace

SheetModel::SheetModel(office::Workbook &book, QObject *parent) : QAbstractTableModel(parent), m_book(book)
{
    measure();
}

void SheetModel::measure()
{
    const QRect used = m_sheet < m_book.sheetCount() ? m_book.usedRange(m_sheet) : QRect();
    const int lastRow = used.isNull() ? -1 : used.bottom();
    const int lastColumn = used.isNull() ? -1 : used.right();
    m_rows = std::min(lastRow + 1 + kSpareRows, office::MaxRows);
    m_columns = std::min(lastColumn + 1 + kSpareColumns, office::MaxColumns);
}

void SheetModel::setSheet(int sheet)
{
    beginResetModel();
    m_sheet = sheet;
    measure();
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_book.displayText(m_sheet, index.row(), index.column());
    if (role == Qt::EditRole) {
        const QString formula = m_book.formula(m_sheet, index.row(), index.column());
        return formula.isEmpty() ? m_book.displayText(m_sheet, index.row(), index.column())
                                 : QLatin1Char('=') + formula;
    }
    if (role == Qt::TextAlignmentRole) {
        const office::CellValue &v = m_book.value(m_sheet, index.row(), index.column());
        return QVariant::fromValue(Qt::AlignVCenter | (v.isNumber() ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

// "=…" is a formula; a number in the Polish or the plain form a number; an
// empty text empties the cell; anything else is text.
bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (text.startsWith(QLatin1Char('=')) && text.size() > 1) {
        m_book.setFormula(m_sheet, index.row(), index.column(), text.mid(1));
    } else if (text.trimmed().isEmpty()) {
        m_book.setCell(m_sheet, index.row(), index.column(), QVariant());
    } else {
        bool ok = false;
        double number = QLocale(QLocale::Polish).toDouble(text.trimmed(), &ok);
        if (!ok)
            number = QLocale::c().toDouble(text.trimmed(), &ok);
        m_book.setCell(m_sheet, index.row(), index.column(), ok ? QVariant(number) : QVariant(text));
    }
    // Cells that depend on this one may stand anywhere on the sheet; the
    // view repaints only what it shows.
    emit dataChanged(this->index(0, 0), this->index(m_rows - 1, m_columns - 1));
    return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? office::columnName(section) : QString::number(section + 1);
}

TSpreadsheetEditorForm::TSpreadsheetEditorForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSpreadsheetEditorForm"));
    setWindowTitle(TranslateText(QStringLiteral("Arkusz danych")));
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(TranslateText(QStringLiteral("Zamknij okno")), this);
    m_ok = new QPushButton(TranslateText(QStringLiteral("Wybierz komórki")), this);
    m_print = new QPushButton(TranslateText(QStringLiteral("Drukuj")), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    m_ok->setObjectName(QStringLiteral("OkBtn"));
    m_print->setObjectName(QStringLiteral("PrintBtn"));
    m_area = new QLabel(this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_print);
    buttons->addStretch();
    buttons->addWidget(m_area);
    layout->addLayout(buttons);

    m_model = new SheetModel(m_book, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    // Fixed row heights: the view never measures rows it does not show.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setDefaultSectionSize(90);
    layout->addWidget(m_grid, 1);
    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &TSpreadsheetEditorForm::PrintBtnClick);
    connect(m_tabs, &QTabBar::currentChanged, this, &TSpreadsheetEditorForm::showSheet);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSpreadsheetEditorForm::selectionChanged);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const int height = screen ? qRound(screen->availableGeometry().height() * 0.8) : 600;
    const int width = screen ? std::min(1100, screen->availableGeometry().width()) : 1100;
    resize(width, height);
    showSheet(0);
}

void TSpreadsheetEditorForm::loadWorkbook(const QByteArray &bytes, const QString &extension)
{
    office::Workbook book = office::Workbook::open(bytes, extension);
    const int active = book.activeSheet();
    m_book = std::move(book);
    const QSignalBlocker blocker(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const QString &name : m_book.sheetNames())
        m_tabs->addTab(name);
    m_tabs->setCurrentIndex(active);
    showSheet(active);
}

void TSpreadsheetEditorForm::showSheet(int sheet)
{
    if (sheet < 0 || sheet >= m_book.sheetCount())
        return;
    m_book.setActiveSheet(sheet);
    m_model->setSheet(sheet);
    m_grid->setCurrentIndex(m_model->index(0, 0));
    selectionChanged();
}

QString TSpreadsheetEditorForm::activeSheetName() const
{
    return m_book.sheetNames().value(m_book.activeSheet());
}

bool TSpreadsheetEditorForm::setActiveSheet(const QString &caption)
{
    const int sheet = int(m_book.sheetNames().indexOf(caption));
    if (sheet < 0)
        return false;
    m_tabs->setCurrentIndex(sheet);
    showSheet(sheet);
    return true;
}

QString TSpreadsheetEditorForm::selectedArea() const
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        const QModelIndex current = m_grid->currentIndex();
        return current.isValid() ? office::cellName(current.row(), current.column()) : QString();
    }
    office::CellRange range{-1, selected.first().row(), selected.first().column(), selected.first().row(),
                            selected.first().column()};
    for (const QModelIndex &i : selected) {
        range.row1 = std::min(range.row1, i.row());
        range.col1 = std::min(range.col1, i.column());
        range.row2 = std::max(range.row2, i.row());
        range.col2 = std::max(range.col2, i.column());
    }
    return office::areaName(range);
}

bool TSpreadsheetEditorForm::selectArea(const QString &area)
{
    office::CellRange range;
    if (!office::parseArea(area.contains(QLatin1Char(':')) ? area : area + QLatin1Char(':') + area, range))
        return false;
    const QModelIndex first = m_model->index(range.row1, range.col1);
    const QModelIndex last = m_model->index(range.row2, range.col2);
    if (!first.isValid() || !last.isValid())
        return false;
    m_grid->setCurrentIndex(first);
    m_grid->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    m_grid->scrollTo(first);
    return true;
}

void TSpreadsheetEditorForm::selectionChanged()
{
    const QString area = selectedArea();
    m_area->setText(area.isEmpty() ? QString()
                                   : TranslateText(QStringLiteral("Zaznaczone komórki: %1")).arg(area));
}

bool printSheet(const office::Workbook &book, int sheet, QWidget *parent, int fromPage, int toPage)
{
    const report::PreparedReport pages = office::paginateSheet(book, sheet);
    if (pages.pages.isEmpty())
        return false;
    QPrinter printer;
    const bool limited = fromPage > 0 && toPage >= fromPage;
    printer.setFromTo(limited ? std::min(fromPage, pages.pageCount()) : 1,
                      limited ? std::min(toPage, pages.pageCount()) : pages.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(TranslateText(QStringLiteral("Drukuj")));
    dialog.setMinMax(1, pages.pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    report::printReport(pages, printer);
    return true;
}

void TSpreadsheetEditorForm::PrintBtnClick()
{
    try {
        printSheet(m_book, m_book.activeSheet(), this);
    } catch (const std::exception &) {
        QMessageBox::critical(this, windowTitle(),
                              TranslateText(QStringLiteral("Błąd podczas generowania podglądu wydruku.")));
    }
}

} // namespace arvena::documents
