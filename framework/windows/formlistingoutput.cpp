// What the register gives out of its list: "Drukuj listę" and the CSV export.
#include "framework/windows/formlistingform.h"

#include "framework/core/tableref.h"
#include "framework/listoutput/eksportdanychform.h"
#include "framework/listoutput/gridreport.h"
#include "framework/widgets/widgethelpers.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "platform/widgets/inputtextform.h"
#include "platform/widgets/themeicon.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/services/syslogs.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <algorithm>

#include "framework/windows/formlistingpopups.h"
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace arvena::fw {

using namespace popups;

// Shows or hides the print controls by the popup's default item. "Drukuj listę" is added once:
// m_printListItem keeps it, so a later call only works out the visibility again.
void TFormListingForm::preparePrintButton()
{
    if (LocalQueryUDSEnabled && !m_printListItem) {
        const bool hadDefault = GetDefaultItem(PrintPopup);
        m_printListItem = PrintPopup->addAction(TranslateText(QStringLiteral("Drukuj listę")));
        m_printListItem->setObjectName(QStringLiteral("PrintGridItem"));
        // Bold type is what GetDefaultItem looks for. The new item gets it only when the popup had
        // no default, so a printout already marked as default stays the one in force.
        if (!hadDefault) {
            QFont bold = m_printListItem->font();
            bold.setBold(true);
            m_printListItem->setFont(bold);
        }
        connect(m_printListItem, &QAction::triggered, this, [this] { PrintGrid(); });
    }
    // isHidden() tells whether a button was hidden itself, while isVisible() would also be false
    // as long as the window is not on screen. One hidden button out of add, edit and delete takes
    // printing and multiselect away too.
    const bool shown =
        GetDefaultItem(PrintPopup) && !AddButton->isHidden() && !EditButton->isHidden() && !DeleteButton->isHidden();
    PrintButton->setVisible(shown);
    // With a single plain item there is nothing to choose from, so the arrow appears from two
    // items up.
    ExpandPrintButton->setVisible(shown && plainItems(PrintPopup).size() > 1);
    MultiselectItem->setEnabled(shown);
    updateButtons();
}

// Collects what the report needs from the grid as it stands: visible columns with their current
// widths, footer texts, and either all data rows or, while multiselecting, the selected ones
// without the footer.
GridPrintRequest TFormListingForm::gridPrintRequest() const
{
    GridPrintRequest request;
    request.caption = windowTitle();
    if (TC->count() >= 2)
        request.tabCaption = TC->tabText(TC->currentIndex());
    request.model = LocalDS;
    request.footer = !Footer->isHidden() && !multiSelecting();
    const QHeaderView *header = DBView->header();
    const QList<ColumnDesc> &declared = DBView->columns();
    // Walks the header by screen position and turns each position into a model section, so columns
    // the user has moved print as he sees them. With section 2 dragged to the front, visual 0
    // gives section 2: it is printed first, yet modelColumn stays 2.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section))
            continue;
        GridPrintColumn column;
        column.caption = LocalDS->headerData(section, Qt::Horizontal).toString();
        column.modelColumn = section;
        column.width = header->sectionSize(section);
        // Declared columns are matched by the model column of their field, not by their place in
        // the list. A section with no declaration is still printed, with fieldName and tag left at
        // their defaults.
        const auto desc = std::find_if(declared.cbegin(), declared.cend(),
                                       [&](const ColumnDesc &c) { return LocalDS->fieldColumn(c.field) == section; });
        if (desc != declared.cend()) {
            column.fieldName = desc->field;
            column.tag = desc->tag;
        }
        if (section < LocalDS->fields().size())
            column.kind = LocalDS->fields().at(section).kind;
        column.footerText = Footer->texts().value(section);
        request.columns.append(column);
    }
    if (!multiSelecting()) {
        request.rows = GridReport::dataRows(*LocalDS);
        return request;
    }
    // The selected data rows in the grid's order, whatever order they were picked in.
    QMap<int, QPersistentModelIndex> selected;
    // selectedIndexes() lists cells, so a row comes up once for each of its selected cells; the
    // ordinal as map key folds these into one entry. Rows picked at ordinals 7, 2 and 5 leave the
    // map as 2, 5, 7. Group rows and rows with children are passed over.
    for (const QModelIndex &index : DBView->selectionModel()->selectedIndexes())
        if (!LocalDS->hasChildren(index.siblingAtColumn(0)) && !LocalDS->isGroupRow(index))
            selected.insert(LocalDS->ordinalOf(index), index.siblingAtColumn(0));
    request.rows = selected.values();
    return request;
}

void TFormListingForm::PrintGrid()
{
    try {
        // The namespace has to be spelled out, since a bare PrintGrid would find this method. The
        // catch below covers what is thrown while the request is built or the call runs; the
        // lambda gives the report the same way of showing errors.
        arvena::PrintGrid(gridPrintRequest(), [this](const std::exception &e) { m_ctx.showError(e); });
    } catch (const std::exception &e) {
        m_ctx.showError(e);
    }
}

namespace {

// The register's rows as the export walks them: every row of the query in
// its order, values by field name.
class RegisterExportQuery : public ExportQuery {
public:
    explicit RegisterExportQuery(const RegisterModel &model) : m_model(model) {}

    QList<ExportField> fields() const override
    {
        QList<ExportField> fields;
        for (const FieldDesc &f : m_model.fields())
            fields.append({f.name, f.label, f.tag, true});
        return fields;
    }
    int rowCount() const override { return m_model.recordCount(); }
    QVariant value(int row, const QString &field) const override { return m_model.value(row, field); }
    int id(int row) const override { return m_model.ids().at(row); }

private:
    // Held by reference, so the model has to outlive the query.
    const RegisterModel &m_model;
};

} // namespace

// Exports the whole query, yet needs a current record: its id is what the grid returns to once the
// dialog closes. Without one nothing opens.
void TFormListingForm::ExportButtonClick()
{
    const int id = GetSelectedID();
    if (id <= 0)
        return;
    // The form gets bare pointers to query and log. Both are declared before it and so are
    // destroyed after it; moving them below the form would turn that order round.
    const RegisterExportQuery query(*LocalDS);
    const SysLogWriter log = m_ctx.sysLog();
    TEksportDanychForm form(this);
    form.SetQuery(&query);
    form.SetTrackChanges(_ModuleName, GetRecordTitleField());
    form.setLogWriter(&log);
    form.setErrorHandler([this](const std::exception &e) { m_ctx.showError(e); });
    DialogService::instance().execModal(&form, [&form] { return form.exec(); });
    DBView->locate(id);
}

} // namespace arvena::fw
