#pragma once
#include "framework/core/registermodel.h"
#include "framework/windows/formlistingform.h"

#include <QApplication>
#include <QStyledItemDelegate>

// What a register shows, read back from its grid: the declared fields and
// columns as one line each, and how the grid's drawer styles one cell. The
// registers' tests compare these with what the user is meant to see.
namespace arvena::test::registers {

// "<name> <label> tag <tag> kind <kind> size <size>", " required" when it is.
inline QStringList declaredFields(const fw::TFormListingForm &form)
{
    static const char *const kinds[] = {"text", "integer", "float", "currency", "date", "time", "datetime", "other"};
    QStringList lines;
    for (const fw::FieldDesc &f : form.queryFields())
        lines << QStringLiteral("%1 \"%2\" tag %3 %4 size %5%6")
                     .arg(f.name, f.label)
                     .arg(f.tag)
                     .arg(QLatin1String(kinds[int(f.kind)]))
                     .arg(f.size)
                     .arg(f.required ? QStringLiteral(" required") : QString());
    return lines;
}

// "<name> <field> <caption> tag <tag> width <width>", " hidden" when declared so.
inline QStringList declaredColumns(const fw::TFormListingForm &form)
{
    QStringList lines;
    for (const fw::ColumnDesc &c : form.DBView->columns())
        lines << QStringLiteral("%1 %2 \"%3\" tag %4 width %5%6")
                     .arg(c.name, c.field, c.caption)
                     .arg(c.tag)
                     .arg(c.width)
                     .arg(c.visible ? QString() : QStringLiteral(" hidden"));
    return lines;
}

// The cell of `field` on row `id` as the grid draws it: its text, then what
// the register's drawer changed from the plain look: the text colour (on the
// selection when `selected`), the selection and background colours, bold,
// struck out, centred, the icon. "(not listed)" when the row is not.
inline QString cellLook(const fw::TFormListingForm &form, int id, const QString &field, bool selected = false)
{
    struct Options : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } options;
    const QModelIndex row = form.LocalDS->indexOfId(id);
    if (!row.isValid())
        return QStringLiteral("(not listed)");
    const QModelIndex index = row.siblingAtColumn(form.LocalDS->fieldColumn(field));
    QStyleOptionViewItem option;
    option.initFrom(form.DBView);
    options.initStyleOption(&option, index);
    if (selected)
        option.state |= QStyle::State_Selected;
    if (form.DBView->customDrawCell())
        form.DBView->customDrawCell()(option, index);

    const QPalette plain = QApplication::palette(form.DBView);
    QStringList look{QLatin1Char('"') + option.text + QLatin1Char('"')};
    const auto colour = [&](QPalette::ColorRole role, const char *what) {
        if (option.palette.color(role) != plain.color(role))
            look << QLatin1String(what) + option.palette.color(role).name();
    };
    colour(selected ? QPalette::HighlightedText : QPalette::Text, "text ");
    if (selected)
        colour(QPalette::Highlight, "selection ");
    if (option.backgroundBrush.style() != Qt::NoBrush)
        look << QStringLiteral("on ") + option.backgroundBrush.color().name();
    if (option.font.bold())
        look << QStringLiteral("bold");
    if (option.font.strikeOut())
        look << QStringLiteral("struck");
    if (option.displayAlignment & Qt::AlignHCenter)
        look << QStringLiteral("centred");
    else if (option.displayAlignment & Qt::AlignRight)
        look << QStringLiteral("right");
    if ((option.features & QStyleOptionViewItem::HasDecoration) && !option.icon.isNull())
        look << QStringLiteral("icon ") + option.icon.name()
                    + (option.decorationAlignment & Qt::AlignHCenter ? QStringLiteral(" centred") : QString());
    return look.join(QLatin1Char(' '));
}

// The looks of the cells that `expected` names (each line starts with its
// field), in the same form, to compare with it.
inline QStringList cellLooks(const fw::TFormListingForm &form, int id, const QStringList &expected, bool selected)
{
    QStringList looks;
    for (const QString &line : expected) {
        const QString field = line.section(QLatin1Char(' '), 0, 0);
        looks << field + QLatin1Char(' ') + cellLook(form, id, field, selected);
    }
    return looks;
}

} // namespace arvena::test::registers
