#pragma once
#include "platform/widgets/baselayoutform.h"

#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QFrame;

namespace arvena {

// "Zmień hasło" / "Nadaj hasło": a user sets or changes his own password. It
// opens the user's row, holds its edit lock while open and saves the digest
// on OK.
class TZmienHasloForm : public TBaseLayoutForm {
    Q_OBJECT
public:
    // `editorId`: the user who holds the row's edit lock (the user himself).
    TZmienHasloForm(QSqlDatabase db, int editorId, QWidget *parent = nullptr);
    ~TZmienHasloForm() override;

    QLineEdit *DBImie_Nazwisko;
    QLabel *ChangePasswordSectLabel;
    QFrame *ChangePasswordSectLabel_underline;
    QLabel *PreviousPasswordLabel;
    QLineEdit *OldPass;
    QLabel *PassLabel1;
    QLineEdit *NewPass;
    QLabel *PassLabel2;
    QLineEdit *NewPass2;
    QLineEdit *DBPass;
    QLineEdit *DBchange_password_required;

    // Reads the row and takes its edit lock; false (with the lock message)
    // when it cannot be opened.
    bool SetId(int id, int subId, const QString &table, const QString &caption = {});
    void SetFields();
    void OkButtonClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool save();
    void releaseLock();

    QSqlDatabase m_db;
    int m_editorId;
    int m_id = 0;
    bool m_locked = false;
    QString m_login;
    QString m_name;
    QString m_storedDigest;
    QString m_changeRequired;
};

} // namespace arvena
