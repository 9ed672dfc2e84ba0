#pragma once
#include "framework/windows/formclassform.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

namespace arvena::fw {
class NullableSpinBox;
}

namespace arvena::proceedings {

// "Etap postępowania": one planned stage of a path. Who handles it (a user
// or a position), its names, its date rules, reminders and the acceptance
// by e-mail with its key. The two editors differ only in the table, the
// user column and the initiator entry of the user list.
class TEdycjaEtapuForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    void SetFields() override;
    void OkButtonClick() override;

    void UzytkownikRBClick();
    void StanowiskoRBClick();
    void BTRolesBtnClick();
    void DBallow_to_accept_stage_by_emailClick();

    QRadioButton *UzytkownikRB;
    QRadioButton *StanowiskoRB;
    QComboBox *DBuser; // DBuzytkownik_id or DBuczestnik_postepowania_id
    QComboBox *DBstanowisko_id;
    QToolButton *BTRolesBtn;
    QLineEdit *DBnazwa_etapu;
    QLineEdit *DBsystemowa_nazwa_etapu;
    QCheckBox *DBwyslij_przypomnienie;
    QCheckBox *DBwyslij_powiadomienie_do_przelozonego;
    QCheckBox *DBetap_aktywny;
    QCheckBox *DBallow_to_accept_stage_by_email;
    QLineEdit *DBacceptance_key;
    QCheckBox *DBadd_stage_files_to_email;
    QCheckBox *DBadd_summary_to_email;
    QPlainTextEdit *DBopis_etapu;

    // One date and one moment: the set box with its day count, the clear box.
    struct DateRule {
        QCheckBox *set = nullptr;
        fw::NullableSpinBox *days = nullptr;
        QLabel *daysLabel = nullptr;
        QCheckBox *clear = nullptr;
    };
    // Start signal, start validity, end signal, end validity.
    QList<DateRule> DateRules;

protected:
    // `userColumn`: the column naming the user; `initiatorEntry`: the list
    // offers "(Inicjator postępowania)" as id -1.
    TEdycjaEtapuForm(fw::FrameworkContext &ctx, QWidget *owner, const QString &userColumn, bool initiatorEntry);
    void RefreshForm() override;

private:
    void buildDefinitionPage();
    void buildAdvancedPage();
    void buildNotesPage();
    void dateRuleRows(fw::FormBuilder &f, QWidget *page, bool start);
    QCheckBox *dateRuleRow(fw::FormBuilder &f, QWidget *page, DateRule &rule, const QString &setColumn,
                           const QString &setCaption, const QString &daysColumn, const QString &daysCaption);
    void setBoxChanged(const DateRule &rule);
    void clearBoxChanged(const DateRule &rule);
    void fillLists();
    void chooseHandler(bool position);
    QString m_userColumn;
    bool m_initiatorEntry;
    QLabel *m_handlerLabel = nullptr;
    QLabel *m_keyLabel = nullptr;
};

// A planned stage of one proceeding (postepowania_osoby).
class TEdycjaEtapuPostepowaniaForm : public TEdycjaEtapuForm {
    Q_OBJECT
public:
    TEdycjaEtapuPostepowaniaForm(fw::FrameworkContext &ctx, QWidget *owner);
};

// A stage of a proceeding template (szablony_postepowan_osoby) or of a
// user's default path (uzytkownicy_domyslni_uczestnicy_postepowania).
class TEdycjaEtapuSzablonuForm : public TEdycjaEtapuForm {
    Q_OBJECT
public:
    TEdycjaEtapuSzablonuForm(fw::FrameworkContext &ctx, QWidget *owner);
};

// Opens the editor of stage `rowId` of `table` modally (the template editor
// unless the table is postepowania_osoby); false when the row could not be
// opened.
bool EditPlannedStage(fw::FrameworkContext &ctx, QWidget *owner, const QString &table, int rowId, bool editable);

} // namespace arvena::proceedings
