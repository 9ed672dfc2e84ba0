#pragma once
#include "framework/windows/formclassform.h"
#include "platform/widgets/baselayoutform.h"
#include "shell/logs/loglistingform.h"

#include <QList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace arvena::logs {

// The register of the data audit ("Audyt danych"): entries awaiting
// approval, approved, or all; "Zatwierdź zmiany" approves the selected ones.
class TDataAuditsForm : public TLogListingForm {
    Q_OBJECT
public:
    TDataAuditsForm(fw::FrameworkContext &ctx, QWidget *owner);

    void ApproveButtonClick();

    QPushButton *ApproveButton;

protected:
    QString GetSearchCondition() override;
    void SetFormElements() override;

private:
    void LocalQueryAfterScroll();
    void AcceptEntries(const QList<int> &ids);
    void DBViewCustomDrawCell(QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// One audit entry ("Szczegóły audytu"); only the value of an entry awaiting
// approval can be corrected, and that value is what approval writes.
class TDataAuditsEditForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TDataAuditsEditForm(fw::FrameworkContext &ctx, QWidget *owner);

protected:
    void SetFormElements() override;
    void RefreshForm() override;
    bool SaveFields() override;

private:
    bool awaitsApproval() const;

    QLabel *m_valueLabel = nullptr;
    QPlainTextEdit *m_value = nullptr;
};

// The progress window of an approval ("Zatwierdzanie danych"): the entries
// are applied in one transaction once the window is on screen; it can be
// closed only when the run has ended.
class TDataAuditsAcceptForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    TDataAuditsAcceptForm(fw::FrameworkContext &ctx, QWidget *owner);

    void setIds(const QList<int> &ids) { m_ids = ids; }
    // The approval run; throws AppError after rolling the whole run back.
    void DoAccept();
    // Whether the run has ended (successfully or not).
    bool finished() const { return m_finished; }

    // Waits the given milliseconds with user input blocked; tests replace it.
    std::function<void(int ms)> pause;

    QLabel *InfoLabel;
    QProgressBar *ProgressBar;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private:
    void ActivateTimerTimer();
    void showStep(const QString &text, int pauseMs);
    void runEntries();
    void endRun(bool succeeded);

    fw::FrameworkContext &m_ctx;
    QList<int> m_ids; // FIDS
    bool m_activated = false;
    bool m_finished = false;
    bool m_succeeded = false;
};

} // namespace arvena::logs
