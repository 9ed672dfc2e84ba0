/*
 * Lets a user compose an e-mail beside a list of users and either queue it or pass it to the
 * default mail program. Data enters from a MailStart, the user grid, contractor queries, a typed
 * address, or an already queued mail that is loaded back. The two list widgets are the only store
 * for recipients and attachments: recipients are kept as display text that is parsed on sending,
 * attachments as a reference hidden in each item. Such a reference is either an identifier of a
 * file in the database or a path on disk, and the opening, sending and copying code branches on
 * that difference. The listing must be configured before start() fills the form, and write() does
 * both before showing the dialog modally.
 */
#include "documents/windows/dokumentywysylaniemailaform.h"

#include "documents/core/mailrules.h"
#include "documents/summary/documentsummary.h"
#include "documents/core/storedfileopener.h"
#include "documents/windows/documentcustomersform.h"
#include "framework/mail/mailqueue.h"
#include "framework/scripthost/scripthost.h"
#include "platform/db/connection.h"
#include "platform/db/idarray.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/helpers/systemhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabBar>
#include <QToolButton>

namespace arvena::documents {

namespace {
// Item data role holding an attachment's reference, either a stored file identifier such as "D#12"
// or "P#7", or a file path. The visible caption is only a label and is not used to find the file.
constexpr int kReference = Qt::UserRole;
// Checked only in SendClick; adding recipients and preparing a mail in the mail program are not
// limited by it.
constexpr int kMaxRecipients = 4;

// Builds the stored file access for the current user from the script host's key profiles. When the
// host has none, profiles made from an empty ini stand in, so callers always get an object and
// learn of a failure from the read itself.
StoredFiles storedFilesOf(fw::FrameworkContext &ctx)
{
    const auto &profiles = scripthost::scriptHostOf(ctx).context().keyProfiles;
    return StoredFiles(ctx.db, profiles ? *profiles : KeyProfiles(TMemIniFile()), ctx.userId());
}

// Only links to the mail program and local folders leave the client.
bool openOnWorkstation(const QUrl &url)
{
    // A web address, for instance, is refused here with false and never reaches the desktop. The
    // form calls this through openUrl.
    if (url.scheme() != QLatin1String("mailto") && !url.isLocalFile())
        return false;
    return QDesktopServices::openUrl(url);
}

// Takes its argument by value, so the caller's name stays as it was: "Umowa, aneks.pdf" gives
// "Umowa aneks.pdf".
QString withoutCommas(QString name)
{
    return name.remove(QLatin1Char(','));
}

// An attachment's own copy in the editing folder, under its plain name
// without commas (made unique), which is the name it is sent under; empty
// when it cannot be written.
QString writeEditingCopy(const QString &name, const QByteArray &content)
{
    const QString plain = PlainFileName(withoutCommas(name));
    // A name of which nothing is left gives up here, before any file is created.
    if (plain.isEmpty())
        return {};
    const QString path = GetTempFileNameUnique(plain, QStringLiteral("Vantorel/ARVNFLED"));
    QFile copy(path);
    // A short write counts as a failure too. The partial file is then removed, so a returned path
    // always stands for the complete content.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size()) {
        copy.remove();
        return {};
    }
    return path;
}
} // namespace

// Builds the form with no mail in it; start() supplies the document, stage or queued mail later.
// The user list and the compose panel share one splitter with equal stretch, and neither side can
// be collapsed.
TDokumentyWysylanieMailaForm::TDokumentyWysylanieMailaForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormListingForm(ctx, owner), openUrl(openOnWorkstation)
{
    setObjectName(QStringLiteral("DokumentyWysylanieMailaForm"));
    setWindowTitle(TranslateText(QStringLiteral("Wyślij wiadomość e-mail")));
    declareQuery();
    HideFooter = true;
    FiltrBtn->hide();
    SpecialFilterButton->hide();
    ExportButton->hide();
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Wszyscy")), QString(), 0);
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Aktywni")), QStringLiteral("K.aktywny = 'yes'"), 1, 0,
                  true);
    addFilterItem(FiltrPopup, TranslateText(QStringLiteral("Nieaktywni")), QStringLiteral("K.aktywny = 'no'"), 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("MailSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(takeList(splitter, splitter, true));
    splitter->addWidget(buildComposePanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // A double click on a user does the same as the button that inserts the user.
    connect(DBView, &fw::RegisterView::recordDoubleClicked, this, &TDokumentyWysylanieMailaForm::AddUserClick);
    // Held as a callable member that AttachDiskFileClick tests before calling. An empty path means
    // that the user cancelled.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(
            this, TranslateText(QStringLiteral("Wczytaj plik")), QString(),
            TranslateText(QStringLiteral("Wszystkie pliki (*);;Pliki Microsoft Office (*.doc *.docx *.dot *.dotx "
                                         "*.xls *.xlsx *.ppt *.pptx *.pps *.ppsx)")));
    };
    pickContractors = [this] {
        CustomerPick how;
        // The coalesce turns a null address into an empty one, so contractors with null or only
        // spaces are both left out of the register. The query in PickContractorsClick tests the
        // address again when it reads the picked rows.
        how.condition = QStringLiteral("coalesce(ltrim(K.email), '') <> ''");
        how.caption = QStringLiteral("Kontrahenci posiadający adres e-mail");
        how.layout = QStringLiteral("kontrahenci_maile");
        how.permissionFilter = QStringLiteral("---");
        return pickCustomersFromRegister(context(), how);
    };
    RefreshTC(QString());
    // Must come before start(): loadQueuedMail writes the attachments of a queued mail as editing
    // copies and lists them by path, so clearing afterwards could leave the list pointing at
    // missing files.
    DeleteFilesFromEditingTempDir();
    resize(1100, 680);
    translateForm(QStringLiteral("DokumentyWysylanieMailaForm"));
}

