/*
 * Edits one additional-field definition and shows just the settings that its type uses. The
 * constructor builds the rows and reads the range and data-set lists; SetFields then fills the
 * editors from the record and only afterwards connects the change handlers. From there the
 * description feeds the short name and that the identifier, while type, range and data set lead to
 * RefreshForm, which decides what is visible, enabled and marked as required. The column lists
 * depend on the chosen data set, so datasetChanged refills them before it sets their values.
 * SaveFields adds the column name of a new definition.
 */
#include "framework/windows/appfieldseditform.h"

#include "framework/core/tableref.h"
#include "framework/core/userfieldddl.h"
#include "framework/widgets/formrows.h"
#include "framework/widgets/nullablespinbox.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/translation/translation.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>

namespace arvena::fw {

namespace {
// Both limits fit a 32-bit int, which ends at 2147483647. They are the widest range a number field
// can be given and the one a new definition starts with.
constexpr int kLowest = -2000000000;
constexpr int kHighest = 2000000000;

// The placeholders of the look-up queries in the user's language.
QString translated(QString sql, bool singular)
{
    return sql
        .replace(QLatin1String("#SystemDocuments#"),
                 TranslateText(singular ? QStringLiteral("System > Dokument") : QStringLiteral("System > Dokumenty")))
        .replace(QLatin1String("#SystemCustomers#"), TranslateText(singular ? QStringLiteral("System > Kontrahent")
                                                                            : QStringLiteral("System > Kontrahenci")))
        .replace(QLatin1String("#SystemUsers#"), TranslateText(singular ? QStringLiteral("System > Użytkownik")
                                                                        : QStringLiteral("System > Użytkownicy")))
        .replace(QLatin1String("#Datasets#"), TranslateText(QStringLiteral("Zbiory danych")));
}

// Keeps a typed number within the editor's bounds.
void bound(NullableSpinBox *spin, int low, int high)
{
    // Checked when editing ends, not at each key, so a number may be out of range while it is
    // typed. An empty editor stays empty. With the bounds 1 and 1000, 5000 becomes 1000 and 0
    // becomes 1.
    QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin, [spin, low, high] {
        if (const auto n = spin->number(); n && (*n < low || *n > high))
            spin->setNumber(qBound(low, *n, high));
    });
}
} // namespace

// The codes are single letters: SaveFields builds the column name from the first character and
// RefreshForm compares them. The register of definitions takes its type descriptions from this
// list too. The first entry is the default of a new definition.
EditorItems TAppFieldsEditForm::FieldTypeItems()
{
    return {{QStringLiteral("T"), TranslateText(QStringLiteral("Pole tekstowe"))},
            {QStringLiteral("C"), TranslateText(QStringLiteral("Pole wyboru"))},
            {QStringLiteral("D"), TranslateText(QStringLiteral("Pole daty"))},
            {QStringLiteral("N"), TranslateText(QStringLiteral("Pole liczby"))},
            {QStringLiteral("R"), TranslateText(QStringLiteral("Pole waluty"))},
            {QStringLiteral("L"), TranslateText(QStringLiteral("Pole listy"))},
            {QStringLiteral("X"), TranslateText(QStringLiteral("Pole listy zewnętrznej"))},
            {QStringLiteral("H"), TranslateText(QStringLiteral("Pole odnośnika"))}};
}

