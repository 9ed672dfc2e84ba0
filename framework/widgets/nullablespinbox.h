#pragma once
#include <QAbstractSpinBox>

#include <optional>

namespace arvena::fw {

// An integer spin editor that can be empty (Qt's QSpinBox always shows a
// number). Typed text that is no number is kept, so the save can refuse it.
class NullableSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NullableSpinBox(QWidget *parent = nullptr);

    // Empty when the text is empty or no number.
    std::optional<int> number() const;
    void setNumber(std::optional<int> value);
    QString text() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
};

} // namespace arvena::fw
