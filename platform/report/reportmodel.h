#pragma once
#include "platform/system/exception.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace arvena::report {

// Errors of templates, expressions and data sets; the message is shown as is.
class ReportError : public Exception {
public:
    using Exception::Exception;
};

// Report geometry is in report units of 1/96 inch; page sizes and margins in millimetres.
constexpr qreal UnitsPerInch = 96.0;
qreal mmToUnits(qreal mm);

// The font a report names, as one the project installs (Debian
// fonts-liberation2) with the same metrics: Arial as Liberation Sans, Times
// New Roman as Liberation Serif, Courier New as Liberation Mono, so that a
// printout is laid out alike on every machine. Other families stay.
QFont reportFont(const QString &family, qreal pointSize, bool bold = false);

// A text object of a band: its rectangle is relative to the band.
struct MemoObject {
    QString name;
    QRectF rect;
    QString text;            // may hold expressions in [ ]
    bool expressions = true; // false: the text is printed as it is, brackets included
    QFont font = reportFont(QStringLiteral("Arial"), 10);
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor background; // invalid: transparent
    bool frame = false;
    bool wordWrap = true;
    bool stretch = false; // grows with its text inside a stretching band
};

enum class BandType {
    ReportTitle,
    PageHeader,
    Header, // belongs to the master data band after it
    MasterData,
    Footer, // belongs to the master data band before it
    ReportSummary,
    PageFooter
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    qreal height = 0;
    bool stretch = false;
    QString dataSet;               // master data: the rows it prints; empty prints once
    bool reprintOnNewPage = false; // header: printed again at the top of every following page
    bool printOnFirstPage = true;  // page header and footer
    bool printOnLastPage = true;
    QList<MemoObject> memos;

    MemoObject &addMemo(const QRectF &rect, const QString &text);
};

// A source of rows for master data bands and for expressions.
class ReportDataSet {
public:
    explicit ReportDataSet(QString name) : m_name(std::move(name)) {}
    virtual ~ReportDataSet() = default;
    ReportDataSet(const ReportDataSet &) = delete;
    ReportDataSet &operator=(const ReportDataSet &) = delete;

    const QString &name() const { return m_name; }
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // The value of a field of the current row; an unknown field raises
    // "Field '<name>' not found".
    virtual QVariant Value(const QString &field) = 0;

    static ReportError fieldNotFound(const QString &field);

private:
    QString m_name;
};

using UserFunction = std::function<QVariant(const QVariantList &params)>;

// A report: page settings, bands in print order, the data sets and functions
// its expressions may use, and the properties its PDF carries.
class Report {
public:
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(10, 10, 10, 10); // mm
    QString title;
    QList<Band> bands;
    // Turns field values into text; by default dates as yyyy-MM-dd.
    std::function<QString(const QVariant &)> valueText;
    QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QString timeFormat = QStringLiteral("HH:mm:ss");

    Band &addBand(BandType type, qreal height);
    Band *findBand(BandType type);

    // Data sets are not owned; the caller keeps them alive while preparing.
    void addDataSet(ReportDataSet *dataSet);
    ReportDataSet *dataSet(const QString &name) const;
    void clearDataSets() { m_dataSets.clear(); }
    // Functions are called by name without regard to letter case.
    void registerFunction(const QString &name, UserFunction function);
    const UserFunction *function(const QString &name) const;

    // Page size in report units, oriented.
    QSizeF pageSizeUnits() const;
    // The printable width: page width less the left and right margins.
    qreal printableWidth() const;

    // Empties the report (bands, data sets and title); functions stay registered.
    void clear();

private:
    std::map<QString, ReportDataSet *> m_dataSets;
    std::map<QString, UserFunction> m_functions;
};

} // namespace arvena::report
