/*
 * Lists the files of one contractor with their kind, signal date and expiry date, and draws
 * overdue rows in red. The constructor gives TPlikiForm a FileListKind naming the table, the owner
 * column and the record window, then declares its own query additions, fields and columns.
 * Storing, dropping and deleting stay with the base class. At drawing time a callback reads both
 * dates from the data set and asks isDue.
 */
#include "documents/windows/plikikontrahentaform.h"

#include "documents/windows/plikikontrahentanowyform.h"
#include "framework/core/registermodel.h"
#include "framework/widgets/registerview.h"

#include <QStyleOptionViewItem>

namespace arvena::documents {

namespace {
// The values are positional and must follow the member order of FileListKind. The `false` is
// loadsMany, so the base constructor adds no menu items for new or multiple files. The factory
// makes the record window with the list as its owner.
FileListKind contractorFilesKind()
{
    return {QStringLiteral("PlikiKontrahentaForm"),
            QStringLiteral("PlikiKontrahenta"),
            QStringLiteral("kontrahenci_pliki"),
            QStringLiteral("kontrahent_id"),
            QLatin1Char('C'),
            false,
            [](fw::TFormListingForm *owner) -> fw::TFormClassForm * {
                return new TPlikiKontrahentaNowyForm(owner->frameworkContext(), owner);
            }};
}
} // namespace

TPlikiKontrahentaForm::TPlikiKontrahentaForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiForm(ctx, owner, contractorFilesKind())
{
    // The column text begins with a comma because it continues the common select list. The left
    // join keeps files without a kind in the list; an inner join would hide them.
    declareQuery(QStringLiteral(", K.data_waznosci, K.data_sygnalizacji, R.nazwa as rodzaj_dokumentu"),
                 QStringLiteral("left join kontrahenci_rodzaje_dokumentow R on R.id = K.rodzaj_pliku_id"));
    // This is a full field list used in place of declareStandardFields. rodzaj_dokumentu is an
    // alias from the joined table, so its field names the real column, R.nazwa.
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 200, {}, true},
                   {"rodzaj_dokumentu", "Rodzaj dokumentu", fw::FieldTag::Searched, FieldKind::Text, 100, "R.nazwa"},
                   {"nazwa_pliku", "Oryginalna nazwa pliku", fw::FieldTag::Searched, FieldKind::Text, 200},
                   {"opis", "Opis", fw::FieldTag::Searched, FieldKind::Text, 1000},
                   {"data_dodania", "Data dodania", fw::FieldTag::Listed, FieldKind::Date},
                   {"data_waznosci", "Data ważności", fw::FieldTag::Listed, FieldKind::Date},
                   {"data_sygnalizacji", "Data sygnalizacji", fw::FieldTag::Listed, FieldKind::Date},
                   {"sys_date", "Data modyfikacji", fw::FieldTag::Listed, FieldKind::DateTime},
                   {"record_user", "Dodane przez", fw::FieldTag::Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 240},
                    {"rodzaj_dokumentu", 0, true, 160},
                    {"data_dodania", 0, true, 110},
                    {"data_waznosci", 0, true, 110},
                    {"nazwa_pliku", 0, false, 200},
                    {"sys_date", 0, false, 140},
                    {"data_sygnalizacji", 0, false, 110},
                    {"opis", 0, false, 200},
                    {"record_user", 0, false, 160}});
    setDefaultOrder({QStringLiteral("data_dodania"), QStringLiteral("id")});
    TC->setTabText(0, QStringLiteral("Pliki"));
    // The dates are looked up by row and not by the cell being drawn, so all cells of a due row
    // turn red, even with the date columns hidden. An index without a record gives a negative
    // ordinal and keeps its normal colour.
    DBView->setCustomDrawCell([this](QStyleOptionViewItem &option, const QModelIndex &index) {
        const int ordinal = LocalDS->ordinalOf(index);
        if (ordinal >= 0
            && isDue(LocalDS->value(ordinal, QStringLiteral("data_sygnalizacji")),
                     LocalDS->value(ordinal, QStringLiteral("data_waznosci")), QDate::currentDate()))
            option.palette.setColor(QPalette::Text, Qt::red);
    });
}

// A null or empty date converts to an invalid QDate and is ignored, so a row with neither date is
// not due. The comparisons differ on purpose at the boundary: on 10 May a signal date of 10 May is
// due, while an expiry date of 10 May is still good and becomes due on 11 May.
bool TPlikiKontrahentaForm::isDue(const QVariant &signalDate, const QVariant &expiryDate, const QDate &today)
{
    const QDate signal = signalDate.toDate();
    const QDate expiry = expiryDate.toDate();
    return (expiry.isValid() && expiry < today) || (signal.isValid() && signal <= today);
}

} // namespace arvena::documents
