/*
 * Runs the window of one task: the constructor builds the editors, SetFields refreshes what is
 * shown once the record's values are in, and PostRecord writes the changes. Priority and the two
 * links each keep their stored value in a hidden line edit, whose textChanged signal redraws the
 * radio buttons or the linked name, so code that changes a value sets the hidden text and leaves
 * the display to follow. Document and contractor share the same methods, which take a Link with
 * the table, module key and editors to work on. Docked registers and pickers are reached through
 * FindRegister and PickLink, which a caller can replace.
 */
#include "proceedings/windows/zadanianowyform.h"

#include "documents/windows/kontrahencinowyform.h"
#include "framework/core/userfielddefs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/registerruns.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "proceedings/core/taskrules.h"
#include "proceedings/windows/zadaniaform.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QToolButton>

namespace arvena::proceedings {

namespace {
const QString kTasks = QStringLiteral("moduly_zadania");
const QString kDocuments = QStringLiteral("moduly_dokumenty");
const QString kContractors = QStringLiteral("moduly_kontrahenci");
const QString kCaptionWidthVar = QStringLiteral("task_addfields");

// A plain list of documents or contractors to pick from, where the program
// has no register of them.
class LinkRegister : public fw::TFormListingForm {
public:
    // One class serves both tables because the number column is aliased: nr_rejestracyjny for
    // documents and numer for contractors both come out as "numer". The field still names the real
    // column, such as K.nr_rejestracyjny, since SQL does not accept a select alias in a where
    // clause.
    LinkRegister(fw::FrameworkContext &ctx, QWidget *owner, bool documents) : TFormListingForm(ctx, owner)
    {
        setObjectName(QStringLiteral("LinkRegister"));
        const QString number = documents ? QStringLiteral("nr_rejestracyjny") : QStringLiteral("numer");
        LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) "
                                             "as record_user, K.id, K.nazwa, K.%1 as numer")
                                  .arg(number));
        declareFields(
            {{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
             {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 255, {}, true},
             {"numer", "Numer", fw::FieldTag::Searched, FieldKind::Text, 50, "K." + number},
             {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
        declareColumns({{"nazwa", 0, true, 360}, {"numer", 0, true, 160}});
        setDefaultOrder({QStringLiteral("nazwa")});
        resize(760, 520);
    }
};

// Changes only the text colour in a copy of the label's palette, and hands the label back so the
// call can wrap its creation.
QLabel *coloured(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}
} // namespace

TZadaniaNowyForm::TZadaniaNowyForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("ZadaniaNowyForm"));
    setWindowTitle(TranslateText(QStringLiteral("Zadanie")));
    // The Link records point at this window's own members and start with a null id editor;
    // buildDefinitionPage sets that pointer once the hidden editors exist, so nothing may use a
    // link before then.
    m_document = {QStringLiteral("dokumenty"), kDocuments, QStringLiteral("Moduł dokumentów nie jest otwarty."),
                  nullptr, &Dokument};
    m_contractor = {QStringLiteral("kontrahenci"), kContractors, QStringLiteral("Moduł kontrahentów nie jest otwarty."),
                    nullptr, &Kontrahent};
    buildDefinitionPage();
    buildOtherPages();
    // The function is copied at construction, so a later change in the register does not reach
    // this window. With any other owner it stays empty, which the callers treat as "module not
    // open".
    if (auto *tasks = qobject_cast<TZadaniaForm *>(owner))
        FindRegister = tasks->FindRegister;
    PickLink = [this](const QString &table) { return defaultPick(table); };
    // The width of the fields' captions is the user's, kept from one task to the next.
    connect(this, &QDialog::finished, this, [this] {
        // removeTab does not delete the page, so findChild still finds it; the index of -1 is what
        // tells that showEvent took the tab away and that there is no width to keep.
        if (PC->indexOf(findChild<QWidget *>(QStringLiteral("AddFieldsPage"))) < 0)
            return;
        try {
            context().userValues().SetUserVar(context().userId(), kCaptionWidthVar,
                                              QString::number(addFieldsGrid()->columnWidth(0)));
        } catch (const std::exception &) {
            // A width that cannot be kept is not worth an error at closing.
        }
    });
    ImportujDaneBtn->show();
    resize(760, 640);
    // Comes after both page builders, so that the widgets to translate already exist.
    translateForm(QStringLiteral("ZadaniaNowyForm"));
}

