/*
 * Lists logged operations with one tab per module, and shows a single operation read-only together
 * with the field values recorded for it. Both windows take types, names and icons from the shared
 * catalogue, so an entry added there appears in the register and in the entry window alike. The
 * register narrows its query by the chosen tab and styles rows while drawing; the entry window
 * fills its table of values with a separate query by the operation's id.
 */
#include "shell/logs/logsform.h"

#include "platform/db/connection.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/logs/logcatalogue.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/translation/translation.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace arvena::logs {

TLogsForm::TLogsForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TLogListingForm(ctx, owner, QStringLiteral("sys_logs"))
{
    setObjectName(QStringLiteral("LogsForm"));
    setWindowTitle(TranslateText(QStringLiteral("Rejestr operacji")));
    LocalQuery.setLine(0, QStringLiteral("select '' as record_user, K.id, K.user_login, K.module, K.operation_date, "
                                         "K.operation_type, K.record_id, K.record_title"));
    declareFields({{"id", "ID", fw::FieldTag::Internal, FieldKind::Integer},
                   {"user_login", "Użytkownik", fw::FieldTag::Searched, FieldKind::Text, 50},
                   {"module", "Moduł", fw::FieldTag::Listed, FieldKind::Text, 100},
                   {"operation_date", "Data operacji", fw::FieldTag::Searched, FieldKind::DateTime},
                   {"operation_type", "Typ operacji", fw::FieldTag::Listed, FieldKind::Text, 10},
                   {"record_id", "ID rekordu", fw::FieldTag::Searched, FieldKind::Integer},
                   {"record_title", "Nazwa rekordu", fw::FieldTag::Searched, FieldKind::Text, 1000, {}, true},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100}});
    declareColumns({{"user_login", 0, true, 140},
                    {"module", 0, true, 150},
                    {"operation_date", 0, true, 170},
                    {"operation_type", 0, true, 150},
                    {"record_id", 0, true, 90},
                    {"record_title", 0, true, 320},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, false}});
    sortNewestFirst();
    // These tabs follow the one already at index 0, so the module at position n gets tab n + 1.
    // GetSearchCondition relies on that shift.
    for (const auto &module : moduleNames())
        TC->addTab(module.second);
    DBView->setCustomDrawCell(
        [this](QStyleOptionViewItem &option, const QModelIndex &index) { DBViewCustomDrawCell(option, index); });
    resize(1000, 600);
    translateForm(QStringLiteral("Logs"));
}

// Tab 0 gives no condition and so lists every module. Tab 2 reads position 1, which is
// "ustawienia_uzytkownicy". The range test also covers the -1 that a tab bar without a current tab
// returns.
QString TLogsForm::GetSearchCondition()
{
    const auto modules = moduleNames();
    const int tab = TC->currentIndex();
    if (tab < 1 || tab > modules.size())
        return {};
    return QStringLiteral(" and K.module = ") + SQLString(modules.at(tab - 1).first);
}

void TLogsForm::SetFormElements()
{
    hideAddAndDelete();
}

// The module name is set before the type is looked up, so it appears even for a row with an
// unknown type; such a row otherwise keeps the grid's own look.
void TLogsForm::DBViewCustomDrawCell(QStyleOptionViewItem &option, const QModelIndex &index) const
{
    drawModuleName(option, index);
    const OperationType *type = findOperationType(rowValue(index, QStringLiteral("operation_type")).toString());
    if (!type)
        return;
    if (index.column() == LocalDS->fieldColumn(QStringLiteral("operation_type"))) {
        option.text = TranslateText(QString::fromUtf8(type->name));
        option.icon = operationIcon(*type);
        // Qt styles paint the icon of an item only when this flag is set; setting `icon` alone
        // would show nothing.
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = QSize(16, 16);
    }
    // Outside the column test, so weight and colour cover the whole row. "add" has an invalid
    // colour and is therefore bold in the grid's own colour, while "delete" is red in normal
    // weight.
    option.font.setBold(type->bold);
    if (type->colour.isValid())
        option.palette.setColor(QPalette::Text, type->colour);
}