TDokumentyWysylanieMailaForm::~TDokumentyWysylanieMailaForm() = default;

// Describes the user listing. K is the user row, Z the user's substitute and D the department, and
// these aliases are also used by the filters in the constructor and by GetSearchCondition, so
// renaming one means changing them all.
void TDokumentyWysylanieMailaForm::declareQuery()
{
    LocalQuery.setLine(0, QStringLiteral("select '' as record_user, K.id, K.login, Z.login as zastepca_str, "
                                         "K.imie_nazwisko, D.nazwa as nazwa_dzialu, K.stanowisko, K.uwagi, K.email, "
                                         "dbo.GetUserDocTypes(K.id) as typy_dok"));
    // Left joins keep users who have no substitute or department in the list.
    LocalQuery.setLine(fw::QueryTemplate::JoinLine, QStringLiteral("left join uzytkownicy Z on Z.id = K.zastepca_id "
                                                                   "left join dzialy_firmy D on D.id = K.dzial_id"));
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine, QStringLiteral("K.sys_deleted = 'no'"));
    using fw::FieldTag::Searched;
    // Fields that are not plain columns of K carry their SQL expression, because a condition in
    // the where clause cannot refer to a select alias such as nazwa_dzialu.
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"login", "Nazwa użytkownika", Searched, FieldKind::Text, 50, {}, true},
                   {"imie_nazwisko", "Imię i nazwisko", Searched, FieldKind::Text, 100},
                   {"stanowisko", "Stanowisko", Searched, FieldKind::Text, 50},
                   {"nazwa_dzialu", "Dział firmy", Searched, FieldKind::Text, 100, "D.nazwa"},
                   {"email", "Adres e-mail", Searched, FieldKind::Text, 50},
                   {"zastepca_str", "Zastępstwo", Searched, FieldKind::Text, 50, "Z.login"},
                   {"typy_dok", "Typy dokumentów", Searched, FieldKind::Text, 0, "dbo.GetUserDocTypes(K.id)"},
                   {"uwagi", "Uwagi", Searched, FieldKind::Text, 100}});
    declareColumns({{"login", 0, true, 120},
                    {"imie_nazwisko", 0, true, 160},
                    {"stanowisko", 0, true, 120},
                    {"nazwa_dzialu", 0, false, 120},
                    {"email", 0, true, 180},
                    {"zastepca_str", 0, false, 100},
                    {"typy_dok", 0, false, 160},
                    {"uwagi", 0, false, 120},
                    {"DBViewID", "id", "Numer ID", 0, false}});
    setDefaultOrder({QStringLiteral("login")});
}