fw::TFormClassForm *TZadaniaNowyForm::create(fw::TFormListingForm *owner)
{
    // Passing the register as owner is also what lets the constructor take over its FindRegister.
    return new TZadaniaNowyForm(owner->frameworkContext(), owner);
}

void TZadaniaNowyForm::buildDefinitionPage()
{
    PC->setTabText(0, TranslateText(QStringLiteral("Definicja zadania")));
    QWidget *page = firstPage();
    fw::FormBuilder f = fields(page);
    // A user with login "abc" in department "Kadry" is listed as "name (abc, Kadry)". Without a
    // department the joined ', ' || NULL is NULL, coalesce turns it into an empty string, and the
    // entry reads "name (abc)".
    DBuzytkownik_id =
        f.lookup(QStringLiteral("DBuzytkownik_id"), QStringLiteral("Zadanie dla"),
                 fw::lookupItems(context().db, QStringLiteral("select U.id, dbo.UnQuotText(U.imie_nazwisko) || ' (' || "
                                                              "dbo.UnQuotText(U.login) || coalesce(', ' || "
                                                              "dbo.UnQuotText(DF.nazwa), '') || ')' from uzytkownicy U "
                                                              "left join dzialy_firmy DF on DF.id = U.dzial_id where "
                                                              "U.sys_deleted = 'no' order by U.imie_nazwisko")));
    DBopis = f.memo(QStringLiteral("DBopis"), QStringLiteral("Opis zadania"), fw::Required | fw::RecordTitle);
    DBopis->setFixedHeight(DBopis->fontMetrics().lineSpacing() * 12 + 10);

    auto *priorities = new QWidget(page);
    priorities->setObjectName(QStringLiteral("PriorytetPanel"));
    priorities->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(priorities);
    row->setContentsMargins(0, 0, 0, 0);
    Priorytet = new QButtonGroup(this);
    const struct {
        const char *name;
        const char *caption;
        int value;
        QColor colour;
        bool bold;
    } buttons[] = {{"PriorytetNiski", "Niski", -1, Qt::blue, false},
                   {"PriorytetNormalny", "Normalny", 0, Qt::black, false},
                   {"PriorytetWysoki", "Wysoki", 1, Qt::red, false},
                   {"PriorytetKrytyczny", "Krytyczny", 2, Qt::red, true}};
    for (const auto &b : buttons) {
        auto *radio = new QRadioButton(TranslateText(QString::fromUtf8(b.caption)), priorities);
        radio->setObjectName(QString::fromLatin1(b.name));
        radio->setStyleSheet(QStringLiteral("color: %1;%2")
                                 .arg(b.colour.name(), b.bold ? QStringLiteral(" font-weight: bold;") : QString()));
        // The stored priority travels in this property, while the group id is one higher: Niski is
        // -1 with id 0, Krytyczny is 2 with id 3. showPriority relies on the same shift.
        radio->setProperty("Tag", b.value);
        // The group's ids are the buttons' order: a negative id would be one Qt chooses.
        Priorytet->addButton(radio, b.value + 1);
        row->addWidget(radio);
        f.follow(radio);
    }
    row->addStretch(1);
    // Id 0 is Niski. It stays checked until a button is clicked or showPriority finds a usable
    // number in the hidden editor.
    Priorytet->button(0)->setChecked(true);
    qobject_cast<QFormLayout *>(page->layout())->addRow(TranslateText(QStringLiteral("Priorytet")), priorities);
    DBpriorytet = f.text(QStringLiteral("DBpriorytet"), QString(), fw::Hidden);

    DBdata_dodania = f.date(QStringLiteral("DBdata_dodania"), QStringLiteral("Data dodania"), fw::Required);
    DBdata_sygnalizacji = f.date(QStringLiteral("DBdata_sygnalizacji"), QStringLiteral("Data sygnalizacji"));
    coloured(f.lastLabel(), QColor(0xFF, 0x80, 0x00));
    DBtermin_wykonania = f.date(QStringLiteral("DBtermin_wykonania"), QStringLiteral("Termin wykonania"));
    coloured(f.lastLabel(), Qt::red);
    DBWykonane = fw::checkRow(f, page, QStringLiteral("DBWykonane"), QStringLiteral(" Zadanie wykonane"));
    DBPrywatne = fw::checkRow(f, page, QStringLiteral("DBPrywatne"), QStringLiteral(" Zadanie prywatne"));

    DBDokument_id = f.text(QStringLiteral("DBDokument_id"), QString(), fw::Hidden);
    DBKontrahent_id = f.text(QStringLiteral("DBKontrahent_id"), QString(), fw::Hidden);
    // From here on the links can be read and set; the lambdas made in linkRow look the id editor
    // up through the link when a button is clicked.
    m_document.id = DBDokument_id;
    m_contractor.id = DBKontrahent_id;
    linkRow(page, m_document, QStringLiteral("Dokument"),
            QStringLiteral("Wstaw dokument zaznaczony w aktywnym oknie dokumentów"),
            QStringLiteral("Wybierz dokument z bazy"), QStringLiteral("Automatyczne powiązanie z bieżącym dokumentem"));
    linkRow(page, m_contractor, QStringLiteral("Kontrahent"),
            QStringLiteral("Wstaw kontrahenta zaznaczonego w aktywnym oknie kontrahentów"),
            QStringLiteral("Wybierz kontrahenta z bazy"),
            QStringLiteral("Automatyczne powiązanie z bieżącym kontrahentem"));
    // The contractor's edit button is created after this loop and is not part of buttons(), so
    // read-only handling, which goes through buttons(), does not touch it.
    for (const LinkEditors *link : {&Dokument, &Kontrahent})
        for (QToolButton *b : link->buttons())
            f.follow(b);
    Kontrahent.EdytujBtn = fw::sideButton(page, QStringLiteral("KontrahentEdytujBtn"), QStringLiteral("document-edit"),
                                          QStringLiteral("Edytuj dane kontrahenta"));
    fw::besideEditor(Kontrahent.Nazwa, Kontrahent.EdytujBtn);
    connect(Kontrahent.EdytujBtn, &QToolButton::clicked, this, &TZadaniaNowyForm::editContractor);

    // buttonClicked is emitted for clicks but not for setChecked, so showPriority can check a
    // button without writing back to the hidden editor and starting a loop.
    connect(Priorytet, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { DBpriorytet->setText(QString::number(b->property("Tag").toInt())); });
    connect(DBpriorytet, &QLineEdit::textChanged, this, &TZadaniaNowyForm::showPriority);
    // Inserting, picking and clearing all just change the id text; this connection is what brings
    // the displayed name up to date.
    connect(DBDokument_id, &QLineEdit::textChanged, this, [this] { showLinkName(m_document); });
    connect(DBKontrahent_id, &QLineEdit::textChanged, this, [this] { showLinkName(m_contractor); });
}

