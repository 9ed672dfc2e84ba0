#pragma once
#include <QColor>

namespace arvena::fw {
class RegisterCell;
}

namespace arvena::documents {

// The number's colour in the registers that list documents.
inline constexpr QRgb kDocumentNumberColour = qRgb(0x00, 0x66, 0xCC);

// What the registers that list documents draw alike: black text, and every
// cell of a document that needs action on that row's colour (a darker one
// while selected).
void StyleDocumentRow(fw::RegisterCell &cell);

} // namespace arvena::documents
