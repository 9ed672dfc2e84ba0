#include "documents/windows/plikiszablonunowyform.h"

#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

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
