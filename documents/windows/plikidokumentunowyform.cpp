/*
 * Edits the record of one document file and handles what a file template brings along: markers to
 * fill and a link to a proceeding template. takeTemplateRow sets the fill flag and the linked id
 * together, and dropTemplateRow clears both. SaveFields settles the filling before the content is
 * stored, and after an accepted OK on a new file OkButtonClick passes the linked id to
 * ApplyProceedingTemplate. The markers come from MarkerSource or, without one, from a source made
 * for the stored document.
 */
#include "documents/windows/plikidokumentunowyform.h"

#include "documents/core/templatemarkers.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/edytor.h"
#include "documents/windows/proceedingtemplatelink.h"
#include "framework/widgets/formrows.h"
#include "platform/system/dialogservice.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/helpers/texthelpers.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QToolButton>

namespace arvena::documents {

namespace {
FileWindowKind documentFileKind()
{
    return {QStringLiteral("PlikiDokumentuNowyForm"),
            QStringLiteral("PlikiDokumentuNowy"),
            QStringLiteral("Plik dokumentu"),
            QStringLiteral("pliki"),
            TransferMember::PlikiDokumentuNowyLoadFile,
            TransferMember::PlikiDokumentuNowySaveFile,
            QStringLiteral("Plik nie został zdefiniowany lub jest pusty. Możesz wczytać istniejący plik (z dysku lub "
                           "z szablonu) lub utworzyć nowy."),
            QStringLiteral("Edytuj plik"),
            QStringLiteral("Zobacz plik"),
            true};
}

// Holds yes while a file still waits for its markers to be filled; the bulk fill and the red rows
// of the file list go by it.
const QString kFill = QStringLiteral("wypelnij_dokument");
} // namespace

TPlikiDokumentuNowyForm::TPlikiDokumentuNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, documentFileKind())
{
    buildPage([this](fw::FormBuilder &) {
        QWidget *page = firstPage();
        Label3 = new QLabel(QStringLiteral("Szablon dokumentu"), page);
        Label3->setObjectName(QStringLiteral("Label3"));
        NazwaSzablonu = new QLineEdit(page);
        NazwaSzablonu->setObjectName(QStringLiteral("NazwaSzablonu"));
        NazwaSzablonu->setReadOnly(true);
        Label3->setBuddy(NazwaSzablonu);
        // Needs a form layout on the first page. showTemplateLink finds this row again through
        // Label3.
        qobject_cast<QFormLayout *>(page->layout())->addRow(Label3, NazwaSzablonu);
        EdytujSzablonBtn = fw::sideButton(page, QStringLiteral("EdytujSzablonBtn"), QStringLiteral("document-edit"),
                                          QStringLiteral("Edytuj szablon dokumentu"));
        WyczyscSzablonBtn = fw::sideButton(page, QStringLiteral("WyczyscSzablonBtn"), QStringLiteral("edit-clear"),
                                           QStringLiteral("Wyczyść"));
        fw::besideEditor(NazwaSzablonu, EdytujSzablonBtn);
        fw::besideEditor(NazwaSzablonu, WyczyscSzablonBtn);
    });
    connect(EdytujSzablonBtn, &QToolButton::clicked, this, &TPlikiDokumentuNowyForm::EdytujSzablonBtnClick);
    connect(WyczyscSzablonBtn, &QToolButton::clicked, this, &TPlikiDokumentuNowyForm::WyczyscSzablonBtnClick);
    // Stays empty when proceeding templates are not offered, which hides the edit button and makes
    // its click do nothing.
    if (proceedingTemplatesOffered(ctx))
        EditProceedingTemplate = [this](QWidget *over, int id) { editProceedingTemplate(context(), over, id); };
    // The window starts without a link. This has to follow the building of the row, because it
    // hides the row and sets the state of its buttons.
    dropTemplateRow();
}

void TPlikiDokumentuNowyForm::AppendSQL()
{
    appendCommon(QStringLiteral("dokument_id"));
    setFieldValue(QStringLiteral("wersja"), 0);
}

void TPlikiDokumentuNowyForm::RefreshForm()
{
    // The base class decides about its buttons first; the template button is then only narrowed
    // further, never enabled against that decision.
    TPlikiNowyForm::RefreshForm();
    // Only a new file is taken from a template.
    WczytajZSzablonuBtn->setEnabled(WczytajZSzablonuBtn->isEnabled() && _append);
    // Editing or clearing is offered only for a link that is there.
    const bool linked = FormEditable() && !busy() && m_proceedingTemplateId > 0;
    NazwaSzablonu->setEnabled(FormEditable() && !busy());
    EdytujSzablonBtn->setEnabled(linked);
    WyczyscSzablonBtn->setEnabled(linked);
}

void TPlikiDokumentuNowyForm::takeTemplateRow(const QSqlRecord &row)
{
    _wypelnij_dokument = row.value(kFill).toString() == QLatin1String("yes");
    showTemplateLink(true);
    // An unset column gives 0: the row is then shown, but with nothing to edit or clear.
    setProceedingTemplate(row.value(QStringLiteral("szablon_postepowania_id")).toInt());
}

