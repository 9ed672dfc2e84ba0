/*
 * Makes a document a main document or an annex of another one and keeps the window's fields and
 * the stored row in step. Switching the kind clears the numbers and the link; both ways of
 * choosing a main document end in setMainDocument, which stores the link with an annex number and
 * then has KopiujDaneDoAneksu copy data across. Much of this is written to the database straight
 * away, not on OK. The controls are placed in rows of the description page, which must exist
 * before this page is constructed.
 */
#include "documents/windows/annexpage.h"

#include "documents/windows/classificationpage.h"
#include "documents/windows/descriptionpage.h"
#include "documents/windows/documentcustomersform.h"
#include "documents/windows/documentpicker.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/numberpage.h"
#include "framework/widgets/editorbinding.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/nullablespinbox.h"
#include "platform/db/connection.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStyle>

#include <algorithm>

namespace arvena::documents {

namespace {
const QString kChangeProposed = QStringLiteral("okno_dokumentu_zmiana_domyslnego_numeru");
const QString kEditNumber = QStringLiteral("okno_dokumentu_edycja_numeru_rejestracyjnego");
const QString kModule = QStringLiteral("moduly_dokumenty");
// Main documents: plain documents and finished proceedings that are no annex.
const QString kMainDocuments = QStringLiteral("(K.aneks_do_id is null or K.aneks_do_id = 0) and "
                                              "(K.postepowanie_status is null or K.postepowanie_status = 'fin')");
} // namespace

QSqlRecord storedDocument(const QSqlDatabase &db, int documentId)
{
    QSqlQuery q = db::execute(db, QStringLiteral("select * from dokumenty where id = ?"), {documentId}, db::Access::Read);
    return q.next() ? q.record() : QSqlRecord();
}

AnnexPage::AnnexPage(TDokumentyNowyForm &window) : m_window(window)
{
    DescriptionPage &d = *window.Metryczka;
    QWidget *kindParent = d.KindRow->parentWidget();
    // Both radio buttons get the same parent, and Qt makes such siblings exclusive: checking one
    // unchecks the other without a button group.
    DokumentGlownyRB = new QRadioButton(QStringLiteral("Dokument główny"), kindParent);
    DokumentGlownyRB->setObjectName(QStringLiteral("DokumentGlownyRB"));
    DokumentGlownyRB->setChecked(true);
    AneksRB = new QRadioButton(QStringLiteral("Aneks"), kindParent);
    AneksRB->setObjectName(QStringLiteral("AneksRB"));
    d.KindRow->addWidget(DokumentGlownyRB);
    d.KindRow->addWidget(AneksRB);
    d.KindRow->addStretch(1);
    // The signal is clicked, not toggled, because setChecked does not emit it. Loading a stored
    // annex therefore never reaches clearKind, which would wipe its numbers.
    for (QRadioButton *b : {DokumentGlownyRB, AneksRB})
        QObject::connect(b, &QRadioButton::clicked, b, [this] { AneksRBClick(true); });

    QWidget *numberParent = d.NumberRow->parentWidget();
    Label1 = new QLabel(QStringLiteral("-"), numberParent);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The annex number is bound like every editor; its label stays unseen.
    auto *labels = new QWidget(numberParent);
    labels->hide();
    fw::FormBuilder f = window.pageFields(labels);
    DBnr_aneksu = f.spin(QStringLiteral("DBnr_aneksu"), QStringLiteral("Nr aneksu"));
    // Moved out of the hidden helper widget, since a child of a hidden parent cannot be seen; the
    // label stays behind.
    DBnr_aneksu->setParent(numberParent);
    DBnr_aneksu->setFixedWidth(80);
    d.NumberRow->addWidget(Label1);
    d.NumberRow->addWidget(DBnr_aneksu);
    QObject::connect(DBnr_aneksu, &QAbstractSpinBox::editingFinished, DBnr_aneksu, [this] { DBnr_aneksuExit(); });
    WybierzDokumentGlownyBtn = button(QStringLiteral("WybierzDokumentGlownyBtn"),
                                      QStringLiteral("Wybierz dokument główny z bazy"),
                                      QStyle::SP_FileDialogContentsView, &AnnexPage::WybierzDokumentGlownyBtnClick);
    WstawDokumentGlownyBtn = button(QStringLiteral("WstawDokumentGlownyBtn"),
                                    QStringLiteral("Wstaw zaznaczony dokument jako dokument główny"),
                                    QStyle::SP_ArrowLeft, &AnnexPage::WstawDokumentGlownyBtnClick);
    EdycjaDokumentuGlownegoBtn = button(QStringLiteral("EdycjaDokumentuGlownegoBtn"),
                                        QStringLiteral("Edycja dokumentu głównego"), QStyle::SP_FileDialogDetailedView,
                                        &AnnexPage::EdycjaDokumentuGlownegoBtnClick);
    // The picker and the editing window are called through replaceable functions, so the button
    // handlers depend only on the returned id or the returned bool.
    PickMainDocument = [this] { return pickDocument(m_window, kMainDocuments); };
    EditMainDocument = [this](int mainId) {
        // A second document window, modal over this one and destroyed when the call returns.
        TDokumentyNowyForm main(m_window.frameworkContext(), &m_window);
        main._ModuleName = kModule;
        if (!m_window.frameworkContext().session.CheckPrivEdit(kModule))
            main.SetFormEditable(false);
        // A document that cannot be opened gives the same answer as a cancelled window, so the
        // caller leaves the shown number alone.
        if (!main.SetId(mainId, 0, QStringLiteral("dokumenty"), m_window.windowTitle()))
            return false;
        main.SetFields();
        return main.showModal() == QDialog::Accepted;
    };
    // The main document choice is checked at this point, so the annex controls are hidden even
    // before load runs.
    layoutKind();
}

// Appends the button to the number row, so the order of the calls in the constructor is the order
// on the screen.
QPushButton *AnnexPage::button(const QString &name, const QString &hint, int picture, void (AnnexPage::*handler)())
{
    QHBoxLayout *row = m_window.Metryczka->NumberRow;
    auto *b = new QPushButton(row->parentWidget());
    b->setObjectName(name);
    b->setToolTip(TranslateText(hint));
    b->setIcon(m_window.style()->standardIcon(QStyle::StandardPixmap(picture)));
    // In a dialog an auto-default button could be pressed by Enter in an input field; that would
    // open a picker by accident.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this, handler] { (this->*handler)(); });
    row->addWidget(b);
    return b;
}

// Built anew on each call from the window's connection and user, so nothing is held between calls.
RegistrationNumbers AnnexPage::numbers() const
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    return RegistrationNumbers(ctx.db, ctx.userId());
}

