#pragma once
#include "framework/windows/konfiguracjapozycjeform.h"

namespace arvena::fw {

// The register of data set definitions, in their own order. Deleting a
// definition drops its table and everything that refers to it.
class TDatasetsForm : public TKonfiguracjaPozycjeForm {
    Q_OBJECT
public:
    TDatasetsForm(FrameworkContext &ctx, QWidget *owner);

    // Drops the definition's table and removes its field definitions, its
    // saved layouts and the links of document types and users to it, in one
    // transaction. Throws on failure, leaving everything as it was.
    static void DropDataset(const QSqlDatabase &db, int datasetId);

protected:
    bool BeforeDelete() override;
};

} // namespace arvena::fw
