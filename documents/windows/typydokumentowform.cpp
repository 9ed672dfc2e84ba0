/*
 * Sets up the register of document types and opens it modally. The constructor gives the inherited
 * list its select columns, its field descriptions and its grid columns, and translates the form
 * last, once its captions are in place. `showDocumentTypes` then ties that list to the table
 * `typy_dokumentow` and supplies the factory for the record window.
 */
#include "documents/windows/typydokumentowform.h"

#include "documents/windows/typydokumentownowyform.h"
#include "framework/windows/registerruns.h"
#include "shell/core/translation/translation.h"

#include <QTabBar>

namespace arvena::documents {

TTypyDokumentowForm::TTypyDokumentowForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TKonfiguracjaPozycjeForm(ctx, owner)
{
    setObjectName(QStringLiteral("TypyDokumentowForm"));
    // The aliases `K` and `SU` have to exist in the rest of the query. A row whose `sys_user` is
    // zero, negative or NULL gets an empty `record_user`.
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.nazwa, K.domyslny, K.ordering"));
    declareFields({{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
                   {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 30, {}, true},
                   {"domyslny", "Domyślny", fw::FieldTag::Tick, FieldKind::Text, 3},
                   {"ordering", "Kolejność", fw::FieldTag::Internal, FieldKind::Integer},
                   {"record_user", "Dodane przez", fw::FieldTag::Internal, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 300},
                    {"domyslny", 0, true, 90}});
    TC->setTabText(0, QStringLiteral("Wszystkie typy"));
    translateForm(QStringLiteral("TypyDokumentow"));
}

void showDocumentTypes(fw::FrameworkContext &ctx, QWidget *owner, const QIcon &header)
{
    TTypyDokumentowForm form(ctx, owner);
    fw::ListingConfig config = fw::listingOf(QStringLiteral("typy_dokumentow"),
                                             QStringLiteral("ustawienia_typy_dokumentow"),
                                             TranslateText(QStringLiteral("Typy dokumentów")));
    // The lambda captures nothing: the record window takes its context from the list it is given,
    // which also becomes its owner.
    config.FormClass = [](fw::TFormListingForm *list) -> fw::TFormClassForm * {
        return new TTypyDokumentowNowyForm(list->frameworkContext(), list);
    };
    fw::showRegisterModal(form, config, {header});
}

} // namespace arvena::documents