// Creates the compose side and wires its signals. The other methods use these widgets without null
// checks, so all of them have to exist before start() or any click handler runs. The panel is the
// Qt parent of the widgets and frees them.
QWidget *TDokumentyWysylanieMailaForm::buildComposePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ComposePanel"));
    auto *column = new QVBoxLayout(panel);
    const auto button = [panel](const char *caption, const char *name) {
        auto *b = new QPushButton(TranslateText(QString::fromUtf8(caption)), panel);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    column->addWidget(new QLabel(TranslateText(QStringLiteral("Odbiorcy wiadomości:")), panel));
    ListaOdbiorcow = new QListWidget(panel);
    ListaOdbiorcow->setObjectName(QStringLiteral("ListaOdbiorcow"));
    column->addWidget(ListaOdbiorcow, 1);
    const auto row = [column](std::initializer_list<QPushButton *> buttons) {
        auto *line = new QHBoxLayout;
        for (QPushButton *b : buttons)
            line->addWidget(b);
        column->addLayout(line);
    };
    AddUserButton = button("Wstaw pracownika z listy", "AddUserButton");
    AddContractorsButton = button("Wstaw kontrahentów dokumentu", "AddContractorsButton");
    AddContractorsButton->setToolTip(TranslateText(QStringLiteral("Wstaw kontrahentów przypisanych do dokumentu")));
    PickContractorsButton = button("Wybierz z listy kontrahentów", "PickContractorsButton");
    PickContractorsButton->setToolTip(TranslateText(QStringLiteral("Wybierz odbiorcę z listy kontrahentów")));
    RemoveRecipientButton = button("Usuń odbiorcę", "RemoveRecipientButton");
    row({AddUserButton, AddContractorsButton});
    row({PickContractorsButton, RemoveRecipientButton});
    auto *typed = new QHBoxLayout;
    AdditionalRecipient = new QLineEdit(panel);
    AdditionalRecipient->setObjectName(QStringLiteral("AdditionalRecipient"));
    AdditionalRecipient->setPlaceholderText(TranslateText(QStringLiteral("Adres e-mail spoza listy")));
    AddRecipientButton = button("Dodaj adres", "AddRecipientButton");
    // Starts disabled because the field is empty; from then on the textChanged handler below
    // decides.
    AddRecipientButton->setEnabled(false);
    typed->addWidget(AdditionalRecipient, 1);
    typed->addWidget(AddRecipientButton);
    column->addLayout(typed);

    column->addWidget(new QLabel(TranslateText(QStringLiteral("Załączniki:")), panel));
    AttachmentsList = new QListWidget(panel);
    AttachmentsList->setObjectName(QStringLiteral("AttachmentsList"));
    column->addWidget(AttachmentsList, 1);
    AttachFilesButton = button("Dołącz pliki składowe dokumentu", "AttachFilesButton");
    AttachDiskButton = button("Dołącz plik z dysku", "AttachDiskButton");
    RemoveAttachmentButton = button("Usuń załącznik", "RemoveAttachmentButton");
    OpenAttachmentButton = button("Otwórz załącznik", "OpenAttachmentButton");
    OpenAttachmentButton->setToolTip(TranslateText(QStringLiteral("Otwórz załącznik w domyślnej aplikacji")));
    row({AttachFilesButton, AttachDiskButton});
    row({OpenAttachmentButton, RemoveAttachmentButton});

    auto *form = new QFormLayout;
    MessageSubject = new QLineEdit(panel);
    MessageSubject->setObjectName(QStringLiteral("MessageSubject"));
    form->addRow(TranslateText(QStringLiteral("Temat:")), MessageSubject);
    column->addLayout(form);
    MessageBody = new QPlainTextEdit(panel);
    MessageBody->setObjectName(QStringLiteral("MessageBody"));
    column->addWidget(MessageBody, 2);
    auto *sending = new QHBoxLayout;
    PriorityButton = new QToolButton(panel);
    PriorityButton->setObjectName(QStringLiteral("PriorityButton"));
    PriorityButton->setText(TranslateText(QStringLiteral("Wysoki priorytet")));
    PriorityButton->setToolTip(TranslateText(QStringLiteral("Wyślij z wysokim priorytetem")));
    PriorityButton->setCheckable(true);
    SummaryButton = new QToolButton(panel);
    SummaryButton->setObjectName(QStringLiteral("SummaryButton"));
    SummaryButton->setText(TranslateText(QStringLiteral("Metryczka dokumentu")));
    SummaryButton->setToolTip(TranslateText(QStringLiteral("Dołącz metryczkę dokumentu")));
    SummaryButton->setCheckable(true);
    // Produces the path of the summary file for a document, or an empty string. The context is
    // read when the function is called, not when the panel is built.
    MakeSummaryPdf = [this](int documentId) {
        SummarySource source;
        source.db = context().db;
        source.session = &context().session;
        return DocumentSummaryPdf(source, documentId);
    };
    MailtoButton = button("Przygotuj w programie pocztowym", "MailtoButton");
    MailtoButton->setToolTip(TranslateText(QStringLiteral("Przygotuj do wysłania w domyślnym programie pocztowym")));
    SendButton = button("Wyślij wiadomość", "SendButton");
    sending->addWidget(PriorityButton);
    sending->addWidget(SummaryButton);
    sending->addStretch(1);
    sending->addWidget(MailtoButton);
    sending->addWidget(SendButton);
    column->addLayout(sending);

    connect(AddUserButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::AddUserClick);
    connect(AddContractorsButton, &QPushButton::clicked, this,
            &TDokumentyWysylanieMailaForm::AddDocumentContractorsClick);
    connect(RemoveRecipientButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::RemoveRecipientClick);
    // Double clicks differ between the two lists: on a recipient it removes the entry, on an
    // attachment it opens the file.
    connect(ListaOdbiorcow, &QListWidget::itemDoubleClicked, this, &TDokumentyWysylanieMailaForm::RemoveRecipientClick);
    connect(AddRecipientButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::AddTypedRecipientClick);
    // Enter reaches the slot even while the add button is disabled, so AddTypedRecipientClick has
    // to check the button's state itself.
    connect(AdditionalRecipient, &QLineEdit::returnPressed, this,
            &TDokumentyWysylanieMailaForm::AddTypedRecipientClick);
    // The enabled state of the button doubles as the "typed address is valid" flag that
    // AddTypedRecipientClick reads. Blank text is excluded separately, whatever ValidTypedAddress
    // says about it.
    connect(AdditionalRecipient, &QLineEdit::textChanged, this, [this](const QString &text) {
        AddRecipientButton->setEnabled(!text.trimmed().isEmpty() && ValidTypedAddress(text));
    });
    connect(AttachFilesButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::AttachDocumentFilesClick);
    connect(AttachDiskButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::AttachDiskFileClick);
    connect(RemoveAttachmentButton, &QPushButton::clicked, this,
            &TDokumentyWysylanieMailaForm::RemoveAttachmentClick);
    connect(OpenAttachmentButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::OpenAttachmentClick);
    connect(AttachmentsList, &QListWidget::itemDoubleClicked, this,
            &TDokumentyWysylanieMailaForm::OpenAttachmentClick);
    connect(PickContractorsButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::PickContractorsClick);
    connect(SendButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::SendClick);
    connect(MailtoButton, &QPushButton::clicked, this, &TDokumentyWysylanieMailaForm::MailtoClick);
    return panel;
}

