/*
 * Edits one planned stage, either of a proceeding or of a template, in a form shared by two small
 * subclasses that differ in the user column and in the initiator entry. The constructor builds the
 * three pages before it fills the lookups, and SetFields then derives the handler choice from the
 * loaded record. Handlers of the radio buttons and check boxes keep dependent values consistent
 * and leave the enabled states to RefreshForm. OkButtonClick checks the reply key and the day
 * counts before the base class goes on.
 */
#include "proceedings/windows/edycjaetapuform.h"

#include "framework/widgets/formrows.h"
#include "framework/widgets/nullablespinbox.h"
#include "shell/core/translation/translation.h"
#include "shell/positions/rolesform.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace arvena::proceedings {

namespace {
const QString kYes = QStringLiteral("yes");
// EditPlannedStage compares the table name with this one to choose the window.
const QString kProceedingPath = QStringLiteral("postepowania_osoby");
constexpr int kMaxDays = 9999;

// Active users: full name, login and department. The initiator entry (id -1)
// sorts first.
const char *const kUsersSql =
    "select U.id, dbo.UnQuotText(U.imie_nazwisko) || ' (' || dbo.UnQuotText(U.login) || coalesce(', ' || "
    "dbo.UnQuotText(DF.nazwa), '') || ')' as nazwa, 1 as grupa, U.imie_nazwisko as klucz from uzytkownicy U "
    "left join dzialy_firmy DF on DF.id = U.dzial_id where U.sys_deleted = 'no' and U.aktywny = 'yes'";
// Appended to the users' select, so it must supply the same four columns. Its group 0 precedes the
// users' group 1, and the placeholder takes the translated caption.
const char *const kInitiatorSql = " union all select -1, '(' || ? || ')', 0, ''";
// The text shown is a shortened path, but the order follows the full one.
const char *const kPositionsSql =
    "select S.id, dbo.ShortenRolePath(dbo.GetRolePath(S.id), 100) from roles S where S.sys_deleted = 'no' and "
    "S.icon = 0 order by dbo.GetRolePath(S.id)";

// Gives null for a page without a form layout. The helpers below use the result unchecked, so they
// may be called only for pages laid out as forms.
QFormLayout *formOf(QWidget *page)
{
    return qobject_cast<QFormLayout *>(page->layout());
}

// Puts `label` in place of the caption of the editor's row; the caption stays
// (hidden) for the change log.
void relabel(QWidget *page, QWidget *editor, QWidget *label)
{
    int row = -1;
    QFormLayout::ItemRole role;
    // The editor must itself stand in a cell of the form; for one nested in another layout the row
    // stays -1.
    formOf(page)->getWidgetPosition(editor, &row, &role);
    if (QLayoutItem *old = formOf(page)->itemAt(row, QFormLayout::LabelRole)) {
        // The widget is fetched before its layout item is deleted. Deleting the item frees the
        // cell for the new label but leaves the caption widget alive.
        QWidget *caption = old->widget();
        formOf(page)->removeItem(old);
        delete old;
        caption->hide();
    }
    formOf(page)->setWidget(row, QFormLayout::LabelRole, label);
}

// Takes the row of a bound editor out of its form, leaving its widgets.
void takeRow(QWidget *page, QWidget *editor)
{
    // takeRow hands the two layout items to the caller, who has to delete them; the widgets they
    // held remain and can be placed in another layout.
    const QFormLayout::TakeRowResult taken = formOf(page)->takeRow(editor);
    delete taken.labelItem;
    delete taken.fieldItem;
}
} // namespace

TEdycjaEtapuForm::TEdycjaEtapuForm(fw::FrameworkContext &ctx, QWidget *owner, const QString &userColumn,
                                   bool initiatorEntry)
    : fw::TFormClassForm(ctx, owner), m_userColumn(userColumn), m_initiatorEntry(initiatorEntry)
{
    setWindowTitle(TranslateText(QStringLiteral("Etap postępowania")));
    // The pages come first because fillLists needs the lookups they create.
    buildDefinitionPage();
    buildAdvancedPage();
    buildNotesPage();
    fillLists();
    resize(640, 620);
}