// Reads the window's field, not the database. A null converts to 0, so callers treat "none" and 0
// alike by testing for a value above 0.
int AnnexPage::mainDocument() const
{
    return m_window.fieldValue(QStringLiteral("aneks_do_id")).toInt();
}

bool AnnexPage::annexChosen() const
{
    return AneksRB->isChecked();
}

void AnnexPage::load(const DocumentState &state)
{
    (mainDocument() > 0 ? AneksRB : DokumentGlownyRB)->setChecked(true);
    // A stored row keeps its kind: the row of the choice goes.
    DokumentGlownyRB->setVisible(state.isNew);
    AneksRB->setVisible(state.isNew);
    // The parent of the radio buttons is expected to be one field of a form layout; hiding that
    // row takes its caption along. With another kind of layout just the two buttons disappear.
    QWidget *kind = DokumentGlownyRB->parentWidget();
    if (auto *form = qobject_cast<QFormLayout *>(kind->parentWidget()->layout()))
        form->setRowVisible(kind, state.isNew);
    layoutKind();
}

void AnnexPage::refresh(const DocumentState &)
{
    layoutKind();
}

// Works out the whole layout from the current choice, rights and editability, so it may be called
// at any time. Both branches set the same properties of the number and the section label, so
// nothing of the other kind is left over after a switch.
void AnnexPage::layoutKind()
{
    const UserSession &session = m_window.frameworkContext().session;
    const bool editable = m_window.FormEditable();
    const bool isNew = m_window._append;
    const bool annex = annexChosen();
    QLineEdit *number = m_window.Metryczka->DBnr_rejestracyjny;
    QLabel *section = m_window.Metryczka->DocumentNameSectLabel;
    Label1->setVisible(annex);
    DBnr_aneksu->setVisible(annex);
    // A new row and a stored one are governed by different privileges: changing the proposed
    // number, and editing a registered one.
    const bool mayNumber = isNew ? session.CheckPriv(kChangeProposed) : session.CheckPriv(kEditNumber);
    if (annex) {
        // A new annex may choose its main document without the number privilege, as it needs one
        // to be complete; a stored annex needs the privilege. With a new editable row and no
        // privilege, the pick buttons are shown but the annex number stays disabled.
        const bool pick = editable && (isNew || mayNumber);
        WybierzDokumentGlownyBtn->setVisible(pick);
        WstawDokumentGlownyBtn->setVisible(pick);
        EdycjaDokumentuGlownegoBtn->setVisible(editable && session.CheckPrivEdit(kModule));
        DBnr_aneksu->setEnabled(editable && mayNumber);
        // For an annex this field shows the main document's number, so it is locked whatever the
        // rights. Right alignment sets it against the dash and the annex number, as in 125 - 2.
        number->setEnabled(false);
        number->setAlignment(Qt::AlignRight);
        section->setText(TranslateText(QStringLiteral("Aneks")));
        section->setStyleSheet(QStringLiteral("color: blue"));
    } else {
        for (QPushButton *b : {WybierzDokumentGlownyBtn, WstawDokumentGlownyBtn, EdycjaDokumentuGlownegoBtn})
            b->hide();
        number->setEnabled(editable && mayNumber);
        number->setAlignment(Qt::AlignLeft);
        section->setText(TranslateText(QStringLiteral("Dokument")));
        section->setStyleSheet(QString());
    }
}

