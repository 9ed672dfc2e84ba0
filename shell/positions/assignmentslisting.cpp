/*
 * Sets up the list of users' assignments to positions: the query, the field and column
 * declarations, the default order and the cell colouring. The constructor passes everything to the
 * base listing, and the delegate then works from the column names while cells are painted. The
 * names must therefore agree between the select aliases, the declarations and the delegate, where
 * they carry the prefix DBView.
 */
#include "shell/positions/assignmentslisting.h"

#include <QStyledItemDelegate>

namespace arvena {

namespace {

// DBViewCustomDrawCell: the deputy in red; an inactive assigned user in red
// and struck out.
class AssignmentCellDelegate : public QStyledItemDelegate {
public:
    // The view is both the delegate's parent and its source of column positions, so the pointer
    // stays valid as long as the delegate lives.
    explicit AssignmentCellDelegate(fw::RegisterView *view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base fills the option from the model first; run later, it could overwrite the
        // colours and font set below.
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, Qt::black);
        // Both roles are set so that the text stays red on a selected row, which is drawn with
        // HighlightedText.
        const auto red = [option] {
            option->palette.setColor(QPalette::Text, Qt::red);
            option->palette.setColor(QPalette::HighlightedText, Qt::red);
        };
        // Columns are looked up by name at each call, not by fixed number, because the user's
        // column may be left out.
        if (index.column() == m_view->columnOf(QStringLiteral("DBViewzastepca"))) {
            red();
        } else if (index.column() == m_view->columnOf(QStringLiteral("DBViewuzytkownik"))) {
            // The flag comes from another column of the same row. For a row with aktywny = "no"
            // the name turns red and struck out; "yes" or an empty value leaves it black.
            const int active = m_view->columnOf(QStringLiteral("DBViewaktywny"));
            if (active >= 0 && index.siblingAtColumn(active).data().toString() == QLatin1String("no")) {
                red();
                option->font.setStrikeOut(true);
            }
        }
    }

private:
    fw::RegisterView *m_view;
};

} // namespace

AssignmentsListing::AssignmentsListing(fw::FrameworkContext &ctx, QWidget *owner, bool withUser)
    : fw::TFormListingForm(ctx, owner)
{
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, dbo.GetRolePath(K.stanowisko_id) as nazwa,"));
    LocalQuery.setLine(1, QStringLiteral("U.imie_nazwisko as uzytkownik, Z.imie_nazwisko as zastepca, "
                                         "dbo.GetRolePath(K.stanowisko_przelozonego_id) as stanowisko_przelozonego, "
                                         "K.uwagi, U.aktywny"));
    // Left joins keep an assignment in the list when its author, user or deputy has no matching
    // row; the names are then null.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine,
                       QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user left join uzytkownicy U on "
                                      "U.id = K.uzytkownik_id"));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1,
                       QStringLiteral("left join uzytkownicy Z on Z.id = K.zastepca_id"));
    // The last member gives the SQL behind an alias, as a where clause cannot name a select alias:
    // nazwa stands for dbo.GetRolePath(K.stanowisko_id). Keep it in step with the select lines
    // above. Without the user column, uzytkownik is tagged Internal instead of Searched.
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa stanowiska", fw::FieldTag::Searched, FieldKind::Text, 0, "dbo.GetRolePath(K.stanowisko_id)"},
                   {"uzytkownik", "Przypisany użytkownik", withUser ? fw::FieldTag::Searched : fw::FieldTag::Internal, FieldKind::Text, 100, "U.imie_nazwisko"},
                   {"zastepca", "Zastępstwo", fw::FieldTag::Searched, FieldKind::Text, 100, "Z.imie_nazwisko"},
                   {"stanowisko_przelozonego", "Stanowisko przełożonego", fw::FieldTag::Searched, FieldKind::Text, 0,
                    "dbo.GetRolePath(K.stanowisko_przelozonego_id)"},
                   {"uwagi", "Uwagi", fw::FieldTag::Searched, FieldKind::Text, 0, "K.uwagi"},
                   {"aktywny", "Aktywny", fw::FieldTag::Internal, FieldKind::Text, 3, "U.aktywny"},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    QList<fw::ColumnDesc> columns{{"nazwa", 0, true, 260}, {"stanowisko_przelozonego", 0, true, 220}};
    if (withUser)
        columns << fw::ColumnDesc{"uzytkownik", 0, true, 180};
    // The column aktywny is declared last and switched off, yet it must stay: the delegate reads
    // it to mark inactive users.
    columns << fw::ColumnDesc{"zastepca", 0, true, 180} << fw::ColumnDesc{"uwagi", 0, true, 220}
            << fw::ColumnDesc{"aktywny", 0, false};
    declareColumns(columns);
    setDefaultOrder({QStringLiteral("nazwa")});
    // A view does not take ownership of its item delegate, so the parent passed here is what frees
    // it.
    DBView->setItemDelegate(new AssignmentCellDelegate(DBView));
}

} // namespace arvena