void TEdycjaEtapuForm::buildDefinitionPage()
{
    PC->setTabText(0, TranslateText(QStringLiteral("Definicja etapu")));
    QWidget *page = firstPage();
    fw::FormBuilder f = fields(page);
    m_handlerLabel = f.section(QStringLiteral("OsobaLabel"), QStringLiteral("Osoba przypisana do etapu"));
    // The name is built from the column: DBuzytkownik_id for a proceeding's stage,
    // DBuczestnik_postepowania_id for a template's.
    DBuser = f.lookup(QStringLiteral("DB") + m_userColumn, QStringLiteral("Użytkownik"), {});
    UzytkownikRB = new QRadioButton(TranslateText(QStringLiteral("Użytkownik")), page);
    UzytkownikRB->setObjectName(QStringLiteral("UzytkownikRB"));
    relabel(page, DBuser, UzytkownikRB);
    DBstanowisko_id = f.lookup(QStringLiteral("DBstanowisko_id"), QStringLiteral("Stanowisko"), {});
    StanowiskoRB = new QRadioButton(TranslateText(QStringLiteral("Stanowisko")), page);
    StanowiskoRB->setObjectName(QStringLiteral("StanowiskoRB"));
    relabel(page, DBstanowisko_id, StanowiskoRB);
    BTRolesBtn = fw::sideButton(page, QStringLiteral("BTRolesBtn"), QStringLiteral("view-list-tree"),
                                QStringLiteral("Lista stanowisk"));
    fw::besideEditor(DBstanowisko_id, BTRolesBtn);

    DBnazwa_etapu = f.text(QStringLiteral("DBnazwa_etapu"), QStringLiteral("Opcjonalna nazwa etapu"));
    DBnazwa_etapu->setMaxLength(100);
    // The pattern admits lower-case letters without diacritics, digits and underscores, and also
    // an empty name.
    DBsystemowa_nazwa_etapu = f.masked(QStringLiteral("DBsystemowa_nazwa_etapu"),
                                       QStringLiteral("Nazwa systemowa etapu"), QStringLiteral("[a-z0-9_]*"));
    DBsystemowa_nazwa_etapu->setMaxLength(50);
    dateRuleRows(f, page, true);
    dateRuleRows(f, page, false);
    f.section(QStringLiteral("PowiadomieniaLabel"), QStringLiteral("Powiadomienia"));
    DBwyslij_przypomnienie = fw::checkRow(f, page, QStringLiteral("DBwyslij_przypomnienie"),
                                          QStringLiteral("Wyślij przypomnienie po osiągnięciu daty sygnalizacji"));
    DBwyslij_powiadomienie_do_przelozonego =
        fw::checkRow(f, page, QStringLiteral("DBwyslij_powiadomienie_do_przelozonego"),
                     QStringLiteral("Wyślij powiadomienie do przełożonego po przekroczeniu daty ważności"));

    // clicked reports the user's choice only; the setChecked call in chooseHandler does not raise
    // it, so the handler is not entered again.
    connect(UzytkownikRB, &QRadioButton::clicked, this, &TEdycjaEtapuForm::UzytkownikRBClick);
    connect(StanowiskoRB, &QRadioButton::clicked, this, &TEdycjaEtapuForm::StanowiskoRBClick);
    connect(BTRolesBtn, &QToolButton::clicked, this, &TEdycjaEtapuForm::BTRolesBtnClick);
    // The refreshes that other boxes also run change nothing here: the pairs
    // below keep each moment and date consistent by themselves.
}

// Builds the rows for the start or the end of the stage: two set boxes with day counts, then two
// clear boxes. The column names need both word forms. For the start, the signal date uses
// rozpoczecie_ustaw_date_sygnalizacji, data_sygnalizacji_dni_od_rozpoczecia and
// rozpoczecie_wyczysc_date_sygnalizacji.
void TEdycjaEtapuForm::dateRuleRows(fw::FormBuilder &f, QWidget *page, bool start)
{
    const QString moment = start ? QStringLiteral("rozpoczecie") : QStringLiteral("zakonczenie");
    const QString from = start ? QStringLiteral("rozpoczecia") : QStringLiteral("zakonczenia");
    const QString daysCaption =
        start ? QStringLiteral("dni od daty rozpoczęcia etapu") : QStringLiteral("dni od daty zakończenia etapu");
    f.section(moment + QStringLiteral("Label"),
              start ? QStringLiteral("Rozpoczęcie etapu") : QStringLiteral("Zakończenie etapu"));
    DateRule signal;
    DateRule validity;
    dateRuleRow(f, page, signal, moment + QStringLiteral("_ustaw_date_sygnalizacji"),
                QStringLiteral("Ustaw datę sygnalizacji na"), QStringLiteral("data_sygnalizacji_dni_od_") + from,
                daysCaption);
    dateRuleRow(f, page, validity, moment + QStringLiteral("_ustaw_date_waznosci"),
                QStringLiteral("Ustaw datę ważności na"), QStringLiteral("data_waznosci_dni_od_") + from, daysCaption);
    signal.clear = fw::checkRow(f, page, QStringLiteral("DB") + moment + QStringLiteral("_wyczysc_date_sygnalizacji"),
                                QStringLiteral("Wyczyść datę sygnalizacji"));
    validity.clear = fw::checkRow(f, page, QStringLiteral("DB") + moment + QStringLiteral("_wyczysc_date_waznosci"),
                                  QStringLiteral("Wyczyść datę ważności"));
    // The rules are stored and connected once their clear boxes exist. Both the list and the
    // lambdas keep copies, since the local rules end with this method.
    for (const DateRule &rule : {signal, validity}) {
        DateRules.append(rule);
        connect(rule.set, &QCheckBox::stateChanged, this, [this, rule] { setBoxChanged(rule); });
        connect(rule.clear, &QCheckBox::stateChanged, this, [this, rule] { clearBoxChanged(rule); });
    }
}