// Runs the whole dialog and returns the id of the queued mail. The result is 0 when the user
// cancels, even if an existing mail was loaded, and also when the mail went to the mail program,
// since MailtoClick accepts with AMailID set to 0.
int TDokumentyWysylanieMailaForm::write(fw::FrameworkContext &ctx, QWidget *owner, const MailStart &start)
{
    TDokumentyWysylanieMailaForm form(ctx, owner);
    fw::ListingConfig config;
    config.PermissionName = QStringLiteral("ustawienia_uzytkownicy");
    config.TableName = QStringLiteral("uzytkownicy");
    config.GridViewName = QStringLiteral("uzytkownicy_maile");
    // The table and layout have to be set before start() and showModal(), as the constructor
    // declares only columns, joins and conditions.
    form.SetListing(config);
    form.start(start);
    return form.showModal() == QDialog::Accepted ? form.AMailID : 0;
}

// Fills the form from the given start values. A stage id above 0 takes precedence over the
// document id when attachments are chosen, while the contractor button and the summary depend on
// the document id. Ids of 0 or less mean "none".
void TDokumentyWysylanieMailaForm::start(const MailStart &start)
{
    ADokumentID = start.documentId;
    AEtapID = start.stageId;
    AMailID = start.mailId;
    MessageSubject->setText(start.subject);
    if (AEtapID > 0) {
        AttachFilesButton->setToolTip(TranslateText(QStringLiteral("Dołącz pliki z bieżącego etapu")));
        SummaryButton->setToolTip(TranslateText(QStringLiteral("Dołącz raport z przebiegu postępowania")));
    }
    // Runs after the subject is set, so the subject of the queued mail replaces the one passed in.
    if (AMailID > 0)
        loadQueuedMail();
    const UserSession &session = context().session;
    // The privilege tested depends on where the files come from, a stage or a document; without
    // either, the button stays disabled whatever the user's rights are.
    const bool about = ADokumentID > 0 || AEtapID > 0;
    AttachFilesButton->setEnabled(about && session.CheckPriv(AEtapID > 0 ? QStringLiteral("postepowanie_pliki_dokumentu")
                                                                         : QStringLiteral("okno_dokumentu_pliki")));
    AddContractorsButton->setEnabled(ADokumentID > 0);
    SummaryButton->setEnabled(about);
    PickContractorsButton->setEnabled(session.CheckPriv(QStringLiteral("moduly_kontrahenci")));
    // Needed even with nothing loaded: it disables both empty lists and their buttons.
    updateLists();
}

// Rebuilds the level tabs above the user list. The levels are read in full before any tab is
// touched; if the query fails, the error is shown and the tabs are rebuilt from whatever was read,
// at least the one for all active users.
int TDokumentyWysylanieMailaForm::RefreshTC(const QString &)
{
    QList<int> levels;
    QStringList names;
    try {
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select id, dbo.UnQuotText(nazwa) from poziomy where sys_deleted = "
                                                 "'no' order by ordering"),
                                  {}, db::Access::Read);
        while (q.next()) {
            levels << q.value(0).toInt();
            names << q.value(1).toString();
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
    // TCBusy is up while the tabs and m_levels disagree. The new levels are stored before it
    // drops, so that GetSearchCondition again finds the right level for each tab index.
    TCBusy = true;
    while (TC->count() > 0)
        TC->removeTab(0);
    TC->addTab(TranslateText(QStringLiteral("Wszyscy aktywni użytkownicy")));
    for (const QString &name : names)
        TC->addTab(name);
    m_levels = levels;
    TCBusy = false;
    return -1;
}