TLogsEditForm::TLogsEditForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("LogsEditForm"));
    setWindowTitle(TranslateText(QStringLiteral("Szczegóły operacji")));
    fw::EditorItems types;
    QList<QIcon> icons;
    // The two lists are filled in the same pass because the image combo receives them side by
    // side: the icon at position n belongs to the type at position n.
    for (const OperationType &t : operationTypes()) {
        types.append({QString::fromLatin1(t.value), TranslateText(QString::fromUtf8(t.name))});
        icons.append(operationIcon(t));
    }
    fw::EditorItems modules;
    for (const auto &[right, name] : moduleNames())
        modules.append({right, name});

    auto f = fields(firstPage());
    f.section(QStringLiteral("UserSectLabel"), TranslateText(QStringLiteral("Użytkownik")));
    f.text(QStringLiteral("DBuser_login"), TranslateText(QStringLiteral("Login")));
    f.text(QStringLiteral("DBuser_id"), TranslateText(QStringLiteral("ID")));
    f.section(QStringLiteral("OperationSectLabel"), TranslateText(QStringLiteral("Operacja")));
    f.dateTime(QStringLiteral("DBoperation_date"), TranslateText(QStringLiteral("Data")));
    f.imageCombo(QStringLiteral("DBoperation_type"), TranslateText(QStringLiteral("Typ")), types, icons);
    f.section(QStringLiteral("RecordSectLabel"), TranslateText(QStringLiteral("Rekord")));
    f.lookup(QStringLiteral("DBmodule"), TranslateText(QStringLiteral("Moduł")), modules);
    f.text(QStringLiteral("DBrecord_id"), TranslateText(QStringLiteral("ID")));
    f.text(QStringLiteral("DBrecord_title"), TranslateText(QStringLiteral("Nazwa")));

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DaneRekoduPage"));
    auto *column = new QVBoxLayout(page);
    DataView = new QTreeWidget(page);
    DataView->setObjectName(QStringLiteral("DataView"));
    // The columns are the field's name, the value, an arrow and the new value; OpenFormQuery fills
    // them by these positions.
    DataView->setColumnCount(4);
    DataView->setHeaderHidden(true);
    DataView->setRootIsDecorated(false);
    DataView->setSelectionMode(QAbstractItemView::NoSelection);
    DataView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataView->header()->setStretchLastSection(true);
    column->addWidget(DataView);
    PC->addTab(page, TranslateText(QStringLiteral("Dane rekordu")));
    PC->setCurrentIndex(0);
    // The log is for reading, so the whole form is made non-editable regardless of the user's
    // rights.
    SetFormEditable(false);
    resize(640, 480);
    translateForm(QStringLiteral("LogsEdit"));
}

// Loads the recorded fields of the current operation. The table is cleared first, otherwise
// opening another operation in the same window would add its rows below the earlier ones.
void TLogsEditForm::OpenFormQuery()
{
    DataView->clear();
    // Rows with equal `ordering` fall back to `id`, which keeps their order the same at each
    // opening.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select sys_field2, sys_value, sys_value2, sys_new_value, sys_new_value2 "
                                             "from sys_logs_fields where sys_log_id = ? order by ordering, id"),
                              {id()}, db::Access::Read);
    const QIcon arrow = themeIcon(QStringLiteral("arrow-right"));
    while (q.next()) {
        auto *item = new QTreeWidgetItem(DataView);
        item->setText(0, q.value(0).toString());
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        // Both values come as a pair of displayed and stored text, in the argument order
        // shownValue expects; swapped, the stored form would stand outside the brackets.
        item->setText(1, shownValue(q.value(1).toString(), q.value(2).toString()));
        item->setIcon(2, arrow);
        item->setText(3, shownValue(q.value(3).toString(), q.value(4).toString()));
    }
    // Runs after the rows are in, because the widths are measured from their contents; a column
    // measured at 80 pixels becomes 92. The fourth column is left out, as the header stretches its
    // last section to fill the rest.
    for (int c = 0; c < 3; ++c) {
        DataView->resizeColumnToContents(c);
        DataView->setColumnWidth(c, DataView->columnWidth(c) + 12);
    }
}

} // namespace arvena::logs
