#pragma once
#include "framework/core/frameworkcontext.h"

class QWidget;

namespace arvena::fw {

// The picker of an X field: the right of its register asked (a refused
// right shows its message), the context's register for the field's data set
// opened modally for picking with the search shown; the first id picked, 0
// when cancelled or when the program has no such register.
int PickAddFieldValue(FrameworkContext &ctx, const UserFieldDef &field, QWidget *owner);

// What a data-set picker shows (";a;b;") and takes, with the data set's links
// named as its register's columns ("@document" document_name, "@customer"
// customer_name, "@user" user_name).
QString PickerVisibleColumns(const UserFieldDef &field);
QString PickerValueColumn(const UserFieldDef &field);

} // namespace arvena::fw
