#include "documents/windows/plikidokumentunowyform.h"

#include "documents/core/filerules.h"
#include "documents/core/templatemarkers.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/edytor.h"
#include "framework/scripthost/scripthost.h"
#include "platform/db/connection.h"
#include "platform/office/richdocument.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/shellopen.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/apperror.h"
#include "storage/ini/meminifile.h"
#include "shell/core/services/storedcontent.h"
#include "shell/core/translation/translation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>

namespace arvena::documents {

namespace {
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

KeyProfiles keyProfilesOf(fw::FrameworkContext &ctx)
{
    const auto &profiles = scripthost::scriptHostOf(ctx).context().keyProfiles;
    return profiles ? *profiles : KeyProfiles(TMemIniFile());
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}
} // namespace

TPlikiDokumentuNowyForm::TPlikiDokumentuNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner), m_chooseFile(chooseFile)
{
    setObjectName(QStringLiteral("PlikiDokumentuNowyForm"));
    setWindowTitle(QStringLiteral("Plik dokumentu"));
    PC->tabBar()->hide();
    QWidget *page = firstPage();
    fw::FormBuilder f = fields(page);
    DBnazwa = f.text(QStringLiteral("DBnazwa"), QStringLiteral("Nazwa"), fw::Required | fw::RecordTitle);
    DBnazwa_pliku = f.text(QStringLiteral("DBnazwa_pliku"), QStringLiteral("Oryginalna nazwa pliku"));
    DBnazwa_pliku->setReadOnly(true);
    DBopis = f.memo(QStringLiteral("DBopis"), QStringLiteral("Opis"));
    DBopis->setFixedHeight(120);
    auto *form = qobject_cast<QFormLayout *>(page->layout());
    form->addRow(QString(), buttonRow());
    FilesTransferPB = new QProgressBar(page);
    FilesTransferPB->setObjectName(QStringLiteral("FilesTransferPB"));
    FilesTransferPB->setFormat(QStringLiteral("Transfer pliku"));
    FilesTransferPB->setTextVisible(true);
    FilesTransferPB->hide();
    form->addRow(QString(), FilesTransferPB);

    StartLoadingFileTimer = new QTimer(this);
    StartLoadingFileTimer->setSingleShot(true);
    StartLoadingFileTimer->setInterval(1);
    connect(StartLoadingFileTimer, &QTimer::timeout, this, &TPlikiDokumentuNowyForm::StartLoadingFileTimerTimer);
    CheckFileTimer = new QTimer(this);
    CheckFileTimer->setInterval(1000);
    connect(CheckFileTimer, &QTimer::timeout, this, &TPlikiDokumentuNowyForm::CheckFileTimerTimer);
    connect(DBnazwa_pliku, &QLineEdit::textChanged, this, [this] { RefreshForm(); });

    m_transfer = std::make_unique<FileTransfer>(ctx.db, keyProfilesOf(ctx), m_waiter);
    m_transfer->setOnWaitTurn([this] {
        if (Flags.FileLoadedFromDatabase())
            FilesTransferPB->setFormat(TranslateText(QStringLiteral("Wczytywanie pliku")));
    });
    resize(560, 360);
    translateForm(QStringLiteral("PlikiDokumentuNowy"));
}

TPlikiDokumentuNowyForm::~TPlikiDokumentuNowyForm() = default;

QWidget *TPlikiDokumentuNowyForm::buttonRow()
{
    auto *row = new QWidget(firstPage());
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    WczytajZDyskuBtn = makeButton(row, QStringLiteral("WczytajZDyskuBtn"), QStringLiteral("Wczytaj plik z dysku"));
    ZapiszBtn = makeButton(row, QStringLiteral("ZapiszBtn"), QStringLiteral("Zapisz plik na dysku"));
    EdytujBtn = makeButton(row, QStringLiteral("EdytujBtn"), QStringLiteral("Edytuj plik"));
    for (QPushButton *button : {WczytajZDyskuBtn, ZapiszBtn, EdytujBtn})
        buttons->addWidget(button);
    buttons->addStretch();
    connect(WczytajZDyskuBtn, &QPushButton::clicked, this, &TPlikiDokumentuNowyForm::WczytajZDyskuBtnClick);
    connect(ZapiszBtn, &QPushButton::clicked, this, &TPlikiDokumentuNowyForm::ZapiszBtnClick);
    connect(EdytujBtn, &QPushButton::clicked, this, &TPlikiDokumentuNowyForm::EdytujBtnClick);
    return row;
}

void TPlikiDokumentuNowyForm::AppendSQL()
{
    setFieldValue(QStringLiteral("data_dodania"), QDateTime(GetServerDate(context().db), QTime(0, 0)));
    setFieldValue(QStringLiteral("dokument_id"), _sub_id);
    setFieldValue(QStringLiteral("wersja"), 0);
}

