// The record window's additional fields: the grid "AddFields" a window may
// hold, filled from the row and written back with it in the one save.
#include "framework/core/userfielddefs.h"
#include "framework/core/workbookservice.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/windows/formclassform.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace arvena::fw {

AddFieldsGrid *TFormClassForm::addFieldsGrid() const
{
    return findChild<AddFieldsGrid *>(QStringLiteral("AddFields"));
}

AddFieldsGrid *TFormClassForm::addAdditionalFieldsPage(const QString &caption)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AddFieldsPage"));
    auto *grid = new AddFieldsGrid(page);
    grid->setObjectName(QStringLiteral("AddFields"));
    (new QVBoxLayout(page))->addWidget(grid);
    PC->addTab(page, caption);
    return grid;
}

bool TFormClassForm::CheckAdditionalFields()
{
    return addFieldsGrid() && HasUserFields(m_ctx.db, _table);
}

void TFormClassForm::SetAdditionalFields(int ARecordID, const QString &, const QString &ATable)
{
    m_additionalFields = CheckAdditionalFields();
    if (m_additionalFields)
        SetAddFields(QString(), ARecordID, ATable);
}

void TFormClassForm::SetAddFields(const QString &ASql, int ARecordID, const QString &from_table)
{
    AddFieldsGrid *grid = addFieldsGrid();
    if (!grid)
        return;
    grid->setDatabase(m_ctx.db);
    // A range that cannot be read leaves the list without items.
    grid->setRangeItems([ctx = &m_ctx](int rangeId) -> std::optional<QStringList> {
        try {
            return RangeListItems(*ctx, rangeId);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
    grid->setReadOnlyCheck([this](const QString &name) { return CheckAddFieldReadOnly(name); });
    grid->setAllReadOnly(!m_formEditable);
    // X fields pick through the registers the program has.
    grid->setPicker(
        [this](const UserFieldDef &field) { return m_ctx.pickAddField ? m_ctx.pickAddField(field, this) : 0; },
        [this](const UserFieldDef &field) {
            return m_ctx.pickAddField && m_ctx.pickerRegisters.contains(PickerRegisterName(field.datasetId));
        });
    connect(grid, &AddFieldsGrid::hyperlinkClicked, this, &TFormClassForm::HyperlinkClick, Qt::UniqueConnection);
    // Values of another row (a template) are saved into this row by
    // SaveAddFields, which writes every field into the window's buffer.
    grid->SetAddFields(m_ctx.db, ASql, ARecordID, _table, from_table);
}

void TFormClassForm::SetAddFieldValue(const QString &AName, const QVariant &AValue)
{
    if (AddFieldsGrid *grid = addFieldsGrid())
        grid->SetAddFieldValue(AName, AValue);
}

QVariant TFormClassForm::GetAddFieldValue(const QString &AName) const
{
    AddFieldsGrid *grid = addFieldsGrid();
    return m_additionalFields && grid ? grid->GetAddFieldValue(AName) : QVariant();
}

QString TFormClassForm::GetFieldValue(const QString &AName) const
{
    const EditorBinding *binding = m_bindings.find(AName);
    const QVariant value = binding ? binding->value() : GetAddFieldValue(AName);
    return value.toString().replace(QLatin1Char('\''), QLatin1String("''"));
}

bool TFormClassForm::CheckAddFieldsFilled(bool ACheckOnly)
{
    AddFieldsGrid *grid = addFieldsGrid();
    if (SkipCheckAddFieldsFilled || !m_additionalFields || !grid)
        return true;
    return grid->CheckAddFieldsFilled(ACheckOnly, windowTitle());
}

void TFormClassForm::SaveAddFields(bool)
{
    // The values go into the row's buffer, which the save posts in its one
    // statement; MakePost has nothing left to do.
    AddFieldsGrid *grid = addFieldsGrid();
    if (!m_additionalFields || !grid)
        return;
    try {
        for (const auto &[column, value] : grid->storedValues())
            setFieldValue(column, value);
    } catch (const std::exception &e) {
        throw AppError(e, TranslateText(QStringLiteral("Wystąpił błąd podczas aktualizowania pól dodatkowych.")));
    }
}

} // namespace arvena::fw
