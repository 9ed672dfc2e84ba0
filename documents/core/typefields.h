#pragma once
#include <QString>

namespace arvena::documents {

// The definition query of the additional fields a document type shows, in
// the type's order: its field rows and its header rows ("HEADER_O:" or
// "HEADER_C:" and the title), in the columns of the framework's definitions.
QString documentTypeFieldsQuery(int typeId);

} // namespace arvena::documents