int TPlikiDokumentuNowyForm::certId() const
{
    return fieldValue(QStringLiteral("cert_id")).toInt();
}

void TPlikiDokumentuNowyForm::RefreshForm()
{
    const bool busy = FilesTransferPB->isVisible();
    const bool editable = FormEditable() && !busy;
    for (QWidget *editor : {static_cast<QWidget *>(DBnazwa), static_cast<QWidget *>(DBopis),
                            static_cast<QWidget *>(WczytajZDyskuBtn)})
        editor->setEnabled(editable);
    const bool content = !busy && !Flags.DecryptionError() && !DBnazwa_pliku->text().isEmpty() && MStream.size() > 0;
    EdytujBtn->setEnabled(content && !CheckFileTimer->isActive());
    ZapiszBtn->setEnabled(EdytujBtn->isEnabled());
    EdytujBtn->setText(TranslateText(FormEditable() ? QStringLiteral("Edytuj plik") : QStringLiteral("Zobacz plik")));
}

void TPlikiDokumentuNowyForm::showEvent(QShowEvent *event)
{
    fw::TFormClassForm::showEvent(event);
    if (m_shownOnce || _append)
        return RefreshForm();
    m_shownOnce = true;
    bool inTransfer = false;
    try {
        QSqlQuery row = db::execute(context().db, QStringLiteral("select transfer from pliki where id = ?"), {id()},
                                    db::Access::Read);
        inTransfer = row.next() && row.value(0).toString() == QLatin1String("yes");
    } catch (const std::exception &e) {
        context().showError(e);
    }
    const KeyProfiles profiles = keyProfilesOf(context());
    QString refusal;
    if (inTransfer)
        refusal = QStringLiteral("Wybrany plik jest aktualnie przesyłany na serwer. Spróbuj później.");
    else if (!profiles.CertificateExists(certId()))
        refusal = QStringLiteral("Nie masz uprawnień do otwarcia tego pliku.");
    if (!refusal.isEmpty()) {
        Flags.set(TransferFlag::DecryptionError);
        SetFormEditable(false);
        RefreshForm();
        warning(TranslateText(refusal));
        return;
    }
    m_loadPending = true;
    showBusy(QStringLiteral("Wczytywanie pliku"));
    StartLoadingFileTimer->start();
}

void TPlikiDokumentuNowyForm::showBusy(const QString &text)
{
    FilesTransferPB->setFormat(TranslateText(text));
    FilesTransferPB->setRange(0, 0);
    FilesTransferPB->show();
    RefreshForm();
}

void TPlikiDokumentuNowyForm::hideBusy()
{
    FilesTransferPB->hide();
    RefreshForm();
}

void TPlikiDokumentuNowyForm::StartLoadingFileTimerTimer()
{
    m_transfer->load(TransferMember::PlikiDokumentuNowyLoadFile, id(), certId(), MStream, Flags);
    m_loadPending = false;
    if (Flags.DecryptionError()) {
        MStream.clear();
        SetFormEditable(false);
        UnlockRecord(false);
        hideBusy();
        warning(TranslateText(QStringLiteral("Błąd przy deszyfracji pliku.")));
        return;
    }
    MStream.seek(0, soBeginning);
    hideBusy();
    // The name was disabled while loading, so the focus went elsewhere.
    if (FormEditable() && DBnazwa->isEnabled())
        DBnazwa->setFocus();
}

void TPlikiDokumentuNowyForm::setContent(const QByteArray &bytes)
{
    MStream.clear();
    MStream.write(bytes.constData(), bytes.size());
    MStream.seek(0, soBeginning);
}

bool TPlikiDokumentuNowyForm::CanClose()
{
    return _append || Flags.isSet();
}

void TPlikiDokumentuNowyForm::loadFromDisk(const QString &path)
{
    dropOutsideEdit();
    Flags.reset();
    QString error;
    QFile file(path);
    if (const auto tooLarge = checkStorableFile(path))
        error = *tooLarge;
    else if (!file.open(QIODevice::ReadOnly))
        error = TranslateText(
            QStringLiteral("Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany przez inną aplikację."));
    const QString name = fileDisplayName(path);
    if (error.isEmpty() && name.isEmpty())
        error = TranslateText(QStringLiteral("Nazwa pliku jest niedozwolona."));
    if (!error.isEmpty()) {
        MStream.clear();
        DBnazwa_pliku->clear();
        RefreshForm();
        warning(error);
        return;
    }
    setContent(file.readAll());
    DBnazwa_pliku->setText(PlainFileName(path));
    if (DBnazwa->text().trimmed().isEmpty())
        DBnazwa->setText(name);
    RefreshForm();
}