// The untranslated caption doubles as the prefix of the object names, as in "DokumentNazwa" and
// "DokumentWstawBtn", so changing it renames the widgets too. The click handlers keep a reference
// to the link, which therefore has to be a member of the window and not a local.
void TZadaniaNowyForm::linkRow(QWidget *page, Link &link, const QString &caption, const QString &insertHint,
                               const QString &pickHint, const QString &automatic)
{
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    LinkEditors &e = *link.editors;
    e.Nazwa = new QLineEdit(page);
    e.Nazwa->setObjectName(caption + QStringLiteral("Nazwa"));
    e.Nazwa->setReadOnly(true);
    form->addRow(TranslateText(caption), e.Nazwa);
    e.WstawBtn = fw::sideButton(page, caption + QStringLiteral("WstawBtn"), QStringLiteral("edit-paste"), insertHint);
    e.WybierzBtn =
        fw::sideButton(page, caption + QStringLiteral("WybierzBtn"), QStringLiteral("document-open"), pickHint);
    e.WyczyscBtn = fw::sideButton(page, caption + QStringLiteral("WyczyscBtn"), QStringLiteral("edit-clear"),
                                  QStringLiteral("Wyczyść"));
    // buttons() returns the pointers as they are at the time of the call, so all three buttons
    // must have been created by now.
    for (QToolButton *b : e.buttons())
        fw::besideEditor(e.Nazwa, b);
    e.Auto = coloured(new QLabel(TranslateText(automatic), page), QColor(0x00, 0x00, 0xA0));
    e.Auto->setObjectName(caption + QStringLiteral("Auto"));
    e.Auto->hide();
    form->addRow(QString(), e.Auto);
    connect(e.WstawBtn, &QToolButton::clicked, this, [this, &link] { insertFromOpenRegister(link); });
    connect(e.WybierzBtn, &QToolButton::clicked, this, [this, &link] { pickLink(link); });
    // An emptied id reads as 0, which showLinkName displays as "(brak powiązania)".
    connect(e.WyczyscBtn, &QToolButton::clicked, this, [&link] { link.id->clear(); });
}

