#pragma once
#include "framework/windows/formlistingform.h"

class QAction;

namespace arvena::documents {

// "Wiadomości": the outgoing mails of the queue with their state. New mails
// and mails started from a listed one are written in the mail window; a sent
// or failed mail can be put back into the queue; mails are deleted softly.
class TMailsForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TMailsForm(fw::FrameworkContext &ctx, QWidget *owner);

    void AddButtonClick() override;
    void EditButtonClick() override;
    void DeleteButtonClick() override;
    // "Wyślij ponownie" for the focused mail.
    void ResendItemClick();
    // Shows "Wyślij ponownie" as the rights and the focused mail allow.
    void GridPopupShowing();

    QAction *ResendItem;

protected:
    QString GetSearchCondition() override;
    bool GetFilterQuery(int Tag, QString &Query) override;

private:
    void declareQuery();
    void declareFilters();
    // Writes a mail in the mail window (starting from `mailId` when > 0)
    // and shows the new one.
    void writeMail(int mailId);
    void drawCell(QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace arvena::documents
