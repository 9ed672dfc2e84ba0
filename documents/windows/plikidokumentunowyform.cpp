#include "documents/windows/plikidokumentunowyform.h"

#include "documents/core/templatemarkers.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/edytor.h"
#include "platform/office/richdocument.h"
#include "platform/system/dialogservice.h"
#include "shell/core/services/apperror.h"
#include "shell/core/translation/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTemporaryFile>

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

const QString kFill = QStringLiteral("wypelnij_dokument");
} // namespace

TPlikiDokumentuNowyForm::TPlikiDokumentuNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, documentFileKind())
{
    buildPage();
}

void TPlikiDokumentuNowyForm::AppendSQL()
{
    appendCommon(QStringLiteral("dokument_id"));
    setFieldValue(QStringLiteral("wersja"), 0);
}

void TPlikiDokumentuNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    // Only a new file is taken from a template.
    WczytajZSzablonuBtn->setEnabled(WczytajZSzablonuBtn->isEnabled() && _append);
}

void TPlikiDokumentuNowyForm::takeTemplateRow(const QSqlRecord &row)
{
    _wypelnij_dokument = row.value(kFill).toString() == QLatin1String("yes");
    m_proceedingTemplateId = row.value(QStringLiteral("szablon_postepowania_id")).toInt();
}

void TPlikiDokumentuNowyForm::dropTemplateRow()
{
    _wypelnij_dokument = false;
    m_proceedingTemplateId = 0;
}

TemplateMarkerSource &TPlikiDokumentuNowyForm::markers(std::unique_ptr<TemplateMarkerSource> &own)
{
    if (MarkerSource)
        return *MarkerSource;
    fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
    own = std::make_unique<DocumentMarkerSource>(context().db, _sub_id, workbooks);
    return *own;
}

bool TPlikiDokumentuNowyForm::editInside(const QByteArray &content)
{
    if (!office::isTextDocumentExt(QLatin1Char('.') + QFileInfo(DBnazwa_pliku->text()).suffix()))
        return false;
    QTemporaryFile copy(
        QDir::temp().filePath(QStringLiteral("arvntmpXXXXXX.") + QFileInfo(DBnazwa_pliku->text()).suffix()));
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush()) {
        warning(TranslateText(QStringLiteral("Błąd podczas wczytywania pliku.")));
        return true;
    }
    copy.close();
    std::unique_ptr<TemplateMarkerSource> own;
    TEdytorMSWordForm editor(this);
    editor.ParentForm = &markers(own);
    editor.showInsertTab(true);
    try {
        editor.OpenFile(copy.fileName(), DBnazwa_pliku->text());
    } catch (const std::exception &e) {
        warning(AppError::messageOf(e));
        return true;
    }
    DialogService::instance().execModal(&editor, [&] { return editor.exec(); });
    QFile edited(copy.fileName());
    if (!edited.open(QIODevice::ReadOnly)) {
        warning(TranslateText(QStringLiteral("Wystąpił błąd przy odczycie pliku. Upewnij się czy nie jest używany "
                                             "przez inną aplikację.")));
        return true;
    }
    if (const QByteArray bytes = edited.readAll(); bytes != content)
        setContent(bytes);
    RefreshForm();
    return true;
}

bool TPlikiDokumentuNowyForm::fillTemplateFields()
{
    std::unique_ptr<TemplateMarkerSource> own;
    if (fillMarkers(markers(own)))
        return true;
    setFieldValue(kFill, QStringLiteral("yes"));
    return false;
}

bool TPlikiDokumentuNowyForm::SaveFields()
{
    const bool fills = (_append || ForceFillDocument) && isFillableTextDocument(DBnazwa_pliku->text());
    if (fills) {
        setFieldValue(kFill, QStringLiteral("no"));
        bool fillNow = ForceFillDocument;
        if (!fillNow && _wypelnij_dokument)
            fillNow = DialogService::instance().question(
                          TranslateText(QStringLiteral("Czy wypełnić teraz pola szablonu w dokumencie?")),
                          TranslateText(QStringLiteral("Potwierdź")), DialogService::Yes | DialogService::No,
                          DialogService::No)
                      == DialogService::Yes;
        if (fillNow) {
            if (!fillTemplateFields())
                return false;
        } else if (_wypelnij_dokument) {
            setFieldValue(kFill, QStringLiteral("yes"));
        }
    }
    if (!storeContent())
        return false;
    registerStoredWorkbook(context(), MStream.bytes(), DBnazwa_pliku->text(), QLatin1Char('D'), id(),
                           owningWindowIdentifier(this));
    return true;
}

void TPlikiDokumentuNowyForm::OkButtonClick()
{
    const bool wasNew = _append;
    TPlikiNowyForm::OkButtonClick();
    if (wasNew && !isVisible() && result() == QDialog::Accepted && m_proceedingTemplateId > 0
        && ApplyProceedingTemplate)
        ApplyProceedingTemplate(m_proceedingTemplateId);
}

} // namespace arvena::documents