void TZadaniaNowyForm::buildOtherPages()
{
    addAdditionalFieldsPage(TranslateText(QStringLiteral("Dane uzupełniające")));

    QWidget *notes = fw::addTabPage(PC, QStringLiteral("UwagiPage"), TranslateText(QStringLiteral("Uwagi")));
    fw::FormBuilder f = fields(notes);
    DBuwagi = f.memo(QStringLiteral("DBuwagi"), QStringLiteral("Uwagi"));
}

// Defaults of a new task: assigned to the user who creates it and dated today at midnight. The day
// comes from the database server, so the clock of the local computer does not matter.
void TZadaniaNowyForm::AppendSQL()
{
    setFieldValue(QStringLiteral("data_dodania"), QDateTime(GetServerDate(context().db), QTime(0, 0)));
    setFieldValue(QStringLiteral("uzytkownik_id"), context().userId());
}

// The base class goes first, then the host's link may replace an id. The display is refreshed by
// hand afterwards because textChanged stays silent when a value equals the old text: an empty id
// in a new task would otherwise leave the name blank instead of "(brak powiązania)".
void TZadaniaNowyForm::SetFields()
{
    fw::TFormClassForm::SetFields();
    applyHostContext();
    showPriority();
    showLinkName(m_document);
    showLinkName(m_contractor);
}

void TZadaniaNowyForm::applyHostContext()
{
    const QString host = ParentFormClass ? ParentFormClass->_table : QString();
    // A link counts as hosted when the parent record window edits that link's table, so at most
    // one of the two is. Its name and buttons then give way to the automatic note. Without a
    // parent window the host is empty and both links stay editable.
    for (Link *link : {&m_document, &m_contractor}) {
        const bool hosted = host == link->table;
        link->editors->Nazwa->setVisible(!hosted);
        for (QToolButton *b : link->editors->buttons())
            b->setVisible(!hosted);
        // Only the contractor has this button; for the document the pointer is null.
        if (link->editors->EdytujBtn)
            link->editors->EdytujBtn->setVisible(!hosted);
        link->editors->Auto->setVisible(hosted);
        // In a contractor window with sub-id 57 this puts "57" into DBKontrahent_id. A read-only
        // task keeps the link it has, and a sub-id of 0 gives no record to link to.
        if (hosted && FormEditable() && _sub_id > 0)
            link->id->setText(QString::number(_sub_id));
    }
    const auto *form = qobject_cast<QFormLayout *>(firstPage()->layout());
    // The form layout does not hide a row's caption with its editor. isVisibleTo is asked because
    // isVisible would be false for everything while the window itself is not yet on screen.
    for (const LinkEditors *link : {&Dokument, &Kontrahent})
        if (QWidget *label = form->labelForField(link->Nazwa))
            label->setVisible(link->Nazwa->isVisibleTo(this));
}

