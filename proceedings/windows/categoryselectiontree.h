#pragma once
// The tree widget lives with the document categories it shows.
#include "documents/windows/categoryselectiontree.h"
#include "proceedings/core/categoryselection.h"

namespace arvena::proceedings {
using documents::CategorySelectionTree;
} // namespace arvena::proceedings
