/*
 * Edits one file copy of a proceeding stage on top of the shared file window, which
 * stageFileKind() configures with its table, captions and transfer members. The owner stage window
 * is looked up anew whenever it is needed: its document type goes to the template chooser and its
 * document supplies the marker data. Taking a template row only sets a flag; the filling waits for
 * SaveFields(), which fills, stores and then registers the content, in that order.
 */
#include "proceedings/windows/plikietapupostepowanianowyform.h"

#include "documents/core/templatemarkers.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/szablonydokumentowform.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

#include <memory>

namespace arvena::proceedings {

namespace {
documents::FileWindowKind stageFileKind()
{
    // The values are matched to FileWindowKind by position, so a change in its member order has to
    // be repeated here.
    return {QStringLiteral("PlikiEtapuPostepowaniaNowyForm"),
            QStringLiteral("PlikiEtapuPostepowaniaNowy"),
            QStringLiteral("Plik dokumentu"),
            QStringLiteral("postepowania_etapy_pliki"),
            documents::TransferMember::PlikiEtapuPostepowaniaNowyLoadFile,
            documents::TransferMember::PlikiEtapuPostepowaniaNowySaveFile,
            QStringLiteral("Plik nie został zdefiniowany lub jest pusty. Możesz wczytać istniejący plik (z dysku lub "
                           "z szablonu) lub utworzyć nowy."),
            QStringLiteral("Edytuj plik"),
            QStringLiteral("Zobacz plik"),
            true,
            QStringLiteral("Nazwa"),
            QStringLiteral("Opis"),
            true};
}
} // namespace

TPlikiEtapuPostepowaniaNowyForm::TPlikiEtapuPostepowaniaNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, stageFileKind())
{
    LeftPanel->hide(); // no data import here
    buildPage();
    DBopis->setFixedHeight(5 * DBopis->fontMetrics().lineSpacing() + 12); // five lines
    setTemplateChooser([this](QWidget *window) {
        const fw::TFormClassForm *stage = stageWindow();
        // Without a stage window the type is 0.
        const int type = stage ? stage->fieldValue(QStringLiteral("typ_dokumentu_id")).toInt() : 0;
        return documents::pickFileTemplate(context(), window, type);
    });
}

fw::TFormClassForm *TPlikiEtapuPostepowaniaNowyForm::stageWindow() const
{
    auto *owner = qobject_cast<fw::TFormClassForm *>(parentWidget());
    // The cast gives nullptr for a missing or foreign parent, and the table test turns away form
    // windows that edit some other record.
    return owner && owner->_table == QLatin1String("dokumenty") ? owner : nullptr;
}

void TPlikiEtapuPostepowaniaNowyForm::AppendSQL()
{
    appendCommon(QStringLiteral("postepowanie_etap_id"));
}

void TPlikiEtapuPostepowaniaNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    // The base has just set the buttons for the record, so the tests below can only take
    // permission away. Templates also need a new record, as the filling in SaveFields() does.
    const bool replaceable = Tag == 0;
    PustyWordBtn->setEnabled(PustyWordBtn->isEnabled() && replaceable);
    WczytajZDyskuBtn->setEnabled(WczytajZDyskuBtn->isEnabled() && replaceable);
    WczytajZSzablonuBtn->setEnabled(WczytajZSzablonuBtn->isEnabled() && replaceable && _append);
}

void TPlikiEtapuPostepowaniaNowyForm::takeTemplateRow(const QSqlRecord &row)
{
    _wypelnij_dokument = row.value(QStringLiteral("wypelnij_dokument")).toString() == QLatin1String("yes");
}

void TPlikiEtapuPostepowaniaNowyForm::dropTemplateRow()
{
    _wypelnij_dokument = false;
}

bool TPlikiEtapuPostepowaniaNowyForm::SaveFields()
{
    // A false from the filling or the storing ends the saving, and a workbook is registered only
    // once its content is stored.
    fw::TFormClassForm *stage = stageWindow();
    if (_wypelnij_dokument && _append && stage && documents::isFillableTextDocument(DBnazwa_pliku->text())) {
        fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
        documents::DocumentMarkerSource markers(context().db, stage->id(), workbooks);
        if (!fillMarkers(markers))
            return false;
    }
    if (!storeContent())
        return false;
    if (stage)
        documents::registerStoredWorkbook(context(), MStream.bytes(), DBnazwa_pliku->text(), QLatin1Char('P'), id(),
                                          stage->WindowIdentifier);
    return true;
}

} // namespace arvena::proceedings
