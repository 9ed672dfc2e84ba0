/*
 * Lets a register style its cells while they are painted. SetCellStyle installs a drawer in the
 * view, which wraps each data cell in a short-lived RegisterCell and passes it to the style
 * function; the setters there write straight into the grid's own paint option.
 */
#include "framework/widgets/registercell.h"

#include "framework/core/registermodel.h"
#include "framework/widgets/registerview.h"

namespace arvena::fw {

RegisterCell::RegisterCell(const RegisterModel &model, int ordinal, QStyleOptionViewItem &cellOption,
                           const QModelIndex &index)
    : option(cellOption), m_model(model), m_ordinal(ordinal), m_field(model.fieldAt(index))
{}

QVariant RegisterCell::value(const char *field) const
{
    return m_model.value(m_ordinal, QString::fromLatin1(field));
}

bool RegisterCell::yes(const char *field) const
{
    return value(field).toString() == QLatin1String("yes");
}

void RegisterCell::fillRow(const QColor &plain, const QColor &chosen)
{
    option.backgroundBrush = selected() ? chosen : plain;
    // The style paints a selected row from the palette's highlight, so the brush alone would not
    // be enough.
    option.palette.setColor(QPalette::Highlight, chosen);
    option.palette.setColor(QPalette::HighlightedText, Qt::black);
}

void RegisterCell::setIcon(const QIcon &icon)
{
    option.icon = icon;
    option.features |= QStyleOptionViewItem::HasDecoration;
}

void RegisterCell::setIconOnly(const QIcon &icon)
{
    option.text.clear();
    setIcon(icon);
    option.decorationAlignment = Qt::AlignCenter;
}

void SetCellStyle(RegisterView &view, std::function<void(RegisterCell &cell)> style)
{
    view.setCustomDrawCell([&view, style = std::move(style)](QStyleOptionViewItem &option, const QModelIndex &index) {
        const RegisterModel *model = view.registerModel();
        const int ordinal = model ? model->ordinalOf(index) : -1;
        // No model or no record behind the index: the cell keeps its default look.
        if (ordinal < 0)
            return;
        RegisterCell cell(*model, ordinal, option, index);
        if (cell.field() == QLatin1String("lp")) {
            option.text = QString::number(ordinal + 1);
            option.displayAlignment = Qt::AlignCenter;
        }
        // Runs last, so a style can still override the row number's text and alignment.
        style(cell);
    });
}

} // namespace arvena::fw
