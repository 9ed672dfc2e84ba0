#pragma once
#include "framework/windows/konfiguracjapozycjeform.h"

namespace arvena::fw {

// The register of data set definitions, in their own order. Deleting a
// definition drops its table (see TDatasetsEditForm).
class TDatasetsForm : public TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TDatasetsForm(FrameworkContext &ctx, QWidget *owner);

    // Drops the definition's table and removes its field definitions and its
    // saved layouts, inside the caller's transaction; the links of document
    // types and users to it stay. The table's name; throws on failure.
    static QString DropDataset(const QSqlDatabase &db, int datasetId);
};

} // namespace arvena::fw
