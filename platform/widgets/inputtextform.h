#pragma once
#include "platform/widgets/baselayoutform.h"

class QLabel;
class QLineEdit;

namespace arvena {

// One-line text prompt with an optional regular-expression mask.
class TInputTextForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    explicit TInputTextForm(QWidget *parent = nullptr);

    QLabel *TextLabel;
    QLineEdit *Text;

    void setMask(const QString &regularExpression);
    void TextPropertiesChange();

protected:
    void showEvent(QShowEvent *event) override;
};

// The trimmed text entered, or an empty text when cancelled.
QString InputText(const QString &caption, const QString &prompt, const QString &text, const QString &editMask);

} // namespace arvena