void TZadaniaNowyForm::showEvent(QShowEvent *event)
{
    // The user-defined fields' page only with the table's fields and the right to them.
    const int extra = PC->indexOf(findChild<QWidget *>(QStringLiteral("AddFieldsPage")));
    if (extra >= 0 && !AdditionalFields()) {
        // After the removal the page's index is -1, so a later show event passes over both
        // branches.
        PC->removeTab(extra);
        PC->setCurrentIndex(0);
    } else if (extra >= 0) {
        bool ok = false;
        const int width =
            context().userValues().GetUserVar(context().userId(), kCaptionWidthVar, QStringLiteral("246")).toInt(&ok);
        // A stored "180" is used as it is, while text that is no number, zero or a negative width
        // falls back to 246.
        addFieldsGrid()->setCaptionWidth(ok && width > 0 ? width : 246);
    }
    // The radio buttons and link controls are switched off one by one here. The contractor's edit
    // button is left out on purpose of this block, as its state depends on the link and the user's
    // right, set in showLinkName.
    if (!FormEditable()) {
        for (QAbstractButton *b : Priorytet->buttons())
            b->setEnabled(false);
        for (const LinkEditors *link : {&Dokument, &Kontrahent}) {
            for (QToolButton *b : link->buttons())
                b->hide();
            link->Nazwa->setEnabled(false);
        }
    }
    fw::TFormClassForm::showEvent(event);
}

void TZadaniaNowyForm::FormActivation()
{
    fw::TFormClassForm::FormActivation();
    // Done after the base activation so that this focus is the one that remains; a new task starts
    // in its description.
    if (_append)
        DBopis->setFocus();
}

// Both conditions must hold: what the base class requires and the user's right to see the
// additional data.
bool TZadaniaNowyForm::CheckAdditionalFields()
{
    return fw::TFormClassForm::CheckAdditionalFields()
           && context().session.CheckPriv(QStringLiteral("zadanie_dane_uzupelniajace"));
}

// The field name is ignored, so one edit right decides for all the user-defined fields together.
bool TZadaniaNowyForm::CheckAddFieldReadOnly(const QString &)
{
    return !context().session.CheckPrivEdit(QStringLiteral("zadanie_dane_uzupelniajace"));
}

// Text "1" checks button 2, Wysoki. Empty text fails the conversion and a value such as 7 has no
// button, and in both cases the checked button stays as it was.
void TZadaniaNowyForm::showPriority()
{
    bool ok = false;
    const int value = DBpriorytet->text().toInt(&ok);
    if (ok && Priorytet->button(value + 1))
        Priorytet->button(value + 1)->setChecked(true);
}