QCheckBox *TEdycjaEtapuForm::dateRuleRow(fw::FormBuilder &f, QWidget *page, DateRule &rule, const QString &setColumn,
                                         const QString &setCaption, const QString &daysColumn,
                                         const QString &daysCaption)
{
    // One line: the set box, its day count and the count's caption after it.
    rule.set = f.check(QStringLiteral("DB") + setColumn, setCaption);
    // lastLabel has to be read before the next row is made, because it then refers to that row's
    // label.
    QLabel *setLabel = f.lastLabel();
    rule.days = f.spin(QStringLiteral("DB") + daysColumn, daysCaption);
    rule.daysLabel = f.lastLabel();
    // Both rows leave the form before their widgets are joined in one line; otherwise the widgets
    // would still belong to their old cells.
    takeRow(page, rule.set);
    takeRow(page, rule.days);
    setLabel->hide();
    rule.set->setText(TranslateText(setCaption));
    // The day counts of both dates stand in one column.
    const QFontMetrics metrics = rule.set->fontMetrics();
    // Both boxes get the width of the wider caption plus 30: captions of 180 and 150 pixels give
    // 210 for each.
    rule.set->setMinimumWidth(
        std::max(metrics.horizontalAdvance(TranslateText(QStringLiteral("Ustaw datę sygnalizacji na"))),
                 metrics.horizontalAdvance(TranslateText(QStringLiteral("Ustaw datę ważności na"))))
        + 30);
    rule.days->setFixedWidth(rule.days->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 40);
    auto *line = new QHBoxLayout;
    line->addWidget(rule.set);
    line->addWidget(rule.days);
    line->addWidget(rule.daysLabel);
    line->addStretch(1);
    formOf(page)->addRow(line);
    return rule.set;
}

void TEdycjaEtapuForm::buildAdvancedPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("ZaawansowanePage"),
                                   TranslateText(QStringLiteral("Ustawienia zaawansowane")));
    fw::FormBuilder f = fields(page);
    f.section(QStringLiteral("OpcjeLabel"), QStringLiteral("Opcje etapu"));
    DBetap_aktywny = fw::checkRow(f, page, QStringLiteral("DBetap_aktywny"),
                                  QStringLiteral("Etap aktywny (biorący udział w procesie)"));
    f.section(QStringLiteral("AkceptacjaLabel"), QStringLiteral("Akceptacja etapu bez logowania do aplikacji"));
    DBallow_to_accept_stage_by_email = fw::checkRow(
        f, page, QStringLiteral("DBallow_to_accept_stage_by_email"),
        QStringLiteral("Pozwalaj na akceptację lub odrzucenie etapu za pomocą e-maila zwrotnego"));
    DBacceptance_key = f.text(QStringLiteral("DBacceptance_key"), QStringLiteral("Klucz odpowiedzi"));
    DBacceptance_key->setMaxLength(100);
    // Kept because RefreshForm enables this label together with the choice of replying by e-mail.
    m_keyLabel = f.lastLabel();
    const QString hint = TranslateText(QStringLiteral(
        "Ciąg znaków, który należy wprowadzić w pierwszej linii wiadomości z odpowiedzią, aby etap postępowania "
        "został zaakceptowany. Wprowadzenie dowolnego innego ciągu spowoduje przekazanie postępowania do poprzedniego "
        "etapu. Wielkość znaków jest ignorowana."));
    DBacceptance_key->setToolTip(hint);
    fw::noteRow(page, QStringLiteral("KluczInfoLabel"), hint);
    DBadd_stage_files_to_email =
        fw::checkRow(f, page, QStringLiteral("DBadd_stage_files_to_email"),
                     QStringLiteral("Dołącz do wiadomości z powiadomieniem kopię plików postępowania"));
    DBadd_summary_to_email =
        fw::checkRow(f, page, QStringLiteral("DBadd_summary_to_email"),
                     QStringLiteral("Dołącz do wiadomości z powiadomieniem podsumowanie przebiegu postępowania"));
    connect(DBallow_to_accept_stage_by_email, &QCheckBox::stateChanged, this,
            &TEdycjaEtapuForm::DBallow_to_accept_stage_by_emailClick);
}

