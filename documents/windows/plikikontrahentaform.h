#pragma once
#include "documents/windows/plikiform.h"

#include <QDate>

namespace arvena::documents {

// The documents of one contractor, inside the contractor window: a row is red
// once its signal date has come or its expiry date has passed.
class TPlikiKontrahentaForm : public TPlikiForm {
    Q_OBJECT
public:
    TPlikiKontrahentaForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Whether a row with these dates is shown red on `today`.
    static bool isDue(const QVariant &signalDate, const QVariant &expiryDate, const QDate &today);
};

} // namespace arvena::documents
