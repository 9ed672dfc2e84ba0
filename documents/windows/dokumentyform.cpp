#include "documents/windows/dokumentyform.h"

#include "framework/core/querytemplate.h"

namespace arvena::documents {

TDokumentyForm::TDokumentyForm(fw::FrameworkContext &ctx, QWidget *owner) : fw::TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("DokumentyForm"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.nazwa, K.nr_rejestracyjny, T.nazwa as typ_dokumentu,"));
    LocalQuery.setLine(1, QStringLiteral("K.data_dodania, K.data_dokumentu, K.data_sygnalizacji, K.data_waznosci, "
                                         "U.imie_nazwisko as osoba_odpowiedzialna"));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine,
                       QStringLiteral("left join uzytkownicy SU on SU.id = K.sys_user left join typy_dokumentow T "
                                      "on T.id = K.typ_dokumentu_id"));
    LocalQuery.setLine(fw::QueryTemplate::JoinLine + 1,
                       QStringLiteral("left join uzytkownicy U on U.id = K.uzytkownik_odpowiedzialny_id"));
    LocalQuery.setLine(fw::QueryTemplate::FixedConditionLine,
                       QStringLiteral("K.sys_deleted = 'no' and coalesce(K.postepowanie_status, '') not in "
                                      "('new', 'run')"));
    declareFields(
        {{"id", "Numer ID", fw::FieldTag::Identifier, FieldKind::Integer},
         {"nazwa", "Nazwa", fw::FieldTag::Searched, FieldKind::Text, 255, {}, true},
         {"nr_rejestracyjny", "Nr rejestracyjny", fw::FieldTag::Searched, FieldKind::Text, 50},
         {"typ_dokumentu", "Typ dokumentu", fw::FieldTag::Searched, FieldKind::Text, 100, "T.nazwa"},
         {"data_dodania", "Data dodania", fw::FieldTag::Listed, FieldKind::Date},
         {"data_dokumentu", "Data dokumentu", fw::FieldTag::Listed, FieldKind::Date},
         {"data_sygnalizacji", "Data sygnalizacji", fw::FieldTag::Listed, FieldKind::Date},
         {"data_waznosci", "Data ważności", fw::FieldTag::Listed, FieldKind::Date},
         {"osoba_odpowiedzialna", "Osoba odpowiedzialna", fw::FieldTag::Searched, FieldKind::Text, 100,
          "U.imie_nazwisko"},
         {"record_user", "Dodane przez", fw::FieldTag::Listed, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"nazwa", 0, true, 280},
                    {"nr_rejestracyjny", 0, true, 130},
                    {"typ_dokumentu", 0, true, 150},
                    {"data_dodania", 0, true, 115},
                    {"data_dokumentu", 0, true, 115},
                    {"data_sygnalizacji", 0, false, 125},
                    {"data_waznosci", 0, false, 115},
                    {"osoba_odpowiedzialna", 0, true, 170},
                    {"record_user", 0, true, 170}});
    setDefaultOrder({QStringLiteral("id")});
    translateForm(QStringLiteral("Dokumenty"));
}

} // namespace arvena::documents
