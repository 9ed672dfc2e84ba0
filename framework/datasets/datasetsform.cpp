/*
 * Lists the data set definitions, with filters for the places where each is shown, and holds the
 * routine that removes a data set's table. The constructor only sets up the query, columns and
 * cell styles. DropDataset is static and works on the connection it is given, so the edit form can
 * call it during its own delete without a listing at hand.
 */
#include "framework/datasets/datasetsform.h"

#include "framework/core/userfieldddl.h"
#include "platform/db/connection.h"
#include "platform/system/exception.h"
#include "shell/core/translation/translation.h"

#include <QMenu>
#include <QSqlQuery>
#include <QStyledItemDelegate>

namespace arvena::fw {

namespace {
// The name column in bold, the system name in blue.
class CellStyle : public QStyledItemDelegate {
public:
    // An invalid colour means the palette is left alone; the name column relies on this.
    CellStyle(bool bold, QColor colour, QObject *parent)
        : QStyledItemDelegate(parent), m_bold(bold), m_colour(std::move(colour))
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the model, font included, so it has to run before
        // the changes below or it could overwrite them.
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(m_bold);
        if (m_colour.isValid())
            option->palette.setColor(QPalette::Text, m_colour);
    }

private:
    bool m_bold;
    QColor m_colour;
};
} // namespace

TDatasetsForm::TDatasetsForm(FrameworkContext &ctx, QWidget *owner) : TKonfiguracjaPozycjeForm(ctx, owner)
{
    setObjectName(QStringLiteral("DatasetsForm"));
    LocalQuery.setLine(QueryTemplate::SelectLine,
                       QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                      "record_user, K.id, K.name, K.system_name, K.show_in_main_menu, K.ordering"));
    declareFields({{"id", "Numer ID", FieldTag::Identifier, FieldKind::Integer},
                   {"name", "Nazwa zbioru", FieldTag::Searched, FieldKind::Text, 100, {}, true},
                   {"system_name", "Identyfikator systemowy zbioru", FieldTag::Searched, FieldKind::Text, 50},
                   {"show_in_main_menu", "Widoczny w menu głównym", FieldTag::Tick, FieldKind::Text, 3},
                   {"ordering", "Kolejność", FieldTag::Internal, FieldKind::Integer},
                   {"record_user", "Dodane przez", FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"name", 0, true, 260},
                    {"system_name", 0, true, 220},
                    {"show_in_main_menu", 10, true, 185},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 180}});
    // Columns are looked up as "DBView" plus the field name, which works only after declareColumns
    // has run. The view does not take ownership of a delegate, so the form is made its parent.
    DBView->setItemDelegateForColumn(DBView->columnOf(QStringLiteral("DBViewname")),
                                     new CellStyle(true, QColor(), this));
    DBView->setItemDelegateForColumn(DBView->columnOf(QStringLiteral("DBViewsystem_name")),
                                     new CellStyle(false, QColor(0, 102, 204), this));
    struct Filter {
        const char *caption;
        const char *condition;
    };
    const Filter filters[] = {
        {"Wszystkie", ""},
        {"Widoczne w menu głównym", "K.show_in_main_menu = 'yes'"},
        {"Widoczne w oknie użytkownika", "K.show_in_user_window = 'yes'"},
        {"Widoczne w oknie kontrahenta", "K.show_in_customer_window = 'yes'"},
        {"Dostępne dla okna edycji dokumentu", "K.show_in_document_window = 'yes'"},
        {"Dostępne dla okna postępowania", "K.show_in_proceeding_window = 'yes'"},
    };
    // An empty condition marks the entry that lists everything; it gets 0 and true where the
    // others get 1 and false.
    for (const Filter &f : filters) {
        QAction *item =
            addFilterItem(FiltrPopup, TranslateText(QString::fromUtf8(f.caption)), QString::fromLatin1(f.condition),
                          f.condition[0] == 0 ? 0 : 1, 0, f.condition[0] == 0);
        item->setToolTip(QString::fromLatin1(f.condition));
    }
    resize(860, 520);
    translateForm(QStringLiteral("Datasets"));
}

// Works in a fixed order: the system name is read first because each later step is built from it,
// then the table, the field definitions and the saved layouts go. The first failure throws and
// leaves the rest undone, so the caller's transaction has to be rolled back.
QString TDatasetsForm::DropDataset(const QSqlDatabase &db, int datasetId)
{
    // There is no test of sys_deleted, so the definition is found whether or not it is already
    // marked as deleted.
    QSqlQuery q = db::execute(db, QStringLiteral("select trim(system_name) from datasets where id = ?"), {datasetId},
                              db::Access::Read);
    if (!q.next())
        throw Exception(QStringLiteral("No data set %1").arg(datasetId));
    const QString systemName = q.value(0).toString();
    // "Umowy_2" gives "datasets_ext_umowy_2". The lower case is needed by the delete below, which
    // compares it with lower(table_name).
    const QString table = QStringLiteral("datasets_ext_") + systemName.toLower();
    // Takes the bare system name in its stored case, without the prefix.
    db::execute(db, QStringLiteral("select dbo.drop_dataset_table(?)"), {systemName});
    db::execute(db, QStringLiteral("delete from app_fields where lower(table_name) = ?"), {table});
    UserFieldDdl(db).DeleteLayouts(table);
    return table;
}

} // namespace arvena::fw