void TPlikiDokumentuNowyForm::WczytajZDyskuBtnClick()
{
    const QString path = m_chooseFile(
        this, TranslateText(QStringLiteral("Wczytaj plik")),
        TranslateText(QStringLiteral("Wszystkie pliki (*);;Pliki Microsoft Office (*.doc *.docx *.dot *.dotx *.xls "
                                     "*.xlsx *.ppt *.pptx *.pps *.ppsx)")),
        false, QString());
    if (!path.isEmpty())
        loadFromDisk(path);
}

bool TPlikiDokumentuNowyForm::takeOutsideEdit()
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

void TPlikiDokumentuNowyForm::ZapiszBtnClick()
{
    if (!takeOutsideEdit())
        return;
    const QString target =
        m_chooseFile(this, TranslateText(QStringLiteral("Zapisz plik")), TranslateText(QStringLiteral("Wszystkie pliki (*)")),
                     true, DBnazwa_pliku->text());
    if (target.isEmpty())
        return;
    const QString error = StoredFileOpener::saveToDisk(MStream.bytes(), target);
    if (!error.isEmpty())
        warning(error);
}

void TPlikiDokumentuNowyForm::EdytujBtnClick()
{
    if (!takeOutsideEdit() || MStream.size() == 0)
        return;
    if (!m_launcher) {
        m_desktop = std::make_unique<DesktopEditorLauncher>();
        m_launcher = m_desktop.get();
    }
    StoredFileOpener opener(*m_launcher);
    const QByteArray content = MStream.bytes();
    if (FormEditable() && office::isTextDocumentExt(QLatin1Char('.') + QFileInfo(DBnazwa_pliku->text()).suffix())) {
        editTextDocument(content);
        return;
    }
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
    OkButton->setEnabled(false);
    WczytajZDyskuBtn->setEnabled(false);
    CheckFileTimer->start();
    RefreshForm();
}

// Text documents are edited in the client's own editor, on a private copy,
// with the markers of the document on offer.
void TPlikiDokumentuNowyForm::editTextDocument(const QByteArray &content)
{
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("arvntmpXXXXXX.") + QFileInfo(DBnazwa_pliku->text()).suffix()));
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush()) {
        warning(TranslateText(QStringLiteral("Błąd podczas wczytywania pliku.")));
        return;
    }
    copy.close();
    fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
    DocumentMarkerSource markers(context().db, _sub_id, workbooks);
    TEdytorMSWordForm editor(this);
    editor.ParentForm = &markers;
    editor.showInsertTab(true);
    try {
        editor.OpenFile(copy.fileName(), DBnazwa_pliku->text());
    } catch (const std::exception &e) {
        warning(AppError::messageOf(e));
        return;
    }
    DialogService::instance().execModal(&editor, [&] { return editor.exec(); });
    QFile edited(copy.fileName());
    if (!edited.open(QIODevice::ReadOnly)) {
        warning(TranslateText(QStringLiteral("Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany "
                                             "przez inną aplikację.")));
        return;
    }
    if (const QByteArray bytes = edited.readAll(); bytes != content)
        setContent(bytes);
    RefreshForm();
}

void TPlikiDokumentuNowyForm::CheckFileTimerTimer()
{
    if (m_edit && m_edit->stillOpen())
        return;
    CheckFileTimer->stop();
    OkButton->setEnabled(true);
    RefreshForm();
}

void TPlikiDokumentuNowyForm::OkButtonClick()
{
    if (!takeOutsideEdit())
        return;
    if (!EdytujBtn->isEnabled() || MStream.size() == 0) {
        warning(TranslateText(QStringLiteral("Plik nie został zdefiniowany lub jest pusty. Możesz wczytać istniejący "
                                             "plik (z dysku lub z szablonu) lub utworzyć nowy.")));
        return;
    }
    fw::TFormClassForm::OkButtonClick();
}

bool TPlikiDokumentuNowyForm::SaveFields()
{
    showBusy(QStringLiteral("Zapisywanie pliku"));
    const TransferFlag result =
        m_transfer->save(TransferMember::PlikiDokumentuNowySaveFile, id(), certId(), MStream, Flags);
    hideBusy();
    if (result != TransferFlag::FileTransferFinished) {
        warning(TranslateText(QStringLiteral("Błąd przy zapisie pliku.")));
        return false;
    }
    if (m_edit)
        m_edit->markStored(MStream.bytes());
    registerStoredWorkbook(context(), MStream.bytes(), DBnazwa_pliku->text(), QLatin1Char('D'), id(),
                           owningWindowIdentifier(this));
    return true;
}

} // namespace arvena::documents
