#pragma once
#include "platform/widgets/baselayoutform.h"

#include <QPushButton>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace arvena::documents {

// "Nowy nagłówek": the name of a header among a document type's fields and
// whether its group starts expanded.
class TNaglowekNowyForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    explicit TNaglowekNowyForm(QWidget *parent = nullptr);

    // Refuses an empty name with a warning and keeps the dialog open.
    void OkButtonClick();

    QLabel *NazwaLabel;
    QLineEdit *Nazwa;
    QCheckBox *Rozwiniety;

protected:
    void showEvent(QShowEvent *event) override;
    // Enter in the name confirms.
    QPushButton *enterButton() const override { return OkButton; }
};

} // namespace arvena::documents
