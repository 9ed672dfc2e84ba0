#pragma once
#include "documents/windows/dokumentynowyform.h"
#include "tests/support/recordwindowcontract.h"

#include <QTest>

#include <functional>

// What the document windows' tests set up: types the signed-in plain user
// may use, categories, documents, and a run of the window in its modal loop.
namespace arvena::test::documents {

using arvena::documents::DocumentHooks;
using arvena::documents::DocumentOpening;
using arvena::documents::TDokumentyNowyForm;

inline const QString kModule = QStringLiteral("moduly_dokumenty");

// A document type the user may use; `flags` are further 'yes' columns.
inline int addType(FrameworkFixture &f, const QString &name, const QStringList &flags = {},
                   const QString &alias = QStringLiteral("Data pisma"))
{
    const int id = f.insert(QStringLiteral("insert into typy_dokumentow (nazwa, alias_daty_dokumentu, ordering, "
                                           "sys_user) values (?, ?, (select coalesce(max(ordering), 0) + 1 from "
                                           "typy_dokumentow), 0) returning id"),
                            {name, alias});
    for (const QString &flag : flags)
        f.exec(QStringLiteral("update typy_dokumentow set %1 = 'yes' where id = ?").arg(flag), {id});
    f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_typy_dok (uzytkownik_id, typ_id) values (?, ?)"),
           {f.userId, id});
    return id;
}

inline int addCategory(FrameworkFixture &f, const QString &name)
{
    const int id = f.insert(QStringLiteral("insert into kategorie_dokumentow (nazwa, parent_id, ordering, sys_user) "
                                           "values (?, 0, 1, 0) returning id"),
                            {name});
    f.exec(QStringLiteral("insert into uzytkownicy_uprawnienia_kategorie_dok (uzytkownik_id, kategoria_id) "
                          "values (?, ?)"),
           {f.userId, id});
    return id;
}

inline int addDocument(FrameworkFixture &f, const QString &name, int type, const QVariant &status = {})
{
    return f.insert(QStringLiteral("insert into dokumenty (nazwa, typ_dokumentu_id, uzytkownik_odpowiedzialny_id, "
                                   "prawo_do_edycji, postepowanie_status, data_dodania, sys_user) values (?, ?, ?, 1, "
                                   "?, localtimestamp, 0) returning id"),
                    {name, type > 0 ? QVariant(type) : QVariant(), f.userId, status});
}

inline int addContractor(FrameworkFixture &f, const QString &name, const QString &number,
                         const QString &deleted = QStringLiteral("no"))
{
    return f.insert(QStringLiteral("insert into kontrahenci (nazwa, numer, odbiorca, sys_deleted, sys_user) "
                                   "values (?, ?, 'yes', ?, 0) returning id"),
                    {name, number, deleted});
}

inline void linkContractor(FrameworkFixture &f, int document, int contractor)
{
    f.exec(QStringLiteral("insert into dokumenty_kontrahenci (dokument_id, kontrahent_id) values (?, ?)"),
           {document, contractor});
}

// An editable additional text field of documents (column `column`, internal name
// `internalName`) on the type.
inline void addTypeField(FrameworkFixture &f, int type, const QString &column, const QString &internalName)
{
    f.exec(QStringLiteral("select dbo.add_field('dokumenty', ?, 'T', 50)"), {column});
    const int field = f.insert(QStringLiteral("insert into app_fields (table_name, field_name, field_type, "
                                              "description, nazwa_systemowa, field_editable, ordering, sys_user) values "
                                              "('dokumenty', ?, 'T', ?, ?, 'yes', 1, 0) returning id"),
                               {column, column, internalName});
    f.exec(QStringLiteral("insert into typy_dokumentow_pola_dodatkowe (typ_id, pole_dodatkowe_id, ordering) "
                          "values (?, ?, 1)"),
           {type, field});
}

inline void link(FrameworkFixture &f, int document, int category)
{
    f.exec(QStringLiteral("insert into dokumenty_kategorie (dokument_id, kategoria_id, sys_user) values (?, ?, 0)"),
           {document, category});
}

// Opens the window as a register does (id 0: a new row), shows it in its
// modal loop, plays the user with `act` and returns the window's result;
// -1 when it could not be opened or stayed open.
inline int runWindow(FrameworkFixture &f, int id, const std::function<void(TDokumentyNowyForm *)> &act,
                     const DocumentOpening &opening = {}, const DocumentHooks &hooks = {})
{
    TDokumentyNowyForm form(f.ctx, nullptr, opening, hooks);
    form._ModuleName = kModule;
    if (!form.SetId(id, 0, QStringLiteral("dokumenty"), QStringLiteral("Dokumenty")))
        return -1;
    form.SetFields();
    return contract::playModal(f.answerer, form, [&] { act(&form); });
}

} // namespace arvena::test::documents
