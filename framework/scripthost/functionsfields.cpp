// Field functions of scripts: the rows of the window's additional-fields
// grid, found by internal name.
#include "framework/scripthost/functions.h"

#include "framework/core/frameworkcontext.h"
#include "framework/core/workbookservice.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/editorbinding.h"
#include "platform/db/connection.h"

#include <QComboBox>

namespace arvena::scripthost {

namespace {

using script::Value;

// A field resolved for one call. The accessors use the grid without checking it, so callers test
// the Field itself first.
struct Field {
    fw::AddFieldsGrid *grid = nullptr;
    QString column;
    explicit operator bool() const { return grid && !column.isEmpty(); }
    QTreeWidgetItem *item() const { return grid->fieldItem(column); }
    fw::EditorBinding *binding() const { return grid->fieldBinding(column); }
    // The editor when it is a drop-down list.
    QComboBox *list() const
    {
        // Null both for a field without an editor and for one whose editor is not a combo box; the
        // list functions then do nothing.
        fw::EditorBinding *b = binding();
        return b ? qobject_cast<QComboBox *>(b->widget()) : nullptr;
    }
    // An unknown column gives a default definition, not an error.
    fw::UserFieldDef def() const
    {
        for (const fw::UserFieldDef &d : grid->fieldDefs())
            if (d.fieldName == column)
                return d;
        return {};
    }
};

// Without a window or a grid, or with a name that resolves to no column, the result tests false.
// Setters then do nothing and getters return an empty Value.
Field field(const HostCall &c)
{
    ScriptWindow *w = c.host.window;
    return {w ? w->scriptGrid() : nullptr, fieldColumn(w, c.text(0))};
}

Value setFieldVisible(HostCall &c)
{
    if (const Field f = field(c))
        f.item()->setHidden(!c.boolean(1));
    return {};
}

// An empty Value, as opposed to false, tells that the field was not found.
Value getFieldVisible(HostCall &c)
{
    const Field f = field(c);
    return f ? Value(!f.item()->isHidden()) : Value();
}

Value setFieldEditable(HostCall &c)
{
    // The script speaks of editable and the grid of read-only, so the flag is inverted here and
    // again in the getter.
    if (const Field f = field(c))
        f.grid->setFieldReadOnly(f.column, !c.boolean(1));
    return {};
}

Value getFieldEditable(HostCall &c)
{
    const Field f = field(c);
    // A field for which the grid reports no read-only state counts as editable.
    return f ? Value(!f.grid->fieldReadOnly(f.column).value_or(false)) : Value();
}

Value setFieldRequired(HostCall &c)
{
    if (const Field f = field(c))
        f.grid->setFieldRequired(f.column, c.boolean(1));
    return {};
}

Value getFieldRequired(HostCall &c)
{
    const Field f = field(c);
    // Read from the grid's extended data by column name; a missing entry means not required.
    return f ? Value(f.grid->extData().ReadBool(QStringLiteral("Required"), f.column, false)) : Value();
}

// Swaps the choices while keeping the field's text where possible. The text is saved first because
// clear() drops it, and a fixed list would select its first new item by itself. An editable list
// gets any old text back. A fixed list keeps it only if it is among the new items: with "B"
// current and new items "A" and "C", findText gives -1 and nothing is selected.
void replaceItems(QComboBox *list, const QStringList &items)
{
    const QString current = list->currentText();
    list->clear();
    list->addItems(items);
    if (list->isEditable())
        list->setEditText(current);
    else
        list->setCurrentIndex(list->findText(current));
}

// Items are split on ";" and not trimmed, so "A; B" yields "A" and " B". An empty string leaves
// the list with one empty item.
Value setListItems(HostCall &c)
{
    if (const Field f = field(c))
        if (QComboBox *list = f.list())
            replaceItems(list, c.text(1).split(QLatin1Char(';')));
    return {};
}

Value setListFixed(HostCall &c)
{
    if (const Field f = field(c))
        if (QComboBox *list = f.list()) {
            // The text is taken before the switch, since changing the editing mode replaces the
            // line edit that holds it. On becoming fixed, typed text that matches no item is lost
            // and the selection is cleared.
            const QString current = list->currentText();
            list->setEditable(!c.boolean(1));
            if (list->isEditable())
                list->setEditText(current);
            else
                list->setCurrentIndex(list->findText(current));
        }
    return {};
}

// Reloads the list from the range in the field's own definition. If the range yields no result,
// the present items stay.
Value refreshListItems(HostCall &c)
{
    if (const Field f = field(c))
        if (QComboBox *list = f.list())
            if (const std::optional<QStringList> items = f.grid->rangeItems(f.def().spreadsheetRangeId))
                replaceItems(list, *items);
    return {};
}

// Here the script names the workbook range itself. Without a workbook service the field is not
// even looked up, and a range that cannot be read leaves the list untouched.
Value loadListItems(HostCall &c)
{
    fw::WorkbookService *service = c.host.fw.workbooks ? c.host.fw.workbooks() : nullptr;
    if (const Field f = service ? field(c) : Field())
        if (QComboBox *list = f.list())
            if (const std::optional<QStringList> items = fw::RangeListItems(*service, c.text(1), c.text(2)))
                replaceItems(list, *items);
    return {};
}

Value checkIsFieldUnique(HostCall &c)
{
    const Field f = field(c);
    // Past this point the window is certain to exist, because a Field without a window has no grid
    // and tests false. The query below relies on that.
    if (!f)
        return {};
    // The kind is recognised from a marker inside the lower-cased column name, so "CLN_T5" counts
    // through "cln_t". Other kinds, fields without an editor and names that are not safe
    // identifiers are reported unique without asking the server.
    static const char *const kTextKinds[] = {"cln_t", "cln_c", "cln_l", "cln_x", "cln_h"};
    const QString column = f.column.toLower();
    const bool textKind = std::any_of(std::begin(kTextKinds), std::end(kTextKinds),
                                      [&column](const char *kind) { return column.contains(QLatin1String(kind)); });
    fw::EditorBinding *b = f.binding();
    if (!textKind || !b || !db::isSafeIdentifier(column))
        return Value(true);
    // The value comes from the editor, so unsaved input is what gets checked; a null value is
    // compared as an empty string.
    const QString value = b->value().isNull() ? QString() : b->value().toString();
    // The table is the documents' whatever window runs the script; the
    // server counts the documents hidden from this user too.
    const int count = queryValue(c.host.db(), QStringLiteral("select dbo.document_field_value_count(?, ?, ?)"),
                                 {column, c.host.window->scriptRecordId(), value})
                          .toInt();
    return Value(count == 0);
}

// A parameter's position in the declaration is the index its handler reads: AVisible is
// c.boolean(1). Reordering parameters means changing the handler too.
const HostFunction kFunctions[] = {
    {"procedure SetFieldVisible(AFieldName: String; AVisible: Boolean)", setFieldVisible},
    {"function GetFieldVisible(AFieldName: String): Boolean", getFieldVisible},
    {"procedure SetFieldEditable(AFieldName: String; AEditable: Boolean)", setFieldEditable},
    {"function GetFieldEditable(AFieldName: String): Boolean", getFieldEditable},
    {"procedure SetFieldRequired(AFieldName: String; ARequired: Boolean)", setFieldRequired},
    {"function GetFieldRequired(AFieldName: String): Boolean", getFieldRequired},
    {"procedure SetListItems(AFieldName: String; AItems: String)", setListItems},
    {"procedure SetListFixed(AFieldName: String; AFixed: Boolean)", setListFixed},
    {"procedure RefreshListItems(AFieldName: String)", refreshListItems},
    {"procedure LoadListItems(AFieldName, AIdentifier, ACellsRangeIdentifier: String)", loadListItems},
    {"function CheckIsFieldUnique(AFieldName: String): Boolean", checkIsFieldUnique},
};

} // namespace

bool registerFieldFunctions(script::Engine &engine, ScriptHostContext &host)
{
    return addHostFunctions(engine, host, kFunctions);
}

} // namespace arvena::scripthost
