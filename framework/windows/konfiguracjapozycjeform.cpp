#include "framework/windows/konfiguracjapozycjeform.h"

#include "framework/core/tableref.h"
#include "framework/windows/formclassform.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

namespace arvena::fw {

TKonfiguracjaPozycjeForm::TKonfiguracjaPozycjeForm(FrameworkContext &ctx, QWidget *owner) : TFormListingForm(ctx, owner)
{
    setObjectName(QStringLiteral("KonfiguracjaPozycjeForm"));
    LocalQuery.setLine(0, QStringLiteral("select (case when K.sys_user > 0 then SU.imie_nazwisko else '' end) as "
                                         "record_user, K.id, K.nazwa, K.ordering"));
    declareFields({{"id", "Numer ID", 4, FieldKind::Integer},
                   {"nazwa", "Nazwa", 3, FieldKind::Text, 100, {}, true},
                   {"ordering", "Kolejność", 0, FieldKind::Integer},
                   {"record_user", "Dodane przez", 0, FieldKind::Text, 100, "SU.imie_nazwisko"}});
    declareColumns({{"DBViewID", "id", "Numer ID", 0, false},
                    {"DBViewnazwa", "nazwa", "Nazwa pozycji", 0, true, 360},
                    {"DBViewRecordOwner", "record_user", "Dodane przez", 0, true, 200}});
    setDefaultOrder({QStringLiteral("ordering")});
    resize(640, 480);
    if (context().translateForm)
        context().translateForm(this, QStringLiteral("KonfiguracjaPozycje"));
}

int TKonfiguracjaPozycjeForm::GetMaxOrdering(const QString &groupCode)
{
    Q_UNUSED(groupCode); // the base dictionary has no groups
    QSqlQuery q = db::execute(
        context().db,
        QStringLiteral("select coalesce(max(ordering), 0) from %1 where sys_deleted = 'no'").arg(tableRef(_table)), {},
        db::Access::Read);
    return q.next() ? q.value(0).toInt() : 0;
}

void TKonfiguracjaPozycjeForm::AppendSQL(TFormClassForm *Form)
{
    Form->setFieldValue(QStringLiteral("ordering"), GetMaxOrdering(GetGroupCode()) + 1);
}

} // namespace arvena::fw