void TZadaniaNowyForm::showLinkName(const Link &link)
{
    const int id = link.id->text().toInt();
    QString text;
    if (id != 0) {
        try {
            // The table is chosen by address, so callers must pass the member itself; a copy of
            // m_document would be looked up among the contractors.
            if (&link == &m_document) {
                // Name "Umowa", number "D/12", annex 2 of another document gives "Umowa (D/12 -
                // 2)". The annex number sits inside the brackets, so a document without a
                // registration number shows its name alone.
                QSqlQuery q = db::execute(
                    context().db,
                    QStringLiteral("select dbo.UnQuotText(nazwa) || case when coalesce(nr_rejestracyjny, '') <> '' "
                                   "then ' (' || nr_rejestracyjny || case when coalesce(aneks_do_id, 0) > 0 then "
                                   "' - ' || coalesce(nr_aneksu::text, '') else '' end || ')' else '' end, "
                                   "postepowanie_status from dokumenty where id = ?"),
                    {id}, db::Access::Read);
                if (q.next()) {
                    text = q.value(0).toString();
                    const QString state = q.value(1).toString();
                    if (state == QLatin1String("new") || state == QLatin1String("run"))
                        text += QStringLiteral(" - ") + TranslateText(QStringLiteral("postępowanie w toku"));
                }
            } else {
                QSqlQuery q = db::execute(context().db,
                                          QStringLiteral("select dbo.UnQuotText(nazwa) || case when coalesce(numer, "
                                                         "'') <> '' then ' (' || numer || ')' else '' end from "
                                                         "kontrahenci where id = ?"),
                                          {id}, db::Access::Read);
                if (q.next())
                    text = q.value(0).toString();
            }
        } catch (const std::exception &e) {
            context().showError(e);
        }
    }
    // No link, an id without a row and a failed read all end with this text; only the failed read
    // also shows an error. The stored id is not changed.
    link.editors->Nazwa->setText(text.isEmpty() ? TranslateText(QStringLiteral("(brak powiązania)")) : text);
    // The editability of the task plays no part here: a linked contractor and the right to that
    // module are enough.
    if (link.editors->EdytujBtn)
        link.editors->EdytujBtn->setEnabled(id > 0 && context().session.CheckPriv(link.moduleKey));
}

void TZadaniaNowyForm::editContractor()
{
    const int contractor = DBKontrahent_id->text().toInt();
    if (contractor <= 0 || !context().session.CheckPriv(kContractors))
        return;
    // Without the edit right the contractor's window is still opened, with false passed for
    // editing.
    documents::ShowContractorWindow(context(), this, contractor, context().session.CheckPrivEdit(kContractors),
                                    windowTitle());
    // The id has not changed, so no signal fires and a changed name has to be read again
    // explicitly.
    showLinkName(m_contractor);
}

void TZadaniaNowyForm::insertFromOpenRegister(const Link &link)
{
    fw::TFormListingForm *open = FindRegister ? FindRegister(link.moduleKey) : nullptr;
    if (!open) {
        DialogService::instance().messageBox(TranslateText(link.closedInfo), windowTitle(), DialogService::Information,
                                             DialogService::Ok);
        return;
    }
    // With no usable row selected the present link stays; only the clear button removes one.
    if (const int id = open->GetSelectedID(); id > 0)
        link.id->setText(QString::number(id));
}

void TZadaniaNowyForm::pickLink(const Link &link)
{
    if (!context().session.CheckPriv(link.moduleKey)) {
        warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
        return;
    }
    // An empty PickLink and a cancelled choice both give 0, which keeps the present link.
    if (const int id = PickLink ? PickLink(link.table) : 0; id > 0)
        link.id->setText(QString::number(id));
}

// Prefers the register the program has registered for the table and falls back to LinkRegister
// when there is none. Returns 0 when nothing was chosen.
int TZadaniaNowyForm::defaultPick(const QString &table)
{
    const bool documents = table == QLatin1String("dokumenty");
    const QString caption = TranslateText(documents ? QStringLiteral("Dokumenty") : QStringLiteral("Kontrahenci"));
    fw::ListingConfig config = fw::listingOf(table, QString(), caption);
    config.SelectMode = true;
    const QString registerClass = documents ? QStringLiteral("TDokumentyForm") : QStringLiteral("TKontrahenciForm");
    if (const auto make = context().pickerRegisters.value(registerClass)) {
        // The form has this window as parent but is destroyed on leaving the block; a QObject
        // takes itself off its parent when deleted, so it is not deleted twice.
        std::unique_ptr<fw::TFormListingForm> form(make(this, config, fw::UserFieldDef{}));
        // Having a parent, the form would otherwise be shown as a child area inside this window
        // instead of as a window of its own.
        form->setWindowFlags(Qt::Dialog);
        if (form->showModal() != QDialog::Accepted)
            return 0;
        // A list of chosen ids wins over the single selected one, and just its first entry is
        // used: 41 and 58 give 41.
        return form->IDS.isEmpty() ? form->SelectedID : form->IDS.first().toInt();
    }
    LinkRegister form(context(), this, documents);
    // Cancelling leaves the list empty, and value(0) of an empty list is 0.
    return fw::pickIds(form, config, false).value(0);
}

