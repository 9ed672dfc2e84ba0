/*
 * Edits one stored file with its name and description, holding the content in memory in MStream
 * between loading and saving. The first show, or showHidden, leads to startShowing, which checks
 * the transfer state and the key profile and then loads the content. From there the user may
 * replace it from disk, a template or an empty document, or edit it inside the program or in an
 * outside one. RefreshForm derives the state of the buttons from the busy bar, Flags, the file
 * name and the stream, so steps that change these call it. On OK, changes made outside are taken
 * over first, and SaveFields then stores the stream.
 */
#include "documents/windows/plikinowyform.h"

#include "documents/core/filerules.h"
#include "documents/core/templatemarkers.h"
#include "documents/windows/edytor.h"
#include "documents/windows/textdocumentedit.h"
#include "framework/scripthost/scripthost.h"
#include "framework/widgets/formbuilder.h"
#include "platform/db/connection.h"
#include "platform/office/richdocument.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/services/apperror.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"
#include "storage/ini/meminifile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace arvena::documents {

namespace {
// Serves both opening and saving; `save` decides whether a name that does not exist yet is
// allowed. Cancelling gives an empty path, which callers read as nothing to do.
QString chooseFile(QWidget *parent, const QString &title, const QString &filter, bool save, const QString &name)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.selectFile(name);
    if (DialogService::instance().execModal(&dialog, [&] { return dialog.exec(); }) != QDialog::Accepted
        || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// These are the Polish source texts; they pass through TranslateText where they are shown, not
// here.
const QString kInTransfer = QStringLiteral("Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.");
const QString kNoRight = QStringLiteral("Nie masz uprawnień do otwarcia tego pliku.");
const QString kDecryptionError = QStringLiteral("Błąd przy deszyfracji pliku.");
} // namespace

bool isFillableTextDocument(const QString &fileName)
{
    // A .doc is only ever written as a .docx, so its markers cannot be filled in place.
    return office::isTextDocumentExt(QLatin1Char('.') + QFileInfo(fileName).suffix())
           && office::textFormatOf(fileName) != office::TextFormat::Doc;
}

// Without profiles in the script host the result is built from an empty ini, so callers need no
// null check.
KeyProfiles keyProfilesOf(fw::FrameworkContext &ctx)
{
    const auto &profiles = scripthost::scriptHostOf(ctx).context().keyProfiles;
    return profiles ? *profiles : KeyProfiles(TMemIniFile());
}

// The rows are not made here: the derived constructor must call buildPage, whose widgets
// RefreshForm and the loading code use without a null check.
TPlikiNowyForm::TPlikiNowyForm(fw::FrameworkContext &ctx, QWidget *owner, FileWindowKind kind)
    : fw::TFormClassForm(ctx, owner), m_kind(std::move(kind)), m_chooseFile(chooseFile)
{
    setObjectName(m_kind.objectName);
    setWindowTitle(m_kind.caption);
    PC->tabBar()->hide();
    StartLoadingFileTimer = new QTimer(this);
    StartLoadingFileTimer->setSingleShot(true);
    // One millisecond is enough to put loading behind the show event, so the window can appear
    // before the work starts.
    StartLoadingFileTimer->setInterval(1);
    connect(StartLoadingFileTimer, &QTimer::timeout, this, &TPlikiNowyForm::StartLoadingFileTimerTimer);
    CheckFileTimer = new QTimer(this);
    // Once a second the window asks whether the outside program still has the copy open.
    CheckFileTimer->setInterval(1000);
    connect(CheckFileTimer, &QTimer::timeout, this, &TPlikiNowyForm::CheckFileTimerTimer);
    m_transfer = std::make_unique<FileTransfer>(ctx.db, keyProfilesOf(ctx), m_waiter);
    m_transfer->setOnWaitTurn([this] {
        if (Flags.FileLoadedFromDatabase())
            FilesTransferPB->setFormat(TranslateText(QStringLiteral("Wczytywanie pliku")));
    });
}

TPlikiNowyForm::~TPlikiNowyForm() = default;

// The order of the calls is the order of the rows: common editors, the rows of `extra`,
// certificate, buttons, progress, filler. `extra` runs before the buttons exist and so must not
// call RefreshForm.
void TPlikiNowyForm::buildPage(const std::function<void(fw::FormBuilder &)> &extra)
{
    QWidget *page = firstPage();
    fw::FormBuilder f = fields(page);
    DBnazwa = f.text(QStringLiteral("DBnazwa"), m_kind.nameLabel, fw::Required | fw::RecordTitle);
    DBnazwa_pliku = f.text(QStringLiteral("DBnazwa_pliku"), QStringLiteral("Oryginalna nazwa pliku"));
    DBnazwa_pliku->setReadOnly(true);
    DBopis = f.memo(QStringLiteral("DBopis"), m_kind.descriptionLabel);
    DBopis->setFixedHeight(120);
    if (extra)
        extra(f);
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    m_certificateRow = certificateRow();
    form->addRow(QString(), m_certificateRow);
    // Without key profiles the row takes no room.
    form->setRowVisible(m_certificateRow, false);
    form->addRow(QString(), buttonRow());
    FilesTransferPB = new QProgressBar(page);
    FilesTransferPB->setObjectName(QStringLiteral("FilesTransferPB"));
    FilesTransferPB->setFormat(QStringLiteral("Transfer pliku"));
    FilesTransferPB->setTextVisible(true);
    FilesTransferPB->hide();
    form->addRow(QString(), FilesTransferPB);
    // The rows stay together at the top; the window's spare height goes below them.
    auto *filler = new QWidget(page);
    filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    form->addRow(filler);
    // Connected last, when the widgets RefreshForm touches have been made. From here on, setting a
    // different file name refreshes the buttons by itself.
    connect(DBnazwa_pliku, &QLineEdit::textChanged, this, [this] { RefreshForm(); });
    resize(600, 380);
    translateForm(m_kind.section);
}

// Both widgets start hidden; startShowing reveals them through showCertificates if there are
// profiles to choose from.
QWidget *TPlikiNowyForm::certificateRow()
{
    auto *row = new QWidget(firstPage());
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    CertyfikatImg = new QLabel(row);
    CertyfikatImg->setObjectName(QStringLiteral("CertyfikatImg"));
    CertyfikatImg->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-password")).pixmap(16, 16));
    CertyfikatImg->hide();
    Certyfikat = new QComboBox(row);
    Certyfikat->setObjectName(QStringLiteral("Certyfikat"));
    Certyfikat->setToolTip(QStringLiteral("Profil klucza, którym plik jest szyfrowany"));
    Certyfikat->setMinimumContentsLength(24);
    Certyfikat->hide();
    cells->addWidget(CertyfikatImg);
    cells->addWidget(Certyfikat);
    cells->addStretch();
    connect(Certyfikat, &QComboBox::currentIndexChanged, this, &TPlikiNowyForm::CertyfikatPropertiesChange);
    return row;
}

QWidget *TPlikiNowyForm::buttonRow()
{
    auto *row = new QWidget(firstPage());
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    PustyWordBtn = makeButton(row, QStringLiteral("PustyWordBtn"), QStringLiteral("Nowy plik Microsoft Word"));
    WczytajZDyskuBtn = makeButton(row, QStringLiteral("WczytajZDyskuBtn"), QStringLiteral("Wczytaj plik z dysku"));
    WczytajZSzablonuBtn =
        makeButton(row, QStringLiteral("WczytajZSzablonuBtn"), QStringLiteral("Wczytaj plik z szablonu"));
    WczytajZSzablonuBtn->setVisible(m_kind.offersTemplates);
    ZapiszBtn = makeButton(row, QStringLiteral("ZapiszBtn"), QStringLiteral("Zapisz plik na dysku"));
    EdytujBtn = makeButton(row, QStringLiteral("EdytujBtn"), m_kind.editCaption);
    for (QPushButton *button : {PustyWordBtn, WczytajZDyskuBtn, WczytajZSzablonuBtn, ZapiszBtn, EdytujBtn})
        buttons->addWidget(button);
    buttons->addStretch();
    connect(PustyWordBtn, &QPushButton::clicked, this, &TPlikiNowyForm::PustyWordBtnClick);
    connect(WczytajZDyskuBtn, &QPushButton::clicked, this, &TPlikiNowyForm::WczytajZDyskuBtnClick);
    connect(WczytajZSzablonuBtn, &QPushButton::clicked, this, &TPlikiNowyForm::WczytajZSzablonuBtnClick);
    connect(ZapiszBtn, &QPushButton::clicked, this, &TPlikiNowyForm::ZapiszBtnClick);
    connect(EdytujBtn, &QPushButton::clicked, this, &TPlikiNowyForm::EdytujBtnClick);
    return row;
}

// The form row and its two widgets are switched together: the widgets were hidden one by one, so
// showing the row alone would leave it blank.
void TPlikiNowyForm::showCertificates(bool shown)
{
    qobject_cast<QFormLayout *>(firstPage()->layout())->setRowVisible(m_certificateRow, shown);
    Certyfikat->setVisible(shown);
    CertyfikatImg->setVisible(shown);
}

// The server's date is used, at midnight, so the day does not depend on the clock of the
// workstation. An empty column name is for files that have no owner row.
void TPlikiNowyForm::appendCommon(const QString &ownerColumn)
{
    setFieldValue(QStringLiteral("data_dodania"), QDateTime(GetServerDate(context().db), QTime(0, 0)));
    if (!ownerColumn.isEmpty())
        setFieldValue(ownerColumn, _sub_id);
}

// Reads the enabled state of EdytujBtn, so it belongs after RefreshForm has set it. A file that
// cannot be filled also loses its tick, so that a disabled box does not stay checked.
void TPlikiNowyForm::followTextDocument(QCheckBox *fill)
{
    const bool text = isFillableTextDocument(DBnazwa_pliku->text());
    if (!text)
        fill->setChecked(false);
    fill->setEnabled(EdytujBtn->isEnabled() && FormEditable() && text);
}

// A null or missing cert_id reads as 0.
int TPlikiNowyForm::certId() const
{
    return fieldValue(QStringLiteral("cert_id")).toInt();
}

// Rows of the combo box and m_profileIds run in parallel. The range test covers index -1, which Qt
// reports when nothing is selected.
void TPlikiNowyForm::CertyfikatPropertiesChange()
{
    const int row = Certyfikat->currentIndex();
    if (row >= 0 && row < m_profileIds.size())
        setFieldValue(QStringLiteral("cert_id"), m_profileIds.at(row));
}

// The progress bar doubles as the busy flag. isVisible also requires the window itself to be
// shown, so a window worked on while hidden reads as not busy.
bool TPlikiNowyForm::busy() const
{
    return FilesTransferPB->isVisible();
}

// A file name alone is not enough: the stream must hold bytes too, and a failed decryption rules
// the content out.
bool TPlikiNowyForm::hasContent()
{
    return !busy() && !Flags.DecryptionError() && !DBnazwa_pliku->text().isEmpty() && MStream.size() > 0;
}

// Works from the current state alone, so it may be called at any time once the page is built. New
// content is blocked while an outside program holds the copy, because it would replace what is
// being edited there.
void TPlikiNowyForm::RefreshForm()
{
    const bool editable = FormEditable() && !busy();
    const bool editing = CheckFileTimer->isActive();
    for (QWidget *editor :
         {static_cast<QWidget *>(DBnazwa), static_cast<QWidget *>(DBopis), static_cast<QWidget *>(Certyfikat)})
        editor->setEnabled(editable);
    WczytajZDyskuBtn->setEnabled(editable && !editing);
    PustyWordBtn->setEnabled(editable && !editing);
    WczytajZSzablonuBtn->setEnabled(editable && !editing && m_chooseTemplate
                                    && context().session.CheckPriv(QStringLiteral("ustawienia_szablony_dokumentow")));
    // Later lines and other methods read this button as the answer to "is there usable content",
    // so it must be set before ZapiszBtn and EdytujInternalBtn.
    EdytujBtn->setEnabled(hasContent() && !editing);
    ZapiszBtn->setEnabled(EdytujBtn->isEnabled());
    EdytujBtn->setText(TranslateText(FormEditable() ? m_kind.editCaption : m_kind.viewCaption));
    // Off with "Edytuj plik", also while an outside program has the copy.
    if (EdytujInternalBtn)
        EdytujInternalBtn->setEnabled(EdytujBtn->isEnabled() && isTextDocumentFile());
}

bool TPlikiNowyForm::isTextDocumentFile() const
{
    return office::isTextDocumentExt(QLatin1Char('.') + QFileInfo(DBnazwa_pliku->text()).suffix());
}

// Six buttons in one line would not fit a small screen: what is done with
// the content goes on a line of its own below where it comes from.
void TPlikiNowyForm::addTemplateFieldsButton()
{
    QWidget *sources = EdytujBtn->parentWidget();
    auto *form = qobject_cast<QFormLayout *>(firstPage()->layout());
    int row = 0;
    QFormLayout::ItemRole role = QFormLayout::FieldRole;
    // The position is looked up because derived windows add rows of their own above. If the
    // sources stand in row 6, the new line goes in at row 7.
    form->getWidgetPosition(sources, &row, &role);
    auto *uses = new QWidget(firstPage());
    auto *buttons = new QHBoxLayout(uses);
    buttons->setContentsMargins(0, 0, 0, 0);
    EdytujInternalBtn = makeButton(uses, QStringLiteral("EdytujInternalBtn"), QStringLiteral("Edytuj pola szablonu"));
    // Adding a button to this layout takes it out of the old row, so ZapiszBtn and EdytujBtn move
    // here and are not doubled.
    for (QPushButton *button : {ZapiszBtn, EdytujBtn, EdytujInternalBtn})
        buttons->addWidget(button);
    buttons->addStretch();
    form->insertRow(row + 1, QString(), uses);
    connect(EdytujInternalBtn, &QPushButton::clicked, this, &TPlikiNowyForm::EdytujInternalBtnClick);
}

void TPlikiNowyForm::EdytujInternalBtnClick()
{
    if (!isTextDocumentFile() || !FormEditable())
        return;
    try {
        // The source is owned here and lent to the editor as a bare pointer, so it must live until
        // editInEditor returns.
        const std::unique_ptr<TemplateMarkerSource> markers = templateFieldMarkers();
        editInEditor(markers.get());
    } catch (const std::exception &e) {
        context().showError(e);
    }
}

// The base window has no markers to offer; the editor then opens as a plain one. Derived windows
// override this.
std::unique_ptr<TemplateMarkerSource> TPlikiNowyForm::templateFieldMarkers()
{
    return nullptr;
}

// True tells EdytujBtnClick that the editing has been done here and no outside program is needed.
// The base version does not use `content`, since editInEditor reads the stream itself.
bool TPlikiNowyForm::editInside(const QByteArray &content)
{
    Q_UNUSED(content);
    if (!m_kind.editsTextInside || !isTextDocumentFile())
        return false;
    editInEditor(nullptr);
    return true;
}

void TPlikiNowyForm::editInEditor(TemplateMarkerSource *markers)
{
    // Changes saved by an outside program are taken into the stream before its copy is dropped;
    // the other way round they would be lost.
    takeOutsideEdit();
    dropOutsideEdit();
    if (MStream.size() == 0)
        return;
    const QByteArray content = MStream.bytes();
    // No result means that nothing is to be taken over, and equal bytes leave the stream alone.
    // The last argument tells the editor whether there are markers to work with.
    if (const auto edited = editTextDocument(context(), this, content, DBnazwa_pliku->text(), markers, markers != nullptr);
        edited && *edited != content)
        setContent(*edited);
    RefreshForm();
}

// The content is loaded on the first show; showing the window again must not load it over the
// user's changes, so it just refreshes.
void TPlikiNowyForm::showEvent(QShowEvent *event)
{
    fw::TFormClassForm::showEvent(event);
    if (m_shownOnce)
        return RefreshForm();
    startShowing();
}

// Starts the same loading for a window that is never put on the screen. m_shownOnce keeps a later
// show from loading a second time.
void TPlikiNowyForm::showHidden()
{
    if (!m_shownOnce)
        startShowing();
}

void TPlikiNowyForm::startShowing()
{
    m_shownOnce = true;
    const KeyProfiles profiles = keyProfilesOf(context());
    if (const auto choices = profiles.certificateChoices(_append ? 0 : certId()); choices && FormEditable()) {
        // Filling the combo box changes its index, which would call CertyfikatPropertiesChange and
        // write cert_id while m_profileIds does not match the rows yet.
        const QSignalBlocker quiet(Certyfikat);
        Certyfikat->clear();
        Certyfikat->addItems(choices->items);
        Certyfikat->setCurrentIndex(choices->selected);
        m_profileIds = choices->ids;
        showCertificates(true);
    }
    // A new row has no stored content, so there is nothing to check or load.
    if (_append)
        return RefreshForm();
    bool inTransfer = false;
    try {
        // The state is asked from the database at this moment, as another workstation may be
        // sending the file. A table name cannot be bound as a parameter and is therefore quoted.
        QSqlQuery row = db::execute(
            context().db, QStringLiteral("select transfer from %1 where id = ?").arg(db::quoteIdentifier(m_kind.table)),
            {id()}, db::Access::Read);
        inTransfer = row.next() && row.value(0).toString() == QLatin1String("yes");
    } catch (const std::exception &e) {
        context().showError(e);
    }
    QString refusal;
    // A running transfer is reported before a missing right, and one message is shown at most.
    if (inTransfer)
        refusal = kInTransfer;
    else if (!profiles.CertificateExists(certId()))
        refusal = kNoRight;
    if (!refusal.isEmpty()) {
        // The flag is used for both refusals, not just a failed decryption: it makes hasContent
        // false, which turns the edit and save buttons off.
        Flags.set(TransferFlag::DecryptionError);
        SetFormEditable(false);
        showCertificates(false);
        RefreshForm();
        warning(TranslateText(refusal));
        return;
    }
    showBusy(QStringLiteral("Wczytywanie pliku"));
    // A forced fill needs the content at once, so it loads in this call; a normal window goes
    // through the timer.
    if (ForceFillDocument)
        StartLoadingFileTimerTimer();
    else
        StartLoadingFileTimer->start();
}

void TPlikiNowyForm::showBusy(const QString &text)
{
    FilesTransferPB->setFormat(TranslateText(text));
    // A range of 0 to 0 makes QProgressBar show a moving busy mark without a percentage. The bar
    // must be shown before RefreshForm, which reads busy() from it.
    FilesTransferPB->setRange(0, 0);
    FilesTransferPB->show();
    RefreshForm();
}

void TPlikiNowyForm::hideBusy()
{
    FilesTransferPB->hide();
    RefreshForm();
}

// Called by the timer or directly from startShowing. The stream and Flags are filled by the
// transfer, and Flags decides whether the content may be used.
void TPlikiNowyForm::StartLoadingFileTimerTimer()
{
    StartLoadingFileTimer->stop();
    m_transfer->load(m_kind.load, id(), certId(), MStream, Flags);
    if (Flags.DecryptionError()) {
        // Whatever arrived is thrown away and the window becomes read-only, so undecrypted bytes
        // cannot be edited or saved over the row.
        MStream.clear();
        SetFormEditable(false);
        // The bulk fill releases the lock itself once the window is done.
        if (!ForceFillDocument)
            UnlockRecord(false);
        hideBusy();
        warning(TranslateText(kDecryptionError));
        return;
    }
    MStream.seek(0, soBeginning);
    hideBusy();
    // The name was disabled while loading, so the focus went elsewhere.
    if (FormEditable() && DBnazwa->isEnabled() && isVisible())
        DBnazwa->setFocus();
}

// Replaces the whole content and rewinds, so that the next reader starts at byte 0. It does not
// refresh the form; callers do that once the name is set as well.
void TPlikiNowyForm::setContent(const QByteArray &bytes)
{
    MStream.clear();
    MStream.write(bytes.constData(), bytes.size());
    MStream.seek(0, soBeginning);
}

// A new row may be closed at once. An existing one must have at least one transfer flag set, which
// keeps the window open while its first load is still running.
bool TPlikiNowyForm::CanClose()
{
    return _append || Flags.isSet();
}

void TPlikiNowyForm::loadFromDisk(const QString &path)
{
    // The old outside copy, the old flags and the link to a template all belong to the previous
    // content. An earlier decryption error left in Flags would keep the new file's buttons off.
    dropOutsideEdit();
    Flags.reset();
    dropTemplateRow();
    QString error;
    QFile file(path);
    // The file is measured before it is opened, so one that is too large is never read into
    // memory.
    if (const auto tooLarge = checkStorableFile(path))
        error = *tooLarge;
    else if (!file.open(QIODevice::ReadOnly))
        error = TranslateText(QStringLiteral(
            "Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany przez inną aplikację."));
    const QString name = fileDisplayName(path);
    if (error.isEmpty() && name.isEmpty())
        error = TranslateText(QStringLiteral("Nazwa pliku jest niedozwolona."));
    if (!error.isEmpty()) {
        // Content and name are cleared together; keeping either would show a file that is not the
        // one the user chose.
        MStream.clear();
        DBnazwa_pliku->clear();
        RefreshForm();
        warning(error);
        return;
    }
    // The content goes in before the name, because a changed name triggers RefreshForm, which
    // looks at the stream.
    setContent(file.readAll());
    DBnazwa_pliku->setText(PlainFileName(path));
    // A name the user has already typed is kept; a blank one, or one of spaces, gets the name made
    // from the path.
    if (DBnazwa->text().trimmed().isEmpty())
        DBnazwa->setText(name);
    // Needed even after setText: reloading a file of the same name changes no text and so sends no
    // signal.
    RefreshForm();
}

void TPlikiNowyForm::PustyWordBtnClick()
{
    dropOutsideEdit();
    Flags.reset();
    dropTemplateRow();
    try {
        // The empty document is produced in memory, so no template file has to be installed.
        const office::RichDocument empty;
        setContent(empty.saveAsDocx());
        DBnazwa_pliku->setText(TranslateText(QStringLiteral("dokument.docx")));
    } catch (const std::exception &) {
        MStream.clear(); // as a missing new-file template: no content and no message
        DBnazwa_pliku->clear();
    }
    RefreshForm();
}

void TPlikiNowyForm::WczytajZDyskuBtnClick()
{
    const QString path = m_chooseFile(
        this, TranslateText(QStringLiteral("Wczytaj plik")),
        TranslateText(QStringLiteral("Wszystkie pliki (*);;Pliki Microsoft Office (*.doc *.docx *.dot *.dotx *.xls "
                                     "*.xlsx *.ppt *.pptx *.pps *.ppsx)")),
        false, QString());
    dropTemplateRow(); // also when no file was chosen
    if (!path.isEmpty())
        loadFromDisk(path);
}

void TPlikiNowyForm::WczytajZSzablonuBtnClick()
{
    // Repeats the conditions RefreshForm uses for the button, so a direct call is held to the same
    // right.
    if (!m_chooseTemplate || !context().session.CheckPriv(QStringLiteral("ustawienia_szablony_dokumentow")))
        return;
    if (const int templateId = m_chooseTemplate(this); templateId > 0)
        loadFromTemplate(templateId);
}

// If the template row is missing or cannot be read, the method returns before anything in the
// window changes. After that point the name, file name and description are taken over even when
// the content is refused, and the result tells which of the two happened.
bool TPlikiNowyForm::loadFromTemplate(int templateId)
{
    QSqlRecord row;
    try {
        QSqlQuery query = db::execute(context().db,
                                      QStringLiteral("select nazwa, nazwa_pliku, opis, cert_id, transfer, "
                                                     "wypelnij_dokument, szablon_postepowania_id from "
                                                     "szablony_dokumentow where id = ?"),
                                      {templateId}, db::Access::Read);
        if (!query.next())
            return false;
        row = query.record();
    } catch (const std::exception &e) {
        context().showError(e);
        return false;
    }
    dropOutsideEdit();
    Flags.reset();
    // The template is decrypted with its own profile, which may differ from the one chosen for
    // this record.
    const int templateCert = row.value(QStringLiteral("cert_id")).toInt();
    QString refusal;
    if (row.value(QStringLiteral("transfer")).toString() == QLatin1String("yes"))
        refusal = kInTransfer;
    else if (!keyProfilesOf(context()).CertificateExists(templateCert))
        refusal = kNoRight;
    else {
        // Separate flags keep a template that cannot be decrypted from marking this window's own
        // record as broken.
        TransferFlags flags;
        showBusy(QStringLiteral("Wczytywanie pliku"));
        m_transfer->load(TransferMember::SzablonyDokumentowNowyLoadFile, templateId, templateCert, MStream, flags);
        hideBusy();
        if (flags.DecryptionError()) {
            MStream.clear();
            refusal = kDecryptionError;
        }
    }
    MStream.seek(0, soBeginning);
    DBnazwa->setText(row.value(QStringLiteral("nazwa")).toString());
    DBnazwa_pliku->setText(PlainFileName(row.value(QStringLiteral("nazwa_pliku")).toString()));
    DBopis->setPlainText(row.value(QStringLiteral("opis")).toString());
    takeTemplateRow(row);
    RefreshForm();
    if (!refusal.isEmpty())
        warning(TranslateText(refusal));
    return refusal.isEmpty();
}

// False means that the outside copy could not be taken and the user has been told, so callers must
// stop. No outside copy, or an unchanged one, gives true and leaves the stream as it is.
bool TPlikiNowyForm::takeOutsideEdit()
{
    if (!m_edit)
        return true;
    QString error;
    if (const auto changed = m_edit->changedContent(m_transfer->sizeLimit(), &error)) {
        setContent(*changed);
        return true;
    }
    if (error.isEmpty())
        return true;
    warning(error);
    return false;
}

void TPlikiNowyForm::ZapiszBtnClick()
{
    // Without this step the file on disk would miss what the user has just saved in the outside
    // program.
    if (!takeOutsideEdit())
        return;
    const QString target =
        m_chooseFile(this, TranslateText(QStringLiteral("Zapisz plik")),
                     TranslateText(QStringLiteral("Wszystkie pliki (*)")), true, DBnazwa_pliku->text());
    if (target.isEmpty())
        return;
    const QString error = StoredFileOpener::saveToDisk(MStream.bytes(), target);
    if (!error.isEmpty())
        warning(error);
}

void TPlikiNowyForm::EdytujBtnClick()
{
    if (!takeOutsideEdit() || MStream.size() == 0)
        return;
    // The desktop launcher is made on first use, and only if no launcher has been set before;
    // m_desktop owns it, m_launcher merely points to it.
    if (!m_launcher) {
        m_desktop = std::make_unique<DesktopEditorLauncher>();
        m_launcher = m_desktop.get();
    }
    StoredFileOpener opener(*m_launcher);
    const QByteArray content = MStream.bytes();
    // The editor inside the program gets the first chance, and only in an editable window. If it
    // handles the file, no outside copy is opened and the timer is not started.
    if (FormEditable() && editInside(content))
        return;
    // Viewing is not followed: m_edit and the timer stay as they are, so changes made to that copy
    // do not come back.
    if (!FormEditable()) {
        const StoredFileOpener::Opened opened = opener.openForViewing(DBnazwa_pliku->text(), content);
        if (!opened.error.isEmpty())
            warning(opened.error);
        return;
    }
    const StoredFileOpener::Opened opened = opener.openForEditing(DBnazwa_pliku->text(), content, m_edit);
    if (!opened.error.isEmpty()) {
        warning(opened.error);
        return;
    }
    // OK stays off while the program has the copy, since storing at that point could miss later
    // changes. CheckFileTimerTimer turns it on again.
    OkButton->setEnabled(false);
    CheckFileTimer->start();
    RefreshForm();
}

// This only notices that the outside program is done. The changed content is fetched later by
// takeOutsideEdit, on OK, on saving to disk or on editing again.
void TPlikiNowyForm::CheckFileTimerTimer()
{
    if (m_edit && m_edit->stillOpen())
        return;
    CheckFileTimer->stop();
    OkButton->setEnabled(true);
    RefreshForm();
}

void TPlikiNowyForm::OkButtonClick()
{
    if (!takeOutsideEdit())
        return;
    // The button's state stands for hasContent here, so a record without usable content cannot be
    // stored. The outside edit is taken first, as it may have changed the stream.
    if (!EdytujBtn->isEnabled() || MStream.size() == 0) {
        warning(TranslateText(m_kind.emptyWarning));
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

bool TPlikiNowyForm::SaveFields()
{
    return storeContent();
}

// Any result other than FileTransferFinished counts as a failure, which is told to the user and
// returned as false through SaveFields.
bool TPlikiNowyForm::storeContent()
{
    showBusy(QStringLiteral("Zapisywanie pliku"));
    const TransferFlag result = m_transfer->save(m_kind.save, id(), certId(), MStream, Flags);
    hideBusy();
    if (result != TransferFlag::FileTransferFinished) {
        warning(TranslateText(QStringLiteral("Błąd przy zapisie pliku.")));
        return false;
    }
    // Tells the outside edit which bytes are now stored, so the same change is not taken for a new
    // one afterwards.
    if (m_edit)
        m_edit->markStored(MStream.bytes());
    return true;
}

// Works on a temporary copy because the editor opens files by path. The stream is replaced at the
// very end, so a failure on the way leaves the content as it was.
bool TPlikiNowyForm::fillMarkers(TemplateMarkerSource &markers)
{
    QCoreApplication::processEvents();
    try {
        QTemporaryDir folder; // the user's private folder, removed with its copy
        // The copy keeps the suffix of the original: "umowa.docx" becomes "arvntmp.docx", so the
        // format can still be told from the name.
        const QString path = folder.filePath(QStringLiteral("arvntmp.") + QFileInfo(DBnazwa_pliku->text()).suffix());
        QFile copy(path);
        // The byte count is compared too, so a copy cut short, as on a full disk, is not filled
        // and taken back.
        if (!folder.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(MStream.bytes()) != MStream.size())
            throw Exception(copy.errorString());
        // Closing flushes the copy to disk and releases it before the editor opens the same path.
        copy.close();
        TEdytorMSWordForm editor(nullptr);
        editor.ParentForm = &markers;
        editor.OpenFile(path, DBnazwa_pliku->text());
        editor.FillVariables();
        editor.SaveDocument();
        // Opened again from the start to read what the editor has saved.
        if (!copy.open(QIODevice::ReadOnly))
            throw Exception(copy.errorString());
        setContent(copy.readAll());
        return true;
    } catch (const std::exception &e) {
        context().showError(AppError(e, TranslateText(QStringLiteral("Błąd podczas wypełniania pól szablonu."))));
        return false;
    }
}

} // namespace arvena::documents
