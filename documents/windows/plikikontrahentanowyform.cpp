/*
 * Edits one contractor file: to the common file window it adds a document kind, two dates and a
 * check box. The constructor hands the base a FileWindowKind and passes buildPage a callback that
 * places the extra rows. Loading, saving and outside editing of the content remain in
 * TPlikiNowyForm. The side button opens the register of kinds, after which the choices are read
 * again.
 */
#include "documents/windows/plikikontrahentanowyform.h"

#include "framework/widgets/formbuilder.h"
#include "framework/widgets/formrows.h"
#include "framework/windows/konfiguracjapozycjeform.h"
#include "framework/windows/registerruns.h"
#include "shell/core/helpers/sqlhelpers.h"
#include "shell/core/services/usersession.h"
#include "shell/core/translation/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace arvena::documents {

namespace {
// One name serves both the query for the choices and the register opened by the side button, so
// the two cannot drift apart.
const QString kKinds = QStringLiteral("kontrahenci_rodzaje_dokumentow");
const QString kKindsRight = QStringLiteral("ustawienia_rodzaje_dokumentow_kontrahenta");

// The values are positional and must follow the member order of FileWindowKind. The two
// TransferMember values belong with the table: content is loaded and saved through them, while the
// table name is used to ask for the transfer state.
FileWindowKind contractorFileKind()
{
    return {QStringLiteral("PlikiKontrahentaNowyForm"),
            QStringLiteral("PlikiKontrahentaNowy"),
            QStringLiteral("Dokument kontrahenta"),
            QStringLiteral("kontrahenci_pliki"),
            TransferMember::PlikiKontrahentaNowyLoadFile,
            TransferMember::PlikiKontrahentaNowySaveFile,
            QStringLiteral("Plik nie został zdefiniowany lub jest pusty. Możesz wczytać istniejący plik z dysku lub "
                           "utworzyć nowy."),
            QStringLiteral("Edytuj plik w domyślnym edytorze"),
            QStringLiteral("Zobacz plik w domyślnym edytorze"),
            false,
            QStringLiteral("Nazwa"),
            QStringLiteral("Opis"),
            true};
}

// Kinds marked as deleted are left out. The user's own ordering decides first and the id breaks
// ties. Names pass through UnQuotText before they are shown.
fw::EditorItems kindItems(const QSqlDatabase &db)
{
    fw::EditorItems items;
    for (const auto &[id, name] : fw::lookupItems(
             db, QStringLiteral("select id, nazwa from %1 where sys_deleted = 'no' order by ordering, id").arg(kKinds)))
        items.append({id, UnQuotText(name)});
    return items;
}
} // namespace

// buildPage runs here and not in the base constructor because its callback fills members of this
// class. The extra rows land between the description and the certificate and button rows.
TPlikiKontrahentaNowyForm::TPlikiKontrahentaNowyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : TPlikiNowyForm(ctx, owner, contractorFileKind())
{
    buildPage([this](fw::FormBuilder &f) {
        DBrodzaj_pliku_id =
            f.lookup(QStringLiteral("DBrodzaj_pliku_id"), QStringLiteral("Rodzaj dokumentu"), kindItems(context().db));
        BTListaRodzajowBtn =
            fw::sideButton(this, QStringLiteral("BTListaRodzajowBtn"), QStringLiteral("view-list-details"),
                           QStringLiteral("Lista rodzajów dokumentów"));
        fw::besideEditor(DBrodzaj_pliku_id, BTListaRodzajowBtn);
        DBdata_sygnalizacji = f.date(QStringLiteral("DBdata_sygnalizacji"), QStringLiteral("Data sygnalizacji"));
        DBdata_waznosci = f.date(QStringLiteral("DBdata_waznosci"), QStringLiteral("Data ważności"));
        DBPrzypomnienie =
            fw::checkRow(f, firstPage(), QStringLiteral("DBprzypomnienie"), QStringLiteral("Włącz sprawdzanie"));
    });
    connect(BTListaRodzajowBtn, &QToolButton::clicked, this, &TPlikiKontrahentaNowyForm::BTListaRodzajowBtnClick);
}

// Runs for a new row: the common part sets the date and ties the file to its contractor through
// _sub_id. The reminder starts as "no", so checking has to be switched on by the user.
void TPlikiKontrahentaNowyForm::AppendSQL()
{
    appendCommon(QStringLiteral("kontrahent_id"));
    setFieldValue(QStringLiteral("przypomnienie"), QStringLiteral("no"));
}

// The base refresh handles the common editors; the editors added here follow the same rule,
// editable and not in the middle of a transfer. A new editor must join this list, or it would stay
// usable in a read-only window.
void TPlikiKontrahentaNowyForm::RefreshForm()
{
    TPlikiNowyForm::RefreshForm();
    const bool editable = FormEditable() && !busy();
    for (QWidget *editor : {static_cast<QWidget *>(DBrodzaj_pliku_id), static_cast<QWidget *>(DBdata_sygnalizacji),
                            static_cast<QWidget *>(DBdata_waznosci), static_cast<QWidget *>(DBPrzypomnienie),
                            static_cast<QWidget *>(BTListaRodzajowBtn)})
        editor->setEnabled(editable);
}

// The current value is handed back to the refill, so that reloading the choices does not lose what
// the user had picked.
void TPlikiKontrahentaNowyForm::refreshKinds()
{
    fw::refillLookup(DBrodzaj_pliku_id, kindItems(context().db), fw::lookupValue(DBrodzaj_pliku_id));
}

// The right is tested on the click, so a user without it gets a message and no register. The
// register is modal and on the stack; the choices are refreshed after it closes, whether or not
// anything was changed.
void TPlikiKontrahentaNowyForm::BTListaRodzajowBtnClick()
{
    if (!context().session.CheckPriv(kKindsRight)) {
        warning(TranslateText(QStringLiteral("Nie masz uprawnień do tego modułu.")));
        return;
    }
    fw::TKonfiguracjaPozycjeForm kinds(context(), this);
    fw::showRegisterModal(kinds, fw::listingOf(kKinds, kKindsRight, QStringLiteral("Rodzaje dokumentów kontrahenta")));
    refreshKinds();
}

} // namespace arvena::documents