void AnnexPage::clearKind()
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    // The row gives up what the other kind held, at once, as the number is
    // held at once; a main document's number is proposed anew (the main
    // document's, which an annex carries, is taken).
    db::execute(ctx.db,
                QStringLiteral("update dokumenty set nr_rejestracyjny = null, nr_rej_indeks = null, "
                               "nr_aneksu = null, aneks_do_id = null where id = ?"),
                {m_window.id()});
    // The window's field follows only after the update went through; if that throws, the field
    // keeps its old main document.
    m_window.setFieldValue(QStringLiteral("aneks_do_id"), QVariant());
    // The editor starts at 1 while the update has just set nr_aneksu to null; setMainDocument or
    // CheckAnnexNumber stores a number later.
    DBnr_aneksu->setNumber(1);
}

void AnnexPage::AneksRBClick(bool clicked)
{
    // The layout comes first, so it fits the chosen kind even if the database work below fails.
    layoutKind();
    if (!clicked)
        return;
    try {
        // Must precede proposeNumber: run afterwards, it would set the newly proposed number to
        // null again.
        clearKind();
        if (annexChosen())
            m_window.Metryczka->DBnr_rejestracyjny->clear();
        else
            m_window.Numery->proposeNumber();
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
}

int AnnexPage::GetNextAnnexNumber() const
{
    return numbers().nextAnnexNumber(mainDocument(), m_window.id());
}

// Tests the annex number against the main document. An empty number or a missing main document
// passes, as there is nothing to compare. On a new row the outcome is stored at once: an accepted
// 3 is written to nr_aneksu, a refused 3 sets it to null. A stored row is only checked.
bool AnnexPage::CheckAnnexNumber()
{
    const std::optional<int> annexNumber = DBnr_aneksu->number();
    const int mainId = mainDocument();
    if (!annexNumber || mainId <= 0)
        return true;
    QString refusal;
    try {
        refusal = numbers().annexNumberRefusal(mainId, *annexNumber, m_window.id());
        if (refusal.isEmpty() && m_window._append)
            db::execute(m_window.frameworkContext().db, QStringLiteral("update dokumenty set nr_aneksu = ? where id = ?"),
                        {*annexNumber, m_window.id()});
        else if (!refusal.isEmpty() && m_window._append)
            db::execute(m_window.frameworkContext().db,
                        QStringLiteral("update dokumenty set nr_aneksu = null where id = ?"), {m_window.id()});
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
        return false; // a check that cannot tell refuses
    }
    if (refusal.isEmpty())
        return true;
    m_window.warning(TranslateText(refusal));
    // The page is brought to the front before the focus is set, because a field on a hidden tab
    // cannot take the focus.
    m_window.showPage(m_window.Metryczka->Page);
    m_window.SetFieldFocus(DBnr_aneksu);
    return false;
}

void AnnexPage::DBnr_aneksuExit()
{
    // Brings a typed number into 1 to 9999 before it is checked: 0 becomes 1 and 12000 becomes
    // 9999. An empty editor stays empty.
    if (std::optional<int> n = DBnr_aneksu->number(); n && (*n < 1 || *n > 9999))
        DBnr_aneksu->setNumber(std::clamp(*n, 1, 9999));
    // Losing the focus while the window is not yet shown starts no check, so no warning appears
    // during loading.
    if (m_window.FormShowed && annexChosen())
        CheckAnnexNumber();
}

QList<OkCheck> AnnexPage::okChecks(const DocumentState &)
{
    if (!annexChosen())
        return {};
    // Comes before the number check, which passes when no main document is set; the missing choice
    // is thus refused here. The lambda reads the field when the check runs, not when the list is
    // made.
    OkCheck chosen{OkCheck::Number, m_window.Metryczka->caption(), [this] {
                       return mainDocument() > 0 ? QString()
                                                 : TranslateText(QStringLiteral("Dokument główny nie został wybrany."));
                   }};
    // The text "refused" just has to be non-empty to count as a refusal. CheckAnnexNumber has
    // already told the user why, which the shown flag records.
    OkCheck annex{OkCheck::Number, QString(),
                  [this] { return CheckAnnexNumber() ? QString() : QStringLiteral("refused"); }};
    annex.shown = true;
    return {chosen, annex};
}

bool AnnexPage::confirmed(const QString &question) const
{
    return confirmedByUser(question);
}

void AnnexPage::setMainDocument(int mainId)
{
    // A value of 0 is what a cancelled pick returns. A document cannot be its own annex, and
    // choosing the same main document again would needlessly assign another annex number.
    if (mainId <= 0 || mainId == m_window.id() || mainId == mainDocument())
        return;
    // The question is put for a stored row only; a new one is changed without asking.
    if (!m_window._append && !confirmed(QStringLiteral("Czy na pewno zmienić dokument główny?")))
        return;
    try {
        RegistrationNumbers store = numbers();
        // Keeps the annex number at 1 or more: a result of 0 becomes 1, a result of 4 stays 4.
        const int annexNumber = std::max(store.nextAnnexNumber(mainId, m_window.id()), 1);
        // The store is written before the fields, so if this call throws the window still shows
        // the previous main document.
        store.setMainDocument(m_window.id(), mainId, annexNumber);
        m_window.setFieldValue(QStringLiteral("aneks_do_id"), mainId);
        m_window.Metryczka->DBnr_rejestracyjny->setText(store.mainNumber(mainId).toString());
        DBnr_aneksu->setNumber(annexNumber);
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
        return;
    }
    // Reached only once the link is stored. It catches its own errors, so a failed copy does not
    // undo the link.
    KopiujDaneDoAneksu(mainId);
}

void AnnexPage::WybierzDokumentGlownyBtnClick()
{
    // The module right is checked before the picker opens; the picked id is then judged by
    // setMainDocument.
    if (moduleGranted(m_window))
        setMainDocument(PickMainDocument());
}

void AnnexPage::WstawDokumentGlownyBtnClick()
{
    const int focused = focusedDocumentOfOpenRegister(m_window);
    if (focused <= 0)
        return;
    try {
        // The register's focused row did not pass through the picker's condition, so the stored
        // row is tested here. An unsuitable one is ignored without a message.
        const QSqlRecord row = storedDocument(m_window.frameworkContext().db, focused);
        const QString status = row.value(QStringLiteral("postepowanie_status")).toString();
        // An annex or a proceeding under way is no main document.
        if (row.isEmpty() || !row.value(QStringLiteral("aneks_do_id")).isNull()
            || !(row.value(QStringLiteral("postepowanie_status")).isNull() || status == QLatin1String("fin")))
            return;
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
        return;
    }
    setMainDocument(focused);
}

void AnnexPage::EdycjaDokumentuGlownegoBtnClick()
{
    const int mainId = mainDocument();
    if (mainId <= 0 || !EditMainDocument(mainId))
        return;
    try {
        // The number may have been changed in the window just confirmed, so it is read again from
        // the database.
        m_window.Metryczka->DBnr_rejestracyjny->setText(numbers().mainNumber(mainId).toString());
    } catch (const std::exception &e) {
        m_window.frameworkContext().showError(e);
    }
}

void AnnexPage::KopiujDaneDoAneksu(int dokument_glowny_id)
{
    fw::FrameworkContext &ctx = m_window.frameworkContext();
    // The fields are copied one after another; an exception stops the rest, while what was copied
    // before it stays.
    try {
        // Any status that is not null makes this document a proceeding when the flags are looked
        // up.
        const bool proceeding = !m_window.fieldValue(QStringLiteral("postepowanie_status")).isNull();
        const AnnexCopyFlags flags = numbers().copyFlags(dokument_glowny_id, proceeding);
        if (!flags.any())
            return;
        // The question is asked only when the flags demand it; otherwise the data is copied
        // without asking.
        if (flags.ask && !confirmed(QStringLiteral("Czy skopiować wymagane dane z dokumentu głównego do aneksu?")))
            return;
        const QSqlRecord main = storedDocument(ctx.db, dokument_glowny_id);
        if (main.isEmpty())
            return;
        auto text = [&main](const char *column) { return UnQuotText(main.value(QLatin1String(column)).toString()); };
        if (flags.name)
            m_window.Metryczka->DBnazwa->setText(text("nazwa"));
        // The lists are copied inside the database, so this has to run before the customers and
        // categories are refreshed below, or the window would show the old ones.
        numbers().copyLists(m_window.id(), dokument_glowny_id, flags);
        if (flags.contractors)
            m_window.refreshCustomers();
        // A main document without a responsible person leaves the annex's own value in place; the
        // document type below is treated the same way.
        if (flags.responsible && !main.value(QStringLiteral("uzytkownik_odpowiedzialny_id")).isNull())
            m_window.setEditorValue(QStringLiteral("uzytkownik_odpowiedzialny_id"),
                                    main.value(QStringLiteral("uzytkownik_odpowiedzialny_id")));
        if (flags.signature)
            m_window.Metryczka->DBsygnatura->setText(text("sygnatura"));
        if (flags.categories)
            m_window.refreshCategories();
        if (flags.description)
            m_window.Metryczka->DBopis->setPlainText(text("opis"));
        if (flags.type && !main.value(QStringLiteral("typ_dokumentu_id")).isNull())
            m_window.setEditorValue(QStringLiteral("typ_dokumentu_id"), main.value(QStringLiteral("typ_dokumentu_id")));
        // For a document whose status is "run" the files are left out even if the flag asks for
        // them.
        if (flags.files && m_window.fieldValue(QStringLiteral("postepowanie_status")).toString() != QLatin1String("run"))
            m_window.CopyDocumentFiles(dokument_glowny_id);
        // Dates are passed on even when they are null, unlike the responsible person and the type.
        if (flags.dates)
            for (const char *column : {"data_dokumentu", "data_sygnalizacji", "data_waznosci"})
                m_window.setEditorValue(QLatin1String(column), main.value(QLatin1String(column)));
    } catch (const std::exception &e) {
        ctx.showError(e);
    }
}

} // namespace arvena::documents
