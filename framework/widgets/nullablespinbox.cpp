/*
 * Edits an optional integer whose only state is the text of the line edit: number() parses it on
 * each call and setNumber() rewrites it, so nothing can get out of step.
 */
#include "framework/widgets/nullablespinbox.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace arvena::fw {

NullableSpinBox::NullableSpinBox(QWidget *parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

std::optional<int> NullableSpinBox::number() const
{
    bool ok = false;
    // A lone "-" or digits beyond the range of int give no number, though validate() lets both be
    // typed.
    const int n = lineEdit()->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void NullableSpinBox::setNumber(std::optional<int> value)
{
    lineEdit()->setText(value ? QString::number(*value) : QString());
}

QString NullableSpinBox::text() const
{
    return lineEdit()->text();
}

void NullableSpinBox::stepBy(int steps)
{
    // An empty editor counts as 0, so one step up gives 1.
    setNumber(number().value_or(0) + steps);
}

QValidator::State NullableSpinBox::validate(QString &input, int &) const
{
    static const QRegularExpression partial(QStringLiteral("^-?[0-9]*$"));
    return partial.match(input.trimmed()).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled NullableSpinBox::stepEnabled() const
{
    return isReadOnly() || !isEnabled() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

} // namespace arvena::fw
