#pragma once
// The category selection tree belongs to the document categories; the
// proceedings' registers use it under their own names.
#include "documents/core/categoryselection.h"

namespace arvena::proceedings {
using documents::AllCategoriesNode;
using documents::BuildCategorySelectionTree;
using documents::CategoryNode;
using documents::CategoryRow;
using documents::CategoryTreeCondition;
using documents::ReadAllowedCategories;
using documents::ReadCategoryRows;
} // namespace arvena::proceedings