void TEdycjaEtapuForm::buildNotesPage()
{
    QWidget *page = fw::addTabPage(PC, QStringLiteral("UwagiPage"), TranslateText(QStringLiteral("Uwagi")));
    fw::FormBuilder f = fields(page);
    DBopis_etapu = f.memo(QStringLiteral("DBopis_etapu"), QStringLiteral("Uwagi"));
    // The tab already carries the same caption.
    f.lastLabel()->hide();
    DBopis_etapu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TEdycjaEtapuForm::fillLists()
{
    QString users = QString::fromUtf8(kUsersSql);
    QVariantList values;
    // The extra select and its one bound value are added together, so the number of placeholders
    // always matches the values.
    if (m_initiatorEntry) {
        users += QString::fromUtf8(kInitiatorSql);
        values << TranslateText(QStringLiteral("Inicjator postępowania"));
    }
    // The outer select drops the two sorting columns from the result and orders the initiator and
    // the users as one list.
    users = QStringLiteral("select id, nazwa from (%1) L order by grupa, klucz").arg(users);
    fw::refillLookup(DBuser, fw::lookupItems(context().db, users, values), QVariant());
    fw::refillLookup(DBstanowisko_id, fw::lookupItems(context().db, QString::fromUtf8(kPositionsSql)), QVariant());
}

void TEdycjaEtapuForm::SetFields()
{
    fw::TFormClassForm::SetFields();
    // A position is chosen only if the list offers some and the record names one. A null or zero
    // stanowisko_id falls back to the user.
    chooseHandler(DBstanowisko_id->count() > 0 && fieldValue(QStringLiteral("stanowisko_id")).toInt() > 0);
    // Called explicitly because a box loaded in the state it already had sends no stateChanged. It
    // also empties a key left in a record without e-mail acceptance.
    DBallow_to_accept_stage_by_emailClick();
}

// Makes one kind of handler current and empties the other lookup, so that a stage does not keep
// both a user and a position. Setting one radio button releases the other, as they share a parent.
void TEdycjaEtapuForm::chooseHandler(bool position)
{
    (position ? StanowiskoRB : UzytkownikRB)->setChecked(true);
    (position ? DBuser : DBstanowisko_id)->setCurrentIndex(-1);
    m_handlerLabel->setBuddy(position ? DBstanowisko_id : DBuser);
    RefreshForm();
}

void TEdycjaEtapuForm::UzytkownikRBClick()
{
    chooseHandler(false);
}

void TEdycjaEtapuForm::StanowiskoRBClick()
{
    chooseHandler(true);
}

void TEdycjaEtapuForm::BTRolesBtnClick()
{
    const int current = fw::lookupValue(DBstanowisko_id).toInt();
    // A result of zero or less leaves the lookup alone. After a pick the positions are read again,
    // so one added since the window opened can be selected too.
    const int picked = TRolesForm::ChooseRole(context(), this, current > 0 ? current : 0, false);
    if (picked > 0)
        fw::refillLookup(DBstanowisko_id, fw::lookupItems(context().db, QString::fromUtf8(kPositionsSql)), picked);
}

void TEdycjaEtapuForm::DBallow_to_accept_stage_by_emailClick()
{
    if (DBallow_to_accept_stage_by_email->checkState() != Qt::Checked && !DBacceptance_key->text().isEmpty())
        DBacceptance_key->setText(QString());
    RefreshForm();
}

// Setting a date and clearing it exclude each other. Unchecking the clear box calls
// clearBoxChanged, which does nothing for an unchecked box, so the two handlers do not call each
// other endlessly. Both boxes may be off.
void TEdycjaEtapuForm::setBoxChanged(const DateRule &rule)
{
    if (rule.set->checkState() == Qt::Checked) {
        rule.clear->setCheckState(Qt::Unchecked);
        // A set rule always carries its count.
        if (!rule.days->number())
            rule.days->setNumber(1);
    }
    RefreshForm();
}

// Needs no refresh of its own: if the set box was on, unchecking it runs setBoxChanged, which
// refreshes the form.
void TEdycjaEtapuForm::clearBoxChanged(const DateRule &rule)
{
    if (rule.clear->checkState() == Qt::Checked)
        rule.set->setCheckState(Qt::Unchecked);
}

// Every enabled state in one place: the bound editors follow the window's
// editability, and these follow the choices on top of it.
void TEdycjaEtapuForm::RefreshForm()
{
    const bool editable = FormEditable();
    const bool position = StanowiskoRB->isChecked();
    // Notes are made read-only instead of disabled, so a long text can still be scrolled and
    // copied.
    DBopis_etapu->setEnabled(true);
    DBopis_etapu->setReadOnly(!editable);
    UzytkownikRB->setEnabled(editable);
    // With an empty position list the choice is closed, since there would be nothing to select.
    StanowiskoRB->setEnabled(editable && DBstanowisko_id->count() > 0);
    DBuser->setEnabled(editable && !position);
    DBstanowisko_id->setEnabled(editable && position);
    BTRolesBtn->setEnabled(editable && position);
    for (const DateRule &rule : std::as_const(DateRules)) {
        rule.days->setEnabled(editable && rule.set->checkState() == Qt::Checked);
        rule.daysLabel->setEnabled(editable);
    }
    const bool byMail = DBallow_to_accept_stage_by_email->checkState() == Qt::Checked;
    // The key can be typed only while acceptance by e-mail is on, which is also when OkButtonClick
    // demands it.
    DBacceptance_key->setEnabled(editable && byMail);
    m_keyLabel->setEnabled(byMail);
}

void TEdycjaEtapuForm::OkButtonClick()
{
    // A key made of blanks counts as missing.
    if (DBallow_to_accept_stage_by_email->checkState() == Qt::Checked &&
        DBacceptance_key->text().trimmed().isEmpty()) {
        warning(TranslateText(QStringLiteral("Nie wprowadziłeś klucza odpowiedzi.")));
        SetFieldFocus(DBacceptance_key);
        return;
    }
    for (const DateRule &rule : std::as_const(DateRules)) {
        const std::optional<int> days = rule.days->number();
        // The missing count is tested before the value is read. For a checked box 1 and 9999 pass
        // while 0 and 10000 are refused; the count of an unchecked box is not examined.
        if (rule.set->checkState() == Qt::Checked && (!days || *days < 1 || *days > kMaxDays)) {
            warning(TranslateText(QStringLiteral("Liczba dni musi mieścić się w przedziale od 1 do 9999.")));
            SetFieldFocus(rule.days);
            return;
        }
    }
    // Reached only when the checks have passed; each failure returns earlier with the focus on the
    // field concerned.
    fw::TFormClassForm::OkButtonClick();
}

TEdycjaEtapuPostepowaniaForm::TEdycjaEtapuPostepowaniaForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TEdycjaEtapuForm(ctx, owner, QStringLiteral("uzytkownik_id"), false)
{
    setObjectName(QStringLiteral("EdycjaEtapuPostepowaniaForm"));
    translateForm(QStringLiteral("EdycjaEtapuPostepowania"));
}

// Unlike the proceeding's window, this one asks for the initiator entry, so a stage can be given
// to id -1 instead of a particular user.
TEdycjaEtapuSzablonuForm::TEdycjaEtapuSzablonuForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TEdycjaEtapuForm(ctx, owner, QStringLiteral("uczestnik_postepowania_id"), true)
{
    setObjectName(QStringLiteral("EdycjaEtapuSzablonuForm"));
    translateForm(QStringLiteral("EdycjaEtapuSzablonu"));
}

// Any table other than the proceeding's own path opens the template window. The result tells
// whether the record could be set and the window was shown, not whether the user saved anything.
bool EditPlannedStage(fw::FrameworkContext &ctx, QWidget *owner, const QString &table, int rowId, bool editable)
{
    std::unique_ptr<TEdycjaEtapuForm> editor;
    if (table == kProceedingPath)
        editor = std::make_unique<TEdycjaEtapuPostepowaniaForm>(ctx, owner);
    else
        editor = std::make_unique<TEdycjaEtapuSzablonuForm>(ctx, owner);
    if (!editor->SetId(rowId, 0, table))
        return false;
    // The fields are filled after SetId has succeeded, because the handler choice is read from the
    // record.
    editor->SetFields();
    editor->SetFormEditable(editable);
    editor->showModal();
    return true;
}

} // namespace arvena::proceedings
