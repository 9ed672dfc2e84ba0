/*
 * Gives a row black text first, then a fill when wymaga_dzialania is yes, keeping no state.
 */
#include "documents/windows/documentcells.h"

#include "framework/widgets/registercell.h"

namespace arvena::documents {

void StyleDocumentRow(fw::RegisterCell &cell)
{
    cell.setTextColour(Qt::black);
    if (cell.yes("wymaga_dzialania"))
        cell.fillRow(QColor(0xFF, 0xF4, 0xE2), QColor(0xED, 0xE7, 0xD7));
}

} // namespace arvena::documents
