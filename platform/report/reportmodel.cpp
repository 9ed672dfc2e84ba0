/*
 * Holds the report's building blocks: bands with their memos, data sets and functions found by
 * name regardless of case, and the page geometry. Millimetres are converted to report units here,
 * so layout code can work in one unit.
 */
#include "platform/report/reportmodel.h"

#include <QHash>

namespace arvena::report {

qreal mmToUnits(qreal mm)
{
    // An inch is 25.4 mm, so A4's 210 mm come to about 8.27 * UnitsPerInch.
    return mm / 25.4 * UnitsPerInch;
}

QFont reportFont(const QString &family, qreal pointSize, bool bold)
{
    // Liberation fonts have the same character widths as the fonts they replace, so line breaks
    // stay the same. Other families pass through trimmed, with their case kept.
    static const QHash<QString, QString> twins{
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("times"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
    };
    QFont font(twins.value(family.trimmed().toLower(), family.trimmed()));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

MemoObject &Band::addMemo(const QRectF &rect, const QString &text)
{
    MemoObject memo;
    memo.rect = rect;
    memo.text = text;
    memos.append(memo);
    // Refers into the list, so finish with it before adding another memo, which may move the
    // elements. addBand has the same limit.
    return memos.last();
}

ReportError ReportDataSet::fieldNotFound(const QString &field)
{
    return ReportError(QStringLiteral("Field '%1' not found").arg(field));
}

Band &Report::addBand(BandType type, qreal height)
{
    Band band;
    band.type = type;
    band.height = height;
    bands.append(band);
    return bands.last();
}

Band *Report::findBand(BandType type)
{
    for (Band &band : bands) {
        if (band.type == type)
            return &band;
    }
    return nullptr;
}

void Report::addDataSet(ReportDataSet *dataSet)
{
    // Stores the pointer without copying. The key is the name at this moment, and a second data
    // set with the same name replaces the first.
    m_dataSets[dataSet->name().toLower()] = dataSet;
}

ReportDataSet *Report::dataSet(const QString &name) const
{
    const auto it = m_dataSets.find(name.toLower());
    return it == m_dataSets.end() ? nullptr : it->second;
}

void Report::registerFunction(const QString &name, UserFunction function)
{
    m_functions[name.toUpper()] = std::move(function);
}

const UserFunction *Report::function(const QString &name) const
{
    const auto it = m_functions.find(name.toUpper());
    return it == m_functions.end() ? nullptr : &it->second;
}

QSizeF Report::pageSizeUnits() const
{
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    const QSizeF portrait(mmToUnits(mm.width()), mmToUnits(mm.height()));
    // The page size is kept upright and turned here: landscape A4 becomes 297 by 210 mm.
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

qreal Report::printableWidth() const
{
    // Portrait A4 with 10 mm margins leaves 190 mm.
    return pageSizeUnits().width() - mmToUnits(margins.left() + margins.right());
}

void Report::clear()
{
    bands.clear();
    // Forgets the pointers without deleting the data sets. Registered functions are kept.
    m_dataSets.clear();
    title.clear();
    pageSize = QPageSize(QPageSize::A4);
    orientation = QPageLayout::Portrait;
    margins = QMarginsF(10, 10, 10, 10);
}

} // namespace arvena::report
