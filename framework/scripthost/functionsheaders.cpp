// Header functions of scripts: the category rows of the window's
// additional-fields grid, found by caption.
#include "framework/scripthost/functions.h"

#include "framework/widgets/addfieldsgrid.h"

namespace arvena::scripthost {

namespace {

using script::Value;

// Finds a category row by caption, ignoring case. Only top-level rows are searched, and of several
// with the same caption the first one wins. Null when there is no window, grid or match.
QTreeWidgetItem *header(const HostCall &c)
{
    fw::AddFieldsGrid *grid = c.host.window ? c.host.window->scriptGrid() : nullptr;
    if (!grid)
        return nullptr;
    const QString caption = c.text(0);
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = grid->topLevelItem(i);
        // Field rows carry their column; headers carry nothing.
        if (!item->data(0, Qt::UserRole).isValid() && item->text(0).compare(caption, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// An unknown caption is ignored, so a script can name a header that this window lacks.
Value setHeaderVisible(HostCall &c)
{
    if (QTreeWidgetItem *item = header(c))
        item->setHidden(!c.boolean(1));
    return {};
}

// Gives an empty Value for an unknown header, so that it is not mistaken for a hidden one.
Value getHeaderVisible(HostCall &c)
{
    const QTreeWidgetItem *item = header(c);
    return item ? Value(!item->isHidden()) : Value();
}

// Expansion is separate from visibility: a hidden header can be expanded and stays hidden.
Value setHeaderExpanded(HostCall &c)
{
    if (QTreeWidgetItem *item = header(c))
        item->setExpanded(c.boolean(1));
    return {};
}

Value getHeaderExpanded(HostCall &c)
{
    const QTreeWidgetItem *item = header(c);
    return item ? Value(item->isExpanded()) : Value();
}

// Argument 0 is the caption in each declaration, which header() relies on; the setters take their
// flag from argument 1.
const HostFunction kFunctions[] = {
    {"procedure SetHeaderVisible(AHeaderCaption: String; AVisible: Boolean)", setHeaderVisible},
    {"function GetHeaderVisible(AHeaderCaption: String): Boolean", getHeaderVisible},
    {"procedure SetHeaderExpanded(AHeaderCaption: String; AExpanded: Boolean)", setHeaderExpanded},
    {"function GetHeaderExpanded(AHeaderCaption: String): Boolean", getHeaderExpanded},
};

} // namespace

bool registerHeaderFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
