#pragma once
#include <QString>
#include <QVariantList>

namespace arvena {

// Formats like the platform's Format, with the scripts' implementation:
// "%[index:][-][width][.precision]type" with the types d, u, x (integers),
// f, e, g, n, m (floating point, decimal comma) and s (text), and "%%". A
// directive that does not fit its argument (an integer for a floating-point
// one included) raises arvena::Exception "Format '<the whole format>' invalid
// or incompatible with argument"; a missing argument "No argument for format
// '<the whole format>'".
QString FormatText(const QString &format, const QVariantList &args);

} // namespace arvena
