/*
 * Fits the shared file window to the files of a proceeding template. A descriptor handed to the
 * base constructor supplies the table, captions, messages and transfer calls, and the constructor
 * then adds the fill-in check box, the template fields button and the template chooser. The
 * chooser and the field markers both ask the parent window for its current document type each time
 * they are used. Saving and refreshing go through the base class's steps, given this window's link
 * column and check box.
 */
#include "documents/windows/plikiszablonunowyform.h"

#include "documents/core/templatemarkers.h"
#include "documents/windows/szablonydokumentowform.h"
#include "framework/core/frameworkcontext.h"
#include "framework/widgets/editorbinding.h"
#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace arvena::documents {

namespace {
FileWindowKind templateFileKind()
{
    return {QStringLiteral("PlikiSzablonuNowyForm"),
            QStringLiteral("PlikiSzablonuNowy"),
            QStringLiteral("Plik dokumentu"),
            QStringLiteral("szablony_postepowan_pliki"),
            TransferMember::PlikiSzablonuNowyLoadFile,
            TransferMember::PlikiSzablonuNowySaveFile,
            QStringLiteral("Plik nie został zdefiniowany lub jest pusty. Możesz wczytać istniejący plik (z dysku lub "
                           "z szablonu) lub utworzyć nowy."),
            QStringLiteral("Edytuj plik w domyślnym edytorze"),
            QStringLiteral("Zobacz plik w domyślnym edytorze"),
            true,
            QStringLiteral("Nazwa"),
            QStringLiteral("Opis"),
            true};
}
} // namespace

TPlikiSzablonuNowyForm::TPlikiSzablonuNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, templateFileKind())
{
    buildPage([this](fw::FormBuilder &f) {
        DBwypelnij_dokument = fw::checkRow(f, firstPage(), QStringLiteral("DBwypelnij_dokument"),
                                           QStringLiteral("Wypełnij plik danymi z metryczki dokumentu"));
    });
    addTemplateFieldsButton();
    translateForm(kind().section); // the button came after the page
    // The type is read inside the lambda, at each opening of the chooser, so a type changed in the
    // parent window meanwhile is respected.
    setTemplateChooser([this](QWidget *window) { return pickFileTemplate(context(), window, templateDocumentType()); });
}

int TPlikiSzablonuNowyForm::templateDocumentType() const
{
    // A window opened without a parent, or from a record of another table, has no template type to
    // offer and gets 0.
    const fw::TFormClassForm *owner = ParentFormClass;
    if (!owner || owner->_table != QLatin1String("szablony_postepowan"))
        return 0;
    // The type as chosen in its window, saved or not.
    const fw::EditorBinding *type = owner->bindings().find(QStringLiteral("typ_dokumentu_id"));
    // The bound editor wins over the stored field. Empty or non-numeric values become 0 through
    // toInt, and a negative one such as -1 is raised to 0.
    return std::max(0, (type ? type->value() : owner->fieldValue(QStringLiteral("typ_dokumentu_id"))).toInt());
}

std::unique_ptr<TemplateMarkerSource> TPlikiSzablonuNowyForm::templateFieldMarkers()
{
    // The workbook service is optional: when the context has no function for it, the marker source
    // receives a null pointer.
    fw::WorkbookService *workbooks = context().workbooks ? context().workbooks() : nullptr;
    return std::make_unique<DocumentMarkerSource>(context().db, 0, workbooks, templateDocumentType());
}

void TPlikiSzablonuNowyForm::AppendSQL()
{
    appendCommon(QStringLiteral("szablon_id"));
}

void TPlikiSzablonuNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    followTextDocument(DBwypelnij_dokument);
}

} // namespace arvena::documents