TAppFieldsEditForm::TAppFieldsEditForm(FrameworkContext &ctx, QWidget *owner, const QString &tableName)
    : TFormClassForm(ctx, owner), m_table(tableName)
{
    setObjectName(QStringLiteral("AppFieldsEditForm"));
    setWindowTitle(TranslateText(QStringLiteral("Pole dodatkowe")));
    PC->setTabText(0, TranslateText(QStringLiteral("Definicja pola")));
    auto f = fields(firstPage());
    m_description = f.memo(QStringLiteral("DBdescription"), QStringLiteral("Nazwa pola"), Required | RecordTitle);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 5 + 12);
    m_shortName = f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa krótka"), Unique);
    f.uniqueScope(QStringLiteral("table_name = ") + SQLString(m_table));
    m_systemName = f.masked(QStringLiteral("DBnazwa_systemowa"), QStringLiteral("Identyfikator"),
                            QStringLiteral("[a-zA-Z0-9_]+"), Unique);
    m_type = f.imageCombo(QStringLiteral("DBField_Type"), QStringLiteral("Typ pola"), FieldTypeItems(), {});
    m_size = f.spin(QStringLiteral("DBField_Size"), QStringLiteral("Maksymalna liczba znaków"));
    // lastLabel belongs to the row just added, so it has to be asked before the next field is
    // built.
    m_sizeLabel = f.lastLabel();
    bound(m_size, 1, 1000);
    m_mask = f.text(QStringLiteral("DBField_Mask"), QStringLiteral("Maska"));
    m_options = f.text(QStringLiteral("DBField_Options"), QStringLiteral("Pozycje listy"));
    m_optionsLabel = f.lastLabel();
    m_range = f.lookup(QStringLiteral("DBspreadsheet_range_id"), QStringLiteral("Zakres danych ze skoroszytu"),
                       lookupItems(ctx.db, QStringLiteral("select DC.id, D.name || '  >  ' || DC.cells_range_name "
                                                          "from datasheets D join datasheets_cells DC on "
                                                          "DC.datasheet_id = D.id and DC.operation_type = 'R' where "
                                                          "D.sys_deleted = 'no' and D.active = 'yes' "
                                                          "order by D.name, DC.cells_range_name")));
    m_rangeLabel = f.lastLabel();
    withClearButton(m_range, QStringLiteral("ClearRangeButton"));
    m_minimum = f.spin(QStringLiteral("DBspin_edit_min_value"), QStringLiteral("Zakres liczb"));
    m_numbersLabel = f.lastLabel();
    m_maximum = f.spin(QStringLiteral("DBspin_edit_max_value"), QStringLiteral("-"));
    bound(m_minimum, kLowest, kHighest);
    bound(m_maximum, kLowest, kHighest);
    // The system tables take the ids -1, -2 and -3 beside the real data sets, so one column holds
    // either kind. The tests for an id above 0 in this class pick out the real data sets.
    m_dataset = f.lookup(
        QStringLiteral("DBdataset_id"), QStringLiteral("Zbiór danych"),
        lookupItems(ctx.db, translated(QStringLiteral("select S.id, S.name from (select -1 as id, "
                                                      "'#SystemDocuments#' as name union all select -2, "
                                                      "'#SystemCustomers#' union all select -3, '#SystemUsers#' "
                                                      "union all select D.id, '#Datasets# > ' || D.name from "
                                                      "datasets D where D.sys_deleted = 'no') S order by S.name"),
                                       false)));
    m_datasetLabel = f.lastLabel();
    withClearButton(m_dataset, QStringLiteral("ClearDatasetButton"));
    m_visibleColumns = f.checkCombo(QStringLiteral("DBlist_visible_columns"), QStringLiteral("Kolumny widoczne"), {});
    m_visibleColumnsLabel = f.lastLabel();
    m_visibleColumns->lineEdit()->setPlaceholderText(
        TranslateText(QStringLiteral("Wybierz kolumny widoczne na liście")));
    m_valueColumn = f.lookup(QStringLiteral("DBdataset_value_column"), QStringLiteral("Kolumna wartości"), {});
    m_valueColumnLabel = f.lastLabel();
    f.check(QStringLiteral("DBfield_visible"),
            QStringLiteral("Pokazuj pole na wydruku oraz na liście jako dodatkową kolumnę"));
    f.check(QStringLiteral("DBfield_editable"), QStringLiteral("Pole dostępne do edycji"));
    f.check(QStringLiteral("DBfield_required"), QStringLiteral("Wymagane wypełnienie pola"));
    resize(620, 408);
    translateForm(QStringLiteral("AppFieldsEdit"));
}

// Moves a combo that already stands in the form layout into a cell with a button beside it.
// Afterwards the row's field is the cell, so RefreshForm has to show or hide the row through the
// combo's parentWidget().
QWidget *TAppFieldsEditForm::withClearButton(QComboBox *combo, const QString &name)
{
    auto *layout = qobject_cast<QFormLayout *>(firstPage()->layout());
    int row = -1;
    QFormLayout::ItemRole role;
    layout->getWidgetPosition(combo, &row, &role);
    // This takes out the widget but leaves the row and its label, so the cell can go into the
    // remembered row.
    layout->removeWidget(combo);
    auto *cell = new QWidget(firstPage());
    cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(combo, 1);
    auto *clear = new QPushButton(TranslateText(QStringLiteral("Wyczyść")), cell);
    clear->setObjectName(name);
    // Otherwise Enter in the dialog could press this button and wipe the choice.
    clear->setAutoDefault(false);
    h->addWidget(clear);
    layout->setWidget(row, QFormLayout::FieldRole, cell);
    fields(firstPage()).follow(clear);
    // Index -1 means no choice. Once SetFields has connected the handlers, the change also runs
    // rangeChanged or datasetChanged.
    connect(clear, &QPushButton::clicked, combo, [combo] { combo->setCurrentIndex(-1); });
    return cell;
}

