#pragma once
#include "platform/report/datasets.h"
#include "shell/core/helpers/texthelpers.h"

#include <QList>
#include <QModelIndex>

#include <exception>
#include <functional>
#include <memory>

class QAbstractItemModel;

namespace arvena {

// A grid column as the register shows it.
struct GridPrintColumn {
    QString caption;   // header caption; a blank one is not printed
    QString fieldName; // the field the column shows; empty: none
    int modelColumn = -1;
    int width = 0; // on-screen header width
    int tag = 0;   // 10 tick, 20 centred, 123 line number
    FieldKind kind = FieldKind::Text;
    bool colour = false;
    QString footerText; // the footer summary of its field; empty: none
};

// What "Drukuj listę" prints: the register's caption, its visible columns in
// their visual order, and the rows to print.
struct GridPrintRequest {
    QString caption;
    QString tabCaption; // the selected tab when the register has two or more
    QList<GridPrintColumn> columns;
    const QAbstractItemModel *model = nullptr;
    QList<QPersistentModelIndex> rows; // the data rows, any column
    bool footer = false;               // the grid shows its footer and is not in multi-select mode
};

// The list printout of a register, built in code: landscape, the columns
// scaled to the page width, the rows read from the model through the data set
// "LocalQueryInfo".
class GridReport {
public:
    explicit GridReport(GridPrintRequest request);

    report::Report &report() { return m_report; }
    // The printed width of each printed column (in the order of the request's
    // columns that have a caption).
    QList<int> printedWidths() const { return m_widths; }

    // Every row of the model that has no children (group rows have), in order.
    static QList<QPersistentModelIndex> dataRows(const QAbstractItemModel &model);
    static QString title(const QString &caption, const QString &tabCaption);

private:
    QVariant value(const QString &field, int row) const;
    void addTitle();
    void addPageFooter();
    void addColumns();
    void addFooter();
    int printedWidth(int screenWidth) const;

    GridPrintRequest m_request;
    report::Report m_report;
    std::unique_ptr<report::UserDataSet> m_data; // LocalQueryUDS
    int m_total = 0;
    int m_available = 0;
    QList<int> m_widths;
};

// "Drukuj listę": nothing without rows; otherwise the printout is prepared
// and shown in the preview. A failure to build or prepare it raises AppError
// "Wystąpił błąd podczas generowania wydruku."; failures inside the preview go
// to `showError`.
void PrintGrid(const GridPrintRequest &request, const std::function<void(const std::exception &)> &showError);

} // namespace arvena
