/*
 * Lists workbook records in a register, filters them by their active flag and styles the cells by
 * it. The constructor does the whole setup: the select line, the fields it feeds, the columns that
 * show those fields, the filters and the draw callback. After that the grid calls drawCell, which
 * looks the row up in LocalDS, so the styling follows the loaded data and no state is kept in the
 * form itself.
 */
#include "documents/windows/datasheetsform.h"

#include "framework/core/registermodel.h"
#include "framework/widgets/registerview.h"

#include <QColor>
#include <QMenu>

namespace arvena::documents {

TDatasheetsForm::TDatasheetsForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("DatasheetsForm"));
    setWindowTitle(QStringLiteral("Arkusze kalkulacyjne"));
    // The column names returned here must match the names in declareFields below. A record whose
    // sys_user is not above zero gets an empty record_user instead of a name.
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.name, K.internal_name, K.file_name, K.active, "
                                         "K.preload_sheet, K.read_from_specified_cells_only, "
                                         "K.write_to_specified_cells_only"));
    using fw::FieldTag::Searched;
    using fw::FieldTag::Tick;
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"name", "Nazwa skoroszytu", Searched, FieldKind::Text, 100, "K.name", true},
                   {"internal_name", "Nazwa systemowa", Searched, FieldKind::Text, 100, "K.internal_name"},
                   {"file_name", "Nazwa pliku", Searched, FieldKind::Text, 100, "K.file_name"},
                   {"active", "Skoroszyt aktywny", Tick, FieldKind::Text, 3, "K.active"},
                   {"preload_sheet", "Załaduj skoroszyt", Tick, FieldKind::Text, 3, "K.preload_sheet"},
                   {"read_from_specified_cells_only", "Odczyt z wybranych komórek", Tick, FieldKind::Text, 3,
                    "K.read_from_specified_cells_only"},
                   {"write_to_specified_cells_only", "Zapis do wybranych komórek", Tick, FieldKind::Text, 3,
                    "K.write_to_specified_cells_only"},
                   {"record_user", "Dodane przez", fw::FieldTag::Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    // Columns refer to fields by name, so a renamed field has to be changed in the select line,
    // the field list and here.
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"name", 0, true, 230},
                    {"internal_name", 0, true, 180},
                    {"file_name", 0, true, 150},
                    {"active", 10, true, 130},
                    {"preload_sheet", 10, true, 130},
                    {"read_from_specified_cells_only", 10, false, 110},
                    {"write_to_specified_cells_only", 10, false, 110},
                    {"record_user", 0, false, 150}});
    setDefaultOrder({QStringLiteral("name")});
    addFilterItem(FiltrPopup, QStringLiteral("Wszystkie"), QString(), 1, 0, true);
    addFilterItem(FiltrPopup, QStringLiteral("Aktywne"), QStringLiteral("K.active = 'yes'"), 1);
    addFilterItem(FiltrPopup, QStringLiteral("Nieaktywne"), QStringLiteral("K.active = 'no'"), 1);
    prepareFilterButtons();
    // The callback captures the form itself, so it must not be called after the form is gone.
    DBView->setCustomDrawCell(
        [this](QStyleOptionViewItem &option, const QModelIndex &index) { drawCell(option, index); });
    translateForm(QStringLiteral("Datasheets"));
}

// An inactive row is silver in each column and never bold. In an active row the name is bold
// black, internal_name is orange and the rest is plain black.
void TDatasheetsForm::drawCell(QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An index that stands for no record keeps the style it came with.
    const int ordinal = LocalDS->ordinalOf(index);
    if (ordinal < 0)
        return;
    const QList<fw::FieldDesc> &fields = LocalDS->fields();
    // The column number is used as a position in the field list. A column past its end gets no
    // field name and so only the row's general colour.
    const QString field = index.column() < fields.size() ? fields.at(index.column()).name : QString();
    const bool active = LocalDS->value(ordinal, QStringLiteral("active")).toString() == QLatin1String("yes");
    QColor colour = Qt::black;
    // The inactive case is tested first, so internal_name loses its orange there.
    if (!active)
        colour = QColor(0xC0, 0xC0, 0xC0);
    else if (field == QLatin1String("internal_name"))
        colour = QColor(0xCC, 0x66, 0x00);
    option.palette.setColor(QPalette::Text, colour);
    option.font.setBold(active && field == QLatin1String("name"));
}

} // namespace arvena::documents
