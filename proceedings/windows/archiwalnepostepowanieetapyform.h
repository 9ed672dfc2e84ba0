#pragma once
#include "framework/windows/formclassform.h"
#include "proceedings/core/stagehistory.h"

#include <QList>

class QLabel;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace arvena::proceedings {

// "Szczegóły postępowania": the history of an ended proceeding with each
// stage's comment, read-only whatever the user's rights.
class TArchiwalnePostepowanieEtapyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TArchiwalnePostepowanieEtapyForm(fw::FrameworkContext &ctx, QWidget *owner);

    // Opens the view of document `documentId` modally.
    static void open(fw::FrameworkContext &ctx, QWidget *owner, int documentId);

    void SetFields() override;
    void EtapyViewFocusedRecordChanged();

    QTableView *EtapyView;
    QStandardItemModel *EtapyModel;
    QLabel *KomentarzLabel;
    QPlainTextEdit *KomentarzMemo;

private:
    QList<HistoryRow> m_history;
};

} // namespace arvena::proceedings