// Returns a fragment starting with " and", to be appended to an existing condition. It limits the
// list to active users with an address, and to one level when a level tab is chosen.
QString TDokumentyWysylanieMailaForm::GetSearchCondition()
{
    QString condition = QStringLiteral(" and coalesce(ltrim(K.email), '') <> '' and K.aktywny = 'yes'");
    const int tab = TC->currentIndex();
    // Tab 0 stands for all levels, so level indexes are shifted by one: tab 3 uses m_levels[2].
    // The range check also covers index -1, which a tab bar without tabs reports.
    if (tab > 0 && tab <= m_levels.size())
        condition += QStringLiteral(" and K.poziom_id = %1").arg(m_levels[tab - 1]);
    return condition;
}

// The recipients in list order. The order matters on sending, where the first becomes the
// addressee and the rest become copies.
QStringList TDokumentyWysylanieMailaForm::recipients() const
{
    QStringList texts;
    for (int i = 0; i < ListaOdbiorcow->count(); ++i)
        texts << ListaOdbiorcow->item(i)->text();
    return texts;
}

// The hidden references in list order, not the captions shown to the user.
QStringList TDokumentyWysylanieMailaForm::attachments() const
{
    QStringList references;
    for (int i = 0; i < AttachmentsList->count(); ++i)
        references << AttachmentsList->item(i)->data(kReference).toString();
    return references;
}

// Duplicates are found by comparing the whole text with case, so the same address under another
// name, or in other letter case, is a separate entry.
void TDokumentyWysylanieMailaForm::addRecipient(const QString &text)
{
    if (!recipients().contains(text))
        ListaOdbiorcow->addItem(text);
    updateLists();
}

// A reference already listed is skipped silently. Equal captions are allowed, so two different
// files with the same name can both be attached.
void TDokumentyWysylanieMailaForm::addAttachment(const QString &caption, const QString &reference)
{
    if (attachments().contains(reference))
        return;
    // Constructing the item with the list as parent already inserts it, so there is no addItem
    // call. Making it current lets the open and remove buttons act on the newest attachment.
    auto *item = new QListWidgetItem(caption, AttachmentsList);
    item->setData(kReference, reference);
    AttachmentsList->setCurrentItem(item);
    updateLists();
}

// Has to be called after each change to either list, because the lists and the buttons that act on
// them are enabled only while they have entries.
void TDokumentyWysylanieMailaForm::updateLists()
{
    ListaOdbiorcow->setEnabled(ListaOdbiorcow->count() > 0);
    RemoveRecipientButton->setEnabled(ListaOdbiorcow->count() > 0);
    AttachmentsList->setEnabled(AttachmentsList->count() > 0);
    RemoveAttachmentButton->setEnabled(AttachmentsList->count() > 0);
    OpenAttachmentButton->setEnabled(AttachmentsList->count() > 0);
}

// Serves both the button and a double click in the grid. The login becomes the recipient's name,
// and nothing happens without a current record or with a blank address.
void TDokumentyWysylanieMailaForm::AddUserClick()
{
    if (!IsRecord())
        return;
    const QString email = ViewGetField(QStringLiteral("email")).toString().trimmed();
    if (!email.isEmpty())
        addRecipient(RecipientText(ViewGetField(QStringLiteral("login")).toString(), email));
}

