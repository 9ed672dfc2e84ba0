/*
 * Reduces what a database enforces besides its tables to a sorted map of object names and state
 * texts, and lists how two such maps differ. readRules runs one query, joined from a part per kind
 * of object, and turns each row into an entry. compareRules needs no connection: it takes two
 * finished maps and looks up the entries of each in the other. Both maps must come from the same
 * query text, since keys and values are compared literally, Polish words included.
 */
#include "db/apply/rules.h"

#include "platform/db/connection.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace arvena::schema {

namespace {

// The schemas the program makes: dbo and those of its extensions.
const char *const OurSchemas = "(select oid from pg_namespace "
                               "where nspname !~ '^pg_' and nspname not in ('information_schema', 'public'))";

// An access list (kind: the SQL of its acldefault letter) as sorted "grantee=privilege" items (grantors left out, a
// missing list read as the owner's defaults).
QString aclText(const QString &acl, const QString &kind, const QString &owner)
{
    // aclexplode gives a row per grantee and privilege, and a star marks a right that may be
    // passed on: "arvena_owner=INSERT*,arvena_users=SELECT". The sort matters because a stored
    // list keeps the order of the grants, so equal rights could otherwise give unequal texts.
    // Reading a null list as acldefault makes an untouched object equal to one whose defaults are
    // written out.
    return QStringLiteral("array_to_string(array(select case when e.grantee = 0 then 'PUBLIC' "
                          "else pg_get_userbyid(e.grantee) end || '=' || e.privilege_type "
                          "|| case when e.is_grantable then '*' else '' end "
                          "from aclexplode(coalesce(%1, acldefault(%2, %3))) e order by 1), ',')")
        .arg(acl, kind, owner);
}

// Each part must select two text columns, key and state, to fit the union. Keys have to be unique
// over all parts, because in readRules a second row with the same key would replace the first;
// hence the kind of object in front, and a function's argument types, which tell overloads apart.
QString rulesSql()
{
    const QString ours = QString::fromLatin1(OurSchemas);
    // pg_get_functiondef raises an error for an aggregate, which would fail the whole query, so
    // aggregates count by owner and rights alone. Triggers the server makes itself, as for foreign
    // keys, are left out; tgenabled is in the value so that switching a trigger off shows as a
    // change. Columns get an entry just when they have an access list of their own.
    const QStringList parts = {
        // functions: their whole definition (body, security, settings), owner and rights
        QStringLiteral("select 'funkcja ' || n.nspname || '.' || p.proname || '(' "
                       "|| pg_get_function_identity_arguments(p.oid) || ')', "
                       "case when p.prokind = 'a' then '' else md5(pg_get_functiondef(p.oid)) end "
                       "|| ' właściciel ' || pg_get_userbyid(p.proowner) || ' ' || %1 "
                       "from pg_proc p join pg_namespace n on n.oid = p.pronamespace where p.pronamespace in %2")
            .arg(aclText(QStringLiteral("p.proacl"), QStringLiteral("'f'"), QStringLiteral("p.proowner")), ours),
        QStringLiteral("select 'wyzwalacz ' || t.tgname || ' tabeli ' || n.nspname || '.' || c.relname, "
                       "md5(pg_get_triggerdef(t.oid)) || ' ' || t.tgenabled::text "
                       "from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                       "join pg_namespace n on n.oid = c.relnamespace "
                       "where c.relnamespace in %1 and not t.tgisinternal")
            .arg(ours),
        QStringLiteral("select case when c.relkind = 'S' then 'sekwencja ' when c.relkind in ('v', 'm') "
                       "then 'widok ' else 'tabela ' end || n.nspname || '.' || c.relname, "
                       "'właściciel ' || pg_get_userbyid(c.relowner) || ' ' || %1 "
                       "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                       "where c.relnamespace in %2 and c.relkind in ('r', 'p', 'v', 'm', 'S')")
            .arg(aclText(QStringLiteral("c.relacl"),
                         QStringLiteral("case when c.relkind = 'S' then 's' else 'r' end::\"char\""),
                         QStringLiteral("c.relowner")),
                 ours),
        // row security on its own line, so that a table whose policies are switched off is named as such
        QStringLiteral("select 'ochrona wierszy tabeli ' || n.nspname || '.' || c.relname, "
                       "case when c.relrowsecurity then 'włączona' else 'wyłączona' end "
                       "|| case when c.relforcerowsecurity then ', także dla właściciela' else '' end "
                       "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                       "where c.relnamespace in %1 and c.relkind in ('r', 'p')")
            .arg(ours),
        QStringLiteral("select 'kolumna ' || n.nspname || '.' || c.relname || '.' || a.attname, %1 "
                       "from pg_attribute a join pg_class c on c.oid = a.attrelid "
                       "join pg_namespace n on n.oid = c.relnamespace "
                       "where c.relnamespace in %2 and a.attacl is not null and not a.attisdropped")
            .arg(aclText(QStringLiteral("a.attacl"), QStringLiteral("'c'"), QStringLiteral("c.relowner")), ours),
        QStringLiteral("select 'polityka ' || p.polname || ' tabeli ' || n.nspname || '.' || c.relname, "
                       "md5(concat_ws(' ', p.polcmd::text, p.polpermissive, array_to_string(array(select case when r = 0 "
                       "then 'PUBLIC' else pg_get_userbyid(r) end from unnest(p.polroles) r order by 1), ','), "
                       "pg_get_expr(p.polqual, p.polrelid), pg_get_expr(p.polwithcheck, p.polrelid))) "
                       "from pg_policy p join pg_class c on c.oid = p.polrelid "
                       "join pg_namespace n on n.oid = c.relnamespace where c.relnamespace in %1")
            .arg(ours),
        QStringLiteral("select 'schemat ' || n.nspname, 'właściciel ' || pg_get_userbyid(n.nspowner) || ' ' || %1 "
                       "from pg_namespace n where n.oid in %2")
            .arg(aclText(QStringLiteral("n.nspacl"), QStringLiteral("'n'"), QStringLiteral("n.nspowner")), ours),
        QStringLiteral("select 'uprawnienia domyślne ' || pg_get_userbyid(d.defaclrole) "
                       "|| coalesce(' w ' || n.nspname, '') || ' ' || d.defaclobjtype::text, %1 "
                       "from pg_default_acl d left join pg_namespace n on n.oid = d.defaclnamespace")
            .arg(aclText(QStringLiteral("d.defaclacl"), QStringLiteral("'r'"), QStringLiteral("d.defaclrole"))),
        // the database's owner is whoever created it: only the others' rights count
        QStringLiteral("select 'baza danych', array_to_string(array(select case when e.grantee = 0 then 'PUBLIC' "
                       "else pg_get_userbyid(e.grantee) end || '=' || e.privilege_type "
                       "from aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) e "
                       "where e.grantee <> d.datdba order by 1), ',') "
                       "from pg_database d where d.datname = current_database()"),
        QStringLiteral("select 'rozszerzenie ' || e.extname, e.extversion || ' w ' || n.nspname "
                       "from pg_extension e join pg_namespace n on n.oid = e.extnamespace"),
    };
    return parts.join(QStringLiteral(" union all "));
}

// The key of a data-set table's entry with the table's name left out.
QString datasetKey(const QString &key)
{
    // "tabela dbo.datasets_ext_orders" becomes "tabela dbo.datasets_ext_*". A key without such a
    // name comes back unchanged, which is how compareRules tells the two sorts apart.
    static const QRegularExpression name(QStringLiteral("\\bdatasets_ext_[a-z0-9_]+"));
    QString general = key;
    general.replace(name, QStringLiteral("datasets_ext_*"));
    return general;
}

} // namespace

// Fails as a whole: a database error gives nullopt with the reason in `error`, not a partial map
// that compareRules would read as missing objects.
std::optional<Rules> readRules(const QSqlDatabase &db, QString &error)
{
    try {
        QSqlQuery q = db::execute(db, rulesSql(), QVariantList(), db::Access::Read);
        Rules rules;
        while (q.next())
            rules.insert(q.value(0).toString(), q.value(1).toString());
        return rules;
    } catch (const db::DatabaseError &e) {
        error = e.message();
        return std::nullopt;
    }
}

QList<RuleDifference> compareRules(const Rules &expected, const Rules &actual)
{
    // The expected data-set entries under their general keys. If several share one, the last in
    // key order stands for them all.
    Rules anyDataset;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (const QString key = datasetKey(it.key()); key != it.key())
            anyDataset.insert(key, it.value());

    QList<RuleDifference> differences;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Data-set entries are left to the second loop, since the actual database may have none of
        // these tables, or others.
        if (datasetKey(it.key()) != it.key())
            continue;
        const auto found = actual.find(it.key());
        if (found == actual.end())
            differences.append({RuleDifference::Missing, it.key()});
        else if (found.value() != it.value())
            differences.append({RuleDifference::Altered, it.key()});
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        const QString key = datasetKey(it.key());
        // An ordinary object is looked up under its own key, a data-set one under its general key.
        const Rules &reference = key == it.key() ? expected : anyDataset;
        const auto found = reference.find(key);
        // The first loop has already reported ordinary objects with another value, so values are
        // compared here for data-set entries only. With datasets_ext_arvena_check expected, the
        // table entry of an actual datasets_ext_orders gives nothing when owner and rights are the
        // same and Altered when they are not.
        if (found == reference.end())
            differences.append({RuleDifference::Extra, it.key()});
        else if (key != it.key() && found.value() != it.value())
            differences.append({RuleDifference::Altered, it.key()});
    }
    return differences;
}

} // namespace arvena::schema