void TAppFieldsEditForm::SetFields()
{
    m_filling = true;
    TFormClassForm::SetFields();
    // Defaults go only to a new record that has come without a type: type T, 50 characters and the
    // widest number range.
    if (isNew() && m_type->currentIndex() < 0) {
        m_type->setCurrentIndex(0);
        m_size->setNumber(50);
        m_minimum->setNumber(kLowest);
        m_maximum->setNumber(kHighest);
    }
    datasetChanged(false);
    m_filling = false;
    // Connected only now: earlier, loading the data set would run datasetChanged(true) and blank
    // the loaded columns. The type uses activated, which only a choice by the user sends, so
    // setting it in code does not reset the other settings.
    connect(m_description, &QPlainTextEdit::textChanged, this, &TAppFieldsEditForm::descriptionChanged);
    connect(m_shortName, &QLineEdit::textChanged, this, &TAppFieldsEditForm::shortNameChanged);
    connect(m_type, &QComboBox::activated, this, &TAppFieldsEditForm::typeChosen);
    connect(m_range, &QComboBox::currentIndexChanged, this, &TAppFieldsEditForm::rangeChanged);
    connect(m_dataset, &QComboBox::currentIndexChanged, this, [this] { datasetChanged(true); });
    RefreshForm();
}

QString TAppFieldsEditForm::fieldType() const
{
    return m_type->currentIndex() < 0 ? QString() : m_type->currentData().toString();
}

