#pragma once
// Template markers: "{name}" written into a text document and replaced with
// the data of a record when the file is filled.
#include "platform/office/officeerror.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace arvena::office {

// The cells of a workbook range, row by row; empty when the range cannot be
// read or holds nothing.
using MarkerTable = QList<QStringList>;
using MarkerTableSource = std::function<MarkerTable(const QString &workbook, const QString &range)>;

// What a filling replaces: table markers first, then each named marker with
// its value, in the order given.
struct MarkerValues {
    std::vector<std::pair<QString, QString>> values;
    MarkerTableSource tables;
};

// "{name}".
QString markerText(const QString &name);
// A blank value is written as a line to fill in by hand.
QString markerValue(const QString &value);

// One "{insert.table:<workbook>@<range>}" found in a text.
struct TableMarker {
    qsizetype begin = 0;
    qsizetype length = 0;
    QString workbook;
    QString range;
};
// Every table marker of `text` (written in lower case only), first to last.
std::vector<TableMarker> findTableMarkers(const QString &text);

// The values of a filling by their markers in lower case: one look-up per
// "{...}" of a text instead of one search of the text per value. Of two
// values of one name the first counts, as with replacement in order.
class MarkerLookup {
public:
    explicit MarkerLookup(const MarkerValues &values);
    // The value to write for a "{...}" text, or null when it is no marker
    // of the filling.
    const QString *find(const QString &marker) const;

private:
    QHash<QString, QString> m_values;
};

// Where "{...}" texts (no braces inside) stand in `text`: begin and length,
// first to last.
std::vector<std::pair<qsizetype, qsizetype>> braceSpans(const QString &text);

// Every "{name}" of `text`, in any case, replaced with the value.
QString replaceMarker(const QString &text, const QString &name, const QString &value);

// Fills the main text of a .docx package (word/document.xml; headers,
// footers and text boxes are left alone), finding markers split across
// runs; each table marker becomes a centred table after its paragraph.
// Every other part is copied as it was stored.
QByteArray fillMarkers(const QByteArray &package, const MarkerValues &fill, const OfficeLimits &limits = {});

// The main part of a .docx package ("word/document.xml"), from its
// relationships.
class ZipReader;
QString mainDocumentPart(const ZipReader &zip, const OfficeLimits &limits);

// Plain text: a table becomes lines of tab-separated cells.
QString fillPlainText(const QString &text, const MarkerValues &fill);

} // namespace arvena::office
