#pragma once
#include <QColor>
#include <QIcon>
#include <QStyleOptionViewItem>

#include <functional>

namespace arvena::fw {

class RegisterModel;
class RegisterView;

// A data cell of a register as the register's own drawer styles it: the
// field the cell shows, the values of its row and the option the grid
// paints from.
class RegisterCell {
public:
    RegisterCell(const RegisterModel &model, int ordinal, QStyleOptionViewItem &cellOption, const QModelIndex &index);

    QStyleOptionViewItem &option;

    const QString &field() const { return m_field; }
    QVariant value(const char *field) const;
    // The row's `field` holds "yes".
    bool yes(const char *field) const;
    bool selected() const { return option.state & QStyle::State_Selected; }

    // Every cell of the row on `plain`, on `chosen` while selected, with
    // black text on the selection.
    void fillRow(const QColor &plain, const QColor &chosen);
    void setTextColour(const QColor &colour) { option.palette.setColor(QPalette::Text, colour); }
    // The icon before the text; the room for it is kept even when the theme
    // has no such icon, so that the column's texts stay aligned.
    void setIcon(const QIcon &icon);
    // The icon alone, in the middle of the cell.
    void setIconOnly(const QIcon &icon);

private:
    const RegisterModel &m_model;
    int m_ordinal;
    QString m_field;
};

// Makes `view`'s cell drawer style its data cells with `style`; the
// row-number field "lp" shows the row's position from 1, centred.
void SetCellStyle(RegisterView &view, std::function<void(RegisterCell &cell)> style);

} // namespace arvena::fw