// Adds each contractor the statement gives (name, address), unless listed.
void TDokumentyWysylanieMailaForm::addContractors(const QString &sql, const QVariantList &values)
{
    try {
        // The statement must return the name in column 0 and the address in column 1. If reading
        // fails part way, recipients already added stay in the list.
        QSqlQuery q = db::execute(context().db, sql, values, db::Access::Read);
        while (q.next())
            addRecipient(RecipientText(q.value(0).toString(), q.value(1).toString()));
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

void TDokumentyWysylanieMailaForm::AddDocumentContractorsClick()
{
    if (ADokumentID <= 0)
        return;
    addContractors(QStringLiteral("select dbo.UnQuotText(K.nazwa), btrim(K.email) from dokumenty_kontrahenci DK join "
                                  "kontrahenci K on K.id = DK.kontrahent_id where DK.dokument_id = ? and "
                                  "DK.sys_deleted = 'no' and coalesce(btrim(K.email), '') <> '' order by DK.id"),
                   {ADokumentID});
}

void TDokumentyWysylanieMailaForm::PickContractorsClick()
{
    // The privilege is tested again here, apart from the button state that start() sets.
    if (!context().session.CheckPriv(QStringLiteral("moduly_kontrahenci")) || !pickContractors)
        return;
    const QList<int> ids = pickContractors();
    if (ids.isEmpty())
        return;
    // In the order picked; contractors deleted meanwhile or without an address are passed over.
    const QString picked = db::idArray(ids);
    // The same array is bound twice, once to select and once to sort. With 7, 3, 9 picked,
    // contractor 3 has position 2 and so comes after 7, whatever order the table would give.
    addContractors(QStringLiteral("select dbo.UnQuotText(K.nazwa), btrim(K.email) from kontrahenci K where K.id = "
                                  "any(?::int[]) and K.sys_deleted = 'no' and coalesce(btrim(K.email), '') <> '' "
                                  "order by array_position(?::int[], K.id)"),
                   {picked, picked});
}

// Adds the typed address without a name. Focus moves on to the subject, but returns to the address
// field when the address is not valid.
void TDokumentyWysylanieMailaForm::AddTypedRecipientClick()
{
    MessageSubject->setFocus();
    if (!AddRecipientButton->isEnabled()) {
        AdditionalRecipient->setFocus();
        return;
    }
    addRecipient(RecipientText(QString(), AdditionalRecipient->text().trimmed()));
    AdditionalRecipient->clear();
    AddRecipientButton->setEnabled(false);
}

void TDokumentyWysylanieMailaForm::RemoveRecipientClick()
{
    // Deleting a list item also takes it out of its widget, and with no current item this deletes
    // null, which does nothing.
    delete ListaOdbiorcow->currentItem();
    updateLists();
}

// Lists all files of the current stage, or of the document when there is no stage. Only ids and
// names are read here; the content is fetched when an attachment is opened or copied for the mail
// program.
void TDokumentyWysylanieMailaForm::AttachDocumentFilesClick()
{
    const bool stage = AEtapID > 0;
    try {
        QSqlQuery q = db::execute(
            context().db,
            stage ? QStringLiteral("select id, nazwa_pliku from postepowania_etapy_pliki where postepowanie_etap_id = ? "
                                   "and sys_deleted = 'no' order by id")
                  : QStringLiteral("select id, nazwa_pliku from pliki where dokument_id = ? and sys_deleted = 'no' "
                                   "order by id"),
            {stage ? AEtapID : ADokumentID}, db::Access::Read);
        // The prefix keeps ids from the two tables apart: file 15 of a stage becomes "P#15", file
        // 15 of a document "D#15". Pressing the button again adds nothing for references still
        // listed.
        while (q.next())
            addAttachment(q.value(1).toString(),
                          (stage ? QStringLiteral("P#") : QStringLiteral("D#")) + q.value(0).toString());
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// Returns true only when the file was added; each refusal is told to the user. The attachments
// folder is refused because SendClick and MailtoClick clear it before they use the attachments, so
// a file listed from there would be gone by then.
bool TDokumentyWysylanieMailaForm::attachDiskFile(const QString &path)
{
    // The trailing slash limits the match to the folder itself, so a sibling whose name merely
    // begins the same way is not refused. Both sides are cleaned and lowercased, so separators,
    // ".." parts and letter case do not matter.
    const QString folder = QDir::cleanPath(tempFolderPath(TempFolder::Attachments)).toLower() + QLatin1Char('/');
    if (QDir::cleanPath(path).toLower().startsWith(folder)) {
        warning(TranslatePChar(QStringLiteral("Nie jest dozwolone załączanie plików z tego folderu.")));
        return false;
    }
    // addAttachment would skip the duplicate without a word; testing first allows a message.
    if (attachments().contains(path)) {
        DialogService::instance().messageBox(TranslatePChar(QStringLiteral("Wybrany plik już znajduje się na liście.")),
                                             windowTitle(), DialogService::Information, DialogService::Ok);
        return false;
    }
    addAttachment(QFileInfo(path).fileName(), path);
    return true;
}

void TDokumentyWysylanieMailaForm::AttachDiskFileClick()
{
    const QString path = chooseFile ? chooseFile() : QString();
    if (!path.isEmpty())
        attachDiskFile(path);
}

void TDokumentyWysylanieMailaForm::RemoveAttachmentClick()
{
    delete AttachmentsList->currentItem();
    updateLists();
}

// Returns the launcher already set, or creates the desktop one on first use. m_launcher only
// points; m_desktop owns the object made here and keeps it alive for later calls.
EditorLauncher &TDokumentyWysylanieMailaForm::launcher()
{
    if (!m_launcher) {
        m_desktop = std::make_unique<DesktopEditorLauncher>();
        m_launcher = m_desktop.get();
    }
    return *m_launcher;
}

// Hands a listed file to the desktop unless its type is refused; a refusal
// is told with its reason.
void TDokumentyWysylanieMailaForm::openListedFile(const QString &path)
{
    // The checks form a chain in which the first reason wins: the name, then the file itself, then
    // the launch. The launcher is therefore started only when neither check refused the file.
    QString refusal = StoredFileOpener::refusalFor(QFileInfo(path).fileName());
    if (refusal.isEmpty() && IsRunnableFile(path))
        refusal = TranslateText(QStringLiteral("Plik zawiera program i nie zostanie otwarty."));
    if (refusal.isEmpty() && !launcher().start(path))
        refusal = TranslateText(QStringLiteral("Nie można otworzyć pliku w programie domyślnym."));
    if (!refusal.isEmpty())
        warning(refusal);
}

// Opens the current attachment. A path is opened directly, while a stored file is first read from
// the database and written out as an editing copy.
void TDokumentyWysylanieMailaForm::OpenAttachmentClick()
{
    QListWidgetItem *item = AttachmentsList->currentItem();
    if (!item)
        return;
    const QString reference = item->data(kReference).toString();
    const auto stored = ParseFileIdentifier(reference);
    if (!stored) {
        openListedFile(reference); // a file on disk, or the copy of a stored one opened before
        return;
    }
    TMemoryStream stream;
    QString name;
    QString description;
    StoredFiles files = storedFilesOf(context());
    // A stored file that cannot be read opens nothing.
    if (!files.InternalReadFileToStream(stored->symbol, stored->id, &stream, name, description))
        return;
    // The name is checked before writing, so a refused type leaves no copy on disk and the item
    // keeps its stored reference.
    if (const QString refusal = StoredFileOpener::refusalFor(name); !refusal.isEmpty()) {
        warning(refusal);
        return;
    }
    const QString copy = writeEditingCopy(name, stream.bytes());
    if (copy.isEmpty()) {
        warning(TranslateText(QStringLiteral("Nie można zapisać kopii pliku w folderze tymczasowym.")));
        return;
    }
    // From here on the item refers to the copy, so changes the user saves there are what gets
    // sent, and a second click reopens the same copy instead of reading the stored file again.
    item->setData(kReference, copy);
    openListedFile(copy);
}

// Fills the form from the mail AMailID. Its attachments become editing copies listed by path, so
// they can be opened and sent like files from disk. An error is shown, and what was loaded before
// it remains.
void TDokumentyWysylanieMailaForm::loadQueuedMail()
{
    try {
        for (const QString &text : QueuedMailRecipients(context().db, AMailID))
            addRecipient(text);
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select coalesce(subject, ''), coalesce(message, ''), "
                                                 "coalesce(priority, 3) from mails where id = ?"),
                                  {AMailID}, db::Access::Read);
        // If the mail row is not found, the subject, text and priority keep what start() gave
        // them.
        if (q.next()) {
            MessageSubject->setText(UnQuotText(q.value(0).toString()));
            QString body = q.value(1).toString();
            // Reverses what SendClick does to line ends. It has to happen before StripHTML, which
            // would otherwise drop the tags and run the lines together: "A<br>B" becomes two
            // lines.
            body.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
            MessageBody->setPlainText(UnQuotText(StripHTML(body).trimmed()));
            // Only priority 1 counts as high; a null priority is read as 3 and leaves the button
            // unchecked.
            PriorityButton->setChecked(q.value(2).toInt() == 1);
        }
        QSqlQuery files = db::execute(context().db,
                                      QStringLiteral("select file_name, file_blob from mails_attachments where "
                                                     "mail_id = ? order by id"),
                                      {AMailID}, db::Access::Read);
        while (files.next()) {
            const QString name = files.value(0).toString();
            const QString path = writeEditingCopy(name, files.value(1).toByteArray());
            if (path.isEmpty())
                break; // an attachment that cannot be written ends the loading quietly
            addAttachment(name, path);
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// Checks the input, then queues the mail with its attachments. The dialog closes only on success;
// otherwise it stays open with everything the user entered, so sending can be tried again.
void TDokumentyWysylanieMailaForm::SendClick()
{
    const QStringList texts = recipients();
    if (texts.isEmpty()) {
        warning(TranslatePChar(QStringLiteral("Nie został wybrany odbiorca wiadomości.")));
        return;
    }
    if (texts.size() > kMaxRecipients) {
        warning(TranslatePChar(QStringLiteral("Możesz dodać maksymalnie czterech odbiorców.")));
        return;
    }
    // An empty text is allowed after a question whose default answer is No.
    if (MessageBody->toPlainText().trimmed().isEmpty()
        && DialogService::instance().question(
               TranslatePChar(QStringLiteral("Treść wiadomości jest pusta. Czy kontynuować?")),
               TranslatePChar(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No, DialogService::No)
               != DialogService::Yes)
        return;
    // Comes before the summary is made and the mail queued, so that nothing left from an earlier
    // attempt is mixed in and nothing of this attempt is deleted.
    DeleteFilesFromAttachmentTempDir();
    StoredFiles files = storedFilesOf(context());
    mail::MailQueue queue(context().db, files, context().userId());
    // A local copy, so the summary joins the mail without appearing in the list, and a second
    // attempt does not add it twice.
    QStringList attached = attachments();
    if (const QString summary = summaryPdf(); !summary.isEmpty())
        attached << summary;
    for (const QString &reference : attached)
        if (!reference.contains(QLatin1Char('#')))
            queue.allowAttachmentFile(reference);
    // The first recipient keeps name and address, the others are reduced to addresses. With a, b
    // and c listed, a is the addressee and the copies are "b;c".
    const MailRecipient first = ParseRecipient(texts.first());
    QStringList copies;
    for (const QString &text : texts.mid(1))
        copies << ParseRecipient(text).address;
    QString message = MessageBody->toPlainText();
    // The pair must be replaced before the single line feed, otherwise a carriage return would be
    // left before each tag.
    message.replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const int result = queue.QueueMail(first.name, first.address, MessageSubject->text(), message,
                                       copies.join(QLatin1Char(';')), context().session.UserEmail(),
                                       attached.join(QLatin1Char(';')), PriorityButton->isChecked(), ADokumentID,
                                       QStringLiteral("MA"));
    // The folder is cleared again whether or not queueing succeeded, once QueueMail has finished
    // with the attachments.
    DeleteFilesFromAttachmentTempDir();
    // A positive result is the id of the queued mail, which write() returns to its caller. Zero
    // and negative values are failures, of which only the size limit has its own message.
    if (result > 0) {
        AMailID = result;
        accept();
        return;
    }
    if (result == mail::AttachmentsTooLarge)
        warning(TranslatePChar(QStringLiteral("Łączna długość załączników przekracza 5 MB.")));
    else
        warning(TranslateText(QStringLiteral("Błąd przy wysyłaniu wiadomości.")) + QStringLiteral("\n\n")
                + TranslateText(QStringLiteral("Upewnij się czy adresy e-mail są prawidłowe.")));
}

// The summary when it is asked for and there is a document; a summary that
// could not be made is left out, as a mail without a document has none.
QString TDokumentyWysylanieMailaForm::summaryPdf() const
{
    if (!SummaryButton->isChecked() || ADokumentID <= 0 || !MakeSummaryPdf)
        return {};
    return MakeSummaryPdf(ADokumentID);
}

// Puts copies of the listed attachments where the user can pick them up. Returns false when there
// is no folder or the list is empty; true means the list was gone through, not that each file was
// copied.
bool TDokumentyWysylanieMailaForm::copyAttachmentsForMailProgram()
{
    const QString folder = tempFolderPath(TempFolder::Attachments);
    if (folder.isEmpty() || AttachmentsList->count() == 0)
        return false;
    StoredFiles files = storedFilesOf(context());
    for (const QString &reference : attachments()) {
        const auto stored = ParseFileIdentifier(reference);
        if (!stored) {
            // QFile::copy does not overwrite an existing file, so the unique name lets two
            // attachments with the same file name both arrive.
            QFile::copy(reference, GetTempFileNameUnique(withoutCommas(QFileInfo(reference).fileName()),
                                                         QStringLiteral("Vantorel/ARVNFLAT")));
            continue;
        }
        TMemoryStream stream;
        QString name;
        QString description;
        // A stored file that cannot be read is passed over.
        if (!files.InternalReadFileToStream(stored->symbol, stored->id, &stream, name, description))
            continue;
        QFile copy(GetTempFileNameUnique(withoutCommas(name), QStringLiteral("Vantorel/ARVNFLAT")));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(stream.bytes());
    }
    return true;
}

// Prepares the mail in the default mail program instead of queueing it. Only recipients, subject
// and text go into the mailto address, so the folder with the attachments is opened beside it for
// the user to add them by hand.
void TDokumentyWysylanieMailaForm::MailtoClick()
{
    const QStringList texts = recipients();
    if (texts.isEmpty()) {
        warning(TranslatePChar(QStringLiteral("Nie został wybrany odbiorca wiadomości.")));
        return;
    }
    // Emptied first so that files from an earlier mail are not offered along with this one.
    DeleteFilesFromAttachmentTempDir();
    // Done before the condition below, since inside it a summary that was made would short-circuit
    // the test and the attachments would not be copied.
    const bool copied = copyAttachmentsForMailProgram();
    if (!summaryPdf().isEmpty() || copied)
        openUrl(QUrl::fromLocalFile(tempFolderPath(TempFolder::Attachments)));
    openUrl(MailtoUrl(texts, MessageSubject->text(), MessageBody->toPlainText()));
    AMailID = 0; // nothing was queued
    accept();
}

} // namespace arvena::documents