void TZadaniaNowyForm::ImportDataFromRecord()
{
    if (!context().session.CheckPriv(kTasks)) {
        warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
        return;
    }
    // A task selected in the open register is offered first; the picker comes up only if there is
    // no such register or no selected row. Answering No, the default, ends the import without
    // opening the picker.
    fw::TFormListingForm *open = FindRegister ? FindRegister(kTasks) : nullptr;
    if (open && open->GetSelectedID() > 0) {
        if (DialogService::instance().question(TranslatePChar(QStringLiteral("Czy skopiować dane z zaznaczonego "
                                                                             "rekordu?")),
                                               TranslatePChar(QStringLiteral("Potwierdź")),
                                               DialogService::Yes | DialogService::No, DialogService::No)
            == DialogService::Yes)
            CopyAllData(open->GetSelectedID(), id());
        return;
    }
    TZadaniaForm picker(context(), this);
    fw::ModalLook look;
    look.hideTabs = false; // the picker lists by tab as the register does
    const QList<int> ids = fw::pickIds(
        picker, fw::listingOf(QStringLiteral("zadania"), QString(), TranslateText(QStringLiteral("Zadania"))), false,
        look);
    if (!ids.isEmpty())
        CopyAllData(ids.first(), id());
}

// Fills the bound editors of this window, so ToID has to be the record being edited; another id,
// or a source id of 0 or less, makes the call do nothing.
void TZadaniaNowyForm::CopyAllData(int FromID, int ToID)
{
    if (FromID <= 0 || ToID != id())
        return;
    try {
        QSqlQuery q =
            db::execute(context().db, QStringLiteral("select * from zadania where id = ?"), {FromID}, db::Access::Read);
        if (!q.next())
            return;
        const QSqlRecord row = q.record();
        for (const auto &binding : bindings().all()) {
            const QString column = binding->column();
            // The new task keeps its own date, and an editor bound to a column the source row does
            // not have is left alone.
            if (column == QLatin1String("data_dodania") || row.indexOf(column) < 0)
                continue;
            const QVariant value = row.value(column);
            binding->setValue(value.typeId() == QMetaType::QString ? QVariant(UnQuotText(value.toString())) : value);
        }
        SetAdditionalFields(FromID, QString(), _table);
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

bool TZadaniaNowyForm::PostRecord()
{
    // A new assignee or private flag may take the task out of its writer's
    // sight, where the row's own update could not read it back: the server
    // writes those two after the rest.
    if (_append)
        return TFormClassForm::PostRecord();
    // takeChange removes the pending change, so the base update below does not write the column.
    // An empty optional means that the field was not changed.
    const std::optional<QVariant> assignee = LocalQuery.takeChange(QStringLiteral("uzytkownik_id"));
    const std::optional<QVariant> personal = LocalQuery.takeChange(QStringLiteral("prywatne"));
    if (!TFormClassForm::PostRecord())
        return false;
    if (!assignee && !personal)
        return true;
    // The statement takes both values each time, so the unchanged one is filled in from the
    // record: if only the assignee changed, the current private flag goes along with it.
    QSqlQuery q = db::execute(context().db, TaskHandOnSql(),
                              {id(), EditingUserID(), assignee.value_or(LocalQuery.value(QStringLiteral("uzytkownik_id"))),
                               personal.value_or(LocalQuery.value(QStringLiteral("prywatne")))});
    // No returned row counts as a failed save, just like a returned false.
    return q.next() && q.value(0).toBool();
}

void TZadaniaNowyForm::RecordModified()
{
    // Every saved change of an existing task makes the tray monitor remind it again.
    db::execute(context().db, TaskSnoozeResetSql(), {id()});
}

} // namespace arvena::proceedings
