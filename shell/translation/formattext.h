#pragma once
#include <QString>
#include <QVariantList>

namespace arvena {

// Formats like the platform's Format: "%[index:][-][width][.precision]type"
// with the types d, u, x (integers), f, e, g, n (floating point, decimal
// comma) and s (text), and "%%". A directive that does not fit its argument
// raises arvena::Exception "Format '...' invalid or incompatible with
// argument"; a missing argument "No argument for format '...'".
QString FormatText(const QString &format, const QVariantList &args);

} // namespace arvena
