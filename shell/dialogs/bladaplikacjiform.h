#pragma once
#include "platform/widgets/baselayoutform.h"

#include <exception>

class QLabel;
class QPlainTextEdit;

namespace arvena {

// "Błąd aplikacji": the user message of an error and, on request, its details.
class TBladAplikacjiForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    static constexpr int SmallHeight = 172;
    static constexpr int LargeHeight = 250;

    explicit TBladAplikacjiForm(QWidget *parent = nullptr);

    QLabel *ErrorImage;
    QLabel *ErrorLabel;
    QPlainTextEdit *ErrorDesc;
    QPushButton *MoreBtn;

    void SetException(const std::exception &e);
    void MoreBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The main text and the details behind "Więcej" (no button without them).
    void showText(const QString &text, const QString &details);
};

} // namespace arvena