void TAppFieldsEditForm::descriptionChanged()
{
    // Setting the short name sends its own textChanged, which runs shortNameChanged, so both names
    // follow the description. Each change here therefore replaces a short name typed by hand. A
    // saved definition keeps its names.
    if (!isNew())
        return;
    // A line break becomes one blank (the memo holds bare line feeds here).
    QString name = m_description->toPlainText().left(50);
    // The pair goes first; otherwise "\r\n" would become two blanks.
    name.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_shortName->setText(name.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void TAppFieldsEditForm::shortNameChanged()
{
    // Cut after the conversion, so the identifier itself stays within 50 characters.
    if (isNew())
        m_systemName->setText(MakeSystemName(m_shortName->text()).left(50));
}

// A new choice of type drops the settings made for the old one, so none stays behind in a hidden
// row. If a data set was chosen, clearing it also empties both column lists through
// datasetChanged.
void TAppFieldsEditForm::typeChosen()
{
    m_mask->clear();
    m_options->clear();
    m_dataset->setCurrentIndex(-1);
    m_range->setCurrentIndex(-1);
    m_minimum->setNumber(kLowest);
    m_maximum->setNumber(kHighest);
    m_size->setNumber(50);
    RefreshForm();
}

void TAppFieldsEditForm::rangeChanged()
{
    RefreshForm();
}

// clearColumns is true after a change of data set, when the old column names no longer apply, and
// false while loading, when the record's values are put back. The lists are filled first because
// the values are chosen from them.
void TAppFieldsEditForm::datasetChanged(bool clearColumns)
{
    const int id = m_dataset->currentIndex() < 0 ? 0 : m_dataset->currentData().toInt();
    fillDatasetColumns(id);
    // Loading: the row's columns, which the empty lists could not show before.
    EditorBinding *visible = bindings().find(QStringLiteral("list_visible_columns"));
    EditorBinding *valueColumn = bindings().find(QStringLiteral("dataset_value_column"));
    visible->setValue(clearColumns ? QVariant() : fieldValue(QStringLiteral("list_visible_columns")));
    valueColumn->setValue(clearColumns ? QVariant() : fieldValue(QStringLiteral("dataset_value_column")));
    RefreshForm();
}

void TAppFieldsEditForm::fillDatasetColumns(int datasetId)
{
    EditorItems columns;
    // No choice (0) and the system tables (-1 to -3) leave both lists empty; RefreshForm disables
    // the two editors for them as well.
    if (datasetId > 0) {
        QSqlQuery set =
            db::execute(context().db,
                        QStringLiteral("select system_name, link_to_document = 'yes', link_to_customer = 'yes', "
                                       "link_to_user = 'yes' from datasets where id = ?"),
                        {datasetId}, db::Access::Read);
        if (set.next()) {
            // A link the data set lacks gets "--" before its select, which turns that line into an
            // SQL comment. Each such line must therefore end in a line break, and the last select
            // must be able to stand alone, so it names both columns itself. With only link_to_user
            // set, the first two lines are comments.
            const auto line = [&set](int i, const char *sql) {
                return (set.value(i).toBool() ? QString() : QStringLiteral("--")) + QString::fromLatin1(sql);
            };
            const QString sql = translated(
                QStringLiteral("select S.nazwa_systemowa, S.nazwa from (\n")
                    + line(1, "select '#SystemDocuments#' as nazwa, '@document' as nazwa_systemowa union all\n")
                    + line(2, "select '#SystemCustomers#' as nazwa, '@customer' as nazwa_systemowa union all\n")
                    + line(3, "select '#SystemUsers#' as nazwa, '@user' as nazwa_systemowa union all\n")
                    + QStringLiteral("select A.nazwa, A.nazwa_systemowa from app_fields A where A.sys_deleted = 'no'\n"
                                     "and A.table_name = 'datasets_ext_' || ?\n) S order by S.nazwa_systemowa"),
                true);
            columns = lookupItems(context().db, sql, {set.value(0).toString()});
        }
    }
    refillLookup(m_valueColumn, columns, QVariant());
    // The check list stores the columns' system names, so they are what it shows.
    auto *model = static_cast<QStandardItemModel *>(m_visibleColumns->model());
    // Blocked until the method returns, so nothing connected to the model runs for each row.
    const QSignalBlocker block(model);
    model->clear();
    for (const auto &[systemName, caption] : columns) {
        auto *item = new QStandardItem(systemName.toString());
        item->setToolTip(caption);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        model->appendRow(item);
    }
}

void TAppFieldsEditForm::RefreshForm()
{
    auto *layout = qobject_cast<QFormLayout *>(firstPage()->layout());
    const QString type = fieldType();
    // contains() is true for an empty string, so the second test is needed to hide the size row
    // while no type is chosen.
    const bool text = QStringLiteral("TLXH").contains(type) && !type.isEmpty();
    const bool list = type == QLatin1String("L"), number = type == QLatin1String("N"),
               picker = type == QLatin1String("X");
    const bool withRange = m_range->currentIndex() >= 0;
    const int datasetId = m_dataset->currentIndex() < 0 ? 0 : m_dataset->currentData().toInt();
    layout->setRowVisible(m_size, text);
    layout->setRowVisible(m_mask, type == QLatin1String("T"));
    layout->setRowVisible(m_options, list);
    layout->setRowVisible(m_range->parentWidget(), list);
    layout->setRowVisible(m_minimum, number);
    layout->setRowVisible(m_maximum, number);
    layout->setRowVisible(m_dataset->parentWidget(), picker);
    layout->setRowVisible(m_visibleColumns, picker);
    layout->setRowVisible(m_valueColumn, picker);
    FormBuilder::setRequired(m_sizeLabel, text);
    // A chosen range takes the place of the typed options: these are then disabled and the
    // required mark moves to the range.
    FormBuilder::setRequired(m_optionsLabel, list && !withRange);
    FormBuilder::setRequired(m_rangeLabel, list && withRange);
    m_options->setEnabled(FormEditable() && !withRange);
    FormBuilder::setRequired(m_datasetLabel, picker);
    FormBuilder::setRequired(m_visibleColumnsLabel, picker && datasetId > 0);
    FormBuilder::setRequired(m_valueColumnLabel, picker && datasetId > 0);
    m_visibleColumns->setEnabled(FormEditable() && datasetId > 0);
    m_valueColumn->setEnabled(FormEditable() && datasetId > 0);
    m_type->setEnabled(FormEditable() && isNew());
    m_size->setEnabled(FormEditable() && isNew());
    // The height follows the type: 501 for X, 471 for L, 441 for T and N, otherwise 408 as in the
    // constructor. The current width is kept.
    resize(width(), picker ? 501 : list ? 471 : (type == QLatin1String("T") || number) ? 441 : 408);
}

bool TAppFieldsEditForm::SaveFields()
{
    // The name is made from the type letter and the record's id, for a new definition only; a
    // saved one keeps the name its column already has.
    if (isNew() && !fieldType().isEmpty())
        setFieldValue(QStringLiteral("field_name"), UserFieldDdl::FieldName(fieldType().at(0), id()));
    return true;
}

} // namespace arvena::fw