// The fill flag stays: the content is still the template's, markers and all.
void TPlikiDokumentuNowyForm::WyczyscSzablonBtnClick()
{
    setProceedingTemplate(0);
}

void TPlikiDokumentuNowyForm::EdytujSzablonBtnClick()
{
    const int linked = m_proceedingTemplateId;
    if (linked <= 0 || !EditProceedingTemplate)
        return;
    EditProceedingTemplate(this, linked);
    setProceedingTemplate(linked); // its name may have changed
}

void TPlikiDokumentuNowyForm::setProceedingTemplate(int id)
{
    m_proceedingTemplateId = std::max(id, 0);
    NazwaSzablonu->setText(proceedingTemplateName(context(), m_proceedingTemplateId));
    // The edit and clear buttons depend on the id, so their state is worked out again after it
    // changes.
    RefreshForm();
}

void TPlikiDokumentuNowyForm::showTemplateLink(bool shown)
{
    auto *rows = qobject_cast<QFormLayout *>(firstPage()->layout());
    int row = -1;
    QFormLayout::ItemRole role;
    // The row is looked up by its label, so its number need not be known here and may shift when
    // rows are added above.
    rows->getWidgetPosition(Label3, &row, &role);
    rows->setRowVisible(row, shown);
    // Showing the row shows all of it; editing needs the proceedings side.
    EdytujSzablonBtn->setVisible(shown && EditProceedingTemplate);
    // The description gives up 58 pixels of height, 62 instead of 120, while the link row is on
    // view.
    DBopis->setFixedHeight(shown ? 62 : 120);
}

// Content from elsewhere than a file template neither fills nor links.
void TPlikiDokumentuNowyForm::dropTemplateRow()
{
    _wypelnij_dokument = false;
    setProceedingTemplate(0);
    showTemplateLink(false);
}

// The reference may point into `own`, so the caller must keep `own` alive for as long as it uses
// the markers.
TemplateMarkerSource &TPlikiDokumentuNowyForm::markers(std::unique_ptr<TemplateMarkerSource> &own)
{
    if (MarkerSource)
        return *MarkerSource;
    // The workbook callback may be empty; the marker source is then made with a null service.
    fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
    own = std::make_unique<DocumentMarkerSource>(context().db, _sub_id, workbooks);
    return *own;
}

bool TPlikiDokumentuNowyForm::editInside(const QByteArray &content)
{
    Q_UNUSED(content);
    if (!isTextDocumentFile())
        return false;
    std::unique_ptr<TemplateMarkerSource> own;
    editInEditor(&markers(own));
    return true;
}

bool TPlikiDokumentuNowyForm::fillTemplateFields()
{
    std::unique_ptr<TemplateMarkerSource> own;
    if (fillMarkers(markers(own)))
        return true;
    // SaveFields sets the flag to no before the attempt, so a failed fill has to put yes back for
    // the file to count as unfilled.
    setFieldValue(kFill, QStringLiteral("yes"));
    return false;
}

bool TPlikiDokumentuNowyForm::SaveFields()
{
    // Only new files and the bulk fill come into question, and only with a fillable file name. An
    // ordinary edit of a stored file neither asks nor touches the flag.
    const bool fills = (_append || ForceFillDocument) && isFillableTextDocument(DBnazwa_pliku->text());
    if (fills) {
        // No is the starting answer. It stands for a filled file and for a new one that needs no
        // filling; a template file whose filling the user declines gets yes again below.
        setFieldValue(kFill, QStringLiteral("no"));
        bool fillNow = ForceFillDocument;
        if (!fillNow && _wypelnij_dokument)
            fillNow = DialogService::instance().question(
                          TranslateText(QStringLiteral("Czy wypełnić teraz pola szablonu w dokumencie?")),
                          TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No,
                          DialogService::No)
                      == DialogService::Yes;
        if (fillNow) {
            // A failed fill ends the save before storeContent, so content with unfilled markers is
            // not stored by this attempt.
            if (!fillTemplateFields())
                return false;
        } else if (_wypelnij_dokument) {
            setFieldValue(kFill, QStringLiteral("yes"));
        }
    }
    // Comes after the filling, so that the content is stored with its markers already replaced.
    if (!storeContent())
        return false;
    registerStoredWorkbook(context(), MStream.bytes(), DBnazwa_pliku->text(), QLatin1Char('D'), id(),
                           owningWindowIdentifier(this));
    return true;
}

void TPlikiDokumentuNowyForm::OkButtonClick()
{
    // Read before the base class handles OK, since saving may end the append state.
    const bool wasNew = _append;
    TPlikiNowyForm::OkButtonClick();
    // A window still visible or not accepted means OK did not go through. Later edits of a stored
    // file, the bulk fill among them, do not apply the proceeding template again.
    if (wasNew && !isVisible() && result() == QDialog::Accepted && m_proceedingTemplateId > 0
        && ApplyProceedingTemplate)
        ApplyProceedingTemplate(m_proceedingTemplateId);
}

} // namespace arvena::documents
